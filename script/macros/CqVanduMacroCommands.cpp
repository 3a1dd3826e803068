// The macro commands: the Macros dialog with what its list does to the slots, New Macro with
// the procedure it writes, running a macro in its file's script or the active document's, and
// the Macro submenu built from the list.
#include "script/macros/CqVanduMacroCommands.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/command_table.h"
#include "platform/fw/profile.h"
#include "platform/fw/string_table.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/macros/CqScriptMacrosDlg.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace {

constexpr const char* kBasicExtension = ".qvb";

bool sameText(const std::string& a, const std::string& b) {
    return strieq(a.c_str(), b.c_str());
}

bool holdsIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return sameText(item, text); });
}

// The body New Macro gives a procedure it creates.
std::string newMacroBody(const std::string& name) {
    return "\tApp.History.Results.Prompt \"Running " + name + ".\"";
}

std::string keyTextOf(unsigned id) {
    return CCommandTable::Instance()
        .Accelerator(id)
        .toString(QKeySequence::PortableText)
        .toStdString();
}

// Opens a file through the application with the pending request as the caller set it, then
// resets the request.
CDocument* openThroughApp(const std::string& path, bool hidden) {
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    if (mgr && hidden) mgr->m_bOpenHidden = true;
    CDocument* doc = app->OpenDocumentFile(path);
    if (mgr) mgr->ResetRequest();
    return doc;
}

// Status-bar prompts (and tool tips) of the macro commands.
const StringResource kMacroPrompts[] = {
    {ID_MACROS, "Run, add, edit and remove macros\nMacros"},
    {ID_NEW_MACRO, "Create a macro in the active script\nNew Macro"},
    {ID_MACRO_FIRST + 0, "Macro 1"},
    {ID_MACRO_FIRST + 1, "Macro 2"},
    {ID_MACRO_FIRST + 2, "Macro 3"},
    {ID_MACRO_FIRST + 3, "Macro 4"},
    {ID_MACRO_FIRST + 4, "Macro 5"},
    {ID_MACRO_FIRST + 5, "Macro 6"},
    {ID_MACRO_FIRST + 6, "Macro 7"},
    {ID_MACRO_FIRST + 7, "Macro 8"},
    {ID_MACRO_FIRST + 8, "Macro 9"},
    {ID_MACRO_FIRST + 9, "Macro 10"},
    {ID_MACRO_FIRST + 10, "Macro 11"},
    {ID_MACRO_FIRST + 11, "Macro 12"},
    {ID_MACRO_FIRST + 12, "Macro 13"},
    {ID_MACRO_FIRST + 13, "Macro 14"},
    {ID_MACRO_FIRST + 14, "Macro 15"},
    {ID_MACRO_FIRST + 15, "Macro 16"},
};

} // namespace

void RegisterMacroCommands() {
    static bool done = false;
    if (done) return;
    done = true;
    CCommandTable& table = CCommandTable::Instance();
    table.Register(ID_MACROS, "Macros...\tShift-F11");
    table.Register(ID_NEW_MACRO, "New Macro...");
    for (unsigned id = ID_MACRO_FIRST; id <= ID_MACRO_LAST; ++id)
        table.Register(id, "Macro");
    AfxRegisterStrings(kMacroPrompts, std::size(kMacroPrompts));
}

CqVanduMacroCommands::CqVanduMacroCommands() {
    RegisterMacroCommands();
    MapCommand(ID_MACROS, &CqVanduMacroCommands::OnMacros);
    MapUpdate(ID_MACROS, &CqVanduMacroCommands::OnUpdateMacros);
    MapCommand(ID_NEW_MACRO, &CqVanduMacroCommands::OnNewMacro);
    MapUpdate(ID_NEW_MACRO, &CqVanduMacroCommands::OnUpdateNewMacro);
    MapCommandRange(ID_MACRO_FIRST, ID_MACRO_LAST, &CqVanduMacroCommands::OnMacro);
    MapUpdateRange(ID_MACRO_FIRST, ID_MACRO_LAST, &CqVanduMacroCommands::OnUpdateMacro);
    m_showMacrosDialog = [this](MacrosDialogModel& model) {
        CqScriptMacrosDlg dialog(model, DialogParent());
        return dialog.DoModal() == QDialog::Accepted;
    };
    m_askMacroName = [this](std::string& name) {
        CqScriptNewMacroDlg dialog(DialogParent());
        dialog.m_strName = name;
        if (dialog.DoModal() != QDialog::Accepted) return false;
        name = dialog.m_strName;
        return true;
    };
}

CqVanduMacroCommands::~CqVanduMacroCommands() = default;

QWidget* CqVanduMacroCommands::DialogParent() const {
    CqVanduApp* app = theApp();
    return app ? app->GetMainFrame() : nullptr;
}

void CqVanduMacroCommands::Load(const CProfile& profile) {
    m_list.Load(profile);
    UpdateMenu();
}

