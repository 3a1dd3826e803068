// Tests of the framework layer: the settings profile, the idle driver, the command line, the
// shell request text, accelerators, and the document/view/template round trip in an MDI frame.
#include "platform/fw/command_ids.h"
#include "platform/fw/command_line_info.h"
#include "platform/fw/command_table.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/idle_driver.h"
#include "platform/fw/print_setup.h"
#include "platform/fw/profile.h"
#include "platform/fw/recent_file_list.h"
#include "platform/fw/view.h"
#include "platform/fw/win_app.h"
#include "tests/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets its own configuration folder.
class ConfigHome {
public:
    ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
    QString Path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

} // namespace

TEST(Profile, FileLocationDefaultsAndRoundTrip) {
    EnsureQApp();
    ConfigHome home;
    {
        CProfile p("Quorvantis", "Kelvo/1.0");
        EXPECT_EQ(p.FileName(), (home.Path() + "/Quorvantis/Kelvo/1.0.ini").toStdString());
        EXPECT_EQ(p.GetInt("Settings", "RecordScript", 1), 1);
        EXPECT_EQ(p.GetString("Settings", "Missing", "def"), "def");
        EXPECT_TRUE(p.WriteInt("Settings", "RecordScript", 0));
        EXPECT_TRUE(p.WriteString("Macro List", "Macro1", "a b;c"));
        EXPECT_TRUE(p.WriteBinary("Layout", "State", QByteArray("\0\x01\xff", 3)));
    }
    CProfile again("Quorvantis", "Kelvo/1.0");
    EXPECT_EQ(again.GetInt("Settings", "RecordScript", 1), 0);
    EXPECT_EQ(again.GetString("Macro List", "Macro1"), "a b;c");
    QByteArray bin;
    ASSERT_TRUE(again.GetBinary("Layout", "State", bin));
    EXPECT_EQ(bin, QByteArray("\0\x01\xff", 3));
}

TEST(Profile, NamesCompareIgnoringCase) {
    EnsureQApp();
    ConfigHome home;
    CProfile p("Quorvantis", "Kelvo/1.0");
    p.WriteInt("Settings", "AutoRunGridScript", 1);
    EXPECT_EQ(p.GetInt("SETTINGS", "autorungridscript", 0), 1);
    // A write under other letters replaces the value instead of adding a second key.
    p.WriteInt("settings", "AUTORUNGRIDSCRIPT", 0);
    EXPECT_EQ(p.GetInt("Settings", "AutoRunGridScript", 5), 0);
    EXPECT_EQ(p.Entries("Settings").size(), 1u);
    // A value that is no number reads as the default.
    p.WriteString("Settings", "Broken", "x1");
    EXPECT_EQ(p.GetInt("Settings", "Broken", 7), 7);
}

TEST(RecentFileList, NewestFirstWithoutDuplicatesAndPersisted) {
    EnsureQApp();
    ConfigHome home;
    CProfile p("Quorvantis", "Kelvo/1.0");
    CRecentFileList list(0xE110, "Recent File List", "File%d", 3);
    for (const char* f : {"/a.qvg", "/b.qvg", "/a.qvg", "/c&d.qvg", "/e.qvg"})
        list.Add(f);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], "/e.qvg");
    EXPECT_EQ(list[1], "/c&d.qvg");
    EXPECT_EQ(list[2], "/a.qvg");
    EXPECT_EQ(list.GetDisplayName(1), "&2 c&&d.qvg");
    list.WriteList(p);
    CRecentFileList back(0xE110, "Recent File List", "File%d", 3);
    back.ReadList(p);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back[0], "/e.qvg");
}

TEST(IdleDriver, CallsWhileMoreThenWaitsForInput) {
    EnsureQApp();
    std::vector<long> counts;
    int more = 3; // the handler wants three calls, then is done
    CIdleDriver driver([&](long n) {
        counts.push_back(n);
        return --more > 0;
    });
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec(); // nested loop: level 1 in a test, the outermost one
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 2}));

    // Nothing happens without input: a finished handler is not called again.
    counts.clear();
    QEventLoop quiet;
    QTimer::singleShot(100, &quiet, &QEventLoop::quit);
    quiet.exec();
    // The quit timer itself is input; at most the one pass it caused.
    EXPECT_LE(counts.size(), 1u);

    // New input (a posted user event) re-arms it with the count back at 0.
    counts.clear();
    more = 1;
    QCoreApplication::postEvent(&driver, new QEvent(QEvent::User));
    QEventLoop again;
    QTimer::singleShot(100, &again, &QEventLoop::quit);
    again.exec();
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 0);
}

TEST(IdleDriver, RunUntilDoneServesEventsBetweenPasses) {
    EnsureQApp();
    int served = 0;
    QObject target;
    int passes = 0;
    CIdleDriver driver([&](long) {
        ++passes;
        // Each pass posts work; it must be served before the next pass.
        EXPECT_EQ(served, passes - 1);
        QMetaObject::invokeMethod(
            &target, [&] { ++served; }, Qt::QueuedConnection);
        return passes < 4;
    });
    driver.RunUntilDone();
    EXPECT_EQ(passes, 4);
}

