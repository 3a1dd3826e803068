// The macro list without a window: entry texts and their parts, Add and RemoveAt on the sixteen
// slots, the "Macro List" profile section (slot numbers kept both ways, emptied slots leave no
// value) and the Macro submenu's items.
#include "script/macros/CqVanduMacroList.h"

#include "platform/fw/profile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A profile in a folder of the test's own.
class TestProfile {
public:
    TestProfile() {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_profile = std::make_unique<CProfile>("Quorvantis", "Kelvo/1.0");
    }
    CProfile& operator*() { return *m_profile; }
    CProfile* operator->() { return m_profile.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CProfile> m_profile;
};

// A list with the entries in the given slots, as a profile holding them loads it.
CqVanduMacroList listOf(std::initializer_list<std::pair<int, const char*>> entries) {
    TestProfile profile;
    for (const auto& [slot, entry] : entries)
        profile->WriteString("Macro List", "Macro" + std::to_string(slot + 1), entry);
    CqVanduMacroList list;
    list.Load(*profile);
    return list;
}

} // namespace

TEST(MacroEntry, NameAndPathOfEntryTexts) {
    struct Case {
        const char* entry;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"Total", "Total", ""},
        {"Total (/home/u/sales.qvb)", "Total", "/home/u/sales.qvb"},
        // Only the first " (" ends the name; the path runs to the last character but one.
        {"Total (/home/u/a (old)/s.qvb)", "Total", "/home/u/a (old)/s.qvb"},
        {"Total(x)", "Total(x)", ""}, // no blank before the parenthesis: all name
        {"Total (", "Total", ""},     // cut short: no path
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MacroEntryName(c.entry), c.name) << c.entry;
        EXPECT_EQ(MacroEntryPath(c.entry), c.path) << c.entry;
    }
    const std::string made = MakeMacroEntry("Total", "/home/u/a (old)/s.qvb");
    EXPECT_EQ(made, "Total (/home/u/a (old)/s.qvb)");
    EXPECT_EQ(MacroEntryName(made), "Total");
    EXPECT_EQ(MacroEntryPath(made), "/home/u/a (old)/s.qvb");
}

TEST(MacroList, AddOverwritesTheLastEqualEntryElseTakesTheFirstFreeSlot) {
    CqVanduMacroList list = listOf({{0, "One"}, {2, "Three"}, {5, "three"}});
    ASSERT_EQ(list.GetAt(2), "Three");
    ASSERT_EQ(list.GetAt(5), "three");

    // Equal ignoring case: the last one takes the new spelling, the first stays.
    EXPECT_TRUE(list.Add("THREE"));
    EXPECT_EQ(list.GetAt(2), "Three");
    EXPECT_EQ(list.GetAt(5), "THREE");
    // A new entry goes into the lowest free slot.
    EXPECT_TRUE(list.Add("Two"));
    EXPECT_EQ(list.GetAt(1), "Two");
    list.RemoveAt(0);
    EXPECT_TRUE(list.Add("Four"));
    EXPECT_EQ(list.GetAt(0), "Four");
}

TEST(MacroList, AFullListRefusesANewEntryButStillTakesAChangedSpelling) {
    CqVanduMacroList list;
    for (int i = 0; i < kMacroSlots; ++i)
        ASSERT_TRUE(list.Add("M" + std::to_string(i)));
    EXPECT_FALSE(list.Add("M16"));
    EXPECT_EQ(list.Find("M16"), -1);
    EXPECT_TRUE(list.Add("m7"));
    EXPECT_EQ(list.GetAt(7), "m7");
    list.RemoveAt(kMacroSlots); // outside the slots: nothing
    list.RemoveAt(-1);
    EXPECT_EQ(list.Entries().size(), size_t(kMacroSlots));
}

TEST(MacroList, ProfileKeepsSlotNumbersAndSavingRemovesEmptiedSlots) {
    TestProfile profile;
    // Only the value of slot 3 is there: it loads into slot 3, which is command 41490.
    profile->WriteString("Macro List", "Macro3", "Total (/home/u/s.qvb)");
    CqVanduMacroList list;
    list.Load(*profile);
    EXPECT_EQ(list.GetAt(2), "Total (/home/u/s.qvb)");
    EXPECT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(ID_MACRO_FIRST + 2, 41490u);

    // Saving writes it back under the same value name, and nothing for the empty slots.
    profile->WriteString("Macro List", "Macro9", "stale");
    list.Add("Sum");
    list.Save(*profile);
    EXPECT_EQ(profile->GetString("Macro List", "Macro3"), "Total (/home/u/s.qvb)");
    EXPECT_EQ(profile->GetString("Macro List", "Macro1"), "Sum");
    EXPECT_FALSE(profile->HasEntry("Macro List", "Macro9"));
    EXPECT_EQ(profile->Entries("Macro List").size(), 2u);

    // An emptied list leaves no section values behind.
    CqVanduMacroList empty;
    empty.Save(*profile);
    EXPECT_TRUE(profile->Entries("Macro List").empty());
    CqVanduMacroList reloaded;
    reloaded.Load(*profile);
    EXPECT_FALSE(reloaded.HasEntries());
}

TEST(MacroMenu, ItemsCarrySlotPrefixesDoubledAmpersandsAndKeys) {
    CqVanduMacroList list =
        listOf({{0, "First"}, {2, "R&D"}, {9, "Tenth (/s/t.qvb)"}, {10, "Eleventh"}, {15, "Last"}});
    const auto keys = [](unsigned id) { return id == ID_MACRO_FIRST + 2 ? "Ctrl+Shift+R" : ""; };
    const std::vector<MacroMenuItem> items = list.MenuItems(true, keys);
    struct Expected {
        unsigned id;
        const char* text;
    };
    const Expected expected[] = {
        {41488, "&1 First"},
        {41490, "&3 R&&D\tCtrl+Shift+R"},
        {41497, "1&0 Tenth (/s/t.qvb)"},
        {41498, "11 Eleventh"},
        {41503, "16 Last"},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_FALSE(items[i].grayed) << i;
    }
}

TEST(MacroMenu, BareEntriesAreGrayedWithoutAnActiveDocumentAndAnEmptyListShowsAPlaceholder) {
    const CqVanduMacroList list = listOf({{0, "Bare"}, {1, "Global (/s/t.qvb)"}});
    const std::vector<MacroMenuItem> items = list.MenuItems(false, {});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].grayed) << "a bare macro needs the active document's script";
    EXPECT_FALSE(items[1].grayed) << "a macro with a file runs without any document";

    const std::vector<MacroMenuItem> none = CqVanduMacroList().MenuItems(true, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].id, ID_MACRO_FIRST);
    EXPECT_EQ(none[0].text, "Macro");
    EXPECT_TRUE(none[0].grayed);
}
