// Cell values and their display: the cell at the cursor is formatted from its stored value by
// the column's OLE DB type (texts, numbers, check boxes, dates, binary data, currency in the
// user's locale), headings get labels and row numbers, and typed text goes back into a value
// of the column's type. A text that does not convert is refused and the cell keeps its value.
#include "grid/grid_cells.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/text/binary_text.h"
#include "core/text/str_helpers.h"
#include "core/values/memory.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/cell_currency.h"
#include "grid/grid_codes.h"
#include "grid/grid_formula.h"
#include "grid/grid_lists.h"
#include "oledb/qOleDbTypeInfo.h"
#include "platform/dbprov/data_convert.h"
#include "platform/gridkit/ug_defs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

using namespace gridedit;

namespace {

const lconv* gCellLocale = nullptr;

const lconv& CellLocale() {
    return gCellLocale ? *gCellLocale : *VanduHelperLocale();
}

// A boolean cell is the kit's own check box, whose number the cells carry as it is.
static_assert(int(ctCheckBox) == int(UGCT_CHECKBOX));

// The cell types of the grid control, or the numbers the control gives them when there is
// none (the control adds plain, date-time and ellipsis after the kit's own types).
int DateTimeType(const CqVanduCug* ctrl) {
    return ctrl ? static_cast<int>(ctrl->m_nCellTypeDateTime) : UGCT_FIRSTADDED + 1;
}
int EllipsisType(const CqVanduCug* ctrl) {
    return ctrl ? static_cast<int>(ctrl->m_nCellTypeEllipsis) : UGCT_FIRSTADDED + 2;
}

std::string ValueText(const resbuf* value) {
    if (!value) return {};
    if (rbclass(value->restype) == RTSTR) return value->resval.rstring ? value->resval.rstring : "";
    return rbstring(value);
}

// A real as a cell shows it, in one form for every value of a column: positional from 1e-5 up
// to 1e15 (1246700 and 2381741, never 1.2467e+06 beside 2381741.0), the exponent form beyond,
// with no trailing zeros. A double shows at most 15 significant digits, as spreadsheets and the
// databases' own tools show it, so that the binary form's last digits (1261.3999999999999) do
// not show; a single real its shortest digits. The cell keeps the exact value.
std::string RealCellText(double v, bool single) {
    char buf[64];
    const auto written =
        single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v),
                               std::chars_format::scientific)
               : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    if (written.ec != std::errc()) return {};
    const std::string text(buf, written.ptr);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string out = negative ? "-" : "";
    if (digits == "0") return "0";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
            out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
                   digits.substr(static_cast<size_t>(exponent) + 1);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
}

std::string ConvertedText(const resbuf* value) {
    if (value && value->restype == RTREAL && std::isfinite(value->resval.rreal))
        return RealCellText(value->resval.rreal, false);
    if (value && value->restype == RTFLOAT && std::isfinite(value->resval.rfloat))
        return RealCellText(value->resval.rfloat, true);
    char* text = nullptr;
    if (!value || !rbstrconv(&text, value) || !text) return {};
    std::string out = text;
    qfree(text);
    return out;
}

// A number typed into a 16-bit cell must fit it: the conversion alone would wrap 40000 round
// to -25536. The same text read as a long tells whether anything was lost.
bool FitsShortCell(const std::string& text, short code, const QRb& converted) {
    if (rbclass(code) != RTSHORT || code == RTBOOL) return true;
    QRb wide;
    return !wide.set(QRb(text), RTLONG) || static_cast<long>(wide) == static_cast<long>(converted);
}

short ValueCodeOfType(int oleDbType) {
    return oleDbType ? static_cast<short>(qOleDbTypeGetInfo(oleDbType, false)->code()) : 0;
}

} // namespace

short CellValueCodeOfType(int oleDbType) {
    return ValueCodeOfType(oleDbType);
}

void CqVanduGridDoc::SetCellLocale(const lconv* record) {
    gCellLocale = record;
}

