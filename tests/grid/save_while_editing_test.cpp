// Saving a grid (Ctrl+S in the program's window) while a cell is being edited: the text in the
// editor goes into the file first; a text the cell refuses keeps the document unsaved.
#include "tests/app/program_fixture.h"

#include "app/CqVanduMainFrame.h"
#include "core/gridctl/CqVanduCug.h"
#include "grid/CqVanduGridDoc.h"
#include "grid_fixture.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

// What a key press goes through before it reaches a widget: the window's shortcuts.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace {

class SaveWhileEditing : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
        h.Frame()->activateWindow();
        doc = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(doc, nullptr);
        gridtest::FillTypedGrid(*doc);
        file = path("typed.qvg");
        ASSERT_TRUE(doc->DoSave(file, true));
        grid = doc->GetGridCtrl();
        h.RunIdle();
    }

    // The user types the text into the cell (the first key starts the edit) and keeps the
    // editor open.
    void Type(int col, long row, const std::string& text) {
        grid->GotoCell(col, row);
        QWidget* area = grid->GetGridArea();
        area->setFocus();
        for (char ch : text) {
            QWidget* target = grid->IsEditing() ? static_cast<QWidget*>(grid->GetEditCtrl()) : area;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
            QApplication::sendEvent(target, &press);
        }
        ASSERT_TRUE(grid->IsEditing());
        grid->GetEditCtrl()->setFocus();
    }
    void PressCtrlS(Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWidget* focus = grid->GetEditCtrl();
        if (!qt_sendShortcutOverrideEvent(focus, 0, Qt::Key_S, modifiers)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_S, modifiers);
            QApplication::sendEvent(focus, &press);
        }
        h.RunIdle();
    }
    std::string SavedText(int col, int row) {
        CqVanduGridDoc saved;
        if (!saved.OnOpenDocument(file)) return "<unreadable>";
        return rbstring(saved.GetCellValue(col, row, false).getrb());
    }

    CqVanduGridDoc* doc = nullptr;
    CqVanduCug* grid = nullptr;
    std::string file;
};

TEST_F(SaveWhileEditing, TheOpenEditGoesIntoTheFile) {
    Type(0, 1, "omega");
    PressCtrlS();
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(SavedText(0, 1), rbstring(QRb("omega").getrb()));
}

// Save All (Ctrl+Shift+S) saves a grid whose only change is the text in its open editor.
TEST_F(SaveWhileEditing, SaveAllTakesTheOpenEditOfAnUnchangedGrid) {
    ASSERT_FALSE(doc->IsModified());
    Type(0, 1, "omega");
    PressCtrlS(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(SavedText(0, 1), rbstring(QRb("omega").getrb()));
}

TEST_F(SaveWhileEditing, ATextTheCellRefusesKeepsTheDocumentUnsaved) {
    ASSERT_EQ(grid->QuickSetText(0, 2, "changed"), 0); // an earlier edit, not saved yet
    ASSERT_TRUE(doc->IsModified());
    Type(1, 0, "seven"); // letters in the number column Qty
    PressCtrlS();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(SavedText(0, 2), rbstring(QRb("gamma").getrb())); // the file is as it was
}

} // namespace
