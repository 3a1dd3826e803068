// SQLite files for the engine's end-to-end tests: a file made from SQL, opened as a data source
// through its connection string, direct queries of the file to check it afterwards, and a
// tracer that records every statement any connection of the process runs (installed through an
// auto extension, so it sees the provider's own connection).
#pragma once

#include "oledb/CqVanduOleDbEngine.h"

#include "tests/oledb/sqlite_sql.h"
#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

class SqliteFile {
public:
    SqliteFile(const std::string& name, const std::string& sql) : m_path(m_folder.file(name)) {
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << "setup SQL failed: " << (error ? error : "");
            sqlite3_free(error);
        }
        sqlite3_close(db);
    }
    ~SqliteFile() { m_ds = nullptr; } // closes the file before the folder goes
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    const std::string& path() const { return m_path; }
    // The initialised data source (opened on first use).
    IUnknown* ds() {
        if (!m_ds) {
            IUnknown* raw = nullptr;
            HRESULT hr = 0;
            const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + m_path + "\"";
            EXPECT_TRUE(CqVanduOleDbEngine::InitDataSource(&raw, connect.c_str(), nullptr,
                                                           CqVanduOleDbEngine::eShowDlgNever, &hr));
            m_ds = com::ComPtr<IUnknown>::adopt(raw);
        }
        return m_ds.get();
    }
    void close() { m_ds = nullptr; }

    // Runs statements on a connection of its own, as another program would.
    void exec(const std::string& sql) const { sqliteExec(m_path, sql); }

    // The rows of a query on a connection of its own, cells as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> query(const std::string& sql) const {
        return sqliteQuery(m_path, sql);
    }

private:
    TempFolder m_folder;
    std::string m_path;
    com::ComPtr<IUnknown> m_ds;
};

// Records the statements that connections opened while it lives run (their SQL text).
class StatementTrace {
public:
    StatementTrace() {
        s_active = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    ~StatementTrace() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install));
        s_active = nullptr;
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    std::vector<std::string> statements;
    // The statements that begin with the word (UPDATE, INSERT, DELETE), in order.
    std::vector<std::string> starting(const std::string& word) const {
        std::vector<std::string> out;
        for (const std::string& s : statements)
            if (s.rfind(word, 0) == 0) out.push_back(s);
        return out;
    }

private:
    static int install(sqlite3* db, char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
        return SQLITE_OK;
    }
    static int onStatement(unsigned, void*, void* stmt, void* x) {
        if (!s_active) return 0;
        const char* sql = static_cast<const char*>(x);
        if (sql && sql[0] == '-' && sql[1] == '-') return 0; // trigger comments
        s_active->statements.push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }
    static inline StatementTrace* s_active = nullptr;
};

} // namespace enginetest
