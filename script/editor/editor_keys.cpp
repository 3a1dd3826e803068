// The script edit controls' keys. The first entry that matches a key wins; a key whose command
// the editor does not handle (Ctrl+Right, Alt+Enter) goes on to the editor's own key handling.
#include "script/editor/editor_keys.h"

#include "platform/fw/accelerator_table.h"

void JxRegisterEditorAccelerators() {
    static const bool registered = [] {
        AfxRegisterAccelerators(IDR_JX_SCRIPT_EDIT_KEYS,
                                {
                                    {"Ctrl+C", 57634},
                                    {"Ctrl+Ins", 57634},
                                    {"Shift+Del", 57635},
                                    {"Ctrl+X", 57635},
                                    {"Ctrl+Right", 40994},
                                    {"Ctrl+Shift+Right", 40994},
                                    {"Ctrl+V", 57637},
                                    {"Shift+Ins", 57637},
                                    {"Ctrl+Y", 57644},
                                    {"Alt+Shift+Backspace", 57644},
                                    {"Alt+Backspace", 57643},
                                    {"Ctrl+Z", 57643},
                                    {"Alt+Return", 40969},
                                    {"Ctrl+A", 57642},
                                    {"Ctrl+Shift+Del", 57632}, // Clear, as the context menu has it
                                    {"Ctrl+F", 57636},
                                    {"Ctrl+H", 57641},
                                    {"F3", 57640},
                                    {"Ctrl+Alt+F", 41017},
                                    {"Ctrl+Alt+C", 41057},
                                    {"Ctrl+Alt+K", 41013},
                                    {"Ctrl+Space", 60719},
                                    {"Ctrl+Alt+Y", 41014},
                                    {"Ctrl+Alt+M", 60718},
                                    {"Ctrl+J", 60718},
                                    {"Ctrl+Alt+O", 41015},
                                    {"Ctrl+Alt+S", 41016},
                                    {"F2", 60710},
                                    {"Shift+F2", 60709},
                                    {"Ctrl+F2", 60708},
                                    {"F9", 60706},
                                    {"Ctrl+Shift+Space", 60716},
                                    {"Ctrl+I", 60716},
                                });
        return true;
    }();
    (void)registered;
}
