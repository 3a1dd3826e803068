// CJxScriptDoc: the base of the script documents (Basic and VBScript). It owns one script
// engine host and keeps it in step with its view: the engine's formatter, text parser and
// named items go to the view, the view's breakpoints go to the engine. The document holds no
// text of its own: Run asks the view for the module text and its breakpoints, adds the type
// libraries the text names, parses it and connects the engine. The shell, the grid formulas
// and the idle job run and stop scripts through RunScript and StopScript. UI thread only.
#pragma once

#include "grid/CqVanduDoc.h"

#include <cstdint>
#include <memory>
#include <string>

class CJxEngine;
class CJxDebugApplication;
class CJxScriptViewBase;
struct CJxScriptError;

// Script command ids.
inline constexpr unsigned ID_JX_SCRIPT_RUN = 60737;
inline constexpr unsigned ID_JX_SCRIPT_PAUSE = 60738;
inline constexpr unsigned ID_JX_SCRIPT_STOP = 60739;
inline constexpr unsigned ID_JX_DEBUG_BREAK = 60740;
inline constexpr unsigned ID_JX_DEBUG_OPEN = 60741;

class CJxScriptDoc : public CqVanduDoc {
    KV_DECLARE_DYNAMIC(CJxScriptDoc)

public:
    CJxScriptDoc();
    ~CJxScriptDoc() override;

    virtual CJxScriptViewBase* GetView() const;
    virtual CJxDebugApplication* GetDebugApp() const;
    virtual CJxEngine* CreateEngine();
    virtual bool InitEngine();
    virtual void AddNamedItems();
    virtual void AddTypeLibs(const char* text);
    virtual void SyncView();
    virtual void ShowErrorPosition(const CJxScriptError& error);
    virtual void SetBreakPoint(const std::string& object, const std::string& procedure, int line,
                               int lineOffset, std::uint32_t procedurePosition, bool bSet);

    void RunScript();
    void StopScript();
    CJxEngine* GetEngine() const { return m_pEngine.get(); }
    int GetEngineState() const;

    // The module text, as scripts read and set it (the Value member): setting it replaces every
    // procedure; false when the text does not parse (the module is left as it was).
    std::string GetScriptText() const;
    bool SetScriptText(const std::string& text);

    const com::DispatchTableBase* OwnDispatchTable() const override;
    void* OwnDispatchSelf() override { return this; }
    static const com::DispatchTable<CJxScriptDoc>& ScriptDispatchTable();

    void Serialize(CArchive& ar) override;
    void SetTitle(const std::string& title) override;
    void DeleteContents() override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    void OnCloseDocument() override;

    std::uint32_t m_dwSourceContext = 0;
    std::string m_strTypeLibKeyword;
    bool m_bPlainText = false;

protected:
    // After a script set the module text: a script that computes something runs it again.
    virtual void OnScriptTextSet() {}
    void OnUpdateRun(CCmdUI* ui);
    void OnUpdateStop(CCmdUI* ui);
    std::unique_ptr<CJxEngine> m_pEngine;

private:
    static int EngineCallback(int code, void* context, std::intptr_t arg);
    static void ViewCallback(void* context, const std::string& object, const std::string& procedure,
                             int line, int lineOffset, std::uint32_t procedurePosition, bool bSet);
};
