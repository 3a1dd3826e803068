// The ten edit messages: each change is done, undone and redone on the typed fixture grid, with
// the lines it records; the recorded lines replayed through the VBScript interpreter on a copy
// of the starting grid make the same grid. Also the resize rules, refused values, the modified
// flag with its save point, and the cell-line forms.
#include "grid_fixture.h"
#include "replay_host.h"

#include "core/services/CqVanduCmdPipe.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "grid/grid_lists.h"

#include <functional>
#include <memory>

namespace {

using namespace gridtest;

QRb Longs(std::initializer_list<int> values) {
    QRb out;
    for (int v : values)
        out.append(QRb(v));
    return out;
}

struct MessageCase {
    const char* name;
    std::function<bool(CqVanduGridDoc&)> edit;
    std::vector<std::string> lines;
    std::function<void(CqVanduGridDoc&)> check;
};

// A grid document whose save writes nothing: the tests only need the save point.
class SavedGridDoc : public CqVanduGridDoc {
public:
    bool OnSaveDocument(const std::string&) override {
        SetModifiedFlag(false);
        return true;
    }
};

std::string CellText(CqVanduGridDoc& doc, int column, int row) {
    return static_cast<std::string>(doc.GetCellValue(column, row, true));
}

std::vector<MessageCase> Cases() {
    return {
        {"set a text cell",
         [](CqVanduGridDoc& d) { return d.SendSetCell(Text("Zoë \"q\""), 0, 1); },
         {"Grid.Cell(1, 2) = \"Zoë \"\"q\"\"\""},
         [](CqVanduGridDoc& d) { EXPECT_EQ(CellText(d, 0, 1), "Zoë \"q\""); }},
        {"set a number cell from text",
         [](CqVanduGridDoc& d) { return d.SendSetCell(Text("42"), 1, 0); },
         {"Grid.Cell(2, 1) = \"42\""},
         [](CqVanduGridDoc& d) { EXPECT_EQ(d.GetCellValue(1, 0, false).type(), RTLONG); }},
        {"set a currency cell",
         [](CqVanduGridDoc& d) { return d.SendSetCell(Text("7.25"), 2, 3); },
         {"Grid.Cell(3, 4) = \"$7.25\""},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(static_cast<long>(d.GetCellValue(2, 3, false)), 72500);
         }},
        {"set a check box and empty a cell",
         [](CqVanduGridDoc& d) {
             return d.SendSetCell(QRb(true), 4, 1) && d.SendSetCell(QRb(), 0, 0);
         },
         {"Grid.Cell(5, 2) = True", "Set Grid.Cell(1, 1)=Nothing"},
         [](CqVanduGridDoc& d) { EXPECT_TRUE(d.GetCellValue(0, 0, false).isvoid()); }},
        {"delete two rows",
         [](CqVanduGridDoc& d) { return d.SendMsg(1, QRb(1)) && d.SendMsg(1, QRb(1)); },
         {"Grid.Rows.Remove 2", "Grid.Rows.Remove 2"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.GetRowCount(), 2);
             EXPECT_EQ(CellText(d, 0, 1), "delta");
         }},
        {"insert two rows, one after the last with values",
         [](CqVanduGridDoc& d) {
             QRb values = Longs({4});
             values.append(Text("omega"));
             values.append(QRb(99));
             return d.SendMsg(2, Longs({1})) && d.SendMsg(2, Longs({1})) && d.SendMsg(2, values);
         },
         {"Grid.Rows.Add App.Utility.Properties, 2", "Grid.Rows.Add App.Utility.Properties, 2",
          "Set propRow=App.Utility.Properties: propRow.String(vbLf) = \"5005\" & vbLf & "
          "\"omega\" & vbLf & \"5010\" & vbLf & \"99\" & vbLf & \"5014\" & vbLf & \"5014\" & "
          "vbLf & \"5014\" & vbLf & \"5014\" & vbLf & \"\"",
          "Grid.Rows.Add propRow, 5"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.GetRowCount(), 7);
             EXPECT_EQ(d.GetRow(1).length(), colcode::Label); // padded to the column count
             EXPECT_EQ(CellText(d, 0, 4), "omega");
         }},
        {"append a row",
         [](CqVanduGridDoc& d) { return d.SendMsg(2, Longs({4})); },
         {"Grid.NumRows = 5"},
         [](CqVanduGridDoc& d) { EXPECT_EQ(d.GetRowCount(), 5); }},
        {"exchange rows",
         [](CqVanduGridDoc& d) {
             return d.SendMsg(3, Longs({0, 3}));
         },
         {"Grid.Rows.Exchange 1, 4"},
         [](CqVanduGridDoc& d) { EXPECT_EQ(CellText(d, 0, 0), "delta"); }},
        {"delete a column",
         [](CqVanduGridDoc& d) { return d.SendMsg(4, QRb(1)); },
         {"Grid.Columns.Remove 2"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.GetColCount(true), 5);
             EXPECT_EQ(d.ListPosFromLabel("Qty"), -1);
         }},
        {"insert a column",
         [](CqVanduGridDoc& d) { return d.SendMsg(5, QRb(2)); },
         {"Set propCol=App.Utility.Properties", "Grid.Columns.Add propCol, 2"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.ListPosFromLabel("Col3"), 2);
             EXPECT_TRUE(d.GetCellValue(2, 0, false).isvoid());
         }},
        {"exchange columns",
         [](CqVanduGridDoc& d) {
             return d.SendMsg(6, Longs({0, 1}));
         },
         {"Grid.Columns.Exchange 2, 1"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.ListPosFromLabel("Qty"), 0);
             EXPECT_EQ(CellText(d, 0, 2), "20"); // the values went with their column
         }},
        {"move a column past the hidden one",
         [](CqVanduGridDoc& d) {
             return d.SendMsg(6, Longs({0, 2})) && d.SendMsg(6, Longs({2, 4}));
         },
         {"Grid.Columns.Exchange 4, 1", "Grid.Columns.Exchange 6, 4"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.ListPosFromLabel("Name"), 5);
             EXPECT_EQ(CellText(d, 4, 0), "alpha");
         }},
        {"set a column's properties",
         [](CqVanduGridDoc& d) {
             QRb column = d.m_rblColumns.getat(1);
             column.set(QRb("Amount"), colcode::Label);
             column.set(QRb(120), colcode::Width);
             return d.SendMsg(7, column);
         },
         {"Set col = Grid.Columns(2)", "col(6) = \"Amount\" 'Label", "col(76) = 120 'Width",
          "Grid.Columns.Assign 2, col"},
         [](CqVanduGridDoc& d) { EXPECT_EQ(d.GridColFromLabel("amount"), 1); }},
        {"append rows by resizing",
         [](CqVanduGridDoc& d) {
             return d.SendMsg(8, Longs({6, -1}));
         },
         {"Grid.NumRows = 6"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(d.GetRowCount(), colcode::Label);
             EXPECT_TRUE(d.GetCellValue(0, 5, false).isvoid());
         }},
        {"replace the grid properties",
         [](CqVanduGridDoc& d) {
             QRb grid = d.m_rbGrid;
             grid.set(QRb(25), gridcode::RowHeight);
             grid.set(QRb(0), gridcode::Watermark);
             return d.SendMsg(9, grid);
         },
         {"Set propGrid = Grid.Properties", "propGrid(72) = 25 'Row height",
          "propGrid(291) = False 'Watermark", "Set Grid.Properties = propGrid"},
         [](CqVanduGridDoc& d) {
             EXPECT_EQ(static_cast<int>(d.m_rbGrid.find(gridcode::RowHeight)), 25);
         }},
    };
}

