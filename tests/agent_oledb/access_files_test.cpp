// Real Access files (a Jet 4 .mdb and an ACE .accdb from the shared test data) through the real
// plug-in, as Open Data opens them: every table in a grid with every row and value as mdb-export
// prints it, Write Data refused with one sentence and the file untouched, and damaged, cut-short or
// foreign files refused with the reason. Skips, saying so, where the shared data is absent.
#include "tests/agent_oledb/agent_fixture.h"

#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/temp_folder.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace agenttest;

namespace {

const std::string kAccessData = std::string(KELVO_SHARED_DATA) + "/access";

CqVanduAgent* g_agent = nullptr;
CqVanduAgent* findAgent(const std::string& name) {
    return name == "CqVanduAgentOleDb" || name == "OleDb" ? g_agent : nullptr;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The rows mdb-export prints for a table (dates in ISO form), the header row first; a cell is
// the field's text ("" for an empty field, quoted or not). Empty when mdb-export cannot be run.
std::vector<std::vector<std::string>> exported(const std::string& file, const std::string& table) {
    const std::string command = "mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' '" +
                                file + "' '" + table + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    if (::pclose(pipe) != 0) return {};
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

bool haveMdbExport() {
    return std::system("command -v mdb-export >/dev/null 2>&1") == 0;
}

class AccessFiles : public AgentTest {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kAccessData))
            GTEST_SKIP() << "the shared Access files are not there: " << kAccessData;
        AgentTest::SetUp();
        g_agent = agent;
        CqVanduGridDoc::SetAgentLookup(findAgent);
    }
    void TearDown() override {
        CqVanduGridDoc::SetAgentLookup(nullptr);
        AgentTest::TearDown();
    }

    // The file's table opened as Open Data opens it: the agent's link for the file and the table,
    // then a new grid read from it.
    std::unique_ptr<CqVanduGridDoc> openTable(const std::string& file, const std::string& table) {
        QRbl link;
        std::string chosen = table;
        if (!newLink(&link, file, &chosen)) return nullptr;
        auto doc = std::make_unique<CqVanduGridDoc>();
        doc->m_pAgent = agent;
        doc->m_rbGrid = QRb(gridcode::Agent, std::string("CqVanduAgentOleDb"));
        doc->m_rblLink = link;
        if (!doc->OnNewDocument()) return nullptr;
        return doc;
    }

    static std::string text(CqVanduGridDoc& doc, const std::string& column, int row) {
        return static_cast<std::string>(doc.GetCellValue(doc.GridColFromLabel(column), row, true));
    }
    static short code(CqVanduGridDoc& doc, const std::string& column, int row) {
        return doc.GetCellValue(doc.GridColFromLabel(column), row, false).getrb()->restype;
    }
};

} // namespace

// A table of cases: each table's row count and cells of each of its types, as mdb-export prints
// them, with the kind of value the grid holds.
TEST_F(AccessFiles, EveryTableOpensWithItsValues) {
    struct Cell {
        int row;
        const char* column;
        const char* text;
        short code; // 0: a text or a date, checked by its text only
    };
    struct Case {
        const char* file;
        const char* table;
        int rows;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"DateTestDatabase.mdb",
         "DateTest",
         6,
         {{0, "IDCol", "1", RTLONG},
          {5, "IDCol", "6", RTLONG},
          {0, "DateTimeCol", "2021-12-02 00:00:00", 0},
          {0, "ShortTextCol", "Hello", 0},
          {4, "LongTextCol", "Escaped new line \\r\\n in field", 0},
          {5, "LongTextCol", "New line\r\nin field", 0},
          {1, "ShortTextCol", "Year 1999", 0}}},
        {"ASampleDatabase.accdb",
         "Asset Items",
         65,
         {{0, "Asset No", "30050", 0},
          {0, "Make", "GEO Rocket", 0},
          {0, "Acquired", "1997-09-02 00:00:00", 0},
          {0, "Cost", "1995.5000", 0},
          {0, "Warranty", "12", RTLONG},
          {0, "Comments", "", RTVOID},
          {64, "Asset No", "30118", 0},
          {64, "Cost", "3425.5000", 0},
          {64, "Warranty", "0", RTLONG},
          {64, "Tax Scale", "", RTVOID}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        auto doc = openTable(kAccessData + "/" + c.file, c.table);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->GetRowCount(), c.rows);
        for (const Cell& cell : c.cells) {
            SCOPED_TRACE(std::string(cell.column) + " row " + std::to_string(cell.row));
            ASSERT_GE(doc->GridColFromLabel(cell.column), 0);
            EXPECT_EQ(text(*doc, cell.column, cell.row), cell.text);
            if (cell.code) {
                EXPECT_EQ(code(*doc, cell.column, cell.row), cell.code);
            }
        }
    }
}

