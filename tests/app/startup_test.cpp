// Start-up and shut-down of the application object: the settings of the "Settings" section
// with their defaults and what is written back, the command line's switches, the shell command
// that no arguments and a file name give, /hide, /unregister and the exit code.
#include "tests/app/app_harness.h"

#include "app/CqVanduCommandLineInfo.h"
#include "core/text/binary_text.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/profile.h"
#include "script/host/command_engine.h"

#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

std::string iniPath(const AppHarness& h) {
    return h.ConfigHome() + "/Quorvantis/Kelvo/1.0.ini";
}

} // namespace

TEST(Settings, EmptyProfileGivesTheDefaults) {
    AppHarness h;
    EXPECT_TRUE(h.app->m_bAutoRunGridScript); // the constructor's value, until the load
    ASSERT_TRUE(h.Init());
    EXPECT_FALSE(h.app->m_bAutoRunGridScript);
    EXPECT_TRUE(h.app->m_bRecordScript);
    EXPECT_FALSE(h.app->m_bBinaryControlOnly);
    EXPECT_FALSE(h.app->m_bFormulaExpression);
    EXPECT_EQ(h.app->Profile().FileName(), iniPath(h));
}

TEST(Settings, RoundTripWritesThreeValuesButNotFormulaExpression) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.app->m_bAutoRunGridScript = true;
    h.app->m_bRecordScript = false;
    h.app->m_bFormulaExpression = true; // switched on for this run only
    h.Exit();

    QSettings ini(QString::fromStdString(iniPath(h)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Settings/AutoRunGridScript").toInt(), 1);
    EXPECT_EQ(ini.value("Settings/RecordScript").toInt(), 0);
    EXPECT_EQ(ini.value("Settings/BinaryControlOnly").toInt(), 0);
    EXPECT_FALSE(ini.contains("Settings/FormulaExpression"));

    h.app->LoadSettings(4);
    EXPECT_TRUE(h.app->m_bAutoRunGridScript);
    EXPECT_FALSE(h.app->m_bRecordScript);
    EXPECT_FALSE(h.app->m_bFormulaExpression);
}

TEST(Settings, BinaryControlOnlyEscapesOnlyControlBytesAndBrackets) {
    const std::uint32_t saved = qsbin_asciihigh;
    AppHarness h;
    h.app->Profile().WriteInt("Settings", "BinaryControlOnly", 1);
    h.app->LoadSettings(4);
    EXPECT_TRUE(h.app->m_bBinaryControlOnly);
    EXPECT_EQ(atosbin("a\x7f\xe9"), "a\x7f\xe9");
    EXPECT_EQ(atosbin("\x01[x]"), "[01][5B]x[5D]");
    qsbin_asciihigh = saved;
}

TEST(Settings, UnregisterDoesNotWriteTheSettingsBack) {
    AppHarness h({"--unregister"});
    ASSERT_FALSE(h.Init()); // the framework's unregister ends the program at once
    h.app->m_bRecordScript = false;
    h.Exit();
    QSettings ini(QString::fromStdString(iniPath(h)), QSettings::IniFormat);
    EXPECT_FALSE(ini.contains("Settings/RecordScript"));
}

TEST(Startup, ExitCodeOfQuitIsTheProcessExitCode) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.app->m_nExitCode = 7;
    EXPECT_EQ(h.Exit(), 7);
}

TEST(Startup, NoArgumentsOpensNothingAndShowsTheWindow) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    EXPECT_EQ(h.app->m_cmdInfo.m_nShellCommand, CCommandLineInfo::FileNothing);
    EXPECT_FALSE(h.app->m_cmdInfo.m_bDeferred);
    EXPECT_TRUE(h.Frame()->isVisible());
    h.RunIdle();
    EXPECT_EQ(h.app->m_pDocManager->GetOpenDocumentCount(), 0);
    EXPECT_FALSE(CqVanduState::IsSet(CqVanduState::esStartup));
}

TEST(Startup, TheCommandEngineRunsLinesUntilExitClosesIt) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    ASSERT_NE(h.app->GetCommandEngine(), nullptr);
    EXPECT_TRUE(h.app->RunCommandLine("n = 6 * 7"));
    com::Variant n;
    EXPECT_EQ(h.app->GetCommandEngine()->Engine().Evaluate(u"n", n), S_OK);
    EXPECT_EQ(n.lVal, 42);
    h.Exit();
    EXPECT_FALSE(h.app->GetCommandEngine()->Engine().IsCreated());
}

TEST(Startup, HideKeepsTheWindowHiddenAfterItsStateIsLoaded) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.Frame()->SaveState(); // a saved layout of a visible window
    h.Exit();
    h.Restart({"-hide"});
    ASSERT_TRUE(h.Init());
    EXPECT_FALSE(h.Frame()->isVisible());
    EXPECT_TRUE(h.app->m_cmdInfo.m_bHide);
}

