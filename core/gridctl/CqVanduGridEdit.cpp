// The in-cell editor's Home and End, and its Undo and Redo keys.
#include "core/gridctl/CqVanduGridEdit.h"

#include <QKeyEvent>
#include <QTextDocument>

KV_IMPLEMENT_DYNAMIC(CqVanduGridEdit, CObject)

bool CqVanduGridEdit::event(QEvent* event) {
    // Left unaccepted, the key goes on to the window's shortcuts: the grid's Undo and Redo.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        if ((undo && !document()->isUndoAvailable()) || (redo && !document()->isRedoAvailable())) {
            event->ignore();
            return false;
        }
    }
    return CUGEdit::event(event);
}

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
