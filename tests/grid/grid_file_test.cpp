// The grid file: a hand-written file opens and saves back byte for byte, every cell class and
// grid property survives a round trip (also with a German thread locale), the header and
// version checks, the audit, the agent binding, cancelling, and passwords kept out of files.
#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_file.h"
#include "grid/grid_lists.h"
#include "grid/peer_script_trust.h"
#include "grid_fixture.h"
#include "platform/fw/archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using gridtest::GridTest;

// Binary mode matters here, because the tests compare exact bytes including CR LF. A file that
// cannot be opened gives an empty string rather than an error, so a caller that depends on the
// file must check for that.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Golden() {
    return ReadBytes(std::string(KELVO_TEST_DATA) + "/grid/data/golden.qvg");
}

// The document's file bytes.
std::string Saved(CqVanduGridDoc& doc) {
    // Saved and Load call the same Serialize; the archive they build decides whether the document
    // is written or read. The bytes are taken from the archive only after it is closed.
    CArchive ar = CArchive::memoryStore();
    doc.Serialize(ar);
    ar.Close();
    return ar.memoryData();
}

// Nothing is caught here: a refused or cancelled load reaches the test as a CArchiveException,
// which is how the failure cases below see its cause. OnOpenDocument, by contrast, reports the
// same kind of failure by returning false.
void Load(CqVanduGridDoc& doc, const std::string& bytes) {
    CArchive ar = CArchive::memoryLoad(bytes);
    doc.Serialize(ar);
}

// A header followed by the given grid properties, link, columns and rows texts.
std::string File(const std::string& header, const std::string& rest) {
    return header + rest;
}
// Lines come in pairs, a code and then its value, and a lone 5000 closes a list. 256 is 0x100, the
// application version, and 263 is 0x107, the document version. Some tests expect a save to give
// exactly these bytes back, so the numbers must stay the ones a save writes.
const std::string kHeader = "1\r\n1.0\r\n70\r\n256\r\n2\r\nQVG\r\n71\r\n263\r\n5000\r\n";
// One column, two rows.
const std::string kBody = "91\r\n2\r\n5000\r\n5000\r\n96\r\n0\r\n6\r\nA\r\n5000\r\n5000\r\n"
                          "1\r\nx\r\n5000\r\n1\r\ny\r\n5000\r\n5000\r\n";

// The golden file is checked twice: first that its cells show the expected text, then that saving
// gives the same bytes. The second check alone would miss a value that is misread on loading and
// written back in the same wrong way.
TEST_F(GridTest, HandWrittenFileOpensShowsItsCellsAndSavesBackByteForByte) {
    CqVanduGridDoc doc;
    const std::string golden = Golden();
    ASSERT_FALSE(golden.empty());
    Load(doc, golden);
    EXPECT_EQ(doc.GetColCount(true), 5);
    EXPECT_EQ(doc.GetRowCount(), 3);
    struct Shown {
        int column, row;
        std::string text;
    } cases[] = {
        {0, 0, "two\r\nlines and a back\\slash [x] \xe9t\xe9"},
        {1, 0, "42"},
        {2, 0, "$12.50"},
        {4, 0, "1"},
        {0, 1, ""},
        {1, 1, "-7"},
        {2, 2, "$-0.25"},
        {0, 2, "plain"},
    };
    for (const Shown& c : cases)
        EXPECT_EQ(rbstring(doc.GetCellValue(c.column, c.row, true).getrb()), c.text)
            << c.column << "," << c.row;
    // The save comes after all the cell reads, so it would also show a read that altered the
    // document.
    EXPECT_EQ(Saved(doc), golden);
}