namespace {

class TestInfo : public CCommandLineInfo {
public:
    bool IsSwitchWord(const std::string& w) const override {
        return EqualNoCase(w, "runq") || EqualNoCase(w, "hide") ||
               CCommandLineInfo::IsSwitchWord(w);
    }
    void ParseParam(const std::string& p, bool flag, bool last) override {
        if (flag) switches.push_back(p);
        CCommandLineInfo::ParseParam(p, flag, last);
    }
    std::vector<std::string> switches;
};

} // namespace

TEST(CommandLine, SwitchWordsAndPaths) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> switches;
        std::string file;
        int shell;
    };
    const Case cases[] = {
        {{}, {}, "", CCommandLineInfo::FileNew},
        {{"/home/u/a.qvg"}, {}, "/home/u/a.qvg", CCommandLineInfo::FileOpen},
        {{"/run"}, {}, "/run", CCommandLineInfo::FileOpen}, // a folder, not a switch here
        {{"-RUNQ", "b.qvb"}, {"RUNQ"}, "b.qvb", CCommandLineInfo::FileOpen},
        {{"--hide"}, {"hide"}, "", CCommandLineInfo::FileNew},
        {{"/dde"}, {"dde"}, "", CCommandLineInfo::FileDDE},
        {{"-unregister"}, {"unregister"}, "", CCommandLineInfo::AppUnregister},
        // A word after "-" nobody knows is a switch that is ignored; after "/" it is a path.
        {{"-x", "c"}, {"x"}, "c", CCommandLineInfo::FileOpen},
        {{"--bogus"}, {"bogus"}, "", CCommandLineInfo::FileNew},
        {{"/bogus"}, {}, "/bogus", CCommandLineInfo::FileOpen},
    };
    for (const Case& c : cases) {
        TestInfo info;
        info.ParseArguments(c.args);
        EXPECT_EQ(info.switches, c.switches);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_nShellCommand, c.shell);
    }
}

TEST(DdeCommand, ParsesOpenAndRejectsMalformed) {
    DdeRequest r;
    ASSERT_TRUE(ParseDdeCommand("[open(\"/tmp/a b.qvb\")]", r));
    EXPECT_EQ(r.verb, "open");
    EXPECT_EQ(r.argument, "/tmp/a b.qvb");
    ASSERT_TRUE(ParseDdeCommand("[print(\"/x/\"\"q\"\").qvg\")]", r));
    EXPECT_EQ(r.argument, "/x/\"q\").qvg");
    for (const char* bad :
         {"", "open(\"a\")", "[open(a)]", "[open(\"a\")", "[open(\"a\")]x", "[open(\"a)]"})
        EXPECT_FALSE(ParseDdeCommand(bad, r)) << bad;
}

