// The grid view and its data source (offscreen): the control is made once, cells are typed and
// cleared through the edit messages, the sample grid is shown (screenshot) and printed to PDF
// with the page count the layout predicts; the editing commands with their enabling rules, the
// memo editor, go-to and the grid properties dialog.
#include "grid_fixture.h"
#include "replay_host.h"

#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduAgent.h"
#include "grid/CqVanduGridDataSource.h"
#include "grid/CqVanduGridView.h"
#include "grid/dialogs/CqVanduGotoDlg.h"
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"
#include "grid/dialogs/CqVanduMemoEditDlg.h"
#include "grid/grid_commands.h"
#include "grid/grid_lists.h"
#include "grid/grid_menu.h"
#include "grid/grid_registration.h"
#include "platform/com/dispatch_object.h"
#include "platform/fw/archive.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "platform/fw/print_setup.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMultiSelect.h"
#include "platform/gridkit/ug_defs.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>
#include <set>

namespace {

using namespace gridtest;

// Runs fill on the next modal dialog as soon as it shows, then accepts or rejects it.
struct DialogStep {
    std::function<void(QDialog*)> fill;
    bool accept;
};

void PollDialog(const std::shared_ptr<DialogStep>& step) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
        QTimer::singleShot(5, [step] { PollDialog(step); });
        return;
    }
    step->fill(dialog);
    step->accept ? dialog->accept() : dialog->reject();
}

void OnNextDialog(std::function<void(QDialog*)> fill, bool accept) {
    auto step = std::make_shared<DialogStep>(DialogStep{std::move(fill), accept});
    QTimer::singleShot(0, [step] { PollDialog(step); });
}

struct GridView : GridTest {
    GridView() {
        FillTypedGrid(doc);
        doc.AddView(&view);
        view.resize(900, 500);
        view.OnInitialUpdate();
        ctrl = view.GetGridCtrl();
    }
    ~GridView() override { doc.RemoveView(&view); }

    bool Enabled(unsigned id) {
        CCmdUI ui(id);
        ui.DoUpdate(&doc, true);
        return ui.IsEnabled();
    }
    void Run(unsigned id) { ASSERT_TRUE(doc.RouteCommand(id)); }
    std::string Cell(int col, int row) {
        return rbstring(doc.GetCellValue(col, row, false).getrb());
    }

    CqVanduGridDoc doc;
    CqVanduGridView view;
    CqVanduCug* ctrl = nullptr;
};

TEST_F(GridView, TheControlIsMadeOnceAndServesTheDocumentsCells) {
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(doc.GetGridCtrl(), ctrl);
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetGridCtrl(), ctrl);
    EXPECT_EQ(view.findChildren<CqVanduCug*>().size(), 1);
    EXPECT_EQ(ctrl->GetNumberCols(), 5); // the hidden column is not shown
    EXPECT_EQ(ctrl->QuickGetText(0, 1), "beta");

    // Typing: parsed by the column's type, one undoable edit; the same value makes no edit.
    EXPECT_EQ(ctrl->QuickSetText(1, 0, "77"), 0);
    EXPECT_EQ(static_cast<int>(doc.GetCellValue(1, 0, false)), 77);
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 1);
    EXPECT_EQ(ctrl->QuickSetText(1, 0, "77"), 0);
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 1);
    EXPECT_NE(ctrl->QuickSetText(1, 0, "seven"), 0); // refused, the value stays
    EXPECT_EQ(static_cast<int>(doc.GetCellValue(1, 0, false)), 77);

    // Clearing: an edit for a filled cell, none for an empty one.
    CqVanduGridDataSource source(&doc);
    EXPECT_EQ(source.DeleteCell(0, 2), 0);
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 2);
    EXPECT_EQ(source.DeleteCell(0, 2), 0);
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 2);
    // Typing into the emptied cell stores the text (read by the column's type), as one more edit.
    EXPECT_EQ(ctrl->QuickSetText(0, 2, "again"), 0);
    EXPECT_EQ(Cell(0, 2), "again");
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), 3);

    // Finding over the shown texts.
    int col = -1;
    long row = -1;
    EXPECT_EQ(source.FindFirst("delta", &col, &row, UG_FIND_ALLCOLUMNS), 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 3);
}

