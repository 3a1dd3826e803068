// The ODBC provider's command: the text goes to SQLExecDirect as typed. Without a rowset asked for
// every result is passed over (SQLMoreResults), so a text of several statements runs whole; with
// one asked for, a result with columns becomes a read-only rowset and one without gives none.
#include "platform/dbprov/odbc/odbc_provider.h"

#include "platform/dbprov/error_records.h"
#include "platform/dbprov/odbc/access_file.h"
#include "platform/dbprov/odbc/odbc_rowset.h"

#include <optional>

namespace dbprov::odbc {

Command::Command(com::ComPtr<Session> session, std::shared_ptr<Link> link)
    : CommandBase(com::ComPtr<IUnknown>(session->identity())), m_link(std::move(link)) {}

HRESULT Command::run(const std::u16string& text, REFIID riid, DBROWCOUNT* affected,
                     IUnknown** out) {
    auto stmt = m_link->connection->newStatement();
    if (!stmt)
        return postDiagnostics(m_link->connection->diagnostics(), ICommand::iid,
                               "The driver refused a statement.");
    // mdbtools says why a statement failed ("Column Größe not found") only on the standard
    // error stream: that reason comes first.
    std::optional<StderrCapture> libraryMessages;
    if (m_link->profile.reportsOnStderr) libraryMessages.emplace();
    const Ret r = stmt->execDirect(text);
    const std::string libraryReason = libraryMessages ? libraryMessages->firstLine() : "";
    libraryMessages.reset();
    if (!succeeded(r) && r != Ret::NoData) {
        std::vector<Diagnostic> diagnostics = stmt->diagnostics();
        if (!libraryReason.empty())
            diagnostics.insert(diagnostics.begin(), {"42000", 0, libraryReason});
        return postDiagnostics(diagnostics, ICommand::iid, "The command failed.",
                               DB_E_ERRORSINCOMMAND);
    }
    std::int16_t columns = 0;
    stmt->numResultCols(&columns);
    if (riid != IID_NULL && columns > 0) {
        com::ComPtr<RowsetBase> rowset;
        const HRESULT hr = makeQueryRowset(std::move(stmt), m_link, session(), &rowset);
        if (FAILED(hr)) return hr;
        return handOut(*rowset, riid, out);
    }
    DBROWCOUNT changed = 0;
    for (;;) {
        std::int64_t n = 0;
        if (succeeded(stmt->rowCount(&n)) && n > 0) changed += n;
        const Ret more = stmt->moreResults();
        if (more == Ret::NoData) break;
        if (!succeeded(more)) {
            // A driver without SQLMoreResults (mdbtools) has no further results to give.
            std::vector<Diagnostic> diagnostics = stmt->diagnostics();
            if (!diagnostics.empty() && diagnostics.front().sqlState == "IM001") break;
            return postDiagnostics(diagnostics, ICommand::iid, "The command failed.",
                                   DB_E_ERRORSINCOMMAND);
        }
    }
    if (affected) *affected = changed;
    return S_OK;
}

} // namespace dbprov::odbc