bool CellCurrencyOf(const resbuf* value, std::int64_t* scaled) {
    if (!value) return false;
    if (value->restype == RTINT64A) {
        *scaled = value->resval.rlong64;
        return true;
    }
    if (rbclass(value->restype) == RTSTR)
        return CurrencyFromCellText(ValueText(value), CellLocale(), scaled);
    double d = 0;
    if (!rbtodouble(value, &d, true, false, false) || !std::isfinite(d) || std::fabs(d) > 9.2e14)
        return false;
    *scaled = std::llround(d * 10000.0);
    return true;
}

std::string SingleRealRefusal(const std::string& text, short code, const std::string& column) {
    if (rbclass(code) != RTFLOAT) return {};
    double d = 0;
    if (!rbtodouble(QRb(text).getrb(), &d, false, false, true) || !std::isfinite(d)) return {};
    const float narrowed = static_cast<float>(d);
    if (!std::isinf(narrowed) && (narrowed != 0 || d == 0)) return {};
    return text + " is out of the range of " +
           (column.empty() ? std::string("a single-precision real")
                           : "column " + column + ", which holds single-precision reals") +
           " (up to about 3.4e38, and none nearer to 0 than about 1.4e-45).";
}

namespace {

// What a column of the code holds, as a refusal names it; empty for texts and other kinds.
std::string HoldsText(short code, int oleDbType) {
    if (code == RTBOOL) return "booleans (True or False, 1 or 0)";
    if (code == RTINT64A && oleDbType == dbCurrency) return "amounts of currency";
    switch (rbclass(code)) {
    case RTSHORT:
    case RTLONG:
    case RTINT64:
        return "whole numbers";
    case RTREAL:
    case RTFLOAT:
        return "numbers";
    case RTBINARY:
        return "binary data";
    default:
        return {};
    }
}

bool IsWholeNumberCode(short code, int oleDbType) {
    const short kind = rbclass(code);
    return code != RTBOOL && !(code == RTINT64A && oleDbType == dbCurrency) &&
           (kind == RTSHORT || kind == RTLONG || kind == RTINT64);
}

// The range of a whole-number class, as the cells keep it.
void WholeRange(short code, double* low, double* high) {
    switch (rbclass(code)) {
    case RTSHORT:
        *low = INT16_MIN, *high = INT16_MAX;
        break;
    case RTLONG:
        *low = INT32_MIN, *high = INT32_MAX;
        break;
    default:
        *low = -9223372036854775808.0, *high = 9223372036854775807.0;
        break;
    }
}

std::string RangeRefusal(const std::string& shown, short code, const std::string& column) {
    std::int64_t low = INT64_MIN, high = INT64_MAX;
    if (rbclass(code) == RTSHORT) low = INT16_MIN, high = INT16_MAX;
    if (rbclass(code) == RTLONG) low = INT32_MIN, high = INT32_MAX;
    return shown + " is out of the range of column " + column +
           ", which holds whole numbers from " + std::to_string(low) + " to " +
           std::to_string(high) + ".";
}

bool IsNumberText(const std::string& text, double* number) {
    char* end = nullptr;
    *number = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    return end && end != text.c_str() && *end == '\0';
}

// Parses typed text; on a refusal `plain` gets the short message the grid has always given and
// `reason` the one that names the column and why.
bool ParseText(QRb* out, const std::string& text, short code, int oleDbType,
               const std::string& column, std::string* plain, std::string* reason) {
    *out = QRb();
    const std::string quoted = "\"" + text + "\"";
    auto refuse = [&](std::string shortText, std::string why) {
        *plain = std::move(shortText);
        *reason = std::move(why);
        return false;
    };
    auto notOfKind = [&](const char* what) {
        return quoted + " is not " + what + ", and column " + column + " holds " +
               HoldsText(code, oleDbType) + ".";
    };
    // A single real would hold an infinity or 0 in place of the number.
    if (const std::string refusal = SingleRealRefusal(text, code, {}); !refusal.empty())
        return refuse(refusal, SingleRealRefusal(text, code, column));
    if (code == RTSTR) {
        *out = QRb(text);
        return true;
    }
    // Clearing the text of a typed cell empties it.
    if (code == RTVOID || (text.empty() && rbclass(code) != RTSTR && code != RTBINARY)) {
        *out = QRb::fromChain(adads_newrb(RTVOID));
        return true;
    }
    if (code == RTINT64A && oleDbType == dbCurrency) {
        std::int64_t scaled = 0;
        if (!CurrencyFromCellText(text, CellLocale(), &scaled))
            return refuse("Could not set value.", notOfKind("an amount of currency"));
        resbuf* rb = adads_newrb(RTINT64A);
        rb->resval.rlong64 = scaled;
        *out = QRb::fromChain(rb);
        return true;
    }
    if (code == RTBINARY) {
        bool error = false;
        const std::string bytes = sbintoa(text, eUniAnsi, &error);
        if (error)
            return refuse("Binary format error.",
                          "Binary format error: " + quoted + " is not binary-safe text, which " +
                              "column " + column + " needs (a byte as [hh] in hexadecimal).");
        *out = QRb::fromChain(rbbuild(RTBINARY, static_cast<long>(bytes.size()),
                                      static_cast<const void*>(bytes.data())));
        return !out->isempty();
    }
    if (code == RTBOOL) {
        // The recorded form of a check box is True or False; a database's own words for a
        // boolean ("t", "yes", "off", ...) and 1 and 0 mean it too. Any other number is no
        // boolean: a server refuses "2" or "-1" for one.
        if (const std::optional<bool> on = dbprov::parseBooleanText(text)) {
            *out = QRb(*on);
            return true;
        }
        return refuse("Could not set value.", notOfKind("a boolean"));
    }
    double number = 0;
    const bool isNumber = IsNumberText(text, &number);
    QRb converted;
    if (!converted.set(QRb(text), code) || !FitsShortCell(text, code, converted)) {
        if (!isNumber && !HoldsText(code, oleDbType).empty())
            return refuse("Could not set value.", notOfKind("a number"));
        if (isNumber && IsWholeNumberCode(code, oleDbType))
            return refuse("Could not set value.", IsFractionText(text)
                                                      ? FractionRefusal(text, QRb(1), column)
                                                      : RangeRefusal(text, code, column));
        return refuse("Could not set value.",
                      quoted + " is not a value that column " + column + " can hold.");
    }
    *out = std::move(converted);
    return true;
}

} // namespace

