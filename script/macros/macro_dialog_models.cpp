// The Macros dialog's logic and the New Macro name rule. Both boxes of the Macros dialog are
// sorted the way the desktop's sorted lists sort: ignoring case.
#include "script/macros/macro_dialog_models.h"

#include "core/text/str_helpers.h"
#include "platform/com/bstr.h"
#include "platform/vbscript/lexer.h"
#include "script/macros/CqVanduMacroList.h"

#include <algorithm>
#include <cctype>

namespace {

std::string folded(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sortsBefore(const std::string& a, const std::string& b) {
    const std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

bool hasPrefixIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           strieq(text.substr(0, prefix.size()).c_str(), prefix.c_str());
}

} // namespace

bool IsValidMacroName(const std::string& name) {
    return vbs::IsProcedureName(com::Utf8ToUtf16(name)) && !strieq(name.c_str(), "Main") &&
           !strieq(name.c_str(), "Formula");
}

void MacrosDialogModel::Open() {
    m_functions = m_aFunctions;
    std::sort(m_functions.begin(), m_functions.end(), sortsBefore);
    m_function.clear();
    if (!m_functions.empty()) {
        if (m_strFunction.empty()) {
            m_function = m_functions.front();
        } else {
            const auto it =
                std::find_if(m_functions.begin(), m_functions.end(), [&](const std::string& f) {
                    return hasPrefixIgnoringCase(f, m_strFunction);
                });
            if (it != m_functions.end()) m_function = *it;
        }
    }
    m_items.clear();
    m_selected = -1;
    for (const std::string& entry : m_aMacros)
        Insert(entry);
    m_selected = -1;
}

std::string MacrosDialogModel::Title() const {
    return m_strFile.empty() ? "Macros" : "Macros (" + m_strFile + ")";
}

void MacrosDialogModel::Select(int index) {
    m_selected = index >= 0 && size_t(index) < m_items.size() ? index : -1;
}

std::string MacrosDialogModel::GlobalEntry() const {
    return MakeMacroEntry(m_function, m_strFile);
}

bool MacrosDialogModel::Holds(const std::string& item) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const std::string& i) { return strieq(i.c_str(), item.c_str()); });
}

bool MacrosDialogModel::CanAdd() const {
    return !m_function.empty() && !Holds(m_function);
}

bool MacrosDialogModel::CanAddGlobal() const {
    return !m_strFile.empty() && !m_function.empty() && !Holds(GlobalEntry());
}

bool MacrosDialogModel::CanEdit() const {
    if (m_selected < 0) return false;
    const std::string& item = m_items[size_t(m_selected)];
    if (!MacroEntryPath(item).empty()) return true;
    // A bare macro can be edited and run only where its procedure is.
    const std::string name = MacroEntryName(item);
    return std::find(m_aFunctions.begin(), m_aFunctions.end(), name) != m_aFunctions.end();
}

void MacrosDialogModel::Insert(const std::string& item) {
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item, sortsBefore);
    const auto inserted = m_items.insert(at, item);
    m_selected = int(inserted - m_items.begin());
}

void MacrosDialogModel::Add() {
    if (CanAdd()) Insert(m_function);
}

void MacrosDialogModel::AddGlobal() {
    if (CanAddGlobal()) Insert(GlobalEntry());
}

void MacrosDialogModel::Delete() {
    if (m_selected < 0) return;
    m_items.erase(m_items.begin() + m_selected);
    m_selected = -1;
}

void MacrosDialogModel::TakeItems() {
    m_aMacros = m_items;
    m_strEdit.clear();
    m_strRun.clear();
}

bool MacrosDialogModel::Ok() {
    TakeItems();
    return true;
}

bool MacrosDialogModel::Edit() {
    if (m_selected < 0) return false;
    TakeItems();
    m_strEdit = m_items[size_t(m_selected)];
    return true;
}

bool MacrosDialogModel::Run() {
    if (m_selected < 0) return false;
    TakeItems();
    m_strRun = m_items[size_t(m_selected)];
    return true;
}