// The yes/no column "Ok" is grid column 4: its cells are the kit's check boxes, and a toggle is
// one undoable, recorded edit that stores a boolean whatever the cell held; until the user
// toggles, a value read from a source stays exactly as it is.
TEST_F(GridView, YesNoCellsAreCheckBoxesWhoseTogglesAreUndoableEdits) {
    constexpr int kOk = 4;
    const struct {
        const char* name;
        QRb start;
        bool shownOn;
    } cases[] = {
        {"true", QRb(true), true},
        {"empty", Void(), false},
        {"a number another source kept in the column", QRb(5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.SetCellValue(c.start, kOk, 1, false, true));
        doc.GetCmdPipe()->reset();
        Lines().clear();
        ctrl->RedrawAll();
        CUGCell cell;
        ctrl->GetCell(kOk, 1, &cell);
        EXPECT_EQ(cell.GetCellType(), UGCT_CHECKBOX);
        EXPECT_EQ(cell.GetBool(), c.shownOn);

        // Moving there, Enter, F2 and typing change nothing.
        ctrl->GotoCell(kOk, 1);
        QWidget* area = ctrl->GetGridArea();
        for (int key : {int(Qt::Key_F2), int('x')}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == 'x' ? "x" : "");
            QApplication::sendEvent(area, &press);
        }
        EXPECT_FALSE(ctrl->IsEditing());
        EXPECT_EQ(doc.GetCellValue(kOk, 1, false), c.start);

        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(area, &space);
        const QRb toggled = doc.GetCellValue(kOk, 1, false);
        ASSERT_FALSE(toggled.isempty());
        EXPECT_EQ(toggled.getrb()->restype, RTBOOL);
        EXPECT_EQ(static_cast<int>(toggled), c.shownOn ? 0 : 1);
        EXPECT_EQ(doc.GetCmdPipe()->undocount(), 1);
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0], c.shownOn ? "Grid.Cell(5, 2) = False" : "Grid.Cell(5, 2) = True");

        Run(gridcmd::Undo);
        EXPECT_EQ(doc.GetCellValue(kOk, 1, false), c.start);
        EXPECT_EQ(doc.GetCellValue(kOk, 1, false).getrb()->restype, c.start.getrb()->restype);
    }
}

TEST(GridViewSample, TheSampleGridIsShownAndPrintsThePagesItsLayoutPredicts) {
    EnsureQApp();
    CqVanduGridDoc doc;
    CArchive ar(std::string(KELVO_TEST_DATA) + "/../samples/Sample.qvg", CArchive::load);
    doc.Serialize(ar);
    CqVanduGridView view;
    doc.AddView(&view);
    view.resize(640, 300);
    view.OnInitialUpdate();
    view.show();
    QApplication::processEvents();
    ASSERT_NE(view.GetGridCtrl(), nullptr);
    EXPECT_EQ(view.GetGridCtrl()->QuickGetText(0, 4), "Jupiter");
    EXPECT_EQ(view.GetGridCtrl()->GetColWidth(0), 110);

    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(view.grab().save(shots + "/grid-sample.png"));

    // Printing: 8 rows and 5 columns on a page of A4 fit one page; a page a tenth of that
    // height needs as many pages as rows of the layout asks.
    QTemporaryDir dir;
    for (const QPageSize& size :
         {QPageSize(QPageSize::A4), QPageSize(QSizeF(200, 20), QPageSize::Millimeter)}) {
        const QString path = dir.filePath("grid.pdf");
        int predicted = 0;
        {
            QPdfWriter pdf(path);
            pdf.setPageSize(size);
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            predicted = view.BeginPrinting(&pdf);
            ASSERT_TRUE(view.PrintAll(&pdf));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const int pages = bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                          bytes.count("/Type /Page ") + bytes.count("/Type /Page>");
        EXPECT_EQ(pages, predicted);
        EXPECT_GE(predicted, 1);
        if (size.id() != QPageSize::A4) {
            EXPECT_GT(predicted, 1);
        }
    }
    doc.RemoveView(&view);
}

// File > Print Setup keeps its choice: the next preview and print of a grid start from it (here
// a landscape page printed to a file), and an accepted print dialog keeps its choice again.
TEST_F(GridView, PrintAndPreviewStartFromThePrinterSetupKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.pdf");
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(path);
    chosen.setPageOrientation(QPageLayout::Landscape);
    AfxStorePrinterSetup(chosen);

    QPageLayout::Orientation previewed = QPageLayout::Portrait;
    OnNextDialog(
        [&previewed](QDialog* dialog) {
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog))
                previewed = preview->printer()->pageLayout().orientation();
        },
        false);
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(previewed, QPageLayout::Landscape);

    OnNextDialog([](QDialog*) {}, true);
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch box =
        QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")
            .match(QString::fromLatin1(file.readAll()));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble());

    QPrinter next;
    AfxLoadPrinterSetup(next);
    EXPECT_EQ(next.outputFileName(), path);
    EXPECT_EQ(next.pageLayout().orientation(), QPageLayout::Landscape);
    AfxStorePrinterSetup(QPrinter()); // the next test starts from Qt's default printer
}

// The row heading widens with the number of the last row and with the grid's font, so that every
// row number shows whole (a 5000-row grid showed "498" for 4983); it is never narrower than the
// kit's default.
TEST_F(GridView, TheRowHeadingShowsTheLastRowsNumberWhole) {
    struct Case {
        int rows;
        int fontHeight;
    };
    for (const Case c :
         {Case{4, 16}, Case{999, 16}, Case{1000, 16}, Case{10000, 16}, Case{10000, 32}}) {
        while (doc.m_rblRows.count() < c.rows)
            doc.m_rblRows.append(QRb(doc.m_rblRows.getat(0)));
        doc.m_rbGrid.set(QRb(c.fontHeight), gridcode::FontHeight);
        doc.RefreshGrid(true, true, true, false);
        ASSERT_EQ(ctrl->GetNumberRows(), c.rows);
        const int text =
            QFontMetrics(ctrl->GetDefFont()).horizontalAdvance(QString::number(c.rows));
        EXPECT_GE(ctrl->GetColWidth(-1), std::max(40, text + 8))
            << c.rows << " rows, font " << c.fontHeight;
    }
}

