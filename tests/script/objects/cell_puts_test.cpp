// Values scripts put into the cells of a grid read from a real SQLite file (through the OLE DB
// plug-in from the build's Agent folder) and written back: a number keeps its type and every bit,
// into a REAL and an INTEGER column alike; a value no column of its kind can hold is refused with
// the reason, and the cell keeps what it had; a Properties item given malformed binary-safe text
// for binary data is refused as SbinConv refuses it.
#include "tests/script/objects/object_fixture.h"

#include "core/services/script_text.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "script/automation/CJxCmdTarget.h"
#include "tests/oledb/odbc_fixture.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

namespace objtest {
namespace {

class CellPuts : public ObjectModel {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h.Restart({}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
        ObjectModel::SetUp();
        h.RunIdle();
        path = dir.path().toStdString() + "/planets.db";
        sqlite3_open(path.c_str(), &db);
        Sql("CREATE TABLE planets (id INTEGER PRIMARY KEY, name TEXT, x REAL, Moons INTEGER);"
            "INSERT INTO planets VALUES (1, 'Mercury', 1.5, 0), (2, 'Venus', 2.5, 0),"
            "(3, 'Earth', 3.5, 1), (4, 'Mars', 4.5, 2);");
        ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false)), "");
        grid = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        sqlite3_close(db);
        ObjectModel::TearDown();
    }
    void Sql(const char* statements) {
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The stored value of a column of a row, as SQLite holds it.
    struct Stored {
        int type = SQLITE_NULL;
        double real = 0;
        sqlite3_int64 integer = 0;
    };
    Stored StoredAt(const char* column, int id) {
        Stored out;
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT ") + column + " FROM planets WHERE id = ?";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        sqlite3_bind_int(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW) {
            out.type = sqlite3_column_type(st, 0);
            out.real = sqlite3_column_double(st, 0);
            out.integer = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string StoredText(const char* query) {
        sqlite3_stmt* st = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return text;
    }
    static bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    QTemporaryDir dir;
    std::string path;
    sqlite3* db = nullptr;
    CqVanduGridDoc* grid = nullptr;
};

// Doubles from a script reach the table to the bit, also the copy of a cell into another and a
// whole number past 2^53 into an INTEGER column; the grid gives each back as it was put.
TEST_F(CellPuts, ANumberFromAScriptKeepsEveryBit) {
    ASSERT_EQ(Run("Grid.Cell(\"x\", 1) = 4 * Atn(1)\n"
                  "Grid.Cell(\"x\", 2) = 0.1 + 0.2\n"
                  "Grid.Cell(\"x\", 3) = Grid.Cell(\"x\", 2)\n"
                  "Grid.Cell(\"Moons\", 4) = CDbl(2 ^ 53) + 2\n",
                  grid),
              "");
    EXPECT_EQ(
        Text("(Grid.Cell(\"x\", 1) = 4 * Atn(1)) & \"|\" & (Grid.Cell(\"x\", 3) = 0.1 + 0.2) & "
             "\"|\" & (Grid.Cell(\"Moons\", 4) = CDbl(2 ^ 53) + 2)",
             grid),
        "True|True|True");
    ASSERT_EQ(Run("Grid.DataWrite", grid), "");
    const struct {
        const char* column;
        int id;
        double expected;
    } reals[] = {{"x", 1, 4 * std::atan(1.0)}, {"x", 2, 0.1 + 0.2}, {"x", 3, 0.1 + 0.2}};
    for (const auto& r : reals) {
        const Stored s = StoredAt(r.column, r.id);
        EXPECT_EQ(s.type, SQLITE_FLOAT) << r.id;
        EXPECT_TRUE(SameBits(s.real, r.expected)) << r.id << ": " << s.real;
    }
    const Stored moons = StoredAt("Moons", 4);
    EXPECT_EQ(moons.type, SQLITE_INTEGER);
    EXPECT_EQ(moons.integer, 9007199254740994LL);
}

// A binary value, a fraction and a whole number past the range are refused at the put with the
// reason; the cell keeps its value and the grid is not modified.
TEST_F(CellPuts, AValueTheColumnCannotHoldIsRefusedAndTheCellKeepsItsValue) {
    const struct {
        const char* put;
        const char* reason;
    } cases[] = {
        {"Set p = App.Utility.Properties : p(5091) = \"AB\" : Set Grid.Cell(\"Moons\", 4) = p",
         "Could not set value. A binary value (1 bytes) cannot go into column \"Moons\", which "
         "holds whole numbers."},
        {"Grid.Cell(\"Moons\", 4) = 12.5",
         "12.5 is not a whole number, and column \"Moons\" holds whole numbers."},
        {"Grid.Cell(\"Moons\", 4) = 1E+19", "1e+19 is out of the range of column \"Moons\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.put);
        const std::string error = Run(c.put, grid);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(Text("Grid.Cell(\"Moons\", 4)", grid), "2");
        EXPECT_FALSE(grid->IsModified());
    }
}

// Malformed binary-safe text for a binary code: error 65206 "Binary format error.", and the
// Properties object keeps what it held, which a cell set from it then takes.
TEST_F(CellPuts, MalformedBinarySafeTextInAPropertiesItemIsRefused) {
    std::string failure;
    const Variant v = Eval("On Error Resume Next\n"
                           "Set cp = App.Utility.Properties : cp.AddItem \"Pluto\"\n"
                           "cp(5091) = \"[zz]\"\n"
                           "n = Err.Number : d = Err.Description : Err.Clear\n"
                           "Set Grid.Cell(\"name\", 1) = cp\n",
                           "n & \"|\" & d & \"|\" & cp.Count", grid, &failure);
    EXPECT_EQ(v.toUtf8(), std::to_string(kAutomationErrBadSbinText) + "|Binary format error.|1")
        << failure;
    EXPECT_EQ(Text("Grid.Cell(\"name\", 1)", grid), "Pluto");
}

// A PostgreSQL boolean takes the texts the server reads as booleans, 1 and 0 among them, and
// no other number: "2" and "-1" are refused at the put with the reason, and the table keeps
// what it held.
TEST_F(CellPuts, APostgresBooleanTakesOnlyWhatTheServerReadsAsOne) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "flags_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id integer PRIMARY KEY, yes boolean)");
    direct.exec("INSERT INTO " + table + " VALUES (1, false), (2, true), (3, false)");
    const std::string link = dir.path().toStdString() + "/pg.udl";
    std::string error;
    ASSERT_TRUE(
        dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
        << error;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(link, false) + ", " +
                  sVbsLiteralStr(table, false)),
              "");
    auto* flags = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(flags, nullptr);
    for (const char* put : {"\"2\"", "\"-1\"", "2", "-1"}) {
        SCOPED_TRACE(put);
        const std::string refused = Run("Grid.Cell(\"yes\", 1) = " + std::string(put), flags);
        EXPECT_NE(refused.find("is not a boolean"), std::string::npos) << refused;
        EXPECT_NE(refused.find("column \"yes\" holds booleans"), std::string::npos) << refused;
    }
    EXPECT_FALSE(flags->IsModified());
    EXPECT_EQ(Run("Grid.Cell(\"yes\", 1) = \"1\" : Grid.Cell(\"yes\", 2) = 0 : "
                  "Grid.Cell(\"yes\", 3) = True : Grid.DataWrite",
                  flags),
              "");
    EXPECT_EQ(direct.query("SELECT id, yes::text FROM " + table + " ORDER BY id"),
              (enginetest::Rows{{"1", "true"}, {"2", "false"}, {"3", "true"}}));
    direct.exec("DROP TABLE IF EXISTS " + table);
}