// Every grid property and every class of cell value the grid stores.
void FillEveryKind(CqVanduGridDoc& doc) {
    doc.m_rbGrid = QRb(gridcode::Agent, "", gridcode::Font, "Liberation Sans", gridcode::RowHeight,
                       short(22), gridcode::Focus, short(0), gridcode::BorderStyle, short(12));
    doc.m_rbGrid.append(QRb(gridcode::FormulaState, short(1), gridcode::Width, short(90),
                            gridcode::FontHeight, short(18), gridcode::FontWeight, short(700)));
    doc.m_rbGrid.append(QRb(gridcode::BorderColor, 0x00FF00, gridcode::TextColor, 0x102030,
                            gridcode::Background, 0xEEEEEE, gridcode::Watermark, short(0)));
    doc.m_rbGrid.append(QRb(gridcode::DisplayText, short(1), gridcode::Undo, short(0),
                            gridcode::FontItalic, short(1), gridcode::NumCols, 12));
    // This must equal the number of rows appended below, since the audit compares the two and a
    // mismatch makes the save fail. Change it together with the row loop.
    doc.m_rbGrid.append(QRb(gridcode::NumRows, 2));
    const char* labels[] = {"Text",    "Bin",  "Cur",   "Void", "Nil",   "List",
                            "Formula", "Real", "Short", "Bool", "Stamp", "Big"};
    // Each column's index has to equal its position in the list, or the audit refuses the grid.
    // The twelve labels follow the order of the values appended to each row, one label per cell.
    for (int i = 0; i < 12; ++i)
        doc.m_rblColumns.append(QRb(colcode::Index, i, colcode::Label, labels[i]));
    rbtimestamp ts{};
    ts.year = 2026;
    ts.month = 12;
    ts.day = 19;
    ts.hour = 8;
    ts.fraction = 500;
    // A nested list counts as a single cell: the two values inside it do not add to the row's
    // length, so each row still holds twelve values for twelve columns.
    resbuf* chainCell = adads_newrb(RTCHAIN);
    chainCell->resval.rchain = rbbuild(RTSTR, "in", RTLONG, 3L);
    QRb nested = QRb::fromChain(chainCell);
    for (int r = 0; r < 2; ++r) {
        // The text holds what a line-based format can easily damage: a lone CR, a lone LF, a
        // backslash, brackets and bytes above 0x7F. Written raw, the line breaks would split the
        // value and shift every code and value pair after it.
        QRb row("cr\r lf\n back\\ [b] \xff\x80 end");
        // The length is given because the data starts with a zero byte; built from the bare
        // literal, the string would be empty. The five bytes also include brackets and 0xFF.
        row.append(gridtest::Binary(std::string("\0\x01[]\xff", 5)));
        row.append(gridtest::Currency(-1234567 + r));
        row.append(gridtest::Void());
        row.append(QRb::fromChain(adads_newrb(RTNIL)));
        row.append(nested);
        row.append(QRb(7, "'$Column"));
        row.append(QRb(0.1 + r));
        row.append(QRb(short(-3)));
        row.append(QRb(r == 0));
        row.append(QRb(ts));
        // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold. If the
        // value passed through floating point on the way to the file or back, it would come out as
        // 9007199254740992.
        row.append(QRb(9007199254740993LL));
        doc.m_rblRows.append(row);
    }
    doc.m_rblLink.append(QRb(linkcode::ConnectionString, "Data Source=x.db"));
    doc.m_rblLink.append(QRb(1, "tbl"));
}

TEST_F(GridTest, EveryCellClassAndGridPropertyRoundTripsAlsoInAGermanLocale) {
    // The whole trip is a lambda so that it can run once in the default locale and once in the
    // German one, and the two results can be compared. It compares the lists in memory and then
    // the bytes of a second save, so a value that loads as equal but is written differently is
    // caught too.
    auto roundTrip = [] {
        CqVanduGridDoc doc;
        FillEveryKind(doc);
        const QRb grid = doc.m_rbGrid;
        const QRbl rows = doc.m_rblRows, columns = doc.m_rblColumns, link = doc.m_rblLink;
        const std::string bytes = Saved(doc);
        // The first LF must directly follow a CR. Only the first line end is looked at, and bytes
        // without any line end fail as well, since npos is not equal to npos + 1.
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1); // lines end in CR LF
        CqVanduGridDoc back;
        Load(back, bytes);
        EXPECT_TRUE(back.m_rbGrid == grid);
        EXPECT_TRUE(back.m_rblRows == rows);
        EXPECT_TRUE(back.m_rblColumns == columns);
        EXPECT_TRUE(back.m_rblLink == link);
        EXPECT_EQ(Saved(back), bytes);
        return bytes;
    };
    const std::string plain = roundTrip();
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    // The skip leaves only the German half undone; the expectations of the first round trip have
    // already run and still count.
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // uselocale changes the locale of the calling thread only and returns the previous one. That
    // one has to be put back before freelocale, because a locale still in use must not be freed.
    locale_t before = uselocale(german);
    const std::string inGerman = roundTrip();
    uselocale(before);
    freelocale(german);
    EXPECT_EQ(inGerman, plain);
    // The real is written with a point, not the German comma, and in its short form 0.1 rather
    // than 0.10000000000000001.
    EXPECT_NE(plain.find("5001\r\n0.1\r\n"), std::string::npos);
}

