// The table-definition commands on real SQLite files: the SQL form through a provider that
// hides the definition interfaces and captures every statement (the statements and the recorded
// script lines, with quoted names), and the interface form through the SQLite provider itself
// (create and the flag it sets, create over an existing table, drop, column changes with and
// without replacing and dropping, key columns never replaced, a refused confirmation changing
// nothing, indexes created, skipped when present and re-made with 0x80000).
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbIndex.h"

#include "core/services/CqVanduAgentManager.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/sqlite_fixture.h"
#include "tests/oledb/tabledef_fakes.h"
#include "tests/oledb/tabledef_roundtrip.h"

#include <gtest/gtest.h>

using Engine = CqVanduOleDbEngine;
using Rows = std::vector<std::vector<std::string>>;

namespace {

struct Col {
    std::string name;
    DBTYPE type = DBTYPE_WSTR;
    long size = 20;
    long ordinal = -1;
};

QRb descriptor(const Col& c) {
    QRb d(1, c.name);
    d.append(90, c.ordinal);
    d.append(91, static_cast<long long>(DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_WRITE));
    d.append(93, c.size);
    d.append(70, static_cast<int>(c.type));
    return d;
}

QRbl columns(std::initializer_list<Col> cols) {
    QRbl out;
    for (const Col& c : cols)
        out.append(descriptor(c));
    return out;
}

// The column list of a table as the engine reads it.
QRbl header(IUnknown* ds, const std::string& table) {
    QRbl data, head;
    EXPECT_TRUE(Engine::GetTable(&data, &head, ds, table, nullptr, 0));
    return head;
}

// Sets one value of the column with that name.
void setValue(QRbl* list, const std::string& name, short code, const QRb& value) {
    for (int i = 0; i < list->count(); ++i) {
        QRb d = list->getatk(i);
        if (static_cast<std::string>(d.find(1)) != name) continue;
        d.set(value, code, 1);
        list->setat(i, d);
    }
}

// The list without the index entries the table reported.
QRbl withoutIndexes(QRbl list) {
    std::vector<std::string> names;
    qOleDbIndexNames(&names, list);
    for (const std::string& n : names)
        qOleDbDeleteIndex(&list, n);
    return list;
}

void removeColumn(QRbl* list, const std::string& name) {
    for (int i = 0; i < list->count(); ++i)
        if (static_cast<std::string>(list->getatk(i).find(1)) == name) list->delat(i);
}

void addIndex(QRbl* list, const std::string& index, const std::vector<std::string>& names,
              bool primary = false, bool unique = false) {
    std::vector<unsigned short> collations(names.size(), 1);
    ASSERT_TRUE(qOleDbAddIndex(list, index, names, collations, primary, unique, ""));
}

// A file name of this test's own: ctest runs the tests of this program side by side.
std::string fileFor(const char* what) {
    return std::string("tabledef_") + what + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
}

std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}

class TableDefinition : public testing::Test {
protected:
    TableDefinition() {
        recorded().clear();
        Engine::ForgetRecordedSource();
        CqVanduAgentManager::Instance().pfnCommand = [](const char* line) {
            recorded().push_back(line);
        };
    }
    ~TableDefinition() override {
        CqVanduAgentManager::Instance().pfnCommand = nullptr;
        qOleDbProvider::m_bpexMySql = false;
    }
    // The file as a provider without the definition interfaces.
    IUnknown* sqlOnly() {
        if (!m_sqlOnly)
            m_sqlOnly = com::make<tabledeftest::SqlOnlySource>(com::ComPtr<IUnknown>(file.ds()));
        return m_sqlOnly->identity();
    }
    std::vector<std::string>& executed() { return m_sqlOnly->log.executed; }
    void answer(std::function<std::optional<HRESULT>(const std::string&)> fn) {
        sqlOnly();
        m_sqlOnly->log.answer = std::move(fn);
    }
    Rows tableInfo(const std::string& table) {
        return file.query("SELECT name, type, pk FROM pragma_table_info('" + table + "')");
    }
    Rows indexNames(const std::string& table) {
        return file.query("SELECT name FROM pragma_index_list('" + table + "') ORDER BY name");
    }

