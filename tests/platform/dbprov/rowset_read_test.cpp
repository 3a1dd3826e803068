// The read path through the SQLite provider: declared types and the conversion matrix, table and
// query rowsets read with a text accessor, truncation and full-length report, the stable order
// across restarts, accessor validation, column metadata, schema rowsets and commands.
#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/schema_rowset.h"
#include "platform/dbprov/sqlite/sqlite_provider.h"
#include "rowset_helpers.h"

using namespace testdb;

namespace {

const char* kSchema = R"(
CREATE TABLE everything(id INTEGER PRIMARY KEY, i INT NOT NULL DEFAULT 7, r REAL,
    name VARCHAR(20) UNIQUE, memo TEXT, data BLOB, flag BOOLEAN, day DATE, at DATETIME,
    amount NUMERIC(10,2), anything);
INSERT INTO everything VALUES (1, 10, 1.5, 'a', replace(hex(zeroblob(500)), '0', 'x'), x'00ff',
    1, '2024-02-29', '2024-02-29 13:45:00', 12.5, 'free');
INSERT INTO everything(id, i) VALUES (2, 20);
INSERT INTO everything(id, i, name) VALUES (3, 'not a number', 'c');
CREATE TABLE pair(a TEXT, b INT, c TEXT, PRIMARY KEY(a, b));
CREATE INDEX pair_c_desc ON pair(c DESC);
INSERT INTO pair VALUES ('x', 1, 'one'), ('x', 2, 'two'), ('y', 1, 'three');
CREATE VIEW v AS SELECT id, name FROM everything;
CREATE TABLE other(id INTEGER PRIMARY KEY, everything_id INT, note TEXT);
INSERT INTO other VALUES (5, 1, 'joined');
)";

class SqliteRead : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("read.db");
        makeDatabase(path, kSchema);
        session = openSession(path);
    }
    TempDir dir;
    std::string path;
    com::ComPtr<IUnknown> session;
};

} // namespace