TEST_F(GridTest, HeaderKindAndVersionAreChecked) {
    auto header = [](const char* kind, int appVer, int docVer) {
        return "1\r\n1.0\r\n70\r\n" + std::to_string(appVer) + "\r\n2\r\n" + kind + "\r\n71\r\n" +
               std::to_string(docVer) + "\r\n5000\r\n";
    };
    // The kind is matched without regard to case, and an older document version such as 0x100
    // still loads. The document version decides a refusal as too new, while the message names the
    // application version: 0x108 with application 0x100 is reported as 1.0, and 0x200 with
    // application 0x203 as 2.3, the high byte before the point and the low byte after it.
    struct Case {
        std::string bytes;
        CArchiveException::Cause cause; // none: it loads
        const char* message;
    } cases[] = {
        {header("qvg", 0x100, 0x107), CArchiveException::none, nullptr},
        {header("QVG", 0x100, 0x100), CArchiveException::none, nullptr},
        {header("QVB", 0x100, 0x107), CArchiveException::badIndex,
         "File not recognized as a Grid file."},
        {"", CArchiveException::badIndex, "File not recognized as a Grid file."},
        {"hello world\r\n", CArchiveException::badIndex, "File not recognized as a Grid file."},
        {header("QVG", 0x100, 0x007), CArchiveException::badSchema,
         "Different development versions are intentionally incompatible."},
        {header("QVG", 0x100, 0x108), CArchiveException::badSchema,
         "File is from a newer version (1.0) and cannot be read."},
        {header("QVG", 0x203, 0x200), CArchiveException::badSchema,
         "File is from a newer version (2.3) and cannot be read."},
    };
    for (const Case& c : cases) {
        gridtest::Errors().clear();
        gridtest::Messages().clear();
        CqVanduGridDoc doc;
        // The empty case stays truly empty. With the body appended it would test a file without a
        // header instead of a file without bytes.
        const std::string bytes = c.bytes.empty() ? c.bytes : File(c.bytes, kBody);
        if (c.cause == CArchiveException::none) {
            EXPECT_NO_THROW(Load(doc, bytes)) << c.bytes;
            EXPECT_EQ(doc.GetRowCount(), 2);
            continue;
        }
        try {
            Load(doc, bytes);
            ADD_FAILURE() << "loaded: " << c.bytes;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.bytes;
        }
        // The two kinds of refusal are reported in different places: an unrecognized file through
        // the errors, a version that does not fit through the messages.
        const auto& seen =
            c.cause == CArchiveException::badIndex ? gridtest::Errors() : gridtest::Messages();
        ASSERT_FALSE(seen.empty()) << c.bytes;
        EXPECT_EQ(seen.back(), c.message);
    }
}