    enginetest::Messages messages;
    enginetest::SqliteFile file{
        fileFor("commands"), "CREATE TABLE t(id INTEGER PRIMARY KEY, a VARCHAR(20), b VARCHAR(20));"
                             "CREATE INDEX IX_A ON t(a);"
                             "INSERT INTO t VALUES(1, 'x', 'y'), (2, 'z', 'w');"
                             "CREATE TABLE m(id INTEGER, v TEXT);"};
    com::ComPtr<tabledeftest::SqlOnlySource> m_sqlOnly;
};

} // namespace

// ---- SQL form --------------------------------------------------------------------------------

TEST_F(TableDefinition, SqlCreateQuotesNamesInStatementAndRecording) {
    Engine::eUpdateFlag flags = 0;
    std::vector<std::string> types;
    ASSERT_TRUE(Engine::CreateTable(sqlOnly(), "order 'items'",
                                    columns({{"select", DBTYPE_I8, 8}, {"it's", DBTYPE_WSTR, 20}}),
                                    &flags, false, &types));
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0],
              "CREATE TABLE \"order 'items'\" (\"select\" BIGINT, \"it's\" VARCHAR(20))");
    EXPECT_EQ(types, (std::vector<std::string>{"BIGINT", "VARCHAR(20)"}));
    EXPECT_EQ(flags, 0u) << "only the interface form reports a created table";
    EXPECT_EQ(tableInfo("order ''items''"),
              (Rows{{"select", "BIGINT", "0"}, {"it's", "VARCHAR(20)", "0"}}));
    ASSERT_FALSE(recorded().empty());
    EXPECT_NE(recorded().back().find("CREATE TABLE \"\"order 'items'\"\" (\"\"select\"\""),
              std::string::npos)
        << recorded().back();
}

TEST_F(TableDefinition, SqlCreateOverAnExistingTable) {
    Engine::eUpdateFlag flags = 0;
    ASSERT_TRUE(Engine::CreateTable(sqlOnly(), "T", columns({{"n"}}), &flags, false, nullptr));
    EXPECT_TRUE(executed().empty()) << "the table exists (in another case): nothing runs";
    EXPECT_EQ(file.query("SELECT count(*) FROM t"), (Rows{{"2"}}));
    // A type name no statement could carry does not matter when the table is used as it is.
    QRbl arrayColumn = columns({{"n"}});
    setValue(&arrayColumn, "n", 432, QRb("int4[]"));
    EXPECT_TRUE(Engine::CreateTable(sqlOnly(), "t", arrayColumn, &flags, false, nullptr));
    EXPECT_TRUE(executed().empty());

    flags = Engine::eUpdateCreateTable;
    ASSERT_TRUE(Engine::CreateTable(sqlOnly(), "t", columns({{"n"}}), &flags, false, nullptr));
    EXPECT_EQ(executed(), (std::vector<std::string>{"DROP TABLE \"t\"",
                                                    "CREATE TABLE \"t\" (\"n\" VARCHAR(20))"}));
    EXPECT_EQ(tableInfo("t"), (Rows{{"n", "VARCHAR(20)", "0"}}));

    // The drop of a table that is not there fails quietly.
    messages.clear();
    ASSERT_TRUE(Engine::CreateTable(sqlOnly(), "fresh", columns({{"n"}}), &flags, false, nullptr));
    EXPECT_FALSE(messages.hasPrefix("Could not Drop Table."));
}

TEST_F(TableDefinition, SqlDropAndItsFailure) {
    ASSERT_TRUE(Engine::DropTable(sqlOnly(), "t", false));
    EXPECT_EQ(executed(), (std::vector<std::string>{"DROP TABLE \"t\""}));
    EXPECT_TRUE(file.query("SELECT name FROM sqlite_schema WHERE name = 't'").empty());
    EXPECT_FALSE(Engine::DropTable(sqlOnly(), "t", false));
    EXPECT_TRUE(messages.has("Could not Drop Table."));
}

