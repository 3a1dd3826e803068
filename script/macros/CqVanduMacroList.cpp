// The macro list: entry texts, the profile section "Macro List" with one value per used slot,
// Add and RemoveAt as the Macros dialog and New Macro use them, and the Macro submenu's items.
#include "script/macros/CqVanduMacroList.h"

#include "core/text/str_helpers.h"
#include "platform/fw/profile.h"

#include <cstdio>

namespace {

constexpr const char* kNameEnd = " (";

bool sameEntry(const std::string& a, const std::string& b) {
    return strieq(a.c_str(), b.c_str());
}

// A menu item shows "&" only when it is doubled; a UTF-8 sequence never holds the byte '&', so
// doubling it byte by byte keeps every character whole.
std::string doubleAmpersands(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

} // namespace

std::string MacroEntryName(const std::string& entry) {
    const size_t at = entry.find(kNameEnd);
    return at == std::string::npos ? entry : entry.substr(0, at);
}

std::string MacroEntryPath(const std::string& entry) {
    const size_t at = entry.find(kNameEnd);
    if (at == std::string::npos) return {};
    const size_t start = at + 2;
    // The closing parenthesis is the last character; a text cut short before it gives nothing.
    if (entry.size() <= start) return {};
    return entry.substr(start, entry.size() - start - 1);
}

std::string MakeMacroEntry(const std::string& name, const std::string& path) {
    return name + kNameEnd + path + ")";
}

std::string MacroMenuPrefix(int slotNumber) {
    if (slotNumber == 10) return "1&0 ";
    return (slotNumber < 10 ? "&" : "") + std::to_string(slotNumber) + " ";
}

CqVanduMacroList::CqVanduMacroList() = default;

bool CqVanduMacroList::HasEntries() const {
    for (const std::string& e : m_entries)
        if (!e.empty()) return true;
    return false;
}

std::vector<std::string> CqVanduMacroList::Entries() const {
    std::vector<std::string> out;
    for (const std::string& e : m_entries)
        if (!e.empty()) out.push_back(e);
    return out;
}

std::string CqVanduMacroList::ValueName(int slot) const {
    char name[32];
    std::snprintf(name, sizeof name, m_strEntryFormat.c_str(), slot + 1);
    return name;
}

void CqVanduMacroList::Load(const CProfile& profile) {
    for (int i = 0; i < kMacroSlots; ++i)
        m_entries[size_t(i)] = profile.GetString(m_strSection, ValueName(i), {});
}

void CqVanduMacroList::Save(CProfile& profile) const {
    // The section is written whole: a slot emptied since the last save leaves no value behind.
    profile.DeleteSection(m_strSection);
    for (int i = 0; i < kMacroSlots; ++i)
        if (!m_entries[size_t(i)].empty())
            profile.WriteString(m_strSection, ValueName(i), m_entries[size_t(i)]);
}

int CqVanduMacroList::Find(const std::string& entry) const {
    for (int i = kMacroSlots - 1; i >= 0; --i)
        if (!m_entries[size_t(i)].empty() && sameEntry(m_entries[size_t(i)], entry)) return i;
    return -1;
}

bool CqVanduMacroList::Add(const std::string& entry) {
    int slot = Find(entry);
    for (int i = 0; slot < 0 && i < kMacroSlots; ++i)
        if (m_entries[size_t(i)].empty()) slot = i;
    if (slot < 0) return false;
    m_entries[size_t(slot)] = entry;
    return true;
}

void CqVanduMacroList::RemoveAt(int slot) {
    if (slot >= 0 && slot < kMacroSlots) m_entries[size_t(slot)].clear();
}

std::vector<MacroMenuItem>
CqVanduMacroList::MenuItems(bool documentActive,
                            const std::function<std::string(unsigned)>& keyText) const {
    std::vector<MacroMenuItem> items;
    for (int i = 0; i < kMacroSlots; ++i) {
        const std::string& entry = m_entries[size_t(i)];
        if (entry.empty()) continue;
        const unsigned id = ID_MACRO_FIRST + unsigned(i);
        std::string text = MacroMenuPrefix(i + 1) + doubleAmpersands(entry);
        if (const std::string key = keyText ? keyText(id) : std::string(); !key.empty())
            text += "\t" + key;
        const bool grayed = MacroEntryPath(entry).empty() && !documentActive;
        items.push_back({id, std::move(text), grayed});
    }
    if (items.empty()) items.push_back({ID_MACRO_FIRST, "Macro", true});
    return items;
}
