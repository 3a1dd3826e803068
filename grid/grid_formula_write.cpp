// Formula cells around a write-back or a reload through the agent: before it, every formula
// cell of the visible columns gets its result as a plain text (without history) and its
// formula is kept aside; afterwards the kept formulas go back into their cells. Called by the
// data link (grid_data_link.cpp). A recorded session carries the peer script's text, so a
// replay computes the functions' results itself; a write records only the results of
// expressions (which compute only where expressions are enabled), as cell puts before it.
#include "app/CqVanduApp.h"
#include "core/services/code_tables.h"
#include "core/services/script_text.h"
#include "core/values/resbuf.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_lists.h"
#include "platform/dbprov/dbtypes.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

// The kind of values a column holds, as far as the type of a column made for them goes.
enum class NumberKind { None, Integer, Real, Mixed, Boolean, Date, Timestamp };

// A text the user typed as a whole number: digits as a number prints them (no sign but a
// minus, no leading zero, no blank), so that a code such as 00420 stays text.
bool IsWholeNumberText(const std::string& text) {
    const std::size_t digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.size() - digits > 18) return false;
    if (text[digits] == '0' && text.size() - digits > 1) return false;
    for (std::size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return !(digits == 1 && text == "-0");
}

// A text the user typed as a number with a fraction or an exponent: [-] whole part (as above,
// or none before a point) [. digits] [e [sign] digits], a point or an exponent present.
bool IsFractionNumberText(const std::string& text) {
    std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    auto digitsFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    const std::size_t wholeEnd = digitsFrom(at);
    if (wholeEnd - at > 1 && text[at] == '0') return false;
    bool fraction = false, exponent = false;
    at = wholeEnd;
    if (at < text.size() && text[at] == '.') {
        const std::size_t end = digitsFrom(at + 1);
        if (end == at + 1) return false;
        fraction = true;
        at = end;
    } else if (wholeEnd == (text[0] == '-' ? 1u : 0u)) {
        return false; // no digit at all
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t from = at + 1;
        if (from < text.size() && (text[from] == '-' || text[from] == '+')) ++from;
        const std::size_t end = digitsFrom(from);
        if (end == from) return false;
        exponent = true;
        at = end;
    }
    return at == text.size() && (fraction || exponent) &&
           std::isfinite(std::strtod(text.c_str(), nullptr));
}

bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// A date as YYYY-MM-DD, and a date with a time as YYYY-MM-DD HH:MM:SS (or with a T).
bool IsDateText(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!IsDigits(text, 0, 4) || !IsDigits(text, 5, 2) || !IsDigits(text, 8, 2)) return false;
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool IsTimestampText(const std::string& text) {
    if (text.size() != 19 || !IsDateText(text.substr(0, 10))) return false;
    if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') return false;
    return IsDigits(text, 11, 2) && IsDigits(text, 14, 2) && IsDigits(text, 17, 2) &&
           std::stoi(text.substr(11, 2)) < 24 && std::stoi(text.substr(14, 2)) < 60 &&
           std::stoi(text.substr(17, 2)) < 60;
}

bool IsBooleanText(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "true" || lower == "false";
}

NumberKind KindOfText(const std::string& text) {
    if (IsWholeNumberText(text)) return NumberKind::Integer;
    if (IsFractionNumberText(text)) return NumberKind::Real;
    if (IsBooleanText(text)) return NumberKind::Boolean;
    if (IsDateText(text)) return NumberKind::Date;
    if (IsTimestampText(text)) return NumberKind::Timestamp;
    return NumberKind::Mixed;
}

NumberKind KindOf(const resbuf* value) {
    switch (value->restype) {
    case RTSHORT:
    case RTLONG:
    case RTINT64A:
        return NumberKind::Integer;
    case RTREAL:
        return NumberKind::Real;
    case RTBOOL:
        return NumberKind::Boolean;
    default:
        return rbclass(value->restype) == RTSTR ? KindOfText(rbstring(value)) : NumberKind::Mixed;
    }
}

// Whole numbers among numbers with a fraction are numbers; a date among dates with a time is a
// date with a time; any other pair is mixed.
NumberKind Joined(NumberKind a, NumberKind b) {
    if (a == NumberKind::None || a == b) return b;
    auto pair = [&](NumberKind x, NumberKind y) {
        return (a == x && b == y) || (a == y && b == x);
    };
    if (pair(NumberKind::Integer, NumberKind::Real)) return NumberKind::Real;
    if (pair(NumberKind::Date, NumberKind::Timestamp)) return NumberKind::Timestamp;
    return NumberKind::Mixed;
}

bool IsNumberKind(int kind) {
    return kind == int(NumberKind::Integer) || kind == int(NumberKind::Real);
}

bool IsTextType(long type) {
    return type == DBTYPE_WSTR || type == DBTYPE_STR || type == DBTYPE_BSTR;
}

// The type of a column made for values of one kind; 0 where they stay text.
long TypeForKind(NumberKind kind, bool wide) {
    switch (kind) {
    case NumberKind::Integer:
        return wide ? DBTYPE_I8 : DBTYPE_I4;
    case NumberKind::Real:
        return DBTYPE_R8;
    case NumberKind::Boolean:
        return DBTYPE_BOOL;
    case NumberKind::Date:
        return DBTYPE_DBDATE;
    case NumberKind::Timestamp:
        return DBTYPE_DBTIMESTAMP;
    default:
        return 0;
    }
}

