// The kelvo program and kelvo-script run from a terminal with --help or --version: the answer on
// standard output and exit code 0, without a display (an unusable platform is named, so any
// window the program tried to open would end it with an error).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct Finished {
    int exitCode = -1;
    std::string out, err;
};

Finished RunProgram(const char* program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(program), args);
    Finished run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(ProgramSwitches, HelpAndVersionAnswerOnStandardOutputWithoutAWindow) {
    const Finished help = RunProgram(KELVO_PROGRAM, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: kelvo ", 0), 0u) << help.out;
    for (const char* known :
         {"/run ", "/runq", "/hide", "/nod", "/register", "/unregister", "/q", "/p ", "/pt ",
          "/dde", "/embedding", "/automation", "/?", "--version"})
        EXPECT_NE(help.out.find(known), std::string::npos) << known;
    EXPECT_EQ(help.err, "");

    const Finished version = RunProgram(KELVO_PROGRAM, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "kelvo 1.0\n");

    // Among other switches and a file, --help still only answers.
    const Finished mixed = RunProgram(KELVO_PROGRAM, {"/hide", "--help", "nowhere.qvg"});
    EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
    EXPECT_EQ(mixed.out, help.out);
}

TEST(ProgramSwitches, KelvoScriptHelpGoesToStandardOutputAndMisuseToStandardError) {
    const Finished help = RunProgram(KELVO_SCRIPT_TOOL, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: kelvo-script ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    struct Case {
        const char* name;
        QStringList args;
    };
    const Case misuses[] = {{"no script", {}}, {"unknown option", {"--bogus", "a.vbs"}}};
    for (const Case& c : misuses) {
        SCOPED_TRACE(c.name);
        const Finished run = RunProgram(KELVO_SCRIPT_TOOL, c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("usage: kelvo-script ", 0), 0u) << run.err;
    }
}

} // namespace
