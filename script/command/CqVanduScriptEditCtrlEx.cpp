// The free-standing VBScript edit control: its formatter, its commands and its place as the
// agent manager's default command target.
#include "script/command/CqVanduScriptEditCtrlEx.h"

#include "app/CqVanduApp.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/script_text.h"
#include "core/values/QRb.h"
#include "platform/fw/file_dialog.h"
#include "script/command/current_cell.h"

// Builds a script edit control on the general editor: the constructor attaches its formatter and
// name source, registers the control as the agent manager's default command target and maps
// command ids to lambdas. Commands that carry data take it from the shared pointer
// CqVanduState::m_pVoidCmd, so the sender must set it to the matching type first. Text from the
// cell and file commands goes through InsertText, which checks that editing is allowed.
KV_IMPLEMENT_DYNCREATE(CqVanduScriptEditCtrlEx, CJxEditCtrlEx)

std::string CqVanduScriptEditCtrlEx::DocumentFileFilter() {
    std::string filter = BuildFileFilter(true, false, nullptr, nullptr);
    // The separator is added only after a non-empty filter; otherwise the list would begin with an
    // empty entry.
    if (!filter.empty()) filter += '|';
    return filter + "All files (*.*)|*.*|";
}

bool CqVanduScriptEditCtrlEx::ChooseDocumentFile(const char* initialName, std::string& path) {
    const std::string filter = DocumentFileFilter();
    CFileDialog dialog(true, nullptr, initialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       filter.c_str());
    // On cancel, path keeps the value the caller gave it.
    if (dialog.DoModal() != 1) return false;
    path = dialog.GetPathName();
    return true;
}

std::function<bool(std::string& path)> CqVanduScriptEditCtrlEx::s_chooseInsertFile =
    [](std::string& path) { return ChooseDocumentFile("*.*", path); };

CqVanduScriptEditCtrlEx::CqVanduScriptEditCtrlEx() {
    SetFormatter(&m_formatter);
    SetMemberSource(&m_names);
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(this);
    SetCommandResource(kCommandResource);
    MapControlCommands();
}

CqVanduScriptEditCtrlEx::~CqVanduScriptEditCtrlEx() {
    // Whatever took the place meanwhile, the place is left empty.
    CqVanduAgentManager::Instance().SetDefaultCmdTarget(nullptr);
}

bool CqVanduScriptEditCtrlEx::Init(bool loadSettings) {
    const bool done = CJxEditCtrlEx::Init(loadSettings);
    SetFormatter(&m_formatter);
    // Breakpoints stay off until ID_QV_EDIT_SET_MARKS arrives; reloading the settings comes
    // through here too and turns them off again.
    EnableBreakpoints(false);
    return done;
}

void CqVanduScriptEditCtrlEx::OnChar(char32_t code) {
    // Read before m_lastChar is overwritten: only a period directly after Esc bypasses the
    // CJxEditCtrlEx handling.
    const bool afterEscape = m_lastChar == kJxEscape;
    m_lastChar = code;
    if (code == U'.' && afterEscape) {
        // Esc then "." types a plain period: the user closed the list on purpose.
        CJxEditCtrl::OnChar(code);
        return;
    }
    CJxEditCtrlEx::OnChar(code);
}

void CqVanduScriptEditCtrlEx::OnRButtonDown(POINT at) {
    FocusForContextClick(at);
    // During startup the click still moves the focus, but no menu opens.
    if (!CqVanduState::IsSet(CqVanduState::esStartup)) OpenContextMenu(at);
}

bool CqVanduScriptEditCtrlEx::InsertText(const std::string& text) {
    // Empty text is refused up front, so a selection is not replaced by nothing.
    if (text.empty() || !CanEdit(WM_PASTE, 0, 0)) return false;
    ReplaceSel(text);
    return true;
}

void CqVanduScriptEditCtrlEx::MapControlCommands() {
    MapCommand(ID_QV_EDIT_LOAD_SETTINGS, [this] { Init(true); });
    MapCommand(ID_QV_EDIT_FIXED_PARTS, [this] {
        // A null pointer leaves the editable range as it was.
        if (const auto* parts = static_cast<const CqVanduFixedParts*>(CqVanduState::m_pVoidCmd))
            SetEditableRange(parts->head, parts->tail);
    });
    MapCommand(ID_QV_EDIT_SET_MARKS, [this] {
        const auto* marks = static_cast<const CqVanduMarkList*>(CqVanduState::m_pVoidCmd);
        // Unlike the fixed parts, a null pointer here sets an empty list, clearing the marks.
        SetMarks(marks ? *marks : CqVanduMarkList{});
        EnableBreakpoints(true);
    });
    MapCommand(ID_QV_EDIT_GET_MARKS, [this] {
        // The answer travels back through the same pointer, into the sender's own list.
        if (auto* marks = static_cast<CqVanduMarkList*>(CqVanduState::m_pVoidCmd)) GetMarks(*marks);
    });
    MapCommand(ID_QV_LIST_CONSTANTS, [this] { ListAtCaret(kListConstants); });
    MapCommand(ID_QV_LIST_KEYWORDS, [this] { ListAtCaret(kListKeywords); });
    MapCommand(ID_QV_LIST_OPERATORS, [this] { ListAtCaret(kListOperators); });
    MapCommand(ID_QV_LIST_COMMANDS, [this] { ListAtCaret(kListCommands); });
    MapCommand(ID_QV_INSERT_CURRENT_CELL, [this] {
        HideLists();
        InsertText(CurrentGridCellText());
    });
    MapCommand(ID_QV_INSERT_FILENAME, [this] {
        HideLists();
        std::string path;
        // A cancelled dialog or an empty chooser inserts nothing; a chosen path goes in as a
        // VBScript literal.
        if (s_chooseInsertFile && s_chooseInsertFile(path))
            InsertText(sVbsLiteral(QRb(path), true));
    });
}