bool CellValueFromText(QRb* out, const std::string& text, short code, int oleDbType) {
    std::string plain, reason;
    if (ParseText(out, text, code, oleDbType, "\"\"", &plain, &reason)) return true;
    PrintError(plain.c_str());
    return false;
}

std::string CellTextRefusal(QRb* out, const std::string& text, short code, int oleDbType,
                            const std::string& column) {
    std::string plain, reason;
    if (!ParseText(out, text, code, oleDbType, column, &plain, &reason)) return reason;
    // A number with a fraction is not cut to a whole number without a word.
    return FractionRefusal(text, *out, column, oleDbType);
}

std::string CellValueRefusal(const resbuf* value, short columnCode, int oleDbType,
                             const std::string& column) {
    if (!value || !columnCode) return {};
    const short kind = rbclass(value->restype);
    if (kind == RTSTR || value->restype == RTVOID || value->restype == columnCode) return {};
    const std::string holds = HoldsText(columnCode, oleDbType);
    if (holds.empty() || rbclass(columnCode) == RTBINARY) return {};
    if (kind == RTBINARY)
        return "A binary value (" + std::to_string(value->resval.rbinary.len) +
               " bytes) cannot go into column " + column + ", which holds " + holds + ".";
    double number = 0;
    if (!rbtodouble(value, &number, true, false, false)) {
        std::int64_t whole = 0;
        if (!rbtoint64(value, &whole, true, false, false)) return {};
        number = static_cast<double>(whole);
    }
    const std::string shown = rbstring(value);
    if (columnCode == RTBOOL) {
        if (value->restype == RTBOOL || number == 0 || number == 1) return {};
        return shown + " is not a boolean, and column " + column + " holds " + holds + ".";
    }
    if (!IsWholeNumberCode(columnCode, oleDbType) || !std::isfinite(number)) return {};
    if (number != std::trunc(number))
        return shown + " is not a whole number, and column " + column + " holds whole numbers.";
    double low = 0, high = 0;
    WholeRange(columnCode, &low, &high);
    // A 64-bit integer is exact as it is; a real must fit below 2^63.
    if (rbclass(value->restype) == RTINT64 && rbclass(columnCode) == RTINT64) return {};
    if (number < low || number > high || (rbclass(columnCode) == RTINT64 && number >= high))
        return RangeRefusal(shown, columnCode, column);
    return {};
}

