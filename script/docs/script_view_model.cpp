// The module model of the script views: object descriptions, procedure stubs made on demand
// and pruned when left empty, the editor text as the concatenation of the shown procedures,
// the copy-back of edited bodies, single procedures read and written by name, the snapshot and
// the .qvb serialisation. The window side of the view is in CJxScriptViewBase.cpp.
#include "script/docs/CJxScriptViewBase.h"

#include "script/editor/CJxFormater.h"
#include "script/host/CJxTextParser.h"

#include <QComboBox>

#include <algorithm>

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kShownNone = "?";

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string FoldName(const std::string& name, bool caseSensitive) {
    if (caseSensitive) return name;
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

} // namespace

bool CJxScriptViewBase::NamesEqual(const std::string& a, const std::string& b) const {
    return CompareModuleNames(a, b, IsCaseSensitive()) == 0;
}

// ---- Object descriptions ----------------------------------------------------------------

bool CJxScriptViewBase::AddObject(const std::string& name, int kind, std::vector<std::string> names,
                                  IUnknown* object, std::uint32_t flags) {
    CJxObjectInfo info;
    info.name = name;
    info.kind = kind;
    info.flags = flags;
    info.names = std::move(names);
    info.object = com::ComPtr<IUnknown>(object);
    return AddObjectInfo(info);
}

bool CJxScriptViewBase::AddNamedObject(const std::string& name, IUnknown* object,
                                       std::uint32_t flags) {
    return AddObject(name, jxokNamedItem, {}, object, flags);
}

bool CJxScriptViewBase::AddGeneralObject(const char* name, std::vector<std::string> procedures) {
    return AddObject(name ? name : kGeneralObject, jxokModule, std::move(procedures), nullptr, 0);
}

bool CJxScriptViewBase::AddObjectInfo(const CJxObjectInfo& info) {
    m_objectInfo[FoldName(info.name, IsCaseSensitive())] = info;
    const bool listed = ((info.flags & kObjectPlaceholder) == 0 && HasEvents(info)) || info.bListed;
    if (listed)
        AddBoxItem(m_pObjectBox, info.name, info.flags);
    else if (int i = m_pObjectBox->findText(QString::fromStdString(info.name)); i >= 0)
        m_pObjectBox->removeItem(i);
    return true;
}

bool CJxScriptViewBase::FindObjectInfo(const std::string& name, CJxObjectInfo* info) const {
    const auto it = m_objectInfo.find(FoldName(name, IsCaseSensitive()));
    if (it == m_objectInfo.end()) return false;
    if (info) *info = it->second;
    return true;
}

void CJxScriptViewBase::RemoveObjectInfo(const std::string& name) {
    m_objectInfo.erase(FoldName(name, IsCaseSensitive()));
    if (int i = m_pObjectBox->findText(QString::fromStdString(name)); i >= 0)
        m_pObjectBox->removeItem(i);
}

void CJxScriptViewBase::CreateDefaultModule(const char* object, const char* procedure) {
    AddGeneralObject(object, {procedure ? procedure : kDeclarationsProcedure});
}

void CJxScriptViewBase::GetMemberNames(const CJxObjectInfo& info, std::vector<std::string>& names) {
    if (info.kind == jxokModule) names.insert(names.end(), info.names.begin(), info.names.end());
}

void CJxScriptViewBase::GetProcedureNames(const std::string& object,
                                          std::vector<std::string>& names) {
    CJxObjectInfo info;
    if (FindObjectInfo(object, &info)) GetMemberNames(info, names);
    if (CJxModuleObject* model = FindModuleObject(object)) {
        for (CJxModuleProcedure& procedure : model->procedures) {
            const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                return NamesEqual(n, procedure.name);
            });
            if (known) continue;
            procedure.bOrphan = true;
            names.push_back(procedure.name);
        }
    }
}

bool CJxScriptViewBase::HasEvents(const CJxObjectInfo& info) {
    return info.kind == jxokModule && (info.flags & kObjectNoEvents) == 0;
}

// ---- Procedure lines ---------------------------------------------------------------------

