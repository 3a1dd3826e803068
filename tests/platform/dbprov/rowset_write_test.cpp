// The write path through the SQLite provider, checked in the database afterwards and, where it
// matters, in the statements run: SetData of only the cells given, InsertRow reading back
// generated keys and defaults, DeleteRows, per-cell statuses of a failed statement, one
// transaction per phase, writable query rowsets, WITHOUT ROWID tables and writes during the first
// pass.
#include "platform/dbprov/sqlite/sqlite_provider.h"
#include "rowset_helpers.h"

using namespace testdb;

namespace {

std::string rowsetProperty(IUnknown* rowset, DBPROPID id) {
    DBPROPIDSET request{&id, 1, DBPROPSET_ROWSET};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    std::string text;
    if (SUCCEEDED(com::ComPtr<IUnknown>(rowset).as<IRowsetInfo>()->GetProperties(1, &request,
                                                                                 &count, &sets)))
        text = com::Variant(sets[0].rgProperties[0].vValue).toUtf8();
    dbprov::freePropertySets(count, sets);
    return text;
}

const char* kSchema = R"(
CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL, town TEXT DEFAULT 'Bree',
    age INT);
INSERT INTO people VALUES (1, 'Ann', 'Ash', 30), (2, 'Bob', 'Elm', 40), (3, 'Cid', 'Oak', 50);
CREATE TABLE coded(code TEXT, n INT, label TEXT, PRIMARY KEY(code, n)) WITHOUT ROWID;
INSERT INTO coded VALUES ('a', 1, 'first'), ('A', 1, 'second');
CREATE TABLE "odd ""name"""(id INTEGER PRIMARY KEY, "say ""hi""" TEXT);
INSERT INTO "odd ""name""" VALUES (1, 'x');
)";

// A writable rowset of a table with a text accessor over all its columns, walked row by row.
class Writer {
public:
    Writer(IUnknown* session, const std::string& table) {
        EXPECT_EQ(openTable(session, table, &rowset, true), S_OK);
        columns = columnsOf(rowset.get());
        accessor = std::make_unique<TextAccessor>(columns.info.size(), 100, ordinalsOf(columns));
        handle = makeAccessor(rowset.get(), *accessor);
        rows = rowset.as<IRowset>();
        change = rowset.as<IRowsetChange>();
        buffer.resize(accessor->rowSize);
    }
    ~Writer() {
        release();
        rowset.as<IAccessor>()->ReleaseAccessor(handle, nullptr);
    }
    // The next row, read into the buffer; false at the end.
    bool next() {
        release();
        HROW* out = &current;
        DBCOUNTITEM got = 0;
        rows->GetNextRows(0, 0, 1, &got, &out);
        if (!got) return false;
        EXPECT_TRUE(SUCCEEDED(rows->GetData(current, handle, buffer.data())));
        return true;
    }
    void release() {
        if (current) rows->ReleaseRows(1, &current, nullptr, nullptr, nullptr);
        current = 0;
    }
    // A buffer writing only the given cells (the others are ignored).
    std::vector<char> cells(const std::vector<std::pair<std::size_t, Cell>>& values) const {
        std::vector<char> b(accessor->rowSize);
        for (std::size_t i = 0; i < columns.info.size(); ++i)
            accessor->ignore(b, i);
        for (auto& [i, v] : values)
            accessor->setText(b, i, v);
        return b;
    }
    Cell cell(std::size_t i) const { return accessor->cell(buffer, i); }

    com::ComPtr<IUnknown> rowset;
    com::ComPtr<IRowset> rows;
    com::ComPtr<IRowsetChange> change;
    Columns columns;
    std::unique_ptr<TextAccessor> accessor;
    HACCESSOR handle = 0;
    HROW current = 0;
    std::vector<char> buffer;
};

class SqliteWrite : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("write.db");
        makeDatabase(path, kSchema);
        dbprov::sqlite::setStatementTrace([this](std::string_view sql) {
            if (sql.rfind("SELECT", 0) != 0 && sql.rfind("PRAGMA", 0) != 0)
                statements.emplace_back(sql);
        });
        session = openSession(path);
    }
    void TearDown() override { dbprov::sqlite::setStatementTrace({}); }

    TempDir dir;
    std::string path;
    com::ComPtr<IUnknown> session;
    std::vector<std::string> statements;
};

} // namespace