TEST_F(GridTest, AuditRefusesInconsistentFilesAndFailedSavesKeepTheOldFile) {
    // States two rows, then closes the grid properties and an empty link list. A case that starts
    // with this only has to add its columns and rows.
    const std::string grid2 = "91\r\n2\r\n5000\r\n5000\r\n";
    struct Case {
        std::string body;
        const char* error;
    } cases[] = {
        {"91\r\n4\r\n5000\r\n5000\r\n96\r\n0\r\n5000\r\n5000\r\n"
         "1\r\na\r\n5000\r\n1\r\nb\r\n5000\r\n1\r\nc\r\n5000\r\n5000\r\n",
         "Expected 4 Rows (3 found)."},
        {grid2 + "96\r\n1\r\n5000\r\n5000\r\n1\r\na\r\n5000\r\n1\r\nb\r\n5000\r\n5000\r\n",
         "Grid column indexes do not match their positions."},
        {grid2 +
             "96\r\n0\r\n5000\r\n5000\r\n1\r\na\r\n5000\r\n1\r\nb\r\n1\r\nc\r\n5000\r\n5000\r\n",
         "Row 2 holds 2 values for 1 columns."},
        // Nothing stored but a size no grid can hold: refused before anything is made.
        {"90\r\n16000\r\n91\r\n2000000000\r\n5000\r\n5000\r\n5000\r\n5000\r\n", nullptr},
        // Counts the bytes do not hold: a cut file is damaged, not shorter.
        {grid2 + "96\r\n0\r\n5000\r\n5000\r\n1\r\na\r\n5000\r\n1\r\n", nullptr},
    };
    for (const Case& c : cases) {
        gridtest::Errors().clear();
        CqVanduGridDoc doc;
        try {
            Load(doc, kHeader + c.body);
            ADD_FAILURE() << "loaded: " << c.body;
        } catch (const CArchiveException& e) {
            // Damage found after the header has one common cause, unlike the badIndex and
            // badSchema of the header checks. The error text is compared only where the case gives
            // one.
            EXPECT_EQ(e.m_cause, CArchiveException::genericException);
        }
        if (c.error) {
            ASSERT_FALSE(gridtest::Errors().empty());
            EXPECT_EQ(gridtest::Errors().back(), c.error);
        }
    }

    // A save whose audit fails leaves the file as it was.
    QTemporaryDir dir;
    const std::string path = dir.filePath("kept.qvg").toStdString();
    { std::ofstream(path, std::ios::binary) << "old bytes"; }
    CqVanduGridDoc doc;
    Load(doc, kHeader + kBody);
    // Stating 7 rows while the list holds 2 makes the audit fail on purpose. Setting the count
    // back to 2 lets the same document save to the same path, which shows that the failed attempt
    // blocked nothing.
    doc.m_rbGrid.set(QRb(7), gridcode::NumRows);
    EXPECT_FALSE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadBytes(path), "old bytes");
    doc.m_rbGrid.set(QRb(2), gridcode::NumRows);
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadBytes(path), kHeader + kBody);

    // A file that fails its audit is not opened: the cause, then the file it was found in.
    const std::string damaged = dir.filePath("damaged.qvg").toStdString();
    { std::ofstream(damaged, std::ios::binary) << kHeader << cases[0].body; }
    gridtest::Errors().clear();
    gridtest::Messages().clear();
    CqVanduGridDoc opened;
    EXPECT_FALSE(opened.OnOpenDocument(damaged));
    // The whole list is compared, not just its last entry, so the audit's error must be reported
    // exactly once.
    EXPECT_EQ(gridtest::Errors(), std::vector<std::string>{cases[0].error});
    EXPECT_EQ(gridtest::Messages(),
              std::vector<std::string>{"ERROR: Audit for " + damaged + " failed."});
}

// The audit of rows whose shape was taken while they were sized gives what the full walk
// gives, for good and bad lists alike.
TEST_F(GridTest, AuditWithTheShapeOfTheRowsRefusesWhatTheWalkRefuses) {
    auto row = [](int values) {
        QRb r;
        for (int i = 0; i < values; ++i)
            r.append(QRb(long(i)));
        return r;
    };
    struct Case {
        const char* name;
        // The number of values in each row, to be checked against two columns. The lengths {1, 3}
        // matter most: they add up to 4, just as two correct rows would, so a shape that kept only
        // a total would let them pass.
        std::vector<int> lengths;
        int stated;
        const char* error;
    } cases[] = {
        {"every row fits", {2, 2, 2}, 3, nullptr},
        {"no rows", {}, 0, nullptr},
        {"a short row", {2, 1, 2}, 3, "Row 2 holds 1 values for 2 columns."},
        {"a long last row", {2, 2, 3}, 3, "Row 3 holds 3 values for 2 columns."},
        {"short and long rows", {1, 3}, 2, "Row 1 holds 1 values for 2 columns."},
        {"more rows than stated", {2, 2}, 1, "Expected 1 Rows (2 found)."},
    };
    QRbl columns;
    columns.append(QRb(colcode::Index, 0L));
    columns.append(QRb(colcode::Index, 1L));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRbl rows;
        for (int n : c.lengths)
            rows.append(row(n));
        const QRb grid(gridcode::NumRows, c.stated);
        const GridRowShape shape = ShapeOfRows(rows);
        EXPECT_EQ(shape.count, static_cast<long>(c.lengths.size()));
        // Both overloads see the same lists and must agree on the result and on the text of the
        // error.
        for (bool shaped : {false, true}) {
            gridtest::Errors().clear();
            const bool ok = shaped ? AuditGridLists(grid, columns, rows, shape)
                                   : AuditGridLists(grid, columns, rows);
            EXPECT_EQ(ok, c.error == nullptr) << shaped;
            if (c.error) {
                // Exactly one error is expected, even for {1, 3} where both rows are wrong: the
                // audit stops at the first bad row and names it, counting rows from 1.
                ASSERT_EQ(gridtest::Errors().size(), 1u) << shaped;
                EXPECT_EQ(gridtest::Errors()[0], c.error) << shaped;
            }
        }
    }
}