TEST(DeclaredTypes, MapByAffinity) {
    struct Case {
        const char* declared;
        DBTYPE type;
        DBLENGTH size;
        bool isLong;
    };
    const Case cases[] = {
        {"INTEGER", DBTYPE_I8, 8, false},
        {"BIGINT", DBTYPE_I8, 8, false},
        {"varchar(20)", DBTYPE_WSTR, 20, false},
        {"TEXT", DBTYPE_WSTR, 0x7FFFFFFF, true},
        {"CLOB", DBTYPE_WSTR, 0x7FFFFFFF, true},
        {"BLOB", DBTYPE_BYTES, 0x7FFFFFFF, true},
        {"DOUBLE PRECISION", DBTYPE_R8, 8, false},
        {"FLOAT", DBTYPE_R8, 8, false},
        {"BOOLEAN", DBTYPE_BOOL, 2, false},
        {"DATETIME", DBTYPE_DBTIMESTAMP, 19, false},
        {"DATE", DBTYPE_DBDATE, 10, false},
        {"TIME", DBTYPE_DBTIME, 8, false},
        {"NUMERIC(10,2)", DBTYPE_NUMERIC, 19, false},
        {"", DBTYPE_WSTR, 0x7FFFFFFF, true},
        {"WHATEVER", DBTYPE_WSTR, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        auto t = dbprov::sqlite::mapDeclaredType(c.declared);
        EXPECT_EQ(t.type, c.type) << c.declared;
        EXPECT_EQ(t.size, c.size) << c.declared;
        EXPECT_EQ(t.isLong, c.isLong) << c.declared;
    }
    auto n = dbprov::sqlite::mapDeclaredType("DECIMAL(10, 2)");
    EXPECT_EQ(n.precision, 10);
    EXPECT_EQ(n.scale, 2);
}

TEST(Conversion, StatusesNeverGiveAWrongValue) {
    using dbprov::DbValue;
    struct Case {
        DbValue value;
        DBTYPE bound;
        DBSTATUS status;
    };
    const Case cases[] = {
        {DbValue::fromText("abc"), DBTYPE_I4, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromReal(1.5), DBTYPE_I4, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromReal(2.0), DBTYPE_I4, DBSTATUS_S_OK},
        {DbValue::fromInteger(3000000000), DBTYPE_I4, DBSTATUS_E_DATAOVERFLOW},
        {DbValue::fromInteger(-1), DBTYPE_UI2, DBSTATUS_E_SIGNMISMATCH},
        {DbValue::fromText(" 12 "), DBTYPE_I8, DBSTATUS_S_OK},
        {DbValue::fromBlob("\x01"), DBTYPE_R8, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromText("maybe"), DBTYPE_BOOL, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromText("2024-02-30"), DBTYPE_DBDATE, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromText("2024-02-29 10:00:00"), DBTYPE_DBDATE, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::fromText("25:00:00"), DBTYPE_DBTIME, DBSTATUS_E_CANTCONVERTVALUE},
        {DbValue::null(), DBTYPE_I4, DBSTATUS_S_ISNULL},
    };
    for (const Case& c : cases) {
        char buf[64] = {};
        DBLENGTH length = 0;
        EXPECT_EQ(dbprov::convertToBinding(c.value, c.bound, buf, sizeof buf, &length), c.status)
            << dbprov::textOf(c.value) << " as " << c.bound;
    }
}

TEST(Conversion, IsoTextFormsRoundTrip) {
    DBTIMESTAMP ts{};
    DBLENGTH length = 0;
    ASSERT_EQ(dbprov::convertToBinding(dbprov::DbValue::fromText("2024-02-29T13:45:07.25"),
                                       DBTYPE_DBTIMESTAMP, &ts, sizeof ts, &length),
              DBSTATUS_S_OK);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.second, 7);
    EXPECT_EQ(ts.fraction, 250000000u);
    dbprov::DbValue back;
    ASSERT_EQ(dbprov::convertFromBinding(DBTYPE_DBTIMESTAMP, &ts, nullptr, sizeof ts, &back),
              DBSTATUS_S_OK);
    EXPECT_EQ(back.bytes, "2024-02-29 13:45:07.25");
    // A wide text cut to fit keeps its terminator and reports the whole length.
    char16_t wide[3];
    EXPECT_EQ(dbprov::convertToBinding(dbprov::DbValue::fromText("hello"), DBTYPE_WSTR, wide,
                                       sizeof wide, &length),
              DBSTATUS_S_TRUNCATED);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::u16string(wide), u"he");
    EXPECT_EQ(dbprov::textOf(dbprov::DbValue::fromReal(0.1)), "0.1");
}

TEST_F(SqliteRead, TableColumnsTypesAndFlags) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "EVERYTHING", &rowset), S_OK); // names ignore case
    Columns c = columnsOf(rowset.get());
    ASSERT_EQ(c.names.size(), 11u);
    EXPECT_EQ(c.names[0], "id");
    const DBTYPE types[] = {DBTYPE_I8,          DBTYPE_I8,      DBTYPE_R8,   DBTYPE_WSTR,
                            DBTYPE_WSTR,        DBTYPE_BYTES,   DBTYPE_BOOL, DBTYPE_DBDATE,
                            DBTYPE_DBTIMESTAMP, DBTYPE_NUMERIC, DBTYPE_WSTR};
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(c.info[i].wType, types[i]) << c.names[i];
        EXPECT_EQ(c.info[i].iOrdinal, i + 1);
        EXPECT_TRUE(c.info[i].dwFlags & DBCOLUMNFLAGS_WRITE) << c.names[i];
    }
    EXPECT_EQ(c.info[0].dwFlags & (DBCOLUMNFLAGS_ISROWID | DBCOLUMNFLAGS_ISNULLABLE),
              DBCOLUMNFLAGS_ISROWID);
    EXPECT_FALSE(c.info[1].dwFlags & DBCOLUMNFLAGS_ISNULLABLE); // NOT NULL
    EXPECT_TRUE(c.info[2].dwFlags & DBCOLUMNFLAGS_ISNULLABLE);
    EXPECT_EQ(c.info[3].ulColumnSize, 20u);
    EXPECT_FALSE(c.info[3].dwFlags & DBCOLUMNFLAGS_ISLONG);
    EXPECT_TRUE(c.info[4].dwFlags & DBCOLUMNFLAGS_ISLONG);
    EXPECT_TRUE(c.info[5].dwFlags & DBCOLUMNFLAGS_ISLONG);
    EXPECT_TRUE(c.info[0].dwFlags & DBCOLUMNFLAGS_ISFIXEDLENGTH);
    EXPECT_EQ(c.info[9].bPrecision, 10);
    EXPECT_EQ(c.info[9].bScale, 2);
    // Opened without asking for changes, the rowset offers none.
    EXPECT_FALSE(rowset.as<IRowsetChange>());
}