TEST_F(SqliteWrite, SetDataWritesOnlyTheCellsGivenInOneTransaction) {
    {
        Writer w(session.get(), "people");
        ASSERT_TRUE(w.change);
        EXPECT_EQ(rowsetProperty(w.rowset.get(), DBPROP_UPDATABILITY), "7");
        ASSERT_TRUE(w.next());
        ASSERT_TRUE(w.next());
        auto b = w.cells({{2, "Fir"}});
        EXPECT_EQ(w.change->SetData(w.current, w.handle, b.data()), S_OK);
        EXPECT_EQ(w.accessor->status(b, 1), DBSTATUS_S_IGNORE); // left as the caller set it
        ASSERT_TRUE(w.next());
        auto c = w.cells({{2, "Yew"}, {3, std::nullopt}});
        EXPECT_EQ(w.change->SetData(w.current, w.handle, c.data()), S_OK);
        EXPECT_EQ(w.accessor->status(c, 3), DBSTATUS_S_ISNULL);
        // Restarting ends the phase: the writes are committed and the rows read the same way.
        ASSERT_EQ(w.rows->RestartPosition(0), S_OK);
        EXPECT_EQ(scalar(path, "SELECT group_concat(town || '/' || ifnull(age, '-'), ',') "
                               "FROM people"),
                  "Ash/30,Fir/40,Yew/-");
        ASSERT_TRUE(w.next());
        EXPECT_EQ(w.cell(1), "Ann");
    }
    const std::vector<std::string> expected = {
        "BEGIN",
        "UPDATE \"people\" SET \"town\" = 'Fir' WHERE _rowid_ = 2",
        "UPDATE \"people\" SET \"town\" = 'Yew', \"age\" = NULL WHERE _rowid_ = 3",
        "COMMIT",
    };
    EXPECT_EQ(statements, expected);
}

TEST_F(SqliteWrite, InsertRowReadsBackGeneratedKeyAndDefaults) {
    Writer w(session.get(), "people");
    EXPECT_EQ(rowsetProperty(w.rowset.get(), DBPROP_SERVERDATAONINSERT), "True");
    auto b = w.cells({{1, "Dee"}});
    HROW fresh = 0;
    ASSERT_EQ(w.change->InsertRow(0, w.handle, b.data(), &fresh), S_OK);
    std::vector<char> back(w.accessor->rowSize);
    ASSERT_EQ(w.rows->GetData(fresh, w.handle, back.data()), S_OK);
    EXPECT_EQ(w.accessor->cell(back, 0), "4");
    EXPECT_EQ(w.accessor->cell(back, 2), "Bree");
    EXPECT_EQ(w.accessor->cell(back, 3), std::nullopt);
    w.rows->ReleaseRows(1, &fresh, nullptr, nullptr, nullptr);
    // The new row follows the others after a restart.
    ASSERT_EQ(w.rows->RestartPosition(0), S_OK);
    Rows all = readRows(w.rowset.get());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3][1], "Dee");
    EXPECT_EQ(scalar(path, "SELECT town FROM people WHERE id = 4"), "Bree");
}

TEST_F(SqliteWrite, DeletedRowsDropOutOfTheWalk) {
    Writer w(session.get(), "people");
    ASSERT_TRUE(w.next());
    ASSERT_TRUE(w.next());
    DBROWSTATUS status = 99;
    ASSERT_EQ(w.change->DeleteRows(0, 1, &w.current, &status), S_OK);
    EXPECT_EQ(status, DBROWSTATUS_S_OK);
    EXPECT_EQ(w.rows->GetData(w.current, w.handle, w.buffer.data()), DB_E_DELETEDROW);
    EXPECT_EQ(w.change->DeleteRows(0, 1, &w.current, &status), DB_E_ERRORSOCCURRED);
    EXPECT_EQ(status, DBROWSTATUS_E_DELETED);
    w.release();
    ASSERT_EQ(w.rows->RestartPosition(0), S_OK);
    Rows left = readRows(w.rowset.get());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1][1], "Cid");
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM people"), "2");
}

TEST_F(SqliteWrite, FailedStatementNamesItsColumnAndKeepsEarlierRows) {
    {
        Writer w(session.get(), "people");
        ASSERT_TRUE(w.next());
        auto ok = w.cells({{2, "Pine"}});
        ASSERT_EQ(w.change->SetData(w.current, w.handle, ok.data()), S_OK);
        ASSERT_TRUE(w.next());
        auto bad = w.cells({{1, std::nullopt}, {2, "Lost"}});
        EXPECT_EQ(w.change->SetData(w.current, w.handle, bad.data()), DB_E_ERRORSOCCURRED);
        EXPECT_EQ(w.accessor->status(bad, 1), DBSTATUS_E_INTEGRITYVIOLATION);
        EXPECT_EQ(w.accessor->status(bad, 2), DBSTATUS_E_UNAVAILABLE);
        EXPECT_EQ(w.accessor->status(bad, 0), DBSTATUS_S_IGNORE);
        EXPECT_NE(lastErrorDescription().find("people.name"), std::string::npos);
        ASSERT_TRUE(w.next());
        auto after = w.cells({{2, "Palm"}});
        EXPECT_EQ(w.change->SetData(w.current, w.handle, after.data()), S_OK);
    } // releasing the rowset commits what succeeded
    EXPECT_EQ(scalar(path, "SELECT group_concat(name || '/' || town, ',') FROM people"),
              "Ann/Pine,Bob/Elm,Cid/Palm");
}

