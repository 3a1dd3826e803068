// The last OLE DB error, the HRESULT text built from error records, and the hook through which
// PrintError(hr, text) shows that text.
#include "oledb/qOleDbError.h"

#include "core/services/messages.h"
#include "core/values/memory.h"
#include "oledb/qdbuNames.h"
#include "platform/com/error_info.h"
#include "platform/dbprov/dbinterfaces.h"

HRESULT ghrqOleDbError = 0;
std::string gsqOleDbErrorMessage;

namespace {

// The text of one error object as the message functions write it.
std::string errorInfoText(IErrorInfo* info) {
    char* text = nullptr;
    qsprinterrinfo(&text, info);
    std::string out = text ? text : "";
    qfree(text);
    return out;
}

std::string recordsText(IErrorInfo* info) {
    auto records = com::ComPtr<IErrorInfo>(info).as<IErrorRecords>();
    if (!records) return errorInfoText(info);
    ULONG count = 0;
    if (FAILED(records->GetRecordCount(&count)) || count == 0) return {};
    std::string out;
    if (count > 1) out = std::to_string(count) + " errors: ";
    for (ULONG i = 0; i < count; ++i) {
        com::ComPtr<IErrorInfo> record;
        if (FAILED(records->GetErrorInfo(i, 0, record.put())) || !record) continue;
        if (i > 0) out += ' ';
        out += errorInfoText(record.get());
    }
    return out;
}

void normalise(std::string& text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    while (!text.empty() && (text.back() == ' ' || text.back() == '\v' || text.back() == '\f'))
        text.pop_back();
    // A sentence already ended (a driver's question, an exclamation) takes no full stop.
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!')
        text += '.';
}

// What PrintError(hr, text) shows: a failing step sets the last error before it reports, so that
// the provider's own records appear in place of the bare code's text. A stored error of another
// code is an older failure's and says nothing about this one.
std::string lastErrorOrText(HRESULT hr) {
    return !gsqOleDbErrorMessage.empty() && ghrqOleDbError == hr ? gsqOleDbErrorMessage
                                                                 : qOleDbError(hr);
}

// The message functions sit below the engine; the engine hands them its text when it loads.
[[maybe_unused]] const bool gHresultTextInstalled = (SetHresultTextHook(&lastErrorOrText), true);

} // namespace

std::string qOleDbError(long hr) {
    std::string text;
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) text = recordsText(info.get());
    if (text.empty()) text = sComErrorMsg(static_cast<HRESULT>(hr));
    if (text.empty()) {
        if (const char* name = GetErrorName(hr)) text = name;
    }
    normalise(text);
    return text;
}

void qOleDbSetError(long hr, const char* text) {
    ghrqOleDbError = static_cast<HRESULT>(hr);
    gsqOleDbErrorMessage = (text ? std::string(text) : std::string()) + qOleDbError(hr);
}

void qOleDbClearError() {
    ghrqOleDbError = 0;
    gsqOleDbErrorMessage.clear();
}

void qOleDbPrintError(long hr) {
    const std::string text = qOleDbError(hr);
    qprintf("%s", text.c_str());
}
