// Formula cells around a write-back or a reload through the agent: before it, every formula
// cell of the visible columns gets its result as a plain text (without history) and its
// formula is kept aside; afterwards the kept formulas go back into their cells. Called by the
// data link (grid_data_link.cpp). A recorded session cannot carry the formulas' code (a script
// has no way to put a function into a grid's peer script), so a write records the results it
// wrote, as cell puts before the write.
#include "app/CqVanduApp.h"
#include "core/services/script_text.h"
#include "core/values/resbuf.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_lists.h"

namespace {

QRb Coded(short code) {
    return QRb::fromChain(adads_newrb(code));
}

} // namespace

bool CqVanduGridDoc::PrepareRowsForWrite(QRbl* saved, std::vector<std::string>* results) {
    saved->empty();
    if (!IsFormulaActive()) return false;
    const int rows = GetRowCount();
    const int columns = GetColCount(false);
    bool any = false;
    for (int row = 0; row < rows; ++row) {
        QRb kept;
        for (int column = 0; column < columns; ++column) {
            const CUGCell* cell = GetCell(column, row);
            if (!cell || GetFormulaType(nullptr, false) == 0) {
                kept.append(Coded(RTVOID));
                continue;
            }
            // A void formula cell (a column formula) is kept as nil: void means "not kept".
            const resbuf* value = m_cache.pValue;
            kept.append(value->restype == RTVOID ? Coded(RTNIL) : QRb::fromChain(rbdup1(value)));
            const std::string result = cell->GetText();
            SetCellValue(QRb(result), column, row, false, false);
            // Emptied first: a text put into a formula cell would go to its formula.
            if (results) {
                results->push_back(VanduHelperVbsSetCell(column, row, RTVOID, {}));
                results->push_back(VanduHelperVbsSetCell(column, row, RTSTR, result));
            }
            any = true;
        }
        saved->append(kept);
    }
    if (!any) saved->empty();
    return any;
}

void CqVanduGridDoc::RestoreRowValues(QRbl* saved) {
    const int rows = GetRowCount();
    const int columns = GetColCount(false);
    int row = 0;
    gridlists::ForEachChain(*saved, [&](const resbuf* chain) {
        int column = 0;
        for (const resbuf* v = chain; row < rows && v && column < columns; v = v->rbnext) {
            if (v->restype != RTVOID)
                SetCellValue(v->restype == RTNIL ? Coded(RTVOID) : QRb::fromChain(rbdup1(v)),
                             column, row, false, false);
            ++column;
        }
        ++row;
    });
    if (CqVanduApp* app = theApp())
        app->QueueIdleDelete(saved);
    else
        saved->empty();
    InvalidateGrid(false);
}