std::string CJxScriptViewBase::FormatProcedureHeader(const CJxObjectInfo& info,
                                                     const std::string& procedure) {
    if (info.kind != jxokModule) return "???";
    const std::string marker = m_pFormatter ? m_pFormatter->GetLineComment() : "'";
    return marker + procedure;
}

std::string CJxScriptViewBase::GetProcedureHeader(const std::string& object,
                                                  const std::string& procedure) {
    CJxObjectInfo info;
    return FindObjectInfo(object, &info) ? FormatProcedureHeader(info, procedure) : "???";
}

std::string CJxScriptViewBase::GetIndent(const std::string&, const std::string&) {
    return "\t";
}

std::string CJxScriptViewBase::FormatProcedureFooter(const CJxObjectInfo& info,
                                                     const std::string& procedure) {
    if (info.kind == jxokModule) {
        const std::string marker = m_pFormatter ? m_pFormatter->GetLineComment() : "'";
        return marker + "End of " + procedure;
    }
    return m_pFormatter ? m_pFormatter->FormatProcedureFooter(info.name, procedure, VT_VOID)
                        : "End Sub";
}

std::string CJxScriptViewBase::GetProcedureFooter(const std::string& object,
                                                  const std::string& procedure) {
    CJxObjectInfo info;
    return FindObjectInfo(object, &info) ? FormatProcedureFooter(info, procedure) : "???";
}

// ---- Model access ------------------------------------------------------------------------

CJxModuleObject* CJxScriptViewBase::FindModuleObject(const std::string& name) {
    for (CJxModuleObject& object : m_module.objects)
        if (NamesEqual(object.name, name)) return &object;
    return nullptr;
}

CJxModuleProcedure* CJxScriptViewBase::FindModuleProcedure(const std::string& object,
                                                           const std::string& procedure,
                                                           std::uint32_t* offset) {
    std::uint32_t position = 0;
    for (CJxModuleObject& o : m_module.objects) {
        const bool match = NamesEqual(o.name, object);
        for (CJxModuleProcedure& p : o.procedures) {
            if (match && NamesEqual(p.name, procedure)) {
                if (offset) *offset = position;
                return &p;
            }
            if (p.bShown) position += p.TextLength();
        }
        if (match) break;
    }
    return nullptr;
}

bool CJxScriptViewBase::FindOrCreateProcedure(
    const std::string& object, const std::string& procedure, CJxModuleObject** ppObject,
    CJxModuleProcedure** ppProcedure, std::uint32_t* objectOffset, std::uint32_t* procedureOffset) {
    CJxModuleObject* o = nullptr;
    CJxModuleProcedure* p = nullptr;
    const bool existed = m_module.FindProcedure(!m_bShowExistingOnly, IsCaseSensitive(), object,
                                                procedure, &o, &p, objectOffset, procedureOffset);
    if (ppObject) *ppObject = o;
    if (ppProcedure) *ppProcedure = p;
    if (existed || !p) return existed;

    // A stub: the header line, an indented empty line and the footer with the separating line.
    const std::string header = GetProcedureHeader(object, procedure);
    const std::string footer = GetProcedureFooter(object, procedure);
    p->header = header.empty() ? std::string() : header + kCrLf;
    p->body = GetIndent(object, procedure) + kCrLf;
    p->footer = (footer.empty() ? std::string() : footer + kCrLf) + kCrLf;
    p->UpdateLengths();
    o->bodyTotal += p->bodyLen;
    o->headerFooterTotal += p->headerLen + p->footerLen;
    return false;
}

void CJxScriptViewBase::ClearShownMarks() {
    for (CJxModuleObject& o : m_module.objects) {
        o.bShown = false;
        for (CJxModuleProcedure& p : o.procedures)
            p.bShown = false;
    }
}

std::uint32_t CJxScriptViewBase::DisplayedPosition(std::uint32_t objectOffset,
                                                   std::uint32_t procedureOffset) const {
    switch (m_nViewMode) {
    case jxvmEvent:
        return 0;
    case jxvmObject:
        return procedureOffset;
    default:
        return objectOffset + procedureOffset;
    }
}

