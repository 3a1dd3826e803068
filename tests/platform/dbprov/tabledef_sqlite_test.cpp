// The SQLite provider's ITableDefinition and IIndexDefinition: tables from column descriptions
// (types, keys, defaults, refused properties and type names), columns added and dropped with and
// without a rebuild, indexes and primary keys, odd names, and the changes that fail half way
// through a rebuild leaving columns, indexes and rows exactly as they were.
#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/sqlite/sqlite_table_definition.h"
#include "tests/oledb/sqlite_sql.h"
#include "tests/platform/dbprov/sqlite_fixture.h"

#include <gtest/gtest.h>

// The column definitions below name only the fields that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <functional>
#include <optional>

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Prop {
    DBPROPID id;
    com::Variant value;
    DBPROPOPTIONS options = DBPROPOPTIONS_OPTIONAL;
};

struct ColumnDef {
    std::string name;
    DBTYPE type = DBTYPE_WSTR;
    DBLENGTH size = 0;
    std::string typeName;
    std::vector<Prop> props;
};

// A column description that owns what it points at.
class Desc {
public:
    explicit Desc(const ColumnDef& s)
        : m_name(com::Utf8ToUtf16(s.name)), m_type(com::Utf8ToUtf16(s.typeName)) {
        for (const Prop& p : s.props) {
            DBPROP prop{};
            prop.dwPropertyID = p.id;
            prop.dwOptions = p.options;
            prop.colid = makeNullDbid();
            VariantInit(&prop.vValue);
            p.value.copyTo(&prop.vValue);
            m_props.push_back(prop);
        }
        m_set = {m_props.data(), ULONG(m_props.size()), DBPROPSET_COLUMN};
        desc = DBCOLUMNDESC{};
        desc.dbcid.eKind = DBKIND_NAME;
        desc.dbcid.uName.pwszName = m_name.data();
        desc.wType = s.type;
        desc.ulColumnSize = s.size;
        if (!s.typeName.empty()) desc.pwszTypeName = m_type.data();
        desc.rgPropertySets = &m_set;
        desc.cPropertySets = 1;
    }
    ~Desc() {
        for (DBPROP& p : m_props)
            VariantClear(&p.vValue);
    }
    Desc(const Desc&) = delete;
    Desc& operator=(const Desc&) = delete;
    DBPROPSTATUS status(size_t i) const { return m_props[i].dwStatus; }

    DBCOLUMNDESC desc;

private:
    std::u16string m_name, m_type;
    std::vector<DBPROP> m_props;
    DBPROPSET m_set;
};

class Name {
public:
    explicit Name(const std::string& name) : m_name(com::Utf8ToUtf16(name)) {
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = m_name.data();
    }
    DBID id{};

private:
    std::u16string m_name;
};

Prop yes(DBPROPID id) {
    return {id, com::Variant(true)};
}

