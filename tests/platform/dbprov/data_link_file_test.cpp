// Data link files: hand-made files in the Windows layout (and a UTF-8 one) load and save byte for
// byte, damaged files are refused with a reason, passwords stay out unless Persist Security Info
// is true, and files are written whole with mode 0600 through the data initialisation service.
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/task_memory.h"

#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string dataFile(const std::string& name) {
    return std::string(KELVO_TEST_DATA) + "/platform/dbprov/data/" + name;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(DataLinkFile, GoldenFilesLoadAndSaveByteForByte) {
    struct Case {
        const char* file;
        const char* connect;
    };
    const Case cases[] = {
        {"sqlite_windows.udl",
         "Provider=Kelvo.SQLite.1;Data Source=C:\\Data\\Sales 2024.db;Persist Security Info=False"},
        {"quoted_windows.udl",
         "Provider=SQLOLEDB.1;Password=\"p;w\"\"d \";Persist Security Info=True;User "
         "ID=o'neil;Initial Catalog=Caf\xc3\xa9 data;Data Source= srv "},
    };
    enginetest::TempFolder folder;
    for (const Case& c : cases) {
        const std::string golden = bytesOf(dataFile(c.file));
        std::string connect, error;
        ASSERT_TRUE(dbprov::readDataLinkFile(dataFile(c.file), &connect, &error)) << error;
        EXPECT_EQ(connect, c.connect);
        EXPECT_EQ(dbprov::formatDataLink(connect), golden) << c.file;
        const std::string copy = folder.file(c.file);
        ASSERT_TRUE(dbprov::writeDataLinkFile(copy, connect, dbprov::kCreateAlways, &error))
            << error;
        EXPECT_EQ(bytesOf(copy), golden) << c.file;
    }
    // Written on Linux by hand: UTF-8, LF line ends and a comment of its own.
    std::string connect, error;
    ASSERT_TRUE(dbprov::readDataLinkFile(dataFile("utf8_unix.udl"), &connect, &error)) << error;
    EXPECT_EQ(connect, "Provider=Kelvo.SQLite.1;Data Source=/srv/a.db");
}

