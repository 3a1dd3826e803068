// The in-cell editor's Home and End.
#include "core/gridctl/CqVanduGridEdit.h"

#include <QKeyEvent>

KV_IMPLEMENT_DYNAMIC(CqVanduGridEdit, CObject)

void CqVanduGridEdit::OnEditKeyDown(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!shift && event->key() == Qt::Key_Home) {
        moveCursor(QTextCursor::Start);
        return;
    }
    if (!shift && event->key() == Qt::Key_End) {
        moveCursor(QTextCursor::End);
        return;
    }
    CUGEdit::OnEditKeyDown(event);
}

void CqVanduGridEdit::OnEditChar(QKeyEvent* event) {
    CUGEdit::OnEditChar(event);
}
