// CJxScriptView: the script view that knows the type information of the objects a script can
// use. It decides which objects fire events (and so are listed in the object box), offers their
// events as procedures with headers that carry the event's parameters, fills the editor's
// completion lists (objects, properties and methods after "object.", functions) and gives
// quick-info texts. The Basic, VBScript and syntax views derive from it.
#pragma once

#include "script/docs/CJxScriptViewBase.h"

#include "platform/com/typeinfo.h"

class CJxScriptView : public CJxScriptViewBase {
    Q_OBJECT
public:
    CJxScriptView();
    ~CJxScriptView() override;

    // Type information a subclass supplies for a named-item object: its events (false) or
    // its default interface (true). Default: none, so the object itself is asked.
    virtual bool GetEventTypeInfo(const CJxObjectInfo& info, com::ComPtr<ITypeInfo>& typeInfo,
                                  bool bDefaultInterface);
    // Follows a member chain ("Cells.Item") from an object to the type of its last member.
    virtual bool ResolveExpression(const CJxObjectInfo& info, const std::string& chain,
                                   CJxObjectInfo& result);

    bool HasEvents(const CJxObjectInfo& info) override;
    // Parses the whole module with an engine of its own, so that a running script is left
    // alone: a syntax error shows the Syntax Error dialog and puts the caret where it is; a
    // module that compiles says so in the status bar.
    bool CheckSyntax() override;
    void GetMemberNames(const CJxObjectInfo& info, std::vector<std::string>& names) override;
    std::string FormatProcedureHeader(const CJxObjectInfo& info,
                                      const std::string& procedure) override;
    void GetListEntries(const std::string& expression, std::vector<CJxListEntry>& entries,
                        int listKind) override;
    std::string GetQuickInfo(const std::string& name) override;
    // Quick info of a word after an expression ("App.Documents" and "Count").
    std::string GetMemberQuickInfo(const std::string& expression, const std::string& name) override;

protected:
    std::string FormatParameterList(const std::vector<struct CJxTypeParam>& parameters, bool typed);
    std::string DescribeMember(const CJxObjectInfo& info, const std::string& name);
    void ListMembers(const CJxObjectInfo& info, std::vector<CJxListEntry>& entries, bool properties,
                     bool methods);
};
