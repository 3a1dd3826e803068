// Desktop registration below a temporary data and config folder: what is written, that foreign
// files are never overwritten or removed, that the cache tools' output is taken away with ours,
// and that unregistration leaves both folders as they were.
#include "platform/desktop/desktop_registration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using desktop::DesktopRegistration;
using desktop::RegistrationFile;
using desktop::RegistrationReport;

namespace {

// Every file (with its bytes) and folder below a root.
std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        tree[QDir(root).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<dir>")
                                  : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return tree;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for the cache tools: each run writes a cache naming the sources it found.
struct FakeTools {
    std::vector<std::string> runs;
    desktop::ToolRunner Runner() {
        return [this](const std::string& program, const std::vector<std::string>& args) {
            runs.push_back(program);
            const QString folder = QString::fromStdString(args.at(0));
            const QString sources =
                program == "update-mime-database" ? folder + "/packages" : folder;
            const QStringList names = QDir(sources).entryList(QDir::Files);
            QDir().mkpath(folder + "/cachedir");
            QFile f(folder + "/cachedir/" + QString::fromStdString(program) + ".cache");
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write(names.join(',').toUtf8());
            return true;
        };
    }
};

class Registration : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString data = home.path() + "/data";
    QString config = home.path() + "/config";
    FakeTools tools;
    const std::vector<RegistrationFile> files = {
        {RegistrationFile::Data, "applications/kelvo.desktop", "[Desktop Entry]\nName=K\n"},
        {RegistrationFile::Data, "mime/packages/kelvo.xml", "<mime-info/>\n"},
        {RegistrationFile::Data, "icons/hicolor/scalable/apps/kelvo.svg", "<svg/>\n"},
        {RegistrationFile::Config, "kelvo-test/marker", "on\n"},
    };

    void SetUp() override {
        QDir().mkpath(data);
        QDir().mkpath(config);
    }
    DesktopRegistration Make() {
        return DesktopRegistration({data.toStdString(), config.toStdString()},
                                   "Quorvantis/Kelvo/registration.list", tools.Runner());
    }
};

} // namespace

TEST_F(Registration, UnregisterLeavesBothFoldersAsTheyWereWithForeignFilesKept) {
    // Another program's entry and MIME package already live there: caches exist for them.
    writeFile(data + "/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    writeFile(data + "/mime/packages/other.xml", "<other/>\n");
    writeFile(config + "/unrelated.conf", "x=1\n");
    const auto before = snapshot(home.path());

    DesktopRegistration reg = Make();
    RegistrationReport report;
    ASSERT_TRUE(reg.Register(files, &report));
    EXPECT_EQ(report.written.size(), files.size());
    for (const RegistrationFile& f : files)
        EXPECT_EQ(readFile(QString::fromStdString(reg.FullPath(f.root, f.path))),
                  QByteArray::fromStdString(f.contents));
    // Each tool ran once, for the folder we changed; icons have no tool.
    EXPECT_EQ(tools.runs,
              (std::vector<std::string>{"update-mime-database", "update-desktop-database"}));
    EXPECT_EQ(readFile(data + "/mime/cachedir/update-mime-database.cache"), "kelvo.xml,other.xml");
    EXPECT_TRUE(reg.IsRegistered());

    ASSERT_TRUE(reg.Unregister());
    EXPECT_FALSE(reg.IsRegistered());
    // The other package still needs its caches: they were rebuilt without ours, not removed.
    EXPECT_EQ(readFile(data + "/mime/cachedir/update-mime-database.cache"), "other.xml");
    QFile::remove(data + "/mime/cachedir/update-mime-database.cache");
    QFile::remove(data + "/applications/cachedir/update-desktop-database.cache");
    QDir().rmdir(data + "/mime/cachedir");
    QDir().rmdir(data + "/applications/cachedir");
    EXPECT_EQ(snapshot(home.path()), before);
}

TEST_F(Registration, CachesTheToolsMadeOnlyForUsGoWithOurFiles) {
    const auto before = snapshot(home.path());
    DesktopRegistration reg = Make();
    ASSERT_TRUE(reg.Register(files));
    EXPECT_TRUE(QFile::exists(data + "/mime/cachedir/update-mime-database.cache"));
    ASSERT_TRUE(reg.Unregister());
    EXPECT_EQ(snapshot(home.path()), before);
    // Nothing of ours left: unregistering again is a no-op that succeeds.
    EXPECT_TRUE(reg.Unregister());
}

TEST_F(Registration, AForeignFileIsNeverOverwrittenNorRemoved) {
    const QString foreign = data + "/applications/kelvo.desktop";
    writeFile(foreign, "[Desktop Entry]\nName=Someone else's\n");
    DesktopRegistration reg = Make();
    RegistrationReport report;
    EXPECT_FALSE(reg.Register(files, &report));
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0], foreign.toStdString());
    EXPECT_EQ(readFile(foreign), "[Desktop Entry]\nName=Someone else's\n");
    ASSERT_TRUE(reg.Unregister());
    EXPECT_EQ(readFile(foreign), "[Desktop Entry]\nName=Someone else's\n");
    EXPECT_FALSE(QFile::exists(data + "/mime/packages/kelvo.xml"));
}