class SqliteDefinition : public testing::Test {
protected:
    void open(const char* sql) {
        path = dir.file("def.db");
        testdb::makeDatabase(path, sql);
        ASSERT_EQ(
            testdb::dataSourceFrom("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"", &ds),
            S_OK);
        ASSERT_EQ(ds.as<IDBInitialize>()->Initialize(), S_OK);
        com::ComPtr<IUnknown> session;
        ASSERT_EQ(ds.as<IDBCreateSession>()->CreateSession(nullptr, IUnknown::iid, session.put()),
                  S_OK);
        tables = session.as<ITableDefinition>();
        indexes = session.as<IIndexDefinition>();
        ASSERT_TRUE(tables && indexes);
    }
    HRESULT create(const std::string& table, std::vector<Desc*> columns) {
        std::vector<DBCOLUMNDESC> descs;
        for (Desc* d : columns)
            descs.push_back(d->desc);
        Name id(table);
        const HRESULT hr = tables->CreateTable(nullptr, &id.id, descs.size(), descs.data(),
                                               GUID_NULL, 0, nullptr, nullptr, nullptr);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i]->desc = descs[i]; // statuses were written through the shared sets
        return hr;
    }
    HRESULT addColumn(const std::string& table, const ColumnDef& def) {
        Desc d(def);
        Name id(table);
        return tables->AddColumn(&id.id, &d.desc, nullptr);
    }
    HRESULT dropColumn(const std::string& table, const std::string& column) {
        Name t(table), c(column);
        return tables->DropColumn(&t.id, &c.id);
    }
    HRESULT createIndex(const std::string& table, const std::string& index,
                        const std::vector<std::pair<std::string, bool>>& columns, bool unique,
                        bool primary = false) {
        std::vector<Name> names;
        names.reserve(columns.size());
        std::vector<DBINDEXCOLUMNDESC> cols;
        for (const auto& [name, descending] : columns)
            names.emplace_back(name);
        for (size_t i = 0; i < columns.size(); ++i)
            cols.push_back(
                {&names[i].id, columns[i].second ? DBINDEX_COL_ORDER_DESC : DBINDEX_COL_ORDER_ASC});
        std::vector<DBPROP> props;
        for (auto [id, on] : {std::pair{DBPROP_INDEX_UNIQUE, unique},
                              std::pair{DBPROP_INDEX_PRIMARYKEY, primary}}) {
            DBPROP p{};
            p.dwPropertyID = id;
            p.dwOptions = DBPROPOPTIONS_OPTIONAL;
            p.vValue.vt = VT_BOOL;
            p.vValue.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
            props.push_back(p);
        }
        DBPROPSET set{props.data(), ULONG(props.size()), DBPROPSET_INDEX};
        Name t(table), i(index);
        return indexes->CreateIndex(&t.id, &i.id, cols.size(), cols.data(), 1, &set, nullptr);
    }
    HRESULT dropIndex(const std::string& table, const std::string& index) {
        Name t(table), i(index);
        return indexes->DropIndex(&t.id, &i.id);
    }

    Rows query(const std::string& sql) const { return enginetest::sqliteQuery(path, sql); }
    // Columns, indexes (with their SQL) and rows of table t.
    Rows snapshot() const {
        Rows all =
            query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('t')");
        for (auto& r :
             query("SELECT name, \"unique\", origin FROM pragma_index_list('t') ORDER BY name"))
            all.push_back(r);
        for (auto& r : query("SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 't' "
                             "ORDER BY type, name"))
            all.push_back(r);
        for (auto& r : query("SELECT * FROM t ORDER BY rowid"))
            all.push_back(r);
        return all;
    }

    testdb::TempDir dir;
    std::string path;
    com::ComPtr<IUnknown> ds;
    com::ComPtr<ITableDefinition> tables;
    com::ComPtr<IIndexDefinition> indexes;
};

} // namespace

