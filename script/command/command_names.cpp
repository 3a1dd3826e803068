// The script edit control's names: the command engine's typed named items, member chains
// resolved through their type information, and the formatter's word lists.
#include "script/command/command_names.h"

#include "script/command/shorthand.h"

#include "app/CqVanduApp.h"
#include "platform/com/bstr.h"
#include "script/docs/member_chain.h"
#include "script/editor/CJxGenericFormater.h"
#include "script/host/CJxEngine.h"
#include "script/host/CJxTypeInfo.h"
#include "script/host/command_engine.h"

#include <algorithm>

namespace {

// Completion entry types: the images of the item kinds.
constexpr std::uint16_t kEntryObject = kJxImageObject;
constexpr std::uint16_t kEntryProperty = kJxImageProperty;
constexpr std::uint16_t kEntryMethod = kJxImageMethod;
constexpr std::uint16_t kEntryOperator = kJxImageOperator;
constexpr std::uint16_t kEntryConstant = kJxImageConstant;

// Formatter colour classes of the word lists.
constexpr std::uint16_t kClassKeyword = 0x1;
constexpr std::uint16_t kClassOperator = 0x8;
constexpr std::uint16_t kClassConstant = 0x100;

// List kinds of the editor.
constexpr int kListObjects = 0;
constexpr int kListConstantWords = 4;
constexpr int kListKeywordWords = 5;
constexpr int kListOperatorWords = 6;

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::vector<CJxNamedItem> CommandEngineItems() {
    std::vector<CJxNamedItem> items;
    CqVanduApp* app = theApp();
    if (!app) return items;
    app->RunCommandLine(""); // makes sure the engine exists with its items
    if (CqVanduCommandEngine* commands = app->GetCommandEngine())
        commands->Engine().GetNamedItems(items);
    return items;
}

// One step of a member chain: the type of `name`'s result, as a type or members description.
bool Step(CJxObjectInfo& info, const std::u16string& name) {
    com::ComPtr<ITypeInfo> next;
    HRESULT hr = E_FAIL;
    if (info.kind == jxokNamedItem && info.object)
        hr = GetObjectMemberResultType(info.object.get(), name, next.put(), false);
    else if (com::ComPtr<ITypeInfo> type = ObjectInfoType(info))
        hr = info.kind == jxokType ? GetCoclassMemberResultType(type.get(), name, next.put(), false)
                                   : GetMemberResultType(type.get(), name, next.put(), false);
    return DescribeMemberResult(hr, next, info);
}

// The properties and methods of a description (only those named `only` when it is given).
void MembersOf(const CJxObjectInfo& info, std::vector<CJxTypeProperty>& props,
               std::vector<CJxTypeMethod>& funcs, const char16_t* only = nullptr) {
    if (info.kind == jxokNamedItem && info.object) {
        GetObjectProperties(info.object.get(), props, only, false);
        GetObjectMethods(info.object.get(), funcs, only, false);
    } else if (com::ComPtr<ITypeInfo> type = ObjectInfoType(info)) {
        if (info.kind == jxokType) {
            GetCoclassProperties(type.get(), props, only, false);
            GetCoclassMethods(type.get(), funcs, only, false);
        } else {
            GetProperties(type.get(), props, only, false);
            GetMethods(type.get(), funcs, only, false);
        }
    }
}

} // namespace

CqVanduCommandNames::CqVanduCommandNames(CJxGenericFormater& formatter, ItemSource source)
    : m_formatter(formatter),
      m_source(source ? std::move(source) : ItemSource(CommandEngineItems)) {}

CqVanduCommandNames::~CqVanduCommandNames() = default;

void CqVanduCommandNames::AddName(const CJxObjectInfo& info) {
    m_names[Upper(info.name)] = info;
}

void CqVanduCommandNames::FillOnce() {
    if (m_bFilled) return;
    m_bFilled = true;
    for (const CJxNamedItem& item : m_source()) {
        com::ComPtr<ITypeInfo> type;
        if (!item.m_pObject || FAILED(GetDispatchTypeInfo(item.m_pObject, type.put())) || !type)
            continue;
        CJxObjectInfo info;
        info.name = item.m_strName;
        info.kind = jxokNamedItem;
        info.object = com::ComPtr<IUnknown>(item.m_pObject);
        if (item.m_dwFlags & vbs::SCRIPTITEM_GLOBALMEMBERS) info.flags |= kObjectGlobalMembers;
        if (!(item.m_dwFlags & vbs::SCRIPTITEM_ISSOURCE)) info.flags |= kObjectNoEvents;
        AddName(info);
    }
}

const CJxObjectInfo* CqVanduCommandNames::Find(const std::string& name) const {
    const auto it = m_names.find(Upper(name));
    return it == m_names.end() ? nullptr : &it->second;
}

bool CqVanduCommandNames::Resolve(const std::string& expression, CJxObjectInfo& resolved) const {
    const std::size_t dot = expression.find('.');
    const CJxObjectInfo* info = Find(expression.substr(0, dot));
    if (!info) return false;
    resolved = *info;
    std::string rest = dot == std::string::npos ? std::string() : expression.substr(dot + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find('.');
        if (!Step(resolved, com::Utf8ToUtf16(rest.substr(0, next)))) return false;
        rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
    }
    return resolved.object != nullptr;
}

