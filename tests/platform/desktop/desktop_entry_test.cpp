// Desktop shortcuts: link and program shortcuts written and read back with odd names and
// arguments, files that are not shortcuts, and the Exec field's quoting.
#include "platform/desktop/desktop_entry.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace desktop;

TEST(DesktopShortcut, WrittenAndReadBack) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::string script = base + "/my \"best\" 100% é.qvb";
    std::ofstream(script) << "x";
    const std::string program = base + "/run kelvo";
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
    const std::string args = "-runq \"" + base + "/sales 100%.qvb\" -hide";
    for (const DesktopShortcut& in :
         {DesktopShortcut{script, "Sales script\nsecond line", ""},
          DesktopShortcut{program, "Start hidden", args}, DesktopShortcut{program, "", ""}}) {
        const std::string link = base + "/s.desktop";
        ASSERT_TRUE(WriteDesktopShortcut(link, in));
        DesktopShortcut out;
        ASSERT_TRUE(ReadDesktopShortcut(link, out)) << in.target;
        EXPECT_EQ(out.target, in.target);
        EXPECT_EQ(out.description, in.description);
        EXPECT_EQ(out.arguments, in.arguments);
    }
}

TEST(DesktopShortcut, FilesThatAreNotShortcuts) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::pair<const char*, const char*> files[] = {
        {"plain.txt", "hello\n"},
        {"dir.desktop", "[Desktop Entry]\nType=Directory\nName=x\n"},
        {"nogroup.desktop", "Type=Link\nURL=file:///tmp/x\n"},
        {"open.desktop", "[Desktop Entry]\nType=Application\nExec=\"unclosed\n"},
    };
    for (const auto& [name, text] : files) {
        std::ofstream(base + "/" + name) << text;
        DesktopShortcut out;
        EXPECT_FALSE(ReadDesktopShortcut(base + "/" + name, out)) << name;
        EXPECT_TRUE(out.target.empty());
    }
    DesktopShortcut out;
    EXPECT_FALSE(ReadDesktopShortcut(base + "/missing.desktop", out));
}

TEST(DesktopShortcut, ExecQuoting) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},       {"a b", "\"a b\""},
        {"50%", "50%%"},          {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$HOME", "\"\\$HOME\""}, {"", "\"\""},
    };
    for (const auto& [in, quoted] : cases) {
        EXPECT_EQ(QuoteExecArgument(in), quoted) << in;
        std::vector<std::string> back;
        ASSERT_TRUE(SplitExec("prog " + quoted + " %f", back));
        // The field code stands for what the desktop fills in and goes.
        ASSERT_EQ(back.size(), 2u) << in;
        EXPECT_EQ(back[1], in);
    }
}