// An agent whose rows are given by the test.
class RowsAgent : public CqVanduAgent {
public:
    explicit RowsAgent(std::vector<int> lengths) : m_lengths(std::move(lengths)) {}
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return true;
    }
    bool DataLoad(CDocument*, QRbl*, QRbl* columns, QRbl* rows) override {
        // The agent supplies both the columns and the rows, so the row lengths given by the test
        // are measured against these two columns.
        columns->append(QRb(colcode::Label, "a"));
        columns->append(QRb(colcode::Label, "b"));
        for (int n : m_lengths) {
            QRb r;
            for (int i = 0; i < n; ++i)
                r.append(QRb("v"));
            rows->append(r);
        }
        return true;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
    std::vector<int> m_lengths;
};

// A grid made from an agent's rows is sized and audited in one walk of them: a row that does not
// hold one value per column still fails the new grid.
TEST_F(GridTest, ANewGridFromAnAgentIsAuditedWithTheRowsItWasSizedBy) {
    {
        RowsAgent agent({2, 2, 2});
        CqVanduGridDoc doc;
        // The document only points to an agent that lives on the test's stack. The pointer is set
        // before OnNewDocument, which takes the rows from it, and cleared before the two go out of
        // scope.
        doc.m_pAgent = &agent;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetRowCount(), 3);
        // The agent never states a row count, so this property has to come from counting the rows
        // it delivered.
        EXPECT_EQ(gridlists::CodeInt(doc.m_rbGrid.getrb(), gridcode::NumRows, 0), 3);
        EXPECT_EQ(doc.GetColCount(true), 2);
        doc.m_pAgent = nullptr;
    }
    gridtest::Errors().clear();
    gridtest::Messages().clear();
    RowsAgent ragged({2, 1, 2});
    CqVanduGridDoc doc;
    doc.m_pAgent = &ragged;
    EXPECT_FALSE(doc.OnNewDocument());
    ASSERT_FALSE(gridtest::Errors().empty());
    // The first error is checked, since it names the cause; later ones may follow as the new
    // document is given up.
    EXPECT_EQ(gridtest::Errors().front(), "Row 2 holds 1 values for 2 columns.");
    doc.m_pAgent = nullptr;
}

