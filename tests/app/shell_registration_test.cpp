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

    // Each file type opens as its entry says and offers only its own actions; each starts the
    // program with its switch and the file, whatever the program path.
    const auto valueAfter = [](const QString& text, const QString& key, int from) {
        const int at = text.indexOf(key, from);
        if (at < 0) return std::string("<none>");
        const int start = at + key.size();
        return text.mid(start, text.indexOf('\n', start) - start).toStdString();
    };
    const auto arguments = [](const std::string& value) {
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i)
            unescaped += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
        std::vector<std::string> args;
        EXPECT_TRUE(desktop::SplitExec(unescaped, args)) << value;
        return args;
    };
    struct Action {
        const char* action;
        const char* argument; // empty: open
    };
    const struct {
        const char* file;
        const char* mimeTypes;
        const char* opening;
        std::vector<Action> actions;
    } entries[] = {
        {kKelvoDesktopFile,
         "application/x-kelvo-grid;text/x-kelvo-text;application/x-kelvo-package;",
         "",
         {}},
        {"quorvantis-kelvo-basic.desktop",
         "application/x-kelvo-basic;",
         "--run",
         {{"run", "--run"}, {"runq", "--runq"}, {"edit", ""}}},
        {"quorvantis-kelvo-vbscript.desktop",
         "text/vbscript;",
         "",
         {{"editKelvo", ""}, {"runKelvo", "--run"}}},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file);
        const QString path = data + "/applications/" + e.file;
        desktop::DesktopShortcut entry;
        ASSERT_TRUE(desktop::ReadDesktopShortcut(path.toStdString(), entry));
        EXPECT_EQ(entry.target, kProgram);
        const QString text = readFile(path);
        EXPECT_EQ(valueAfter(text, "\nMimeType=", 0), e.mimeTypes);
        const auto expect = [](const char* argument) {
            std::vector<std::string> args{kProgram};
            if (*argument) args.push_back(argument);
            return args;
        };
        EXPECT_EQ(arguments(valueAfter(text, "\nExec=", 0)), expect(e.opening));
        std::string actions;
        for (const Action& a : e.actions) {
            actions += std::string(a.action) + ';';
            const int at = text.indexOf(QStringLiteral("[Desktop Action ") + a.action + "]");
            ASSERT_GE(at, 0) << a.action;
            EXPECT_EQ(arguments(valueAfter(text, "Exec=", at)), expect(a.argument)) << a.action;
        }
        EXPECT_EQ(valueAfter(text, "\nActions=", 0), actions.empty() ? "<none>" : actions);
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

// /unregister says what it did in a box, as /register does; /q keeps it quiet.
TEST(ShellRegistration, UnregisterShowsItsResultUnlessQuiet) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"--unregister"},
         {"The program's desktop entries have been removed and its settings deleted."}},
        {{"--unregister", "--q"}, {}},
    };
    for (const auto& [args, boxes] : cases) {
        SCOPED_TRACE(args.size());
        AppHarness h;
        h.app->m_strRegisteredProgram = kProgram;
        ASSERT_TRUE(h.Init());
        h.Exit();
        h.boxes.clear();
        h.Restart(args);
        EXPECT_FALSE(h.Init());
        EXPECT_EQ(h.boxes, boxes);
        h.Exit();
    }
}