TEST_F(SqliteRead, ValuesAsTextWithNullsLongTextsAndBlobs) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "everything", &rowset), S_OK);
    Rows rows = readRows(rowset.get(), 2000);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<Cell> first = {"1",
                                     "10",
                                     "1.5",
                                     "a",
                                     std::string(1000, 'x'),
                                     "00FF",
                                     "1",
                                     "2024-02-29",
                                     "2024-02-29 13:45:00",
                                     "12.5",
                                     "free"};
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(rows[1][1], "20");
    for (std::size_t i = 2; i < 11; ++i)
        EXPECT_EQ(rows[1][i], std::nullopt) << i;
    // A stored text in an INT column reads as text when bound as text.
    EXPECT_EQ(rows[2][1], "not a number");
}

TEST_F(SqliteRead, GetDataReportsTruncationAndCannotConvert) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "everything", &rowset), S_OK);
    auto r = rowset.as<IRowset>();
    // The memo bound at 256 bytes: truncated, with the full length; the INT column bound as I8.
    DBBINDING b[2]{};
    b[0].iOrdinal = 5;
    b[0].obValue = 0;
    b[0].cbMaxLen = 256;
    b[0].obLength = 256;
    b[0].obStatus = 264;
    b[0].dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    b[0].wType = DBTYPE_WSTR;
    b[1].iOrdinal = 2;
    b[1].obValue = 272;
    b[1].obStatus = 280;
    b[1].dwPart = DBPART_VALUE | DBPART_STATUS;
    b[1].wType = DBTYPE_I8;
    HACCESSOR h = 0;
    ASSERT_EQ(rowset.as<IAccessor>()->CreateAccessor(DBACCESSOR_ROWDATA, 2, b, 288, &h, nullptr),
              S_OK);
    std::vector<char> buf(288);
    auto status = [&](std::size_t at) {
        DBSTATUS s;
        std::memcpy(&s, buf.data() + at, 4);
        return s;
    };
    HROW row = 0;
    HROW* rows = &row;
    DBCOUNTITEM got = 0;
    ASSERT_EQ(r->GetNextRows(0, 0, 1, &got, &rows), S_OK);
    EXPECT_EQ(r->GetData(row, h, buf.data()), DB_S_ERRORSOCCURRED);
    EXPECT_EQ(status(264), DBSTATUS_S_TRUNCATED);
    DBLENGTH length;
    std::memcpy(&length, buf.data() + 256, sizeof length);
    EXPECT_EQ(length, 2000u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf.data())).size(), 127u);
    r->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    // Row 3 holds text in the INT column: that cell cannot convert, the rest still reads.
    ASSERT_EQ(r->GetNextRows(0, 1, 1, &got, &rows), S_OK);
    EXPECT_EQ(r->GetData(row, h, buf.data()), DB_S_ERRORSOCCURRED);
    EXPECT_EQ(status(280), DBSTATUS_E_CANTCONVERTVALUE);
    EXPECT_EQ(status(264), DBSTATUS_S_ISNULL);
    r->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
}

