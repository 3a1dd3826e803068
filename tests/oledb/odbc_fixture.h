// Databases behind the ODBC provider for the engine's end-to-end tests: the PostgreSQL test
// cluster (when the test scripts started one; tests skip otherwise) and SQLite files reached
// through the SQLite ODBC driver. Each opens an initialised data source through its connection
// string and runs setup and check statements on a connection of its own.
#pragma once

#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/odbc/odbc_api.h"

#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

using Rows = std::vector<std::vector<std::string>>;

inline bool haveOdbcDriver(std::u16string_view description) {
    for (const dbprov::odbc::DriverEntry& d : dbprov::odbc::listDrivers())
        if (d.description == description) return true;
    return false;
}

// Runs statements and queries on a direct ODBC connection; cells as text, "<null>" for NULL.
class DirectOdbc {
public:
    explicit DirectOdbc(const std::string& connect) {
        std::vector<dbprov::odbc::Diagnostic> why;
        m_connection = dbprov::odbc::Connection::connect(com::Utf8ToUtf16(connect), &why);
        if (!m_connection) ADD_FAILURE() << (why.empty() ? "no connection" : why.front().message);
    }
    explicit operator bool() const { return m_connection != nullptr; }
    void exec(const std::string& sql) {
        auto stmt = m_connection->newStatement();
        auto r = stmt->execDirect(com::Utf8ToUtf16(sql));
        if (!dbprov::odbc::succeeded(r) && r != dbprov::odbc::Ret::NoData) {
            auto d = stmt->diagnostics();
            ADD_FAILURE() << sql << ": " << (d.empty() ? "" : d.front().message);
        }
    }
    Rows query(const std::string& sql) {
        Rows out;
        auto stmt = m_connection->newStatement();
        if (!dbprov::odbc::succeeded(stmt->execDirect(com::Utf8ToUtf16(sql)))) {
            auto d = stmt->diagnostics();
            ADD_FAILURE() << sql << ": " << (d.empty() ? "" : d.front().message);
            return out;
        }
        std::int16_t n = 0;
        stmt->numResultCols(&n);
        while (dbprov::odbc::succeeded(stmt->fetch())) {
            std::vector<std::string> row;
            for (std::int16_t c = 1; c <= n; ++c) {
                std::optional<std::u16string> v;
                stmt->getText(std::uint16_t(c), &v);
                row.push_back(v ? com::Utf16ToUtf8(*v) : "<null>");
            }
            out.push_back(row);
        }
        return out;
    }

private:
    std::unique_ptr<dbprov::odbc::Connection> m_connection;
};

// A data source of the engine, opened on first use and released with the object.
class EngineSource {
public:
    explicit EngineSource(std::string connect) : m_connect(std::move(connect)) {}
    IUnknown* ds() {
        if (!m_ds) {
            IUnknown* raw = nullptr;
            HRESULT hr = 0;
            EXPECT_TRUE(CqVanduOleDbEngine::InitDataSource(&raw, m_connect.c_str(), nullptr,
                                                           CqVanduOleDbEngine::eShowDlgNever, &hr))
                << std::hex << hr;
            m_ds = com::ComPtr<IUnknown>::adopt(raw);
        }
        return m_ds.get();
    }
    void close() { m_ds = nullptr; }

private:
    std::string m_connect;
    com::ComPtr<IUnknown> m_ds;
};

// The PostgreSQL test cluster; `available()` false (with the reason) when it was not started.
class PostgresServer {
public:
    PostgresServer() {
        const char* host = std::getenv("KELVO_TEST_PG_HOST");
        const char* port = std::getenv("KELVO_TEST_PG_PORT");
        const char* user = std::getenv("KELVO_TEST_PG_USER");
        const char* db = std::getenv("KELVO_TEST_PG_DB");
        if (!host || !port || !user || !db) {
            m_reason = "no PostgreSQL test cluster (KELVO_TEST_PG_* unset)";
            return;
        }
        if (!haveOdbcDriver(u"PostgreSQL Unicode")) {
            m_reason = "the PostgreSQL Unicode ODBC driver is not installed";
            return;
        }
        m_direct = std::string("Driver={PostgreSQL Unicode};Server=") + host + ";Port=" + port +
                   ";Database=" + db + ";UID=" + user;
        m_engine = std::string("Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL "
                               "Unicode};Port=") +
                   port + "\";Location=" + host + ";Initial Catalog=" + db + ";User ID=" + user;
    }
    bool available() const { return m_reason.empty(); }
    const std::string& reason() const { return m_reason; }
    const std::string& directConnection() const { return m_direct; }
    const std::string& engineConnection() const { return m_engine; }

private:
    std::string m_reason, m_direct, m_engine;
};

// A test against the PostgreSQL test cluster: a driver connection of its own to look at and
// change the tables directly, and the engine's data source on the same server. Skipped where
// no cluster runs.
class PostgresEngineTest : public testing::Test {
protected:
    void SetUp() override {
        if (!m_server.available()) GTEST_SKIP() << m_server.reason();
        m_direct = std::make_unique<DirectOdbc>(m_server.directConnection());
        ASSERT_TRUE(*m_direct);
        m_source = std::make_unique<EngineSource>(m_server.engineConnection());
    }
    void TearDown() override {
        if (m_source) m_source->close();
    }
    IUnknown* ds() { return m_source->ds(); }

    PostgresServer m_server;
    std::unique_ptr<DirectOdbc> m_direct;
    std::unique_ptr<EngineSource> m_source;
};

// A SQLite file made from SQL and opened through the SQLite ODBC driver.
class SqliteOdbcFile {
public:
    SqliteOdbcFile(const std::string& name, const std::string& sql) : m_path(m_folder.file(name)) {
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << "setup SQL failed: " << (error ? error : "");
            sqlite3_free(error);
        }
        sqlite3_close(db);
    }
    const std::string& path() const { return m_path; }
    std::string engineConnection() const {
        return "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={SQLite3}\";Data Source=\"" +
               m_path + "\"";
    }

private:
    TempFolder m_folder;
    std::string m_path;
};

} // namespace enginetest
