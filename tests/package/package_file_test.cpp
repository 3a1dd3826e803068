// Package files: golden header bytes, the kind and version table with its messages, round trips
// through write, read and unpack in a temporary folder, unsafe member names, failures that must
// leave existing files alone, and the pass phrase setting with its fallback.
#include "package/package_file.h"

#include "core/services/CqVanduAgentManager.h"
#include "package/block_stream.h"
#include "package/package_checksum.h"
#include "package/package_header.h"
#include "package/pass_phrase.h"
#include "platform/fw/message_box.h"
#include "platform/fw/profile.h"
#include "tests/fakes/full_disk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace kv::package;

namespace {

std::vector<std::string> gErrors;
void captureResults(const char* text, bool, bool, bool, bool error) {
    if (error) gErrors.push_back(text ? text : "");
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class PackageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("kelvo-pkg-" + std::to_string(rd()));
        fs::create_directories(dir);
        gErrors.clear();
        boxes.clear();
        CqVanduAgentManager::Instance().pfnResults = captureResults;
    }
    void TearDown() override {
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        fs::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string make(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        writeFile(dir / name, bytes);
        return path(name);
    }

    // Writes a package from members, computing the checksum the way the dialog does.
    bool pack(const std::string& out, const std::vector<std::string>& members,
              const std::string& password = "", const std::string& startup = "") {
        std::vector<std::string> names;
        std::uint64_t total = 0;
        for (const auto& m : members) {
            names.push_back(fs::path(m).filename().string());
            total += fs::file_size(m);
        }
        return WritePackage(out, startup, password, PackageChecksum(names, password, total),
                            members);
    }

    // A package with a hand-made header and the given member bytes.
    std::string craft(const std::string& file, const PackageHeader& header,
                      const std::vector<std::string>& contents) {
        MemoryStream out;
        std::string bytes = FormatPackageHeader(header);
        out.write(bytes.data(), bytes.size());
        for (const auto& c : contents) {
            MemoryStream in(std::vector<std::uint8_t>(c.begin(), c.end()));
            CompressStream(out, in, kStreamCompress, static_cast<std::int64_t>(c.size()), true);
        }
        return make(file, std::string(out.bytes().begin(), out.bytes().end()));
    }

    fs::path dir;
    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook{[this](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    }};
};

const std::string kSales = "5005\r\nhello\r\n5000\r\n";
const std::string kScript = "Sub Main\r\nEnd Sub\r\n";

TEST_F(PackageFileTest, GoldenHeaderBytesWithPasswordAbc) {
    // Worked out independently: MD5("RZW") keys RC4; "abc" enciphers to 929204; the CRC register
    // over "sales.qvg", "Run.qvb", "abc" and the total 38 as u32 LE ends at 9e66c572, whose text
    // enciphers to CA95513807F5E693.
    const auto sales = make("in/sales.qvg", kSales);
    const auto script = make("in/Run.qvb", kScript);
    const std::uint32_t checksum = PackageChecksum({"sales.qvg", "Run.qvb"}, "abc", 38);
    EXPECT_EQ(checksum, 0x9e66c572u);
    ASSERT_TRUE(WritePackage(path("out.qvp"), sales, "abc", checksum, {sales, script}));

    const std::string header =
        "1\r\n1.0\r\n70\r\n256\r\n3\r\nData Kelvo\r\n2\r\nqvp\r\n71\r\n257\r\n"
        "4\r\nsales.qvg\r\n310\r\n929204\r\n313\r\nCA95513807F5E693\r\n"
        "5005\r\nsales.qvg\r\n5005\r\nRun.qvb\r\n5000\r\n";
    const std::string file = readFile(path("out.qvp"));
    ASSERT_GE(file.size(), header.size());
    EXPECT_EQ(file.substr(0, header.size()), header);
    // Members this small do not shrink: each is stored raw in one block.
    const std::string member1 = std::string("\x17\0\0\0\x13\0\x13\0", 8) + kSales;
    const std::string member2 = std::string("\x17\0\0\0\x13\0\x13\0", 8) + kScript;
    EXPECT_EQ(file.substr(header.size()), member1 + member2);

    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t stored = 0;
    std::uint64_t total = 0;
    ASSERT_TRUE(ReadPackageHeader(path("out.qvp"), names, startup, password, stored, total));
    EXPECT_EQ(names, (std::vector<std::string>{"sales.qvg", "Run.qvb"}));
    EXPECT_EQ(startup, "sales.qvg");
    EXPECT_EQ(password, "abc");
    EXPECT_EQ(stored, checksum);
    EXPECT_EQ(total, 38u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(PackageFileTest, NoPasswordLeavesAnEmptyFieldAndChecksumsNamesAndSize) {
    const auto sales = make("sales.qvg", kSales);
    const auto script = make("Run.qvb", kScript);
    ASSERT_TRUE(pack(path("p.qvp"), {sales, script}));
    const std::string file = readFile(path("p.qvp"));
    EXPECT_NE(file.find("4\r\n\r\n310\r\n\r\n313\r\nC792033B00F6E297\r\n"), std::string::npos);
    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ASSERT_TRUE(ReadPackageHeader(path("p.qvp"), names, startup, password, checksum, total));
    EXPECT_EQ(checksum, 0x4bd5d636u);
    EXPECT_TRUE(password.empty());
    EXPECT_TRUE(startup.empty());
}

TEST_F(PackageFileTest, KindAndVersionTable) {
    struct Case {
        const char* kind;
        int format;
        const char* error; // null: read
    };
    const char* newer = "File is from a newer version (1.0) and cannot be read.";
    const char* development = "Different development versions are intentionally incompatible.";
    const char* notPackage = "File not recognized as a Package file.";
    const Case cases[] = {
        {"qvp", 0x101, nullptr},     {"qvp", 0x100, nullptr},    {"QVP", 0x101, nullptr},
        {"qvp", 0x001, development}, {"qvp", 0x102, newer},      {"qvp", 0x1FF, newer},
        {"qvp", 0x200, newer},       {"qvg", 0x101, notPackage}, {"", 0x101, notPackage},
    };
    for (const auto& c : cases) {
        PackageHeader h;
        h.kind = c.kind;
        h.formatVersion = c.format;
        h.names = {"a.txt"};
        const auto file = craft("v.qvp", h, {"x"});
        gErrors.clear();
        std::vector<std::string> names;
        std::string startup, password;
        std::uint32_t checksum;
        std::uint64_t total;
        const bool ok = ReadPackageHeader(file, names, startup, password, checksum, total);
        EXPECT_EQ(ok, c.error == nullptr) << c.kind << " " << c.format;
        if (c.error) {
            EXPECT_EQ(gErrors, std::vector<std::string>{c.error}) << c.kind << " " << c.format;
        } else {
            EXPECT_EQ(total, 1u);
        }
    }

    // A grid file, bytes that are no value list, a header cut short, and no file at all.
    const std::vector<std::pair<std::string, std::string>> others = {
        {make("grid.qvg", "1\r\n1.0\r\n2\r\nqvg\r\n71\r\n257\r\n5000\r\n"), notPackage},
        {make("junk.qvp", std::string("\x89PNG\0\0\x01", 7)), notPackage},
        {make("cut.qvp", "1\r\n1.0\r\n2\r\nqvp\r\n71\r\n"), notPackage},
        {path("missing.qvp"), "Could not open: " + path("missing.qvp") + "."},
    };
    for (const auto& [file, error] : others) {
        gErrors.clear();
        std::vector<std::string> names;
        std::string startup, password;
        std::uint32_t checksum;
        std::uint64_t total;
        EXPECT_FALSE(ReadPackageHeader(file, names, startup, password, checksum, total)) << file;
        EXPECT_EQ(gErrors, std::vector<std::string>{error}) << file;
    }
}

TEST_F(PackageFileTest, HeaderWithLfLineEndsAndNamesUpToTheFirstEmpty) {
    const std::string text = "2\nqvp\n71\n257\n5005\na.txt\n5005\n\n5005\nb.txt\n5000\n";
    std::string member("\x05\0\0\0\x01\0\x01\0Z", 9);
    const auto file = make("lf.qvp", text + member);
    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ASSERT_TRUE(ReadPackageHeader(file, names, startup, password, checksum, total));
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(total, 1u) << "the reader stops exactly after the end of the list";
    fs::create_directories(dir / "lf-out");
    ASSERT_TRUE(UnpackPackage(file, path("lf-out")));
    EXPECT_EQ(readFile(dir / "lf-out" / "a.txt"), "Z");
}

TEST_F(PackageFileTest, ChecksumFollowsSizesNotContent) {
    const auto a = make("a.txt", std::string(70000, 'a') + "tail");
    ASSERT_TRUE(pack(path("c.qvp"), {a}, "pw"));
    // Same length, other bytes: the stored checksum still fits the scanned total.
    std::string bytes = readFile(path("c.qvp"));
    bytes[bytes.size() - 1] ^= 0x01;
    writeFile(dir / "c2.qvp", bytes);
    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ASSERT_TRUE(ReadPackageHeader(path("c2.qvp"), names, startup, password, checksum, total));
    EXPECT_EQ(PackageChecksum(names, password, total), checksum);
    EXPECT_NE(PackageChecksum(names, password, total + 1), checksum);
    EXPECT_NE(PackageChecksum(names, "", total), checksum);

    // A member whose size changed after the checksum was computed is refused: that package could
    // never be opened.
    const std::uint32_t stale = PackageChecksum({"a.txt"}, "", 70004);
    writeFile(dir / "a.txt", std::string(70005, 'a'));
    EXPECT_FALSE(WritePackage(path("stale.qvp"), "", "", stale, {a}));
    EXPECT_FALSE(fs::exists(dir / "stale.qvp"));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PackageFileTest, RoundTripAndUnpack) {
    std::string big;
    for (int i = 0; big.size() < 150000; ++i)
        big += "5010\r\n" + std::to_string(i) + "\r\n5005\r\nrow text\r\n5000\r\n";
    const auto grid = make("docs/grid.qvg", big);
    const auto empty = make("docs/empty.txt", "");
    const auto first = make("one/same.txt", "first");
    const auto second = make("two/same.txt", "second wins");
    ASSERT_TRUE(pack(path("r.qvp"), {grid, empty, first, second}, "", grid));
    EXPECT_LT(fs::file_size(dir / "r.qvp"), big.size() / 2);

    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ASSERT_TRUE(ReadPackageHeader(path("r.qvp"), names, startup, password, checksum, total));
    EXPECT_EQ(names, (std::vector<std::string>{"grid.qvg", "empty.txt", "same.txt", "same.txt"}));
    EXPECT_EQ(startup, "grid.qvg");
    EXPECT_EQ(total, big.size() + 5 + 11);
    EXPECT_EQ(PackageChecksum(names, password, total), checksum);

    const std::string out = path("unpacked");
    fs::create_directories(out);
    ASSERT_TRUE(UnpackPackage(path("r.qvp"), out));
    EXPECT_EQ(readFile(fs::path(out) / "grid.qvg"), big);
    EXPECT_TRUE(fs::exists(fs::path(out) / "empty.txt"));
    EXPECT_EQ(fs::file_size(fs::path(out) / "empty.txt"), 0u);
    EXPECT_EQ(readFile(fs::path(out) / "same.txt"), "second wins");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3)
        << "no temporary files are left behind";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PackageFileTest, MemberNamesAreStoredAndUnpackedAsTheFileHasThem) {
    // A trailing dot is part of a Linux file name, and a name near the file-name limit must
    // still fit the temporary file it is written through.
    const std::string longName = std::string(250, 'n') + ".txt";
    const auto dotted = make("in/notes.", "dot");
    const auto longer = make("in/" + longName, "long");
    ASSERT_TRUE(pack(path("names.qvp"), {dotted, longer}, "", dotted));
    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ASSERT_TRUE(ReadPackageHeader(path("names.qvp"), names, startup, password, checksum, total));
    EXPECT_EQ(names, (std::vector<std::string>{"notes.", longName}));
    EXPECT_EQ(startup, "notes.");

    const fs::path out = dir / "names-out";
    fs::create_directories(out);
    ASSERT_TRUE(UnpackPackage(path("names.qvp"), out.string()));
    EXPECT_EQ(readFile(out / "notes."), "dot");
    EXPECT_EQ(readFile(out / longName), "long");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PackageFileTest, MemberTargetNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.qvg", "report.qvg"},
        {"../evil.txt", "evil.txt"},
        {"..\\..\\windows\\evil.txt", "evil.txt"},
        {"C:evil.txt", "evil.txt"},
        {"C:\\Users\\me\\evil.txt", "evil.txt"},
        {"/etc/passwd", "passwd"},
        {"caf\xe9.txt", "caf\xc3\xa9.txt"}, // Windows-1252 name as UTF-8
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"a:b", "b"},
        {"sub/", ""},
        {"C:", ""},
        {".", ""},
        {"..", ""},
        {"dir\\..", ""},
        {std::string("a\0b", 3), ""},
        {"", ""},
    };
    for (const auto& [stored, target] : cases)
        EXPECT_EQ(PackageMemberTargetName(stored), target) << stored;
}

