// Saving a grid (Ctrl+S in the program's window) while a cell is being edited: the text in the
// editor goes into the file first; a text the cell refuses keeps the document unsaved.
#include "tests/app/program_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "app/CqVanduMainFrame.h"
#include "core/gridctl/CqVanduCug.h"
#include "grid/CqVanduGridDoc.h"
#include "grid_fixture.h"
#include "platform/desktop/automation_session.h"
#include "platform/fw/command_ids.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/toolbox/history_ctrl.h"
#include "script/objects/object_model.h"
#include "tests/fakes/full_disk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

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

// A call of an outside client as the program's automation channel serves it: named members
// from the Application object down, the last one called with the arguments given.
desktop::AutomationMessage OutsideCall(desktop::AutomationSession& session,
                                       const std::vector<std::string>& path, std::uint16_t flags,
                                       std::vector<com::Variant> args) {
    desktop::AutomationMessage answer = session.Serve(desktop::AutomationMessage{});
    for (std::size_t i = 0; i < path.size(); ++i) {
        desktop::AutomationMessage call;
        call.kind = desktop::AutomationKind::Call;
        call.handle = answer.args.at(0).handle;
        call.member = path[i];
        call.flags = i + 1 < path.size() ? DISPATCH_PROPERTYGET : flags;
        if (i + 1 == path.size())
            for (com::Variant& a : args) {
                desktop::WireValue w;
                w.type = a.vt;
                w.value = std::move(a);
                call.args.push_back(std::move(w));
            }
        answer = session.Serve(call);
        if (answer.kind != desktop::AutomationKind::Result) break;
    }
    return answer;
}

// A script closes the grid from outside while the user is typing in one of its cells: the open
// edit goes into the grid as a closing from the window would take it, the close discards the
// grid's changes as an outside close does, and the grid is gone, with no "Save changes?" box
// left on screen. A text the cell refuses keeps the grid open and is the call's error.
TEST_F(SaveWhileEditing, AnOutsideCloseWhileTheUserTypesClosesTheGrid) {
    desktop::AutomationSession session(
        nullptr, {}, [] { return com::ComPtr<IDispatch>(GetXAppDispatch()); }, nullptr);
    Type(1, 0, "seven"); // letters in the number column Qty
    desktop::AutomationMessage answer = OutsideCall(
        session, {"Documents", "Close"}, DISPATCH_METHOD, {com::Variant::fromUtf8("typed.qvg")});
    EXPECT_EQ(answer.kind, desktop::AutomationKind::Error);
    EXPECT_EQ(answer.description,
              "Could not close typed.qvg: \"seven\" is not a number, and column \"Qty\" holds "
              "whole numbers.");
    h.RunIdle();
    ASSERT_EQ(mgr->GetDocuments().size(), 1u);

    // The document's own Close: its window closes after the call, and asks nothing then.
    grid->EditCancel();
    Type(0, 1, "omega");
    h.boxes.clear();
    answer = OutsideCall(session, {"ActiveDocument", "Close"}, DISPATCH_METHOD, {});
    EXPECT_EQ(answer.kind, desktop::AutomationKind::Result) << answer.description;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    h.RunIdle();
    EXPECT_TRUE(mgr->GetDocuments().empty());
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    EXPECT_EQ(SavedText(0, 1), rbstring(QRb("beta").getrb())); // the file is as it was
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File > Save chosen from the menu bar of the program's frame, after the menu's update pass.
bool ChooseFileSave(QWidget* frame) {
    for (QMenuBar* bar : frame->findChildren<QMenuBar*>())
        for (QAction* title : bar->actions()) {
            QMenu* menu = title->menu();
            if (!menu || title->text() != "&File") continue;
            Q_EMIT menu->aboutToShow();
            for (QAction* item : menu->actions())
                if (!item->menu() && item->data().toUInt() == ID_FILE_SAVE && item->isEnabled()) {
                    item->trigger();
                    return true;
                }
        }
    return false;
}

// A save on a full disk, by the key or by the menu, of a small grid file (all of it in buffers
// until the end) and of a large one: the reason is on the Results page, the file keeps every
// byte and the grid stays modified.
TEST_F(SaveWhileEditing, ASaveOnAFullDiskSaysWhyAndKeepsTheFile) {
    testdisk::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Case {
        const char* name;
        std::size_t noise; // bytes no compressor shrinks, in a binary cell
        bool byMenu;
        const char* typed;
    };
    for (const Case c :
         {Case{"small.qvg", 0, false, "omega"}, Case{"large.qvg", 150 * 1024, true, "sigma"}}) {
        SCOPED_TRACE(c.name);
        disk.Free();
        file = disk.Path(c.name);
        std::mt19937 random(7);
        std::string noise(c.noise, '\0');
        for (char& b : noise)
            b = static_cast<char>(random());
        ASSERT_EQ(grid->QuickSetText(0, 3, "kept"), 0);
        doc->SetCellValue(gridtest::Binary(noise), 4, 0, true, true);
        ASSERT_TRUE(doc->DoSave(file, true));
        const std::string before = Slurp(file);
        disk.Fill();

        Type(0, 1, c.typed);
        if (c.byMenu) {
            ASSERT_TRUE(grid->CommitEdit());
            ASSERT_TRUE(ChooseFileSave(h.Frame()));
            h.RunIdle();
        } else {
            PressCtrlS();
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(Slurp(file), before);
        const COXHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
        const std::string reason = "Could not save " + file + ": No space left on device.";
        bool said = false;
        for (int i = 0; i < results->GetLineCount(); ++i)
            said = said || results->GetLineText(i).toStdString().find(reason) != std::string::npos;
        EXPECT_TRUE(said) << reason;

        disk.Free();
        ASSERT_TRUE(ChooseFileSave(h.Frame()));
        h.RunIdle();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(SavedText(0, 1), rbstring(QRb(c.typed).getrb()));
    }
}

} // namespace