void CqVanduMacroCommands::Save(CProfile& profile) const {
    m_list.Save(profile);
}

// ---- The script at hand ---------------------------------------------------------------------

CqVanduScriptEditorDoc* CqVanduMacroCommands::PeerScriptOf(CqVanduGridDoc* grid, bool open) {
    return grid ? grid->GetFormulaDocument(open) : nullptr;
}

CqVanduMacroCommands::ScriptAtHand CqVanduMacroCommands::FindScriptAtHand(bool openPeer) {
    ScriptAtHand at;
    CqVanduApp* app = theApp();
    at.document = app ? app->GetActiveDocument() : nullptr;
    if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(at.document))
        at.script = basic;
    else if (auto* grid = dynamic_cast<CqVanduGridDoc*>(at.document))
        at.script = PeerScriptOf(grid, openPeer);
    at.view = at.script ? at.script->GetView() : nullptr;
    return at;
}

// ---- Macros... ------------------------------------------------------------------------------

void CqVanduMacroCommands::OnUpdateMacros(CCmdUI* ui) {
    ui->Enable(m_list.HasEntries() || FindScriptAtHand(false).script != nullptr);
}

void CqVanduMacroCommands::OnMacros() {
    const ScriptAtHand at = FindScriptAtHand(false);
    MacrosDialogModel model;
    model.m_aMacros = m_list.Entries();
    if (at.view) {
        auto* basicView = dynamic_cast<CqVanduScriptEditorView*>(at.view);
        if (basicView) basicView->GetFormulaFunctions(model.m_aFunctions);
        model.m_aFunctions.push_back(kMainProcedure);
        const std::string current = at.view->GetCurrentProcedure();
        if (std::find(model.m_aFunctions.begin(), model.m_aFunctions.end(), current) !=
            model.m_aFunctions.end())
            model.m_strFunction = current;
    }
    if (at.script) model.m_strFile = at.document->GetPathName();
    if (!m_showMacrosDialog || !m_showMacrosDialog(model)) return;
    ApplyDialogList(model.m_aMacros);
    if (!model.m_strEdit.empty()) EditMacro(model.m_strEdit, at.view);
    if (!model.m_strRun.empty()) RunMacro(model.m_strRun);
}

void CqVanduMacroCommands::ApplyDialogList(const std::vector<std::string>& entries) {
    // Surviving macros keep their slots (and so their commands and keys); new ones fill the
    // free slots in list order.
    for (int slot = 0; slot < m_list.GetSize(); ++slot)
        if (!m_list.GetAt(slot).empty() && !holdsIgnoringCase(entries, m_list.GetAt(slot)))
            m_list.RemoveAt(slot);
    for (const std::string& entry : entries)
        if (!m_list.Add(entry)) ReportNotAdded(entry);
    UpdateMenu();
}

void CqVanduMacroCommands::ReportNotAdded(const std::string& entry) {
    if (CqVanduApp* app = theApp())
        app->ShowMessage("The macro list is full (" + std::to_string(kMacroSlots) +
                             " macros): " + entry + " was not added.",
                         true, false, true, false);
}

// A script open without a window (a grid's peer script, a global macro's file run before) is
// shown to be edited: its window comes back and becomes the active one.
void CqVanduMacroCommands::ShowForEditing(CJxScriptViewBase* view) {
    CFrameWndBase* frame = view->GetParentFrame();
    if (frame && !frame->GetFrameWidget()->isVisible()) {
        frame->ActivateFrame(SW_SHOWNORMAL);
        if (CqVanduApp* app = theApp()) app->m_bRefreshWindowMenu = true;
    }
    if (CqVanduApp* app = theApp()) app->ActivateDocument(view->GetDocument(), true);
}

void CqVanduMacroCommands::EditMacro(const std::string& entry, CJxScriptViewBase* viewAtHand) {
    CJxScriptViewBase* view = viewAtHand;
    if (const std::string path = MacroEntryPath(entry); !path.empty()) {
        CDocument* doc = openThroughApp(path, false);
        if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(doc)) {
            view = dynamic_cast<CJxScriptViewBase*>(basic->GetFirstView());
            if (CqVanduApp* app = theApp()) app->ActivateDocument(basic, false);
        }
    }
    if (!view) return;
    ShowForEditing(view);
    view->ShowProcedure(kGeneralObject, MacroEntryName(entry).c_str(), false);
    view->setFocus();
}

// ---- New Macro... ---------------------------------------------------------------------------

void CqVanduMacroCommands::OnUpdateNewMacro(CCmdUI* ui) {
    CqVanduApp* app = theApp();
    CDocument* doc = app ? app->GetActiveDocument() : nullptr;
    auto* grid = dynamic_cast<CqVanduGridDoc*>(doc);
    ui->Enable(dynamic_cast<CqVanduScriptEditorDoc*>(doc) != nullptr ||
               (grid && PeerScriptOf(grid, false) != nullptr));
}

