// CJxScriptViewBase: the view of every script document. It keeps the script as a module model
// (objects sorted by name, each with procedures as header, body and footer text) beside the
// descriptions of the objects the script may use, and shows one procedure, one object's
// procedures or the whole module in its editor under a tool row: a close button, three view
// mode buttons, the object box and the procedure box, which always name what the editor shows
// or what holds the caret. The document asks it for the module text to run; grid formulas and
// macros read and write single procedures through it. UI thread only.
#pragma once

#include "script/docs/CJxScriptEditCtrl.h"
#include "script/host/CJxModuleArray.h"

#include "platform/com/unknown.h"
#include "platform/fw/view.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QToolButton;
class CJxToolButton;
class CJxFormater;
class CJxTextParser;
class CJxEditWidget;

// Object description flags.
inline constexpr std::uint32_t kObjectGlobalMembers = 0x1;
inline constexpr std::uint32_t kObjectColour0 = 0x2;
inline constexpr std::uint32_t kObjectColour1 = 0x4;
inline constexpr std::uint32_t kObjectPlaceholder = 0x8;
inline constexpr std::uint32_t kObjectNoEvents = 0x20;

// Object description kinds.
enum JxObjectKind : int {
    jxokNone = 0,
    jxokModule = 1,
    jxokNamedItem = 2,
    jxokType = 3,
    jxokTypeMembers = 4
};

struct CJxObjectInfo {
    std::string name;
    std::uint32_t flags = 0;
    bool bListed = false;
    int kind = jxokNone;
    std::vector<std::string> names; // kind 1: the procedure names
    com::ComPtr<IUnknown> object;   // kinds 2 to 4
};

// Control ids and command ids of the view.
inline constexpr unsigned IDC_JX_OBJECT_BOX = 28273;
inline constexpr unsigned IDC_JX_PROCEDURE_BOX = 28274;
inline constexpr unsigned IDC_JX_EDITOR = 28275;
inline constexpr unsigned IDC_JX_CLOSE_BUTTON = 28277;
inline constexpr unsigned ID_JX_EVENT_VIEW = 28271;
inline constexpr unsigned ID_JX_OBJECT_VIEW = 28270;
inline constexpr unsigned ID_JX_FULL_VIEW = 28272;
inline constexpr unsigned ID_JX_CHECK_SYNTAX = 60744;
inline constexpr unsigned ID_JX_RESTORE_SNAPSHOT = 60736;

// View modes.
enum JxViewMode : int { jxvmEvent = 0, jxvmObject = 1, jxvmFull = 2 };

using JxViewOwnerCallback = void (*)(void* context, const std::string& object,
                                     const std::string& procedure, int line, int lineOffset,
                                     std::uint32_t procedurePosition, bool bSet);

class CJxScriptViewBase : public CView {
    Q_OBJECT
public:
    CJxScriptViewBase();
    ~CJxScriptViewBase() override;

    // ---- Window, boxes and modes ---------------------------------------------------------
    virtual void InitView();
    virtual void CreateDefaultModule(const char* object = nullptr, const char* procedure = nullptr);
    virtual bool OnProcedureChanged(const std::string& object, const std::string& procedure);
    virtual bool CheckSyntax() { return true; }
    virtual bool IsCaseSensitive() const { return false; }
    virtual void CreateEditCtrl();
    virtual bool CloseView(bool bOpen);
    // Called by the editor for every breakpoint it sets or clears.
    virtual void NotifyOwner(const std::string& object, const std::string& procedure, int line,
                             int lineOffset, std::uint32_t procedurePosition, bool bSet);