// The column headings are as high as a row once the rows are sized higher than the kit's
// heading (for a larger font), so that the labels are not cut; lower rows keep the kit's height.
TEST_F(GridView, TheColumnHeadingsAreAsHighAsARow) {
    const int kitHeight = ctrl->GetTH_Height();
    for (const int rowHeight : {12, 20, kitHeight, 40, 64}) {
        doc.m_rbGrid.set(QRb(rowHeight), gridcode::RowHeight);
        doc.RefreshGrid(true, true, true, false);
        EXPECT_EQ(ctrl->GetDefRowHeight(), rowHeight);
        EXPECT_EQ(ctrl->GetTH_Height(), std::max(kitHeight, rowHeight)) << rowHeight;
    }
}

// The print dialog's page range is what gets printed: pages 2 to 3 of a grid of several pages
// give a file of two pages.
TEST_F(GridView, PrintingPrintsThePagesTheDialogAsksFor) {
    while (doc.m_rblRows.count() < 300)
        doc.m_rblRows.append(QRb(doc.m_rblRows.getat(0)));
    doc.RefreshGrid(true, true, true, false);
    QTemporaryDir dir;
    const QString path = dir.filePath("range.pdf");
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(path);
    AfxStorePrinterSetup(chosen);
    ASSERT_GE(view.BeginPrinting(&chosen), 3);

    OnNextDialog(
        [](QDialog* dialog) {
            auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
            auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
            auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
            ASSERT_TRUE(range && from && to);
            range->setChecked(true);
            to->setValue(3);
            from->setValue(2);
        },
        true);
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page ") + bytes.count("/Type /Page>"),
              2);
    AfxStorePrinterSetup(QPrinter());
}

TEST_F(GridView, CommandsAreEnabledByTheirRules) {
    struct Case {
        unsigned id;
        int col;
        long row; // the current cell; -1 for none
        bool editing;
        bool enabled;
    } cases[] = {
        {gridcmd::MoveUp, 0, 0, false, false},        {gridcmd::MoveUp, 0, 1, false, true},
        {gridcmd::MoveDown, 0, 3, false, false},      {gridcmd::MoveDown, 0, 2, false, true},
        {gridcmd::MoveLeft, 0, 1, false, false},      {gridcmd::MoveLeft, 1, 1, false, true},
        {gridcmd::MoveRight, 4, 1, false, false},     {gridcmd::MoveRight, 3, 1, false, true},
        {gridcmd::MoveUp, 0, 1, true, false},         {gridcmd::SelectColumn, -1, -1, false, false},
        {gridcmd::SelectColumn, 1, 1, false, true},   {gridcmd::SelectColumn, 1, 1, true, false},
        {gridcmd::InsertRow, -1, -1, false, false},   {gridcmd::DeleteRows, 2, 2, false, true},
        {gridcmd::AppendRow, -1, -1, false, true},    {gridcmd::AppendRow, 0, 0, true, false},
        {gridcmd::InsertColumn, -1, -1, false, true}, {gridcmd::AutoResize, 0, 0, true, false},
        {gridcmd::EditMemo, 0, 0, false, true},       {gridcmd::EditMemo, -1, -1, false, false},
        {gridcmd::GoToCell, 0, 0, true, false},       {gridcmd::GridProperties, 0, 0, true, true},
        {gridcmd::SelectAll, -1, -1, false, true},    {gridcmd::Copy, 0, 0, true, true},
        {gridcmd::Undo, 0, 0, false, false},          {gridcmd::Redo, 0, 0, false, false},
        {gridcmd::Columns, 0, 0, false, true},        {gridcmd::Columns, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        if (c.row < 0)
            doc.ClearCurrentCell();
        else
            ctrl->GotoCell(c.col, c.row);
        if (c.editing) ctrl->StartEdit();
        EXPECT_EQ(Enabled(c.id), c.enabled)
            << c.id << " at " << c.col << "," << c.row << (c.editing ? " editing" : "");
        if (c.editing) ctrl->EditCancel();
    }
    ctrl->QuickSetText(0, 0, "changed");
    EXPECT_TRUE(Enabled(gridcmd::Undo));
    Run(gridcmd::Undo);
    EXPECT_TRUE(Enabled(gridcmd::Redo));
}

TEST_F(GridView, MovingInsertingAndDeletingGoThroughTheEditMessages) {
    ctrl->GotoCell(0, 1);
    Run(gridcmd::MoveUp);
    EXPECT_EQ(Cell(0, 0), "beta");
    EXPECT_EQ(ctrl->GetCurrentRow(), 0); // the current cell travels with the row
    Run(gridcmd::MoveRight);
    EXPECT_EQ(Cell(1, 0), "beta");
    EXPECT_EQ(ctrl->GetCurrentCol(), 1);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(Cell(0, 0), "alpha");

    // Insert Column before a column that follows the hidden one.
    ctrl->GotoCell(2, 0); // Price, list position 3
    Run(gridcmd::InsertColumn);
    EXPECT_EQ(doc.GetColCount(false), 6);
    EXPECT_NE(gridlists::CodeText(doc.m_rblColumns.getatk(3).getrb(), colcode::Label), "Price");
    EXPECT_EQ(gridlists::CodeText(doc.m_rblColumns.getatk(4).getrb(), colcode::Label), "Price");
    doc.Undo();

    // Rows of a selection drawn bottom block first: each once, undone one by one.
    ctrl->GotoCell(0, 0);
    ctrl->GetMultiSelect()->ClearAll();
    ctrl->GetMultiSelect()->AddCell(0, 3);
    ctrl->GetMultiSelect()->AddCell(1, 1);
    ctrl->GetMultiSelect()->StartBlock(0, 0);
    ctrl->GetMultiSelect()->EndBlock(2, 1);
    const int before = doc.GetCmdPipe()->undocount();
    Run(gridcmd::DeleteRows);
    EXPECT_EQ(doc.GetRowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "gamma");
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), before + 3);
    for (int i = 0; i < 3; ++i)
        doc.Undo();
    EXPECT_EQ(doc.GetRowCount(), 4);
    EXPECT_EQ(Cell(0, 3), "delta");

    Run(gridcmd::AppendRow);
    EXPECT_EQ(doc.GetRowCount(), 5);
    EXPECT_EQ(ctrl->GetCurrentRow(), 4);

    // Undo Enabled off stores 295 = 0; on again removes it.
    Run(gridcmd::UndoEnabled);
    EXPECT_EQ(gridlists::CodeInt(doc.m_rbGrid.getrb(), gridcode::Undo, -1), 0);
    EXPECT_FALSE(doc.GetCmdPipe()->isenabled());
    Run(gridcmd::UndoEnabled);
    EXPECT_EQ(rbfindcode(doc.m_rbGrid.getrb(), gridcode::Undo), nullptr);
    EXPECT_TRUE(doc.GetCmdPipe()->isenabled());
}