TEST(Startup, AFileNameIsOpenedAtIdleTimeNotDuringStartUp) {
    AppHarness h({"/tmp/nothing-here.qvg"});
    ASSERT_TRUE(h.Init());
    EXPECT_EQ(h.app->m_cmdInfo.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_TRUE(h.app->m_cmdInfo.m_bDeferred);
    EXPECT_TRUE(h.app->HasIdleJobs());
    h.RunIdle();
    EXPECT_FALSE(h.app->m_cmdInfo.m_bDeferred);
}

TEST(CommandLine, SwitchTable) {
    struct Case {
        std::vector<std::string> args;
        int shell;
        int appCommand;
        bool hide, quiet, registerShell, debugger;
        std::string file;
    };
    const Case cases[] = {
        {{}, CCommandLineInfo::FileNothing, 0, false, false, true, true, ""},
        {{"/home/u/a.qvg"},
         CCommandLineInfo::FileOpen,
         0,
         false,
         false,
         true,
         true,
         "/home/u/a.qvg"},
        {{"/run"}, CCommandLineInfo::FileOpen, 3, false, false, true, true, ""},
        {{"/run/a.qvg"}, CCommandLineInfo::FileOpen, 0, false, false, true, true, "/run/a.qvg"},
        {{"-RUNQ", "s.qvb"}, CCommandLineInfo::FileOpen, 4, true, false, true, true, "s.qvb"},
        {{"--runq", "s.qvb"}, CCommandLineInfo::FileOpen, 4, true, false, true, true, "s.qvb"},
        {{"-run", "s.qvb"}, CCommandLineInfo::FileOpen, 3, false, false, true, true, "s.qvb"},
        {{"-q", "-register"}, CCommandLineInfo::FileNothing, 2, false, true, true, true, ""},
        {{"-dde"}, CCommandLineInfo::FileDDE, 0, false, false, false, true, ""},
        {{"-automation"}, CCommandLineInfo::FileNothing, 0, false, false, false, true, ""},
        {{"-nod", "-hide"}, CCommandLineInfo::FileNothing, 0, true, false, true, false, ""},
        {{"-?"}, CCommandLineInfo::FileNothing, 1, false, false, true, true, ""},
        {{"/?"}, CCommandLineInfo::FileNothing, 1, false, false, true, true, ""},
        {{"/HIDE", "/q"}, CCommandLineInfo::FileNothing, 0, true, true, true, true, ""},
        {{"--NoLogo", "--regserver"},
         CCommandLineInfo::FileNothing,
         2,
         false,
         true,
         true,
         true,
         ""},
        {{"/dde"}, CCommandLineInfo::FileDDE, 0, false, false, false, true, ""},
        {{"--embedding"}, CCommandLineInfo::FileNothing, 0, false, false, false, true, ""},
        {{"/nod"}, CCommandLineInfo::FileNothing, 0, false, false, true, false, ""},
        // Paths: a word that only looks like a switch, blanks, quotes and non-ASCII letters.
        {{"/q.qvg"}, CCommandLineInfo::FileOpen, 0, false, false, true, true, "/q.qvg"},
        // Unknown switches are ignored.
        {{"-x"}, CCommandLineInfo::FileNothing, 0, false, false, true, true, ""},
        {{"--bogus", "a.qvg"}, CCommandLineInfo::FileOpen, 0, false, false, true, true, "a.qvg"},
        {{"/home/u/my sales.qvg"},
         CCommandLineInfo::FileOpen,
         0,
         false,
         false,
         true,
         true,
         "/home/u/my sales.qvg"},
        {{"/runq", "/tmp/say \"hi\" é.qvb"},
         CCommandLineInfo::FileOpen,
         4,
         true,
         false,
         true,
         true,
         "/tmp/say \"hi\" é.qvb"},
        {{"/p", "/tmp/a b.qvg"},
         CCommandLineInfo::FilePrint,
         0,
         false,
         false,
         true,
         true,
         "/tmp/a b.qvg"},
    };
    for (const Case& c : cases) {
        CqVanduCommandLineInfo info;
        info.ParseArguments(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(info.m_nShellCommand, c.shell) << what;
        EXPECT_EQ(info.m_nAppCommand, c.appCommand) << what;
        EXPECT_EQ(info.m_bHide, c.hide) << what;
        EXPECT_EQ(info.m_bQuiet, c.quiet) << what;
        EXPECT_EQ(info.m_bRegisterShell, c.registerShell) << what;
        EXPECT_EQ(info.m_bDebugger, c.debugger) << what;
        EXPECT_EQ(info.m_strFileName, c.file) << what;
    }
}

TEST(Startup, UsageAndQuietRegisterEndTheProgram) {
    {
        AppHarness h({"-?"});
        EXPECT_FALSE(h.Init());
        ASSERT_EQ(h.boxes.size(), 1u);
        EXPECT_EQ(h.boxes[0].rfind("Use: DocFileName AgentFileName /? /unregister", 0), 0u);
    }
    {
        AppHarness h({"-q", "-register"});
        EXPECT_FALSE(h.Init());
        EXPECT_TRUE(h.boxes.empty());
    }
}

// A switch the program does not know is ignored: it is not opened as a file.
TEST(Startup, AnUnknownSwitchIsIgnored) {
    AppHarness h({"--bogus", "-x"});
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    EXPECT_TRUE(h.app->m_cmdInfo.m_strFileName.empty());
}

TEST(Startup, EventLoopRunsTheStartUpJobsAndEndsWhenTheWindowCloses) {
    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    h.app->m_nExitCode = 3;
    bool startupEndedBeforeClose = false;
    QTimer::singleShot(200, [&] {
        startupEndedBeforeClose =
            !CqVanduState::IsSet(CqVanduState::esStartup) && h.app->m_bAgentsInitialized;
        h.Frame()->close();
    });
    EXPECT_EQ(h.app->Run(), 3);
    EXPECT_TRUE(startupEndedBeforeClose);
    EXPECT_TRUE(h.Frame()->IsDestroyed());
    EXPECT_TRUE(h.app->Agents().empty()); // deleted by ExitInstance
}