void CqVanduCommandNames::GetListEntries(const CJxExpression& expression,
                                         std::vector<CJxListEntry>& out, int kind) {
    FillOnce();
    if (!expression.object.empty()) {
        CJxObjectInfo resolved;
        if (!Resolve(expression.object, resolved)) return;
        std::vector<CJxTypeProperty> props;
        std::vector<CJxTypeMethod> funcs;
        MembersOf(resolved, props, funcs);
        for (const CJxTypeProperty& p : props)
            out.push_back({p.name, kEntryProperty});
        for (const CJxTypeMethod& m : funcs)
            out.push_back({m.name, kEntryMethod});
        return;
    }
    std::vector<std::string> words;
    switch (kind) {
    case kListObjects:
        for (const auto& [key, info] : m_names) {
            if ((info.flags & kObjectPlaceholder) || info.kind == jxokNone ||
                info.kind == jxokModule)
                continue;
            std::uint16_t type = kEntryObject;
            if (info.flags & kObjectColour0) type = std::uint16_t(kJxItemColourA | kEntryObject);
            if (info.flags & kObjectColour1) type |= std::uint16_t(kJxItemColourB);
            out.push_back({info.name, type});
        }
        return;
    case kJxListFunctions:
        m_formatter.GetWordList(words);
        for (std::string& w : words)
            out.push_back({std::move(w), kEntryMethod});
        for (const auto& [key, info] : m_names)
            if (info.flags & kObjectGlobalMembers) {
                std::vector<CJxTypeProperty> props;
                std::vector<CJxTypeMethod> funcs;
                MembersOf(info, props, funcs);
                for (const CJxTypeMethod& m : funcs)
                    out.push_back({m.name, kEntryMethod});
            }
        return;
    case kListConstantWords:
    case kListKeywordWords:
    case kListOperatorWords: {
        const std::uint16_t cls = kind == kListConstantWords  ? kClassConstant
                                  : kind == kListKeywordWords ? kClassKeyword
                                                              : kClassOperator;
        const std::uint16_t type = kind == kListConstantWords  ? kEntryConstant
                                   : kind == kListKeywordWords ? kEntryObject
                                                               : kEntryOperator;
        m_formatter.GetWordsOfClass(cls, words);
        for (std::string& w : words)
            out.push_back({std::move(w), type});
        return;
    }
    case kListCommands:
        GetShorthandNames(out);
        return;
    default:
        return;
    }
}

std::string CqVanduCommandNames::DescribeMember(const CJxObjectInfo& info,
                                                const std::string& name) const {
    const std::u16string wide = com::Utf8ToUtf16(name);
    std::vector<CJxTypeProperty> props;
    std::vector<CJxTypeMethod> funcs;
    MembersOf(info, props, funcs, wide.c_str());
    auto parameters = [this](const std::vector<CJxTypeParam>& params) {
        std::string list;
        for (const CJxTypeParam& p : params) {
            if (!list.empty()) list += ", ";
            list += m_formatter.FormatParameter(p.name, VARTYPE(p.vt), p.bByValue, p.bOptional,
                                                true, GUID{});
        }
        return list;
    };
    if (!funcs.empty()) {
        const CJxTypeMethod& m = funcs.front();
        return (m.doc.empty() ? std::string() : m.doc + "\n\n") +
               m_formatter.FormatProcedureHeader(m.name, parameters(m.params), VARTYPE(m.vt),
                                                 m.typeGuid);
    }
    if (!props.empty()) {
        const CJxTypeProperty& p = props.front();
        return (p.doc.empty() ? std::string() : p.doc + "\n\n") +
               m_formatter.FormatDeclaration(p.name, parameters(p.params), VARTYPE(p.vt),
                                             p.typeGuid);
    }
    return {};
}

std::string CqVanduCommandNames::GetQuickInfo(const CJxExpression& expression) {
    std::string text = ObjectQuickInfo(expression);
    // A word the objects do not know may be a shorthand word: its statement.
    if (text.empty()) text = ShorthandTemplate(expression.member);
    return text;
}

std::string CqVanduCommandNames::ObjectQuickInfo(const CJxExpression& expression) {
    FillOnce();
    if (!expression.object.empty()) {
        CJxObjectInfo resolved;
        return Resolve(expression.object, resolved) ? DescribeMember(resolved, expression.member)
                                                    : std::string();
    }
    for (const auto& [key, info] : m_names) {
        if (info.flags & kObjectGlobalMembers) {
            std::string text = DescribeMember(info, expression.member);
            if (!text.empty()) return text;
        }
        if (!(info.flags & kObjectPlaceholder) && key == Upper(expression.member)) {
            std::string text =
                m_formatter.FormatParameter(info.name, VT_UNKNOWN, false, false, true, GUID{});
            if (info.flags & kObjectGlobalMembers) text += " (Global Members)";
            return text;
        }
    }
    return {};
}