TEST_F(GridView, TheGridWindowsKeysRunTheirCommandsWhenEnabled) {
    ctrl->GotoCell(0, 1);
    EXPECT_TRUE(view.RunCommand(gridcmd::MoveDown));
    EXPECT_EQ(Cell(0, 2), "beta");
    ctrl->GotoCell(0, 0);
    EXPECT_FALSE(view.RunCommand(gridcmd::MoveUp)); // disabled on the first row
    EXPECT_EQ(Cell(0, 0), "alpha");
    const QList<QAction*> keys = view.actions();
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](QAction* a) {
        return a->shortcut() == QKeySequence(QStringLiteral("Alt+Up"));
    }));
}

// Every key a grid menu shows is a key of the grid window for that same command, except those
// the control keeps for itself and the program's own Find and Replace keys.
TEST_F(GridView, TheKeysTheMenusShowAreTheGridWindowsKeys) {
    const std::set<std::string> keptElsewhere = {"Del",        "Shift-Enter", "Shift-Space",
                                                 "Ctrl-Space", "Ctrl+A",      "Home",
                                                 "End",        "Ctrl+F",      "Ctrl+H"};
    std::map<std::string, unsigned> bound; // the view's keys, in the portable text form
    for (QAction* a : view.actions())
        if (!a->shortcut().isEmpty())
            bound[a->shortcut().toString(QKeySequence::PortableText).toStdString()] =
                a->data().toUInt();
    std::function<void(const GridMenu&)> check = [&](const GridMenu& menu) {
        for (const GridMenuItem& item : menu.items) {
            if (!item.text) continue;
            const std::string text = item.text;
            const size_t tab = text.find('\t');
            if (tab == std::string::npos) continue;
            const std::string key = text.substr(tab + 1);
            if (keptElsewhere.count(key)) continue;
            const std::string portable =
                ParseAccelerator(key).toString(QKeySequence::PortableText).toStdString();
            SCOPED_TRACE(text);
            ASSERT_TRUE(bound.count(portable)) << "no grid window key " << portable;
            EXPECT_EQ(bound[portable], item.id);
        }
        for (const GridMenu& sub : menu.submenus)
            check(sub);
    };
    for (const GridMenu& menu : GridMenus())
        check(menu);
}

// A script can give a grid without a current cell one: the row alone enters it in the first
// column, the column alone in the first row; a cell outside the grid is refused and changes
// nothing.
TEST_F(GridView, ScriptsSetTheCurrentRowAndColumnAlsoWithoutACurrentCell) {
    IDispatch* grid = doc.GetIDispatch(false);
    auto put = [grid](const char16_t* member, int value, HRESULT expected = S_OK) {
        const com::Variant v(std::int32_t{value});
        EXPECT_EQ(com::InvokeByName(grid, member, DISPATCH_PROPERTYPUT, {&v, 1}, nullptr),
                  expected);
    };
    struct Case {
        const char16_t* member;
        int value;
        int col;
        long row; // the current cell afterwards, 0-based
        HRESULT result = S_OK;
    } cases[] = {
        {u"CurrentRow", 3, 0, 2},
        {u"CurrentCol", 4, 3, 2},
        {u"CurrentRow", 99, 3, 2, DISP_E_EXCEPTION},
        {u"CurrentRow", -5, 3, 2, DISP_E_EXCEPTION},
        {u"CurrentCol", 0, 3, 2, DISP_E_EXCEPTION},
        {u"CurrentCol", 2, 1, 2},
    };
    for (bool rowFirst : {true, false}) {
        doc.ClearCurrentCell();
        put(rowFirst ? u"CurrentRow" : u"CurrentCol", 2);
        EXPECT_EQ(ctrl->GetCurrentCol(), rowFirst ? 0 : 1);
        EXPECT_EQ(ctrl->GetCurrentRow(), rowFirst ? 1 : 0);
    }
    doc.ClearCurrentCell();
    for (const Case& c : cases) {
        put(c.member, c.value, c.result);
        EXPECT_EQ(ctrl->GetCurrentCol(), c.col);
        EXPECT_EQ(ctrl->GetCurrentRow(), c.row);
    }
}