TEST_F(PackageFileTest, UnsafeNamesNeverLeaveTheOutputFolder) {
    PackageHeader h;
    h.names = {"../../escape1.txt", "..\\escape2.txt", "C:escape3.txt", "/tmp/escape4.txt"};
    const auto file = craft("u.qvp", h, {"1", "2", "3", "4"});
    const fs::path out = dir / "a" / "b" / "out";
    fs::create_directories(out);
    ASSERT_TRUE(UnpackPackage(file, out.string()));
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "escape" + std::to_string(i) + ".txt";
        EXPECT_EQ(readFile(out / name), std::to_string(i));
        EXPECT_FALSE(fs::exists(dir / "a" / name));
        EXPECT_FALSE(fs::exists(dir / name));
    }
    EXPECT_FALSE(fs::exists("/tmp/escape4.txt") && readFile("/tmp/escape4.txt") == "4");

    // A name that is no file name stops the unpacking at that member, with a message.
    for (const char* bad : {"..", ".", "x/"}) {
        PackageHeader r;
        r.names = {"ok.txt", bad, "after.txt"};
        const auto refused = craft("bad.qvp", r, {"ok", "bad", "after"});
        const fs::path target = dir / ("refused" + std::string(bad[0] == 'x' ? "x" : bad));
        fs::create_directories(target);
        boxes.clear();
        EXPECT_FALSE(UnpackPackage(refused, target.string())) << bad;
        EXPECT_EQ(readFile(target / "ok.txt"), "ok") << "members already written stay";
        EXPECT_FALSE(fs::exists(target / "after.txt"));
        EXPECT_EQ(boxes.size(), 1u);
    }
}

