// The in-cell editor: the kit's key handling that ends or continues an edit, and the hand-over
// of the remaining keys to the edit window.
#include "platform/gridkit/CUGEdit.h"

#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/cell_text.h"

#include <QKeyEvent>

CUGEdit::CUGEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameStyle(QFrame::NoFrame);
    // The text scrolls with the caret; a scroll bar would cover the cell's text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    document()->setDocumentMargin(2);
    hide();
}

CUGEdit::~CUGEdit() = default;

void CUGEdit::SetCellText(const std::string& bytes) {
    m_cellBytes = bytes;
    m_cellShown = UGDisplayText(bytes);
    setPlainText(m_cellShown);
}

std::string CUGEdit::GetTextUtf8() const {
    const QString text = toPlainText();
    return text == m_cellShown ? m_cellBytes : text.toStdString();
}

void CUGEdit::Finish(bool cancelled, bool continueFlag, int dCol, long dRow) {
    if (!m_ctrl || m_finishing || !m_ctrl->IsEditing()) return;
    m_finishing = true;
    m_ctrl->m_editEndedByKey = continueFlag || hasFocus();
    m_ctrl->EditCtrlFinished(GetTextUtf8(), cancelled, continueFlag, m_ctrl->GetEditCol() + dCol,
                             m_ctrl->GetEditRow() + dRow);
    m_ctrl->m_editEndedByKey = false;
    m_finishing = false;
}

void CUGEdit::FinishAndMove(QKeyEvent* event) {
    Finish(false, false, 0, 0);
    if (m_ctrl && !m_ctrl->IsEditing()) m_ctrl->HandleGridKey(event);
}

void CUGEdit::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers();
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                       event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (arrow && !m_arrowsMoveCaret &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        FinishAndMove(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        Finish(true, false, 0, 0);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & Qt::ControlModifier) break; // Ctrl+Enter: a line break in the text
        Finish(false, true, 0, (mods & Qt::ShiftModifier) ? -1 : 1);
        return;
    case Qt::Key_Tab:
        Finish(false, true, 1, 0);
        return;
    case Qt::Key_Backtab:
        Finish(false, true, -1, 0);
        return;
    case Qt::Key_Up:
        Finish(false, true, 0, -1);
        return;
    case Qt::Key_Down:
        Finish(false, true, 0, 1);
        return;
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        OnEditChar(event);
    else
        OnEditKeyDown(event);
}

void CUGEdit::OnEditKeyDown(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
}
void CUGEdit::OnEditChar(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
}

void CUGEdit::mousePressEvent(QMouseEvent* event) {
    // A click into the text is for working in it: the arrows move the caret from now on.
    m_arrowsMoveCaret = true;
    QPlainTextEdit::mousePressEvent(event);
}

void CUGEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (isVisible()) Finish(false, false, 0, 0);
}