// A block copied and pasted elsewhere gives the same cells, also for texts with line ends,
// tabs or quotation marks, which must not spill into the cells around them.
TEST_F(GridView, CopiedCellsPasteBackAsTheyWere) {
    const std::vector<std::string> names = {"two\nlines", "tab\there", "\"quoted\"", "caf\xC3\xA9"};
    for (int r = 0; r < 4; ++r)
        ASSERT_TRUE(doc.SetCellValue(Text(names[r].c_str()), 0, r, false, true));
    for (int i = 0; i < 4; ++i)
        Run(gridcmd::AppendRow);
    const GridState before = StateOf(doc);
    Lines().clear();
    ctrl->GotoCell(0, 0);
    ctrl->SelectRange(0, 0, 1, 3);
    Run(gridcmd::Copy);
    ctrl->ClearSelections();
    ctrl->GotoCell(0, 4);
    Run(gridcmd::Paste);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(0, 4 + r), names[r]);
        EXPECT_EQ(doc.GetCellValue(1, 4 + r, false), doc.GetCellValue(1, r, false));
    }
    // Cut clears what it copied. The pasted and the cut cells are recorded: the lines make
    // the same grid from the one before.
    ctrl->GotoCell(1, 0);
    ctrl->SelectRange(1, 0, 1, 1);
    Run(gridcmd::Cut);
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "0\r\n10\r\n");
    const std::vector<std::string> recorded = Lines();
    CqVanduGridDoc copy;
    FillTypedGrid(copy);
    copy.m_rblRows = before.rows;
    copy.m_rbGrid = before.grid;
    copy.RefreshGrid(false, true, true, false);
    EXPECT_EQ(Replay(copy, recorded), "");
    EXPECT_TRUE(StateOf(copy) == StateOf(doc)) << Describe(StateOf(copy));
}

// The grid's colours and borders reach every data cell the control paints; a column's own
// colour goes on top of them.
TEST_F(GridView, GridColoursAndBordersReachTheCellsAndColumnColoursGoOnTop) {
    QRb properties = doc.m_rbGrid;
    properties.set(QRb(12), gridcode::BorderStyle);
    properties.set(QRb(0x0000FF), gridcode::BorderColor);
    properties.set(QRb(0x00FFFF), gridcode::Background);
    properties.set(QRb(0xFF0000), gridcode::TextColor);
    ASSERT_TRUE(doc.ApplyGridPropertiesFromDialog(properties));
    QRb price = doc.m_rblColumns.getat(3);
    price.set(QRb(0x00FF00), colcode::Color);
    ASSERT_TRUE(doc.SendMsg(7, price));
    const struct {
        int col;
        QColor back;
    } cases[] = {{0, QColor(Qt::yellow)}, {4, QColor(Qt::yellow)}, {2, QColor(Qt::green)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        CUGCell cell;
        ctrl->GetCell(c.col, 1, &cell);
        EXPECT_EQ(cell.GetBackColor(), c.back);
        EXPECT_EQ(cell.GetTextColor(), QColor(Qt::blue));
        EXPECT_EQ(cell.GetBorder(), 12);
        EXPECT_EQ(cell.GetBorderColor().color(), QColor(Qt::red));
    }
}

// Deleting a block of cells records lines that clear the same cells when they are run.
TEST_F(GridView, DeletingABlockRecordsLinesThatReplayIt) {
    ctrl->GotoCell(0, 0);
    ctrl->SelectRange(0, 1, 1, 2);
    Run(gridcmd::ClearCells);
    EXPECT_EQ(Cell(1, 2), "");
    const std::vector<std::string> recorded = Lines();
    CqVanduGridDoc copy;
    FillTypedGrid(copy);
    EXPECT_EQ(Replay(copy, recorded), "");
    EXPECT_TRUE(StateOf(copy) == StateOf(doc)) << Describe(StateOf(copy));
}

// Truncating from the last row keeps the current column.
TEST_F(GridView, TruncatingKeepsTheCurrentColumn) {
    for (long row : {3L, 1L}) {
        ctrl->GotoCell(2, row);
        Run(gridcmd::TruncateRow);
        EXPECT_EQ(ctrl->GetCurrentCol(), 2);
        EXPECT_EQ(ctrl->GetCurrentRow(), doc.GetRowCount() - 1);
    }
}

TEST_F(GridView, TruncatingAnEmptyGridChangesNothing) {
    while (doc.GetRowCount() > 0)
        Run(gridcmd::TruncateRow);
    const int steps = doc.GetCmdPipe()->undocount();
    Run(gridcmd::TruncateRow);
    EXPECT_EQ(doc.GetRowCount(), 0);
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), steps);
}