TEST_F(SqliteWrite, UnknownCellStatusIsRefusedBeforeWriting) {
    Writer w(session.get(), "people");
    ASSERT_TRUE(w.next());
    auto b = w.cells({{2, "x"}});
    DBSTATUS odd = 77;
    std::memcpy(b.data() + w.accessor->bindings[2].obStatus, &odd, sizeof odd);
    EXPECT_EQ(w.change->SetData(w.current, w.handle, b.data()), DB_E_ERRORSOCCURRED);
    EXPECT_EQ(w.accessor->status(b, 2), DBSTATUS_E_BADSTATUS);
    EXPECT_TRUE(statements.empty());
}

TEST_F(SqliteWrite, WritesDuringTheFirstPassKeepTheWalk) {
    Writer w(session.get(), "people");
    ASSERT_TRUE(w.next());
    auto b = w.cells({{2, "Birch"}});
    ASSERT_EQ(w.change->SetData(w.current, w.handle, b.data()), S_OK);
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.cell(1), "Bob");
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.cell(1), "Cid");
    EXPECT_FALSE(w.next());
}

TEST_F(SqliteWrite, KeyedTablesWithoutRowidAndCaseSensitiveKeys) {
    {
        Writer w(session.get(), "coded");
        ASSERT_TRUE(w.change);
        ASSERT_TRUE(w.next());
        ASSERT_TRUE(w.next());
        EXPECT_EQ(w.cell(0), "a"); // 'A' sorts first in the key order
        auto b = w.cells({{1, "2"}, {2, "moved"}});
        ASSERT_EQ(w.change->SetData(w.current, w.handle, b.data()), S_OK);
        ASSERT_EQ(w.rows->RestartPosition(0), S_OK);
        Rows rows = readRows(w.rowset.get());
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], (std::vector<Cell>{"a", "2", "moved"}));
    }
    EXPECT_EQ(scalar(path, "SELECT label FROM coded WHERE code = 'A'"), "second");
    // An insert into a table without rowid comes back by its primary key.
    Writer w(session.get(), "coded");
    auto b = w.cells({{0, "b"}, {1, "7"}, {2, "third"}});
    HROW fresh = 0;
    ASSERT_EQ(w.change->InsertRow(0, w.handle, b.data(), &fresh), S_OK);
    std::vector<char> back(w.accessor->rowSize);
    ASSERT_EQ(w.rows->GetData(fresh, w.handle, back.data()), S_OK);
    EXPECT_EQ(w.accessor->cell(back, 2), "third");
    w.rows->ReleaseRows(1, &fresh, nullptr, nullptr, nullptr);
}

TEST_F(SqliteWrite, NamesWithQuotesAreQuotedNotInterpreted) {
    {
        Writer w(session.get(), "odd \"name\"");
        ASSERT_TRUE(w.change);
        EXPECT_EQ(w.columns.names[1], "say \"hi\"");
        ASSERT_TRUE(w.next());
        auto b = w.cells({{1, "'; DROP TABLE people; --"}});
        ASSERT_EQ(w.change->SetData(w.current, w.handle, b.data()), S_OK);
    }
    EXPECT_EQ(scalar(path, "SELECT \"say \"\"hi\"\"\" FROM \"odd \"\"name\"\"\""),
              "'; DROP TABLE people; --");
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM people"), "3");
}

TEST_F(SqliteWrite, QueryRowsetWritesItsBaseTableByKey) {
    com::ComPtr<IUnknown> rowset;
    ASSERT_EQ(runQuery(session.get(), "SELECT name, id FROM people WHERE age >= 40", IRowset::iid,
                       &rowset, true),
              S_OK);
    auto change = rowset.as<IRowsetChange>();
    ASSERT_TRUE(change);
    Columns c = columnsOf(rowset.get());
    TextAccessor a(c.info.size(), 50, ordinalsOf(c));
    HACCESSOR h = makeAccessor(rowset.get(), a);
    auto rows = rowset.as<IRowset>();
    HROW row = 0;
    HROW* out = &row;
    DBCOUNTITEM got = 0;
    ASSERT_EQ(rows->GetNextRows(0, 1, 1, &got, &out), S_OK); // skip Bob
    std::vector<char> b(a.rowSize);
    a.setText(b, 0, "Cyd");
    a.ignore(b, 1);
    ASSERT_EQ(change->SetData(row, h, b.data()), S_OK);
    rows->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    ASSERT_EQ(rows->RestartPosition(0), S_OK);
    EXPECT_EQ(scalar(path, "SELECT name FROM people WHERE id = 3"), "Cyd");
    // Without its key in the result, a query gives its rows but no changes.
    com::ComPtr<IUnknown> keyless;
    ASSERT_EQ(runQuery(session.get(), "SELECT name FROM people", IRowset::iid, &keyless, true),
              DB_S_ERRORSOCCURRED);
    EXPECT_FALSE(keyless.as<IRowsetChange>());
}