TEST_F(SqliteRead, RestartServesTheSameRowsInTheSameOrder) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "pair", &rowset), S_OK);
    Rows first = readRows(rowset.get());
    ASSERT_EQ(first.size(), 3u);
    // Changed behind the rowset's back: the key set holds, and the values are read anew.
    scalar(path, "UPDATE pair SET c = 'ONE' WHERE b = 1 AND a = 'x'");
    scalar(path, "INSERT INTO pair VALUES ('z', 9, 'late')");
    auto r = rowset.as<IRowset>();
    ASSERT_EQ(r->RestartPosition(0), S_OK);
    Rows again = readRows(rowset.get());
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0][2], "ONE");
    EXPECT_EQ(again[2], first[2]);
    // Skipping: from the start, skip two rows and fetch the rest.
    ASSERT_EQ(r->RestartPosition(0), S_OK);
    HROW* rows = nullptr;
    DBCOUNTITEM got = 0;
    EXPECT_EQ(r->GetNextRows(0, 2, 5, &got, &rows), DB_S_ENDOFROWSET);
    EXPECT_EQ(got, 1u);
    r->ReleaseRows(got, rows, nullptr, nullptr, nullptr);
    CoTaskMemFree(rows);
    EXPECT_EQ(r->GetNextRows(0, -1, 1, &got, &rows), DB_E_CANTSCROLLBACKWARDS);
}

TEST_F(SqliteRead, RestartSkipsRowsGoneSinceTheFirstPass) {
    scalar(path, "CREATE TABLE many(n INTEGER PRIMARY KEY, v TEXT)");
    scalar(path, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) "
                 "INSERT INTO many SELECT i, 'v' || i FROM c");
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "many", &rowset), S_OK);
    ASSERT_EQ(readRows(rowset.get()).size(), 100u);
    // A long gap, a short gap and rows added behind the rowset's back.
    scalar(path, "DELETE FROM many WHERE n BETWEEN 2 AND 60 OR n IN (70, 71)");
    scalar(path, "INSERT INTO many VALUES (65, 'new'), (200, 'new')");
    ASSERT_EQ(rowset.as<IRowset>()->RestartPosition(0), S_OK);
    Rows rows = readRows(rowset.get());
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[1][0], "61");
    EXPECT_EQ(rows[10][0], "72");
    EXPECT_EQ(rows.back()[0], "100");
    // Rows passed over by a skip are only looked for: the gone ones still do not count.
    auto r = rowset.as<IRowset>();
    ASSERT_EQ(r->RestartPosition(0), S_OK);
    HROW row = 0;
    HROW* out = &row;
    DBCOUNTITEM got = 0;
    ASSERT_EQ(r->GetNextRows(0, 10, 1, &got, &out), S_OK);
    r->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    Rows rest = readRows(rowset.get());
    ASSERT_EQ(rest.size(), 28u);
    EXPECT_EQ(rest[0][0], "73");
}

TEST_F(SqliteRead, AccessorRefusesBadBindings) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "everything", &rowset), S_OK);
    DBBINDING b[3]{};
    for (auto& x : b)
        x.dwPart = DBPART_VALUE | DBPART_STATUS;
    b[0].iOrdinal = 1;
    b[0].wType = DBTYPE_I4;
    b[1].iOrdinal = 99;
    b[1].wType = DBTYPE_I4;
    b[2].iOrdinal = 6; // the blob
    b[2].wType = DBTYPE_I4;
    DBBINDSTATUS st[3];
    HACCESSOR h = 7;
    EXPECT_EQ(rowset.as<IAccessor>()->CreateAccessor(DBACCESSOR_ROWDATA, 3, b, 0, &h, st),
              DB_E_ERRORSOCCURRED);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(st[0], DBBINDSTATUS_OK);
    EXPECT_EQ(st[1], DBBINDSTATUS_BADORDINAL);
    EXPECT_EQ(st[2], DBBINDSTATUS_UNSUPPORTEDCONVERSION);
    EXPECT_EQ(rowset.as<IAccessor>()->CreateAccessor(DBACCESSOR_PARAMETERDATA, 1, b, 0, &h, st),
              DB_E_BADACCESSORFLAGS);
}

