// The Basic script document (".qvb", template 202) and its view. A Basic script holds VBScript
// procedures in its view's module model and runs them in the program's script engine with the
// named items App, Grid and Fso. It can be the peer script of a grid with the same folder and
// base name: the grid's formulas call its functions, and its Run, Stop and errors switch the
// grid's formula state. Run rebuilds only when the text changed, calls Main and resumes a
// paused script; Run Function calls one function with the cell arguments -1, -1.
#pragma once

#include "script/docs/CJxScriptDoc.h"
#include "script/docs/CJxScriptView.h"
#include "script/host/CqVanduScriptEngine.h"

#include <string>
#include <vector>

class CqVanduGridDoc;

inline constexpr unsigned ID_QV_SCRIPT_RUN_HIDDEN = 41027;
inline constexpr unsigned ID_QV_SCRIPT_RUN_FUNCTION = 41055;
inline constexpr unsigned ID_QV_SCRIPT_EDIT_PEER = 41054;
inline constexpr unsigned ID_QV_SCRIPT_FUNCTIONS = 41052;
inline constexpr unsigned IDR_QV_BASICTYPE = 202;
inline constexpr unsigned IDR_QV_VBSTYPE = 203;

// The reserved procedure names of a Basic script.
inline constexpr const char* kMainProcedure = "Main";
inline constexpr const char* kFormulaProcedure = "Formula";
bool IsReservedName(const std::string& name);

class CqVanduScriptEditorDoc : public CJxScriptDoc, public CqVanduScriptEngineOwner {
    KV_DECLARE_DYNCREATE(CqVanduScriptEditorDoc)

public:
    CqVanduScriptEditorDoc();
    ~CqVanduScriptEditorDoc() override;

    CqVanduGridDoc* GetPeerDocument();
    // Links both ways, so that whichever closes first the other forgets it; a grid already
    // bound to another script is not taken.
    void SetPeerDocument(CqVanduGridDoc* grid);
    void ClearPeerDocument() { ForgetPeer(); }
    bool Run(bool bRebuild, bool bCallMain, bool bNoResume);
    void RunFunction(const std::string& name);
    void OnStop();
    void OnScriptStopped() override;

    CJxEngine* CreateEngine() override;
    void AddNamedItems() override;
    void Serialize(CArchive& ar) override;
    bool DoSave(const std::string& path, bool replace = true) override;
    void OnCloseDocument() override;
    bool OnNewDocument() override;

    std::string m_strRunText;

protected:
    void OnScriptTextSet() override;

private:
    CqVanduScriptEngine* ProgramEngine() const;
    void ReportRebuildError();
    // Unlinks the peer grid; closing says the script closes (the grid may open it again).
    void ForgetPeer(bool closing = false);
    // True when this script's file is the one beside the grid's file (same folder and name).
    bool NamedAsPeerOf(CqVanduGridDoc* grid) const;
    void OnUpdateRunFunction(CCmdUI* ui);

    CqVanduGridDoc* m_pPeerDoc = nullptr;
};

class CqVanduScriptEditorView : public CJxScriptView {
    Q_OBJECT
public:
    CqVanduScriptEditorView();
    ~CqVanduScriptEditorView() override;

    void CreateDefaultModule(const char* object = nullptr,
                             const char* procedure = nullptr) override;
    std::string GetProcedureHeader(const std::string& object,
                                   const std::string& procedure) override;
    std::string GetProcedureFooter(const std::string& object,
                                   const std::string& procedure) override;
    bool GetFormulaFunctions(std::vector<std::string>& functions);
    // The Functions command with the names the user kept and added, and the one chosen to
    // edit (empty for none).
    void ApplyFunctions(const std::vector<std::string>& functions, const std::string& selected);
    // The Functions command: the dialog with the formula functions, then ApplyFunctions.
    void OnFunctions();
    // The function names a new formula function may not take; false with a reason.
    static bool IsValidFunctionName(const std::string& name);
};

// The VBScript document (".vbs", template 203): a plain VBScript file shown as one procedure
// "VBS" of "(General)"; Run recreates the engine and runs the module code once.
class CqVanduVbsEditorDoc : public CJxScriptDoc {
    KV_DECLARE_DYNCREATE(CqVanduVbsEditorDoc)

public:
    CqVanduVbsEditorDoc();
    ~CqVanduVbsEditorDoc() override;

    void OnRun();
    CJxEngine* CreateEngine() override;
    void AddNamedItems() override;
    void Serialize(CArchive& ar) override;
    bool OnNewDocument() override;
};

class CqVanduVbsEditorView : public CJxScriptView {
    Q_OBJECT
public:
    CqVanduVbsEditorView();
    ~CqVanduVbsEditorView() override;
    void CreateDefaultModule(const char* object = nullptr,
                             const char* procedure = nullptr) override;
};

inline constexpr const char* kVbsProcedure = "VBS";