void CJxScriptViewBase::TellEditorWhatIsShown(const std::string& object,
                                              const std::string& procedure) {
    CJxScriptEditCtrl* editor = GetEditCtrl();
    if (m_nViewMode == jxvmEvent) {
        // The editor looks the one procedure up among the first object's procedures: lend it
        // a one-object view of the model is not possible, so it is given the object alone.
        (void)object;
        editor->SetModule(&m_module.objects, procedure, 0);
    } else {
        editor->SetModule(&m_module.objects, {}, 0);
    }
}

void CJxScriptViewBase::EditorReplace(int start, int end, const std::string& text) {
    CJxScriptEditCtrl* editor = GetEditCtrl();
    const bool guard = editor->programmaticChange;
    editor->programmaticChange = true;
    editor->SetSel(start, end);
    editor->ReplaceSel(text);
    editor->programmaticChange = guard;
}

bool CJxScriptViewBase::LoadEditorText(const std::string& object, const std::string& procedure,
                                       bool bPrune) {
    if (bPrune) PruneEmptyProcedures();
    CJxModuleObject* o = nullptr;
    CJxModuleProcedure* p = nullptr;
    std::uint32_t objectOffset = 0, procedureOffset = 0;
    FindOrCreateProcedure(object, procedure, &o, &p, &objectOffset, &procedureOffset);
    if (!o || !p) return false;
    CJxScriptEditCtrl* editor = GetEditCtrl();

    if (m_nViewMode == jxvmEvent) {
        ClearShownMarks();
        o->bShown = p->bShown = true;
        TellEditorWhatIsShown(o->name, p->name);
        editor->programmaticChange = true;
        editor->SetText(p->GetText());
        editor->programmaticChange = false;
        m_strShownObject = o->name;
        m_strShownProcedure = p->name;
    } else if (m_nViewMode == jxvmObject) {
        TellEditorWhatIsShown(o->name, {});
        if (NamesEqual(m_strShownObject, o->name) && m_strShownProcedure.empty()) {
            if (!p->bShown) {
                const std::uint32_t at = ShownPosition(*o, *p);
                p->bShown = true;
                EditorReplace(int(at), int(at), p->GetText());
            }
        } else {
            ClearShownMarks();
            o->bShown = true;
            for (CJxModuleProcedure& q : o->procedures)
                q.bShown = true;
            editor->programmaticChange = true;
            editor->SetText(o->GetText());
            editor->programmaticChange = false;
        }
        m_strShownObject = o->name;
        m_strShownProcedure.clear();
    } else {
        TellEditorWhatIsShown({}, {});
        if (m_strShownObject.empty()) {
            if (!p->bShown) {
                const std::uint32_t at = ShownPosition(*o, *p);
                p->bShown = o->bShown = true;
                EditorReplace(int(at), int(at), p->GetText());
            }
        } else {
            for (CJxModuleObject& oo : m_module.objects) {
                oo.bShown = true;
                for (CJxModuleProcedure& q : oo.procedures)
                    q.bShown = true;
            }
            editor->programmaticChange = true;
            editor->SetText(m_module.GetText());
            editor->programmaticChange = false;
        }
        m_strShownObject.clear();
        m_strShownProcedure.clear();
    }

    // The caret goes into the body, on its first character.
    const std::uint32_t start = ShownPosition(*o, *p);
    const std::uint32_t caret = start + p->headerLen + (p->bodyLen ? 1 : 0);
    editor->GotoLine(0, int(caret));
    return true;
}

void CJxScriptViewBase::SyncEditorToModel() {
    if (!m_pEditCtrl) return;
    const std::string text = m_pEditCtrl->GetText();
    std::uint32_t position = 0;
    for (CJxModuleObject& o : m_module.objects) {
        for (CJxModuleProcedure& p : o.procedures) {
            if (!p.bShown) continue;
            if (o.bShown && o.bEdited && p.bEdited) {
                const std::size_t from = std::min<std::size_t>(position + p.headerLen, text.size());
                p.body = text.substr(from, p.bodyLen);
                p.bEdited = false;
            }
            position += p.TextLength();
        }
        if (o.bShown) o.bEdited = false;
    }
}

