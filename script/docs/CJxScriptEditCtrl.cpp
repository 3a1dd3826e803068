// The script views' editor: the model bookkeeping of typed changes, the editable range of
// procedure bodies, line marks kept in the procedures, procedure changes of the caret and the
// typed procedure header.
#include "script/docs/CJxScriptEditCtrl.h"

#include "core/services/CqVanduState.h"
#include "platform/fw/document.h"
#include "script/docs/CJxScriptViewBase.h"
#include "script/host/CJxTextParser.h"
#include "script/textblock/control/text_block_host.h"

#include <algorithm>

CJxScriptEditCtrl::CJxScriptEditCtrl(CJxScriptViewBase* view) : m_pView(view) {
    routeMenuToParent = true;
}

CJxScriptEditCtrl::~CJxScriptEditCtrl() = default;

void CJxScriptEditCtrl::SetModule(std::vector<CJxModuleObject>* objects, std::string procedureName,
                                  std::uint32_t moduleOffset) {
    m_pObjects = objects;
    m_strProcedure = std::move(procedureName);
    m_nModuleOffset = moduleOffset;
    RepaintGutter(); // the marks of another module or procedure
}

int CJxScriptEditCtrl::FindProcedureAt(int start, int end, CJxModuleProcedure** procedure,
                                       CJxModuleObject** object) const {
    if (procedure) *procedure = nullptr;
    if (object) *object = nullptr;
    if (!m_pObjects) return 0;
    int at = 0;
    for (CJxModuleObject& o : *m_pObjects) {
        for (CJxModuleProcedure& p : o.procedures) {
            if (!p.bShown) continue;
            if (!m_strProcedure.empty() && p.name != m_strProcedure) continue;
            const int length = int(p.TextLength());
            if (end >= at && start < at + length) {
                if (procedure) *procedure = &p;
                if (object) *object = &o;
                return at;
            }
            at += length;
        }
    }
    return 0;
}

int CJxScriptEditCtrl::FindProcedure(const std::string& objectName,
                                     const std::string& procedureName,
                                     CJxModuleProcedure** procedure,
                                     CJxModuleObject** object) const {
    if (procedure) *procedure = nullptr;
    if (object) *object = nullptr;
    if (!m_pObjects) return -1;
    int at = 0;
    for (CJxModuleObject& o : *m_pObjects)
        for (CJxModuleProcedure& p : o.procedures) {
            if (!p.bShown) continue;
            if (o.name == objectName && p.name == procedureName) {
                if (procedure) *procedure = &p;
                if (object) *object = &o;
                return at;
            }
            at += int(p.TextLength());
        }
    return -1;
}

std::pair<int, int> CJxScriptEditCtrl::GetScopeRange(int start, int end) const {
    if (noUndoGrouping || !m_pObjects) return {-1, 0};
    CJxModuleProcedure* p = nullptr;
    const int at = FindProcedureAt(start, end, &p, nullptr);
    if (!p || p->userValue != 0) return {0, 0};
    const int bodyStart = at + int(p->headerLen);
    return {bodyStart, bodyStart + int(p->bodyLen)};
}

void CJxScriptEditCtrl::GotoLine(int line, int column) {
    const int start = LineIndex(std::clamp(line, 0, std::max(0, GetLineCount() - 1)));
    const int pos = std::clamp(std::max(0, start) + column, 0, GetTextLength());
    SetSel(pos, pos);
    ScrollCaret();
}

void CJxScriptEditCtrl::NotifyParent(int, int) {
    if (m_pView) m_pView->SyncBoxesToCaret();
}

void CJxScriptEditCtrl::GetListEntries(const CJxExpression& expression,
                                       std::vector<CJxListEntry>& entries, int kind) {
    if (m_pView) m_pView->GetListEntries(expression.object, entries, kind);
}

std::string CJxScriptEditCtrl::GetQuickInfo(const CJxExpression& expression) {
    std::string text =
        m_pView ? m_pView->GetMemberQuickInfo(expression.object, expression.member) : std::string();
    return text.empty() ? CJxEditCtrlEx::GetQuickInfo(expression) : text;
}

bool CJxScriptEditCtrl::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    if (m_pView && (id == ID_JX_RESTORE_SNAPSHOT || id == ID_JX_CHECK_SYNTAX)) {
        if (code == CN_UPDATE_COMMAND_UI) return false;
        if (info) return true;
        if (id == ID_JX_RESTORE_SNAPSHOT)
            m_pView->RestoreSnapshot();
        else
            m_pView->CheckSyntax();
        return true;
    }
    return CJxEditCtrlEx::OnCmdMsg(id, code, extra, info);
}