// Every cell of every table equals what mdb-export prints for it.
TEST_F(AccessFiles, EveryCellIsWhatMdbExportPrints) {
    if (!haveMdbExport()) GTEST_SKIP() << "mdb-export (package mdbtools) is not installed";
    const std::pair<const char*, const char*> tables[] = {{"DateTestDatabase.mdb", "DateTest"},
                                                          {"ASampleDatabase.accdb", "Asset Items"}};
    for (const auto& [file, table] : tables) {
        SCOPED_TRACE(std::string(file) + " " + table);
        const std::string path = kAccessData + "/" + file;
        const auto expected = exported(path, table);
        ASSERT_GT(expected.size(), 1u);
        auto doc = openTable(path, table);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->GetRowCount(), int(expected.size() - 1));
        const std::vector<std::string>& header = expected.front();
        for (std::size_t c = 0; c < header.size(); ++c) {
            const int column = doc->GridColFromLabel(header[c]);
            ASSERT_GE(column, 0) << header[c];
            for (std::size_t r = 1; r < expected.size(); ++r)
                EXPECT_EQ(static_cast<std::string>(doc->GetCellValue(column, int(r - 1), true)),
                          expected[r][c])
                    << header[c] << " row " << r - 1;
        }
    }
}

// A query grid reads through the driver's own SQL, names in brackets; a name of non-ASCII letters
// reaches the driver as it is written under any locale (here the C locale, whose character set
// has no "ö"), as the driver's reason for refusing it shows.
TEST_F(AccessFiles, QueriesReadAndNonAsciiNamesReachTheDriverWhole) {
    const std::string path = kAccessData + "/ASampleDatabase.accdb";
    auto query = [&](const std::string& sql, QRbl* rows) {
        QRbl link, columns;
        std::string table = "Asset Items";
        EXPECT_TRUE(newLink(&link, path, &table));
        QRb tableProps(95, short(1));
        tableProps.append(QRb(3, sql));
        link.setat(1, tableProps);
        return agent->DataLoad(nullptr, &link, &columns, rows);
    };
    QRbl rows;
    ASSERT_TRUE(query("SELECT [Asset No], [Cost] FROM [Asset Items]", &rows));
    ASSERT_EQ(rows.count(), 65);
    EXPECT_EQ(enginetest::cellText(rows, 64, 0), "30118");
    EXPECT_EQ(enginetest::cellText(rows, 64, 1), "3425.5000");
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    messages().clear();
    QRbl none;
    EXPECT_FALSE(query("SELECT [Größe] FROM [Asset Items]", &none));
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_TRUE(said("Column Größe not found"));
}

