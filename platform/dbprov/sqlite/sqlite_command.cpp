// The SQLite provider's command: the text runs as typed (running it is the job). Executed without
// a rowset interface every statement of the text runs in turn; asked for a rowset, the text must be
// one statement that returns rows, and a statement that returns none is not run at all, so that a
// query link holding an UPDATE never changes data while reporting that it produced no rowset.
#include "platform/dbprov/sqlite/sqlite_provider.h"

#include "platform/dbprov/error_records.h"

#include <sqlite3.h>

#include <algorithm>

namespace dbprov::sqlite {

Command::Command(com::ComPtr<Session> session, std::shared_ptr<Connection> connection)
    : CommandBase(com::ComPtr<IUnknown>(session->identity())), m_connection(std::move(connection)) {
}

HRESULT Command::run(const std::u16string& text, REFIID riid, DBROWCOUNT* affected,
                     IUnknown** out) {
    const std::string sql = com::Utf16ToUtf8(text);
    if (riid == IID_NULL) return runAll(sql, affected);
    // Only rowsets come out of a command (no output streams): refuse before anything runs.
    const IID* rowsetInterfaces[] = {&IUnknown::iid,      &IRowset::iid,     &IAccessor::iid,
                                     &IColumnsInfo::iid,  &IRowsetInfo::iid, &IRowsetChange::iid,
                                     &IColumnsRowset::iid};
    if (std::none_of(std::begin(rowsetInterfaces), std::end(rowsetInterfaces),
                     [&](const IID* iid) { return *iid == riid; }))
        return E_NOINTERFACE;
    return openRowset(sql, riid, out);
}

HRESULT Command::runAll(const std::string& sql, DBROWCOUNT* affected) {
    sqlite3* db = m_connection->db();
    const char* at = sql.c_str();
    DBROWCOUNT changed = 0;
    while (at && *at) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, at, -1, &raw, &tail);
        Statement stmt(raw);
        if (rc != SQLITE_OK) {
            const char* message = sqlite3_errmsg(db);
            return postSqliteError(hresultFromSqlite(rc, message, DB_E_ERRORSINCOMMAND),
                                   ICommand::iid, message, sqlite3_extended_errcode(db));
        }
        at = tail;
        if (!raw) continue; // blanks or a comment
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(db);
            const char* message = sqlite3_errmsg(db);
            return postSqliteError(hresultFromSqlite(code, message, DB_E_ERRORSINCOMMAND),
                                   ICommand::iid, message, code);
        }
        if (!sqlite3_stmt_readonly(raw)) changed += sqlite3_changes(db);
    }
    if (affected) *affected = changed;
    return S_OK;
}

HRESULT Command::openRowset(const std::string& sql, REFIID riid, IUnknown** out) {
    sqlite3* db = m_connection->db();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) {
        const char* message = sqlite3_errmsg(db);
        return postSqliteError(hresultFromSqlite(rc, message, DB_E_ERRORSINCOMMAND), ICommand::iid,
                               message, sqlite3_extended_errcode(db));
    }
    if (!raw) return S_OK; // no statement: no rowset
    {
        // Blanks and comments after the statement prepare to nothing; a second statement does not.
        sqlite3_stmt* next = nullptr;
        sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        Statement second(next);
        if (next)
            return postSqliteError(DB_E_MULTIPLESTATEMENTS, ICommand::iid,
                                   "A query must be one statement.");
    }
    if (sqlite3_column_count(raw) == 0) return S_OK; // returns no rows: not run
    com::ComPtr<RowsetBase> rowset;
    HRESULT hr = openQueryRowset(m_connection, identity(), std::move(stmt), &rowset);
    if (FAILED(hr)) return hr;
    return handOut(*rowset, riid, out);
}

} // namespace dbprov::sqlite
