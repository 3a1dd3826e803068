// Undo per procedure in the script views' editor: each step keeps the object and procedure it
// changed with the procedure's body before and after, so that it is undone into that procedure
// even after the view showed others (the procedure is shown again first when it is not).
#include "script/docs/CJxScriptEditCtrl.h"

#include "script/docs/CJxScriptViewBase.h"
#include "script/host/CJxModuleArray.h"

#include <memory>

namespace {

constexpr int kLineBreakLength = 2;

class CJxProcedureUndoAction : public CJxUndoAction {
public:
    CJxProcedureUndoAction(CJxScriptEditCtrl& editor, std::string object, std::string procedure)
        : m_object(std::move(object)), m_procedure(std::move(procedure)), m_editor(editor) {}

    bool Do() override {
        return m_editor.GetProcedureBody(m_object, m_procedure, m_before, m_beforeStart,
                                         m_beforeEnd);
    }
    bool Undo() override {
        if (!Read() && (!m_editor.ShowInView(m_object, m_procedure) || !Read())) return false;
        return m_editor.ReplaceProcedureText(m_object, m_procedure, m_before, m_beforeStart,
                                             m_beforeEnd);
    }
    bool Redo() override {
        if (Put()) return true;
        return m_editor.ShowInView(m_object, m_procedure) && Put();
    }

private:
    bool Read() {
        return m_editor.GetProcedureBody(m_object, m_procedure, m_after, m_afterStart, m_afterEnd);
    }
    bool Put() {
        return m_editor.ReplaceProcedureText(m_object, m_procedure, m_after, m_afterStart,
                                             m_afterEnd);
    }

    std::string m_object;
    std::string m_procedure;
    CJxScriptEditCtrl& m_editor;
    int m_beforeStart = 0, m_beforeEnd = 0;
    std::string m_before;
    int m_afterStart = 0, m_afterEnd = 0;
    std::string m_after;
};

} // namespace

void CJxScriptEditCtrl::BeginUndoAction(int start, int end, int) {
    CJxModuleProcedure* procedure = nullptr;
    CJxModuleObject* object = nullptr;
    FindProcedureAt(start, end, &procedure, &object);
    if (!procedure || !object) return; // no procedure holds the change: no step
    UndoManager().Add(
        std::make_unique<CJxProcedureUndoAction>(*this, object->name, procedure->name));
}

bool CJxScriptEditCtrl::GetProcedureBody(const std::string& object, const std::string& procedure,
                                         std::string& body, int& selStart, int& selEnd) const {
    CJxModuleProcedure* p = nullptr;
    const int at = FindProcedure(object, procedure, &p, nullptr);
    if (!p || at < 0) return false;
    const int bodyStart = at + int(p->headerLen);
    const int bodyEnd = std::max(bodyStart, bodyStart + int(p->bodyLen) - kLineBreakLength);
    body = GetRangeText(bodyStart, bodyEnd);
    GetSel(selStart, selEnd);
    selStart -= at;
    selEnd -= at;
    return true;
}

bool CJxScriptEditCtrl::ReplaceProcedureText(const std::string& object,
                                             const std::string& procedure, const std::string& body,
                                             int selStart, int selEnd) {
    noUndoGrouping = true;
    LockRedraw();
    CJxModuleProcedure* p = nullptr;
    const int at = FindProcedure(object, procedure, &p, nullptr);
    if (!p || at < 0) {
        noUndoGrouping = false;
        UnlockRedraw();
        return false;
    }
    const int bodyStart = at + int(p->headerLen);
    if (p->bodyLen < std::uint32_t(kLineBreakLength)) {
        SetSel(bodyStart, bodyStart);
        ReplaceSel("\r\n");
        SetSel(bodyStart, bodyStart);
    } else {
        SetSel(bodyStart, bodyStart + int(p->bodyLen) - kLineBreakLength);
    }
    ReplaceSel(body);
    noUndoGrouping = false;
    SetSel(at + selStart, at + selEnd);
    ScrollCaretIntoView();
    UnlockRedraw();
    return true;
}

bool CJxScriptEditCtrl::ShowInView(const std::string& object, const std::string& procedure) {
    return m_pView && m_pView->ShowProcedure(object.c_str(), procedure.c_str(), true);
}