TEST(DataLinkFile, DamagedFilesAreRefusedWithAReason) {
    const std::string bom = "\xFF\xFE";
    auto wide = [](const std::string& ascii) {
        std::string out;
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    struct Case {
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"", "no [oledb] section"},
        {bom + wide("Provider=X\r\n"), "no [oledb] section"},
        {bom + wide("[oledb]\r\n") + "x", "half a character"},
        {"\xFE\xFF" + std::string("\0[", 2), "big-endian"},
        {"[oledb]\r\nProvider=\xC3(\r\n", "not UTF-16 or UTF-8"},
        {std::string("[oledb]\r\nA\0B\r\n", 13), "not UTF-16 or UTF-8"},
    };
    for (const Case& c : cases) {
        std::string connect = "unchanged", error;
        EXPECT_FALSE(dbprov::parseDataLink(c.bytes, &connect, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(connect, "unchanged");
    }
    // A section with no string line holds the empty string; the next section ends the search.
    std::string connect = "x", error;
    EXPECT_TRUE(dbprov::parseDataLink(bom + wide("[OLEDB]\r\n; c\r\n\r\n[other]\r\nA=1\r\n"),
                                      &connect, &error));
    EXPECT_EQ(connect, "");
    enginetest::TempFolder folder;
    EXPECT_FALSE(dbprov::readDataLinkFile(folder.file("none.udl"), &connect, &error));
    EXPECT_NE(error.find("none.udl"), std::string::npos);
}

TEST(DataLinkFile, PasswordsArePersistedOnlyWhenAllowed) {
    struct Case {
        const char* connect;
        const char* stored;
    };
    const Case cases[] = {
        // Kept verbatim when there is nothing to take out, even in a form of its own.
        {"provider=X; data source = 'a;b' ", "provider=X; data source = 'a;b' "},
        {"Provider=X;Password=s;User ID=u", "Provider=X;User ID=u"},
        {"Provider=X;Password=s;Persist Security Info=False",
         "Provider=X;Persist Security Info=False"},
        {"Provider=X;Password=\"s;t\";Persist Security Info=True",
         "Provider=X;Password=\"s;t\";Persist Security Info=True"},
        {"Provider=X;Extended Properties=\"DSN=d;UID=u;PWD={p;}}w};DATABASE=db\"",
         "Provider=X;Extended Properties=\"DSN=d;UID=u;DATABASE=db\""},
        {"Provider=X;pwd=s;Extended Properties=\"Password=x\"", "Provider=X;Extended Properties="},
        // The line must read back as itself: a leading ";" would be a comment.
        {";;Provider=X;Persist Security Info=True", "Provider=X;Persist Security Info=True"},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        std::string stored, error;
        ASSERT_TRUE(dbprov::connectStringToPersist(c.connect, &stored, &error)) << error;
        EXPECT_EQ(stored, c.stored) << c.connect;
    }
    std::string stored, error;
    EXPECT_FALSE(dbprov::connectStringToPersist("Provider=X;Data Source=\"a", &stored, &error));
    EXPECT_FALSE(dbprov::connectStringToPersist("Provider=X\r\nData Source=a", &stored, &error));
    EXPECT_NE(error.find("line break"), std::string::npos);
    EXPECT_FALSE(dbprov::connectStringToPersist("[oledb]=1", &stored, &error));
    // What a message shows.
    EXPECT_EQ(dbprov::connectStringForDisplay(
                  "Provider=X;Password=s;Extended Properties=\"UID=u;PWD=p\""),
              "Provider=X;Password=********;Extended Properties=\"UID=u;PWD=********\"");
}

TEST(DataLinkFile, TheServiceWritesWholeFilesOnlyTheOwnerCanRead) {
    enginetest::TempFolder folder;
    auto service = dbprov::createDataInitialize();
    const std::string path = folder.file("saved.udl");
    const std::u16string widePath = com::Utf8ToUtf16(path);
    const std::u16string text = u"Provider=Kelvo.SQLite.1;Data Source=a.db;Password=secret";
    ASSERT_EQ(service->WriteStringToStorage(widePath.c_str(), text.c_str(), dbprov::kCreateAlways),
              S_OK);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    WCHAR* loaded = nullptr;
    ASSERT_EQ(service->LoadStringFromStorage(widePath.c_str(), &loaded), S_OK);
    EXPECT_EQ(std::u16string(loaded), u"Provider=Kelvo.SQLite.1;Data Source=a.db");
    CoTaskMemFree(loaded);

    // CREATE_NEW leaves an existing file as it was; the folder holds no temporary files after.
    const std::string before = bytesOf(path);
    const std::u16string other = u"Provider=Other";
    EXPECT_EQ(service->WriteStringToStorage(widePath.c_str(), other.c_str(), dbprov::kCreateNew),
              STG_E_CANTSAVE);
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                            std::filesystem::directory_iterator()),
              1);

    // A file that is not a data link file, and one that is not there.
    writeBytes(folder.file("bad.udl"), "plain text");
    const std::u16string bad = com::Utf8ToUtf16(folder.file("bad.udl"));
    const std::u16string missing = com::Utf8ToUtf16(folder.file("missing.udl"));
    EXPECT_EQ(service->LoadStringFromStorage(bad.c_str(), &loaded), STG_E_INVALIDHEADER);
    EXPECT_EQ(service->LoadStringFromStorage(missing.c_str(), &loaded), STG_E_FILENOTFOUND);
    EXPECT_EQ(loaded, nullptr);
}

TEST(DataLinkFile, ConnectionStringsWithQuotesSemicolonsAndBlanksRoundTrip) {
    const char* values[] = {"a;b",           "say \"hi\"", "it's", " padded ",
                            "both ' and \"", "=x=",        "",     "; '\" ;"};
    for (const char* v : values) {
        dbprov::ConnectionString cs;
        cs.set("Provider", "X");
        cs.set("Extended Properties", v);
        const std::string text = cs.format();
        auto back = dbprov::ConnectionString::Parse(text);
        ASSERT_TRUE(back) << text;
        ASSERT_NE(back->find("Extended Properties"), nullptr);
        EXPECT_EQ(*back->find("Extended Properties"), v) << text;
        // Through a data link file too.
        std::string loaded, error;
        ASSERT_TRUE(dbprov::parseDataLink(dbprov::formatDataLink(text), &loaded, &error));
        EXPECT_EQ(loaded, text);
    }
}