TEST_F(SqliteDefinition, CreateTableFromDescriptions) {
    open("CREATE TABLE other(x);");
    Desc id({"id", DBTYPE_I4, 4, "", {yes(DBPROP_COL_AUTOINCREMENT)}});
    Desc name({"name",
               DBTYPE_WSTR,
               30,
               "",
               {{DBPROP_COL_NULLABLE, com::Variant(false)}, yes(DBPROP_COL_UNIQUE)}});
    Desc note({"note", DBTYPE_WSTR, 0, "", {{DBPROP_COL_DEFAULT, com::Variant::fromUtf8("it's")}}});
    Desc price({"price", DBTYPE_NUMERIC, 0, "", {{DBPROP_COL_DEFAULT, com::Variant(2.5)}}});
    price.desc.bPrecision = 10;
    price.desc.bScale = 2;
    Desc when({"when",
               DBTYPE_DBTIMESTAMP,
               0,
               "",
               {{DBPROP_COL_DESCRIPTION, com::Variant::fromUtf8("refused")}}});
    EXPECT_EQ(create("t", {&id, &name, &note, &price, &when}), DB_S_ERRORSOCCURRED);
    EXPECT_EQ(when.status(0), DBPROPSTATUS_NOTSUPPORTED);
    EXPECT_EQ(name.status(1), DBPROPSTATUS_OK);
    EXPECT_EQ(query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('t')"),
              (Rows{{"id", "INTEGER", "0", "<null>", "1"},
                    {"name", "VARCHAR(30)", "1", "<null>", "0"},
                    {"note", "TEXT", "0", "'it''s'", "0"},
                    {"price", "NUMERIC(10, 2)", "0", "2.5", "0"},
                    {"when", "DATETIME", "0", "<null>", "0"}}));
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%AUTOINCREMENT%'"),
              (Rows{{"1"}}));

    // A composite key becomes a table constraint.
    Desc a({"a", DBTYPE_I8, 0, "", {yes(DBPROP_COL_PRIMARYKEY)}});
    Desc b({"b", DBTYPE_WSTR, 5, "", {yes(DBPROP_COL_PRIMARYKEY)}});
    EXPECT_EQ(create("pair", {&a, &b}), S_OK);
    EXPECT_EQ(query("SELECT name, pk FROM pragma_table_info('pair')"),
              (Rows{{"a", "1"}, {"b", "2"}}));

    // Refusals change nothing.
    Desc again({"x"});
    EXPECT_EQ(create("OTHER", {&again}), DB_E_DUPLICATETABLEID);
    Desc bad({"x", DBTYPE_WSTR, 0, "TEXT); DROP TABLE other; --"});
    EXPECT_EQ(create("n", {&bad}), DB_E_BADTYPENAME);
    Desc twice1({"x"}), twice2({"X"});
    EXPECT_EQ(create("n", {&twice1, &twice2}), DB_E_DUPLICATECOLUMNID);
    Desc required(
        {"x",
         DBTYPE_WSTR,
         0,
         "",
         {{DBPROP_COL_DESCRIPTION, com::Variant::fromUtf8("d"), DBPROPOPTIONS_REQUIRED}}});
    EXPECT_EQ(create("n", {&required}), DB_E_ERRORSOCCURRED);
    EXPECT_EQ(query("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              (Rows{{"other"}, {"pair"}, {"sqlite_sequence"}, {"t"}}));

    Name gone("pair"), missing("none");
    EXPECT_EQ(tables->DropTable(&gone.id), S_OK);
    EXPECT_EQ(tables->DropTable(&missing.id), DB_E_NOTABLE);
}

TEST_F(SqliteDefinition, ColumnsAddedAndDroppedKeepRowsIndexesAndTriggers) {
    open("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT, b TEXT UNIQUE);"
         "CREATE INDEX t_a ON t(a DESC);"
         "CREATE TABLE log(x); CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN INSERT INTO log "
         "VALUES(new.id); END;"
         "INSERT INTO t(a, b) VALUES('x', 'y'), ('z', 'w'); DELETE FROM t WHERE id = 2;"
         "INSERT INTO t(a, b) VALUES('p', 'q');");
    const struct {
        const char* what;
        ColumnDef column;
        std::string expectedType;
    } cases[] = {
        {"plain, through ALTER TABLE", {"c", DBTYPE_WSTR, 10}, "VARCHAR(10)"},
        {"NOT NULL with a default",
         {"d",
          DBTYPE_I8,
          0,
          "",
          {{DBPROP_COL_NULLABLE, com::Variant(false)},
           {DBPROP_COL_DEFAULT, com::Variant(std::int32_t{7})}}},
         "INTEGER"},
        {"unique: a rebuild", {"e", DBTYPE_WSTR, 0, "", {yes(DBPROP_COL_UNIQUE)}}, "TEXT"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(addColumn("t", c.column), S_OK) << c.what;
        EXPECT_EQ(
            query("SELECT type FROM pragma_table_info('t') WHERE name = '" + c.column.name + "'"),
            (Rows{{c.expectedType}}))
            << c.what;
    }
    EXPECT_EQ(
        query("SELECT id, a, b, c, d, e FROM t ORDER BY id"),
        (Rows{{"1", "x", "y", "<null>", "7", "<null>"}, {"3", "p", "q", "<null>", "7", "<null>"}}));
    EXPECT_EQ(query("SELECT name FROM sqlite_schema WHERE tbl_name = 't' AND sql IS NOT NULL "
                    "AND type <> 'table' ORDER BY name"),
              (Rows{{"t_a"}, {"t_ins"}}));
    EXPECT_EQ(query("SELECT seq FROM sqlite_sequence WHERE name = 't'"), (Rows{{"3"}}));
    EXPECT_EQ(addColumn("t", {"A"}), DB_E_DUPLICATECOLUMNID);

    // Dropping: a plain column, then an indexed one (its index goes), then the unique one.
    for (const char* column : {"c", "a", "b"})
        ASSERT_EQ(dropColumn("t", column), S_OK) << column;
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('t')"), (Rows{{"id"}, {"d"}, {"e"}}));
    EXPECT_EQ(query("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 't' AND "
                    "sql IS NOT NULL"),
              Rows{});
    EXPECT_EQ(query("SELECT id, d FROM t ORDER BY id"), (Rows{{"1", "7"}, {"3", "7"}}));
    EXPECT_EQ(dropColumn("t", "missing"), DB_E_NOCOLUMN);
}

// A rebuild copies the rows in the order of their rowids, also where a column shadows the name
// "_rowid_".
TEST_F(SqliteDefinition, RebuildKeepsTheRowOrderWhenAColumnShadowsTheRowid) {
    open("CREATE TABLE s(_rowid_ INTEGER, v TEXT); INSERT INTO s VALUES(9, 'x'), (1, 'y');");
    ASSERT_EQ(addColumn("s", {"e", DBTYPE_WSTR, 0, "", {yes(DBPROP_COL_UNIQUE)}}), S_OK);
    EXPECT_EQ(query("SELECT _rowid_, v FROM s ORDER BY rowid"), (Rows{{"9", "x"}, {"1", "y"}}));
}

TEST_F(SqliteDefinition, IndexesAndPrimaryKeys) {
    open("CREATE TABLE t(k TEXT, v INTEGER); INSERT INTO t VALUES('a', 1), ('b', 2);");
    ASSERT_EQ(createIndex("t", "by v", {{"v", true}, {"k", false}}, true), S_OK);
    EXPECT_EQ(query("SELECT sql FROM sqlite_schema WHERE name = 'by v'"),
              (Rows{{"CREATE UNIQUE INDEX \"by v\" ON \"t\" (\"v\" DESC, \"k\")"}}));
    EXPECT_EQ(createIndex("t", "BY V", {{"k", false}}, false), DB_E_DUPLICATEINDEXID);
    EXPECT_EQ(createIndex("t", "x", {{"nope", false}}, false), DB_E_NOCOLUMN);

    // A primary key on the existing table rebuilds it, keeping the other index and the rows.
    ASSERT_EQ(createIndex("t", "PRIMARY", {{"k", false}}, true, true), S_OK);
    EXPECT_EQ(query("SELECT name, pk FROM pragma_table_info('t')"), (Rows{{"k", "1"}, {"v", "0"}}));
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_schema WHERE name = 'by v'"), (Rows{{"1"}}));
    EXPECT_EQ(createIndex("t", "pk2", {{"v", false}}, true, true), DB_E_DUPLICATEINDEXID);

    ASSERT_EQ(dropIndex("t", "PRIMARY"), S_OK);
    EXPECT_EQ(query("SELECT name, pk FROM pragma_table_info('t')"), (Rows{{"k", "0"}, {"v", "0"}}));
    ASSERT_EQ(dropIndex("t", "by v"), S_OK);
    EXPECT_EQ(dropIndex("t", "by v"), DB_E_NOINDEX);
    EXPECT_EQ(query("SELECT k, v FROM t ORDER BY k"), (Rows{{"a", "1"}, {"b", "2"}}));
}

TEST_F(SqliteDefinition, AChangeFailingHalfWayLeavesTheTableAsItWas) {
    open("CREATE TABLE t(id INTEGER, a TEXT NOT NULL DEFAULT 'n', b TEXT);"
         "CREATE INDEX t_b ON t(b); CREATE INDEX t_expr ON t(lower(a));"
         "INSERT INTO t VALUES(1, 'x', 'y'), (1, 'z', 'y');");
    const Rows before = snapshot();
    const struct {
        const char* what;
        std::function<HRESULT()> change;
    } cases[] = {
        {"a primary key the rows break (fails copying the rows)",
         [&] {
             return createIndex("t", "PRIMARY", {{"id", false}}, true, true);
         }},
        {"a NOT NULL column without default (fails copying the rows)",
         [&] {
             return addColumn(
                 "t", {"c", DBTYPE_WSTR, 0, "", {{DBPROP_COL_NULLABLE, com::Variant(false)}}});
         }},
        {"a unique column with one default for every row",
         [&] {
             return addColumn("t", {"c",
                                    DBTYPE_WSTR,
                                    0,
                                    "",
                                    {yes(DBPROP_COL_UNIQUE),
                                     {DBPROP_COL_DEFAULT, com::Variant::fromUtf8("d")}}});
         }},
        {"a column an expression index needs (fails making the indexes again)",
         [&] { return dropColumn("t", "a"); }},
        {"a unique index the rows break",
         [&] {
             return createIndex("t", "u", {{"b", false}}, true);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FAILED(c.change())) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
    EXPECT_FALSE(testdb::lastErrorDescription().empty());
}

TEST_F(SqliteDefinition, NamesWithBlankQuoteAndKeyword) {
    open("CREATE TABLE x(y);");
    Desc key({"order", DBTYPE_I8});
    Desc value({"it's \"quoted\"", DBTYPE_WSTR, 20});
    ASSERT_EQ(create("select 'from' t", {&key, &value}), S_OK);
    ASSERT_EQ(addColumn("select 'from' t", {"group by", DBTYPE_WSTR}), S_OK);
    ASSERT_EQ(createIndex("select 'from' t", "index; drop", {{"it's \"quoted\"", false}}, false),
              S_OK);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO \"select 'from' t\" VALUES (1, 'one', 'g')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(
        query("SELECT \"order\", \"it's \"\"quoted\"\"\", \"group by\" FROM \"select 'from' t\""),
        (Rows{{"1", "one", "g"}}));
    ASSERT_EQ(dropColumn("select 'from' t", "it's \"quoted\""), S_OK);
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('select ''from'' t')"),
              (Rows{{"order"}, {"group by"}}));
}

TEST_F(SqliteDefinition, NoRebuildLosesACheckOrForeignKey) {
    open("CREATE TABLE p(id INTEGER PRIMARY KEY);"
         "CREATE TABLE t(id INTEGER, a TEXT CHECK (length(a) < 5), p INTEGER REFERENCES p(id), "
         "b TEXT UNIQUE, c TEXT);"
         "INSERT INTO t VALUES (1, 'x', NULL, 'y', 'z');");
    const Rows before = snapshot();
    EXPECT_EQ(dropColumn("t", "b"), DB_E_TABLEINUSE) << "a unique column takes a rebuild";
    EXPECT_NE(testdb::lastErrorDescription().find("CHECK, REFERENCES or COLLATE"),
              std::string::npos);
    EXPECT_EQ(createIndex("t", "PRIMARY", {{"id", false}}, true, true), DB_E_TABLEINUSE);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dropColumn("t", "c"), S_OK) << "a plain column goes without a rebuild";
}

// The connection enforces the foreign keys a schema declares. A rebuild drops the old table,
// which would delete (cascade) the rows of tables that refer to it: the keys are set aside for the
// rebuild, the rows stay, and the keys hold again after it. A rebuild that would leave those rows
// referring to nothing (their key column dropped), or a drop of the table, is refused, and
// nothing changes.
TEST_F(SqliteDefinition, ARebuildKeepsTheRowsThatReferToTheTable) {
    open("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT);"
         "CREATE TABLE c(id INTEGER, pid INTEGER REFERENCES t(id) ON DELETE CASCADE);"
         "INSERT INTO t VALUES(1, 'x'), (2, 'y'); INSERT INTO c VALUES(10, 1), (20, 2);");
    const auto run = [&](const char* text) {
        com::ComPtr<IUnknown> session, command;
        ASSERT_EQ(ds.as<IDBCreateSession>()->CreateSession(nullptr, IUnknown::iid, session.put()),
                  S_OK);
        ASSERT_EQ(session.as<IDBCreateCommand>()->CreateCommand(nullptr, ICommandText::iid,
                                                                command.put()),
                  S_OK);
        auto commandText = command.as<ICommandText>();
        ASSERT_EQ(commandText->SetCommandText(DBGUID_DEFAULT, com::Utf8ToUtf16(text).c_str()),
                  S_OK);
        ASSERT_EQ(commandText->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr), S_OK);
    };
    const ColumnDef unique{"u", DBTYPE_WSTR, 10, "", {yes(DBPROP_COL_UNIQUE)}};
    EXPECT_EQ(addColumn("t", unique), S_OK);
    EXPECT_EQ(query("SELECT id, pid FROM c ORDER BY id"), (Rows{{"10", "1"}, {"20", "2"}}));
    EXPECT_EQ(query("SELECT id, a, u FROM t ORDER BY id"),
              (Rows{{"1", "x", "<null>"}, {"2", "y", "<null>"}}));
    run("DELETE FROM t WHERE id = 2");
    EXPECT_EQ(query("SELECT id, pid FROM c"), (Rows{{"10", "1"}})) << "the keys hold again";

    const Rows before = snapshot();
    EXPECT_EQ(dropColumn("t", "id"), DB_E_INTEGRITYVIOLATION);
    EXPECT_NE(testdb::lastErrorDescription().find("Rows of other tables refer to rows of \"t\""),
              std::string::npos)
        << testdb::lastErrorDescription();
    EXPECT_EQ(snapshot(), before);
    // Nor is the table dropped while rows refer to it (the drop would cascade to them).
    Name id("t");
    EXPECT_EQ(tables->DropTable(&id.id), DB_E_TABLEINUSE);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(query("SELECT id, pid FROM c"), (Rows{{"10", "1"}}));
    run("DELETE FROM c");
    EXPECT_EQ(tables->DropTable(&id.id), S_OK);
}

