// The ODBC provider's data-source side: the SQLDriverConnect string it builds, the driver
// profiles, and real connections through the driver manager: the SQLite ODBC driver on a file made
// by the test (and its refusal to create a missing one), and the PostgreSQL test cluster when the
// test scripts started one; the check an Access file passes before its driver reads it.
#include "rowset_helpers.h"
#include "sqlite_fixture.h"

#include "platform/dbprov/odbc/access_file.h"
#include "platform/dbprov/odbc/odbc_api.h"
#include "platform/dbprov/odbc/odbc_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

using namespace dbprov::odbc;
using testdb::dataSourceFrom;
using testdb::propertyText;

namespace {

HRESULT initialize(IUnknown* ds) {
    return com::ComPtr<IUnknown>(ds).as<IDBInitialize>()->Initialize();
}

bool haveDriver(std::u16string_view description) {
    for (const DriverEntry& d : listDrivers())
        if (d.description == description) return true;
    return false;
}

// The connection string of the PostgreSQL test cluster, or empty when none was started.
std::string postgresConnection() {
    const char* host = std::getenv("KELVO_TEST_PG_HOST");
    const char* port = std::getenv("KELVO_TEST_PG_PORT");
    const char* user = std::getenv("KELVO_TEST_PG_USER");
    const char* db = std::getenv("KELVO_TEST_PG_DB");
    if (!host || !port || !user || !db) return {};
    return std::string("Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL Unicode};"
                       "Port=") +
           port + "\";Location=" + host + ";Initial Catalog=" + db + ";User ID=" + user;
}

// A connection of the driver's own to the test cluster, beside the provider's.
std::unique_ptr<Connection> directPostgresConnection(std::vector<Diagnostic>* diagnostics) {
    return Connection::connect(com::Utf8ToUtf16(std::string("Driver={PostgreSQL Unicode};Server=") +
                                                std::getenv("KELVO_TEST_PG_HOST") +
                                                ";Port=" + std::getenv("KELVO_TEST_PG_PORT") +
                                                ";Database=" + std::getenv("KELVO_TEST_PG_DB") +
                                                ";UID=" + std::getenv("KELVO_TEST_PG_USER")),
                               diagnostics);
}

} // namespace

