// The customize dialog and the tray icon: toolbar and key changes kept through the workspace
// state and the profile across a restart, Cancel forgetting them, the tray modes with the window's
// visibility, minimise without a tray, the flash step, the tooltip, the left click, the Startup
// Hidden autostart entry, and a screenshot of the dialog (<build>/screenshots/customize.png).
#include "tests/app/app_harness.h"

#include "app/CqVanduCustomizeManager.h"
#include "app/CqVanduTrayIcon.h"
#include "app/app_ids.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/command_table.h"
#include "platform/fw/profile.h"
#include "platform/toolbox/cool_toolbar.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

QKeySequence keyOf(unsigned id) {
    return CCommandTable::Instance().Accelerator(id);
}

// The arguments an autostart entry starts the program with, as the desktop reads its Exec.
std::vector<std::string> execArguments(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Exec=")) {
            const std::string value = line.mid(5).toStdString();
            std::string unescaped;
            for (size_t i = 0; i < value.size(); ++i)
                unescaped += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
            std::vector<std::string> args;
            desktop::SplitExec(unescaped, args);
            return args;
        }
    return {};
}

} // namespace

TEST(Customize, ToolbarAndKeyChangesAreKeptAcrossARestart) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    const QKeySequence openKey = keyOf(ID_FILE_OPEN_DOCUMENT), gridKey = keyOf(ID_NEW_GRID);
    ASSERT_FALSE(openKey.isEmpty());
    h.RunIdle();
    CqVanduMainFrame* frame = h.Frame();
    EXPECT_TRUE(frame->GetToolBar(ID_TOOLBAR_GRID)->isHidden());
    frame->OnCommand(ID_CUSTOMIZE);
    CqVanduCustomizeManager* dialog = frame->GetCustomizeManager();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->CurrentPage(), CqVanduCustomizeManager::pageKeyboard);

    CustomizeModel& m = dialog->Model();
    m.FindBar(ID_TOOLBAR_GRID)->visible = true;
    std::vector<unsigned> window = m.FindBar(ID_TOOLBAR_WINDOW)->buttons;
    m.RemoveButton(ID_TOOLBAR_WINDOW, 0);
    m.InsertButton(ID_TOOLBAR_WINDOW, 2, ID_SAVE_ALL);
    m.MoveButton(ID_TOOLBAR_WINDOW, 2, -1);
    const std::vector<unsigned> edited = {window[1], ID_SAVE_ALL, window[2]};
    EXPECT_EQ(m.FindBar(ID_TOOLBAR_WINDOW)->buttons, edited);
    // The key moves from Open to New Grid.
    EXPECT_EQ(m.AssignKey(ID_NEW_GRID, openKey.toString().toStdString()), ID_FILE_OPEN_DOCUMENT);
    ASSERT_TRUE(dialog->OnCloseManager(true));
    EXPECT_FALSE(frame->GetToolBar(ID_TOOLBAR_GRID)->isHidden());
    EXPECT_EQ(frame->GetToolBar(ID_TOOLBAR_WINDOW)->GetButtonIds(), edited);
    EXPECT_EQ(keyOf(ID_NEW_GRID), openKey);
    EXPECT_TRUE(keyOf(ID_FILE_OPEN_DOCUMENT).isEmpty());
    frame->SaveState();
    h.Exit();

    // The next run starts from the program's own keys and bars and applies what was kept.
    CCommandTable::Instance().SetAccelerator(ID_NEW_GRID, gridKey);
    CCommandTable::Instance().SetAccelerator(ID_FILE_OPEN_DOCUMENT, openKey);
    h.Restart({});
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    frame = h.Frame();
    EXPECT_FALSE(frame->GetToolBar(ID_TOOLBAR_GRID)->isHidden());
    EXPECT_EQ(frame->GetToolBar(ID_TOOLBAR_WINDOW)->GetButtonIds(), edited);
    EXPECT_EQ(keyOf(ID_NEW_GRID), openKey);
    EXPECT_TRUE(keyOf(ID_FILE_OPEN_DOCUMENT).isEmpty());

    // Reset gives the program's own back, and only changes are stored.
    frame->OnCommand(ID_CUSTOMIZE);
    CustomizeModel& again = frame->GetCustomizeManager()->Model();
    again.ResetBar(ID_TOOLBAR_WINDOW);
    again.ResetKeys();
    EXPECT_TRUE(again.ChangedBars().empty());
    EXPECT_TRUE(again.ChangedKeys().empty());
    ASSERT_TRUE(frame->GetCustomizeManager()->OnCloseManager(true));
    EXPECT_EQ(frame->GetToolBar(ID_TOOLBAR_WINDOW)->GetButtonIds(), window);
    EXPECT_EQ(keyOf(ID_FILE_OPEN_DOCUMENT), openKey);
    EXPECT_TRUE(h.app->Profile().Entries(kShortkeysSection).empty());
    EXPECT_TRUE(h.app->Profile().Entries(kToolbarsSection).empty());
    h.Exit();
}