TEST_F(GridView, TheMemoEditorSetsTheCellOnOkAndNothingOnCancel) {
    ctrl->GotoCell(0, 1);
    OnNextDialog(
        [](QDialog* d) { static_cast<CqVanduMemoEditDlg*>(d)->Editor()->setPlainText("ignored"); },
        false);
    EXPECT_FALSE(doc.EditMemoOfCurrentCell());
    EXPECT_EQ(Cell(0, 1), "beta");
    EXPECT_FALSE(doc.IsModified());

    // A text whose bytes are not UTF-8 shows as Windows-1252; OK without a change keeps it.
    ASSERT_TRUE(doc.SetCellValue(Text("caf\xE9"), 0, 2, false, true));
    ctrl->GotoCell(0, 2);
    OnNextDialog(
        [](QDialog* d) {
            EXPECT_EQ(static_cast<CqVanduMemoEditDlg*>(d)->Editor()->toPlainText(),
                      QString::fromUtf8("café"));
        },
        true);
    doc.EditMemoOfCurrentCell();
    EXPECT_EQ(Cell(0, 2), "caf\xE9");
    EXPECT_FALSE(doc.IsModified());
    ctrl->GotoCell(0, 1);

    // A long memo is one undoable, recorded edit like any other.
    const std::string memo = "line one\r\n" + std::string(70000, 'm');
    OnNextDialog(
        [&memo](QDialog* d) {
            auto* dialog = static_cast<CqVanduMemoEditDlg*>(d);
            EXPECT_EQ(dialog->Editor()->toPlainText().toStdString(), "beta");
            dialog->Editor()->setPlainText(QString::fromStdString(memo));
        },
        true);
    EXPECT_TRUE(doc.EditMemoOfCurrentCell());
    EXPECT_EQ(Cell(0, 1).size(), memo.size() - 1); // the edit's line ends are LF
    EXPECT_TRUE(doc.IsModified());
    // Recorded as a literal in pieces: 71 assignment lines and the cell line.
    ASSERT_EQ(Lines().size(), 72u);
    EXPECT_EQ(Lines().front(), "sMemo = \"line one\" & vbLf & \"" + std::string(991, 'm') + "\"");
    EXPECT_EQ(Lines()[1], "sMemo = sMemo & \"" + std::string(1000, 'm') + "\"");
    EXPECT_EQ(Lines().back(), "Grid.Cell(1, 2) = sMemo");
    doc.Undo();
    EXPECT_EQ(Cell(0, 1), "beta");

    // A value the column cannot take opens the editor again with what was typed.
    ctrl->GotoCell(1, 0); // Qty
    int shown = 0;
    std::function<void()> second;
    OnNextDialog(
        [&](QDialog* d) {
            ++shown;
            static_cast<CqVanduMemoEditDlg*>(d)->Editor()->setPlainText("many");
            OnNextDialog(
                [&](QDialog* again) {
                    ++shown;
                    auto* dialog = static_cast<CqVanduMemoEditDlg*>(again);
                    EXPECT_EQ(dialog->Editor()->toPlainText(), "many");
                    dialog->Editor()->setPlainText("12");
                },
                true);
        },
        true);
    EXPECT_TRUE(doc.EditMemoOfCurrentCell());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(static_cast<int>(doc.GetCellValue(1, 0, false)), 12);
}

