// The replay oracle over the object model: random edits made the way the grid window makes
// them - its commands run through the grid view (typed cells, rows and columns inserted,
// deleted, appended and moved, Sort, Group, Filter and Join with the dialogs answered at
// random) and the messages its dialogs send (column and grid properties) - are recorded; the
// recorded lines run through the Application and the Grid object on a copy of the starting
// grid, and the copy must end equal to the edited grid.
#include "tests/script/objects/object_fixture.h"

#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/values/value_codes.h"
#include "grid/grid_codes.h"
#include "grid/grid_commands.h"
#include "grid/grid_table_ops.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <map>
#include <random>

namespace objtest {
namespace {

using namespace gridedit;

// The Data menu's commands of a grid window.
constexpr unsigned kDataSort = 41072;
constexpr unsigned kDataGroup = 41073;
constexpr unsigned kDataFilter = 41081;
constexpr unsigned kDataJoin = 41074;

QRb Pair(int a, int b) {
    QRb args(a);
    args.append(QRb(b));
    return args;
}

const char* const kTexts[] = {"7", "abc",        "-3.5", "",    "two words", "1e3",
                              "0", "\"quoted\"", "x,y",  "ABC", "alpha",     "Beta"};

struct Random {
    std::mt19937 rng{20261219};
    std::string made; // what this round did, for failure messages
    void note(const std::string& what) { made += what + "\n"; }
    int pick(int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); }
    bool coin() { return pick(2) == 0; }
    const char* text() { return kTexts[pick(int(std::size(kTexts)))]; }
};

// Typing text into a cell: parsed by the column's type, stored through the set-cell message.
void Type(CqVanduGridDoc& doc, int column, int row, const std::string& text) {
    const CUGCell* shown = doc.GetCell(column, row);
    if (!shown) return;
    const CUGCell reference = *shown;
    CUGCell typed;
    typed.SetText(text);
    QRb value;
    if (doc.ParseCellText(&value, &typed, 0, &reference))
        doc.SetCellValue(value, column, row, true, false);
}

// The edits the grid's dialogs make: messages sent with their results.
void DialogEdit(CqVanduGridDoc& doc, Random& r) {
    const int rows = doc.GetRowCount();
    const int visible = doc.GetColCount(false);
    const int columns = doc.GetColCount(true);
    const int kind = r.pick(7);
    r.note("message edit " + std::to_string(kind));
    switch (kind) {
    case 0:
        if (rows > 0 && visible > 0) Type(doc, r.pick(visible), r.pick(rows), r.text());
        break;
    case 1:
        doc.SendMsg(emInsertRow, QRb(r.pick(rows + 1)));
        break;
    case 2:
        if (rows > 1) doc.SendMsg(emExchangeRows, Pair(r.pick(rows), r.pick(rows)));
        break;
    case 3:
        if (visible > 1) doc.SendMsg(emExchangeColumns, Pair(r.pick(visible), r.pick(visible)));
        break;
    case 4:
        if (r.coin() && columns < 9)
            doc.SendMsg(emInsertColumn, QRb(r.pick(columns + 1)));
        else if (columns > 3)
            doc.SendMsg(emDeleteColumn, QRb(r.pick(columns)));
        break;
    case 5: {
        QRb column = doc.m_rblColumns.getat(r.pick(columns));
        column.set(QRb("L" + std::to_string(r.pick(100))), colcode::Label);
        column.set(QRb(40 + r.pick(80)), colcode::Width);
        doc.SendMsg(emSetColumn, column);
        break;
    }
    default:
        if (r.coin()) {
            doc.SendMsg(emResize, Pair(rows + 1 + r.pick(3), -1));
        } else {
            QRb grid = doc.m_rbGrid;
            grid.set(QRb(16 + r.pick(20)), gridcode::RowHeight);
            doc.SendMsg(emGridProperties, grid);
        }
        break;
    }
}

// The options a user might tick in the table operation dialogs.
CqVanduTableOptions RandomOptions(Random& r) {
    CqVanduTableOptions o;
    if (r.pick(3) == 0) {
        // The choices the short statements stand for (their arguments left out).
        o.bCaseSensitive = false;
        o.sFilter = r.text();
        return o;
    }
    o.bCaseSensitive = r.coin();
    o.bEntireRow = r.pick(4) != 0;
    o.bEntireColumn = r.pick(4) != 0;
    o.bReverse = r.coin();
    o.bBlanksLast = r.coin();
    o.bDeleteRow = r.pick(3) != 0;
    o.bClear = !o.bDeleteRow;
    o.sFilter = r.text();
    o.bMatchEntireCell = r.coin();
    o.nJoinType = r.pick(3);
    o.bUpdate = r.coin();
    o.bOuter = r.coin();
    o.bAddColumns = r.coin();
    o.bIgnoreBlanks = r.coin();
    return o;
}

// Puts the current cell somewhere and, now and then, a block selection around it.
void Place(CqVanduCug& ctrl, CqVanduGridDoc& doc, Random& r) {
    const int visible = doc.GetColCount(false);
    const int rows = doc.GetRowCount();
    if (visible <= 0 || rows <= 0) return;
    const int col = r.pick(visible);
    const int row = r.pick(rows);
    ctrl.ClearSelections();
    ctrl.GotoCell(col, row);
    if (r.pick(3) == 0)
        ctrl.SelectRange(col, row, std::min(visible - 1, col + r.pick(3)),
                         std::min(rows - 1, row + r.pick(4)));
}

// One edit through the grid window: a command of its keys and menus, run when enabled.
void CommandEdit(CqVanduGridView& view, CqVanduGridDoc& doc, Random& r) {
    CqVanduCug* ctrl = view.GetGridCtrl();
    if (!ctrl) return;
    Place(*ctrl, doc, r);
    r.note("command edit at " + std::to_string(ctrl->GetCurrentCol()) + "," +
           std::to_string(ctrl->GetCurrentRow()));
    static const unsigned kEditing[] = {
        gridcmd::MoveLeft,     gridcmd::MoveRight,    gridcmd::MoveUp,       gridcmd::MoveDown,
        gridcmd::InsertRow,    gridcmd::DeleteRows,   gridcmd::AppendRow,    gridcmd::TruncateRow,
        gridcmd::InsertColumn, gridcmd::DeleteColumn, gridcmd::AppendColumn, gridcmd::RemoveColumn,
        gridcmd::ClearCells};
    switch (r.pick(6)) {
    case 0:
    case 1:
        // A cell typed into the control (the view's data source parses and sends it).
        if (ctrl->GetCurrentCol() >= 0 && ctrl->GetCurrentRow() >= 0)
            ctrl->QuickSetText(ctrl->GetCurrentCol(), ctrl->GetCurrentRow(), r.text());
        break;
    case 2:
    case 3: {
        const unsigned id = kEditing[r.pick(int(std::size(kEditing)))];
        // Keep a few columns for the other edits to work on.
        if ((id == gridcmd::DeleteColumn || id == gridcmd::RemoveColumn) &&
            doc.GetColCount(false) <= 2)
            break;
        // Clearing a block records one line for the whole block (the first cell's), which
        // cannot replay the rest: the oracle clears the current cell alone.
        if (id == gridcmd::ClearCells) ctrl->ClearSelections();
        r.note("  command " + std::to_string(id));
        view.RunCommand(id);
        break;
    }
    default: {
        const CqVanduTableOptions o = RandomOptions(r);
        const int key = r.pick(doc.GetColCount(true) + 1);
        auto& dialogs = CqVanduTableDialogs::Instance();
        dialogs.sort = [&](CqVanduSortDlgModel& m) { return (m.m_opt = o, true); };
        dialogs.group = [&](CqVanduCollateDlgModel& m) { return (m.m_opt = o, true); };
        dialogs.filter = dialogs.group;
        dialogs.join = [&](CqVanduJoinDlgModel& m) {
            m.m_opt = o;
            m.SetFrom(0);
            if (!m.KeyList().empty()) m.m_nKey = key % int(m.KeyList().size());
            return m.m_nFrom >= 0;
        };
        static const unsigned kData[] = {kDataSort, kDataGroup, kDataFilter, kDataJoin, kDataJoin};
        const unsigned id = kData[r.pick(int(std::size(kData)))];
        r.note("  data command " + std::to_string(id) + " entire row " +
               std::to_string(o.bEntireRow) + " entire column " + std::to_string(o.bEntireColumn) +
               " join type " + std::to_string(o.nJoinType));
        view.RunCommand(id);
        break;
    }
    }
    ctrl->ClearSelections();
}

std::vector<std::string>& Recorded() {
    static std::vector<std::string> lines;
    return lines;
}
void Capture(const char* line) {
    if (CqVanduState::IsSet(CqVanduState::esUndoRedo | CqVanduState::esNoRecord)) return;
    Recorded().push_back(line ? line : "");
}

TEST_F(ObjectModel, RecordedEditsReplayedThroughTheApplicationGiveTheSameGrid) {
    auto& agents = CqVanduAgentManager::Instance();
    const auto saved = agents.pfnCommand;
    agents.pfnCommand = Capture;
    auto& dialogs = CqVanduTableDialogs::Instance();
    Random r;
    // How often each table operation and column move was replayed by its own statement.
    std::map<std::string, int> replayed;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CqVanduGridDoc* edited = NewShownGrid("edited");
        CqVanduGridDoc* copy = NewShownGrid("copy");
        // The grid joins read from: the fixture grid with a few cells of its own.
        CqVanduGridDoc* source = NewShownGrid("source");
        ASSERT_TRUE(edited && copy && source);
        for (int i = 0; i < 3; ++i)
            Type(*source, r.pick(source->GetColCount(false)), r.pick(source->GetRowCount()),
                 r.text());
        dialogs.openGrids = [=] { return std::vector<CqVanduGridDoc*>{edited, source}; };
        CqVanduGridView* view = ViewOf(edited);
        ASSERT_NE(view, nullptr);
        Recorded().clear();
        r.made.clear();
        const int edits = 1 + r.pick(8);
        for (int i = 0; i < edits; ++i) {
            if (r.coin()) {
                CommandEdit(*view, *edited, r);
            } else {
                DialogEdit(*edited, r);
            }
        }
        std::string script;
        for (const std::string& line : Recorded()) {
            script += line + "\n";
            for (const char* statement : {"Grid.Sort ", "Grid.Group ", "Grid.Filter ", "Grid.Join ",
                                          "Grid.Columns.Exchange "})
                if (line.rfind(statement, 0) == 0) ++replayed[statement];
        }
        std::string failure;
        {
            CqVanduState quiet(CqVanduState::esNoRecord);
            failure = Run(script, copy);
        }
        EXPECT_EQ(failure, "") << script << "\nmade\n" << r.made;
        const gridtest::GridState want = gridtest::StateOf(*edited);
        const gridtest::GridState got = gridtest::StateOf(*copy);
        EXPECT_TRUE(got == want) << script << "\nmade\n"
                                 << r.made << "\ngot\n"
                                 << gridtest::Describe(got) << "\nwanted\n"
                                 << gridtest::Describe(want);
        for (CqVanduGridDoc* doc : {edited, copy, source})
            doc->OnCloseDocument();
        if (HasFailure()) break;
    }
    dialogs.Reset();
    agents.pfnCommand = saved;
    // The random rounds did reach each of them.
    for (const char* statement :
         {"Grid.Sort ", "Grid.Group ", "Grid.Filter ", "Grid.Join ", "Grid.Columns.Exchange "})
        EXPECT_GT(replayed[statement], 0) << statement;
}

} // namespace
} // namespace objtest