// An agent that accepts or refuses a switched grid, logging its calls.
class FakeAgent : public CqVanduAgent {
public:
    explicit FakeAgent(bool accept) : m_bAccept(accept) {}
    bool NewDocument(CDocument*, QRbl* link, QRbl* columns, std::string*, std::string*,
                     std::string*) override {
        // Counted before the decision, so a refusal also counts as a call.
        ++m_nCalls;
        if (!m_bAccept) return false;
        link->append(QRb(linkcode::ConnectionString, "Data Source=new.db"));
        // The column is changed in a copy, so setat is needed for the new label to reach the list.
        // The list must already hold at least one column.
        QRb first = columns->getatk(0);
        first.set(QRb("FromAgent"), colcode::Label);
        columns->setat(0, first);
        return true;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
    bool m_bAccept;
    int m_nCalls = 0;
};

// FindFake takes nothing but a name, so the test hands it the current agent through this pointer.
// Null plays the part of an agent that is not available, and every name other than Fake is unknown
// in any case.
FakeAgent* g_agent = nullptr;
CqVanduAgent* FindFake(const std::string& name) {
    return name == "Fake" ? g_agent : nullptr;
}

TEST_F(GridTest, LoadingBindsTheAgentTheFileNames) {
    CqVanduGridDoc::SetAgentLookup(FindFake);
    const std::string link = "5\r\nData Source=old.db\r\n5000\r\n5000\r\n";
    auto body = [&](const std::string& agentCodes) {
        return "91\r\n1\r\n" + agentCodes + "5000\r\n" + link +
               "96\r\n0\r\n6\r\nA\r\n5000\r\n5000\r\n1\r\nx\r\n5000\r\n5000\r\n";
    };
    // Code 3 names the grid's agent and code 4 the one it is being switched to. Without code 4 the
    // agent is bound by name and NewDocument is not called. A refused switch keeps the old agent
    // name and link, while an unavailable agent loses both. The pending code 4 is gone after the
    // load in every case.
    struct Case {
        std::string agentCodes;
        bool present, accept;
        int calls;
        std::string agentAfter; // code 3 after the load
        bool newAgentKept;
        std::string connection; // "" when the link list is empty
        std::string label;
        const char* report;
    } cases[] = {
        {"3\r\nFake\r\n", true, true, 0, "Fake", false, "Data Source=old.db", "A", nullptr},
        {"3\r\nOld\r\n4\r\nFake\r\n", true, true, 1, "Fake", false, "Data Source=new.db",
         "FromAgent", nullptr},
        {"3\r\nOld\r\n4\r\nFake\r\n", true, false, 1, "Old", false, "Data Source=old.db", "A",
         "Agent Fake refused document.  Loading without agent support."},
        {"3\r\nOld\r\n4\r\nFake\r\n", false, false, 0, "", false, "", "A",
         "WARNING: Agent Fake is unavailable.  Loading without agent support."},
    };
    for (const Case& c : cases) {
        FakeAgent agent(c.accept);
        g_agent = c.present ? &agent : nullptr;
        gridtest::Errors().clear();
        gridtest::Messages().clear();
        CqVanduGridDoc doc;
        Load(doc, kHeader + body(c.agentCodes));
        EXPECT_EQ(agent.m_nCalls, c.calls);
        EXPECT_EQ(gridlists::CodeText(doc.m_rbGrid.getrb(), gridcode::Agent), c.agentAfter);
        EXPECT_EQ(rbfindcode(doc.m_rbGrid.getrb(), gridcode::NewAgent) != nullptr, c.newAgentKept);
        // An agent is bound if it was found and either accepted the switch or was not asked. In
        // the refused case it is present but was called once and said no, so the pointer must be
        // null although the name Old remains.
        EXPECT_EQ(doc.m_pAgent != nullptr, c.present && (c.accept || c.calls == 0));
        EXPECT_EQ(doc.m_rblLink.isempty() ? std::string()
                                          : gridlists::CodeText(doc.m_rblLink.getatk(0).getrb(), 5),
                  c.connection);
        EXPECT_EQ(gridlists::CodeText(doc.m_rblColumns.getatk(0).getrb(), colcode::Label), c.label);
        if (c.report) {
            // A report may arrive as an error or as a message, so both lists are joined before the
            // search.
            std::vector<std::string> all = gridtest::Errors();
            all.insert(all.end(), gridtest::Messages().begin(), gridtest::Messages().end());
            EXPECT_NE(std::find(all.begin(), all.end(), c.report), all.end()) << c.report;
        }
    }
    // The lookup is static and outlives this test, so it is removed for the tests that follow.
    CqVanduGridDoc::SetAgentLookup(nullptr);
}

TEST_F(GridTest, SavingASwitchedGridDropsTheOldLinkAndReportsIt) {
    CqVanduGridDoc doc;
    Load(doc, kHeader + kBody);
    doc.m_rblLink.append(QRb(linkcode::ConnectionString, "Data Source=old.db"));
    // The grid names no agent of its own, which is why the report below says <No Agent> for the
    // old one.
    doc.m_rbGrid.append(QRb(gridcode::NewAgent, "Other"));
    const std::string bytes = Saved(doc);
    EXPECT_EQ(bytes.find("old.db"), std::string::npos);
    const auto& m = gridtest::Messages();
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "Agent link information removed (<No Agent> has been changed to Other)."),
              m.end());
}