TEST_F(GridView, TheMemoEditorSavesAndProposesItsName) {
    CqVanduMemoEditDlg::s_lastFileName.clear();
    CqVanduMemoEditDlg::s_lastBinary = false;
    std::vector<std::string> proposed;
    QTemporaryDir dir;
    fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest& r) {
        proposed.push_back(r.name);
        fw::FileDialogAnswer a;
        a.ok = true;
        a.name = dir.filePath(QString::fromStdString(r.name)).toStdString();
        return a;
    });
    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook boxHook([&](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return 1;
    });
    {
        CqVanduMemoEditDlg empty;
        empty.OnSave();
        EXPECT_EQ(boxes, (std::vector<std::string>{"No Data to Write"}));
        EXPECT_TRUE(proposed.empty());
    }
    {
        CqVanduMemoEditDlg binary;
        binary.m_bBinary = true;
        binary.Editor()->setPlainText("AB[00][FF]");
        binary.OnSave();
    }
    {
        CqVanduMemoEditDlg text;
        text.Editor()->setPlainText("hello");
        text.OnSave();
    }
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], "Memo.bin");
    EXPECT_EQ(proposed[1], "Memo.txt"); // the binary name is forgotten for a text memo
    QFile bin(dir.filePath("Memo.bin"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    EXPECT_EQ(bin.readAll(), QByteArray("AB\0\xff", 4));
}

TEST_F(GridView, GoToMovesAddsToTheSelectionOrClearsTheCurrentCell) {
    ctrl->GotoCell(0, 0);
    OnNextDialog(
        [](QDialog* d) {
            auto* dialog = static_cast<CqVanduGotoDlg*>(d);
            EXPECT_EQ(dialog->RowEdit()->text(), "1");
            dialog->ColumnEdit()->setText("3");
            dialog->RowEdit()->setText("4");
        },
        true);
    EXPECT_TRUE(doc.OnGotoDialog());
    EXPECT_EQ(ctrl->GetCurrentCol(), 2);
    EXPECT_EQ(ctrl->GetCurrentRow(), 3);

    // Ctrl held: the cell joins the selection.
    ctrl->GetMultiSelect()->ClearAll();
    ctrl->GetMultiSelect()->AddCell(0, 0);
    doc.GotoFromDialog(2, 1, Qt::ControlModifier);
    EXPECT_TRUE(ctrl->GetMultiSelect()->IsSelected(0, 0));
    EXPECT_TRUE(ctrl->GetMultiSelect()->IsSelected(2, 1));
    EXPECT_EQ(ctrl->GetCurrentRow(), 1);

    // A cell beyond the grid changes neither the current cell nor the selection.
    for (Qt::KeyboardModifiers held : {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier})
        for (QPoint beyond : {QPoint(2, 99), QPoint(9, 1)}) {
            doc.GotoFromDialog(beyond.x(), beyond.y(), held);
            EXPECT_EQ(ctrl->GetCurrentCol(), 2);
            EXPECT_EQ(ctrl->GetCurrentRow(), 1);
            EXPECT_FALSE(ctrl->GetMultiSelect()->IsSelected(beyond.x(), beyond.y()));
            EXPECT_FALSE(ctrl->GetMultiSelect()->IsSelected(3, 1));
        }

    // Row 0 makes both 0, and column 0 clears the current cell.
    OnNextDialog(
        [](QDialog* d) {
            auto* dialog = static_cast<CqVanduGotoDlg*>(d);
            dialog->RowEdit()->setText("0");
        },
        true);
    EXPECT_TRUE(doc.OnGotoDialog());
    EXPECT_FALSE(doc.HasCurrentCell());
}

TEST_F(GridView, ThePropertiesDialogShowsDefaultsAndWritesOnlyWhatDiffers) {
    CqVanduGridDocPropertiesDlg empty;
    OnNextDialog(
        [](QDialog* d) {
            auto* dialog = static_cast<CqVanduGridDocPropertiesDlg*>(d);
            EXPECT_EQ(dialog->m_pColumns->value(), 26);
            EXPECT_EQ(dialog->m_pRows->value(), 100);
            EXPECT_EQ(dialog->m_pWidth->value(), 75);
            EXPECT_EQ(dialog->m_pFontFace->text(), "Arial");
            EXPECT_TRUE(dialog->m_pWatermark->isChecked());
            EXPECT_TRUE(dialog->m_pFocus->isChecked());
            EXPECT_FALSE(dialog->m_pBorderButton->isEnabled());
            dialog->m_crBackground = 0xFFFFFF; // the system colours are the machine's
            dialog->m_crText = 0;
        },
        true);
    ASSERT_EQ(empty.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(empty.m_rbProperties.isempty()) << rbprinttext(empty.m_rbProperties.getrb(), false);

    struct Sample {
        bool horizontal, vertical;
        const char* text;
        long style;
    } samples[] = {{true, true, "|__|__|__|", 12},
                   {false, true, "__________", 4},
                   {true, false, "|  |  |  |", 8},
                   {false, false, "", -1}};
    for (const Sample& s : samples) {
        CqVanduGridDocPropertiesDlg dialog;
        dialog.m_rbProperties = QRb(gridcode::Width, short(75));
        OnNextDialog(
            [&s](QDialog* d) {
                auto* dlg = static_cast<CqVanduGridDocPropertiesDlg*>(d);
                dlg->m_pHorizontal->setChecked(s.horizontal);
                dlg->m_pVertical->setChecked(s.vertical);
                EXPECT_EQ(dlg->m_pBorderSample->text().toStdString(), s.text);
                EXPECT_EQ(dlg->m_pBorderButton->isEnabled(), s.horizontal || s.vertical);
                dlg->m_pWidth->setValue(0); // stored as the default, written as the list had it
            },
            true);
        ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
        EXPECT_EQ(gridlists::CodeInt(dialog.m_rbProperties.getrb(), gridcode::BorderStyle, -1),
                  s.style);
        EXPECT_EQ(gridlists::CodeInt(dialog.m_rbProperties.getrb(), gridcode::Width, -1), 75);
    }
}

TEST_F(GridView, ThePropertiesCommandsOkIsOneUndoableChange) {
    const QRb before = doc.m_rbGrid;
    OnNextDialog(
        [](QDialog* d) {
            auto* dialog = static_cast<CqVanduGridDocPropertiesDlg*>(d);
            dialog->m_pVertical->setChecked(true);
            dialog->m_pWidth->setValue(90);
            dialog->m_pFocus->setChecked(false);
        },
        true);
    const int steps = doc.GetCmdPipe()->undocount();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.OnGridProperties());
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), steps + 1);
    EXPECT_EQ(gridlists::CodeInt(doc.m_rbGrid.getrb(), gridcode::BorderStyle, 0), 4);
    EXPECT_EQ(gridlists::CodeInt(doc.m_rbGrid.getrb(), gridcode::Focus, 1), 0);
    EXPECT_EQ(ctrl->GetDefColWidth(), 90);
    EXPECT_TRUE(doc.IsModified());
    doc.Undo();
    EXPECT_EQ(doc.GetCmdPipe()->undocount(), steps);
    EXPECT_TRUE(doc.m_rbGrid == before)
        << rbprinttext(doc.m_rbGrid.getrb(), false) << " vs " << rbprinttext(before.getrb(), false);
    EXPECT_FALSE(doc.IsModified());

    // Cancel changes nothing.
    OnNextDialog(
        [](QDialog* d) {
            static_cast<CqVanduGridDocPropertiesDlg*>(d)->m_pVertical->setChecked(true);
        },
        false);
    EXPECT_FALSE(doc.OnGridProperties());
    EXPECT_TRUE(doc.m_rbGrid == before);
}