TEST_F(TableDefinition, SqlNamesHoldingTheQuoteAreRefused) {
    EXPECT_FALSE(Engine::DropTable(sqlOnly(), "t\"; DROP TABLE x; --", false));
    Engine::eUpdateFlag flags = Engine::eUpdateCreateTable;
    EXPECT_FALSE(Engine::CreateTable(sqlOnly(), "n", columns({{"a\" TEXT); DROP TABLE t; --"}}),
                                     &flags, false, nullptr));
    QRbl withType = columns({{"a"}});
    setValue(&withType, "a", 432, QRb("TEXT); DROP TABLE t; --"));
    EXPECT_FALSE(Engine::CreateTable(sqlOnly(), "n", withType, &flags, false, nullptr));
    EXPECT_TRUE(executed().empty());
    EXPECT_TRUE(messages.hasPrefix("The table name"));
    EXPECT_TRUE(messages.hasPrefix("The column name"));
    EXPECT_TRUE(messages.hasPrefix("The type name \"TEXT); DROP TABLE t; --\""));
}

TEST_F(TableDefinition, SqlSetColumnsReplacesAddsAndDrops) {
    // This database's ALTER TABLE cannot drop an indexed column.
    ASSERT_TRUE(Engine::Execute(file.ds(), "DROP INDEX IX_A", nullptr, false, false));
    QRbl local = header(file.ds(), "t");
    setValue(&local, "id", 93, QRb(4L)); // a modified key column: never replaced
    setValue(&local, "b", 93, QRb(40L)); // a modified column
    removeColumn(&local, "a");           // an external column without partner
    local.append(descriptor({"c"}));     // a new column
    const Engine::eUpdateFlag flags =
        Engine::eKeyPrimary | Engine::eUpdateReplaceModified | Engine::eUpdateDropUnmatched;
    ASSERT_TRUE(Engine::TableSetColumns(sqlOnly(), "t", local, flags, nullptr, false));
    // The larger column takes the values across.
    EXPECT_EQ(executed(),
              (std::vector<std::string>{
                  "ALTER TABLE \"t\" DROP \"a\"", "ALTER TABLE \"t\" ADD \"c\" VARCHAR(20)",
                  "ALTER TABLE \"t\" ADD \"kelvo_new_b\" VARCHAR(40)",
                  "UPDATE \"t\" SET \"kelvo_new_b\" = \"b\"", "ALTER TABLE \"t\" DROP \"b\"",
                  "ALTER TABLE \"t\" RENAME COLUMN \"kelvo_new_b\" TO \"b\""}));
    EXPECT_TRUE(messages.has("Dropping 1 Columns."));
    EXPECT_TRUE(messages.has("Adding 1 columns."));
    EXPECT_TRUE(messages.has("Replacing 1 columns with their values."));
    EXPECT_FALSE(messages.hasPrefix("ALTER TABLE")) << "the column statements are not shown";
    EXPECT_EQ(tableInfo("t"),
              (Rows{{"id", "INTEGER", "1"}, {"c", "VARCHAR(20)", "0"}, {"b", "VARCHAR(40)", "0"}}));
    EXPECT_EQ(file.query("SELECT b FROM t ORDER BY id"), (Rows{{"y"}, {"w"}}));
}

TEST_F(TableDefinition, SqlAddIndexCreatesSkipsAndDropsFirst) {
    QRbl local = header(file.ds(), "t");
    addIndex(&local, "ix_a", {"a"}); // present as IX_A: skipped
    addIndex(&local, "by b", {"b", "a"}, false, true);
    ASSERT_TRUE(Engine::TableAddIndex(sqlOnly(), "t", local, 0));
    EXPECT_EQ(executed(),
              (std::vector<std::string>{"CREATE UNIQUE INDEX \"by b\" ON \"t\" (\"b\", \"a\")"}));

    // With 0x80000 every index of the list is dropped first; the fixed dialect's DROP ... ON
    // fails on this database, which is reported and passed over.
    executed().clear();
    QRbl fresh = withoutIndexes(header(file.ds(), "t"));
    addIndex(&fresh, "ix_b", {"b"});
    ASSERT_TRUE(Engine::TableAddIndex(sqlOnly(), "t", fresh, Engine::eUpdateCreateIndex));
    EXPECT_EQ(executed(), (std::vector<std::string>{"DROP INDEX \"ix_b\" ON \"t\"",
                                                    "CREATE INDEX \"ix_b\" ON \"t\" (\"b\")"}));
    EXPECT_TRUE(messages.hasPrefix("Continuing after failing to drop index.  "));
}