TEST_F(GridTest, PasswordsStayOutOfTheFileUnlessTheConnectionPersistsThem) {
    // Key names match in any case and with spaces around them, and a quoted value is one unit:
    // password = "a;b" goes as a whole, not just up to its semicolon. Inside Extended Properties,
    // a string left as DSN=x after the removal loses its outer quotes because it no longer needs
    // them, while one with nothing to remove keeps its quotes as written.
    struct Case {
        const char* stored;
        const char* written;
    } cases[] = {
        {"Provider=X;Data Source=db;User ID=me;Password=s3cret",
         "Provider=X;Data Source=db;User ID=me"},
        {"PWD=a;Data Source=db", "Data Source=db"},
        {"Data Source=db; password = \"a;b\" ;Mode=Read", "Data Source=db;Mode=Read"},
        {"Data Source=db;Persist Security Info=True;Password=kept",
         "Data Source=db;Persist Security Info=True;Password=kept"},
        {"Data Source=db;Persist Security Info=False;Password=x",
         "Data Source=db;Persist Security Info=False"},
        {"Data Source=db", "Data Source=db"},
        // The driver's own string inside the provider's keeps no password either.
        {"Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL Unicode};UID=me;"
         "PWD=s3cret;Database=shop\"",
         "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL Unicode};UID=me;"
         "Database=shop\""},
        {"Provider=P;Extended Properties='DSN=x;pwd=\"a;b\"'",
         "Provider=P;Extended Properties=DSN=x"},
        {"Provider=P;Extended Properties=\"DSN=x\"", "Provider=P;Extended Properties=\"DSN=x\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripConnectionSecrets(c.stored), c.written) << c.stored;
    // A recorded line holds no password even where the file may keep it.
    EXPECT_EQ(StripConnectionSecrets("Data Source=db;Persist Security Info=True;Password=kept",
                                     PersistedSecrets::Dropped),
              "Data Source=db;Persist Security Info=True");

    CqVanduGridDoc doc;
    Load(doc, kHeader + kBody);
    doc.m_rblLink.append(QRb(linkcode::ConnectionString, cases[0].stored));
    const std::string bytes = Saved(doc);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_NE(bytes.find(cases[0].written), std::string::npos);
    // The open document keeps what it has; only the file goes without.
    EXPECT_EQ(gridlists::CodeText(doc.m_rblLink.getatk(0).getrb(), 5), cases[0].stored);
}

TEST_F(GridTest, ProgressIsShownEveryHundredRowsAndEscCancelsTheLoad) {
    CqVanduGridDoc big;
    big.m_rblColumns.append(QRb(colcode::Index, 0));
    for (int r = 0; r < 250; ++r)
        big.m_rblRows.append(QRb(r));
    big.m_rbGrid = QRb(gridcode::NumRows, 250);
    const std::string bytes = Saved(big);
    std::vector<std::string> progress;
    // These messages come from the save, which uses the same Loading text. Rows 100 and 200 of 250
    // give 40% and 80%, and the end gives 100% although 250 is not a multiple of a hundred.
    for (const std::string& m : gridtest::Messages())
        if (m.starts_with("Loading")) progress.push_back(m);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Loading  40% of 250 rows.", "Loading  80% of 250 rows.",
                                        "Loading 100% of 250 rows."}));
    // With a total of 0 there is nothing to take a percentage of, so only the count is shown.
    EXPECT_EQ(GridFileProgressText(300, 0), "300 rows.");

    int polls = 0;
    // The poll is asked once per hundred rows, so the second call falls at row 200. It refers to a
    // local variable and has to be removed before the test ends.
    SetGridFileCancelPoll([&polls] { return ++polls == 2; });
    CqVanduGridDoc doc;
    EXPECT_THROW(Load(doc, bytes), CArchiveException);
    EXPECT_EQ(polls, 2); // cancelled at row 200
    SetGridFileCancelPoll(nullptr);
    // The same document is loaded again after the cancelled attempt. Exactly 250 rows shows that
    // nothing from the first load was left to be added to.
    EXPECT_NO_THROW(Load(doc, bytes));
    EXPECT_EQ(doc.GetRowCount(), 250);
}

} // namespace