bool IsFractionText(const std::string& text) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    while (end && *end == ' ')
        ++end;
    return end && end != text.c_str() && *end == '\0' && std::isfinite(number) &&
           number != std::trunc(number);
}

std::string FractionRefusal(const std::string& text, const QRb& parsed, const std::string& column,
                            int oleDbType) {
    if (parsed.isempty() || !IsFractionText(text)) return {};
    if (!IsWholeNumberCode(parsed.type(), oleDbType)) return {};
    return text + " is not a whole number, and column " + column + " holds whole numbers.";
}

bool CqVanduGridDoc::ShowValue(CUGCell* cell, const resbuf* value, int oleDbType) {
    const CqVanduCug* ctrl = GetGridCtrl();
    short shown = value ? value->restype : short(RTNONE);
    const short columnCode = ValueCodeOfType(oleDbType);
    // An empty cell of a typed column shows nothing, except as an unticked check box or as
    // binary data of no bytes.
    if (columnCode && (shown != RTVOID || columnCode == RTBOOL || columnCode == RTBINARY))
        shown = columnCode;
    if (shown == RTVOID) shown = RTNONE;

    if (gridlists::CodeInt(m_rbGrid.getrb(), gridcode::DisplayText, 0) != 0) {
        cell->SetText(ValueText(value));
    } else if ((shown == RTSTR || shown == RTWSTR) &&
               (oleDbType == 0 || oleDbType == dbStr || oleDbType == dbWStr)) {
        cell->SetText(ValueText(value));
    } else if (shown == RTLONG || shown == RTSHORT) {
        std::int64_t n = 0;
        cell->SetText(value && rbtoint64(value, &n, false, false, false) ? std::to_string(n)
                                                                         : ValueText(value));
    } else if (shown == RTBOOL) {
        std::int32_t b = 0;
        const bool null = !value || value->restype == RTVOID;
        const bool on = !null && rbtoint(value, &b) && b != 0;
        cell->SetBool(on);
        // A NULL has no text: its box shows it is neither true nor false.
        cell->SetText(null ? "" : on ? "1" : "0");
        cell->SetNumberDecimals(0);
        cell->SetCellType(ctCheckBox);
        cell->SetCellTypeEx(ctCheckBoxStyle);
        cell->SetAlignment(static_cast<short>(alignCentred));
    } else if (oleDbType == dbDate || oleDbType == dbDbDate || oleDbType == dbDbTimeStamp) {
        cell->SetCellType(DateTimeType(ctrl));
        cell->SetText(ValueText(value));
    } else if (shown == RTBINARY) {
        cell->SetCellType(EllipsisType(ctrl));
        cell->SetParam(oleDbType);
        long length = -1;
        if (!value || value->restype == RTVOID)
            length = 0;
        else if (value->restype == RTBINARY)
            length = static_cast<long>(value->resval.rbinary.len);
        else if (rbclass(value->restype) == RTSTR)
            length = static_cast<long>(ValueText(value).size());
        cell->SetLabelText(length >= 0 ? "<binary> (" + std::to_string(length) + " bytes)"
                                       : std::string("<binary>"));
        // While painting only the label is needed; the text is made when the cell is used.
        if (!CqVanduState::IsSet(CqVanduState::esGridPainting)) {
            std::string bytes;
            if (value && value->restype == RTBINARY)
                bytes.assign(reinterpret_cast<const char*>(value->resval.rbinary.buf),
                             value->resval.rbinary.len);
            else if (value && value->restype != RTVOID)
                bytes = ValueText(value);
            cell->SetText(atosbin(bytes));
        }
    } else if (oleDbType == dbCurrency && shown == RTINT64A) {
        std::int64_t scaled = 0;
        if (!value || !CellCurrencyOf(value, &scaled)) {
            // Painting asks again for every repaint: the error is told once, when not painting.
            if (!CqVanduState::IsSet(CqVanduState::esGridPainting))
                PrintError("Error converting currency.");
            cell->SetText(ValueText(value));
            return false;
        }
        cell->SetText(CurrencyCellText(scaled, CellLocale()));
    } else if (shown == RTNONE) {
        cell->SetText("");
    } else {
        cell->SetText(ConvertedText(value));
    }
    cell->SetDataType(shown);
    cell->SetParam(oleDbType);
    return true;
}