TEST_F(TableDefinition, SqlMySqlPrimaryKeyStatements) {
    sqlOnly();
    qOleDbProvider::m_bpexMySql = true;
    answer([](const std::string&) { return std::optional<HRESULT>(S_OK); });
    QRbl local = header(file.ds(), "m");
    addIndex(&local, "primary", {"id"}, true, true);
    ASSERT_TRUE(Engine::TableAddIndex(sqlOnly(), "m", local, Engine::eUpdateCreateIndex));
    EXPECT_EQ(executed(), (std::vector<std::string>{"ALTER TABLE \"m\" DROP PRIMARY KEY",
                                                    "ALTER TABLE \"m\" ADD PRIMARY KEY (\"id\")"}));

    executed().clear();
    QRbl other = header(file.ds(), "m");
    addIndex(&other, "PK", {"id"}, true, true);
    EXPECT_FALSE(Engine::TableAddIndex(sqlOnly(), "m", other, Engine::eUpdateCreateIndex));
    EXPECT_TRUE(executed().empty()) << "a primary key under another name fails validation";
}

// ---- Interface form --------------------------------------------------------------------------

TEST_F(TableDefinition, CreateSetsTheCreatedFlag) {
    Engine::eUpdateFlag flags = 0;
    std::vector<std::string> types{"stale"};
    ASSERT_TRUE(Engine::CreateTable(file.ds(), "new one",
                                    columns({{"k", DBTYPE_I4, 4, 1}, {"v", DBTYPE_WSTR, 30, 2}}),
                                    &flags, false, &types));
    EXPECT_EQ(flags, Engine::eUpdateCreateTable);
    EXPECT_EQ(types, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(tableInfo("new one"), (Rows{{"k", "INTEGER", "0"}, {"v", "VARCHAR(30)", "0"}}));
    EXPECT_TRUE(messages.has("Creating table \"new one\" with 2 columns."));

    // Over the existing table: nothing happens and the flag stays off.
    flags = 0;
    ASSERT_TRUE(
        Engine::CreateTable(file.ds(), "NEW ONE", columns({{"other"}}), &flags, false, nullptr));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(tableInfo("new one").size(), 2u);

    // 0x20000 in: dropped and made anew.
    flags = Engine::eUpdateCreateTable;
    ASSERT_TRUE(Engine::CreateTable(file.ds(), "t", columns({{"only"}}), &flags, false, nullptr));
    EXPECT_EQ(tableInfo("t"), (Rows{{"only", "VARCHAR(20)", "0"}}));

    ASSERT_TRUE(Engine::DropTable(file.ds(), "t", false));
    EXPECT_TRUE(tableInfo("t").empty());
    EXPECT_FALSE(Engine::DropTable(file.ds(), "t", false));
    EXPECT_TRUE(messages.has("Could not Drop Table."));
    EXPECT_TRUE(Engine::DropTable(file.ds(), "t", true));
}

TEST_F(TableDefinition, SetColumnsReplacesOnlyWhenAskedAndNeverTheKey) {
    const struct {
        const char* what;
        Engine::eUpdateFlag flags;
        Rows columns;
        Rows rows;
    } cases[] = {
        {"no flags: only the new column is added",
         Engine::eKeyPrimary,
         {{"id", "INTEGER", "1"},
          {"a", "VARCHAR(20)", "0"},
          {"b", "VARCHAR(20)", "0"},
          {"c", "VARCHAR(20)", "0"}},
         {{"1", "x", "y"}, {"2", "z", "w"}}},
        {"0x40000: the modified column is made again with its values, the key stays",
         Engine::eKeyPrimary | Engine::eUpdateReplaceModified,
         {{"id", "INTEGER", "1"},
          {"a", "VARCHAR(20)", "0"},
          {"c", "VARCHAR(20)", "0"},
          {"b", "VARCHAR(40)", "0"}},
         {{"1", "x", "y"}, {"2", "z", "w"}}},
        {"0x40000 with 0x20000: nothing is replaced",
         Engine::eKeyPrimary | Engine::eUpdateReplaceModified | Engine::eUpdateCreateTable,
         {{"id", "INTEGER", "1"},
          {"a", "VARCHAR(20)", "0"},
          {"b", "VARCHAR(20)", "0"},
          {"c", "VARCHAR(20)", "0"}},
         {{"1", "x", "y"}, {"2", "z", "w"}}},
    };
    for (const auto& c : cases) {
        enginetest::SqliteFile one(
            "tabledef_set.db", "CREATE TABLE t(id INTEGER PRIMARY KEY, a VARCHAR(20), "
                               "b VARCHAR(20)); INSERT INTO t VALUES(1, 'x', 'y'), (2, 'z', 'w');");
        QRbl local = header(one.ds(), "t");
        setValue(&local, "id", 93, QRb(4L));
        setValue(&local, "b", 93, QRb(40L));
        local.append(descriptor({"c"}));
        ASSERT_TRUE(Engine::TableSetColumns(one.ds(), "t", local, c.flags, nullptr, false))
            << c.what;
        EXPECT_EQ(one.query("SELECT name, type, pk FROM pragma_table_info('t')"), c.columns)
            << c.what;
        EXPECT_EQ(one.query("SELECT id, a, b FROM t ORDER BY id"), c.rows) << c.what;
    }
}

TEST_F(TableDefinition, SetColumnsDropsUnmatchedOnlyWith0x100000) {
    QRbl local = header(file.ds(), "t");
    removeColumn(&local, "b");
    ASSERT_TRUE(
        Engine::TableSetColumns(file.ds(), "t", local, Engine::eKeyPrimary, nullptr, false));
    EXPECT_EQ(tableInfo("t").size(), 3u);
    ASSERT_TRUE(Engine::TableSetColumns(
        file.ds(), "t", local, Engine::eKeyPrimary | Engine::eUpdateDropUnmatched, nullptr, false));
    EXPECT_EQ(tableInfo("t"), (Rows{{"id", "INTEGER", "1"}, {"a", "VARCHAR(20)", "0"}}));
    EXPECT_TRUE(messages.has("Dropping 1 Columns."));
}

// A change that cannot keep a column's values (a smaller size) is asked for; one that can (a
// larger size) is not, and keeps them.
TEST_F(TableDefinition, ConfirmationAnsweredNoChangesNothing) {
    QRbl local = header(file.ds(), "t");
    setValue(&local, "a", 93, QRb(5L));
    setValue(&local, "b", 93, QRb(5L));
    local.append(descriptor({"c"}));
    const Rows before = tableInfo("t");
    {
        enginetest::Boxes no(IDNO);
        EXPECT_FALSE(Engine::TableSetColumns(file.ds(), "t", local, 0x140010, nullptr, true));
        EXPECT_EQ(no.count, 1) << "the first refusal ends the operation";
        EXPECT_TRUE(
            messages.has("Nothing was changed: modified column (a) would lose existing data."));
    }
    EXPECT_EQ(tableInfo("t"), before);
    EXPECT_EQ(file.query("SELECT a, b FROM t ORDER BY id"), (Rows{{"x", "y"}, {"z", "w"}}));
    {
        enginetest::Boxes yes(IDYES);
        EXPECT_TRUE(Engine::TableSetColumns(file.ds(), "t", local, 0x140010, nullptr, true));
        EXPECT_EQ(yes.count, 2) << "one question per modified column";
    }
    EXPECT_EQ(tableInfo("t").size(), 4u);

    QRbl wider = header(file.ds(), "t");
    setValue(&wider, "c", 93, QRb(80L));
    file.exec("UPDATE t SET c = 'kept'");
    enginetest::Boxes none(IDNO);
    EXPECT_TRUE(Engine::TableSetColumns(file.ds(), "t", wider, 0x140010, nullptr, true));
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(file.query("SELECT c FROM t ORDER BY id"), (Rows{{"kept"}, {"kept"}}));
}

TEST_F(TableDefinition, SameOrdinalConflictChangesNothing) {
    QRbl local = header(file.ds(), "t");
    setValue(&local, "a", 5, QRb("renamed"));
    setValue(&local, "a", 1, QRb("renamed"));
    EXPECT_FALSE(Engine::TableSetColumns(file.ds(), "t", local, 0x140010, nullptr, false));
    EXPECT_TRUE(messages.has(
        "Columns \"renamed\" and \"a\"(External) have reserved the same Ordinal (2)."));
    EXPECT_EQ(tableInfo("t").size(), 3u);
}

TEST_F(TableDefinition, IndexesCreatedSkippedAndRemade) {
    QRbl local = header(file.ds(), "t");
    addIndex(&local, "ix_a", {"a"}); // the table has it as IX_A: skipped
    addIndex(&local, "by b", {"b"}, false, true);
    ASSERT_TRUE(Engine::TableAddIndex(file.ds(), "t", local, 0));
    EXPECT_EQ(indexNames("t"), (Rows{{"IX_A"}, {"by b"}}));
    EXPECT_EQ(file.query("SELECT \"unique\" FROM pragma_index_list('t') WHERE name = 'by b'"),
              (Rows{{"1"}}));

    // 0x80000: the index is dropped and made again over its new columns.
    QRbl remade = withoutIndexes(header(file.ds(), "t"));
    addIndex(&remade, "IX_A", {"b", "a"});
    ASSERT_TRUE(Engine::TableAddIndex(file.ds(), "t", remade, Engine::eUpdateCreateIndex));
    EXPECT_EQ(file.query("SELECT name FROM pragma_index_info('IX_A') ORDER BY seqno"),
              (Rows{{"b"}, {"a"}}));
    EXPECT_TRUE(messages.has("Creating index \"IX_A\"."));
}

TEST_F(TableDefinition, NamesWithBlankQuoteAndKeywordRoundTrip) {
    tabledeftest::expectOddNamesRoundTrip(file.ds(), "select 'from' table");
}

// ---- Changes that fail half way ---------------------------------------------------------------

TEST_F(TableDefinition, AReplacementFailingHalfWayLeavesTheTableAsItWas) {
    const Rows columnsBefore = tableInfo("t"), indexesBefore = indexNames("t");
    const Rows rowsBefore = file.query("SELECT * FROM t ORDER BY id");
    // b is dropped, then its new definition (a second primary key) is refused; c never comes.
    QRbl local = header(file.ds(), "t");
    setValue(&local, "b", 292, QRb(1));
    local.append(descriptor({"c"}));
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary | Engine::eUpdateReplaceModified;
    EXPECT_FALSE(Engine::TableSetColumns(file.ds(), "t", local, flags, nullptr, false));
    EXPECT_TRUE(messages.has("ITableDefinition::AddColumn failed attempting to add \"b\"."));
    EXPECT_EQ(tableInfo("t"), columnsBefore);
    EXPECT_EQ(indexNames("t"), indexesBefore);
    EXPECT_EQ(file.query("SELECT * FROM t ORDER BY id"), rowsBefore);

    // The same through SQL statements: the ADD fails.
    answer([](const std::string& sql) -> std::optional<HRESULT> {
        if (sql.rfind("ALTER TABLE \"t\" ADD", 0) == 0) return E_FAIL;
        return std::nullopt;
    });
    ASSERT_TRUE(Engine::Execute(file.ds(), "DROP INDEX IX_A", nullptr, false, false));
    QRbl sqlLocal = header(file.ds(), "t");
    setValue(&sqlLocal, "a", 93, QRb(40L));
    EXPECT_FALSE(Engine::TableSetColumns(sqlOnly(), "t", sqlLocal, flags, nullptr, false));
    EXPECT_EQ(executed(),
              (std::vector<std::string>{"ALTER TABLE \"t\" ADD \"kelvo_new_a\" VARCHAR(40)"}));
    EXPECT_EQ(tableInfo("t"), columnsBefore);
    EXPECT_EQ(file.query("SELECT * FROM t ORDER BY id"), rowsBefore);
}

TEST_F(TableDefinition, ACreationFailingAfterTheDropKeepsTheOldTable) {
    answer([](const std::string& sql) -> std::optional<HRESULT> {
        if (sql.rfind("CREATE TABLE", 0) == 0) return E_FAIL;
        return std::nullopt;
    });
    Engine::eUpdateFlag flags = Engine::eUpdateCreateTable;
    EXPECT_FALSE(Engine::CreateTable(sqlOnly(), "t", columns({{"n"}}), &flags, false, nullptr));
    EXPECT_EQ(executed(), (std::vector<std::string>{"DROP TABLE \"t\"",
                                                    "CREATE TABLE \"t\" (\"n\" VARCHAR(20))"}));
    EXPECT_EQ(file.query("SELECT id, a, b FROM t ORDER BY id"),
              (Rows{{"1", "x", "y"}, {"2", "z", "w"}}));
}

TEST_F(TableDefinition, AnIndexThatCannotBeMadeAgainComesBack) {
    // With 0x80000 IX_A is dropped and made again over a column the table lacks: it stays.
    QRbl local = withoutIndexes(header(file.ds(), "t"));
    local.append(descriptor({"ghost"}));
    addIndex(&local, "IX_A", {"ghost"});
    EXPECT_FALSE(Engine::TableAddIndex(file.ds(), "t", local, Engine::eUpdateCreateIndex));
    EXPECT_EQ(indexNames("t"), (Rows{{"IX_A"}}));
    EXPECT_EQ(file.query("SELECT name FROM pragma_index_info('IX_A')"), (Rows{{"a"}}));
}

// Widened texts and an integer made a text keep their values unasked, and the indexes over the
// replaced columns come back as the table had them.
TEST_F(TableDefinition, ReplacedColumnsKeepTheirValuesAndIndexes) {
    file.exec("ALTER TABLE t ADD n INTEGER; UPDATE t SET n = id * 7;"
              "CREATE UNIQUE INDEX ixn ON t(n, b);");
    QRbl local = header(file.ds(), "t");
    setValue(&local, "a", 93, QRb(40L));
    setValue(&local, "b", 93, QRb(40L));
    setValue(&local, "n", 70, QRb(static_cast<int>(DBTYPE_WSTR)));
    setValue(&local, "n", 93, QRb(20L));
    Engine::PrepareColumnForWrite(&local, false);
    enginetest::Boxes none(IDNO);
    EXPECT_TRUE(Engine::TableSetColumns(file.ds(), "t", local, 0x140010, nullptr, true))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(file.query("SELECT a, b, n, typeof(n) FROM t ORDER BY id"),
              (Rows{{"x", "y", "7", "text"}, {"z", "w", "14", "text"}}));
    EXPECT_EQ(indexNames("t"), (Rows{{"IX_A"}, {"ixn"}}));
    EXPECT_EQ(file.query("SELECT name FROM pragma_index_info('ixn') ORDER BY seqno"),
              (Rows{{"n"}, {"b"}}));

    // An index over a column dropped for good stays gone with it.
    QRbl fewer = header(file.ds(), "t");
    removeColumn(&fewer, "b");
    setValue(&fewer, "n", 93, QRb(30L));
    Engine::PrepareColumnForWrite(&fewer, false);
    EXPECT_TRUE(Engine::TableSetColumns(file.ds(), "t", fewer, 0x140010, nullptr, true))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(file.query("SELECT a, n FROM t ORDER BY id"), (Rows{{"x", "7"}, {"z", "14"}}));
    EXPECT_EQ(indexNames("t"), (Rows{{"IX_A"}}));
}