TEST(CommandTable, AcceleratorsFromMenuTexts) {
    EnsureQApp();
    struct Case {
        const char* text;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"Ctrl+Shift+N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {"Shift-F11", QKeySequence(Qt::SHIFT | Qt::Key_F11)},
        {"F12", QKeySequence(Qt::Key_F12)},
        {"Alt+Enter", QKeySequence(Qt::ALT | Qt::Key_Return)}, // the main Enter, not the keypad's
        {"Alt+Shift+Dn", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)},
        {"", QKeySequence()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAccelerator(c.text), c.keys) << c.text;
    CCommandTable& t = CCommandTable::Instance();
    t.Register(50001, "Save A&ll\tCtrl+Shift+S");
    EXPECT_EQ(t.MenuText(50001), "Save A&ll");
    EXPECT_EQ(t.Action(50001)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    unsigned sent = 0;
    t.SetDispatcher([&](unsigned id) { sent = id; });
    t.Action(50001)->trigger();
    EXPECT_EQ(sent, 50001u);
    t.SetDispatcher({});
}

namespace {

class NoteDoc : public CDocument {
public:
    bool OnOpenDocument(const std::string& path) override {
        opened = path;
        return path.find("bad") == std::string::npos;
    }
    std::string opened;
};

} // namespace

TEST(DocTemplate, OpensIntoMdiFramesNamesUntitledAndMatchesTypes) {
    EnsureQApp();
    ConfigHome home;
    CWinApp app("FwTest");
    CMDIFrameWnd frame;
    app.m_pMainWnd = &frame;
    auto* tmpl = new CMultiDocTemplate(
        201, "\nNote\nNote\nNote Files (*.qvn)\n.qvn\nTest.Note\nTest Note",
        [] { return new NoteDoc; }, [] { return new CMDIChildWnd; }, [] { return new CView; });
    app.AddDocTemplate(tmpl);
    EXPECT_EQ(tmpl->GetDocString(CDocTemplate::filterExt), ".qvn");
    EXPECT_EQ(tmpl->GetDocString(CDocTemplate::regFileTypeName), "Test Note");

    CDocument* first = tmpl->OpenDocumentFile({});
    CDocument* second = tmpl->OpenDocumentFile({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetTitle(), "Note1");
    EXPECT_EQ(second->GetTitle(), "Note2");
    EXPECT_EQ(frame.GetMDIClient()->subWindowList().size(), 2);

    CDocument* match = nullptr;
    EXPECT_EQ(tmpl->MatchDocType("/x/A.QVN", match), CDocTemplate::yesAttemptNative);
    EXPECT_EQ(tmpl->MatchDocType("/x/a.txt", match), CDocTemplate::yesAttemptForeign);

    CDocument* file = app.OpenDocumentFile("/tmp/one.qvn");
    ASSERT_TRUE(file);
    EXPECT_EQ(tmpl->MatchDocType("/tmp/one.qvn", match), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(match, file);
    EXPECT_EQ(app.OpenDocumentFile("/tmp/one.qvn"), file); // already open: the same document
    // A file the document cannot read leaves nothing behind.
    EXPECT_EQ(app.OpenDocumentFile("/tmp/bad.qvn"), nullptr);
    EXPECT_EQ(tmpl->GetDocuments().size(), 3u);

    // Routing: the active child's view and document come before the frame and the app.
    frame.MDIActivate(dynamic_cast<CMDIChildWnd*>(file->GetFirstView()->GetParentFrame()));
    EXPECT_EQ(frame.GetActiveDocument(), file);
    // Hiding the active child activates the next visible one, so commands never go to a hidden
    // window.
    auto* fileFrame = dynamic_cast<CMDIChildWnd*>(file->GetFirstView()->GetParentFrame());
    fileFrame->ActivateFrame(SW_HIDE);
    EXPECT_TRUE(frame.GetActiveDocument() == first || frame.GetActiveDocument() == second);
    fileFrame->ActivateFrame(SW_SHOW);
    EXPECT_EQ(frame.GetActiveDocument(), file);

    app.CloseAllDocuments(false);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    app.m_pMainWnd = nullptr;
}

// The main window ends the program's loop when it goes; gone while no loop runs (a start that
// ends early, or a test that closes the program and starts it again), it leaves nothing behind
// that would end the next loop, such as a modal dialog's, at once.
TEST(MainWindow, DestroyedOutsideTheLoopLeavesTheNextModalLoopRunning) {
    EnsureQApp();
    ConfigHome home;
    CWinApp app("FwTest");
    CFrameWnd frame;
    app.m_pMainWnd = &frame;
    frame.DestroyWindow();

    QEventLoop modal;
    QTimer::singleShot(20, [&] { modal.exit(7); });
    EXPECT_EQ(modal.exec(), 7);

    // Run has nothing to wait for (a guard ends a loop that would wait for ever).
    QObject guard;
    QTimer::singleShot(2000, &guard, [] { QCoreApplication::exit(1); });
    app.Run();
    EXPECT_EQ(app.m_nRunResult, 0);
    app.m_pMainWnd = nullptr;
}

TEST(MainWindow, DestroyedWhileTheLoopRunsEndsIt) {
    EnsureQApp();
    ConfigHome home;
    CWinApp app("FwTest");
    CFrameWnd frame;
    app.m_pMainWnd = &frame;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(app.IsRunning());
        frame.DestroyWindow();
    });
    app.Run();
    EXPECT_FALSE(app.IsRunning());
    EXPECT_TRUE(frame.IsDestroyed());
    app.m_pMainWnd = nullptr;
}

// Print Setup starts from the setup kept so far; OK keeps what the dialog shows (here three
// copies), Cancel keeps the setup as it was.
TEST(PrintSetup, OkKeepsTheChoiceAndCancelKeepsTheOldOne) {
    EnsureQApp();
    ConfigHome home;
    CWinApp app("FwTest");
    QTemporaryDir dir;
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(dir.filePath("setup.pdf"));
    chosen.setPageOrientation(QPageLayout::Landscape);
    AfxStorePrinterSetup(chosen);

    const auto runSetup = [&app](int copies, bool accept) {
        QTimer::singleShot(0, [copies, accept] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
                spin->setValue(copies);
            accept ? dialog->accept() : dialog->reject();
        });
        EXPECT_TRUE(app.RouteCommand(ID_FILE_PRINT_SETUP));
    };
    const auto kept = [] {
        QPrinter printer;
        AfxLoadPrinterSetup(printer);
        return std::tuple(printer.outputFileName(), printer.pageLayout().orientation(),
                          printer.copyCount());
    };
    runSetup(3, true);
    EXPECT_EQ(kept(), std::tuple(dir.filePath("setup.pdf"), QPageLayout::Landscape, 3));
    runSetup(5, false);
    EXPECT_EQ(kept(), std::tuple(dir.filePath("setup.pdf"), QPageLayout::Landscape, 3));
    AfxStorePrinterSetup(QPrinter());
}
