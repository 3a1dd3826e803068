// The shell channel: the request reader's refusals, the command form of odd paths, the socket
// folder's checks, a request carried from a client to the server, a stale socket replaced, and a
// client of another user refused by the peer check (the test runs itself as that client through
// setpriv when it runs as root). This program has its own main: started with
// KELVO_SHELL_CLIENT=<socket> <path> it is that client, sends one open request and exits with 0
// when it was delivered, 3 when refused, 4 when nothing listened.
#include "platform/desktop/shell_channel.h"
#include "platform/fw/doc_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace desktop;

namespace {

std::string frame(std::uint8_t version, std::uint8_t verb, std::uint32_t length,
                  const std::string& path) {
    std::string out = "KVSR";
    out += char(version);
    out += char(verb);
    for (int shift = 0; shift < 32; shift += 8)
        out += char((length >> shift) & 0xFF);
    return out + path;
}

QCoreApplication* ensureApp() {
    if (QCoreApplication::instance()) return QCoreApplication::instance();
    static int argc = 1;
    static char name[] = "test_platform_desktop";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

// Runs the event loop until the condition holds or the time is up.
template <class F> bool waitFor(F condition, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

std::string privateFolder(const QTemporaryDir& dir) {
    const std::string folder = dir.path().toStdString() + "/kelvo";
    EXPECT_TRUE(PrepareShellChannelFolder(folder));
    return folder;
}

} // namespace

TEST(ShellRequestReader, RefusesWhatItCannotTrustAndReadsSplitFrames) {
    struct Case {
        std::string bytes;
        ShellRequestReader::State state;
        const char* reason; // part of the refusal reason
    };
    const std::string ok = EncodeShellRequest({ShellVerb::RunHidden, "/home/u/a b.qvb"});
    const Case cases[] = {
        {ok, ShellRequestReader::State::Complete, ""},
        {ok.substr(0, 12), ShellRequestReader::State::NeedMore, ""},
        {"KVSX" + ok.substr(4), ShellRequestReader::State::Refused, "not a shell request"},
        {"GET / HTTP/1.1\r\n", ShellRequestReader::State::Refused, "not a shell request"},
        {frame(2, 1, 3, "a.q"), ShellRequestReader::State::Refused, "version 2"},
        {frame(1, 9, 3, "a.q"), ShellRequestReader::State::Refused, "verb 9"},
        {frame(1, 1, 0, ""), ShellRequestReader::State::Refused, "empty"},
        {frame(1, 1, 0xFFFFFFFF, "x"), ShellRequestReader::State::Refused, "too long"},
        {frame(1, 1, 3, std::string("a\0b", 3)), ShellRequestReader::State::Refused, "NUL"},
        {frame(1, 1, 2, "\xC3\x28"), ShellRequestReader::State::Refused, "UTF-8"},
        {frame(1, 1, 2, "\xC0\xAF"), ShellRequestReader::State::Refused, "UTF-8"}, // overlong '/'
        {ok + "x", ShellRequestReader::State::Refused, "after the request"},
    };
    for (const Case& c : cases) {
        ShellRequestReader reader;
        EXPECT_EQ(reader.Feed(c.bytes), c.state) << c.reason;
        EXPECT_NE(reader.RefusalReason().find(c.reason), std::string::npos)
            << reader.RefusalReason();
    }
    // One byte at a time gives the same request.
    ShellRequestReader reader;
    for (char b : ok)
        reader.Feed(std::string(1, b));
    ASSERT_EQ(reader.GetState(), ShellRequestReader::State::Complete);
    EXPECT_EQ(reader.Request().verb, ShellVerb::RunHidden);
    EXPECT_EQ(reader.Request().path, "/home/u/a b.qvb");
}

TEST(ShellRequestCommand, AnyPathReadsBackAsItWas) {
    for (const std::string& path :
         {std::string("/home/u/a b.qvg"), std::string("/tmp/say \"hi\".qvb"),
          std::string("/tmp/x)].qvg"), std::string("/tmp/Grüße ε.qvg"), std::string("/tmp/\"\"")}) {
        for (ShellVerb verb :
             {ShellVerb::Open, ShellVerb::Print, ShellVerb::Run, ShellVerb::RunHidden}) {
            DdeRequest parsed;
            ASSERT_TRUE(ParseDdeCommand(ShellRequestCommand({verb, path}), parsed)) << path;
            EXPECT_EQ(parsed.verb, ShellVerbName(verb));
            EXPECT_EQ(parsed.argument, path);
        }
    }
}

TEST(ShellChannelFolder, OnlyAPrivateFolderOfOurOwn) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    std::string reason;
    EXPECT_TRUE(PrepareShellChannelFolder(base + "/new", &reason)) << reason;
    struct stat st {};
    ASSERT_EQ(::stat((base + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::mkdir((base + "/open").c_str(), 0755);
    ::chmod((base + "/open").c_str(), 0755);
    EXPECT_FALSE(PrepareShellChannelFolder(base + "/open", &reason));
    EXPECT_NE(reason.find("other users"), std::string::npos);

    std::filesystem::create_directory_symlink(base + "/new", base + "/link");
    EXPECT_FALSE(PrepareShellChannelFolder(base + "/link", &reason));
    EXPECT_NE(reason.find("not a folder"), std::string::npos);

    if (geteuid() == 0) {
        ::mkdir((base + "/theirs").c_str(), 0700);
        ASSERT_EQ(::chown((base + "/theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PrepareShellChannelFolder(base + "/theirs", &reason));
        EXPECT_NE(reason.find("another user"), std::string::npos);
    }
}

TEST(ShellChannel, RequestTravelsToTheServerAndStaleSocketsAreReplaced) {
    ensureApp();
    QTemporaryDir dir;
    const std::string path = privateFolder(dir) + "/shell";
    EXPECT_EQ(SendShellRequest(path, {ShellVerb::Open, "/a.qvg"}, 500), HandOverResult::NoInstance);

    // A socket file left by an instance that ended is taken over.
    {
        ShellChannelServer dead({});
        ASSERT_TRUE(dead.Listen(path));
    }
    std::vector<ShellRequest> received;
    std::vector<std::string> log;
    ShellChannelServer server([&](const ShellRequest& r) { received.push_back(r); });
    server.SetLogger([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(server.Listen(path));
    // A second server does not steal a live socket.
    ShellChannelServer thief({});
    EXPECT_FALSE(thief.Listen(path));

    // The client blocks; run it beside the loop.
    QProcess client;
    client.setProgram(QCoreApplication::applicationFilePath());
    client.setArguments({"/home/u/say \"hi\" é.qvg"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVO_SHELL_CLIENT", QString::fromStdString(path));
    client.setProcessEnvironment(env);
    client.start();
    ASSERT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; }));
    EXPECT_EQ(client.exitCode(), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/home/u/say \"hi\" é.qvg");

    // A peer that speaks something else is refused, logged, and nothing is carried out.
    QLocalSocket raw;
    raw.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(raw.waitForConnected(1000));
    raw.write("[open(\"/etc/passwd\")]");
    raw.flush();
    ASSERT_TRUE(waitFor([&] { return raw.bytesAvailable() > 0 || !log.empty(); }));
    waitFor([&] { return raw.bytesAvailable() > 0; }, 500);
    EXPECT_EQ(raw.read(1), QByteArray(1, char(ShellReply::Refused)));
    EXPECT_EQ(received.size(), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("not a shell request"), std::string::npos);
}

TEST(ShellChannel, AProcessOfAnotherUserIsRefused) {
    ensureApp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a client as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "no user nobody or no setpriv on this machine";
    QTemporaryDir dir;
    // The folder is opened to everyone on purpose, so that only the peer check stands between
    // the other user and the server.
    const std::string folder = dir.path().toStdString() + "/open";
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    ::chmod(dir.path().toUtf8().constData(), 0755);
    const std::string path = folder + "/shell";
    std::vector<ShellRequest> received;
    std::vector<std::string> log;
    ShellChannelServer server([&](const ShellRequest& r) { received.push_back(r); });
    server.SetLogger([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(server.Listen(path, false));
    ::chmod(path.c_str(), 0777);

    // The other user's client must be able to run this program at all.
    QProcess probe;
    probe.start("/usr/bin/setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups",
                 QCoreApplication::applicationFilePath(), "--gtest_list_tests"});
    probe.waitForFinished(10000);
    if (probe.exitCode() != 0) GTEST_SKIP() << "user nobody cannot run the test program here";

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVO_SHELL_CLIENT", QString::fromStdString(path));
    env.insert("KELVO_SHELL_CLIENT_ANY_FOLDER", "1");
    client.setProcessEnvironment(env);
    client.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      QCoreApplication::applicationFilePath(), "/tmp/theirs.qvg"});
    ASSERT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_NE(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_TRUE(received.empty());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("refused a shell request from user 65534"), std::string::npos) << log[0];
}

int main(int argc, char** argv) {
    if (const char* socket = std::getenv("KELVO_SHELL_CLIENT")) {
        QCoreApplication app(argc, argv);
        const std::string path = argc > 1 ? argv[1] : "";
        HandOverResult r;
        if (std::getenv("KELVO_SHELL_CLIENT_ANY_FOLDER")) {
            // The other user's side of the peer test: straight to the socket.
            QLocalSocket s;
            s.connectToServer(QString::fromUtf8(socket));
            if (!s.waitForConnected(3000)) return 4;
            const std::string f = EncodeShellRequest({ShellVerb::Open, path});
            s.write(f.data(), qint64(f.size()));
            s.waitForBytesWritten(3000);
            if (!s.waitForReadyRead(3000)) return 3;
            return s.read(1) == QByteArray(1, char(ShellReply::Accepted)) ? 0 : 3;
        }
        r = SendShellRequest(socket, {ShellVerb::Open, path}, 3000);
        return r == HandOverResult::Delivered ? 0 : r == HandOverResult::Refused ? 3 : 4;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