struct EditMessages : GridTest {};

TEST_F(EditMessages, DoUndoRedoRecordAndReplayEveryMessage) {
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        const GridState before = StateOf(doc);

        ASSERT_TRUE(c.edit(doc));
        const GridState after = StateOf(doc);
        EXPECT_EQ(Lines(), c.lines);
        c.check(doc);
        EXPECT_TRUE(doc.IsModified());

        const std::vector<std::string> recorded = Lines();
        Lines().clear();
        while (doc.GetCmdPipe()->undoavail())
            doc.Undo();
        EXPECT_TRUE(StateOf(doc) == before) << Describe(StateOf(doc));
        EXPECT_FALSE(doc.IsModified());
        while (doc.GetCmdPipe()->redoavail())
            doc.Redo();
        EXPECT_TRUE(StateOf(doc) == after) << Describe(StateOf(doc));
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(Lines().empty()) << "undo and redo record nothing";

        CqVanduGridDoc copy;
        FillTypedGrid(copy);
        EXPECT_EQ(Replay(copy, recorded), "");
        EXPECT_TRUE(StateOf(copy) == after) << Describe(StateOf(copy)) << "\nwanted\n"
                                            << Describe(after);
    }
}

TEST_F(EditMessages, UndoOfACellRestoresItsValueAndTypeExactly) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    // The old value 0 is a long; the bag keeps it as such, not as text.
    ASSERT_TRUE(doc.SendSetCell(Text("17"), 1, 0));
    doc.Undo();
    const QRb restored = doc.GetCellValue(1, 0, false);
    EXPECT_EQ(restored.type(), RTLONG);
    EXPECT_EQ(static_cast<int>(restored), 0);
    doc.Redo();
    EXPECT_EQ(static_cast<int>(doc.GetCellValue(1, 0, false)), 17);
}