TEST_F(SqliteRead, ColumnMetadataRowset) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(openTable(session.get(), "everything", &rowset), S_OK);
    auto cr = rowset.as<IColumnsRowset>();
    ASSERT_TRUE(cr);
    DBORDINAL n = 0;
    DBID* ids = nullptr;
    ASSERT_EQ(cr->GetAvailableColumns(&n, &ids), S_OK);
    com::ComPtr<IUnknown> meta;
    ASSERT_EQ(cr->GetColumnsRowset(nullptr, n, ids, IUnknown::iid, 0, nullptr, meta.put()), S_OK);
    CoTaskMemFree(ids);
    Columns mc = columnsOf(meta.get());
    auto at = [&](ULONG propid) {
        for (std::size_t i = 0; i < mc.info.size(); ++i)
            if (mc.info[i].columnid.eKind == DBKIND_GUID_PROPID &&
                mc.info[i].columnid.uName.ulPropid == propid)
                return i;
        ADD_FAILURE() << "no metadata column " << propid;
        return std::size_t(0);
    };
    Rows rows = readRows(meta.get());
    ASSERT_EQ(rows.size(), 11u);
    auto cell = [&](std::size_t row, ULONG propid) { return rows[row][at(propid)]; };
    EXPECT_EQ(cell(0, DBCOLUMN_NUMBER_PROPID), "1");
    EXPECT_EQ(cell(0, DBCOLUMN_ISAUTOINCREMENT_PROPID), "1");
    EXPECT_EQ(cell(0, DBCOLUMN_KEYCOLUMN_PROPID), "1");
    EXPECT_EQ(cell(0, DBCOLUMN_ISUNIQUE_PROPID), "1");
    EXPECT_EQ(cell(1, DBCOLUMN_DEFAULTVALUE_PROPID), "7");
    EXPECT_EQ(cell(2, DBCOLUMN_DEFAULTVALUE_PROPID), std::nullopt);
    EXPECT_EQ(cell(3, DBCOLUMN_ISUNIQUE_PROPID), "1");
    EXPECT_EQ(cell(3, DBCOLUMN_KEYCOLUMN_PROPID), "0");
    EXPECT_EQ(cell(3, DBCOLUMN_BASETABLENAME_PROPID), "everything");
    EXPECT_EQ(cell(3, DBCOLUMN_BASECOLUMNNAME_PROPID), "name");
}

namespace {

Rows schemaRows(IUnknown* session, const GUID& schema, std::vector<com::Variant> restrictions,
                Columns* columns = nullptr) {
    com::ComPtr<IUnknown> rowset;
    EXPECT_EQ(com::ComPtr<IUnknown>(session).as<IDBSchemaRowset>()->GetRowset(
                  nullptr, schema, ULONG(restrictions.size()), restrictions.data(), IUnknown::iid,
                  0, nullptr, rowset.put()),
              S_OK);
    if (!rowset) return {};
    if (columns) *columns = columnsOf(rowset.get());
    return readRows(rowset.get());
}

std::size_t col(const Columns& c, const char* name) {
    for (std::size_t i = 0; i < c.names.size(); ++i)
        if (c.names[i] == name) return i;
    ADD_FAILURE() << name;
    return 0;
}

} // namespace