// An edit of an Access grid, Write Data on it, and a script's changing statement are refused at
// once with one sentence, and the file keeps its bytes.
TEST_F(AccessFiles, WriteDataIsRefusedAndTheFileIsUntouched) {
    enginetest::TempFolder folder;
    const std::string copy = folder.file("dates.mdb");
    std::filesystem::copy_file(kAccessData + "/DateTestDatabase.mdb", copy);
    const std::string before = fileBytes(copy);
    auto doc = openTable(copy, "DateTest");
    ASSERT_TRUE(doc);
    // The grid takes no edit, and says why.
    EXPECT_FALSE(doc->SendSetCell(QRb("changed"), doc->GridColFromLabel("ShortTextCol"), 0));
    EXPECT_TRUE(said("Access files are read-only here. The grid takes no edits."));
    EXPECT_FALSE(doc->IsModified());
    messages().clear();
    EXPECT_FALSE(doc->WriteData());
    EXPECT_TRUE(said("Access files are read-only here."));
    EXPECT_FALSE(said("The data store is read-only."));
    // A script's Execute of a changing statement is refused the same way; a SELECT runs.
    const std::string connect =
        "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={MDBTools};DBQ=" + copy + "\"";
    messages().clear();
    EXPECT_TRUE(
        agent->Automation("execute", QRb(connect), QRb(std::string("DELETE FROM [DateTest]")))
            .isempty());
    EXPECT_TRUE(said("Access files are read-only here."));
    messages().clear();
    agent->Automation("execute", QRb(connect), QRb(std::string("SELECT * FROM [DateTest]")));
    EXPECT_FALSE(said("Access files are read-only here."));
    EXPECT_FALSE(said("Error executing"));
    EXPECT_EQ(fileBytes(copy), before);
}

// A file that is empty, not an Access file, cut short or no file at all is refused with the
// reason, and nothing is read.
TEST_F(AccessFiles, DamagedAndForeignFilesAreRefusedWithTheReason) {
    enginetest::TempFolder folder;
    const std::string good = fileBytes(kAccessData + "/DateTestDatabase.mdb");
    auto refused = [this](const std::string& path, const std::string& reason) {
        messages().clear();
        QRbl link, columns, rows;
        std::string table = "DateTest";
        EXPECT_TRUE(newLink(&link, path, &table));
        EXPECT_FALSE(agent->DataLoad(nullptr, &link, &columns, &rows));
        EXPECT_EQ(rows.count(), 0);
        EXPECT_TRUE(said("The Access file \"" + path + "\" cannot be opened: " + reason));
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.mdb", "", "the file is empty"},
        {"text.mdb", "hello, this is no database\n",
         "the file is not an Access database (it has no Jet or ACE header)"},
        {"half.mdb", good.substr(0, good.size() / 2 + 100), "the file is damaged or cut short"},
        {"header.accdb", good.substr(0, 4096), "the file is damaged or cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        refused(path, c.reason);
    }
    refused(folder.file("missing.mdb"), "No such file or directory");
    // The header passes but pages are missing or wiped: the reason is the library's, from the
    // catalog or from the table's rows; a file cut after the table's pages reads whole.
    std::string wiped = good;
    const std::size_t dataPage = good.find("Pre-1900") / 4096; // the table's rows
    wiped.replace(dataPage * 4096, 4096, std::string(4096, '\0'));
    struct Broken {
        const char* name;
        std::string bytes;
        const char* reason; // nullptr: the table reads
    };
    const Broken broken[] = {
        {"pages3.mdb", good.substr(0, 3 * 4096), "The catalog of the database cannot be read: "},
        {"pages20.mdb", good.substr(0, 20 * 4096),
         "The catalog of the database cannot be read: offset "},
        {"wiped.mdb", wiped, "The rows of \"DateTest\" could not be read: warning: page "},
        {"pages40.mdb", good.substr(0, 40 * 4096), nullptr},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        const std::string path = folder.file(b.name);
        std::ofstream(path, std::ios::binary) << b.bytes;
        messages().clear();
        QRbl link, columns, rows;
        std::string table = "DateTest";
        ASSERT_TRUE(newLink(&link, path, &table));
        EXPECT_EQ(agent->DataLoad(nullptr, &link, &columns, &rows), b.reason == nullptr);
        EXPECT_EQ(rows.count(), b.reason ? 0 : 6);
        if (b.reason) {
            EXPECT_TRUE(said(b.reason)) << (messages().empty() ? "" : messages().front().text);
        }
    }
    // A pipe is refused, not read: the driver would wait for its writer for ever.
    const std::string fifo = folder.file("pipe.mdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    refused(fifo, "it is not a regular file");
}
