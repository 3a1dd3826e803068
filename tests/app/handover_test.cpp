// The single instance with real processes: the first start opens its file and listens; a second
// start with a file hands it over and ends with 0 at once, and the first opens it. A name with
// blanks, quotes and non-ASCII letters travels as it is.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment hostEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    return env;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

QString writeNote(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("note\r\n");
    return path;
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsFileToTheFirst) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkdir(home.path() + "/run"));
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString first = writeNote(home, "first.qvn");
    const QString second = writeNote(home, "second \"copy\" é.qvn");

    QProcess instance;
    instance.setProcessEnvironment(hostEnvironment(home));
    instance.start(KELVO_TEST_HOST, {first});
    ASSERT_TRUE(instance.waitForStarted(10000));
    QByteArray out;
    auto opened = [&](const QString& path) {
        instance.waitForReadyRead(50);
        out += instance.readAllStandardOutput();
        return out.contains(("opened " + path + "\n").toUtf8());
    };
    // With no instance running, the start is the instance: it opens its own file at idle time.
    ASSERT_TRUE(waitUntil([&] { return opened(first); }, 15000)) << out.toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(home.path() + "/run/kelvo/shell"); }, 5000));

    QProcess handover;
    handover.setProcessEnvironment(hostEnvironment(home));
    handover.start(KELVO_TEST_HOST, {second});
    ASSERT_TRUE(handover.waitForFinished(15000));
    EXPECT_EQ(handover.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(handover.exitCode(), 0) << handover.readAllStandardError().toStdString();
    // The second start opened nothing itself; the first did.
    EXPECT_FALSE(handover.readAllStandardOutput().contains("opened"));
    EXPECT_TRUE(waitUntil([&] { return opened(second); }, 10000)) << out.toStdString();
    EXPECT_EQ(instance.state(), QProcess::Running);
    instance.kill();
    instance.waitForFinished(5000);
}
