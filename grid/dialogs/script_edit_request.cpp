// A formula edit request shown in the script edit dialog: a function with its fixed lines in
// procedure mode, an expression as plain text.
#include "grid/dialogs/script_edit_request.h"

#include "script/command/CqVanduScriptEditDlg.h"

#include <QCheckBox>

namespace {

ScriptEditAsk& InstalledAsk() {
    static ScriptEditAsk ask;
    return ask;
}

} // namespace

bool AskScriptEdit(CqVanduScriptEditRequest& request, QWidget* parent) {
    if (InstalledAsk()) return InstalledAsk()(request, parent);
    CqVanduScriptEditDlg dialog(parent);
    dialog.m_strPrefix = request.header;
    dialog.m_strScript = request.body;
    dialog.m_strSuffix = request.footer;
    dialog.m_bProcedure = !request.header.empty();
    dialog.m_bShowSetDefault = request.showColumnDefault;
    dialog.m_nSetDefault = request.columnDefault ? 1 : 0;
    dialog.m_strSetDefaultOffNote = request.columnDefaultOffNote;
    dialog.m_strSetDefaultOnNote = request.columnDefaultOnNote;
    if (dialog.DoModal() != QDialog::Accepted) return false;
    request.body = dialog.m_strScript;
    if (request.showColumnDefault) request.columnDefault = dialog.m_nSetDefault != 0;
    return true;
}

ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask) {
    ScriptEditAsk previous = std::move(InstalledAsk());
    InstalledAsk() = std::move(ask);
    return previous;
}