// The value a text of the column's kind takes in a column of that type; empty where the text
// is not of it (it is then written as it is, and the table says what it thinks of it).
QRb TypedValueOfText(const std::string& text, long type) {
    if (type == DBTYPE_I4 || type == DBTYPE_I8) {
        if (!IsWholeNumberText(text)) return {};
        const long long whole = std::stoll(text);
        if (type == DBTYPE_I4) return QRb(static_cast<int>(whole));
        return QRb(whole);
    }
    if (type == DBTYPE_R8) {
        if (!IsWholeNumberText(text) && !IsFractionNumberText(text)) return {};
        return QRb(std::strtod(text.c_str(), nullptr));
    }
    if (type == DBTYPE_BOOL) {
        if (!IsBooleanText(text)) return {};
        return QRb(std::tolower(static_cast<unsigned char>(text[0])) == 't');
    }
    return {};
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
        bool expression;
    };
    std::vector<Computed> computed;
    for (int row = 0; row < rows; ++row) {
        // The row's results computed first: a formula computed while its cell is read could
        // read other cells (Grid.Cell), which moves the cell cursor away from the cell.
        PrepareFormulaCells(0, columns - 1, row, row);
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
            computed.push_back({column, row, shown, typed, kind == Vandu::ftEval});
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
            if (c.expression)
                RecordWrittenValue(results, c.column, c.row, GetCellValue(c.column, c.row, false));
    if (!any) saved->empty();
    return any;
}

namespace {

// A data column the table was not read with: Write Data adds it to the table. Its missing
// ordinal alone does not say so: removing a column drops the ordinals of all of them, while a
// column read keeps the table it was read from.
bool IsNewDataColumn(const resbuf* props) {
    return !gridlists::CodeText(props, colcode::Name).empty() &&
           gridlists::CodeInt(props, colcode::Ordinal, 0) < 1 &&
           gridlists::CodeText(props, colcode::BaseTable).empty();
}

bool IsEmptyCell(const resbuf* cell) {
    return !cell || cell->restype == RTVOID || cell->restype == RTNIL ||
           (rbclass(cell->restype) == RTSTR && rbstring(cell).empty());
}

// Whether a whole number of the column needs more than 32 bits.
bool HasWideIntegers(const QRbl& rows, int listPos) {
    bool wide = false;
    gridlists::ForEachChain(rows, [&](const resbuf* row) {
        const resbuf* cell = rbfindnth(row, listPos);
        if (wide || IsEmptyCell(cell)) return;
        long long whole = 0;
        if (cell->restype == RTINT64A)
            whole = cell->resval.rlong64;
        else if (rbclass(cell->restype) == RTSTR && IsWholeNumberText(rbstring(cell)))
            whole = std::stoll(rbstring(cell));
        wide = whole < INT32_MIN || whole > INT32_MAX;
    });
    return wide;
}

} // namespace

bool CqVanduGridDoc::IsNewTextDataColumn(int listPos) const {
    if (listPos < 0 || listPos >= m_rblColumns.count()) return false;
    const QRb column = m_rblColumns.getat(listPos);
    const resbuf* props = column.getrb();
    // A data column the table was not read with, of the text type it was made with.
    return IsNewDataColumn(props) && IsTextType(gridlists::CodeInt(props, colcode::Type, 0));
}

int CqVanduGridDoc::ColumnNumberKind(int listPos) const {
    NumberKind kind = NumberKind::None;
    gridlists::ForEachChain(m_rblRows, [&](const resbuf* row) {
        const resbuf* cell = rbfindnth(row, listPos);
        if (kind == NumberKind::Mixed || IsEmptyCell(cell)) return;
        kind = Joined(kind, KindOf(cell));
    });
    return static_cast<int>(kind);
}

void CqVanduGridDoc::TypeNewColumnsByValues() {
    const QRbl previous = m_rblColumns;
    for (int at = 0; at < m_rblColumns.count(); ++at) {
        QRb column = m_rblColumns.getat(at);
        if (!IsNewDataColumn(column.getrb())) continue;
        long type = gridlists::CodeInt(column.getrb(), colcode::Type, 0);
        if (IsTextType(type)) {
            // Values of one kind, typed or computed, make a column of that kind's type.
            const long chosen = TypeForKind(static_cast<NumberKind>(ColumnNumberKind(at)),
                                            HasWideIntegers(m_rblRows, at));
            if (chosen == 0) continue;
            column.set(QRb(static_cast<short>(chosen)), colcode::Type);
            while (column.del(colcode::Size)) {
            }
            m_rblColumns.setat(at, column);
            m_cache.bColumnsValid = false;
            type = chosen;
        }
        // Texts typed into the column go to the table as the values of its type (a replay's
        // column gets its type from the record before its typed cells are written).
        gridlists::ForEachElement(m_rblRows, [&](QRb& row) {
            if (at >= row.length() || rbclass(row.type(at)) != RTSTR) return;
            if (QRb typed = TypedValueOfText(static_cast<std::string>(row.nth(at)), type);
                !typed.isempty())
                row.setat(typed, at);
        });
        m_cache.bCellValid = false;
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
