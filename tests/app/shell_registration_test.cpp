// The program's desktop registration: the files /register writes match the golden files in
// tests/app/data/registration, ordinary starts keep them, starts for the shell or automation
// write nothing, and /unregister leaves the data and config folders as they were before.
#include "tests/app/app_harness.h"

#include "app/shell_registration.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

const char kProgram[] = "/opt/Kelvo \"Apps\"/bin/kelvo";

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree[QDir(root).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path);
    }
    return tree;
}

// The files below the data folder that registration owns (the cache tools' output aside).
std::vector<QString> registeredFiles(const QString& data) {
    std::vector<QString> files;
    for (const auto& f : KelvoRegistrationFiles(kProgram))
        files.push_back(data + '/' + QString::fromStdString(f.path));
    return files;
}

QString golden(const QString& written) {
    return QStringLiteral(KELVO_TEST_DATA "/app/data/registration/") +
           QFileInfo(written).fileName();
}

} // namespace

TEST(ShellRegistration, RegisterWritesTheGoldenFilesAndUnregisterLeavesTheFoldersAsBefore) {
    AppHarness h({"--register", "--q"});
    const QString data = QString::fromStdString(h.DataHome());
    const QString home = QString::fromStdString(h.ConfigHome());
    QDir().mkpath(data);
    const auto before = snapshot(home);
    h.app->m_strRegisteredProgram = kProgram;
    EXPECT_FALSE(h.Init()); // /register ends the program after registering
    EXPECT_TRUE(h.app->m_bRegistrationOk);
    EXPECT_TRUE(h.boxes.empty()); // quiet
    for (const QString& file : registeredFiles(data)) {
        if (qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDENS")) {
            QFile g(golden(file));
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(readFile(file));
        }
        EXPECT_EQ(readFile(file), readFile(golden(file))) << file.toStdString();
    }

    // Each verb starts the program with its switch and the file, whatever the program path.
    desktop::DesktopShortcut entry;
    ASSERT_TRUE(desktop::ReadDesktopShortcut(
        (data + "/applications/" + kKelvoDesktopFile).toStdString(), entry));
    EXPECT_EQ(entry.target, kProgram);
    const QString text = readFile(data + "/applications/" + kKelvoDesktopFile);
    for (const auto& [action, argument] : std::vector<std::pair<QString, std::string>>{
             {"run", "--run"}, {"runq", "--runq"}, {"edit", ""}}) {
        const int at = text.indexOf("[Desktop Action " + action + "]");
        ASSERT_GE(at, 0) << action.toStdString();
        const int exec = text.indexOf("Exec=", at) + 5;
        std::string value = text.mid(exec, text.indexOf('\n', exec) - exec).toStdString();
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i)
            unescaped += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
        std::vector<std::string> args;
        ASSERT_TRUE(desktop::SplitExec(unescaped, args));
        std::vector<std::string> expected{kProgram};
        if (!argument.empty()) expected.push_back(argument);
        EXPECT_EQ(args, expected) << action.toStdString();
    }

    h.Restart({"--unregister", "--q"});
    EXPECT_FALSE(h.Init());
    h.Exit();
    EXPECT_EQ(snapshot(home), before);
}

TEST(ShellRegistration, OrdinaryStartsRegisterAndShellOrAutomationStartsDoNot) {
    for (const auto& [args, registers] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{}, true}, {{"--dde"}, false}, {{"--automation"}, false}, {{"--embedding"}, false}}) {
        AppHarness h(args);
        h.app->m_strRegisteredProgram = kProgram;
        h.Init();
        const QString entry =
            QString::fromStdString(h.DataHome()) + "/applications/" + kKelvoDesktopFile;
        EXPECT_EQ(QFile::exists(entry), registers) << (args.empty() ? "" : args[0]);
        h.Exit();
    }
}

TEST(ShellRegistration, UnregisterRemovesTheWholeProfileButNotTheUsersOwnDesktopFiles) {
    AppHarness h;
    h.app->m_strRegisteredProgram = kProgram;
    ASSERT_TRUE(h.Init());
    h.app->Profile().WriteString("Macro List", "Macro1", "a.qvb");
    h.Exit();
    const QString data = QString::fromStdString(h.DataHome());
    const QString mine = data + "/applications/mine.desktop";
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nName=Mine\n");
    }
    ASSERT_TRUE(
        QFile::exists(QString::fromStdString(h.ConfigHome() + "/Quorvantis/Kelvo/1.0.ini")));

    h.Restart({"--unregister"});
    EXPECT_FALSE(h.Init());
    h.Exit();
    EXPECT_FALSE(QDir(QString::fromStdString(h.ConfigHome() + "/Quorvantis/Kelvo")).exists());
    for (const QString& file : registeredFiles(data))
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFile::exists(mine));
}

TEST(ShellRegistration, RegisterSaysWhetherItSucceededAndKeepsAForeignEntry) {
    for (const bool foreign : {false, true}) {
        AppHarness h({"--register"});
        const QString entry =
            QString::fromStdString(h.DataHome()) + "/applications/" + kKelvoDesktopFile;
        if (foreign) {
            QDir().mkpath(QFileInfo(entry).path());
            QFile f(entry);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nName=Another program\n");
        }
        h.app->m_strRegisteredProgram = kProgram;
        EXPECT_FALSE(h.Init());
        EXPECT_EQ(h.boxes,
                  std::vector<std::string>{foreign ? "Failed to register Kelvo."
                                                   : "Registration successful for Kelvo."});
        if (foreign) {
            EXPECT_EQ(readFile(entry), "[Desktop Entry]\nName=Another program\n");
        }
    }
}