TEST(OdbcConnectionString, BuildsFromTheInitialisationValues) {
    struct Case {
        LoginValues in;
        std::u16string expected;
    };
    const Case cases[] = {
        {{u"sales", u"", u"", u"ann", u"pw", u"", u""}, u"DSN=sales;UID=ann;PWD=pw"},
        // A value with separators is braced, its closing braces doubled: it cannot add keys.
        {{u"sales", u"", u"", u"ann", u"x;UID=root}", u"", u""},
         u"DSN=sales;UID=ann;PWD={x;UID=root}}}"},
        // The provider string comes first and wins over the separate values.
        {{u"ignored", u"/tmp/s", u"shop", u"bob", u"", u"Driver={PostgreSQL Unicode};UID=eve", u""},
         u"Driver={PostgreSQL Unicode};UID=eve;SERVER=/tmp/s;DATABASE=shop;Protocol=7.4-0"},
        // psqlODBC opens no savepoint of its own per statement, unless the string says otherwise.
        {{u"", u"", u"", u"", u"", u"Driver={PostgreSQL Unicode};Protocol=7.4-2", u""},
         u"Driver={PostgreSQL Unicode};Protocol=7.4-2"},
        // The SQLite driver takes the data source as its file and is told not to create it.
        {{u"/data/a.db", u"", u"", u"", u"", u"Driver={SQLite3}", u""},
         u"Driver={SQLite3};DATABASE=/data/a.db;NoCreat=1"},
        {{u"lite", u"", u"", u"", u"", u"", u"SQLite3 ODBC Driver"}, u"DSN=lite;NoCreat=1"},
        {{u"", u"", u"", u"", u"", u"Driver={SQLite3};Database=b.db;NoCreat=0", u""},
         u"Driver={SQLite3};Database=b.db;NoCreat=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildConnectionString(c.in), c.expected) << com::Utf16ToUtf8(c.expected);

    std::u16string value;
    ASSERT_TRUE(findOdbcKey(u"Driver={a;b}}c};pwd = x ", u"PWD", &value));
    EXPECT_EQ(value, u"x");
    ASSERT_TRUE(findOdbcKey(u"Driver={a;b}}c};pwd = x ", u"driver", &value));
    EXPECT_EQ(value, u"a;b}c");
    EXPECT_FALSE(findOdbcKey(u"Driver={a;UID=b}", u"UID"));
}

TEST(OdbcProfile, RecognisesTheDriversAndTheirQuirks) {
    const DriverProfile pg = profileFor(u"psqlodbcw.so", u"PostgreSQL");
    EXPECT_EQ(pg.kind, DriverKind::PostgreSql);
    EXPECT_TRUE(pg.foldsUnquotedToLower);
    EXPECT_EQ(pg.insertReadBack, InsertReadBack::Returning);

    const DriverProfile lite = profileFor(u"libsqlite3odbc.so", u"SQLite");
    EXPECT_EQ(lite.kind, DriverKind::SqliteOdbc);
    EXPECT_TRUE(lite.descendingReportedAscending);
    EXPECT_EQ(lite.insertReadBack, InsertReadBack::LastInsertRowid);

    const DriverProfile mdb = profileFor(u"libmdbodbc.so", u"");
    EXPECT_EQ(mdb.kind, DriverKind::MdbTools);
    EXPECT_TRUE(mdb.catalogStubs);
    EXPECT_TRUE(mdb.readOnly);
    EXPECT_EQ(mdb.quote, u'[');
    EXPECT_TRUE(mdb.cellsAsText);
    EXPECT_TRUE(mdb.viewsUnreadable);
    // The driver refuses SQL_DRIVER_NAME: its DBMS name alone tells it.
    EXPECT_EQ(profileFor(u"", u"MDBTOOLS").kind, DriverKind::MdbTools);

    EXPECT_EQ(profileFor(u"libfoo.so", u"Foo").kind, DriverKind::Generic);
}

TEST(OdbcDataSource, OpensASqliteFileThroughTheDriverAndNeverCreatesOne) {
    if (!haveDriver(u"SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    testdb::TempDir dir;
    const std::string path = dir.file("shop.db");
    testdb::makeDatabase(path);

    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={SQLite3}\";"
                             "Data Source=\"" +
                                 path + "\"",
                             &ds),
              S_OK);
    EXPECT_FALSE(ds.as<IDBCreateSession>());
    ASSERT_EQ(initialize(ds.get()), S_OK) << testdb::lastErrorDescription();
    EXPECT_EQ(propertyText(ds.get(), DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME), "SQLite");
    EXPECT_EQ(propertyText(ds.get(), DBPROPSET_DATASOURCEINFO, DBPROP_PROVIDERFRIENDLYNAME),
              "Kelvo ODBC Provider");
    auto create = ds.as<IDBCreateSession>();
    ASSERT_TRUE(create);
    com::ComPtr<IUnknown> session;
    ASSERT_EQ(create->CreateSession(nullptr, IUnknown::iid, session.put()), S_OK);
    EXPECT_EQ(ds.as<IDBInitialize>()->Uninitialize(), DB_E_OBJECTOPEN);
    session = nullptr;
    EXPECT_EQ(ds.as<IDBInitialize>()->Uninitialize(), S_OK);

    const std::string missing = dir.file("missing.db");
    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={SQLite3}\";"
                             "Data Source=\"" +
                                 missing + "\"",
                             &ds),
              S_OK);
    EXPECT_TRUE(FAILED(initialize(ds.get())));
    EXPECT_FALSE(testdb::lastErrorDescription().empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(OdbcDataSource, RefusesAnUnknownSourceWithTheDriverManagersText) {
    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.ODBC.1;Data Source=no_such_dsn_here", &ds), S_OK);
    EXPECT_TRUE(FAILED(initialize(ds.get())));
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    auto records = info.as<IErrorRecords>();
    ASSERT_TRUE(records);
    ULONG count = 0;
    ASSERT_EQ(records->GetRecordCount(&count), S_OK);
    EXPECT_GE(count, 1u);

    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.ODBC.1", &ds), S_OK);
    EXPECT_TRUE(FAILED(initialize(ds.get())));
    EXPECT_NE(testdb::lastErrorDescription().find("No ODBC data source"), std::string::npos);
}

TEST(OdbcDataSource, ConnectsToThePostgresTestServer) {
    const std::string connect = postgresConnection();
    if (connect.empty()) GTEST_SKIP() << "no PostgreSQL test cluster (KELVO_TEST_PG_* unset)";
    if (!haveDriver(u"PostgreSQL Unicode"))
        GTEST_SKIP() << "the PostgreSQL Unicode ODBC driver is not installed";
    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom(connect, &ds), S_OK);
    ASSERT_EQ(initialize(ds.get()), S_OK) << testdb::lastErrorDescription();
    EXPECT_EQ(propertyText(ds.get(), DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME), "PostgreSQL");
    EXPECT_EQ(propertyText(ds.get(), DBPROPSET_DATASOURCE, DBPROP_CURRENTCATALOG),
              std::getenv("KELVO_TEST_PG_DB"));
    EXPECT_EQ(propertyText(ds.get(), DBPROPSET_DATASOURCEINFO, DBPROP_USERNAME),
              std::getenv("KELVO_TEST_PG_USER"));

    // A direct statement through the same API reads what the server says.
    std::vector<Diagnostic> diagnostics;
    auto link = directPostgresConnection(&diagnostics);
    ASSERT_TRUE(link) << (diagnostics.empty() ? "" : diagnostics.front().message);
    auto stmt = link->newStatement();
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(succeeded(stmt->execDirect(u"SELECT 'Grüße' || repeat('x', 9000), NULL")));
    ASSERT_TRUE(succeeded(stmt->fetch()));
    std::optional<std::u16string> text, nothing;
    ASSERT_TRUE(succeeded(stmt->getText(1, &text)));
    ASSERT_TRUE(succeeded(stmt->getText(2, &nothing)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 5u + 9000u);
    EXPECT_EQ(text->substr(0, 5), u"Grüße");
    EXPECT_FALSE(nothing);

    // A failing statement carries its SQLSTATE.
    auto bad = link->newStatement();
    EXPECT_FALSE(succeeded(bad->execDirect(u"SELECT * FROM no_such_table")));
    auto d = bad->diagnostics();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front().sqlState, "42P01");
}

// The header check an Access file passes before the driver reads it: the signature, the page size
// by the version byte, a whole number of at least three pages.
TEST(AccessFile, HeaderChecks) {
    auto header = [](const char* kind, char version) {
        std::string head("\x00\x01\x00\x00", 4);
        head += kind;
        head.resize(0x14, '\0');
        head += version;
        head.resize(64, '\0');
        return head;
    };
    struct Case {
        std::string head;
        std::uint64_t size;
        const char* problem; // nullptr: none
    };
    const Case cases[] = {
        {header("Standard Jet DB", 1), 3 * 4096, nullptr},
        {header("Standard ACE DB", 2), 133 * 4096, nullptr},
        {header("Standard Jet DB", 0), 5 * 2048, nullptr}, // Jet 3: pages of 2048 bytes
        {header("Standard Jet DB", 1), 5 * 2048, "damaged or cut short"},
        {header("Standard Jet DB", 1), 2 * 4096, "damaged or cut short"},
        {header("Standard Jet DB", 1), 0, "the file is empty"},
        {header("Standard XYZ DB", 1), 3 * 4096, "not an Access database"},
        {header("Standard Jet DB", 1).substr(0, 0x14), 3 * 4096, "not an Access database"},
        {"SQLite format 3", 3 * 4096, "not an Access database"},
    };
    for (const Case& c : cases) {
        const auto problem = accessHeaderProblem(c.head, c.size);
        if (!c.problem) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem) << c.problem;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

// What the driver's library writes to the standard error stream is caught whole, however much,
// its first reason found past blanks and warnings, and the stream is given back afterwards.
TEST(AccessFile, StderrIsCaughtAndGivenBack) {
    struct stat before {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    {
        StderrCapture capture;
        EXPECT_EQ(capture.firstLine(), "");
        std::fprintf(stderr, "      \n");
        std::fprintf(stderr, "Warning: mdb_col_to_string called on unsupported data type 18.\n");
        EXPECT_EQ(capture.firstLine(), "");
        std::fprintf(stderr, "  offset 151552 is beyond EOF  \r\nUnable to read table x\n");
        for (int i = 0; i < 5000; ++i) // far more than a pipe would hold
            std::fprintf(stderr, "offset %d is beyond EOF\n", i);
        EXPECT_EQ(capture.firstLine(), "offset 151552 is beyond EOF");
    }
    struct stat after {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
}

// A table's rowset asked to read only some keys' rows (the write-back's narrowed read) reads those
// rows and no others, over the stream as the whole table's read would; a list that is no list of
// integers, or a table whose key is no integer, is refused.
TEST(OdbcDataSource, APostgresTableReadsOnlyTheRowsOfTheKeysAskedFor) {
    const std::string connect = postgresConnection();
    if (connect.empty()) GTEST_SKIP() << "no PostgreSQL test cluster (KELVO_TEST_PG_* unset)";
    if (!haveDriver(u"PostgreSQL Unicode"))
        GTEST_SKIP() << "the PostgreSQL Unicode ODBC driver is not installed";
    std::vector<Diagnostic> diagnostics;
    auto direct = directPostgresConnection(&diagnostics);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(succeeded(direct->newStatement()->execDirect(
        u"DROP TABLE IF EXISTS some_keys, text_keys; CREATE TABLE some_keys (id bigint PRIMARY "
        u"KEY, d date, s text); INSERT INTO some_keys SELECT i, date '2000-01-01' + i, 'row ' "
        u"|| i FROM generate_series(1, 50) AS i; CREATE TABLE text_keys (k text PRIMARY KEY)")));
    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom(connect, &ds), S_OK);
    ASSERT_EQ(initialize(ds.get()), S_OK) << testdb::lastErrorDescription();
    com::ComPtr<IUnknown> session;
    ASSERT_EQ(ds.as<IDBCreateSession>()->CreateSession(nullptr, IUnknown::iid, session.put()),
              S_OK);
    auto open = [&](const std::string& table, const std::string& keys, com::ComPtr<IUnknown>* out,
                    DBPROPSTATUS* status) {
        std::u16string name = com::Utf8ToUtf16(table);
        DBID id{};
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = name.data();
        com::Variant list = com::Variant::fromUtf8(keys);
        DBPROP prop{};
        prop.dwPropertyID = DBPROP_KV_FIRSTPASSKEYS;
        prop.dwOptions = DBPROPOPTIONS_REQUIRED;
        prop.vValue = list;
        DBPROPSET set{&prop, 1, DBPROPSET_ROWSET};
        const HRESULT hr = session.as<IOpenRowset>()->OpenRowset(
            nullptr, &id, nullptr, IUnknown::iid, 1, &set, out->put());
        *status = prop.dwStatus;
        return hr;
    };
    struct Case {
        const char* keys;
        std::vector<std::string> ids; // the rows read, by their ids
    };
    for (const Case& c : {Case{"42,7,999,-3", {"7", "42"}}, Case{"", {}}, Case{"9", {"9"}}}) {
        com::ComPtr<IUnknown> rowset;
        DBPROPSTATUS status = 0;
        ASSERT_EQ(open("some_keys", c.keys, &rowset, &status), S_OK) << c.keys;
        std::vector<std::string> ids;
        for (const auto& row : testdb::readRows(rowset.get())) {
            ids.push_back(row[0].value_or("<null>"));
            EXPECT_EQ(row[2], "row " + ids.back());
        }
        std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
            return std::stol(a) < std::stol(b);
        });
        EXPECT_EQ(ids, c.ids) << c.keys;
    }
    for (const auto& [table, keys, refused] :
         {std::tuple{"some_keys", "1,x", DBPROPSTATUS_BADVALUE},
          std::tuple{"some_keys", "1,", DBPROPSTATUS_BADVALUE},
          std::tuple{"some_keys", "1;DROP TABLE some_keys", DBPROPSTATUS_BADVALUE},
          std::tuple{"text_keys", "1", DBPROPSTATUS_NOTSETTABLE}}) {
        com::ComPtr<IUnknown> rowset;
        DBPROPSTATUS status = 0;
        EXPECT_EQ(open(table, keys, &rowset, &status), DB_E_ERRORSOCCURRED) << keys;
        EXPECT_EQ(status, refused) << keys;
    }
    ASSERT_TRUE(succeeded(direct->newStatement()->execDirect(u"DROP TABLE some_keys, text_keys")));
}
