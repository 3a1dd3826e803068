// Write Data adds the data columns a grid made to its table, against a real SQLite file and the
// PostgreSQL test cluster: a column whose values, typed in as text, are all of one kind is
// created with that kind's type (whole numbers, numbers, booleans, dates, dates with a time) and
// holds them as such; a code with leading zeros and a column of mixed values stay text. The table
// is checked with SQL afterwards.
#include "tests/script/objects/object_fixture.h"

#include "core/services/script_text.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_sql.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace objtest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Source {
    std::string name;
    std::string link;
    std::string table;
    std::function<void(const std::string&)> exec;
    std::function<Rows(const std::string&)> query;
    // The declared type of a column as the source names it.
    std::function<std::string(const std::string& table, const std::string& column)> declared;
};

class NewColumnTypes : public ObjectModel {
protected:
    void SetUp() override {
        dbprov::setNoUi(true);
        h.Restart({}, std::string(KELVO_BINARY_DIR) + "/bin/Agent/");
        ObjectModel::SetUp();
        h.RunIdle();
        ASSERT_NE(h.app->FindAgent("OleDb", true), nullptr);
    }

    Source sqlite() {
        const std::string file = dir.path().toStdString() + "/types.db";
        auto query = [file](const std::string& sql) { return enginetest::sqliteQuery(file, sql); };
        auto exec = [file](const std::string& sql) { enginetest::sqliteExec(file, sql); };
        auto declared = [query](const std::string& table, const std::string& column) {
            const Rows r = query("SELECT type FROM pragma_table_info('" + table +
                                 "') WHERE name = '" + column + "'");
            return r.empty() ? std::string("<none>") : r[0][0];
        };
        return {"SQLite", file, "t", exec, query, declared};
    }

    std::optional<Source> postgres() {
        if (!pg.available()) return std::nullopt;
        direct = std::make_unique<enginetest::DirectOdbc>(pg.directConnection());
        const std::string link = dir.path().toStdString() + "/pg.udl";
        std::string error;
        EXPECT_TRUE(
            dbprov::writeDataLinkFile(link, pg.engineConnection(), dbprov::kCreateAlways, &error))
            << error;
        enginetest::DirectOdbc* sql = direct.get();
        auto query = [sql](const std::string& s) { return sql->query(s); };
        auto declared = [query](const std::string& table, const std::string& column) {
            const Rows r = query("SELECT data_type FROM information_schema.columns WHERE "
                                 "table_name = '" +
                                 table + "' AND column_name = '" + column + "'");
            return r.empty() ? std::string("<none>") : r[0][0];
        };
        return Source{"PostgreSQL",
                      link,
                      "t_" + std::to_string(::getpid()),
                      [sql](const std::string& s) { sql->exec(s); },
                      query,
                      declared};
    }

    std::vector<Source> sources() {
        std::vector<Source> out{sqlite()};
        if (std::optional<Source> server = postgres()) out.push_back(*server);
        return out;
    }

    enginetest::PostgresServer pg;
    std::unique_ptr<enginetest::DirectOdbc> direct;
    QTemporaryDir dir;
};

struct Column {
    const char* name;
    const char* values[3]; // rows 1 to 3 as typed; "" leaves the cell empty
    const char* sqlite;    // the declared type SQLite shows
    const char* postgres;  // information_schema's data_type
    const char* stored;    // SQLite's typeof() of row 1
    const char* back[3];   // the values as the table gives them back as text ("": not checked,
                           // the sources' texts differ)
};

} // namespace

TEST_F(NewColumnTypes, AColumnOfTypedValuesOfOneKindIsAddedWithThatType) {
    const Column columns[] = {
        {"whole", {"1", "-20", "300"}, "INTEGER", "integer", "integer", {"1", "-20", "300"}},
        {"big",
         {"5000000000", "", "7"},
         "INTEGER",
         "bigint",
         "integer",
         {"5000000000", "<null>", "7"}},
        {"num", {"1.5", "2", "-0.25"}, "REAL", "double precision", "real", {"1.5", "", "-0.25"}},
        {"zip", {"00420", "123", "9"}, "TEXT", "text", "text", {"00420", "123", "9"}},
        {"flag", {"True", "false", ""}, "BOOLEAN", "boolean", "integer", {"", "", "<null>"}},
        {"day",
         {"2024-02-29", "2023-12-01", ""},
         "DATE",
         "date",
         "text",
         {"2024-02-29", "2023-12-01", "<null>"}},
        {"stamp",
         {"2024-02-29 13:45:00", "2024-03-01", ""},
         "DATETIME",
         "timestamp",
         "text",
         {"2024-02-29 13:45:00", "", "<null>"}},
        {"mixed", {"12", "abc", "3"}, "TEXT", "text", "text", {"12", "abc", "3"}},
    };
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.name);
        s.exec("DROP TABLE IF EXISTS " + s.table);
        s.exec("CREATE TABLE " + s.table + " (id INTEGER PRIMARY KEY, v VARCHAR(20))");
        s.exec("INSERT INTO " + s.table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        ASSERT_EQ(Run("App.Documents.Use " + sVbsLiteralStr(s.link, false) + ", " +
                      sVbsLiteralStr(s.table, false)),
                  "");
        auto* grid = dynamic_cast<CqVanduGridDoc*>(h.app->GetActiveDocument());
        ASSERT_NE(grid, nullptr);
        // Each a data column of the text type a new column gets, its values put as texts.
        std::string edit;
        for (const Column& c : columns) {
            edit += "Set c = App.Utility.Properties\nc(1) = \"" + std::string(c.name) +
                    "\" : c(6) = \"" + c.name + "\" : c(70) = 130\nGrid.Columns.Add c\n";
            for (int row = 0; row < 3; ++row)
                if (*c.values[row])
                    edit += "Grid.Cell(\"" + std::string(c.name) + "\", " +
                            std::to_string(row + 1) + ") = \"" + c.values[row] + "\"\n";
        }
        ASSERT_EQ(Run(edit + "Grid.DataWrite\n", grid), "");
        for (const Column& c : columns) {
            SCOPED_TRACE(c.name);
            const std::string declared = s.declared(s.table, c.name);
            const std::string wanted = s.name == "SQLite" ? c.sqlite : c.postgres;
            EXPECT_EQ(declared.substr(0, wanted.size()), wanted) << declared;
            const Rows back =
                s.query("SELECT " + std::string(c.name) + " FROM " + s.table + " ORDER BY id");
            ASSERT_EQ(back.size(), 3u);
            for (int row = 0; row < 3; ++row) {
                if (!*c.back[row]) continue;
                EXPECT_EQ(back[size_t(row)][0], c.back[row]) << "row " << row + 1;
            }
            if (s.name == "SQLite") {
                EXPECT_EQ(s.query("SELECT typeof(" + std::string(c.name) + ") FROM " + s.table +
                                  " WHERE id = 1")[0][0],
                          c.stored);
            }
        }
        // The booleans are booleans, true where True was typed.
        EXPECT_EQ(s.query("SELECT id FROM " + s.table + " WHERE flag ORDER BY id"), Rows{{"1"}});
        EXPECT_EQ(s.query("SELECT id FROM " + s.table + " WHERE NOT flag ORDER BY id"),
                  Rows{{"2"}});
        grid->OnCloseDocument();
        h.RunIdle();
    }
}

} // namespace objtest