// Defaults as the definition statements carry them: a value a catalog reported keeps its
// value, and only a database that takes casts gets PostgreSQL's "::type".
TEST(DefaultLiterals, ValuesAndCatalogTexts) {
    const struct {
        com::Variant value;
        bool casts;
        std::optional<std::string> literal;
    } cases[] = {
        {com::Variant(std::int32_t{7}), false, "7"},
        {com::Variant(2.5), false, "2.5"},
        {com::Variant(true), false, "TRUE"},
        {com::Variant::date(45292.5), false, "'2024-01-01 12:00:00'"},
        {com::Variant::fromUtf8("it's"), false, "'it''s'"},
        {com::Variant::fromUtf8("'abc'::character varying"), false, "'abc'"},
        {com::Variant::fromUtf8("'abc'::character varying"), true, "'abc'::character varying"},
        {com::Variant::fromUtf8("current_timestamp"), false, "CURRENT_TIMESTAMP"},
        {com::Variant::fromUtf8("1); DROP TABLE t; --"), true, "'1); DROP TABLE t; --'"},
        {com::Variant::fromUtf8("NULL"), false, std::nullopt},
        {com::Variant(), false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbprov::ddlDefaultLiteral(c.value, c.casts), c.literal)
            << c.literal.value_or("<none>");
}