    CJxScriptEditCtrl* GetEditCtrl();
    CJxEditWidget* GetEditWidget() const { return m_pEditWidget; }
    void SetFormatter(CJxFormater* formatter);
    void SetTextParser(CJxTextParser* parser);
    CJxFormater* GetFormatter() const { return m_pFormatter; }
    CJxTextParser* GetTextParser() const { return m_pTextParser; }
    void SetOwnerCallback(JxViewOwnerCallback callback, void* context) {
        m_pfnOwnerCallback = callback;
        m_pOwnerContext = context;
    }
    std::string GetCurrentObject() const;
    std::string GetCurrentProcedure() const;
    int GetViewMode() const { return m_nViewMode; }
    void SetViewMode(int mode);
    void GoToLineColumn(int line, int column);
    void SyncBoxesToCaret();
    void FillProcedureBox(const std::string& object);
    // The box choices as the user makes them (CBN_SELENDOK).
    virtual void OnObjectChosen(const std::string& object);
    virtual void OnProcedureChosen(const std::string& procedure);
    void OnBoxFocus();
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;
    void OnInitialUpdate() override;
    QComboBox* ObjectBox() const { return m_pObjectBox; }
    QComboBox* ProcedureBox() const { return m_pProcedureBox; }
    // The names the boxes list, in their order.
    std::vector<std::string> ObjectBoxNames() const;
    std::vector<std::string> ProcedureBoxNames() const;

    // ---- Object descriptions -------------------------------------------------------------
    bool AddObject(const std::string& name, int kind, std::vector<std::string> names,
                   IUnknown* object, std::uint32_t flags);
    bool AddNamedObject(const std::string& name, IUnknown* object, std::uint32_t flags);
    bool AddGeneralObject(const char* name, std::vector<std::string> procedures);
    bool AddObjectInfo(const CJxObjectInfo& info);
    bool FindObjectInfo(const std::string& name, CJxObjectInfo* info = nullptr) const;
    void RemoveObjectInfo(const std::string& name);
    virtual void GetMemberNames(const CJxObjectInfo& info, std::vector<std::string>& names);
    virtual void GetProcedureNames(const std::string& object, std::vector<std::string>& names);
    virtual bool HasEvents(const CJxObjectInfo& info);

    // ---- Procedure lines -----------------------------------------------------------------
    virtual std::string FormatProcedureHeader(const CJxObjectInfo& info,
                                              const std::string& procedure);
    virtual std::string GetProcedureHeader(const std::string& object, const std::string& procedure);
    virtual std::string GetIndent(const std::string& object, const std::string& procedure);
    virtual std::string FormatProcedureFooter(const CJxObjectInfo& info,
                                              const std::string& procedure);
    virtual std::string GetProcedureFooter(const std::string& object, const std::string& procedure);

    // ---- The module model ----------------------------------------------------------------
    CJxModuleArray& Module() { return m_module; }
    CJxModuleObject* FindModuleObject(const std::string& name);
    CJxModuleProcedure* FindModuleProcedure(const std::string& object, const std::string& procedure,
                                            std::uint32_t* offset = nullptr);
    bool FindOrCreateProcedure(const std::string& object, const std::string& procedure,
                               CJxModuleObject** ppObject, CJxModuleProcedure** ppProcedure,
                               std::uint32_t* objectOffset, std::uint32_t* procedureOffset);
    bool ShowProcedure(const char* object, const char* procedure, bool bStrict);
    bool LoadEditorText(const std::string& object, const std::string& procedure, bool bPrune);
    void SyncEditorToModel();
    void PruneEmptyProcedures();
    std::string GetModuleText();
    void GetBreakpointPositions(std::vector<std::uint32_t>& positions);
    bool SetModuleText(const std::string& text, CJxTextParser* parser);
    void LoadModule(const CJxModuleArray& array);
    bool GetProcedureText(const std::string& object, const std::string& procedure,
                          std::string& text, std::vector<CJxBreakpointMark>* marks, bool bRelative);
    bool SetProcedureText(const std::string& object, const std::string& procedure,
                          const std::string& text, const std::vector<CJxBreakpointMark>* marks,
                          std::uint32_t userValue, bool bRelative);
    bool SetProcedureTextDefault(const char* object, const char* procedure, const std::string& text,
                                 const std::vector<CJxBreakpointMark>* marks,
                                 std::uint32_t userValue, bool bRelative);
    void SaveSnapshot();
    void RestoreSnapshot();
    void ClearSnapshot();
    bool HasSnapshot() const { return m_bSnapshotValid; }
    void ResetContent();
    // The .qvb form of the model (storing copies the editor's edits back first).
    void Serialize(CArchive& ar) override;

