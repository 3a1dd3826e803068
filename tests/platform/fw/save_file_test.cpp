// Saving a file whole or not at all: on a full disk a save of any size fails with the system's
// reason and leaves the old file byte for byte (and no temporary file); a save to a symbolic
// link writes where the link leads and keeps the link; a chain of links that loops is refused.
#include "platform/fw/archive.h"
#include "platform/fw/profile.h"
#include "platform/fw/save_file.h"
#include "tests/fakes/full_disk.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in the disk's folder other than the filler and the file itself.
std::vector<std::string> strays(const testdisk::SmallDisk& disk, const std::string& file) {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(disk.Path(file)).parent_path()))
        if (const std::string name = entry.path().filename().string();
            name != file && name != ".filler")
            names.push_back(name);
    return names;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

// A small file stays in the save file's buffers until the end: the failure must still come
// before the rename. A large one fails on a write part way.
TEST(SaveFile, AFullDiskFailsTheSaveWithItsReasonAndKeepsTheOldFile) {
    const std::size_t sizes[] = {300, 300 * 1024};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        testdisk::SmallDisk disk(1024 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        const std::string file = disk.Path("grid.qvg");
        const std::string old(size / 2 + 1, 'o');
        spit(file, old);
        disk.Fill();

        bool threw = false;
        try {
            CArchive ar(file, CArchive::store);
            ar.Write(std::string(size, 'n').data(), size);
            ar.Close();
        } catch (const CArchiveException& e) {
            threw = true;
            EXPECT_EQ(std::string(e.what()),
                      "Could not save " + file + ": No space left on device.");
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(slurp(file), old);
        EXPECT_TRUE(strays(disk, "grid.qvg").empty());

        std::string why;
        EXPECT_FALSE(fw::SaveFileBytes(file, std::string(size, 'b'), &why));
        EXPECT_EQ(why, "No space left on device");
        EXPECT_EQ(slurp(file), old);

        // With room again the same save goes through.
        disk.Free();
        EXPECT_TRUE(fw::SaveFileBytes(file, std::string(size, 'b'), &why)) << why;
        EXPECT_EQ(slurp(file), std::string(size, 'b'));
    }
}

TEST(SaveFile, ASaveToALinkWritesWhereItLeadsAndALoopIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    spit(root + "/real/grid.qvg", "old");
    // A relative link into another folder, and a link to that link.
    ASSERT_EQ(::symlink("real/grid.qvg", (root + "/link.qvg").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/link.qvg").c_str(), (root + "/link2.qvg").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.qvg", (root + "/dangling.qvg").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", (root + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (root + "/loop-b").c_str()), 0);

    {
        CArchive ar(root + "/link2.qvg", CArchive::store);
        ar.WriteLine("through two links");
        ar.Close();
    }
    EXPECT_TRUE(isLink(root + "/link.qvg"));
    EXPECT_TRUE(isLink(root + "/link2.qvg"));
    EXPECT_EQ(slurp(root + "/real/grid.qvg"), "through two links\r\n");

    std::string why;
    EXPECT_TRUE(fw::SaveFileBytes(root + "/dangling.qvg", "made", &why)) << why;
    EXPECT_TRUE(isLink(root + "/dangling.qvg"));
    EXPECT_EQ(slurp(root + "/real/new.qvg"), "made");

    EXPECT_FALSE(fw::SaveFileBytes(root + "/loop-a", "lost", &why));
    EXPECT_EQ(why, "Too many levels of symbolic links");
    try {
        CArchive ar(root + "/loop-b", CArchive::store);
        ADD_FAILURE() << "a loop was opened for saving";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not save " + root + "/loop-b: Too many levels of symbolic links.");
    }
    EXPECT_TRUE(isLink(root + "/loop-a"));
    EXPECT_TRUE(isLink(root + "/loop-b"));
}

// The settings profile on a full disk: a write that does not reach the file is said, and the
// file stays as it was (QSettings alone would leave it empty).
TEST(SaveFile, SettingsThatCannotBeWrittenKeepTheirFile) {
    testdisk::SmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(disk.Path("")));
    {
        CProfile profile("Quorvantis", "FullDisk");
        ASSERT_TRUE(profile.WriteString("Recent", "File1", "/data/kept.qvg"));
        ASSERT_TRUE(profile.Flush());
        const std::string file = profile.FileName();
        const std::string before = slurp(file);
        ASSERT_NE(before.find("kept.qvg"), std::string::npos);
        disk.Fill();
        profile.WriteString("Recent", "File2", std::string(300, 'n'));
        EXPECT_FALSE(profile.Flush());
        EXPECT_EQ(slurp(file), before);
        disk.Free();
        profile.WriteString("Recent", "File3", "again.qvg");
        EXPECT_TRUE(profile.Flush());
        EXPECT_NE(slurp(file).find("again.qvg"), std::string::npos);
        EXPECT_NE(slurp(file).find(std::string(300, 'n')), std::string::npos);
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
}
