// The error object with records. The object is the thread's IErrorInfo (its description is that
// of the first record, as a consumer that knows nothing of records expects) and answers
// IErrorRecords; each record is handed out as its own IErrorInfo, and its ISQLErrorInfo as the
// record's custom error object.
#include "platform/dbprov/error_records.h"

#include <sqlite3.h>
#include <string>
#include <string_view>

#include <vector>

namespace dbprov {

namespace {

HRESULT copyOut(std::string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = text.empty() ? nullptr : com::BstrFromUtf8(text);
    return S_OK;
}

class SqlErrorInfo final : public com::ComObject<ISQLErrorInfo> {
public:
    SqlErrorInfo(std::string state, long native) : m_state(std::move(state)), m_native(native) {}
    HRESULT GetSQLInfo(BSTR* pbstrSQLState, LONG* plNativeError) override {
        if (!pbstrSQLState || !plNativeError) return E_INVALIDARG;
        *pbstrSQLState = com::BstrFromUtf8(m_state);
        *plNativeError = static_cast<LONG>(m_native);
        return S_OK;
    }

private:
    std::string m_state;
    long m_native;
};

// One record as an IErrorInfo of its own.
class RecordErrorInfo final : public com::ComObject<IErrorInfo> {
public:
    explicit RecordErrorInfo(ErrorRecord r) : m_record(std::move(r)) {}
    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_POINTER;
        *guid = m_record.iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return copyOut(m_record.source, s); }
    HRESULT GetDescription(BSTR* d) override { return copyOut(m_record.description, d); }
    HRESULT GetHelpFile(BSTR* f) override { return copyOut({}, f); }
    HRESULT GetHelpContext(std::uint32_t* c) override {
        if (!c) return E_POINTER;
        *c = 0;
        return S_OK;
    }

private:
    ErrorRecord m_record;
};

class ErrorObject final : public com::ComObject<IErrorInfo, IErrorRecords> {
public:
    void add(ErrorRecord r) { m_records.push_back(std::move(r)); }

    // IErrorInfo: the first record speaks for the object.
    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_POINTER;
        *guid = m_records.empty() ? GUID_NULL : m_records.front().iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override { return copyOut(first().source, s); }
    HRESULT GetDescription(BSTR* d) override { return copyOut(first().description, d); }
    HRESULT GetHelpFile(BSTR* f) override { return copyOut({}, f); }
    HRESULT GetHelpContext(std::uint32_t* c) override {
        if (!c) return E_POINTER;
        *c = 0;
        return S_OK;
    }

