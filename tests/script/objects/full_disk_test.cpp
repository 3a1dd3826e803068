// A save from a script that runs out of room (a full disk, here a file-size limit on this
// process) fails with its reason, keeps the file the grid had as it was, and keeps the grid
// modified.
#include "object_fixture.h"

#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/resource.h>

namespace objtest {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes no compressor can shrink, so the file grows by about their size.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// While it lives, files this process writes cannot grow past `limit` bytes: a write past it
// fails as on a full disk (the signal the kernel would send is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = limit;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(ObjectModel, ASaveThatRunsOutOfRoomFailsAndKeepsTheFileAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("full.qvg").toStdString();
    const std::string other = dir.filePath("other.qvg").toStdString();
    CqVanduGridDoc* doc = NewGrid("Full");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(file, true));
    const std::string before = ReadAll(file);
    ASSERT_FALSE(before.empty());

    QRb row = doc->m_rblRows.getat(0);
    row.setat(gridtest::Binary(RandomBytes(256 * 1024)), 4);
    doc->m_rblRows.setat(0, row);
    doc->SetModifiedFlag(true);

    std::string saved, savedAs;
    {
        FileSizeLimit limit(before.size() + 64 * 1024);
        ASSERT_TRUE(limit.set());
        saved = Run("Grid.Document.Save", doc);
        savedAs = Run("Grid.Document.SaveAs \"" + other + "\"", doc);
    }
    EXPECT_NE(saved.find("Could not save " + file), std::string::npos) << saved;
    EXPECT_NE(savedAs.find("Could not save"), std::string::npos) << savedAs;
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(other)));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), file);

    // With room again the same call saves.
    EXPECT_EQ(Run("Grid.Document.Save", doc), "");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_GT(ReadAll(file).size(), before.size() + 64 * 1024);
}

} // namespace
} // namespace objtest
