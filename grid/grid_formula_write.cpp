// Formula cells around a write-back or a reload through the agent: before it, every formula
// cell of the visible columns gets its result as a plain text (without history) and its
// formula is kept aside; afterwards the kept formulas go back into their cells. Called by the
// data link (grid_data_link.cpp). A recorded session cannot carry the formulas' code (a script
// has no way to put a function into a grid's peer script), so a write records the results it
// wrote, as cell puts before the write.
#include "app/CqVanduApp.h"
#include "core/services/code_tables.h"
#include "core/services/script_text.h"
#include "core/values/resbuf.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_lists.h"
#include "platform/dbprov/dbtypes.h"

#include <charconv>
#include <map>

namespace {

QRb Coded(short code) {
    return QRb::fromChain(adads_newrb(code));
}

// The line that puts a formula's written value into the cell again: emptied first (a text put
// into a formula cell would go to its formula), then a number as a number, a text as typed.
void RecordWrittenValue(std::vector<std::string>* lines, int column, int row, const QRb& value) {
    lines->push_back(VanduHelperVbsSetCell(column, row, RTVOID, {}));
    const short code = value.type(0);
    if (code != RTSHORT && code != RTLONG && code != RTREAL) { // a text as typed
        lines->push_back(
            VanduHelperVbsSetCell(column, row, RTSTR, static_cast<std::string>(value)));
        return;
    }
    std::string number;
    if (code == RTREAL) {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, double(value)).ptr;
        number.assign(digits, end);
    } else {
        number = std::to_string(static_cast<long>(value));
    }
    lines->push_back("Set prop=App.Utility.Properties: prop.AddItem (" + number +
                     "): Set Grid.Cell(" + std::to_string(column + 1) + ", " +
                     std::to_string(row + 1) + ")=prop");
}

enum class NumberKind { None, Integer, Real, Mixed };

NumberKind KindOf(short code) {
    switch (code) {
    case RTSHORT:
    case RTLONG:
    case RTINT64A:
        return NumberKind::Integer;
    case RTREAL:
        return NumberKind::Real;
    default:
        return NumberKind::Mixed;
    }
}

bool IsNumberKind(int kind) {
    return kind == int(NumberKind::Integer) || kind == int(NumberKind::Real);
}

bool IsTextType(long type) {
    return type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
}

} // namespace

bool CqVanduGridDoc::PrepareRowsForWrite(QRbl* saved, std::vector<std::string>* results) {
    saved->empty();
    if (!IsFormulaActive()) return false;
    const int rows = GetRowCount();
    const int columns = GetColCount(false);
    bool any = false;
    struct Computed {
        int column, row;
        std::string shown;
        QRb typed; // a number for a new data column, else empty
    };
    std::vector<Computed> computed;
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
            std::string name;
            const int kind = GetFormulaType(&name, false);
            const std::string shown = cell->GetText();
            // A number is kept a number only where it may choose the type of a column the
            // table does not have yet; everywhere else the source gets the text shown.
            QRb typed;
            if (kind != Vandu::ftEval && IsNewTextDataColumn(ListPosFromGridCol(column)))
                typed = FormulaWriteValue(name, column, row, shown);
            if (typed.type(0) == RTSTR) typed = QRb();
            computed.push_back({column, row, shown, typed});
            SetCellValue(typed.isempty() ? QRb(shown) : typed, column, row, false, false);
            any = true;
        }
        saved->append(kept);
    }
    // A column whose values are not all numbers of one kind gets the texts after all.
    std::map<int, bool> numbers; // by grid column
    for (const Computed& c : computed) {
        if (c.typed.isempty()) continue;
        if (!numbers.count(c.column))
            numbers[c.column] = IsNumberKind(ColumnNumberKind(ListPosFromGridCol(c.column)));
        if (!numbers[c.column]) SetCellValue(QRb(c.shown), c.column, c.row, false, false);
    }
    if (results)
        for (const Computed& c : computed)
            RecordWrittenValue(results, c.column, c.row, GetCellValue(c.column, c.row, false));
    if (!any) saved->empty();
    return any;
}

bool CqVanduGridDoc::IsNewTextDataColumn(int listPos) const {
    if (listPos < 0 || listPos >= m_rblColumns.count()) return false;
    const QRb column = m_rblColumns.getat(listPos);
    const resbuf* props = column.getrb();
    // A data column the table was not read with, of the text type it was made with.
    return !gridlists::CodeText(props, colcode::Name).empty() &&
           gridlists::CodeInt(props, colcode::Ordinal, 0) < 1 &&
           IsTextType(gridlists::CodeInt(props, colcode::Type, 0));
}

int CqVanduGridDoc::ColumnNumberKind(int listPos) const {
    NumberKind kind = NumberKind::None;
    for (int r = 0; r < m_rblRows.count() && kind != NumberKind::Mixed; ++r) {
        const QRb row = m_rblRows.getat(r);
        if (listPos >= row.length()) continue;
        const short code = row.type(listPos);
        if (code == RTVOID || code == RTNIL ||
            (code == RTSTR && static_cast<std::string>(row.nth(listPos)).empty()))
            continue;
        const NumberKind one = KindOf(code);
        kind = kind == NumberKind::None || kind == one ? one : NumberKind::Mixed;
    }
    return static_cast<int>(kind);
}

void CqVanduGridDoc::TypeNewColumnsByValues() {
    const QRbl previous = m_rblColumns;
    for (int at = 0; at < m_rblColumns.count(); ++at) {
        if (!IsNewTextDataColumn(at)) continue;
        const int kind = ColumnNumberKind(at);
        if (!IsNumberKind(kind)) continue;
        QRb column = m_rblColumns.getat(at);
        column.set(
            QRb(static_cast<short>(kind == int(NumberKind::Integer) ? DBTYPE_I4 : DBTYPE_R8)),
            colcode::Type);
        while (column.del(colcode::Size)) {
        }
        m_rblColumns.setat(at, column);
        m_cache.bColumnsValid = false;
    }
    // A replay gets the type before the values, which its puts then take as numbers.
    if (!(m_rblColumns == previous) && RecordingAllowed())
        LogPropertyList(m_rblColumns, previous, colcode::Index, Vandu::apdColumn);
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