void CJxScriptEditCtrl::OnTextChanged(bool deleted, int start, int end) {
    if (programmaticChange) return;
    CJxModuleProcedure* p = nullptr;
    CJxModuleObject* o = nullptr;
    const int procedureStart = FindProcedureAt(start, start, &p, &o);
    if (!p) return;
    const int n = end - start;
    p->bEdited = o->bEdited = true;
    if (n != 0) {
        if (deleted) {
            p->bodyLen -= std::uint32_t(n);
            o->bodyTotal -= std::uint32_t(n);
        } else {
            p->bodyLen += std::uint32_t(n);
            o->bodyTotal += std::uint32_t(n);
        }
        MoveMarks(*p, procedureStart, deleted, start, end);
    }
    // A change of more than one character (a line break, a paste) can move the marked lines.
    if (n > 1) RepaintGutter();
    CJxEditCtrl::OnTextChanged(deleted, start, end);
    if (m_pView)
        if (CDocument* doc = m_pView->GetDocument()) doc->SetModifiedFlag(true);
}

void CJxScriptEditCtrl::MoveMarks(CJxModuleProcedure& p, int procedureStart, bool deleted,
                                  int start, int end) {
    const int n = end - start;
    std::vector<CJxBreakpointMark> kept;
    for (CJxBreakpointMark mark : p.marks) {
        int lineStart = procedureStart + int(mark.position);
        if (!deleted) {
            if (lineStart >= start) lineStart += n;
        } else if (lineStart > start && lineStart < end) {
            continue; // its line went with the deleted text
        } else if (lineStart >= end) {
            lineStart -= n;
        }
        const int line = LineFromChar(lineStart);
        mark.position = std::uint32_t(LineIndex(line) - procedureStart);
        mark.line = std::uint32_t(line - LineFromChar(procedureStart));
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const CJxBreakpointMark& k) { return k.line == mark.line; });
        if (same != kept.end())
            same->flags |= mark.flags;
        else
            kept.push_back(mark);
    }
    p.marks = std::move(kept);
}

// ---- Marks ---------------------------------------------------------------------------------

std::uint8_t CJxScriptEditCtrl::FindMark(int line) const {
    const int pos = LineIndex(line);
    if (pos < 0) return 0;
    CJxModuleProcedure* p = nullptr;
    const int at = FindProcedureAt(pos, pos, &p, nullptr);
    if (!p) return 0;
    const auto offset = std::uint32_t(line - LineFromChar(at));
    for (const CJxBreakpointMark& mark : p->marks)
        if (mark.line == offset) return std::uint8_t(mark.flags);
    return 0;
}

void CJxScriptEditCtrl::ToggleMark(int line, std::uint8_t flags, int mode) {
    if (line == -1) line = LineFromChar(-1);
    if (line < 0 || line >= GetLineCount()) return;
    const int pos = LineIndex(line);
    CJxModuleProcedure* p = nullptr;
    CJxModuleObject* o = nullptr;
    const int at = FindProcedureAt(pos, pos, &p, &o);
    if (!p) return;
    const auto offset = std::uint32_t(line - LineFromChar(at));
    auto mark = std::find_if(p->marks.begin(), p->marks.end(),
                             [&](const CJxBreakpointMark& m) { return m.line == offset; });
    if (mode != 0 && pos >= at + int(p->TextLength()) - 2) return;
    if (mark == p->marks.end()) {
        if (mode == 0) return;
        p->marks.push_back({offset, std::uint32_t(pos - at), 0});
        mark = p->marks.end() - 1;
    }
    const std::uint32_t before = mark->flags;
    mark->flags = mode == 0 ? before & ~flags : mode == 1 ? before | flags : before ^ flags;
    const bool breakpoint = (mark->flags & 1) != 0;
    const CJxBreakpointMark changed = *mark;
    if (mark->flags == 0) p->marks.erase(mark);
    if ((flags & 1) && m_pView)
        m_pView->NotifyOwner(o->name, p->name, int(changed.line), int(changed.position),
                             m_nModuleOffset + std::uint32_t(at), breakpoint);
    RepaintGutter();
}

void CJxScriptEditCtrl::ClearMarks(std::uint8_t flags) {
    if (!m_pObjects) return;
    int at = 0;
    for (CJxModuleObject& o : *m_pObjects)
        for (CJxModuleProcedure& p : o.procedures) {
            if (!p.bShown) continue;
            for (CJxBreakpointMark& mark : p.marks) {
                if ((flags & 1) && (mark.flags & 1) && m_pView)
                    m_pView->NotifyOwner(o.name, p.name, int(mark.line), int(mark.position),
                                         m_nModuleOffset + std::uint32_t(at), false);
                mark.flags &= ~flags;
            }
            std::erase_if(p.marks, [](const CJxBreakpointMark& m) { return m.flags == 0; });
            at += int(p.TextLength());
        }
    RepaintGutter();
}

// ---- Keys ----------------------------------------------------------------------------------

bool CJxScriptEditCtrl::MovesCaretBetweenProcedures(unsigned vk) const {
    return vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME || vk == VK_UP ||
           vk == VK_DOWN;
}

void CJxScriptEditCtrl::ReportProcedureChange(CJxModuleProcedure* before,
                                              CJxModuleObject* beforeObject) {
    if (!before || !m_pView) return;
    int start = 0, end = 0;
    GetSel(start, end);
    CJxModuleProcedure* after = nullptr;
    FindProcedureAt(start, end, &after, nullptr);
    if (after != before) m_pView->OnProcedureChanged(beforeObject->name, before->name);
}