void CqVanduMacroCommands::OnNewMacro() {
    std::string name = "Macro";
    if (!m_askMacroName || !m_askMacroName(name) || !IsValidMacroName(name)) return;
    const ScriptAtHand at = FindScriptAtHand(true);
    auto* view = dynamic_cast<CqVanduScriptEditorView*>(at.view);
    if (!view) return;
    std::vector<std::string> functions;
    view->GetFormulaFunctions(functions);
    if (!holdsIgnoringCase(functions, name) &&
        view->SetProcedureText(kGeneralObject, name, newMacroBody(name), nullptr, 0, false))
        at.script->SetModifiedFlag(true); // the new procedure is an edit to be saved
    ShowForEditing(view);
    view->ShowProcedure(kGeneralObject, name.c_str(), false);
    view->setFocus();
    if (!m_list.Add(name)) ReportNotAdded(name);
    UpdateMenu();
}

// ---- Running a macro ------------------------------------------------------------------------

void CqVanduMacroCommands::OnUpdateMacro(CCmdUI* ui) {
    const int slot = int(ui->m_nID - ID_MACRO_FIRST);
    const std::string& entry = m_list.GetAt(slot);
    CqVanduApp* app = theApp();
    const bool documentActive = app && app->GetActiveDocument();
    ui->Enable(!entry.empty() && (!MacroEntryPath(entry).empty() || documentActive));
}

void CqVanduMacroCommands::OnMacro(unsigned id) {
    if (id >= ID_MACRO_FIRST && id <= ID_MACRO_LAST)
        RunMacro(m_list.GetAt(int(id - ID_MACRO_FIRST)));
}

void CqVanduMacroCommands::RunMacro(const std::string& entry) {
    const std::string name = MacroEntryName(entry);
    if (entry.empty() || name.empty()) return;
    CqVanduApp* app = theApp();
    if (!app) return;
    CDocument* doc = nullptr;
    if (const std::string path = MacroEntryPath(entry); !path.empty()) {
        // A script file runs without showing a window; a grid file opens as usual.
        const bool script = sameText(fngetpbe(path, fnExt), kBasicExtension);
        doc = openThroughApp(path, script);
    } else {
        doc = app->GetActiveDocument();
    }
    if (!doc) return;
    if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(doc)) {
        basic->RunFunction(name);
        return;
    }
    if (auto* grid = dynamic_cast<CqVanduGridDoc*>(doc))
        if (CqVanduScriptEditorDoc* peer = PeerScriptOf(grid, true)) {
            peer->RunFunction(name);
            return;
        }
    // Any other document: the procedure waits for the next deferred script run, which drops it
    // again when none is pending.
    app->m_strRunFunction = name;
}

// ---- The Macro submenu ----------------------------------------------------------------------

QMenu* CqVanduMacroCommands::AddMacroMenu(QMenu* parent) {
    CCommandTable& table = CCommandTable::Instance();
    m_menu = parent->addMenu(QStringLiteral("&Macro"));
    m_menu->setObjectName(QStringLiteral("MacroMenu"));
    m_menu->addAction(table.Action(ID_MACROS));
    m_menu->addAction(table.Action(ID_NEW_MACRO));
    m_menu->addSeparator();
    UpdateMenu();
    QObject::connect(m_menu, &QMenu::aboutToShow, m_menu, [this] {
        UpdateMenu();
        if (CqVanduApp* app = theApp())
            if (CqVanduMainFrame* frame = app->GetMainFrame()) frame->UpdateMenu(m_menu);
    });
    return m_menu;
}

void CqVanduMacroCommands::UpdateMenu() {
    if (m_menu) UpdateMenu(m_menu);
}

namespace {
bool isMacroItem(const QAction* action) {
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    return ok && id >= ID_MACRO_FIRST && id <= ID_MACRO_LAST;
}
} // namespace

void CqVanduMacroCommands::UpdateMenu(QMenu* menu) {
    // The list's items take the place of the macro items the menu holds (at its end if none).
    const QList<QAction*> before = menu->actions();
    qsizetype place = before.size();
    for (qsizetype i = before.size() - 1; i >= 0; --i)
        if (isMacroItem(before[i])) {
            menu->removeAction(before[i]);
            place = i;
        }
    const QList<QAction*> after = menu->actions();
    QAction* next = place < after.size() ? after[place] : nullptr;
    CqVanduApp* app = theApp();
    const bool documentActive = app && app->GetActiveDocument();
    CCommandTable& table = CCommandTable::Instance();
    for (const MacroMenuItem& item : m_list.MenuItems(documentActive, keyTextOf)) {
        QAction* action = table.Action(item.id);
        // The key after the tab is the action's own shortcut, which the menu shows itself.
        action->setText(QString::fromStdString(item.text.substr(0, item.text.find('\t'))));
        action->setEnabled(!item.grayed);
        menu->insertAction(next, action);
    }
}
