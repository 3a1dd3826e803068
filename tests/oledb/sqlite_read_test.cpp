// Reading real SQLite files through the provider into the data and header lists: every declared
// type, NULLs, long texts and blobs, keys, defaults and indexes, a view and a query joining two
// tables, checked cell by cell and descriptor by descriptor.
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbError.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/sqlite_fixture.h"

#include <gtest/gtest.h>

using Engine = CqVanduOleDbEngine;
using enginetest::cellCode;
using enginetest::cellText;
using enginetest::code;
using enginetest::codeText;

namespace {

const std::string kLong(5000, 'L');

std::string schema() {
    return "CREATE TABLE t(id INTEGER PRIMARY KEY, i INT NOT NULL DEFAULT 7, r REAL, s TEXT, "
           "v VARCHAR(20), b BLOB, d DATE, ts DATETIME, n NUMERIC, flag BOOLEAN, u, memo TEXT);"
           "CREATE UNIQUE INDEX ux_v ON t(v);"
           "CREATE INDEX ix_r_desc ON t(r DESC);"
           "INSERT INTO t VALUES(1, 5, 2.5, 'abc', 'x', x'0102ff', '2024-01-02', "
           "'2024-01-02 03:04:05', 12, 1, 'any', '" +
           kLong +
           "');"
           "INSERT INTO t(id, i) VALUES(2, 0);"
           "CREATE TABLE c(a TEXT, b INT, w TEXT, PRIMARY KEY(a, b));"
           "INSERT INTO c VALUES('k', 1, 'one'), ('k', 2, 'two');"
           "CREATE VIEW vw AS SELECT id, s FROM t;";
}

int column(const QRbl& header, const char* name) {
    for (int i = 0; i < header.count(); ++i)
        if (codeText(header, i, 1) == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

} // namespace

TEST(SqliteRead, EveryDeclaredTypeCellByCell) {
    enginetest::SqliteFile file("kelvo-read-types.db", schema());
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, file.ds(), "t", nullptr, -1));
    ASSERT_EQ(header.count(), 12);
    ASSERT_EQ(data.count(), 2);
    const struct {
        const char* name;
        const char* first;
    } cells[] = {{"id", "1"},
                 {"i", "5"},
                 {"r", "2.5"},
                 {"s", "abc"},
                 {"v", "x"},
                 {"d", "2024-01-02"},
                 {"ts", "2024-01-02 03:04:05"},
                 {"n", "12"},
                 {"u", "any"}};
    for (const auto& c : cells) {
        EXPECT_EQ(cellText(data, 0, column(header, c.name)), c.first) << c.name;
        if (std::string(c.name) != "id" && std::string(c.name) != "i") {
            EXPECT_EQ(cellCode(data, 1, column(header, c.name)), RTVOID) << c.name << " is NULL";
        }
    }
    EXPECT_EQ(cellText(data, 0, column(header, "memo")), kLong) << "a long text arrives whole";
    EXPECT_NE(cellText(data, 0, column(header, "flag")), "0");
    const QRb first = data.getatk(0);
    const resbuf* blob = rbfindnth(first.getrb(), column(header, "b"));
    ASSERT_EQ(blob->restype, RTBINARY);
    ASSERT_EQ(blob->resval.rbinary.len, 3u);
    EXPECT_EQ(blob->resval.rbinary.buf[2], 0xff);
    EXPECT_EQ(cellText(data, 1, column(header, "i")), "0");
}

TEST(SqliteRead, KeysDefaultsIndexesAndFlags) {
    enginetest::SqliteFile file("kelvo-read-meta.db", schema());
    QRbl header;
    ASSERT_TRUE(Engine::GetTable(nullptr, &header, file.ds(), "t", nullptr, 0));
    const int id = column(header, "id");
    const int i = column(header, "i");
    const int v = column(header, "v");
    const int r = column(header, "r");
    EXPECT_EQ(code(header, id, 440), 1) << "the INTEGER PRIMARY KEY is the key";
    EXPECT_EQ(code(header, id, 451), 1) << "its index entry is the primary key";
    EXPECT_EQ(codeText(header, i, 410), "7") << "the default";
    EXPECT_FALSE(code(header, i, 91) & DBCOLUMNFLAGS_ISNULLABLE) << "NOT NULL";
    EXPECT_TRUE(code(header, r, 91) & DBCOLUMNFLAGS_ISNULLABLE);
    EXPECT_TRUE(code(header, i, 91) & DBCOLUMNFLAGS_WRITE);
    EXPECT_EQ(codeText(header, v, 415), "ux_v");
    EXPECT_EQ(code(header, v, 452), 1);
    EXPECT_EQ(codeText(header, r, 415), "ix_r_desc");
    EXPECT_EQ(code(header, r, 453), 2) << "descending";
    EXPECT_EQ(code(header, r, 452), 0);
    EXPECT_EQ(code(header, column(header, "memo"), 440), -9999);
}

TEST(SqliteRead, CompositePrimaryKey) {
    enginetest::SqliteFile file("kelvo-read-composite.db", schema());
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, file.ds(), "c", nullptr, 0));
    EXPECT_EQ(code(header, column(header, "a"), 440), 1);
    EXPECT_EQ(code(header, column(header, "b"), 440), 2);
    EXPECT_EQ(code(header, column(header, "w"), 440), -9999);
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(cellText(data, 1, column(header, "w")), "two");
}

TEST(SqliteRead, ViewAndJoinQuery) {
    enginetest::SqliteFile file("kelvo-read-query.db", schema());
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, file.ds(), "vw", nullptr, 0));
    ASSERT_EQ(header.count(), 2);
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(cellText(data, 0, 1), "abc");

    ASSERT_TRUE(Engine::GetQuery(&data, &header, file.ds(),
                                 "SELECT t.id, t.s, c.w FROM t JOIN c ON c.b = t.id ORDER BY t.id",
                                 nullptr, 0));
    ASSERT_EQ(header.count(), 3);
    EXPECT_EQ(codeText(header, 2, 1), "w");
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(cellText(data, 0, 2), "one");
    EXPECT_EQ(cellText(data, 1, 2), "two");
    EXPECT_EQ(cellCode(data, 1, 1), RTVOID);
}

TEST(SqliteRead, FailuresAndTheirMessages) {
    enginetest::SqliteFile file("kelvo-read-fail.db", schema());
    enginetest::Messages messages;
    QRbl data, header;
    EXPECT_FALSE(Engine::GetTable(
        &data, &header, file.ds(), "t", [](int n) { return n == 1; }, 0));
    EXPECT_EQ(data.count(), 1);
    EXPECT_TRUE(messages.has("Data was not completely read from table \"t\"."));
    messages.clear();
    EXPECT_FALSE(Engine::GetTable(&data, &header, file.ds(), "missing", nullptr, 0));
    EXPECT_TRUE(messages.has("OpenRowset failed to open for table \"missing\"."));
    messages.clear();
    EXPECT_FALSE(Engine::GetQuery(&data, &header, file.ds(), "UPDATE t SET i = 1 WHERE id = 99",
                                  nullptr, 0));
    EXPECT_TRUE(messages.has("Query did not produce a rowset."));
    messages.clear();
    EXPECT_FALSE(Engine::GetQuery(&data, &header, file.ds(), "SELECT nonsense FROM", nullptr, 0));
    EXPECT_TRUE(messages.has("ICommandText::Execute - \"SELECT nonsense FROM\"."));
}