TEST_F(PackageFileTest, FailuresKeepExistingFiles) {
    const auto a = make("a.txt", "member a");
    // A member that cannot be opened: no output, and an existing package stays as it was.
    writeFile(dir / "keep.qvp", "previous package");
    EXPECT_FALSE(WritePackage(path("keep.qvp"), "", "", 0, {a, path("missing.txt")}));
    EXPECT_EQ(readFile(dir / "keep.qvp"), "previous package");
    EXPECT_FALSE(WritePackage(path("new.qvp"), "", "", 0, {path("missing.txt")}));
    EXPECT_FALSE(fs::exists(dir / "new.qvp"));
    EXPECT_EQ(boxes.back(), "Could not open: " + path("missing.txt") + ".");

    // The output may not be one of its own members.
    const auto inner = make("inner.qvp", "a package inside");
    boxes.clear();
    EXPECT_FALSE(WritePackage(inner, "", "", 0, {inner, a}));
    EXPECT_EQ(readFile(inner), "a package inside");
    EXPECT_EQ(boxes.size(), 1u);

    // A damaged member stops unpacking and leaves the file it would have replaced.
    ASSERT_TRUE(pack(path("d.qvp"), {a}));
    std::string bytes = readFile(path("d.qvp"));
    bytes.resize(bytes.size() - 2);
    writeFile(dir / "d.qvp", bytes);
    const fs::path out = dir / "dout";
    fs::create_directories(out);
    writeFile(out / "a.txt", "user's copy");
    boxes.clear();
    // A truncated package is a read error, and the temporary file of the member it was writing
    // is gone by the time the user reads the box.
    long filesWhileTheBoxShows = -1;
    fw::ScopedMessageBoxHook counting{[&](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        filesWhileTheBoxShows =
            std::distance(fs::directory_iterator(out), fs::directory_iterator());
        return IDOK;
    }};
    EXPECT_FALSE(UnpackPackage(path("d.qvp"), out.string()));
    EXPECT_EQ(readFile(out / "a.txt"), "user's copy");
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not read: " + path("d.qvp") +
                                              ". The package is incomplete or damaged."});
    EXPECT_EQ(filesWhileTheBoxShows, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// A package written on a full disk says the system's reason and keeps the package it would have
// replaced; one written to a link replaces the file the link leads to and keeps the link.
TEST_F(PackageFileTest, AFullDiskKeepsTheOldPackageAndALinkIsWrittenThrough) {
    const auto a = make("a.txt", std::string(200 * 1024, 'a'));
    const auto small = make("small.txt", "small member");
    testdisk::SmallDisk disk(1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    for (const std::string& member : {small, a}) {
        SCOPED_TRACE(member);
        disk.Free();
        const std::string out = disk.Path("kept.qvp");
        writeFile(out, "previous package");
        disk.Fill();
        boxes.clear();
        EXPECT_FALSE(pack(out, {member}));
        EXPECT_EQ(readFile(out), "previous package");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.back(), "Could not write: " + out + ". No space left on device.");
    }

    writeFile(dir / "real.qvp", "previous package");
    fs::create_symlink(dir / "real.qvp", dir / "link.qvp");
    ASSERT_TRUE(pack(path("link.qvp"), {small}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.qvp"));
    EXPECT_NE(readFile(dir / "real.qvp"), "previous package");
}

TEST_F(PackageFileTest, PassPhraseSettingAndFallbackToTheDefault) {
    const auto a = make("a.txt", "data");
    ASSERT_TRUE(pack(path("default.qvp"), {a}, "secret"));
    CProfile profile("Quorvantis", "Kelvo/1.0");
    profile.WriteString(kPassPhraseSection, kPassPhraseEntry, "XYZ");
    profile.Flush();
    EXPECT_EQ(PackagePassPhrase(), "XYZ");
    ASSERT_TRUE(pack(path("xyz.qvp"), {a}, "secret"));
    EXPECT_NE(readFile(path("default.qvp")), readFile(path("xyz.qvp")));

    for (const char* file : {"default.qvp", "xyz.qvp"}) {
        std::vector<std::string> names;
        std::string startup, password;
        std::uint32_t checksum;
        std::uint64_t total;
        ASSERT_TRUE(ReadPackageHeader(path(file), names, startup, password, checksum, total));
        EXPECT_EQ(password, "secret") << file;
        EXPECT_EQ(PackageChecksum(names, password, total), checksum) << file;
    }
    profile.DeleteEntry(kPassPhraseSection, kPassPhraseEntry);
    profile.Flush();
    EXPECT_EQ(PackagePassPhrase(), kDefaultPassPhrase);
}

TEST(PackagePassword, StoredByteForm) {
    EXPECT_EQ(PackagePasswordBytes("abc"), "abc");
    EXPECT_EQ(PackagePasswordBytes("caf\xc3\xa9"), "caf\xe9");
    EXPECT_EQ(PackagePasswordBytes("\xe2\x82\xac"), "\x80"); // the euro sign
    EXPECT_EQ(PackagePasswordBytes("\xe4\xb8\xad"), "\xe4\xb8\xad") << "no byte for it: UTF-8";
    EXPECT_EQ(PackagePasswordBytes("\xff"), "\xff") << "not UTF-8: kept";
    EXPECT_EQ(PackagePasswordBytes("\xc2\x81"), "\x81") << "an undefined byte's control";
    EXPECT_EQ(PackageChecksumText(0x0abc), "abc");
    EXPECT_EQ(PackageChecksumFromText("9e66c572"), 0x9e66c572u);
    EXPECT_EQ(PackageChecksumFromText(" 0x1F zz"), 0x1Fu);
    EXPECT_EQ(PackageChecksumFromText("zz"), 0u);
}

} // namespace
