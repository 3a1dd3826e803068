// CqVanduMacroList: the sixteen macro slots behind the Macro submenu (slot i is command
// ID_MACRO_FIRST + i), their texts ("Name" runs in the active document's script, "Name (path)"
// in that file's), their storage in the profile section "Macro List" and the submenu items they
// make. The macro commands own one list; they load it with the frame's state and save it at exit.
#pragma once

#include "app/app_ids.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CProfile;

inline constexpr int kMacroSlots = int(ID_MACRO_LAST - ID_MACRO_FIRST + 1);

// The parts of a macro entry: the name before the first " (", the path between it and the
// last character; MakeMacroEntry joins them again.
std::string MacroEntryName(const std::string& entry);
std::string MacroEntryPath(const std::string& entry);
std::string MakeMacroEntry(const std::string& name, const std::string& path);

// One item of the Macro submenu: text is the menu text with the key after a tab, when the
// command has one.
struct MacroMenuItem {
    unsigned id;
    std::string text;
    bool grayed;
};

class CqVanduMacroList {
public:
    CqVanduMacroList();

    const std::string m_strSection = "Macro List";
    const std::string m_strEntryFormat = "Macro%d";

    int GetSize() const { return kMacroSlots; }
    const std::string& GetAt(int slot) const { return m_entries.at(size_t(slot)); }
    bool HasEntries() const;
    // The non-empty entries in slot order.
    std::vector<std::string> Entries() const;

    // Slots that have no value in the profile stay empty; slot numbers are kept both ways.
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;

    // Overwrites the last entry equal to the text ignoring case, else takes the first empty
    // slot; false when the list is full.
    bool Add(const std::string& entry);
    void RemoveAt(int slot);
    // The slot holding the entry (ignoring case), -1 when none.
    int Find(const std::string& entry) const;

    // The items of the Macro submenu: one per non-empty slot, "&1 " to "&9 ", "1&0 ", then
    // "11 " to "16 " before the entry with every "&" doubled; a bare entry is grayed while no
    // document is active. Without entries, a grayed "Macro" placeholder of the first command.
    // keyText gives the text of a command's shortcut key (empty: none).
    std::vector<MacroMenuItem> MenuItems(bool documentActive,
                                         const std::function<std::string(unsigned)>& keyText) const;

private:
    std::string ValueName(int slot) const;

    std::array<std::string, kMacroSlots> m_entries;
};

// The menu prefix of a 1-based slot number.
std::string MacroMenuPrefix(int slotNumber);
