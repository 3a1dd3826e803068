// The script view's use of type information: events of objects, event procedure headers,
// member lists after an object and a dot, and quick info.
#include "script/docs/CJxScriptView.h"
#include "script/docs/member_chain.h"

#include "script/editor/CJxFormater.h"
#include "script/host/CJxTypeInfo.h"
#include "script/host/CJxVBScriptEngine.h"

#include "platform/com/bstr.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <memory>

namespace {

// Answers the script view's questions about objects from their type information: whether they fire
// events, what header an event procedure gets, which members follow a dot, and what the quick info
// of a name says. A named item is asked through the type information a subclass supplies, or else
// through the object itself; a type entry goes through its coclass. Expressions are split at the
// first dot, the head is looked up among the known objects, and ResolveExpression follows the rest
// member by member before ListMembers or DescribeMember reads the result. CheckSyntax stands apart
// and compiles the whole module with a temporary engine.
std::u16string Wide(const std::string& s) {
    return com::Utf8ToUtf16(s);
}

// The events an object description offers (all when name is empty).
void EventsOf(CJxScriptView& view, const CJxObjectInfo& info, std::vector<CJxTypeEvent>& events,
              const std::string& name) {
    const std::u16string wide = Wide(name);
    // A null filter asks for all events. The pointer refers into the local wide string, which
    // therefore has to live until the calls below are done.
    const char16_t* only = name.empty() ? nullptr : wide.c_str();
    // For a named item the subclass's type information comes first and the live object is the
    // fallback. Kinds not handled here leave the list as it was.
    if (info.kind == jxokNamedItem) {
        com::ComPtr<ITypeInfo> type;
        if (view.GetEventTypeInfo(info, type, false) && type)
            GetEvents(type.get(), events, only, view.IsCaseSensitive());
        else if (info.object)
            GetObjectEvents(info.object.get(), events, only, view.IsCaseSensitive());
    } else if (info.kind == jxokType && info.object) {
        com::ComPtr<ITypeInfo> type;
        if (SUCCEEDED(info.object->QueryInterface(ITypeInfo::iid, type.put_void())))
            GetCoclassEvents(type.get(), events, only, view.IsCaseSensitive());
    }
}

// Keeps the position of the error the check's engine reports.
int KeepErrorPosition(int code, void* context, std::intptr_t arg) {
    // Copies the whole record into the caller's variable, so the position can still be read after
    // ParseText has returned.
    if (code == kEngineStopRequested && arg)
        *static_cast<CJxScriptError*>(context) = *reinterpret_cast<const CJxScriptError*>(arg);
    return 0;
}

} // namespace

CJxScriptView::CJxScriptView() = default;
CJxScriptView::~CJxScriptView() = default;

// By default there is no separate type information. The output is cleared as well, and callers
// test both the result and the pointer before they use it.
bool CJxScriptView::GetEventTypeInfo(const CJxObjectInfo&, com::ComPtr<ITypeInfo>& typeInfo, bool) {
    typeInfo = nullptr;
    return false;
}

// The no-events flag overrides everything else, then a yes from the base is enough. Type
// information is consulted last.
bool CJxScriptView::HasEvents(const CJxObjectInfo& info) {
    if (info.flags & kObjectNoEvents) return false;
    if (CJxScriptViewBase::HasEvents(info)) return true;
    if (info.kind == jxokNamedItem) {
        std::vector<CJxTypeEvent> events;
        EventsOf(*this, info, events, {});
        // An object whose events cannot be listed may still report that it has some, so it is
        // asked directly when the list is empty.
        return !events.empty() || (info.object && ObjectHasEvents(info.object.get()));
    }
    if (info.kind == jxokType)
        if (com::ComPtr<ITypeInfo> type = ObjectInfoType(info)) return CoclassHasEvents(type.get());
    return false;
}

void CJxScriptView::GetMemberNames(const CJxObjectInfo& info, std::vector<std::string>& names) {
    // A listed object offers the procedures the module holds for it, not events from type
    // information. If the module has no such object, nothing is added.
    if (info.bListed) {
        if (const CJxModuleObject* o = FindModuleObject(info.name))
            for (const CJxModuleProcedure& p : o->procedures)
                names.push_back(p.name);
        return;
    }
    if (info.kind == jxokModule) {
        CJxScriptViewBase::GetMemberNames(info, names);
        return;
    }
    std::vector<CJxTypeEvent> events;
    EventsOf(*this, info, events, {});
    for (const CJxTypeEvent& e : events)
        names.push_back(e.name);
}

// Joins the parameters with a comma and a space. Without a formatter the bare names are used, so
// Row and Col give "Row, Col" and the typed flag has no effect.
std::string CJxScriptView::FormatParameterList(const std::vector<CJxTypeParam>& parameters,
                                               bool typed) {
    std::string list;
    for (const CJxTypeParam& p : parameters) {
        if (!list.empty()) list += ", ";
        list += m_pFormatter ? m_pFormatter->FormatParameter(p.name, VARTYPE(p.vt), p.bByValue,
                                                             p.bOptional, typed, GUID{})
                             : p.name;
    }
    return list;
}

