// The ODBC provider's catalog readers on a SQLite file through the SQLite ODBC driver: what each
// driver profile lets the provider believe (stub catalog calls never made, a collation the driver
// misreports never claimed, a read-only driver never writable), the key's index named like the
// key, the table names a consumer may use, and the SQL type mapping.
#include "sqlite_fixture.h"

#include "platform/dbprov/odbc/odbc_catalog.h"
#include "platform/dbprov/odbc/odbc_rowset.h"
#include "platform/dbprov/odbc/odbc_table_definition.h"

using namespace dbprov::odbc;

namespace {

bool haveDriver(std::u16string_view description) {
    for (const DriverEntry& d : listDrivers())
        if (d.description == description) return true;
    return false;
}

class SqliteCatalog : public testing::Test {
protected:
    void SetUp() override {
        if (!haveDriver(u"SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
        const std::string path = m_dir.file("catalog.db");
        testdb::makeDatabase(path,
                             "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT NOT NULL, b REAL);"
                             "CREATE UNIQUE INDEX t_ab ON t(a, b DESC);"
                             "CREATE TABLE pair(x TEXT, y TEXT, PRIMARY KEY(x, y));"
                             "CREATE TABLE my_t(n INTEGER); CREATE TABLE myxt(n INTEGER);"
                             "CREATE TABLE loose(n INTEGER);");
        std::vector<Diagnostic> why;
        m_connection = Connection::connect(
            u"Driver={SQLite3};Database=" + com::Utf8ToUtf16(path) + u";NoCreat=1", &why);
        ASSERT_TRUE(m_connection) << (why.empty() ? "" : why.front().message);
        m_profile = profileFor(m_connection->infoText(Info::DriverName), u"SQLite");
    }
    CatalogTable table(const std::string& name) {
        CatalogTable t;
        std::vector<Diagnostic> why;
        EXPECT_TRUE(resolveTable(*m_connection, m_profile, name, &t, &why)) << name;
        return t;
    }

    testdb::TempDir m_dir;
    std::unique_ptr<Connection> m_connection;
    DriverProfile m_profile;
};

} // namespace

TEST_F(SqliteCatalog, KeyIndexCarriesTheKeyAndNoGuessedCollation) {
    std::vector<Diagnostic> why;
    CatalogPrimaryKey key;
    std::vector<CatalogIndex> indexes;
    ASSERT_TRUE(readPrimaryKey(*m_connection, m_profile, table("t"), &key, &why));
    EXPECT_EQ(key.columns, std::vector<std::string>{"id"});
    EXPECT_EQ(key.name, kPrimaryKeyName) << "the driver gives no name";
    ASSERT_TRUE(readIndexes(*m_connection, m_profile, table("t"), key, &indexes, &why));
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_TRUE(indexes[0].primaryKey);
    EXPECT_EQ(indexes[0].name, key.name);
    EXPECT_EQ(indexes[1].name, "t_ab");
    ASSERT_EQ(indexes[1].columns.size(), 2u);
    EXPECT_FALSE(indexes[1].columns[1].descending.has_value())
        << "the driver says ASC for DESC: nothing is claimed";

    // A two-column key has an index of its own, which takes the key's name.
    ASSERT_TRUE(readPrimaryKey(*m_connection, m_profile, table("pair"), &key, &why));
    ASSERT_TRUE(readIndexes(*m_connection, m_profile, table("pair"), key, &indexes, &why));
    ASSERT_FALSE(indexes.empty());
    EXPECT_TRUE(indexes[0].primaryKey);
    EXPECT_EQ(indexes[0].name, key.name);
    EXPECT_EQ(indexes[0].columns.size(), 2u);
}

TEST_F(SqliteCatalog, StubCatalogCallsAreNeverBelievedAndReadOnlyDriversNeverWrite) {
    DriverProfile stubs = m_profile;
    stubs.catalogStubs = true;
    stubs.readOnly = true;
    std::vector<Diagnostic> why;
    CatalogPrimaryKey key;
    std::vector<CatalogIndex> indexes;
    ASSERT_TRUE(readPrimaryKey(*m_connection, stubs, table("t"), &key, &why));
    ASSERT_TRUE(readIndexes(*m_connection, stubs, table("t"), key, &indexes, &why));
    EXPECT_TRUE(key.columns.empty());
    EXPECT_TRUE(indexes.empty());

    TableShape shape;
    ASSERT_EQ(describeTable(*m_connection, stubs, "t", &shape), S_OK);
    EXPECT_FALSE(shape.writable);
    ASSERT_EQ(describeTable(*m_connection, m_profile, "t", &shape), S_OK);
    EXPECT_TRUE(shape.writable);
    EXPECT_EQ(shape.keyColumns, std::vector<std::size_t>{0});
    // Without a primary key or a unique index over non-null columns there is nothing to write by.
    ASSERT_EQ(describeTable(*m_connection, m_profile, "loose", &shape), S_OK);
    EXPECT_FALSE(shape.writable);
}

TEST_F(SqliteCatalog, NamesResolveExactlyThenIgnoringCaseAndNeverAsPatterns) {
    struct Case {
        const char* asked;
        const char* found; // null: no table
    };
    const Case cases[] = {{"my_t", "my_t"}, {"MY_T", "my_t"}, {"myxt", "myxt"},
                          {"my%", nullptr}, {"m_t", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        CatalogTable t;
        std::vector<Diagnostic> why;
        const bool found = resolveTable(*m_connection, m_profile, c.asked, &t, &why);
        EXPECT_EQ(found, c.found != nullptr) << c.asked;
        if (found && c.found) {
            EXPECT_EQ(t.name, c.found) << c.asked;
        }
    }
    TableShape shape;
    EXPECT_EQ(describeTable(*m_connection, m_profile, "nothing", &shape), DB_E_NOTABLE);
}

TEST(OdbcCatalogNames, QuotingListingAndTypes) {
    DriverProfile pg = profileFor(u"psqlodbcw.so", u"PostgreSQL");
    DriverProfile mdb = profileFor(u"libmdbodbc.so", u"");
    EXPECT_EQ(quoteName(pg, "Mixed \"Case\""), "\"Mixed \"\"Case\"\"\"");
    // mdbtools takes names in brackets: blanks, non-ASCII letters and a closing bracket (doubled).
    EXPECT_EQ(quoteName(mdb, "Order Details"), "[Order Details]");
    EXPECT_EQ(quoteName(mdb, "Umsätze"), "[Umsätze]");
    EXPECT_EQ(quoteName(mdb, "a]b[c"), "[a]]b[c]");
    // A driver that quotes nothing gets plain names only into its definition statements.
    DriverProfile unquoted = profileFor(u"libgeneric.so", u"");
    unquoted.quote = u'\0';
    for (const char* name : {"t; DROP TABLE x", "a b", "it's", "1st", ""})
        EXPECT_FALSE(nameUsableInDefinitions(unquoted, name)) << name;
    EXPECT_TRUE(nameUsableInDefinitions(unquoted, "Order_2"));
    EXPECT_TRUE(nameUsableInDefinitions(pg, "t; DROP TABLE x"));
    EXPECT_EQ(qualifiedName(pg, {"", "sales", "orders", "TABLE"}), "\"sales\".\"orders\"");
    EXPECT_EQ(listedName({"", "public", "orders", "TABLE"}, "public"), "orders");
    EXPECT_EQ(listedName({"", "sales", "orders", "TABLE"}, "public"), "sales.orders");
    EXPECT_EQ(listedName({"", "", "orders", "TABLE"}, ""), "orders");
    const struct {
        std::int16_t sql;
        bool isUnsigned;
        DBTYPE type;
    } types[] = {{4, false, DBTYPE_I4},           {4, true, DBTYPE_UI4},
                 {-5, false, DBTYPE_I8},          {2, false, DBTYPE_NUMERIC},
                 {93, false, DBTYPE_DBTIMESTAMP}, {-7, false, DBTYPE_BOOL},
                 {-10, false, DBTYPE_WSTR},       {-4, false, DBTYPE_BYTES},
                 {-11, false, DBTYPE_GUID},       {99, false, DBTYPE_WSTR}};
    for (const auto& t : types)
        EXPECT_EQ(dbTypeOfSqlType(t.sql, t.isUnsigned), t.type) << t.sql;
    EXPECT_TRUE(isLongSqlType(-1));
    EXPECT_FALSE(isLongSqlType(12));
}
