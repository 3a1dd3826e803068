// The script windows' menu tables and accelerator tables.
#include "script/docs/script_menu.h"

#include "platform/fw/accelerator_table.h"
#include "script/docs/CJxScriptDoc.h"
#include "script/docs/CJxScriptViewBase.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/editor/editor_find.h"

namespace {

FrameMenu debuggerMenu() {
    return {"Script De&bugger",
            {{ID_JX_DEBUG_BREAK, "&Break At Next Statement"}, {ID_JX_DEBUG_OPEN, "&Open"}},
            {}};
}

// Find and Replace of the window's editor, with the editor's own keys.
FrameMenu editMenu() {
    return {"&Edit",
            {{ID_JX_FIND, "&Find...\tCtrl+F"}, {ID_JX_REPLACE_CMD, "R&eplace...\tCtrl+H"}},
            {}};
}

} // namespace

const std::vector<FrameMenu>& ScriptMenus(unsigned templateId) {
    static const std::vector<FrameMenu> basic = {
        editMenu(),
        {"S&cript",
         {{ID_JX_SCRIPT_RUN, "&Run\tCtrl+F5"},
          {ID_QV_SCRIPT_RUN_FUNCTION, "Run &Function\tF5"},
          {ID_QV_SCRIPT_RUN_HIDDEN, "Run &Hidden\tAlt+F5"},
          {ID_JX_SCRIPT_PAUSE, "&Pause"},
          {ID_JX_SCRIPT_STOP, "&Stop\tShift+F5"},
          {0, nullptr},
          {ID_QV_SCRIPT_FUNCTIONS, "Functions...\tAlt+F11"},
          {ID_QV_SCRIPT_EDIT_PEER, "&Edit Peer Grid\tF11"},
          {0, nullptr},
          {ID_JX_CHECK_SYNTAX, "Check S&yntax"},
          {ID_JX_RESTORE_SNAPSHOT, "Restore &Module"},
          {0, nullptr}},
         {debuggerMenu()}},
    };
    // The VBScript window's keys are Run and Stop only; its menu shows no others. F5 runs the
    // script there (Ctrl+F5 too), so Run shows F5.
    static const std::vector<FrameMenu> vbs = {
        editMenu(),
        {"S&cript",
         {{ID_JX_SCRIPT_RUN, "&Run\tF5"},
          {ID_QV_SCRIPT_RUN_FUNCTION, "Run &Function"},
          {ID_QV_SCRIPT_RUN_HIDDEN, "Run &Hidden"},
          {ID_JX_SCRIPT_PAUSE, "&Pause"},
          {ID_JX_SCRIPT_STOP, "&Stop\tShift+F5"},
          {0, nullptr},
          {ID_QV_SCRIPT_FUNCTIONS, "Functions..."},
          {ID_QV_SCRIPT_EDIT_PEER, "&Edit Peer Grid"},
          {0, nullptr},
          {ID_JX_CHECK_SYNTAX, "Check S&yntax"},
          {ID_JX_RESTORE_SNAPSHOT, "Restore &Module"},
          {0, nullptr}},
         {debuggerMenu()}},
    };
    return templateId == IDR_SCRIPT_VBS_MENU ? vbs : basic;
}

void RegisterScriptAccelerators() {
    static const bool registered = [] {
        AfxRegisterAccelerators(IDR_SCRIPT_BASIC_MENU, {{"F5", ID_QV_SCRIPT_RUN_FUNCTION},
                                                        {"Ctrl+F5", ID_JX_SCRIPT_RUN},
                                                        {"Alt+F5", ID_QV_SCRIPT_RUN_HIDDEN},
                                                        {"Shift+F5", ID_JX_SCRIPT_STOP},
                                                        {"F11", ID_QV_SCRIPT_EDIT_PEER},
                                                        {"Alt+F11", ID_QV_SCRIPT_FUNCTIONS}});
        AfxRegisterAccelerators(IDR_SCRIPT_VBS_MENU, {{"F5", ID_JX_SCRIPT_RUN},
                                                      {"Ctrl+F5", ID_JX_SCRIPT_RUN},
                                                      {"Shift+F5", ID_JX_SCRIPT_STOP}});
        return true;
    }();
    (void)registered;
}

void InstallScriptWindow(CMDIChildWnd* frame, unsigned templateId) {
    RegisterScriptAccelerators();
    InstallFrameMenu(frame, ScriptMenus(templateId), "ScriptMenuBar");
    InstallFrameKeys(frame, AfxLoadAccelerators(templateId));
}