TEST(Customize, CancelForgetsTheChangesAndAToolbarKeepsOneButton) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle(); // commands given during start-up wait for it
    CqVanduMainFrame* frame = h.Frame();
    const std::vector<unsigned> before = frame->GetToolBar(ID_TOOLBAR_WINDOW)->GetButtonIds();
    frame->OnCommand(ID_CUSTOMIZE);
    ASSERT_TRUE(frame->GetCustomizeManager()->isVisible());
    CustomizeModel& m = frame->GetCustomizeManager()->Model();
    for (int i = 0; i < 5; ++i)
        m.RemoveButton(ID_TOOLBAR_WINDOW, 0);
    EXPECT_EQ(m.FindBar(ID_TOOLBAR_WINDOW)->buttons.size(), 1u);
    m.AssignKey(ID_QUICK_EXIT, "Ctrl+Alt+Q");
    ASSERT_TRUE(frame->GetCustomizeManager()->OnCloseManager(false));
    EXPECT_EQ(frame->GetToolBar(ID_TOOLBAR_WINDOW)->GetButtonIds(), before);
    EXPECT_NE(keyOf(ID_QUICK_EXIT), QKeySequence(QStringLiteral("Ctrl+Alt+Q")));
    EXPECT_TRUE(h.app->Profile().Entries(kToolbarsSection).empty());
}

TEST(TrayIcon, ModesFollowTheWindowAndMinimiseHidesOnlyWithATray) {
    struct Case {
        int mode;
        bool visibleShown, hiddenShown, minimizeHidesWithTray;
    };
    for (const Case& c : {Case{0, true, true, false}, Case{1, false, true, true},
                          Case{2, false, true, false}, Case{3, false, false, false},
                          Case{7, false, false, false}, Case{-1, false, false, false}}) {
        EXPECT_EQ(TrayIconShown(c.mode, true), c.visibleShown) << c.mode;
        EXPECT_EQ(TrayIconShown(c.mode, false), c.hiddenShown) << c.mode;
        EXPECT_EQ(MinimizeHidesWindow(c.mode, true), c.minimizeHidesWithTray) << c.mode;
        EXPECT_FALSE(MinimizeHidesWindow(c.mode, false)) << c.mode; // no way back without a tray
        EXPECT_EQ(TrayIconPageModel::ButtonOfMode(c.mode), c.mode >= 0 && c.mode <= 2 ? c.mode : 3);
    }
}