bool CqVanduGridDoc::ParseCellText(QRb* out, const CUGCell* cell, short code,
                                   const CUGCell* refCell) {
    *out = QRb();
    const int oleDbType = refCell ? static_cast<int>(refCell->GetParam()) : 0;
    if (code == 0) code = ValueCodeOfType(oleDbType);
    if (code == 0) code = RTSTR;
    return CellValueFromText(out, cell->GetText(), code, oleDbType);
}

bool CqVanduGridDoc::LoadCell() {
    CqVanduCellCache& c = m_cache;
    CUGCell& cell = *c.pCell;
    cell = CUGCell();
    if (c.nColumn >= 0 && c.nRow >= 0) {
        if (!c.pValue) return false;
        if (ShowFormulaCell(&cell)) return true;
        return ShowValue(&cell, c.pValue, c.anOleDbType[static_cast<size_t>(c.nDataColumn)]);
    }
    if (c.nRow == -1) {
        if (c.nColumn == -1) {
            cell.SetCellType(EllipsisType(GetGridCtrl()));
            return true;
        }
        if (c.nColumn < 0 || c.nColumn >= c.nVisibleColumns) return false;
        cell.SetText(c.asLabel[static_cast<size_t>(c.nDataColumn)]);
        return true;
    }
    if (c.nColumn == -1 && c.nRow >= 0 && c.nRow < c.nRows) {
        cell.SetText(std::to_string(c.nRow + 1));
        return true;
    }
    return false;
}

bool CqVanduGridDoc::StoreCell() {
    CqVanduCellCache& c = m_cache;
    if (c.nRow < 0 || c.nColumn < 0 || !c.pValue) {
        dprintf("\nERROR: Attempt to write information to header.");
        return false;
    }
    const CUGCell& cell = *c.pCell;
    const int oleDbType = c.anOleDbType[static_cast<size_t>(c.nDataColumn)];
    const short columnCode = c.awValueCode[static_cast<size_t>(c.nDataColumn)];
    short code = static_cast<short>(cell.GetDataType());
    const bool explicitType = code != 0;
    if (!explicitType)
        code = cell.GetCellType() == ctCheckBox ? short(RTBOOL)
               : columnCode                     ? columnCode
                                                : short(RTSTR);
    // Text typed into a column of another type goes in as that type or not at all.
    if (explicitType && rbclass(code) == RTSTR && columnCode && rbclass(columnCode) != RTSTR)
        code = columnCode;
    QRb value;
    if (!explicitType && rbclass(code) == RTSTR) {
        value = QRb(cell.GetText());
    } else if (!CellValueFromText(&value, cell.GetText(), code, oleDbType)) {
        return false; // the cell keeps the value it had
    }
    rbcopyval(c.pValue, value.getrb(), true);
    c.bCellValid = false;
    return true;
}

int CqVanduGridDoc::GetFormulaType(std::string* name, bool noReserved) {
    const CqVanduCellCache& c = m_cache;
    const resbuf* value = c.pValue;
    int type = 0;
    if (!value) return 0;
    if (value->restype == colcode::Formula) {
        type = noReserved ? -1 : gVanduFormulaInfoReservedType(ValueText(value).c_str());
    } else if (value->restype == RTVOID && c.nDataColumn >= 0) {
        type = c.anFormulaType[static_cast<size_t>(c.nDataColumn)];
    }
    if (name && type != 0) {
        const size_t pos = static_cast<size_t>(c.nDataColumn);
        const std::string& label = c.asLabel[pos];
        switch (type) {
        case Vandu::ftGlobal:
            *name = "Formula";
            break;
        case Vandu::ftColumn:
            // Without a stored name the label gives one that is always an identifier.
            *name = !c.asFormula[pos].empty() ? c.asFormula[pos]
                                              : "FormulaCol" + FormulaLabelPart(label);
            break;
        case Vandu::ftCell:
            *name = "FormulaCell" + FormulaLabelPart(label) + std::to_string(c.nRow + 1);
            break;
        default:
            *name = ValueText(value);
            break;
        }
    }
    return type;
}
