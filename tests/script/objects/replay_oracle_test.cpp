// The replay oracle over the object model: random edits made the way the grid's commands make
// them (typed cells, rows and columns inserted, deleted and moved, column and grid properties)
// are recorded, the recorded lines run through the Application and the Grid object on a copy of
// the starting grid, and the copy must end equal to the edited grid.
#include "tests/script/objects/object_fixture.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/values/value_codes.h"
#include "grid/grid_codes.h"

#include <random>

namespace objtest {
namespace {

using namespace gridedit;

QRb Pair(int a, int b) {
    QRb args(a);
    args.append(QRb(b));
    return args;
}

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

void RandomEdit(CqVanduGridDoc& doc, std::mt19937& rng) {
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    const int rows = doc.GetRowCount();
    const int visible = doc.GetColCount(false);
    const int columns = doc.GetColCount(true);
    static const char* const texts[] = {"7",   "abc", "-3.5",       "",   "two words",
                                        "1e3", "0",   "\"quoted\"", "x,y"};
    switch (pick(10)) {
    case 0:
    case 1:
    case 2:
        if (rows > 0 && visible > 0)
            Type(doc, pick(visible), pick(rows), texts[pick(std::size(texts))]);
        break;
    case 3:
        doc.SendMsg(emInsertRow, QRb(pick(rows + 1)));
        break;
    case 4:
        if (rows > 1) doc.SendMsg(emDeleteRow, QRb(pick(rows)));
        break;
    case 5:
        if (rows > 1) doc.SendMsg(emExchangeRows, Pair(pick(rows), pick(rows)));
        break;
    case 6:
        if (visible > 1) doc.SendMsg(emExchangeColumns, Pair(pick(visible), pick(visible)));
        break;
    case 7:
        if (pick(2) == 0 && columns < 9)
            doc.SendMsg(emInsertColumn, QRb(pick(columns + 1)));
        else if (columns > 3)
            doc.SendMsg(emDeleteColumn, QRb(pick(columns)));
        break;
    case 8: {
        QRb column = doc.m_rblColumns.getat(pick(columns));
        column.set(QRb("L" + std::to_string(pick(100))), colcode::Label);
        column.set(QRb(40 + pick(80)), colcode::Width);
        doc.SendMsg(emSetColumn, column);
        break;
    }
    default:
        if (pick(2) == 0) {
            doc.SendMsg(emResize, Pair(rows + 1 + pick(3), -1));
        } else {
            QRb grid = doc.m_rbGrid;
            grid.set(QRb(16 + pick(20)), gridcode::RowHeight);
            doc.SendMsg(emGridProperties, grid);
        }
        break;
    }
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
    std::mt19937 rng(20261219);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CqVanduGridDoc* edited = NewGrid("edited");
        CqVanduGridDoc* copy = NewGrid("copy");
        ASSERT_TRUE(edited && copy);
        Recorded().clear();
        const int edits = 1 + int(rng() % 8u);
        for (int i = 0; i < edits; ++i)
            RandomEdit(*edited, rng);
        std::string script;
        for (const std::string& line : Recorded())
            script += line + "\n";
        std::string failure;
        {
            CqVanduState quiet(CqVanduState::esNoRecord);
            failure = Run(script, copy);
        }
        EXPECT_EQ(failure, "") << script;
        const gridtest::GridState want = gridtest::StateOf(*edited);
        const gridtest::GridState got = gridtest::StateOf(*copy);
        EXPECT_TRUE(got == want) << script << "\ngot\n"
                                 << gridtest::Describe(got) << "\nwanted\n"
                                 << gridtest::Describe(want);
        edited->OnCloseDocument();
        copy->OnCloseDocument();
        if (HasFailure()) break;
    }
    agents.pfnCommand = saved;
}

} // namespace
} // namespace objtest