TEST_F(EditMessages, ResizeGrowingRowsUndoesShrinkingOrColumnsClearTheHistory) {
    struct Case {
        int rows, columns;
        bool undoable;
    } cases[] = {{10, -1, true}, {2, -1, false}, {-1, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        ASSERT_TRUE(doc.SendSetCell(Text("x"), 0, 0));
        ASSERT_TRUE(doc.SendMsg(8, Longs({c.rows, c.columns})));
        EXPECT_EQ(doc.GetCmdPipe()->undoavail(), c.undoable);
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST_F(EditMessages, ResizingTo30ColumnsLabelsTheNewOnes27To30) {
    CqVanduGridDoc doc;
    doc.NormaliseDimensions(false);
    doc.RefreshGrid(false, true, true, false);
    ASSERT_TRUE(doc.SendMsg(8, Longs({-1, 30})));
    EXPECT_EQ(doc.GetColCount(false), 30);
    for (int i = 26; i < 30; ++i)
        EXPECT_EQ(doc.ListPosFromLabel(std::to_string(i + 1)), i);
    // The new columns are recorded, and the lines make the same grid again.
    CqVanduGridDoc copy;
    copy.NormaliseDimensions(false);
    copy.RefreshGrid(false, true, true, false);
    EXPECT_EQ(Replay(copy, Lines()), "");
    EXPECT_TRUE(StateOf(copy) == StateOf(doc)) << Describe(StateOf(copy));
}

// The column count of a resize is of visible columns: the hidden "Note" is neither counted nor
// removed, and its cells stay with it.
TEST_F(EditMessages, ResizingColumnsCountsAndRemovesOnlyVisibleColumns) {
    struct Case {
        int columns;
        std::vector<std::string> labels;
    } cases[] = {
        {6, {"Name", "Qty", "Note", "Price", "Data", "Ok", "F"}},
        {4, {"Name", "Qty", "Note", "Price", "Data"}},
        {2, {"Name", "Qty", "Note"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        ASSERT_TRUE(doc.SendMsg(8, Longs({-1, c.columns})));
        EXPECT_EQ(doc.GetColCount(false), c.columns);
        std::vector<std::string> labels;
        for (int i = 0; i < doc.GetColCount(true); ++i)
            labels.push_back(
                gridlists::CodeText(doc.m_rblColumns.getatk(i).getrb(), colcode::Label));
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(rbstring(doc.GetRow(3).nth(2).getrb()), "note 3");
        // The recorded lines make the same grid again.
        const std::vector<std::string> recorded = Lines();
        CqVanduGridDoc copy;
        FillTypedGrid(copy);
        EXPECT_EQ(Replay(copy, recorded), "");
        EXPECT_TRUE(StateOf(copy) == StateOf(doc)) << Describe(StateOf(copy));
    }
}

TEST_F(EditMessages, AValueTheColumnCannotHoldIsRefusedAndTheCellKeepsItsValue) {
    struct Case {
        int column;
        QRb value;
        const char* message;
    } cases[] = {
        {1, Text("twelve"), "Could not set value."},
        {2, Text("12 dollars"), "Could not set value."},
        {3, Text("[ZZ"), "Binary format error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        Errors().clear();
        const QRb old = doc.GetCellValue(c.column, 1, false);
        EXPECT_FALSE(doc.SendSetCell(c.value, c.column, 1));
        EXPECT_TRUE(doc.GetCellValue(c.column, 1, false) == old);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
        EXPECT_TRUE(Lines().empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(doc.GetCmdPipe()->undoavail());
    }
}

TEST_F(EditMessages, MessagesOutsideTheGridChangeNothing) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    const GridState before = StateOf(doc);
    EXPECT_FALSE(doc.SendSetCell(Text("x"), -1, 0)); // a heading
    EXPECT_FALSE(doc.SendSetCell(Text("x"), 0, 4));  // past the last row
    EXPECT_FALSE(doc.SendMsg(1, QRb(9)));
    EXPECT_FALSE(doc.SendMsg(3, Longs({0, 7})));
    EXPECT_FALSE(doc.SendMsg(6, Longs({0, 5}))); // five visible columns
    EXPECT_FALSE(doc.SendMsg(10, QRb(0)));
    EXPECT_TRUE(StateOf(doc) == before);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(EditMessages, ResizeBeyondTheCellLimitIsRefusedWithAMessage) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    EXPECT_FALSE(doc.SendMsg(8, Longs({2000000000, -1})));
    EXPECT_EQ(doc.GetRowCount(), 4);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("exceeds the limit"), std::string::npos);
}

TEST_F(EditMessages, TheModifiedFlagFollowsTheSavePoint) {
    SavedGridDoc doc;
    FillTypedGrid(doc);
    const std::string path = ::testing::TempDir() + "/savepoint.qvg";
    ASSERT_TRUE(doc.SendSetCell(Text("one"), 0, 0));
    ASSERT_TRUE(doc.DoSave(path, true));
    EXPECT_FALSE(doc.IsModified());
    doc.Undo(); // back before the save: the grid differs from its file
    EXPECT_TRUE(doc.IsModified());
    doc.Redo(); // the saved state again
    EXPECT_FALSE(doc.IsModified());
    // An edit after undoing past the save point makes the saved state unreachable.
    doc.Undo();
    ASSERT_TRUE(doc.SendSetCell(Text("two"), 0, 0));
    doc.Undo();
    EXPECT_TRUE(doc.IsModified());
    doc.Redo(); // the new edit's state, which holds "two" where the file holds "one"
    EXPECT_TRUE(doc.IsModified());
    // Reloaded: the lists are replaced, the history cleared and the grid equals its file again.
    doc.RefreshGrid(false, true, true, false);
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.SendSetCell(Text("three"), 0, 0));
    doc.Undo();
    EXPECT_FALSE(doc.IsModified());
}

// Past the bound of the undo history the saved state is still told apart: saved where the
// history now begins, undoing back to it gives an unmodified grid; saved before the steps that
// were forgotten, no state of the history is it.
TEST_F(EditMessages, TheSavePointHoldsPastTheBoundOfTheHistory) {
    CqVanduCmdPipe::SetHistoryLimit(2);
    SavedGridDoc doc;
    FillTypedGrid(doc);
    const std::string path = ::testing::TempDir() + "/bounded.qvg";
    ASSERT_TRUE(doc.SendSetCell(Text("one"), 0, 0));
    ASSERT_TRUE(doc.DoSave(path, true));
    ASSERT_TRUE(doc.SendSetCell(Text("two"), 0, 0));
    ASSERT_TRUE(doc.SendSetCell(Text("three"), 0, 0));
    EXPECT_EQ(doc.GetCmdPipe()->historysize(), 2);
    doc.Undo();
    doc.Undo();
    EXPECT_FALSE(doc.GetCmdPipe()->undoavail());
    EXPECT_EQ(static_cast<std::string>(doc.GetCellValue(0, 0, false)), "one");
    EXPECT_FALSE(doc.IsModified());
    doc.Redo();
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.SendSetCell(Text("four"), 0, 0));
    ASSERT_TRUE(doc.SendSetCell(Text("five"), 0, 0)); // "one" can no longer come back
    doc.Undo();
    doc.Undo();
    EXPECT_FALSE(doc.GetCmdPipe()->undoavail());
    EXPECT_EQ(static_cast<std::string>(doc.GetCellValue(0, 0, false)), "two");
    EXPECT_TRUE(doc.IsModified());
    CqVanduCmdPipe::SetHistoryLimit(0);
}

TEST_F(EditMessages, NothingIsRecordedWhileLoadingForOleOrForANewGridByType) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        doc.m_bCreatedForOle = which == 0;
        std::unique_ptr<CqLoadingTracker> loading(which == 1 ? new CqLoadingTracker : nullptr);
        CqVanduState byType(which == 2 ? CqVanduState::esNewDocByType : 0);
        ASSERT_TRUE(doc.SendSetCell(Text("quiet"), 0, 0));
        ASSERT_TRUE(doc.SendMsg(4, QRb(0)));
        EXPECT_TRUE(Lines().empty());
    }
}

TEST(CellLines, EveryFormOfTheRecordedCellLine) {
    struct Case {
        int column;
        long row;
        short code;
        std::string text, line;
    } cases[] = {
        {0, 0, RTVOID, "", "Set Grid.Cell(1, 1)=Nothing"},
        {1, 2, RTBOOL, "1", "Grid.Cell(2, 3) = True"},
        {1, 2, RTBOOL, "0", "Grid.Cell(2, 3) = False"},
        {2, 0, 7, "'$Cell",
         "Set prop=App.Utility.Properties: prop(7)=\"'$Cell\": Set Grid.Cell(3, 1)=prop"},
        {0, 9, RTSTR, "a\"b", "Grid.Cell(1, 10) = \"a\"\"b\""},
        {0, 0, RTSTR, std::string(65535, 'x'),
         "Grid.Cell(1, 1) = \"" + std::string(65535, 'x') + "\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VanduHelperVbsSetCell(c.column, c.row, c.code, c.text), c.line);
    EXPECT_NE(VanduHelperVbsSetCell(0, 0, RTSTR, std::string(65536, 'x')).find("<oversized>"),
              std::string::npos);
}

} // namespace
