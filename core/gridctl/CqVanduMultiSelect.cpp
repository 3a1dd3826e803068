// Key moves of the current cell and the selection.
#include "core/gridctl/CqVanduMultiSelect.h"

#include "core/services/CqVanduState.h"
#include "platform/gridkit/CUGCtrl.h"

void CqVanduMultiSelect::OnKeyMove(int col, long row) {
    int endCol = 0;
    long endRow = 0;
    if (GetCurrentBlockEnd(&endCol, &endRow) && endCol == col && endRow == row) return;
    const bool shift = CUGCtrl::GetKeyModifiers() & Qt::ShiftModifier;
    if (shift && !CqVanduState::IsSet(CqVanduState::esGridStructureCmd)) {
        EndBlock(col, row);
        return;
    }
    int l, r;
    long t, b;
    if (m_ctrl && GetTotalRange(&l, &t, &r, &b)) m_ctrl->RedrawRange(l, t, r, b);
    ClearAll();
    StartBlock(col, row);
}