TEST_F(SqliteRead, SchemaRowsetsWithTruthfulRestrictions) {
    auto schemas = session.as<IDBSchemaRowset>();
    ULONG count = 0;
    GUID* guids = nullptr;
    ULONG* masks = nullptr;
    ASSERT_EQ(schemas->GetSchemas(&count, &guids, &masks), S_OK);
    std::vector<std::pair<GUID, ULONG>> offered;
    for (ULONG i = 0; i < count; ++i)
        offered.emplace_back(guids[i], masks[i]);
    CoTaskMemFree(guids);
    CoTaskMemFree(masks);
    auto mask = [&](const GUID& g) {
        for (auto& [s, m] : offered)
            if (s == g) return m;
        return ~0u;
    };
    EXPECT_EQ(mask(DBSCHEMA_COLUMNS) & 0x4, 0x4u);
    EXPECT_EQ(mask(DBSCHEMA_INDEXES) & 0x10, 0x10u);
    EXPECT_EQ(mask(DBSCHEMA_PRIMARY_KEYS) & 0x4, 0x4u);
    EXPECT_EQ(mask(DBSCHEMA_KEY_COLUMN_USAGE), ~0u); // not listed

    Columns c;
    Rows tables = schemaRows(session.get(), DBSCHEMA_TABLES, {}, &c);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[3][col(c, "TABLE_NAME")], "v");
    EXPECT_EQ(tables[3][col(c, "TABLE_TYPE")], "VIEW");

    com::Variant none;
    Rows columns = schemaRows(session.get(), DBSCHEMA_COLUMNS,
                              {none, none, com::Variant::fromUtf8("PAIR")}, &c);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2][col(c, "COLUMN_NAME")], "c");
    EXPECT_EQ(columns[2][col(c, "ORDINAL_POSITION")], "3");

    // The INTEGER PRIMARY KEY has a row of its own, named like the primary key.
    Rows indexes = schemaRows(session.get(), DBSCHEMA_INDEXES,
                              {none, none, none, none, com::Variant::fromUtf8("everything")}, &c);
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0][col(c, "INDEX_NAME")], "PRIMARY");
    EXPECT_EQ(indexes[0][col(c, "COLUMN_NAME")], "id");
    EXPECT_EQ(indexes[0][col(c, "PRIMARY_KEY")], "1");
    EXPECT_EQ(indexes[1][col(c, "COLUMN_NAME")], "name");
    EXPECT_EQ(indexes[1][col(c, "UNIQUE")], "1");
    EXPECT_EQ(indexes[1][col(c, "PRIMARY_KEY")], "0");
    Rows pairIndexes = schemaRows(session.get(), DBSCHEMA_INDEXES,
                                  {none, none, none, none, com::Variant::fromUtf8("pair")}, &c);
    ASSERT_EQ(pairIndexes.size(), 3u);
    EXPECT_EQ(pairIndexes[0][col(c, "INDEX_NAME")], "PRIMARY");
    EXPECT_EQ(pairIndexes[1][col(c, "ORDINAL_POSITION")], "2");
    EXPECT_EQ(pairIndexes[2][col(c, "INDEX_NAME")], "pair_c_desc");
    EXPECT_EQ(pairIndexes[2][col(c, "COLLATION")], "2");

    Rows keys = schemaRows(session.get(), DBSCHEMA_PRIMARY_KEYS,
                           {none, none, com::Variant::fromUtf8("pair")}, &c);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1][col(c, "COLUMN_NAME")], "b");
    EXPECT_EQ(keys[1][col(c, "ORDINAL")], "2");
    EXPECT_EQ(keys[1][col(c, "PK_NAME")], "PRIMARY");

    Rows types = schemaRows(session.get(), DBSCHEMA_PROVIDER_TYPES, {}, &c);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0][col(c, "TYPE_NAME")], "INTEGER");
    EXPECT_EQ(types[0][col(c, "AUTO_UNIQUE_VALUE")], "1");

    // A restriction the provider does not claim is refused, not ignored.
    com::ComPtr<IUnknown> refused;
    com::Variant catalog = com::Variant::fromUtf8("main");
    EXPECT_EQ(schemas->GetRowset(nullptr, DBSCHEMA_TABLES, 1, &catalog, IUnknown::iid, 0, nullptr,
                                 refused.put()),
              DB_E_NOTSUPPORTED);
}