TEST_F(SqliteWrite, CommitRefusedByAReaderIsRetriedNotThrownAway) {
    com::ComPtr<IUnknown> ds;
    ASSERT_EQ(dataSourceFrom("Provider=Kelvo.SQLite.1;Connect Timeout=0;Data Source=" + path, &ds),
              S_OK);
    ASSERT_EQ(ds.as<IDBInitialize>()->Initialize(), S_OK);
    com::ComPtr<IUnknown> impatient;
    ASSERT_EQ(ds.as<IDBCreateSession>()->CreateSession(nullptr, IUnknown::iid, impatient.put()),
              S_OK);
    Writer w(impatient.get(), "people");
    ASSERT_TRUE(w.next());
    auto b = w.cells({{2, "Kept"}});
    ASSERT_EQ(w.change->SetData(w.current, w.handle, b.data()), S_OK);
    w.release();
    // Another connection in the middle of a read holds the file: the commit cannot go through.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM people;", nullptr, nullptr, nullptr);
    EXPECT_TRUE(FAILED(w.rows->RestartPosition(0)));
    EXPECT_FALSE(lastErrorDescription().empty());
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(w.rows->RestartPosition(0), S_OK);
    EXPECT_EQ(scalar(path, "SELECT town FROM people WHERE id = 1"), "Kept");
}

// Rows read again by their bookmarks are the rows that were read, after another connection
// deleted one of them; the deleted one says so, and a bookmark is never written.
TEST_F(SqliteWrite, BookmarksReachTheRowsReadWhateverOthersDelete) {
    Writer w(session.get(), "people");
    DBBINDING b{};
    b.iOrdinal = IRowsetLocate::kBookmarkOrdinal;
    b.obStatus = sizeof(std::uint64_t);
    b.dwPart = DBPART_VALUE | DBPART_STATUS;
    b.cbMaxLen = sizeof(std::uint64_t);
    b.wType = DBTYPE_UI8;
    HACCESSOR marker = 0;
    ASSERT_EQ(
        w.rowset.as<IAccessor>()->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &marker, nullptr),
        S_OK);
    struct {
        std::uint64_t value;
        DBSTATUS status;
    } mark{};
    std::vector<std::uint64_t> marks;
    while (w.next()) {
        ASSERT_EQ(w.rows->GetData(w.current, marker, &mark), S_OK);
        marks.push_back(mark.value);
    }
    ASSERT_EQ(marks.size(), 3u);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM people WHERE id = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    auto locate = w.rowset.as<IRowsetLocate>();
    ASSERT_TRUE(locate);
    const DBBKMARK lengths[2] = {sizeof(std::uint64_t), sizeof(std::uint64_t)};
    const BYTE* wanted[2] = {reinterpret_cast<const BYTE*>(&marks[2]),
                             reinterpret_cast<const BYTE*>(&marks[1])};
    HROW found[2] = {};
    DBROWSTATUS statuses[2] = {};
    EXPECT_EQ(locate->GetRowsByBookmark(0, 2, lengths, wanted, found, statuses),
              DB_S_ERRORSOCCURRED);
    EXPECT_EQ(statuses[0], DBROWSTATUS_S_OK);
    EXPECT_EQ(statuses[1], DBROWSTATUS_E_DELETED);
    EXPECT_EQ(found[1], DB_NULL_HROW);
    ASSERT_EQ(w.rows->GetData(found[0], w.handle, w.buffer.data()), S_OK);
    EXPECT_EQ(w.cell(1), "Cid");
    auto write = w.cells({{2, "Moved"}});
    ASSERT_EQ(w.change->SetData(found[0], w.handle, write.data()), S_OK);
    mark.status = DBSTATUS_S_OK;
    EXPECT_EQ(w.change->SetData(found[0], marker, &mark), DB_E_ERRORSOCCURRED);
    w.rows->ReleaseRows(1, found, nullptr, nullptr, nullptr);
    w.rowset.as<IAccessor>()->ReleaseAccessor(marker, nullptr);
    ASSERT_EQ(w.rows->RestartPosition(0), S_OK);
    EXPECT_EQ(scalar(path, "SELECT group_concat(town) FROM people ORDER BY id"), "Ash,Moved");
}
