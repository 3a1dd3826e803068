// Path parts, path assembly, file listing and command-line splitting.
#include "core/text/file_list.h"
#include "core/text/fn_paths.h"
#include "core/text/qpu_argv.h"
#include "core/values/memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Paths, GetPartsSplitsAtBothSeparators) {
    struct Case {
        const char* path;
        int mask;
        const char* expected;
    } cases[] = {
        {"C:/data/grid.v2.qvg", fnBase | fnExt, "grid.v2.qvg"},
        {"C:/data/grid.v2.qvg", fnFolder, "C:/data/"},
        {"C:\\data\\grid.v2.qvg", fnFolder, "C:/data/"},
        {"C:\\data\\grid.v2.qvg", fnExt, ".qvg"},
        {"/home/u/my.dir/file", fnExt, ""}, // a dot in a folder name is no extension
        {"/home/u/my.dir/file", fnBase, "file"},
        {"C:grid.qvg", fnFolder, "C:"},
        {"C:grid.qvg", fnBase, "grid"},
        {"grid", fnFolder | fnBase | fnExt, "grid"},
        {"", fnFolder | fnBase | fnExt, ""},
        {"a/b\\c.d/e.f", fnFolder | fnBase | fnExt, "a/b/c.d/e.f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fngetpbe(c.path, c.mask), c.expected) << c.path << " mask " << c.mask;
}

TEST(Paths, SetPartsFillsOrReplaces) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
        bool force;
        const char* expected;
    } cases[] = {
        {"report", "C:\\out", nullptr, "txt", false, "C:/out/report.txt"},
        {"/keep/report.csv", "/out", nullptr, "txt", false, "/keep/report.csv"},
        {"/keep/report.csv", "/out", nullptr, "txt", true, "/out/report.txt"},
        // Only the last extension is replaced: the base name stays whole.
        {"/d/sales.2024.qvb", nullptr, nullptr, "qvg", true, "/d/sales.2024.qvg"},
        {"my.file.txt", nullptr, nullptr, nullptr, false, "my.file.txt"},
        {"a\\b\\c", nullptr, nullptr, ".qvg", false, "a/b/c.qvg"},
        {"/x/old.qvg", nullptr, "new", nullptr, true, "/x/new.qvg"},
        {"/x/old.qvg", "", "", "", true, "/x/old.qvg"}, // empty parts count as not given
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        fnsetpbe(&path, c.folder, c.base, c.ext, c.force);
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(Paths, SlashAddAndNativeSeparators) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"C:", "C:"}, {"C:\\a", "C:\\a/"}, {"/a/", "/a/"}, {"a\\", "a\\"}, {"", ""}};
    for (const Case& c : cases) {
        std::string s = c.in;
        fnslashadd(&s);
        EXPECT_EQ(s, c.out);
    }
    fnslashadd(nullptr);
    std::string mixed = "C:\\a/b\\c";
    fnbackslash(&mixed);
    EXPECT_EQ(mixed, "C:/a/b/c");
    EXPECT_TRUE(fs::exists(qfnGetAppPath()));
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kelvo_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "a" / "sub");
        fs::create_directories(root / "b");
        for (const char* f : {"a/two.zub", "a/one.ZUB", "a/note.txt", "a/.hidden.zub",
                              "b/three.zub", "a/sub/deep.zub"})
            std::ofstream(root / f) << "x";
        fs::create_directories(root / "a" / "dir.zub");
        fs::permissions(root / "a" / "two.zub", fs::perms::owner_write, fs::perm_options::remove);
    }
    void TearDown() override {
        fs::permissions(root / "a" / "two.zub", fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(root);
    }
    std::vector<std::string> names(const std::string& folders, const char* pattern, unsigned attrs,
                                   unsigned flags) {
        UFileNameList list(uGetFileNames(folders.c_str(), pattern, attrs, flags));
        std::vector<std::string> out;
        for (UGETFILENAMES* n = list.get(); n; n = n->next)
            out.push_back(n->name);
        return out;
    }
    fs::path root;
};

TEST_F(FileListTest, ListsMatchingFilesFolderByFolder) {
    std::string a = (root / "a").string(), b = (root / "b").string();
    std::string both = a + ";" + b + ";" + (root / "missing").string();
    // Mask 0 leaves out read-only and hidden files; the pattern ignores case; folder a first.
    EXPECT_EQ(names(both, "*.ZUB", 0, uNameOnly),
              (std::vector<std::string>{"one.ZUB", "three.zub"}));
    EXPECT_EQ(names(both, "*.ZUB", uAttrReadOnly, uNameOnly),
              (std::vector<std::string>{"one.ZUB", "two.zub", "three.zub"}));
    EXPECT_EQ(names(a, "*.zub", uAttrHidden, uNameOnly),
              (std::vector<std::string>{".hidden.zub", "one.ZUB"}));
    EXPECT_EQ(names(a, "*.zub", 0, 0), (std::vector<std::string>{a + "/one.ZUB"}));
    // The pattern's own folder part is kept in full paths.
    EXPECT_EQ(names(a, "sub\\*.zub", 0, 0), (std::vector<std::string>{a + "/sub/deep.zub"}));
    EXPECT_EQ(names(a, "*.*", uAttrDirectory, uNameOnly),
              (std::vector<std::string>{"dir.zub", "sub"}));
    EXPECT_EQ(names(a, "n?te.*", 0, uNameOnly), (std::vector<std::string>{"note.txt"}));
    EXPECT_TRUE(names(b, "*.qvg", 0, 0).empty());
}

TEST(FileList, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {{"*.*", "noext", true},     {"*", "", true},          {"*.zub", "a.ZUB", true},
                 {"*.zub", "a.zubx", false}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
                 {"?", "", false},           {"**x", "abx", true},     {"*.", "x.", true}};
    for (const Case& c : cases)
        EXPECT_EQ(uWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(CommandLine, SplitsQuotesAndEscapes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"run \"a b\" c\\\"d e\\\\f", {"run", "a b", "c\"d", "e\\f"}},
        // Bytes that once served as placeholders pass through untouched.
        {"/home/u/ma\xc3\xb1"
         "ana.qvg \xf0\xf1\xf2",
         {"/home/u/ma\xc3\xb1"
          "ana.qvg",
          "\xf0\xf1\xf2"}},
        {"  \t", {}},
        {"\"\" x", {"", "x"}},
        {"a\\b \"q\\\\\" z", {"a\\b", "q\\", "z"}},
        {"\"unclosed text", {"unclosed text"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qpu_splitargs(c.line), c.args) << c.line;
}

TEST(CommandLine, ArgumentVectorOnTheLibraryHeap) {
    int argc = -1;
    char** argv = nullptr;
    EXPECT_EQ(qpu_getargv(&argc, &argv, "run \"a b\" c\\\"d e\\\\f"), 4);
    ASSERT_EQ(argc, 5);
    EXPECT_STRNE(argv[0], "");
    EXPECT_STREQ(argv[2], "a b");
    EXPECT_STREQ(argv[3], "c\"d");
    EXPECT_STREQ(argv[4], "e\\f");
    EXPECT_EQ(argv[5], nullptr);
    qpu_freeargv(argc, &argv);
    EXPECT_EQ(argv, nullptr);

    EXPECT_EQ(qpu_getargv(&argc, &argv, nullptr), 0);
    EXPECT_EQ(argc, 1);
    qpu_freeargv(argc, &argv);
}