namespace {

TEST(PeerScriptTrust, OnlyTrustedFoldersRunWithoutAskingAndEachOtherFolderIsAskedOnce) {
    // A plain prefix comparison would get two of these wrong: /a/bc begins with /a/b but is
    // another folder, and /a/b/../c/x.qvb really lies in /a/c. A trailing slash on the folder
    // makes no difference.
    struct Inside {
        const char* path;
        const char* folder;
        bool inside;
    } table[] = {
        {"/a/b/c.qvb", "/a/b", true},     {"/a/b/c.qvb", "/a/b/", true},
        {"/a/bc/c.qvb", "/a/b", false},   {"/a/b/../c/x.qvb", "/a/b", false},
        {"/a/b/d/e/x.qvb", "/a/b", true}, {"/a/x.qvb", "/a/b", false},
    };
    for (const Inside& c : table)
        EXPECT_EQ(PathInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;

    QTemporaryDir dir;
    // Neither the folders nor the files are created; the decision rests on the path alone.
    const std::string elsewhere = dir.filePath("g/peer.qvb").toStdString();
    const std::string other = dir.filePath("h/peer.qvb").toStdString();
    int asked = 0;
    bool answer = false;
    SetTrustQuestion([&](const std::string&, const std::string&) {
        ++asked;
        return answer;
    });
    // Answers are remembered between calls, so ones left by earlier code are dropped first or the
    // counts below would be off.
    ForgetTrustAnswers();
    for (const std::string& folder : TrustedFolders())
        EXPECT_TRUE(PeerScriptTrusted(folder + "/Sample.qvb"));
    EXPECT_EQ(asked, 0);
    // A refusal is remembered just like a consent, so the second call returns false without
    // asking. The folder h still gets its own question afterwards, and the answer for g does not
    // carry over.
    EXPECT_FALSE(PeerScriptTrusted(elsewhere));
    EXPECT_FALSE(PeerScriptTrusted(elsewhere)); // the answer holds for the folder
    EXPECT_EQ(asked, 1);
    answer = true;
    EXPECT_TRUE(PeerScriptTrusted(other));
    EXPECT_EQ(asked, 2);
    // The question refers to local variables of this test and must not outlive them. The answers
    // go too, so that no later test meets them.
    SetTrustQuestion(nullptr);
    ForgetTrustAnswers();
}

// The open itself is recorded (so that a recorded Save or Close replays against this grid); the
// cells coming in are not, and a file that cannot be read records nothing.
TEST_F(GridTest, OpeningAFileRecordsOnlyTheOpenAndLeavesTheGridUnmodified) {
    CqVanduGridDoc doc;
    const std::string golden = std::string(KELVO_TEST_DATA) + "/grid/data/golden.qvg";
    ASSERT_TRUE(doc.OnOpenDocument(golden));
    EXPECT_EQ(doc.GetRowCount(), 3);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(gridtest::Lines(), std::vector<std::string>{"App.Documents.Open \"" + golden + "\""});
    // Emptied so that the check after the broken file sees only what that open would have
    // recorded.
    gridtest::Lines().clear();
    EXPECT_FALSE(doc.m_bReadOnly);
    QTemporaryDir dir;
    const std::string broken = dir.filePath("broken.qvg").toStdString();
    // The file ends after the code 91 with no value, in the middle of a pair. The stream is a
    // temporary, so the file is written and closed by the end of this statement, before it is
    // opened below.
    std::ofstream(broken, std::ios::binary) << kHeader << "91\r\n";
    CqVanduGridDoc bad;
    EXPECT_FALSE(bad.OnOpenDocument(broken));
    EXPECT_TRUE(gridtest::Lines().empty());
    ASSERT_FALSE(gridtest::Errors().empty());
    EXPECT_NE(gridtest::Errors().back().find("end of file"), std::string::npos);
    // A file without write permission opens read-only.
    const std::string locked = dir.filePath("locked.qvg").toStdString();
    // A copy is used because the next line takes away every permission but the owner's read, which
    // must not happen to the shared test data.
    std::filesystem::copy_file(golden, locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    CqVanduGridDoc readOnly;
    ASSERT_TRUE(readOnly.OnOpenDocument(locked));
    EXPECT_TRUE(readOnly.m_bReadOnly);
}

} // namespace