TEST_F(GridView, TheDialogsAreShownForTheirScreenshots) {
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    CqVanduMemoEditDlg memo;
    memo.m_sText = "A long text\nover lines";
    memo.show();
    CqVanduGotoDlg go;
    go.show();
    CqVanduGridDocPropertiesDlg properties;
    properties.m_rbProperties = doc.m_rbGrid;
    properties.show();
    QApplication::processEvents();
    EXPECT_TRUE(memo.grab().save(shots + "/memo-edit.png"));
    EXPECT_TRUE(go.grab().save(shots + "/go-to.png"));
    EXPECT_TRUE(properties.grab().save(shots + "/grid-properties.png"));
    // A label paints its mnemonic's ampersand as is unless it names the field it stands for.
    for (const QWidget* dialog : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&go),
                                  static_cast<QWidget*>(&properties)})
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().contains(QLatin1Char('&'))) {
                EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
            }
}

} // namespace

namespace {

TEST(GridHost, TheContextMenuPostsGridCommandsAndFindNotificationsReachTheActiveGridView) {
    EnsureQApp();
    ConnectGridControlHost();
    CqVanduCugHost& host = CqVanduCugHost::Instance();
    std::vector<unsigned> posted;
    host.postCommand = [&posted](unsigned id) { posted.push_back(id); };
    std::unique_ptr<QMenu> menu = host.CreateMenu(IDR_GRID_CONTEXT_MENU);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == "Edit &Memo..." || action->text() == "Delete Row") action->trigger();
    EXPECT_EQ(posted, (std::vector<unsigned>{gridcmd::DeleteRows, gridcmd::EditMemo}));
    EXPECT_TRUE(host.nextGrid != nullptr);
    EXPECT_TRUE(host.findMessage != nullptr);
    host.findMessage(); // no application, no active view: nothing to deliver to
    host.Reset();
}

} // namespace

namespace {

// An agent whose Data Link dialog, while it is open, looks at the grid behind it.
class LookingAgent : public CqVanduAgent {
public:
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return true;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
    bool OnDataLinkProperties(QRbl*, QRbl*, QRbl*) override {
        QCoreApplication::processEvents();
        seen = area->grab().toImage();
        return false;
    }
    QWidget* area = nullptr;
    QImage seen;
};

} // namespace

// While the agent's Data Link dialog is open the grid behind it keeps showing its cells.
TEST_F(GridView, TheGridBehindTheDataLinkDialogKeepsItsCells) {
    view.show();
    QCoreApplication::processEvents();
    LookingAgent agent;
    agent.area = ctrl->GetGridArea();
    doc.m_pAgent = &agent;
    ctrl->RedrawAll();
    QCoreApplication::processEvents();
    const QImage before = agent.area->grab().toImage();
    EXPECT_TRUE(view.OnCmdMsg(gridcmd::DataLink, CN_COMMAND, nullptr, nullptr));
    doc.m_pAgent = nullptr;
    ASSERT_FALSE(agent.seen.isNull());
    EXPECT_EQ(agent.seen, before);
}

// What the window shows right after an edit is what it shows once the cursor has moved away
// and back: Delete on the current cell, its Undo and its Redo are on the screen at once, not
// only when the cursor moves next.
TEST_F(GridView, EditsOfTheCurrentCellAreOnTheScreenAtOnce) {
    view.show();
    QWidget* area = ctrl->GetGridArea();
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage();
    };
    const auto afterMovingAwayAndBack = [&] {
        ctrl->GotoCell(1, 1);
        onScreen();
        ctrl->GotoCell(0, 1);
        return onScreen();
    };
    ctrl->GotoCell(0, 1);
    onScreen();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &del);
    ASSERT_EQ(Cell(0, 1), "");
    QImage shown = onScreen();
    EXPECT_EQ(shown, afterMovingAwayAndBack()) << "Delete";
    Run(gridcmd::Undo);
    ASSERT_EQ(Cell(0, 1), "beta");
    shown = onScreen();
    EXPECT_EQ(shown, afterMovingAwayAndBack()) << "Undo";
    Run(gridcmd::Redo);
    ASSERT_EQ(Cell(0, 1), "");
    shown = onScreen();
    EXPECT_EQ(shown, afterMovingAwayAndBack()) << "Redo";
}