    // IErrorRecords
    HRESULT AddErrorRecord(ERRORINFO* info, DWORD, void*, IUnknown* custom, DWORD) override {
        if (!info) return E_INVALIDARG;
        ErrorRecord r;
        r.hr = info->hrError;
        r.clsid = info->clsid;
        r.iid = info->iid;
        if (auto sql = com::ComPtr<IUnknown>(custom).as<ISQLErrorInfo>()) {
            com::Bstr state;
            LONG native = 0;
            if (SUCCEEDED(sql->GetSQLInfo(state.put(), &native))) {
                r.sqlState = state.utf8();
                r.native = native;
            }
        }
        m_records.push_back(std::move(r));
        return S_OK;
    }
    HRESULT GetBasicErrorInfo(ULONG n, ERRORINFO* info) override {
        if (!info) return E_INVALIDARG;
        if (n >= m_records.size()) return DB_E_BADRECORDNUM;
        const ErrorRecord& r = m_records[n];
        *info = ERRORINFO{r.hr, static_cast<DWORD>(r.native), r.clsid, r.iid, 0};
        return S_OK;
    }
    HRESULT GetCustomErrorObject(ULONG n, REFIID riid, IUnknown** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (n >= m_records.size()) return DB_E_BADRECORDNUM;
        const ErrorRecord& r = m_records[n];
        if (r.sqlState.empty() && r.native == 0) return S_OK; // no custom object: null, S_OK
        auto sql = com::make<SqlErrorInfo>(r.sqlState, r.native);
        return sql->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    HRESULT GetErrorInfo(ULONG n, LCID, IErrorInfo** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (n >= m_records.size()) return DB_E_BADRECORDNUM;
        *out = com::make<RecordErrorInfo>(m_records[n]).detach();
        return S_OK;
    }
    HRESULT GetErrorParameters(ULONG n, void*) override {
        return n < m_records.size() ? S_OK : DB_E_BADRECORDNUM;
    }
    HRESULT GetRecordCount(ULONG* count) override {
        if (!count) return E_INVALIDARG;
        *count = static_cast<ULONG>(m_records.size());
        return S_OK;
    }

private:
    const ErrorRecord& first() const {
        static const ErrorRecord none;
        return m_records.empty() ? none : m_records.front();
    }
    std::vector<ErrorRecord> m_records;
};

// The object this thread's provider calls have been adding to. Reading the thread's error
// (GetErrorInfo) hands it out and clears it, so a new failure starts a new object.
thread_local com::ComPtr<ErrorObject> tCurrent;

// A description the provider gave on several lines (a driver's message and its hint) reads as
// one: its lines, trimmed, joined with a space, as the records of one error are.
std::string oneLine(const std::string& text) {
    constexpr std::string_view kBlank = " \t\r\v\f";
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        const std::size_t first = line.find_first_not_of(kBlank);
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(kBlank) - first + 1);
            if (!out.empty()) out += ' ';
            out += line;
        }
        start = end + 1;
    }
    return out;
}

} // namespace

HRESULT postError(const ErrorRecord& given) {
    ErrorRecord record = given;
    if (record.description.find('\n') != std::string::npos)
        record.description = oneLine(record.description);
    com::ComPtr<IErrorInfo> current;
    // Keep adding to our object only while it is still the thread's error object.
    ::GetErrorInfo(0, current.put());
    com::ComPtr<ErrorObject> target;
    if (tCurrent && current && com::SameObject(current.get(), tCurrent->identity())) {
        target = tCurrent;
    } else {
        target = com::make<ErrorObject>();
    }
    target->add(record);
    tCurrent = target;
    ::SetErrorInfo(0, static_cast<IErrorInfo*>(target.get()));
    return record.hr;
}

void clearErrors() {
    tCurrent = nullptr;
    ::SetErrorInfo(0, nullptr);
}

HRESULT hresultFromSqlite(int extendedCode, std::string_view message, HRESULT fallback) {
    const int primary = extendedCode & 0xFF;
    auto has = [&](std::string_view what) { return message.find(what) != std::string_view::npos; };
    if (primary == SQLITE_CONSTRAINT) return DB_E_INTEGRITYVIOLATION;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return DB_SEC_E_PERMISSIONDENIED;
    if (primary == SQLITE_INTERRUPT) return DB_E_CANCELED;
    if (primary == SQLITE_ERROR) {
        if (has("no such table")) return DB_E_NOTABLE;
        if (has("no such index")) return DB_E_NOINDEX;
        if (has("already exists"))
            return has("index") ? DB_E_DUPLICATEINDEXID : DB_E_DUPLICATETABLEID;
    }
    return fallback;
}

HRESULT hresultFromSqlState(std::string_view state, HRESULT fallback) {
    if (state == "42S01" || state == "42P07") return DB_E_DUPLICATETABLEID;
    if (state == "42S02" || state == "42P01") return DB_E_NOTABLE;
    if (state == "42S12") return DB_E_NOINDEX;
    if (state.size() == 5 && state.substr(0, 2) == "23") return DB_E_INTEGRITYVIOLATION;
    if (state == "42501") return DB_SEC_E_PERMISSIONDENIED;
    if (state == "HY008") return DB_E_CANCELED;
    return fallback;
}

HRESULT postProviderError(const ProviderName& provider, HRESULT hr, REFIID iid,
                          const std::string& description, long native) {
    return postError({hr, provider.clsid, iid, description, provider.progId, "", native});
}

} // namespace dbprov