std::string CJxScriptView::FormatProcedureHeader(const CJxObjectInfo& info,
                                                 const std::string& procedure) {
    if (info.kind != jxokNamedItem && info.kind != jxokType)
        return CJxScriptViewBase::FormatProcedureHeader(info, procedure);
    std::vector<CJxTypeEvent> events;
    // The events are filtered by the procedure's name and the first match supplies the parameters.
    // A name that matches no event gets an empty parameter list.
    EventsOf(*this, info, events, procedure);
    const std::string parameters =
        events.empty() ? std::string() : FormatParameterList(events.front().params, false);
    // Without a formatter the header is put together here: object Button1 and procedure Click with
    // no parameters give "Sub Button1_Click()".
    if (!m_pFormatter) return "Sub " + info.name + "_" + procedure + "(" + parameters + ")";
    return m_pFormatter->FormatEventProcedureHeader(info.name, procedure, parameters, VT_VOID);
}

// Walks the chain one name at a time, with result holding the type reached so far. For
// "Cells.Item" the first pass looks up Cells in info and the second looks up Item in what Cells
// returns. An empty chain yields info itself, and the first name that cannot be described ends the
// walk with false.
bool CJxScriptView::ResolveExpression(const CJxObjectInfo& info, const std::string& chain,
                                      CJxObjectInfo& result) {
    result = info;
    std::string rest = chain;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        // With no dot left, substr up to npos takes the whole remainder, and rest becomes empty so
        // that the loop ends.
        const std::string head = rest.substr(0, dot);
        rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        com::ComPtr<ITypeInfo> next;
        // The failure code stands if no branch below finds a type to ask, and DescribeMemberResult
        // then receives it with a null type.
        HRESULT hr = E_FAIL;
        const std::u16string name = Wide(head);
        if (result.kind == jxokNamedItem && result.object) {
            com::ComPtr<ITypeInfo> type;
            // Passing true asks for the default interface; EventsOf passes false to the same
            // method to get the events.
            if (GetEventTypeInfo(result, type, true) && type)
                hr = GetMemberResultType(type.get(), name, next.put(), IsCaseSensitive());
            else
                hr = GetObjectMemberResultType(result.object.get(), name, next.put(),
                                               IsCaseSensitive());
        } else if (result.kind == jxokType) {
            if (com::ComPtr<ITypeInfo> type = ObjectInfoType(result))
                hr = GetCoclassMemberResultType(type.get(), name, next.put(), IsCaseSensitive());
        } else if (result.kind == jxokTypeMembers) {
            if (com::ComPtr<ITypeInfo> type = ObjectInfoType(result))
                hr = GetMemberResultType(type.get(), name, next.put(), IsCaseSensitive());
        }
        // Overwrites result with the member just found, so the next pass may take a different
        // branch from this one.
        if (!DescribeMemberResult(hr, next, result)) return false;
    }
    return result.object != nullptr;
}

// Appends to entries without clearing them, properties first with kind 2, then methods with kind
// 3. The two flags let a caller ask for just one sort.
void CJxScriptView::ListMembers(const CJxObjectInfo& info, std::vector<CJxListEntry>& entries,
                                bool properties, bool methods) {
    std::vector<CJxTypeProperty> props;
    std::vector<CJxTypeMethod> funcs;
    if (info.kind == jxokNamedItem && info.object) {
        com::ComPtr<ITypeInfo> type;
        if (GetEventTypeInfo(info, type, true) && type) {
            if (properties) GetProperties(type.get(), props);
            if (methods) GetMethods(type.get(), funcs);
        } else {
            if (properties) GetObjectProperties(info.object.get(), props);
            if (methods) GetObjectMethods(info.object.get(), funcs);
        }
    } else if (com::ComPtr<ITypeInfo> type = ObjectInfoType(info)) {
        // A type entry is read through the coclass functions; another kind that has type
        // information is read as an interface directly.
        if (info.kind == jxokType) {
            if (properties) GetCoclassProperties(type.get(), props);
            if (methods) GetCoclassMethods(type.get(), funcs);
        } else {
            if (properties) GetProperties(type.get(), props);
            if (methods) GetMethods(type.get(), funcs);
        }
    }
    for (const CJxTypeProperty& p : props)
        entries.push_back({p.name, 2});
    for (const CJxTypeMethod& m : funcs)
        entries.push_back({m.name, 3});
}

void CJxScriptView::GetListEntries(const std::string& expression,
                                   std::vector<CJxListEntry>& entries, int listKind) {
    CJxScriptViewBase::GetListEntries(expression, entries, listKind);
    if (expression.empty()) {
        // With nothing before the dot, only list kind 3 gets more than the base's entries: the
        // methods of objects whose members are global, which a script can call without naming the
        // object.
        if (listKind != 3) return;
        for (const auto& [key, info] : m_objectInfo)
            if (info.flags & kObjectGlobalMembers) ListMembers(info, entries, false, true);
        return;
    }
    // "App.Documents.Item" is split into the object App and the chain "Documents.Item". Plain
    // "App" gives an empty chain and so lists App's own members.
    const std::size_t dot = expression.find('.');
    CJxObjectInfo info, resolved;
    if (!FindObjectInfo(expression.substr(0, dot), &info)) return;
    const std::string chain = dot == std::string::npos ? std::string() : expression.substr(dot + 1);
    if (!ResolveExpression(info, chain, resolved)) return;
    ListMembers(resolved, entries, true, true);
}

