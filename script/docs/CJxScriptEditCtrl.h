// CJxScriptEditCtrl: the editor of the script views. It shows the shown procedures of a view's
// module model as one text and keeps the model in step with what the user types: it finds the
// procedure that holds a position, grows or shrinks that procedure's body length as text is
// inserted or deleted, moves its breakpoint marks with their lines, lets the user change only
// procedure bodies, reports caret moves between procedures to the view and turns a typed
// procedure header into a new procedure. CqVanduSedEditCtrl adds the context menu and keys.
// The view owns the control and the model; the control only refers to the model. UI thread.
#pragma once

#include "script/editor/CJxEditCtrlEx.h"
#include "script/host/CJxModuleArray.h"

#include <string>
#include <vector>

class CJxScriptViewBase;
class CJxTextParser;
class CJxFormater;

// The message the editor sends its view when the caret moved (the view syncs its boxes).
inline constexpr unsigned kScriptEditCaretMoved = 0x806F;

class CJxScriptEditCtrl : public CJxEditCtrlEx {
public:
    explicit CJxScriptEditCtrl(CJxScriptViewBase* view);
    ~CJxScriptEditCtrl() override;

    void SetTextParser(CJxTextParser* parser) { m_pTextParser = parser; }
    CJxTextParser* GetTextParser() const { return m_pTextParser; }

    // The model records the editor shows: all objects (procedureName empty), or the one
    // procedure shown alone (looked up among the first object's procedures).
    void SetModule(std::vector<CJxModuleObject>* objects, std::string procedureName,
                   std::uint32_t moduleOffset);
    void ClearModule() { SetModule(nullptr, {}, 0); }

    // Start of the first procedure overlapping [start, end]; 0 and nulls when none does.
    int FindProcedureAt(int start, int end, CJxModuleProcedure** procedure,
                        CJxModuleObject** object) const;
    // Start of that procedure (exact names); -1 when it is not shown.
    int FindProcedure(const std::string& objectName, const std::string& procedureName,
                      CJxModuleProcedure** procedure, CJxModuleObject** object) const;
    // The body range of the procedure holding a change; {0,0} nothing editable; {-1,0} free.
    std::pair<int, int> GetScopeRange(int start, int end) const override;

    // Caret to line (0-based) and column (characters into the line).
    void GotoLine(int line, int column);

    // Breakpoint and bookmark marks, kept in the shown procedures' records.
    std::uint8_t FindMark(int line) const override;
    void ToggleMark(int line, std::uint8_t flags, int mode) override;
    void ClearMarks(std::uint8_t flags) override;

    // Completion lists and quick info come from the view.
    void GetListEntries(const CJxExpression& expression, std::vector<CJxListEntry>& entries,
                        int kind) override;
    std::string GetQuickInfo(const CJxExpression& expression) override;

    // Typing: a typed procedure header with the header key makes a new procedure; keys and
    // clicks that move the caret into another procedure tell the view which one it left.
    void OnChar(char32_t code) override;
    bool OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) override;
    void OnLButtonDown(POINT at, bool shift) override;
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

    // The body of a shown procedure without its last line break, and the selection relative
    // to the procedure's start; false when the procedure is not shown.
    bool GetProcedureBody(const std::string& object, const std::string& procedure,
                          std::string& body, int& selStart, int& selEnd) const;
    // Puts a body (and a selection relative to the procedure's start) back into a shown
    // procedure without an undo step; false when it is not shown.
    bool ReplaceProcedureText(const std::string& object, const std::string& procedure,
                              const std::string& body, int selStart, int selEnd);
    // Shows a procedure in the view (for an undo of a procedure that is not shown).
    bool ShowInView(const std::string& object, const std::string& procedure);

    bool showSeparators = true;
    bool createProcedures = true;
    int headerKey = 1; // 1: Ctrl+Enter (LF) ends a header line, 0: Enter (CR)

protected:
    // Called after every change of the text with the changed range; the view's own changes
    // (programmaticChange set) are not counted.
    void OnTextChanged(bool deleted, int start, int end) override;
    void NotifyParent(int line, int position) override;
    // Each undo step keeps the body of the procedure it changes, so it can be undone after
    // the view showed other procedures.
    void BeginUndoAction(int start, int end, int kind) override;
    // The separator lines between the procedures of the whole module.
    void OnAfterPaint(ITextPainter& painter) override;
    // The typed-header rule; true when the key made a procedure.
    bool CreateProcedureFromHeader(char32_t code);

private:
    void MoveMarks(CJxModuleProcedure& procedure, int procedureStart, bool deleted, int start,
                   int end);
    void ReportProcedureChange(CJxModuleProcedure* before, CJxModuleObject* beforeObject);
    bool MovesCaretBetweenProcedures(unsigned vk) const;

    CJxScriptViewBase* m_pView;
    CJxTextParser* m_pTextParser = nullptr;
    std::vector<CJxModuleObject>* m_pObjects = nullptr;
    std::string m_strProcedure;
    std::uint32_t m_nModuleOffset = 0;
};

// The script views' editor with the program's context menu and keys (resource 370).
class CqVanduSedEditCtrl : public CJxScriptEditCtrl {
public:
    explicit CqVanduSedEditCtrl(CJxScriptViewBase* view);
    static constexpr int kCommandResource = 370;
    // The focus rule of a right click, then menu 370 (none while the program starts up).
    void OnRButtonDown(POINT at) override;
};