void CJxScriptViewBase::PruneEmptyProcedures() {
    if (m_strShownObject == kShownNone) return;
    std::uint32_t position = 0;
    for (std::size_t oi = 0; oi < m_module.objects.size();) {
        CJxModuleObject& o = m_module.objects[oi];
        for (std::size_t pi = 0; pi < o.procedures.size();) {
            CJxModuleProcedure& p = o.procedures[pi];
            if (p.bEdited || !IsBlank(p.body)) {
                if (p.bShown) position += p.TextLength();
                ++pi;
                continue;
            }
            if (p.bShown && m_pEditCtrl)
                EditorReplace(int(position), int(position + p.TextLength()), {});
            o.bodyTotal -= p.bodyLen;
            o.headerFooterTotal -= p.headerLen + p.footerLen;
            o.procedures.erase(o.procedures.begin() + std::ptrdiff_t(pi));
        }
        if (o.procedures.empty()) {
            if (o.bForeign) RemoveObjectInfo(o.name);
            m_module.objects.erase(m_module.objects.begin() + std::ptrdiff_t(oi));
            continue;
        }
        ++oi;
    }
}

std::string CJxScriptViewBase::GetModuleText() {
    SyncEditorToModel();
    return m_module.GetText();
}

void CJxScriptViewBase::GetBreakpointPositions(std::vector<std::uint32_t>& positions) {
    m_module.GetBreakpointPositions(positions);
}

bool CJxScriptViewBase::SetModuleText(const std::string& text, CJxTextParser* parser) {
    if (!parser) return false;
    CJxModuleArray parsed;
    if (!parsed.ParseModuleText(text, *parser)) return false;
    LoadModule(parsed);
    return true;
}

void CJxScriptViewBase::LoadModule(const CJxModuleArray& array) {
    if (m_pEditCtrl) {
        m_pEditCtrl->ClearModule();
        m_pEditCtrl->programmaticChange = true;
        m_pEditCtrl->SetText({});
        m_pEditCtrl->programmaticChange = false;
    }
    m_module.objects.clear();
    for (const CJxModuleObject& source : array.objects) {
        CJxModuleObject copy = source;
        copy.bShown = copy.bEdited = false;
        for (CJxModuleProcedure& p : copy.procedures)
            p.bShown = p.bEdited = false;
        if (!FindObjectInfo(copy.name)) {
            // An object no named item stands behind stays listed as the file's own.
            copy.bForeign = true;
            CJxObjectInfo info;
            info.name = copy.name;
            info.kind = jxokModule;
            info.flags = kObjectPlaceholder;
            info.bListed = true;
            AddObjectInfo(info);
        }
        m_module.objects.push_back(std::move(copy));
    }
    m_strShownObject = m_strShownProcedure = kShownNone;
    ShowProcedure(nullptr, nullptr, false);
}

bool CJxScriptViewBase::GetProcedureText(const std::string& object, const std::string& procedure,
                                         std::string& text, std::vector<CJxBreakpointMark>* marks,
                                         bool bRelative) {
    text.clear();
    if (marks) marks->clear();
    std::uint32_t at = 0;
    CJxModuleProcedure* p = FindModuleProcedure(object, procedure, &at);
    if (!p) return false;
    std::string body = p->body;
    if (p->bShown && p->bEdited && m_pEditCtrl) {
        const std::uint32_t shownAt = ShownPosition(*FindModuleObject(object), *p);
        body = m_pEditCtrl->GetRangeText(int(shownAt + p->headerLen),
                                         int(shownAt + p->headerLen + p->bodyLen));
    }
    if (body.size() >= 2) body.resize(body.size() - 2);
    if (IsBlank(body)) return false;
    text = body;
    if (marks) {
        for (const CJxBreakpointMark& m : p->marks) {
            if (!bRelative) {
                marks->push_back(m);
            } else if (m.line > 0) {
                marks->push_back({m.line - 1, m.position - p->headerLen, m.flags});
            }
        }
    }
    return true;
}