TEST_F(Registration, ADanglingLinkAtATargetIsLeftAlone) {
    QDir().mkpath(data + "/mime/packages");
    const QString outside = home.path() + "/outside.xml";
    ASSERT_TRUE(QFile::link(outside, data + "/mime/packages/kelvo.xml"));
    DesktopRegistration reg = Make();
    EXPECT_FALSE(reg.Register(files));
    EXPECT_FALSE(QFile::exists(outside)); // nothing was written through the link
}

TEST_F(Registration, ASecondRunWritesNothingAndAFileTheUserChangedIsKept) {
    DesktopRegistration reg = Make();
    ASSERT_TRUE(reg.Register(files));
    tools.runs.clear();
    RegistrationReport again;
    ASSERT_TRUE(reg.Register(files, &again));
    EXPECT_TRUE(again.written.empty());
    EXPECT_TRUE(tools.runs.empty()); // nothing changed: no cache rebuilt

    // A changed version of one file replaces ours; a file no longer asked for goes.
    std::vector<RegistrationFile> next = files;
    next[0].contents = "[Desktop Entry]\nName=K2\n";
    next.pop_back();
    RegistrationReport update;
    ASSERT_TRUE(reg.Register(next, &update));
    EXPECT_EQ(readFile(data + "/applications/kelvo.desktop"), "[Desktop Entry]\nName=K2\n");
    EXPECT_FALSE(QFile::exists(config + "/kelvo-test/marker"));
    EXPECT_FALSE(QDir(config + "/kelvo-test").exists() && !QDir(config + "/kelvo-test").isEmpty());

    // The user edits our icon: it is theirs now, neither rewritten nor removed.
    const QString icon = data + "/icons/hicolor/scalable/apps/kelvo.svg";
    writeFile(icon, "<svg>mine</svg>\n");
    RegistrationReport edited;
    EXPECT_FALSE(reg.Register(next, &edited));
    EXPECT_EQ(edited.skipped, std::vector<std::string>{icon.toStdString()});
    ASSERT_TRUE(reg.Unregister());
    EXPECT_EQ(readFile(icon), "<svg>mine</svg>\n");
    EXPECT_FALSE(QFile::exists(data + "/applications/kelvo.desktop"));
}

TEST(RegistrationManifest, LinesThatCouldLeaveTheRootOrAreMalformedAreDropped) {
    const std::string digest(64, 'a');
    const std::string text = "file\tdata\t" + digest +
                             "\tapplications/k.desktop\n"
                             "dir\tconfig\tautostart\n"
                             "cache\tdata\tmime/mime.cache\n"
                             "file\tdata\t" +
                             digest +
                             "\t../outside\n"
                             "file\tdata\t" +
                             digest +
                             "\t/etc/passwd\n"
                             "dir\tdata\ta/./b\n"
                             "file\tdata\tshort\tx\n"
                             "file\tother\t" +
                             digest +
                             "\tx\n"
                             "dir\tdata\t\n"
                             "garbage\n";
    const desktop::RegistrationManifest m = desktop::ParseRegistrationManifest(text);
    ASSERT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(m.entries[0].path, "applications/k.desktop");
    EXPECT_EQ(m.entries[1].root, RegistrationFile::Config);
    EXPECT_EQ(m.entries[2].kind, desktop::RegistrationManifest::Entry::Cache);
    // The well-formed part reads back as it was written.
    EXPECT_EQ(desktop::FormatRegistrationManifest(m),
              "file\tdata\t" + digest +
                  "\tapplications/k.desktop\ndir\tconfig\tautostart\n"
                  "cache\tdata\tmime/mime.cache\n");
}