// The numbers of a column of reals show in one form: positional up to 1e15, whole numbers
// without a fraction, the exponent form only beyond; in SQLite's REAL and PostgreSQL's real.
TEST_F(CellPuts, ARealColumnShowsOneNumberForm) {
    Sql("UPDATE planets SET x = 1246700.0 WHERE id = 1; UPDATE planets SET x = 2381741.0 WHERE "
        "id = 2; UPDATE planets SET x = 1261.3999999999999 WHERE id = 3;"
        "UPDATE planets SET x = 1e20 WHERE id = 4;");
    ASSERT_EQ(Run("Grid.DataRead", grid), "");
    EXPECT_EQ(Text("Grid.CellText(\"x\", 1) & \"|\" & Grid.CellText(\"x\", 2) & \"|\" & "
                   "Grid.CellText(\"x\", 3) & \"|\" & Grid.CellText(\"x\", 4)",
                   grid),
              "1246700|2381741|1261.4|1e+20");

    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "areas_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table + " (id integer PRIMARY KEY, area real)");
    direct.exec("INSERT INTO " + table +
                " VALUES (1, 1246700), (2, 2381741), (3, 0.25), (4, 1.5e-7)");
    const std::string link = dir.path().toStdString() + "/pg.udl";
    std::string error;
    ASSERT_TRUE(
        dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
        << error;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(link, false) + ", " +
                  sVbsLiteralStr(table, false)),
              "");
    auto* areas = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(areas, nullptr);
    EXPECT_EQ(Text("Grid.CellText(2, 1) & \"|\" & Grid.CellText(2, 2) & \"|\" & "
                   "Grid.CellText(2, 3) & \"|\" & Grid.CellText(2, 4)",
                   areas),
              "1246700|2381741|0.25|1.5e-07");
    direct.exec("DROP TABLE IF EXISTS " + table);
}