std::uint32_t CJxScriptViewBase::ShownOffsetInObject(const CJxModuleObject& o,
                                                     const CJxModuleProcedure& p) const {
    std::uint32_t at = 0;
    for (const CJxModuleProcedure& q : o.procedures) {
        if (&q == &p) break;
        if (q.bShown) at += q.TextLength();
    }
    return at;
}

std::uint32_t CJxScriptViewBase::ShownPosition(const CJxModuleObject& o,
                                               const CJxModuleProcedure& p) const {
    if (m_nViewMode == jxvmEvent) return 0;
    if (m_nViewMode == jxvmObject) return ShownOffsetInObject(o, p);
    std::uint32_t at = 0;
    for (const CJxModuleObject& oo : m_module.objects)
        for (const CJxModuleProcedure& q : oo.procedures) {
            if (&q == &p) return at;
            if (q.bShown) at += q.TextLength();
        }
    return at;
}

bool CJxScriptViewBase::SetProcedureText(const std::string& object, const std::string& procedure,
                                         const std::string& text,
                                         const std::vector<CJxBreakpointMark>* marks,
                                         std::uint32_t userValue, bool bRelative) {
    if (m_bShowExistingOnly) return false;
    CJxModuleObject* o = nullptr;
    CJxModuleProcedure* p = nullptr;
    const bool existed = FindOrCreateProcedure(object, procedure, &o, &p, nullptr, nullptr);
    if (!o || !p) return false;

    const std::uint32_t oldBodyLen = p->bodyLen;
    const std::string body = text + kCrLf;
    p->body = body;
    p->UpdateLengths();
    o->bodyTotal = o->bodyTotal - oldBodyLen + p->bodyLen;

    if (p->bShown && m_pEditCtrl) {
        const std::uint32_t at = ShownPosition(*o, *p) + p->headerLen;
        EditorReplace(int(at), int(at + oldBodyLen), body);
        p->bEdited = false;
    } else if (!existed && m_pEditCtrl && m_strShownObject != kShownNone &&
               ((m_nViewMode == jxvmObject && NamesEqual(m_strShownObject, o->name)) ||
                (m_nViewMode == jxvmFull && m_strShownObject.empty()))) {
        TellEditorWhatIsShown(o->name, {});
        o->bShown = p->bShown = true;
        EditorReplace(int(ShownPosition(*o, *p)), int(ShownPosition(*o, *p)), p->GetText());
    }
    p->userValue = userValue;
    if (marks) {
        if (bRelative) {
            for (const CJxBreakpointMark& m : *marks)
                p->marks.push_back({m.line + 1, m.position + p->headerLen, m.flags});
        } else {
            p->marks = *marks;
        }
    }
    const std::string shownObject = GetCurrentObject(), shownProcedure = GetCurrentProcedure();
    if (!shownObject.empty() && !shownProcedure.empty())
        ShowProcedure(shownObject.c_str(), shownProcedure.c_str(), false);
    return true;
}

bool CJxScriptViewBase::SetProcedureTextDefault(const char* object, const char* procedure,
                                                const std::string& text,
                                                const std::vector<CJxBreakpointMark>* marks,
                                                std::uint32_t userValue, bool bRelative) {
    return SetProcedureText(object ? object : kGeneralObject,
                            procedure ? procedure : kDeclarationsProcedure, text, marks, userValue,
                            bRelative);
}

