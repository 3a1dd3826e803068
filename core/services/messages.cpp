// Message output: qprintf and its suppression counter, the Results-slot messages, and the texts
// of system and COM errors.
#include "core/services/messages.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/trackers.h"
#include "core/values/memory.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/fw/message_box.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <utility>

qprintfcb gpqprintfcb = nullptr;
int gnqprintfSuppress = 0;

namespace {

// Constant-initialised, so that a hook installed by another file's static initialiser stays.
constinit hresulttextfn gpHresultText = nullptr;

constexpr size_t kQprintfMax = 1023;
constexpr size_t kPrintfMessageMax = 2047;

// printf-style formatting under the C locale, whatever locale the process runs in, so that
// numbers in messages never come out with a decimal comma.
std::string vformat(const char* format, va_list args) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = cLocale != nullptr ? uselocale(cLocale) : nullptr;
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(needed));
    }
    if (previous != nullptr) uselocale(previous);
    return text;
}

// Cuts the text to at most max bytes without splitting a UTF-8 sequence. True when it was cut.
bool cutUtf8(std::string& text, size_t max) {
    if (text.size() <= max) return false;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return true;
}

bool containsErrorWord(const char* format) {
    std::string upper(format);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find("ERROR") != std::string::npos;
}

// Shows one diagnostic in a Yes/No box while the counter allows it. A No answer (and a Cancel,
// which only an answering hook can give) suppresses later diagnostics.
void showDiagnostic(const std::string& text, bool error) {
    const bool allowed = error ? gnqprintfSuppress <= 1 : gnqprintfSuppress == 0;
    if (!allowed) return;
    if (fw::IsUnattended()) {
        // No one would answer the question; an error goes back to whoever started the work.
        if (error) fw::NoteUnanswered(text);
        return;
    }
    const unsigned style = error ? (MB_YESNO | MB_ICONSTOP | MB_SYSTEMMODAL)
                                 : (MB_YESNO | MB_ICONINFORMATION | MB_TASKMODAL);
    const int answer = AfxMessageBox(text + "\n\nDisplay additional messages?", style);
    if (answer == IDNO || answer == IDCANCEL) gnqprintfSuppress += error ? 2 : 1;
}

std::string systemText(long code) {
    if (code != 0 && (code < 0 || code > 0xFFFF))
        return com::HResultMessage(static_cast<HRESULT>(code));
    const int number = code == 0 ? errno : static_cast<int>(code);
    if (number == 0) return {};
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    return strerror_r(number, buffer, sizeof buffer);
}

std::string bstrToUtf8(BSTR text) {
    if (text == nullptr) return {};
    return com::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

std::string errorInfoText(IErrorInfo* info) {
    GUID iid{};
    BSTR source = nullptr;
    BSTR description = nullptr;
    info->GetGUID(&iid);
    info->GetSource(&source);
    info->GetDescription(&description);
    std::string sourceText = bstrToUtf8(source);
    const std::string descriptionText = bstrToUtf8(description);
    SysFreeString(source);
    SysFreeString(description);
    if (sourceText.empty()) sourceText = "<Unknown IErrorInfo source>";
    const std::string tail = sourceText + " " + descriptionText;
    if (iid == GUID_NULL) return tail;
    if (auto name = com::InterfaceName(iid)) return *name + ": " + tail;
    return com::GuidToString(iid) + ": " + tail;
}

} // namespace

int qprintf(const char* format, ...) {
    if (format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    const bool cut = cutUtf8(text, kQprintfMax);
    const int result = cut ? -1 : static_cast<int>(text.size());
    if (gpqprintfcb != nullptr) {
        gpqprintfcb(text.c_str());
        return result;
    }
    showDiagnostic(text, containsErrorWord(format));
    return result;
}

int dprintf(const char*, ...) {
    return 0;
}

void PrintMessage(const char* text, bool status, bool box, bool results) {
    if (text == nullptr) return;
    if (CqAutomationTracker::m_nAutomationCalls >= 1) {
        // Work a script asked for says on the Results page what it did (what a write deleted
        // and kept), whoever started it; the status bar and boxes stay quiet meanwhile.
        if (!results) return;
        status = box = false;
    }
    if (*text == '\n') ++text;
    CqVanduAgentManager::Instance().Results(text, status, box, results, false);
}

std::string RowsText(long count) {
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

std::string MessageValueText(std::string_view value) {
    // Counted in characters of the UTF-8 text: a cut never splits one.
    std::size_t chars = 0;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if ((static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) continue;
        if (chars++ == kMessageValueChars) return std::string(value.substr(0, at)) + "\u2026";
    }
    return std::string(value);
}

void PrintfMessage(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    cutUtf8(text, kPrintfMessageMax);
    PrintMessage(text.c_str(), true, false, true);
}

void PrintError(const char* text) {
    if (text == nullptr) return;
    CqVanduAgentManager::Instance().Results(text, true, false, true, true);
}

hresulttextfn SetHresultTextHook(hresulttextfn hook) {
    return std::exchange(gpHresultText, hook);
}

void PrintError(HRESULT hr, const char* text) {
    const std::string hrText = gpHresultText ? gpHresultText(hr) : sComErrorMsg(hr);
    // The engine's last error is often the very text the caller reports: said once.
    if (text == nullptr || hrText != text)
        CqVanduAgentManager::Instance().Results(hrText.c_str(), true, false, true, false);
    PrintError(text);
}

int qsprintsyserr(char** sysText, char** infoText, long code) {
    const int number = errno;
    if (sysText != nullptr) *sysText = qstrdup(systemText(code).c_str());
    if (infoText != nullptr) qsprinterrinfo(infoText, nullptr);
    errno = number;
    return number;
}

int qprintsyserr(long code, int quiet) {
    char* sysText = nullptr;
    char* infoText = nullptr;
    const int number = qsprintsyserr(&sysText, &infoText, code);
    if (!quiet)
        qprintf("\nERROR (%x): %s %s", static_cast<unsigned>(number), sysText ? sysText : "",
                infoText ? infoText : "");
    qfree(sysText);
    qfree(infoText);
    errno = number;
    return number;
}

void qsprinterrinfo(char** out, IErrorInfo* info) {
    if (out == nullptr) return;
    com::ComPtr<IErrorInfo> taken;
    if (info == nullptr) {
        if (GetErrorInfo(0, taken.put()) != S_OK || !taken) return;
        info = taken.get();
    }
    *out = qstrdup(errorInfoText(info).c_str());
}

std::string sComErrorMsg(HRESULT hr) {
    std::string text = com::HResultMessage(hr);
    char* info = nullptr;
    qsprinterrinfo(&info, nullptr);
    if (info != nullptr) {
        if (!text.empty() && *info != '\0') text += ": ";
        text += info;
        qfree(info);
    }
    return text;
}