    // ---- Completion support --------------------------------------------------------------
    virtual void GetListEntries(const std::string& prefix, std::vector<CJxListEntry>& entries,
                                int listKind);
    virtual std::string GetQuickInfo(const std::string& name);
    // Quick info of a word after an expression ("App.Documents" and "Count").
    virtual std::string GetMemberQuickInfo(const std::string& expression, const std::string& name);
    virtual bool ShowMemberHelp(const std::string& expression, const std::string& name);

    // The names the editor shows: "?" after a reset, "" for "all" in object and full view.
    const std::string& ShownObject() const { return m_strShownObject; }
    const std::string& ShownProcedure() const { return m_strShownProcedure; }
    std::string m_strDefaultProcedure;
    bool m_bShowExistingOnly = false;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void MapViewCommands();
    // Print (asking first, or straight to the default printer) and Print Preview of the text
    // the editor shows.
    void OnFilePrint(bool askFirst);
    void OnFilePrintPreview();
    void RecalcLayout();
    bool NamesEqual(const std::string& a, const std::string& b) const;
    void ClearShownMarks();
    // The text of a procedure as displayed: 0 in event view, within the object in object
    // view, within the module in full view.
    std::uint32_t DisplayedPosition(std::uint32_t objectOffset,
                                    std::uint32_t procedureOffset) const;
    // Where a procedure starts in the editor text (the shown procedures before it).
    std::uint32_t ShownPosition(const CJxModuleObject& o, const CJxModuleProcedure& p) const;
    std::uint32_t ShownOffsetInObject(const CJxModuleObject& o, const CJxModuleProcedure& p) const;
    void TellEditorWhatIsShown(const std::string& object, const std::string& procedure);
    // The view's own change of the editor text, which the model bookkeeping must not count.
    void EditorReplace(int start, int end, const std::string& text);
    void SelectBoxItem(QComboBox* box, const std::string& name);
    void AddBoxItem(QComboBox* box, const std::string& name, std::uint32_t flags);
    void StyleBoxItems();

    std::unique_ptr<CJxScriptEditCtrl> m_pEditCtrlOwned;
    CJxScriptEditCtrl* m_pEditCtrl = nullptr;
    CJxEditWidget* m_pEditWidget = nullptr;
    QComboBox* m_pObjectBox = nullptr;
    QComboBox* m_pProcedureBox = nullptr;
    CJxToolButton* m_pCloseButton = nullptr;
    CJxToolButton* m_pEventViewButton = nullptr;
    CJxToolButton* m_pObjectViewButton = nullptr;
    CJxToolButton* m_pFullViewButton = nullptr;
    int m_nViewMode = jxvmEvent;
    bool m_bInitialized = false;
    bool m_bOpen = true;
    std::string m_strFocusObject, m_strFocusProcedure;
    JxViewOwnerCallback m_pfnOwnerCallback = nullptr;
    void* m_pOwnerContext = nullptr;

    CJxModuleArray m_module;
    CJxModuleArray m_snapshot;
    bool m_bSnapshotValid = false;
    std::string m_strShownObject = "?";
    std::string m_strShownProcedure = "?";
    std::map<std::string, CJxObjectInfo> m_objectInfo; // keyed by the folded name
    CJxFormater* m_pFormatter = nullptr;
    CJxTextParser* m_pTextParser = nullptr;
    bool m_bFillingBoxes = false;
};