bool CJxScriptViewBase::ShowProcedure(const char* objectName, const char* procedureName,
                                      bool bStrict) {
    SyncEditorToModel();
    std::string object = objectName ? objectName : "";
    std::string procedure = procedureName ? procedureName : "";
    if (m_bShowExistingOnly && m_module.objects.empty()) return false;

    if (!object.empty() &&
        m_pObjectBox->findText(QString::fromStdString(object), Qt::MatchFixedString) < 0)
        object.clear();
    if (object.empty()) {
        if (bStrict) return false;
        if (!m_module.objects.empty())
            object = m_module.objects.front().name;
        else if (m_pObjectBox->count() > 0)
            object = m_pObjectBox->itemText(0).toStdString();
        else
            return false;
        procedure.clear();
    }
    CJxModuleObject* model = FindModuleObject(object);
    if (!model && m_bShowExistingOnly) {
        if (bStrict || m_module.objects.empty()) return false;
        model = &m_module.objects.front();
        object = model->name;
        procedure.clear();
    }
    if (model) object = model->name;
    if (procedure.empty()) procedure = m_strDefaultProcedure;

    std::vector<std::string> names;
    GetProcedureNames(object, names);
    if (names.empty()) return false;
    if (std::find(names.begin(), names.end(), procedure) == names.end()) procedure.clear();
    if (procedure.empty()) {
        if (bStrict) return false;
        procedure =
            model && !model->procedures.empty() ? model->procedures.front().name : names.front();
    }
    if (m_bShowExistingOnly && model) {
        const bool held =
            std::any_of(model->procedures.begin(), model->procedures.end(),
                        [&](const CJxModuleProcedure& p) { return NamesEqual(p.name, procedure); });
        if (!held) {
            if (bStrict || model->procedures.empty()) return false;
            procedure = model->procedures.front().name;
        }
    }

    CJxScriptEditCtrl* editor = GetEditCtrl();
    editor->LockRedraw();
    const bool loaded = LoadEditorText(object, procedure, true);
    editor->UnlockRedraw();
    if (loaded) {
        m_bFillingBoxes = true;
        SelectBoxItem(m_pObjectBox, object);
        FillProcedureBox(object);
        SelectBoxItem(m_pProcedureBox, procedure);
        m_bFillingBoxes = false;
    }
    SaveSnapshot();
    return loaded;
}

void CJxScriptViewBase::SaveSnapshot() {
    SyncEditorToModel();
    m_snapshot.objects = m_module.objects;
    m_bSnapshotValid = true;
}

void CJxScriptViewBase::RestoreSnapshot() {
    if (!m_bSnapshotValid) return;
    const CJxModuleArray copy = m_snapshot;
    LoadModule(copy);
}

void CJxScriptViewBase::ClearSnapshot() {
    m_snapshot.objects.clear();
    m_bSnapshotValid = false;
}

void CJxScriptViewBase::ResetContent() {
    ClearSnapshot();
    if (m_pEditCtrl) {
        m_pEditCtrl->ClearModule();
        m_pEditCtrl->programmaticChange = true;
        m_pEditCtrl->SetText({});
        m_pEditCtrl->programmaticChange = false;
    }
    m_module.objects.clear();
    m_objectInfo.clear();
    m_pObjectBox->clear();
    m_pProcedureBox->clear();
    m_strShownObject = m_strShownProcedure = kShownNone;
}

void CJxScriptViewBase::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        SyncEditorToModel();
        m_module.Serialize(ar);
        return;
    }
    CJxModuleArray loaded;
    loaded.Serialize(ar);
    LoadModule(loaded);
}

// ---- Completion support ------------------------------------------------------------------

void CJxScriptViewBase::GetListEntries(const std::string& prefix,
                                       std::vector<CJxListEntry>& entries, int listKind) {
    if (!prefix.empty()) return;
    if (listKind == 0) {
        for (const auto& [key, info] : m_objectInfo) {
            if ((info.flags & kObjectPlaceholder) || info.kind < jxokNamedItem) continue;
            std::uint16_t kind = (info.flags & kObjectColour0) ? 0x4001 : 1;
            if (info.flags & kObjectColour1) kind |= 0x8000;
            entries.push_back({info.name, kind});
        }
    } else if (listKind == 3 && m_pFormatter) {
        std::vector<std::string> names;
        m_pFormatter->GetWordList(names);
        for (std::string& name : names)
            entries.push_back({std::move(name), 3});
    }
}

std::string CJxScriptViewBase::GetQuickInfo(const std::string&) {
    return {};
}

std::string CJxScriptViewBase::GetMemberQuickInfo(const std::string& expression,
                                                  const std::string& name) {
    return expression.empty() ? GetQuickInfo(name) : std::string();
}

bool CJxScriptViewBase::ShowMemberHelp(const std::string&, const std::string&) {
    return false;
}