bool CJxScriptEditCtrl::OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) {
    if (!MovesCaretBetweenProcedures(vk)) return CJxEditCtrlEx::OnKeyDown(vk, ctrl, shift, alt);
    int start = 0, end = 0;
    GetSel(start, end);
    CJxModuleProcedure* before = nullptr;
    CJxModuleObject* beforeObject = nullptr;
    FindProcedureAt(start, end, &before, &beforeObject);
    const bool used = CJxEditCtrlEx::OnKeyDown(vk, ctrl, shift, alt);
    ReportProcedureChange(before, beforeObject);
    return used;
}

void CJxScriptEditCtrl::OnLButtonDown(POINT at, bool shift) {
    int start = 0, end = 0;
    GetSel(start, end);
    CJxModuleProcedure* before = nullptr;
    CJxModuleObject* beforeObject = nullptr;
    FindProcedureAt(start, end, &before, &beforeObject);
    CJxEditCtrlEx::OnLButtonDown(at, shift);
    ReportProcedureChange(before, beforeObject);
}

void CJxScriptEditCtrl::OnChar(char32_t code) {
    if (CreateProcedureFromHeader(code)) return;
    CJxEditCtrlEx::OnChar(code);
}

bool CJxScriptEditCtrl::CreateProcedureFromHeader(char32_t code) {
    const char32_t key = headerKey == 1 ? U'\n' : U'\r';
    if (!createProcedures || !m_pTextParser || !m_pView || code != key) return false;

    // The caret's line as the editor gives it (with its CR LF), leading blanks skipped.
    const int line = LineFromChar(-1);
    char buffer[1024];
    const int read = GetLine(line, buffer, int(sizeof buffer));
    std::string text(buffer, std::size_t(std::max(0, read)));
    const std::size_t lead = text.find_first_not_of(" \t");
    if (lead == std::string::npos) return false;
    const std::string header = text.substr(lead);
    std::string objectName, procedureName;
    bool isFunction = false;
    std::string bare = header;
    while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n'))
        bare.pop_back();
    if (!m_pTextParser->ParseProcedureHeader(bare, objectName, procedureName, &isFunction))
        return false;

    // The line and the line break before it leave the body they were typed into.
    const int lineStart = LineIndex(line);
    int from = std::max(0, lineStart - 2);
    int to = lineStart + read - 2;
    const auto [scopeFrom, scopeTo] = GetScopeRange(lineStart, lineStart);
    if (scopeFrom >= 0) {
        from = std::clamp(from, scopeFrom, scopeTo);
        to = std::clamp(to, scopeFrom, scopeTo);
    }
    SetSel(from, to);
    ReplaceSel({});

    if (objectName.empty()) objectName = kGeneralObject;
    m_pView->SyncEditorToModel();
    m_pView->PruneEmptyProcedures();
    const bool known = m_pView->FindObjectInfo(objectName);
    if (!known) {
        CJxObjectInfo info;
        info.name = objectName;
        info.kind = jxokModule;
        info.flags = kObjectPlaceholder;
        info.bListed = true;
        m_pView->AddObjectInfo(info);
    }
    std::string headerLine = bare + "\r\n";
    m_pView->Module().AddProcedure(objectName, procedureName, headerLine, "\t\r\n",
                                   m_pTextParser->GetFooterText(isFunction) + "\r\n");
    if (!known)
        if (CJxModuleObject* o = m_pView->FindModuleObject(objectName)) o->bForeign = true;
    m_pView->LoadEditorText(objectName, procedureName, false);
    m_pView->FillProcedureBox(objectName);
    m_pView->SyncBoxesToCaret();
    return true;
}

CqVanduSedEditCtrl::CqVanduSedEditCtrl(CJxScriptViewBase* view) : CJxScriptEditCtrl(view) {
    SetCommandResource(kCommandResource);
}

void CqVanduSedEditCtrl::OnRButtonDown(POINT at) {
    FocusForContextClick(at);
    if (!CqVanduState::IsSet(CqVanduState::esStartup)) OpenContextMenu(at);
}

void CJxScriptEditCtrl::OnAfterPaint(ITextPainter& painter) {
    CJxEditCtrlEx::OnAfterPaint(painter);
    if (!showSeparators || !m_pObjects || !m_pView || m_pView->GetViewMode() != jxvmFull) return;
    const int firstVisible = LineIndex(GetFirstVisibleLine());
    const int width = Host().ClientWidth();
    const int height = Host().ClientHeight();
    // A one-pixel band inverted over the white page reads as a line.
    auto line = [&](int y) {
        if (y >= 0) painter.InvertRect(RECT{0, y, width, y + 1});
    };
    int at = 0;
    for (const CJxModuleObject& o : *m_pObjects) {
        bool first = true;
        for (const CJxModuleProcedure& p : o.procedures) {
            if (!p.bShown) continue;
            if (at > firstVisible) {
                const int top = PosFromChar(at).y;
                if (top >= height) return;
                line(top - 4);
                if (first) line(top - 6);
            }
            first = false;
            at += int(p.TextLength());
        }
    }
}
