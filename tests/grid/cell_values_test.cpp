// Cell values and display: the display of every OLE DB type class, typed text back into values
// with its refusals, currency in a German locale without touching the process locale, the
// Display Text switch, headings, and formula types with their function names.
#include "grid_fixture.h"

#include "core/services/CqVanduState.h"
#include "platform/gridkit/ug_defs.h"

#include <clocale>
#include <locale.h>

namespace {

using namespace gridtest;

// Checks how a grid document turns a stored value into what a cell shows, and typed text back into
// a value. ShowValue fills a CUGCell from a value and an OLE DB type; ParseCellText goes the other
// way, given the typed cell and one already shown for the column. The tests on a filled grid call
// GetCell first, which loads the document's cached cell; StoreCell and GetFormulaType then work on
// that cell without being told a position. Reported errors and the cell locale do not belong to
// one document, so the tests that depend on them clear or reset them.
struct CellValues : GridTest {};

// The kit's check box, and the numbers the grid control's own types get without a control.
constexpr int kCheckBox = UGCT_CHECKBOX;
constexpr int kDateTime = UGCT_FIRSTADDED + 1;
constexpr int kEllipsis = UGCT_FIRSTADDED + 2;

// One value shown under one column type. With an oleDbType of 0 there is no column type, and the
// value's own type decides.
struct ShowCase {
    const char* name;
    int oleDbType;
    QRb value;
    std::string text;  // the cell's text
    std::string label; // its label text, when it has one
    int cellType;      // -1: not checked
    // The data type expected of the cell, which need not be the value's own: the text "n/a" in a
    // long column gives RTLONG, and a date held as text gives RTWSTR.
    short dataType;
};

TEST_F(CellValues, EveryTypeClassIsShownByItsColumnType) {
    CqVanduGridDoc doc;
    // Currency is an integer of ten-thousandths shown with two decimals: 125000 is 12.5000 and
    // shows "$12.50", -32551 is -3.2551 and rounds to "$-3.26". A real is cut to 15 significant
    // digits, so 0.1 + 0.2, stored as 0.30000000000000004, shows "0.3". In binary text a byte may
    // be written as its hex code in brackets; the bracket itself must be, as "[5B]", or it would
    // read as the start of a code. The explicit length 3 keeps the zero byte inside the string.
    const ShowCase cases[] = {
        {"text, no type", 0, Text("plain"), "plain", "", 0, RTSTR},
        {"text of a string column", 129, Text("ansi"), "ansi", "", 0, RTSTR},
        {"wide text", 130, Text("wide"), "wide", "", 0, RTWSTR},
        {"long", 3, QRb(-42), "-42", "", 0, RTLONG},
        {"short", 2, QRb(short(7)), "7", "", 0, RTSHORT},
        {"text kept in a number column stays readable", 3, Text("n/a"), "n/a", "", 0, RTLONG},
        {"empty number cell", 3, Void(), "", "", 0, RTNONE},
        {"real", 5, QRb(2.5), "2.5", "", 0, RTREAL},
        // 15 significant digits, as spreadsheets show them; what needs no more shows as it is.
        {"real of a computed sum", 5, QRb(1261.3999999999999), "1261.4", "", 0, RTREAL},
        {"real of a sum in no column", 0, QRb(0.1 + 0.2), "0.3", "", 0, RTREAL},
        {"real of 15 digits", 5, QRb(123456.789012345), "123456.789012345", "", 0, RTREAL},
        {"real too large for 15 digits", 5, QRb(1e300 / 3), "3.33333333333333e+299", "", 0, RTREAL},
        {"tiny real", 5, QRb(1e-7), "1e-07", "", 0, RTREAL},
        {"check box on", 11, QRb(true), "1", "", kCheckBox, RTBOOL},
        {"check box of an empty cell", 11, Void(), "", "", kCheckBox, RTBOOL},
        {"check box off", 11, QRb(false), "0", "", kCheckBox, RTBOOL},
        {"date", 7, Text("2024-02-29 10:00:00"), "2024-02-29 10:00:00", "", kDateTime, RTWSTR},
        {"database date", 133, Text("2024-02-29"), "2024-02-29", "", kDateTime, RTWSTR},
        {"time stamp", 135, Text("2024-02-29 10:00:00.5"), "2024-02-29 10:00:00.5", "", kDateTime,
         RTWSTR},
        {"binary", 128, Binary(std::string("a\0[", 3)), "a[00][5B]", "<binary> (3 bytes)",
         kEllipsis, RTBINARY},
        {"binary from text", 128, Text("xyz"), "xyz", "<binary> (3 bytes)", kEllipsis, RTBINARY},
        {"empty binary", 128, Void(), "", "<binary> (0 bytes)", kEllipsis, RTBINARY},
        {"currency", 6, Currency(125000), "$12.50", "", 0, RTINT64A},
        {"negative currency rounds", 6, Currency(-32551), "$-3.26", "", 0, RTINT64A},
        {"currency from a number", 6, QRb(3.1), "$3.10", "", 0, RTINT64A},
        {"no value", 0, QRb(), "", "", 0, RTNONE},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cell for each case, so that a label or cell type left by the previous case cannot
        // pass for this one's.
        CUGCell cell;
        EXPECT_TRUE(doc.ShowValue(&cell, c.value.getrb(), c.oleDbType));
        EXPECT_EQ(cell.GetText(), c.text);
        EXPECT_EQ(cell.GetLabelText(), c.label);
        if (c.cellType >= 0) {
            EXPECT_EQ(cell.GetCellType(), c.cellType);
        }
        EXPECT_EQ(cell.GetDataType(), c.dataType);
        // The cell carries the column's OLE DB type along as its parameter, also where the value
        // is empty or of another type.
        EXPECT_EQ(cell.GetParam(), c.oleDbType);
    }
}

TEST_F(CellValues, CheckBoxesAndBinaryCellsWhilePainting) {
    CqVanduGridDoc doc;
    CUGCell box;
    doc.ShowValue(&box, QRb(true).getrb(), 11);
    EXPECT_TRUE(box.GetBool());
    EXPECT_EQ(box.GetCellTypeEx(), 4);
    EXPECT_EQ(box.GetAlignment(), 0x24);
    EXPECT_EQ(box.GetNumberDecimals(), 0);

    // Created only after the check box was shown, so the painting state is in force for the binary
    // cell alone. It lasts until the end of the test.
    CqVanduState painting(CqVanduState::esGridPainting);
    CUGCell binary;
    doc.ShowValue(&binary, Binary(std::string(300, 'x')).getrb(), 128);
    // The label gives the byte count without the 300 bytes being written out as text. Outside
    // painting a binary cell gets both, as the table of the first test shows.
    EXPECT_EQ(binary.GetLabelText(), "<binary> (300 bytes)");
    EXPECT_FALSE(binary.HasText()); // only the label is made while painting
}

TEST_F(CellValues, DisplayTextShowsThePlainValue) {
    CqVanduGridDoc doc;
    // The switch is read from the grid's own properties, so it has to be set before ShowValue is
    // called.
    doc.m_rbGrid = QRb(gridcode::DisplayText, 1);
    // The list needs one tuple type throughout, here int, QRb and a C string. Currency(10000)
    // shows its raw integer instead of "$1.00"; the boolean still shows "1".
    for (auto [type, value, text] :
         {std::tuple{7, Text("2024-01-02"), "2024-01-02"}, std::tuple{6, Currency(10000), "10000"},
          std::tuple{11, QRb(true), "1"}}) {
        CUGCell cell;
        doc.ShowValue(&cell, value.getrb(), type);
        EXPECT_EQ(cell.GetText(), text);
        // Without the switch the date would get kDateTime and the boolean kCheckBox; with it both
        // fall back to the plain cell type 0.
        EXPECT_EQ(cell.GetCellType(), 0);
    }
}

struct ParseCase {
    const char* name;
    int oleDbType;
    std::string text;
    // Because an empty QRb stands for a refusal, a cell that is successfully emptied expects
    // Void() instead.
    QRb expected; // empty: refused
    // The one error the refusal reports; null where none may be reported.
    const char* message;
};

TEST_F(CellValues, TypedTextBecomesAValueOfTheColumnsTypeOrIsRefused) {
    CqVanduGridDoc doc;
    // Currency text is scaled by 10000: "$1,234.5" gives 12345000, and "0.00005" is half of the
    // smallest step and rounds up to 1. Boolean words may be shortened as long as they stay
    // unambiguous: "of" can only be off, while "o" fits both on and off and is refused. A short
    // takes -32768 but neither -32769 nor 40000. For a single real, 1.5e-45 still rounds to a
    // value other than 0, while -1e-50 would not.
    const ParseCase cases[] = {
        {"text", 0, "hello", Text("hello"), nullptr},
        {"long", 3, "  12", QRb(12), nullptr},
        {"letters in a long", 3, "twelve", QRb(), "Could not set value."},
        {"real", 5, "1.25", QRb(1.25), nullptr},
        {"currency", 6, "$1,234.5", Currency(12345000), nullptr},
        {"currency past four decimals rounds", 6, "0.00005", Currency(1), nullptr},
        {"letters in currency", 6, "ten", QRb(), "Could not set value."},
        {"binary", 128, "a[00]b", Binary(std::string("a\0b", 3)), nullptr},
        {"malformed binary", 128, "[ZZ", QRb(), "Binary format error."},
        {"bool", 11, "1", QRb(true), nullptr},
        // A boolean as a database writes it: any case, blanks around it, a word cut short.
        {"bool t", 11, "t", QRb(true), nullptr},
        {"bool FALSE", 11, "FALSE", QRb(false), nullptr},
        {"bool yes with blanks", 11, " Yes ", QRb(true), nullptr},
        {"bool n", 11, "n", QRb(false), nullptr},
        {"bool on", 11, "ON", QRb(true), nullptr},
        {"bool off cut short", 11, "of", QRb(false), nullptr},
        {"bool 0", 11, "0", QRb(false), nullptr},
        {"bool o could be on or off", 11, "o", QRb(), "Could not set value."},
        {"bool of another word", 11, "truth", QRb(), "Could not set value."},
        // A single real holds neither a number past its range nor one that would become 0.
        {"single real", 4, "3.4e38", QRb(RTFLOAT, 3.4e38), nullptr},
        {"single real near 0", 4, "1.5e-45", QRb(RTFLOAT, 1.5e-45), nullptr},
        {"single real past its range", 4, "1e39", QRb(),
         "1e39 is out of the range of a single-precision real (up to about 3.4e38, and none "
         "nearer to 0 than about 1.4e-45)."},
        {"single real that would be 0", 4, "-1e-50", QRb(),
         "-1e-50 is out of the range of a single-precision real (up to about 3.4e38, and none "
         "nearer to 0 than about 1.4e-45)."},
        {"empty text empties a number cell", 3, "", Void(), nullptr},
        {"short at its limits", 2, "-32768", QRb(short(-32768)), nullptr},
        {"short past its limit", 2, "40000", QRb(), "Could not set value."},
        {"short below its limit", 2, "-32769", QRb(), "Could not set value."},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors gather across cases, and the check below compares the whole list, so it has to
        // start empty.
        Errors().clear();
        CUGCell shown, typed;
        // An empty value is enough here: the shown cell is what carries the column type into
        // ParseCellText, as the typed cell holds nothing but text.
        doc.ShowValue(&shown, Void().getrb(), c.oleDbType);
        typed.SetText(c.text);
        QRb out;
        const bool ok = doc.ParseCellText(&out, &typed, 0, &shown);
        // Acceptance and the expected value are tied together: a case passes only if it is
        // accepted exactly when it names a value.
        EXPECT_EQ(ok, !c.expected.isempty());
        if (ok) {
            EXPECT_TRUE(out == c.expected) << rbstring(out.getrb());
        }
        // Comparing whole lists also catches a second message on a refusal and a stray one on
        // success.
        EXPECT_EQ(Errors(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(CellValues, StoringTheCellObjectConvertsOrKeepsTheOldValue) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    // Toggling a check box stores a boolean.
    ASSERT_NE(doc.GetCell(4, 0), nullptr);
    // The cached cell's own data type is cleared, so the RTBOOL read back below cannot have come
    // from it.
    doc.m_cache.pCell->SetDataType(0);
    doc.m_cache.pCell->SetText("0");
    ASSERT_TRUE(doc.StoreCell());
    EXPECT_EQ(doc.GetCellValue(4, 0, false).type(), RTBOOL);
    EXPECT_FALSE(static_cast<bool>(doc.GetCellValue(4, 0, false)));
    // A text that is no number leaves the number as it was.
    ASSERT_NE(doc.GetCell(1, 1), nullptr);
    // The cell at column 1, row 1 holds the number 10. StoreCell must refuse the text and leave
    // that value in the grid, although the cached cell already shows "lots".
    doc.m_cache.pCell->SetText("lots");
    EXPECT_FALSE(doc.StoreCell());
    EXPECT_EQ(static_cast<int>(doc.GetCellValue(1, 1, false)), 10);
    // Headings take nothing.
    ASSERT_NE(doc.GetCell(-1, 0), nullptr);
    EXPECT_FALSE(doc.StoreCell());
}

TEST_F(CellValues, HeadingsShowLabelsAndRowNumbers) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    // Column -1 holds the row headings, which count from 1 while rows count from 0. Row -1 holds
    // the column headings.
    EXPECT_EQ(doc.GetCell(-1, 0)->GetText(), "1");
    EXPECT_EQ(doc.GetCell(-1, 3)->GetText(), "4");
    // Grid columns count only the visible ones, so a column number here can differ from the
    // position in m_rblColumns.
    EXPECT_EQ(doc.GetCell(2, -1)->GetText(), "Price"); // the hidden Note is skipped
    EXPECT_NE(doc.GetCell(-1, -1), nullptr);
    EXPECT_EQ(doc.GetCell(5, -1), nullptr);
    EXPECT_EQ(doc.GetCell(0, 4), nullptr);
    short code = 0;
    // A position outside the grid gives no cell, but the type code is still written, as RTNONE.
    EXPECT_EQ(doc.GetCell(0, 9, &code), nullptr);
    EXPECT_EQ(code, RTNONE);
}

TEST_F(CellValues, FormulaTypesAndTheirFunctionNames) {
    CqVanduGridDoc doc;
    // This column has a formula type but no formula name, so the name is made from its label; the
    // next column names its function itself.
    doc.m_rblColumns.append(QRb(colcode::Label, "Unit Price", colcode::FormulaType, 2));
    doc.m_rblColumns.append(
        QRb(colcode::Label, "B", colcode::FormulaType, 2, colcode::Formula, "MyFormula"));
    doc.m_rblColumns.append(QRb(colcode::Label, "C"));
    QRb row;
    // The first two cells of this row are empty, which lets the formulas of their columns apply.
    row.append(Void());
    row.append(Void());
    row.append(QRb(colcode::Formula, "'$Cell"));
    doc.m_rblRows.append(row);
    QRb second;
    second.append(QRb(colcode::Formula, "'$Global"));
    second.append(QRb(colcode::Formula, "Now()"));
    second.append(Text("plain"));
    doc.m_rblRows.append(second);
    // The lists were filled directly, so the dimensions and the grid are brought up to date before
    // cells are read.
    doc.NormaliseDimensions(false);
    doc.RefreshGrid(false, true, true, false);
    struct Case {
        int column, row, type;
        std::string name;
    } cases[] = {{0, 0, 2, "FormulaColUnitPrice"}, // a function name never holds a blank
                 {1, 0, 2, "MyFormula"},
                 {2, 0, 3, "FormulaCellC1"},
                 {0, 1, 1, "Formula"},
                 {1, 1, 4, "Now()"},
                 {2, 1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GetFormulaType takes no position, so the cell has to be loaded first.
        ASSERT_NE(doc.GetCell(c.column, c.row), nullptr);
        std::string name;
        EXPECT_EQ(doc.GetFormulaType(&name, false), c.type);
        EXPECT_EQ(name, c.name);
    }
    // The loop ended on the plain cell, so the "Now()" cell is loaded again. It gave 4 with false
    // and gives -1 with true; no name needs to be asked for.
    doc.GetCell(1, 1);
    EXPECT_EQ(doc.GetFormulaType(nullptr, true), -1);
}

TEST_F(CellValues, CurrencyInAGermanLocaleLeavesTheProcessLocaleAlone) {
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // uselocale switches this thread only, and just long enough for localeconv to give the German
    // record.
    const locale_t previous = uselocale(german);
    // The copy is shallow: its strings still belong to the German locale, which therefore must not
    // be freed while the record is in use.
    lconv record = *localeconv();
    uselocale(previous);
    // Kept as a string of its own, since a later localeconv call may overwrite the record it came
    // from.
    const std::string processPoint = localeconv()->decimal_point;

    CqVanduGridDoc::SetCellLocale(&record);
    CqVanduGridDoc doc;
    CUGCell cell;
    doc.ShowValue(&cell, Currency(1234500).getrb(), colcode::Label);
    // 1234500 ten-thousandths are 123.45, written with the decimal comma of the record.
    EXPECT_EQ(cell.GetText(), "€123,45");
    CUGCell typed;
    // Here the dot groups thousands, the comma is the decimal point and the symbol stands last:
    // 1234.5 times 10000 is 12345000.
    typed.SetText("1.234,5 €");
    QRb out;
    ASSERT_TRUE(doc.ParseCellText(&out, &typed, 0, &cell));
    EXPECT_TRUE(out == Currency(12345000));
    EXPECT_EQ(localeconv()->decimal_point, processPoint);
    // The cell locale is static and outlasts the document, so the German record is replaced before
    // freelocale takes its strings away.
    CqVanduGridDoc::SetCellLocale(nullptr);
    freelocale(german);
}

} // namespace