TEST(TrayIcon, FirstStartShowsTheIconOnlyWhileHiddenWithTooltipFlashAndRestore) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CqVanduMainFrame* frame = h.Frame();
    CqVanduCustomizeManager* manager = frame->GetCustomizeManager();
    CqVanduTrayIcon& tray = manager->TrayIcon();
    EXPECT_EQ(manager->TrayIconMode(), kDefaultTrayIconMode);
    EXPECT_FALSE(tray.IsShown());
    frame->hide();
    EXPECT_TRUE(tray.IsShown());
    // A status message while hidden becomes the tooltip until the window shows again.
    h.app->ShowMessage("Loading sales", true, false, false, false);
    EXPECT_EQ(tray.ToolTip(), "Loading sales");
    tray.OnLeftButtonUp(true); // the window counts as shown: nothing
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    tray.OnLeftButtonUp(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isVisible()); // Restore
    EXPECT_FALSE(tray.IsShown());
    EXPECT_EQ(tray.ToolTip(), "Kelvo");

    // The flash steps alternate the icons; its end gives the normal one back.
    manager->FlashTrayIcon(true);
    EXPECT_TRUE(tray.ShowsFlashIcon());
    manager->FlashTrayIcon(true);
    EXPECT_FALSE(tray.ShowsFlashIcon());
    manager->FlashTrayIcon(true);
    manager->FlashTrayIcon(false);
    EXPECT_FALSE(tray.ShowsFlashIcon());

    // Mode 1 on a desktop without a tray (as offscreen is): minimising keeps the window.
    ASSERT_FALSE(CqVanduTrayIcon::IsTrayAvailable());
    manager->TrayPage().m_nShowTrayIcon = trayWhenMinimized;
    frame->showMinimized();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isHidden());
}

TEST(TrayIcon, StartupHiddenWritesAnAutostartEntryThatRunsTheScriptAndReadsItBack) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduMainFrame* frame = h.Frame();
    CqVanduCustomizeManager* dialog = frame->GetCustomizeManager();
    dialog->OpenCustomize(CqVanduCustomizeManager::pageTrayIcon);
    auto* startup = dialog->findChild<QCheckBox*>("1123");
    auto* path = dialog->findChild<QLineEdit*>("1124");
    ASSERT_TRUE(startup && path);
    EXPECT_FALSE(startup->isChecked());
    EXPECT_TRUE(path->text().endsWith("/Kelvo/Startup.qvb"));
    // The mode buttons other than "never" wait for a tray.
    EXPECT_FALSE(dialog->findChild<QRadioButton*>("1091")->isEnabled());
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("1093")->isChecked());

    const std::string script = "/home/u/My Scripts/\"100%\" $HOME.qvb";
    startup->setChecked(true);
    path->setText(QString::fromStdString(script));
    dialog->findChild<QRadioButton*>("1094")->setChecked(true);
    ASSERT_TRUE(dialog->OnCloseManager(true));
    const QString entry = QString::fromStdString(h.ConfigHome()) + "/autostart/Kelvo.desktop";
    ASSERT_TRUE(QFile::exists(entry));
    const std::vector<std::string> args = execArguments(entry);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], script);
    EXPECT_EQ(args[2], "--runq");
    desktop::DesktopShortcut shortcut;
    ASSERT_TRUE(desktop::ReadDesktopShortcut(entry.toStdString(), shortcut));
    EXPECT_EQ(shortcut.description, script);
    EXPECT_EQ(h.app->Profile().GetInt(kTrayIconSection, "ShowTrayIcon", -1), trayNever);

    // Reopened, the page reads the entry back; Cancel keeps the stored mode.
    dialog->OpenCustomize(CqVanduCustomizeManager::pageTrayIcon);
    EXPECT_TRUE(startup->isChecked());
    EXPECT_EQ(path->text().toStdString(), script);
    dialog->findChild<QRadioButton*>("1092")->setChecked(true);
    ASSERT_TRUE(dialog->OnCloseManager(false));
    EXPECT_EQ(dialog->TrayIconMode(), trayNever);

    dialog->OpenCustomize(CqVanduCustomizeManager::pageTrayIcon);
    startup->setChecked(false);
    ASSERT_TRUE(dialog->OnCloseManager(true));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(Customize, TheDialogOnItsKeyboardPage) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    h.Frame()->OnCommand(ID_CUSTOMIZE);
    CqVanduCustomizeManager* dialog = h.Frame()->GetCustomizeManager();
    dialog->resize(640, 440);
    QCoreApplication::processEvents();
    const QImage image = dialog->grab().toImage();
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(image.save(shots + "/customize.png", "PNG"));
    dialog->OpenCustomize(CqVanduCustomizeManager::pageCommands);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->grab().toImage().save(shots + "/customize-commands.png", "PNG"));
}
