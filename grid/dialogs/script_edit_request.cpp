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
    // The dialog fills the list on OK only: Cancel leaves the request's marks as they were.
    CqVanduMarkList marks;
    if (request.marks) {
        for (const CqVanduScriptEditMark& m : *request.marks)
            marks.push_back({m.line, m.lineStart, m.flags});
        dialog.m_pMarks = &marks;
    }
    if (dialog.DoModal() != QDialog::Accepted) return false;
    if (request.marks) {
        request.marks->clear();
        for (const CJxLineMark& m : marks)
            request.marks->push_back({m.line, m.lineStart, m.flags});
    }
    request.body = dialog.m_strScript;
    if (request.showColumnDefault) request.columnDefault = dialog.m_nSetDefault != 0;
    return true;
}

ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask) {
    ScriptEditAsk previous = std::move(InstalledAsk());
    InstalledAsk() = std::move(ask);
    return previous;
}
