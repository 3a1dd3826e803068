// The grid control's grid area: painting guard, painting switch, focus redraws and help.
#include "core/gridctl/CqVanduGrid.h"

#include "core/services/CqVanduState.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"
#include "platform/gridkit/CUGCtrl.h"

#include <QKeyEvent>

KV_IMPLEMENT_DYNAMIC(CqVanduGrid, CObject)

void CqVanduGrid::paintEvent(QPaintEvent* event) {
    CqVanduState painting(CqVanduState::esGridPainting);
    if (m_ctrl && !m_ctrl->GetEnableUpdate()) {
        // Painting is suspended: the screen keeps its last picture until painting resumes.
        m_ctrl->m_GI.m_updatePending = true;
        PaintLastFrame();
        return;
    }
    if (CqVanduState::IsSet(CqVanduState::esFormulaEval)) {
        // A formula is being computed (its run-time error box may be open over the grid): the
        // document's cells cannot be read until it returns, so the screen keeps its picture.
        // The grid repaints when the results come in.
        PaintLastFrame();
        return;
    }
    CUGGrid::paintEvent(event);
}

void CqVanduGrid::focusInEvent(QFocusEvent* event) {
    m_hasFocus = true;
    QWidget::focusInEvent(event);
    if (!m_ctrl) return;
    m_ctrl->OnSetFocus(UG_GRID);
    if (m_ctrl->m_GI.m_updatePending && m_ctrl->GetEnableUpdate()) {
        m_ctrl->m_GI.m_updatePending = false;
        update();
    } else {
        m_ctrl->RedrawCell(m_ctrl->GetCurrentCol(), m_ctrl->GetCurrentRow());
    }
}

void CqVanduGrid::focusOutEvent(QFocusEvent* event) {
    m_hasFocus = false;
    QWidget::focusOutEvent(event);
    if (!m_ctrl) return;
    m_ctrl->OnKillFocus(UG_GRID);
    if (m_ctrl->GetEnableUpdate())
        m_ctrl->RedrawCell(m_ctrl->GetCurrentCol(), m_ctrl->GetCurrentRow());
}

void CqVanduGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (CFrameWnd* main = AfxGetMainWnd()) main->OnCommand(ID_HELP);
        event->accept();
        return;
    }
    CUGGrid::keyPressEvent(event);
}