TEST_F(SqliteRead, QueriesAndCommands) {
    com::ComPtr<IUnknown> joined;
    ASSERT_EQ(runQuery(session.get(),
                       "SELECT e.name, o.note FROM everything e JOIN other o ON o.everything_id "
                       "= e.id",
                       IRowset::iid, &joined, true),
              DB_S_ERRORSOCCURRED); // asked for changes, which a join cannot give
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined.as<IRowsetChange>());
    EXPECT_EQ(readRows(joined.get()), (Rows{{"a", "joined"}}));
    Columns jc = columnsOf(joined.get());
    EXPECT_EQ(jc.info[0].wType, DBTYPE_WSTR);

    com::ComPtr<IUnknown> single;
    ASSERT_EQ(runQuery(session.get(), "SELECT id, name FROM everything WHERE id < 3", IRowset::iid,
                       &single, true),
              S_OK);
    EXPECT_TRUE(single.as<IRowsetChange>());

    com::ComPtr<IUnknown> expression;
    ASSERT_EQ(runQuery(session.get(), "SELECT 1 + 1 AS two", IRowset::iid, &expression), S_OK);
    Columns ec = columnsOf(expression.get());
    EXPECT_EQ(ec.info[0].wType, DBTYPE_WSTR);
    EXPECT_EQ(readRows(expression.get()), (Rows{{"2"}}));

    // A statement that returns no rows is not run when a rowset is asked for.
    com::ComPtr<IUnknown> none;
    EXPECT_EQ(runQuery(session.get(), "UPDATE everything SET r = 99", IRowset::iid, &none), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM everything WHERE r = 99"), "0");
    // Without a rowset every statement runs.
    EXPECT_EQ(runQuery(session.get(),
                       "UPDATE everything SET r = 99 WHERE id = 1; "
                       "DELETE FROM other;",
                       IID_NULL, nullptr),
              S_OK);
    EXPECT_EQ(scalar(path, "SELECT r FROM everything WHERE id = 1"), "99.0");
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM other"), "0");
    EXPECT_EQ(runQuery(session.get(), "SELECT 1; SELECT 2", IRowset::iid, &none),
              DB_E_MULTIPLESTATEMENTS);
    // An output stream is not offered: refused before the statement runs.
    EXPECT_EQ(runQuery(session.get(), "DELETE FROM everything", IErrorRecords::iid, &none),
              E_NOINTERFACE);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM everything"), "3");
    EXPECT_EQ(runQuery(session.get(), "SELECT * FROM missing", IRowset::iid, &none), DB_E_NOTABLE);
    EXPECT_NE(lastErrorDescription().find("no such table"), std::string::npos);
}

// Property sets the command cannot read are refused whole, and the command stays usable.
TEST_F(SqliteRead, CommandRefusesUnreadablePropertySets) {
    com::ComPtr<IUnknown> command;
    ASSERT_EQ(com::ComPtr<IUnknown>(session.get())
                  .as<IDBCreateCommand>()
                  ->CreateCommand(nullptr, ICommandText::iid, command.put()),
              S_OK);
    auto props = command.as<ICommandProperties>();
    DBPROPSET noProperties{nullptr, 1, DBPROPSET_ROWSET};
    EXPECT_EQ(props->SetProperties(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(props->SetProperties(1, &noProperties), E_INVALIDARG);
    const std::u16string text = u"SELECT count(*) FROM everything";
    ASSERT_EQ(command.as<ICommandText>()->SetCommandText(DBGUID_DEFAULT, text.c_str()), S_OK);
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(
        command.as<ICommand>()->Execute(nullptr, IRowset::iid, nullptr, nullptr, rowset.put()),
        S_OK);
    EXPECT_EQ(readRows(rowset.get()), (Rows{{"3"}}));
}

TEST_F(SqliteRead, UpdateRightsRefusedForViewsAndReadOnlyFiles) {
    com::ComPtr<IUnknown> rowset;
    EXPECT_EQ(openTable(session.get(), "v", &rowset, true), DB_E_ERRORSOCCURRED);
    EXPECT_FALSE(rowset);
    EXPECT_EQ(openTable(session.get(), "v", &rowset), S_OK);
    EXPECT_EQ(readRows(rowset.get()).size(), 3u);
    EXPECT_EQ(openTable(session.get(), "nothing", &rowset), DB_E_NOTABLE);

    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.SQLite.1;Mode=Read;Data Source=" + path, &ds), S_OK);
    ASSERT_EQ(ds.as<IDBInitialize>()->Initialize(), S_OK);
    com::ComPtr<IUnknown> readOnly;
    ASSERT_EQ(ds.as<IDBCreateSession>()->CreateSession(nullptr, IUnknown::iid, readOnly.put()),
              S_OK);
    EXPECT_EQ(openTable(readOnly.get(), "everything", &rowset, true), DB_E_ERRORSOCCURRED);
    EXPECT_EQ(openTable(readOnly.get(), "everything", &rowset), S_OK);
}
