// The main menu as the user works it with keys and clicks (offscreen): Alt+F, X lands on Exit
// before Quick Exit, Tools > Customize opens the customize dialog, and the dialog's Keyboard page
// names each macro command by its slot and the macro in it; View > Data and Ctrl+Q.
#include "tests/app/app_harness.h"
#include "tests/app/window_input.h"

#include "app/CqVanduCustomizeManager.h"
#include "app/CqVanduDataBar.h"
#include "app/app_ids.h"
#include "platform/fw/command_table.h"
#include "script/macros/CqVanduMacroCommands.h"

#include <QKeySequenceEdit>
#include <QMenuBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class MainMenuKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        h.Frame()->show();
        h.Frame()->activateWindow();
        QCoreApplication::processEvents();
    }
    AppHarness h;
};

// A key as the window system gives it to the open menu.
void KeyToMenu(QMenu* menu, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &release);
    QCoreApplication::processEvents();
}

unsigned ActiveId(QMenu* menu) {
    return menu && menu->activeAction() ? menu->activeAction()->data().toUInt() : 0;
}

} // namespace

// Exit and Quick Exit share the mnemonic x: the first X highlights Exit (which asks about unsaved
// changes), a second one Quick Exit, and neither runs until Enter.
TEST_F(MainMenuKeys, AltFThenXLandsOnExitFirst) {
    QMenu* file = nullptr;
    for (QAction* a : h.Frame()->menuBar()->actions())
        if (a->text() == QLatin1String("&File")) file = a->menu();
    ASSERT_NE(file, nullptr);
    bool ran = false;
    for (unsigned id : {ID_APP_EXIT_CMD, ID_QUICK_EXIT})
        QObject::connect(CCommandTable::Instance().Action(id), &QAction::triggered,
                         [&ran] { ran = true; });
    input::Press(h.Frame()->menuBar(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(file->isVisible()) << "Alt+F opens the File menu";
    KeyToMenu(file, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(ActiveId(file), unsigned(ID_APP_EXIT_CMD));
    KeyToMenu(file, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(ActiveId(file), unsigned(ID_QUICK_EXIT));
    KeyToMenu(file, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(ActiveId(file), unsigned(ID_APP_EXIT_CMD));
    EXPECT_FALSE(ran);
    file->close();
}

// Customize is in the Tools menu as well as on the toolbars' context menu.
TEST_F(MainMenuKeys, ToolsCustomizeOpensTheDialog) {
    QAction* customize = input::MenuItem(h.Frame()->menuBar(), {"&Tools"}, ID_CUSTOMIZE);
    ASSERT_NE(customize, nullptr);
    EXPECT_EQ(customize->text(), "&Customize...");
    ASSERT_TRUE(customize->isEnabled());
    customize->trigger();
    CqVanduCustomizeManager* dialog = h.Frame()->GetCustomizeManager();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

// The Keyboard page lists the 16 macro commands by slot and macro, not as 16 rows "Macro".
TEST_F(MainMenuKeys, TheKeyboardPageNamesEachMacroBySlotAndMacro) {
    CqVanduMacroList& list = h.Frame()->GetMacroCommands()->List();
    ASSERT_TRUE(list.Add("Report.qvb!Main"));
    ASSERT_TRUE(list.Add("Tidy"));
    QAction* customize = input::MenuItem(h.Frame()->menuBar(), {"&Tools"}, ID_CUSTOMIZE);
    ASSERT_NE(customize, nullptr);
    customize->trigger();
    CqVanduCustomizeManager* dialog = h.Frame()->GetCustomizeManager();
    ASSERT_NE(dialog, nullptr);
    auto* keys = dialog->findChild<QTreeWidget*>(QStringLiteral("Keys"));
    ASSERT_NE(keys, nullptr);
    std::vector<std::string> macroRows;
    for (int i = 0; i < keys->topLevelItemCount(); ++i) {
        const unsigned id = keys->topLevelItem(i)->data(0, Qt::UserRole).toUInt();
        if (id >= ID_MACRO_FIRST && id <= ID_MACRO_LAST)
            macroRows.push_back(keys->topLevelItem(i)->text(0).toStdString());
    }
    ASSERT_EQ(macroRows.size(), 16u);
    EXPECT_EQ(macroRows[0], "Macro 1: Report.qvb!Main");
    EXPECT_EQ(macroRows[1], "Macro 2: Tidy");
    EXPECT_EQ(macroRows[2], "Macro 3 (empty)");
    EXPECT_EQ(macroRows[15], "Macro 16 (empty)");

    // The key box takes Alt with a letter as the key to assign (no Alt key types in a dialog's
    // text boxes, but a key box records it).
    auto* keyEdit = dialog->findChild<QKeySequenceEdit*>(QStringLiteral("KeyEdit"));
    ASSERT_NE(keyEdit, nullptr);
    QWidget* box = keyEdit->focusProxy() ? keyEdit->focusProxy() : keyEdit;
    input::Press(box, Qt::Key_M, Qt::AltModifier, QStringLiteral("m"));
    EXPECT_EQ(keyEdit->keySequence(), QKeySequence(QStringLiteral("Alt+M")));
    dialog->close();
}

// View > Data shows and hides the Data bar, its check mark following; Ctrl+Q is Quick Exit's key,
// listed on the Keyboard page and ending the program without a question.
TEST_F(MainMenuKeys, ViewDataTogglesTheDataBarAndCtrlQQuitsAtOnce) {
    auto* bar = h.Frame()->findChild<CqVanduDataBar*>();
    ASSERT_NE(bar, nullptr);
    for (int round = 0; round < 2; ++round) {
        QAction* data = input::MenuItem(h.Frame()->menuBar(), {"&View"}, ID_VIEW_DATA);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), "&Data");
        const bool shown = bar->isVisible();
        EXPECT_EQ(data->isChecked(), shown);
        data->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->isVisible(), !shown) << round;
    }

    QAction* customize = input::MenuItem(h.Frame()->menuBar(), {"&Tools"}, ID_CUSTOMIZE);
    ASSERT_NE(customize, nullptr);
    customize->trigger();
    CqVanduCustomizeManager* dialog = h.Frame()->GetCustomizeManager();
    ASSERT_NE(dialog, nullptr);
    auto* keys = dialog->findChild<QTreeWidget*>(QStringLiteral("Keys"));
    ASSERT_NE(keys, nullptr);
    QString quickExitKey = QStringLiteral("<no row>");
    for (int i = 0; i < keys->topLevelItemCount(); ++i)
        if (keys->topLevelItem(i)->data(0, Qt::UserRole).toUInt() == ID_QUICK_EXIT)
            quickExitKey = keys->topLevelItem(i)->text(1);
    EXPECT_EQ(quickExitKey, QKeySequence(QStringLiteral("Ctrl+Q")).toString());
    dialog->close();

    h.boxes.clear();
    input::Press(h.Frame(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(h.Frame() == nullptr || h.Frame()->IsDestroyed());
    EXPECT_TRUE(h.boxes.empty());
}
