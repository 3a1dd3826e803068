// Provider error records: the per-thread error object of platform/com extended with records
// (description, source, SQLSTATE, native code), readable through IErrorRecords and, per record,
// ISQLErrorInfo. Providers post a record with postError, which also maps the native errors of
// SQLite and ODBC to the codes the engine branches on.
#pragma once

#include "platform/com/error_info.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <string>
#include <string_view>

namespace dbprov {

struct ErrorRecord {
    HRESULT hr = S_OK;
    CLSID clsid{}; // the provider that posted it
    IID iid{};     // the interface whose method failed
    std::string description;
    std::string source;   // the provider's ProgID
    std::string sqlState; // five characters, or empty
    long native = 0;      // SQLite extended result code or the driver's native error
};

// Adds a record to the thread's error object, making a new one when the current object carries
// no records (a new operation starts a new object). Returns hr, so a provider can
// `return postError(...)`.
KV_EXPORT HRESULT postError(const ErrorRecord& record);
// Starts a new error object for a new operation: forgets the thread's current one.
KV_EXPORT void clearErrors();

// How a provider signs its error records.
struct ProviderName {
    CLSID clsid;
    const char* progId;
};
// Posts an error record signed by the provider; returns hr.
KV_EXPORT HRESULT postProviderError(const ProviderName& provider, HRESULT hr, REFIID iid,
                                    const std::string& description, long native = 0);

// The HRESULT a native error means to the engine (table exists, no such table or index,
// constraint, read-only, cancelled), else fallback.
KV_EXPORT HRESULT hresultFromSqlite(int extendedCode, std::string_view message,
                                    HRESULT fallback = E_FAIL);
KV_EXPORT HRESULT hresultFromSqlState(std::string_view sqlState, HRESULT fallback = E_FAIL);

} // namespace dbprov
