// The file dialogs' typed addresses and the shortcut helpers' refusals.
#include "core/shell/CqVanduFileDialog.h"
#include "core/shell/doc_list.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

TEST(TypedAddress, OnlyTheThreeCharactersTogetherCutThePath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/home/u/data.csv", "/home/u", "/home/u/data.csv"},
        {"/home/u/a:/b", "/home/u", "/home/u/a:/b"}, // ":/" alone
        {"/home/u//b", "/home/u", "/home/u//b"},     // "//" alone
        {"/home/u/http://host/x.csv", "/home/u", "http://host/x.csv"},
        {"/x/ftp://h", "/a/much/longer/folder", ""}, // folder longer than the path
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedAddressOf(c.path, c.folder), c.name) << c.path;
}

TEST(Shortcuts, ResolvingAFileThatIsNoShortcutGivesFalseAndAnEmptyTarget) {
    QTemporaryDir dir;
    const std::string plain = dir.path().toStdString() + "/plain.txt";
    std::ofstream(plain) << "text\n";
    char target[16] = "stale", description[16] = "", arguments[16] = "";
    EXPECT_FALSE(VaAfxResolveShortcut(nullptr, plain.c_str(), target, sizeof target, description,
                                      sizeof description, arguments, sizeof arguments));
    EXPECT_STREQ(target, "");

    // A shortcut resolves, each text cut to its buffer.
    const std::string link = dir.path().toStdString() + "/s.desktop";
    const std::string longTarget = dir.path().toStdString() + "/a rather long target name.qvb";
    std::ofstream(longTarget) << "x";
    ASSERT_TRUE(VaAfxCreateShortcut(link.c_str(), longTarget.c_str(), "Description", nullptr));
    char whole[512] = "";
    ASSERT_TRUE(VaAfxResolveShortcut(nullptr, link.c_str(), whole, sizeof whole, description,
                                     sizeof description, arguments, sizeof arguments));
    EXPECT_EQ(std::string(whole), longTarget);
    EXPECT_STREQ(description, "Description");
    ASSERT_TRUE(VaAfxResolveShortcut(nullptr, link.c_str(), target, sizeof target, description, 5,
                                     arguments, sizeof arguments));
    EXPECT_EQ(std::string(target), longTarget.substr(0, 15));
    EXPECT_STREQ(description, "Desc");
}
