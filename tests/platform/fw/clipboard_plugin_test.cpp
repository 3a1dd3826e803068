// Clipboard text round trip (offscreen) and the plug-in module handle on files that are no
// plug-in.
#include "platform/fw/clipboard.h"
#include "platform/fw/plugin_module.h"
#include "tests/qt_app.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

TEST(Clipboard, TextRoundTripKeepsUtf8AndLineBreaks) {
    EnsureQApp();
    const std::string text = "5\nNamé\t€\r\n";
    ASSERT_TRUE(fw::SetClipboardText(text));
    auto back = fw::GetClipboardText();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
}

TEST(PluginModule, FileThatIsNoPluginHasNoMetadataAndDoesNotLoad) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "kelvo_plugin_module_test";
    fs::create_directories(dir);
    const fs::path junk = dir / "Junk.zub";
    std::ofstream(junk) << "not an ELF file";

    for (const fs::path& p : {junk, dir / "Missing.zub"}) {
        fw::PluginModule module(p.string());
        EXPECT_EQ(module.Path(), p.string());
        EXPECT_TRUE(module.MetaData().isEmpty());
        EXPECT_TRUE(module.Iid().empty());
        EXPECT_FALSE(module.Load());
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_EQ(module.Instance(), nullptr);
        EXPECT_FALSE(module.ErrorString().empty());
    }
    fs::remove_all(dir);
}
