// Two real processes: kelvo-script starts the program when none runs, opens a grid in it,
// changes cells, saves the file and quits it; a second script finds a closed document's object
// disconnected; and a script error comes back with its line and the program's error number.
#include "tests/grid/grid_fixture.h"

#include "grid/CqVanduGridDoc.h"

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class KelvoScript : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        ASSERT_TRUE(home.isValid());
        runtime = home.path().toStdString() + "/run";
        ::mkdir(runtime.c_str(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KELVO_PROGRAM", KELVO_AUTOMATION_HOST);
    }
    void TearDown() override {
        // A program a failed test left running is ended.
        Script("App.Quit True\n", {"--no-start"});
    }

    struct Outcome {
        int code = -1;
        std::string out, err;
    };
    Outcome Script(const std::string& text, QStringList options = {}) {
        const std::string path =
            home.path().toStdString() + "/script" + std::to_string(++scripts) + ".vbs";
        std::ofstream(path) << text;
        QProcess p;
        p.setProcessEnvironment(env);
        options << QString::fromStdString(path);
        p.start(KELVO_SCRIPT, options);
        Outcome o;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            o.err = "timed out";
            return o;
        }
        o.code = p.exitCode();
        o.out = p.readAllStandardOutput().toStdString();
        o.err = p.readAllStandardError().toStdString();
        return o;
    }

    QTemporaryDir home;
    std::string runtime;
    QProcessEnvironment env;
    int scripts = 0;
};

TEST_F(KelvoScript, OpensAGridInTheRunningProgramChangesCellsAndSavesIt) {
    CqVanduGridDoc::SetCellLocale(gridtest::DollarLocale());
    const std::string file = home.path().toStdString() + "/sales.qvg";
    {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        ASSERT_TRUE(doc.OnSaveDocument(file));
    }

    // No program runs yet: kelvo-script starts it.
    Outcome o =
        Script("Set g = App.Documents.Open(\"" + file +
               "\")\n"
               "g.Cell(1, 1) = \"changed\"\n"
               "g.Cell(\"Qty\", 2) = \"42\"\n"
               "WScript.Echo g.Saved & \"|\" & g.NumRows\n"
               "g.Save\n"
               "WScript.Echo g.Cell(1, 1) & \"|\" & g.Saved & \"|\" & App.Documents.Count\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "False|4\nchanged|True|1\n") << o.err;

    // A second script reaches the same instance; the document it closes answers as
    // disconnected afterwards.
    o = Script("Set g = App.Documents(0)\n"
               "App.Documents.Close 0\n"
               "On Error Resume Next\n"
               "x = g.Name\n"
               "WScript.Echo Hex(Err.Number) & \"|\" & App.Documents.Count\n",
               {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "80010108|0\n") << o.err;

    // An error of the object model stops the script with its line and number.
    o = Script("x = 1\nx = App.Agent(\"none\", \"verb\")\n", {"--no-start"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("(2, "), std::string::npos) << o.err;

    o = Script("WScript.Echo App.Name\nApp.Quit True\n", {"--no-start"});
    EXPECT_EQ(o.out, "Kelvo\n") << o.err;

    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "changed");
    EXPECT_EQ(static_cast<int>(reread.GetCellValue(1, 1, false)), 42);
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 1, false)), "beta");
    CqVanduGridDoc::SetCellLocale(nullptr);
}

TEST_F(KelvoScript, WithoutARunningProgramAndNoStartItSaysSo) {
    const Outcome o = Script("WScript.Echo 1\n", {"--no-start"});
    EXPECT_EQ(o.code, 3);
    EXPECT_NE(o.err.find("Kelvo is not running"), std::string::npos) << o.err;
}

} // namespace