// Looks the name up among both methods and properties, but a method wins if both exist, and the
// first match is the one described. Returns an empty text if nothing matches or no formatter is
// set.
std::string CJxScriptView::DescribeMember(const CJxObjectInfo& info, const std::string& name) {
    const std::u16string wide = Wide(name);
    std::vector<CJxTypeMethod> funcs;
    std::vector<CJxTypeProperty> props;
    if (info.kind == jxokNamedItem && info.object) {
        com::ComPtr<ITypeInfo> type;
        if (GetEventTypeInfo(info, type, true) && type) {
            GetMethods(type.get(), funcs, wide.c_str(), IsCaseSensitive());
            GetProperties(type.get(), props, wide.c_str(), IsCaseSensitive());
        } else {
            GetObjectMethods(info.object.get(), funcs, wide.c_str(), IsCaseSensitive());
            GetObjectProperties(info.object.get(), props, wide.c_str(), IsCaseSensitive());
        }
    } else if (com::ComPtr<ITypeInfo> type = ObjectInfoType(info)) {
        if (info.kind == jxokType) {
            GetCoclassMethods(type.get(), funcs, wide.c_str(), IsCaseSensitive());
            GetCoclassProperties(type.get(), props, wide.c_str(), IsCaseSensitive());
        } else {
            GetMethods(type.get(), funcs, wide.c_str(), IsCaseSensitive());
            GetProperties(type.get(), props, wide.c_str(), IsCaseSensitive());
        }
    }
    if (!m_pFormatter) return {};
    if (!funcs.empty()) {
        const CJxTypeMethod& m = funcs.front();
        // A documentation text goes above the declaration, separated by a blank line; without one
        // the declaration stands alone.
        const std::string doc = m.doc.empty() ? std::string() : m.doc + "\n\n";
        return doc + m_pFormatter->FormatProcedureHeader(
                         m.name, FormatParameterList(m.params, true), VARTYPE(m.vt), m.typeGuid);
    }
    if (!props.empty()) {
        const CJxTypeProperty& p = props.front();
        const std::string doc = p.doc.empty() ? std::string() : p.doc + "\n\n";
        return doc + m_pFormatter->FormatDeclaration(p.name, FormatParameterList(p.params, true),
                                                     VARTYPE(p.vt), p.typeGuid);
    }
    return {};
}

std::string CJxScriptView::GetQuickInfo(const std::string& name) {
    return GetMemberQuickInfo({}, name);
}

std::string CJxScriptView::GetMemberQuickInfo(const std::string& expression,
                                              const std::string& name) {
    if (expression.empty()) {
        // The first object that yields a text ends the search. For each object its global members
        // are tried before its own name.
        for (const auto& [key, info] : m_objectInfo) {
            if (info.flags & kObjectGlobalMembers) {
                std::string text = DescribeMember(info, name);
                if (!text.empty()) return text;
            }
            // Placeholders are not matched by name, although the test above may still find a
            // member of one that is flagged as global.
            if (!(info.flags & kObjectPlaceholder) && NamesEqual(info.name, name)) {
                std::string text = m_pFormatter
                                       ? m_pFormatter->FormatParameter(info.name, VT_UNKNOWN, false,
                                                                       false, true, GUID{})
                                       : info.name;
                if (info.flags & kObjectGlobalMembers) text += " (Global Members)";
                return text;
            }
        }
        return {};
    }
    const std::size_t dot = expression.find('.');
    CJxObjectInfo info, resolved;
    if (!FindObjectInfo(expression.substr(0, dot), &info)) return {};
    const std::string chain = dot == std::string::npos ? std::string() : expression.substr(dot + 1);
    if (!ResolveExpression(info, chain, resolved)) return {};
    return DescribeMember(resolved, name);
}

bool CJxScriptView::CheckSyntax() {
    auto engine = std::make_unique<CJxVBScriptEngine>();
    if (FAILED(engine->Create(nullptr, nullptr, nullptr, true))) return false;
    CJxScriptError error;
    error.line = -1;
    engine->SetCallback(&KeepErrorPosition, &error);
    const bool compiled = SUCCEEDED(engine->ParseText(GetModuleText(), nullptr, nullptr, true));
    // The callback writes into a local variable, so it is detached before Close and before that
    // variable goes out of scope.
    engine->SetCallback(nullptr, nullptr);
    engine->Close();
    // The whole module was parsed, so the error's line counts from the module's start;
    // GoToLineColumn switches to the full module view, where the lines agree.
    if (!compiled && error.line >= 0) GoToLineColumn(error.line, error.column);
    if (compiled)
        if (CFrameWnd* main = AfxGetMainWnd()) main->SetMessageText("No syntax errors.");
    return compiled;
}
