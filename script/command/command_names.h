// CqVanduCommandNames: the names the free-standing script edit control offers in its completion
// lists and quick info without a script view behind it: the command engine's named items that
// carry type information (App, Grid, WScript, Fso), their members after "object." (following a
// member chain such as App.Documents through the type information), the global members' methods,
// the formatter's functions, constants, keywords and operators, and the shorthand words (whose
// statements are the quick info of last resort). Filled once, on the first request.
// CqVanduScriptEditCtrlEx owns one; UI thread only.
#pragma once

#include "script/docs/CJxScriptViewBase.h"
#include "script/editor/CJxEditCtrlEx.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CJxGenericFormater;
class CJxNamedItem;

class CqVanduCommandNames : public IJxMemberSource {
public:
    // Where the named items come from; default: the application's command engine.
    using ItemSource = std::function<std::vector<CJxNamedItem>()>;

    explicit CqVanduCommandNames(CJxGenericFormater& formatter, ItemSource source = {});
    ~CqVanduCommandNames() override;

    void GetListEntries(const CJxExpression& expression, std::vector<CJxListEntry>& out,
                        int kind) override;
    std::string GetQuickInfo(const CJxExpression& expression) override;

    // Adds (or replaces) one object description under its upper-cased name.
    void AddName(const CJxObjectInfo& info);

private:
    void FillOnce();
    // The quick info the objects give: a global member, a named item, a member of a chain.
    std::string ObjectQuickInfo(const CJxExpression& expression);
    const CJxObjectInfo* Find(const std::string& name) const;
    // The object and member chain of an expression such as "App.Documents", resolved.
    bool Resolve(const std::string& expression, CJxObjectInfo& resolved) const;
    std::string DescribeMember(const CJxObjectInfo& info, const std::string& name) const;

    CJxGenericFormater& m_formatter;
    ItemSource m_source;
    std::map<std::string, CJxObjectInfo> m_names;
    bool m_bFilled = false;
};