// A put into a column the table computes is refused with the reason, for SQLite's stored and
// virtual generated columns and PostgreSQL's generated and identity-always columns; the other
// columns take puts, and the write writes them.
TEST_F(CellPuts, APutIntoAColumnTheTableComputesIsRefused) {
    Sql("CREATE TABLE sums (id INTEGER PRIMARY KEY, a INTEGER,"
        " b INTEGER GENERATED ALWAYS AS (a * 2) STORED,"
        " c INTEGER GENERATED ALWAYS AS (a + 1) VIRTUAL);"
        "INSERT INTO sums (id, a) VALUES (1, 1), (2, 2);");
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(path, false) + ", \"sums\""), "");
    auto* sums = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(sums, nullptr);
    for (const char* column : {"b", "c"}) {
        const std::string refused = Run("Grid.Cell(\"" + std::string(column) + "\", 1) = 99", sums);
        EXPECT_NE(refused.find("the table computes column \"" + std::string(column) + "\""),
                  std::string::npos)
            << refused;
    }
    EXPECT_FALSE(sums->IsModified());
    EXPECT_EQ(Run("Grid.Cell(\"a\", 1) = 5 : Grid.DataWrite", sums), "");
    EXPECT_EQ(StoredText("SELECT a || ' ' || b || ' ' || c FROM sums WHERE id = 1"), "5 10 6");

    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "sums_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("CREATE TABLE " + table +
                " (id integer PRIMARY KEY, a integer, b integer GENERATED ALWAYS AS (a * 2) "
                "STORED, n integer GENERATED ALWAYS AS IDENTITY)");
    direct.exec("INSERT INTO " + table + " (id, a) VALUES (1, 1), (2, 2)");
    const std::string link = dir.path().toStdString() + "/pg.udl";
    std::string error;
    ASSERT_TRUE(
        dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
        << error;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(link, false) + ", " +
                  sVbsLiteralStr(table, false)),
              "");
    auto* server = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(server, nullptr);
    for (const char* column : {"b", "n"}) {
        const std::string refused =
            Run("Grid.Cell(\"" + std::string(column) + "\", 2) = 99", server);
        EXPECT_NE(refused.find("the table computes column \"" + std::string(column) + "\""),
                  std::string::npos)
            << refused;
    }
    EXPECT_FALSE(server->IsModified());
    EXPECT_EQ(Run("Grid.Cell(\"a\", 2) = 7 : Grid.DataWrite", server), "");
    EXPECT_EQ(direct.query("SELECT a, b, n FROM " + table + " ORDER BY id"),
              (enginetest::Rows{{"1", "2", "1"}, {"7", "14", "2"}}));
    direct.exec("DROP TABLE IF EXISTS " + table);
}

// A value the server refuses at the write: the status bar names the row, the column and the
// server's reason, never an internal status code.
TEST_F(CellPuts, AWriteTheServerRefusesSaysWhyWithTheColumn) {
    enginetest::PostgresServer pg;
    if (!pg.available()) GTEST_SKIP() << pg.reason();
    enginetest::DirectOdbc direct(pg.directConnection());
    const std::string table = "lands_" + std::to_string(::getpid());
    const std::string type = "continent_" + std::to_string(::getpid());
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("DROP TYPE IF EXISTS " + type);
    direct.exec("CREATE TYPE " + type + " AS ENUM ('Europe', 'Asia')");
    direct.exec("CREATE TABLE " + table + " (id integer PRIMARY KEY, name text, continent " + type +
                ")");
    direct.exec("INSERT INTO " + table + " VALUES (1, 'Spain', 'Europe'), (2, 'Laos', 'Asia')");
    const std::string link = dir.path().toStdString() + "/pg.udl";
    std::string error;
    ASSERT_TRUE(
        dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
        << error;
    ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(link, false) + ", " +
                  sVbsLiteralStr(table, false)),
              "");
    auto* lands = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
    ASSERT_NE(lands, nullptr);
    h.RunIdle();
    const std::string refused =
        Run("Grid.Cell(\"continent\", 1) = \"Europa\" : Grid.DataWrite", lands);
    EXPECT_NE(refused, "");
    const std::string status = h.Frame()->StatusMessage().toStdString();
    EXPECT_EQ(status.find("DBSTATUS"), std::string::npos) << status;
    EXPECT_NE(status.find("continent: \"Europa\""), std::string::npos) << status;
    EXPECT_NE(status.find("invalid input value for enum"), std::string::npos) << status;
    EXPECT_EQ(direct.query("SELECT continent::text FROM " + table + " WHERE id = 1"),
              (enginetest::Rows{{"Europe"}}));
    direct.exec("DROP TABLE IF EXISTS " + table);
    direct.exec("DROP TYPE IF EXISTS " + type);
}

} // namespace
} // namespace objtest
