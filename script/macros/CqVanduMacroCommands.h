// CqVanduMacroCommands: the macro commands of the program, a command target the main frame
// routes to after its documents: Macros... (ID_MACROS), New Macro... (ID_NEW_MACRO) and the
// sixteen macro commands of the Macro submenu, with their enabling. It owns the macro list and
// the Macro submenu it rebuilds from it. A macro runs a procedure of a Basic script through the
// script's own Run Function, so it acts and records like any script run. UI thread only.
#pragma once

#include "script/macros/CqVanduMacroList.h"
#include "script/macros/macro_dialog_models.h"

#include "platform/fw/cmd_target.h"

#include <QPointer>
#include <functional>
#include <string>

class CDocument;
class CJxScriptViewBase;
class CProfile;
class CqVanduGridDoc;
class CqVanduScriptEditorDoc;
class QMenu;
class QWidget;

// The macro commands' texts, prompts and the Shift+F11 key, registered once.
void RegisterMacroCommands();

class CqVanduMacroCommands : public CCmdTarget {
public:
    CqVanduMacroCommands();
    ~CqVanduMacroCommands() override;

    CqVanduMacroList& List() { return m_list; }
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;

    // Adds the Macro submenu (Macros..., New Macro... and the macro items) to a menu; the
    // submenu is rebuilt whenever the list changes and each time it opens.
    QMenu* AddMacroMenu(QMenu* parent);
    QMenu* MacroMenu() const { return m_menu; }
    // Puts the list's items into the Macro submenu, in place of the macro items there; the
    // second form does it for any menu that holds macro items (at its end when it has none).
    void UpdateMenu();
    void UpdateMenu(QMenu* menu);

    // The commands.
    void OnMacros();
    void OnNewMacro();
    void OnMacro(unsigned id);
    void RunMacro(const std::string& entry);

    // The dialogs, replaceable so that tests answer them: each gets its model (or the name to
    // ask for) and answers whether it ended with OK.
    std::function<bool(MacrosDialogModel&)> m_showMacrosDialog;
    std::function<bool(std::string&)> m_askMacroName;

    // The peer script of a grid (the grid's formula document): the open one, or with open set,
    // the one opened or made for it; null when there is none.
    static CqVanduScriptEditorDoc* PeerScriptOf(CqVanduGridDoc* grid, bool open);

private:
    // The script a dialog works on: the active Basic script, or the active grid's peer script
    // (opened or made when openPeer is set); the active document it was found from.
    struct ScriptAtHand {
        CDocument* document = nullptr;
        CqVanduScriptEditorDoc* script = nullptr;
        CJxScriptViewBase* view = nullptr;
    };
    static ScriptAtHand FindScriptAtHand(bool openPeer);

    void OnUpdateMacros(CCmdUI* ui);
    void OnUpdateNewMacro(CCmdUI* ui);
    void OnUpdateMacro(CCmdUI* ui);
    void ApplyDialogList(const std::vector<std::string>& entries);
    static void ShowForEditing(CJxScriptViewBase* view);
    void EditMacro(const std::string& entry, CJxScriptViewBase* viewAtHand);
    void ReportNotAdded(const std::string& entry);
    QWidget* DialogParent() const;

    CqVanduMacroList m_list;
    QPointer<QMenu> m_menu;
};
