// The column properties dialog's logic without a window: loading and committing the current
// column, the enabling rules by type class, flags and modes, OK with its size and ordinal
// checks, and the commands of the type, width, colour and advanced controls.
#include "core/columns/column_properties_model.h"
#include "core/values/value_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QRb Col(const char* label) {
    return QRb(colcode::Label, label);
}
QRb DataCol(const char* label, int type) {
    QRb c(colcode::Label, label);
    c.append(colcode::Name, label);
    c.append(colcode::Type, type);
    return c;
}

std::string TextAt(const QRb& column, short code) {
    const resbuf* rb = rbfindcode(column.getrb(), code);
    return rb ? rbstring(rb) : "<absent>";
}

struct Dialog {
    CqVanduColumnPropertiesModel m;
    explicit Dialog(std::initializer_list<QRb> columns, bool require = false, bool readOnly = false,
                    bool dataOnly = false, const QRbl* types = nullptr)
        : m(require, readOnly, dataOnly, types) {
        for (const QRb& c : columns)
            m.m_rblColumns.append(c);
        m.Initialize();
    }
    QRb Column(int i) {
        m.SetSelected(-2);
        return m.m_rblColumns.getat(i);
    }
};

} // namespace

TEST(ColumnProperties, OpeningLabelsUnlabelledColumnsAndShowsTheFirst) {
    QRb named(colcode::Name, "Amount");
    named.append(colcode::Type, 3);
    Dialog d{QRb(colcode::Width, 40), named, QRb(colcode::Width, 50)};
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(0), colcode::Label), "Col1");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(1), colcode::Label), "Amount");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(2), colcode::Label), "Col3");
    EXPECT_EQ(d.m.m_nSelected, 0);
    EXPECT_EQ(d.m.m_sWidth, "40");
    EXPECT_FALSE(d.m.m_bModified) << "completing the list on opening is no edit";
}

// Every type class (none, text, fixed, precision and scale) against the flags, the formula
// types and the dialog's modes.
TEST(ColumnProperties, EnablingRulesByTypeClassFlagsAndMode) {
    using namespace colctl;
    struct Case {
        const char* name;
        QRb column;
        bool readOnly, dataOnly, require;
        std::map<int, bool> expect;
    };
    QRb hidden = Col("Hidden");
    hidden.append(colcode::Hidden, 1);
    QRb formula = Col("F");
    formula.append(colcode::FormulaType, 2);
    QRb global = Col("G");
    global.append(colcode::FormulaType, 1);
    QRb bookmark = DataCol("Bm", 3);
    bookmark.append(colcode::Flags, 1);
    const Case cases[] = {
        {"text column",
         Col("T"),
         false,
         false,
         false,
         {{Width, true},
          {Name, true},
          {Hidden, true},
          {FormulaType, true},
          {Formula, false},
          {Type, true},
          {DataName, false},
          {Size, false},
          {Advanced, false},
          {TypeName, false},
          {OK, true}}},
        {"hidden column", hidden, false, false, false, {{Width, false}, {Hidden, true}}},
        {"column formula",
         formula,
         false,
         false,
         false,
         {{Formula, true}, {Type, false}, {Advanced, false}}},
        {"global formula", global, false, false, false, {{Formula, false}, {Type, false}}},
        {"WSTR (variable size)",
         DataCol("W", 130),
         false,
         false,
         false,
         {{DataName, true}, {Size, true}, {Advanced, true}, {TypeName, true}, {Type, true}}},
        {"I4 (fixed size)",
         DataCol("I", 3),
         false,
         false,
         false,
         {{DataName, true}, {Size, false}, {Advanced, true}}},
        {"NUMERIC (precision and scale)",
         DataCol("N", 131),
         false,
         false,
         false,
         {{Size, false}, {Advanced, true}}},
        {"bookmark", bookmark, false, false, false, {{DataName, false}, {Advanced, true}}},
        {"data only",
         DataCol("W", 130),
         false,
         true,
         false,
         {{Width, false},
          {Name, false},
          {Back, false},
          {Text, false},
          {Hidden, false},
          {Sample, false},
          {FormulaType, true},
          {DataName, true},
          {Size, true},
          {OK, true}}},
        {"read only",
         DataCol("W", 130),
         true,
         true,
         false,
         {{Width, false},
          {Name, false},
          {FormulaType, false},
          {Type, false},
          {DataName, false},
          {Size, false},
          {TypeName, false},
          {Advanced, true},
          {OK, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d({c.column}, c.require, c.readOnly, c.dataOnly);
        const CqVanduEnabling e = d.m.enable();
        for (auto [id, on] : c.expect)
            EXPECT_EQ(e.at(id), on) << "control " << id;
        EXPECT_FALSE(e.at(Prev));
        EXPECT_FALSE(e.at(Next));
    }
    // Prev and Next follow the position; OK needs a column when one is required.
    Dialog three{Col("a"), Col("b"), Col("c")};
    three.m.SetSelected(1);
    EXPECT_TRUE(three.m.enable().at(colctl::Prev));
    EXPECT_TRUE(three.m.enable().at(colctl::Next));
    three.m.SetSelected(2);
    EXPECT_FALSE(three.m.enable().at(colctl::Next));
    Dialog empty({}, true);
    EXPECT_FALSE(empty.m.enable().at(colctl::OK));
    EXPECT_EQ(empty.m.m_nSelected, -1) << "an empty list never has a current column";
}

TEST(ColumnProperties, CommittingWritesOnlyWhatTheControlsChanged) {
    struct Case {
        const char* name;
        std::function<void(CqVanduColumnPropertiesModel&)> edit;
        short code;
        const char* stored;
    };
    const Case cases[] = {
        {"letters in the width", [](auto& m) { m.m_sWidth = "abc"; }, colcode::Width, "<absent>"},
        {"width 0", [](auto& m) { m.m_sWidth = "0"; }, colcode::Width, "0"},
        {"width 120", [](auto& m) { m.m_sWidth = "120"; }, colcode::Width, "120"},
        {"flags bits 31 30 29 4 0 and 27 28", [](auto& m) { m.m_adv.sFlags = "0xF8000011"; },
         colcode::Flags, "17"},
        {"unique from bit 31", [](auto& m) { m.m_adv.sFlags = "0x80000000"; }, colcode::Unique,
         "1"},
        {"ordinal <None>", [](auto& m) { m.m_adv.sOrdinal = "<none>"; }, colcode::Ordinal, "-2"},
        {"ordinal <Default>", [](auto& m) { m.m_adv.sOrdinal = "<Default>"; }, colcode::Ordinal,
         "<absent>"},
        {"provider type name without its suffix",
         [](auto& m) { m.m_sTypeName = "varchar (STR) (size 255)"; }, colcode::TypeName, "varchar"},
        {"an emptied default stays as empty text", [](auto& m) { m.m_adv.sDefault = ""; },
         colcode::DefaultValue, ""},
        {"an unknown type name reads as type 0", [](auto& m) { m.m_sType = "NOSUCH"; },
         colcode::Type, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRb column = DataCol("Amount", 130);
        column.append(colcode::Width, 30);
        column.append(colcode::Ordinal, 3);
        column.append(colcode::DefaultValue, "x");
        Dialog d{column};
        c.edit(d.m);
        EXPECT_EQ(TextAt(d.Column(0), c.code), c.stored);
    }
    // Nothing edited: the column is left exactly as it was, storage classes too.
    QRb column = DataCol("Amount", 130);
    column.set(QRb(short(0)), colcode::Hidden);
    column.set(QRb(short(40)), colcode::Size);
    Dialog d{column};
    EXPECT_TRUE(d.Column(0) == column);
    EXPECT_FALSE(d.m.m_bModified);
}

TEST(ColumnProperties, ColoursEqualToTheGridDefaultAreNotStored) {
    Dialog d{};
    d.m.m_rblColumns.append(Col("a"));
    d.m.m_rbGrid = QRb(colcode::TextColor, 0x0000FF);
    d.m.Initialize();
    EXPECT_EQ(d.m.m_crText, 0x0000FFu) << "the grid's red shows";
    EXPECT_EQ(TextAt(d.Column(0), colcode::TextColor), "<absent>");
    d.m.ChooseColor(true, 0x00FF00);
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(0), colcode::TextColor), std::to_string(0x00FF00));
    d.m.ChooseColor(true, 0x0000FF);
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(0), colcode::TextColor), "<absent>");
}

TEST(ColumnProperties, FormulaFollowsTheLabelUntilEditedAndOnlyColumnFormulasKeepIt) {
    QRb f = Col("New Formula");
    f.append(colcode::FormulaType, 2);
    Dialog d{f};
    EXPECT_EQ(d.m.m_sFormula, "FormulaColNewFormula");
    d.m.m_sName = "Net Total";
    EXPECT_EQ(TextAt(d.Column(0), colcode::Formula), "FormulaColNetTotal");
    d.m.m_sFormula = "=Qty*2";
    d.m.m_sName = "Other";
    EXPECT_EQ(TextAt(d.Column(0), colcode::Formula), "=Qty*2");
    d.m.m_nFormulaType = 3; // Cell
    EXPECT_EQ(TextAt(d.Column(0), colcode::Formula), "<absent>");
}

TEST(ColumnProperties, WidthSpinStepsBetweenDefaultAndZero) {
    Dialog d{Col("a")};
    EXPECT_EQ(d.m.m_sWidth, "<default>");
    EXPECT_TRUE(d.m.DeltaposWidth(0, 1));
    EXPECT_EQ(d.m.m_sWidth, "0");
    EXPECT_FALSE(d.m.DeltaposWidth(0, 1)) << "from 0 the spin steps on by itself";
    EXPECT_TRUE(d.m.DeltaposWidth(0, -1));
    EXPECT_EQ(d.m.m_sWidth, "<default>");
}

TEST(ColumnProperties, ShiftWithANewTypeChangesEveryColumnOfTheOldType) {
    Dialog d{DataCol("a", 130), Col("b"), DataCol("c", 130), DataCol("d", 3)};
    ASSERT_TRUE(d.m.ChooseDataType(129, true));
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(0), colcode::Type), "129");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(1), colcode::Type), "<absent>");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(2), colcode::Type), "129");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(3), colcode::Type), "3");
    // Without Shift, a text column becomes a data column named after its label.
    d.m.SetSelected(1);
    ASSERT_TRUE(d.m.ChooseDataType(3, false));
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(1), colcode::Name), "b");
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(0), colcode::Type), "129");
    Dialog readOnly({DataCol("a", 130)}, false, true);
    EXPECT_FALSE(readOnly.m.ChooseDataType(3, false));
}

TEST(ColumnProperties, AdvancedOrdinalAndBookmarkComeTogetherAndAllAppliesToEveryColumn) {
    Dialog d{DataCol("a", 3), DataCol("b", 3), DataCol("c", 3)};
    d.m.m_adv.sFlags = "0x00000001";
    d.m.AdvancedOK();
    EXPECT_EQ(d.m.m_adv.sOrdinal, "0");
    d.m.m_adv.sFlags = "0x00000010";
    d.m.m_adv.sOrdinal = "0";
    d.m.AdvancedOK();
    EXPECT_EQ(d.m.m_adv.sFlags, "0x00000011");

    // None with Shift: every column that is no bookmark gets ordinal -2.
    Dialog all{DataCol("a", 3), DataCol("b", 3), DataCol("c", 3)};
    all.m.AdvancedReset(true, true);
    EXPECT_EQ(all.m.m_adv.sOrdinal, "<None> All");
    all.m.AdvancedClosed();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TextAt(all.m.m_rblColumns.getat(i), colcode::Ordinal), "-2") << i;
    // Reset without Shift changes the current column only.
    all.m.SetSelected(1);
    all.m.AdvancedReset(false, false);
    all.m.AdvancedClosed();
    EXPECT_EQ(TextAt(all.m.m_rblColumns.getat(1), colcode::Ordinal), "<absent>");
    EXPECT_EQ(TextAt(all.m.m_rblColumns.getat(0), colcode::Ordinal), "-2");
    // Reset with Shift removes the ordinal of every column that is no bookmark, -2 or not.
    QRb bookmark = DataCol("bm", 3);
    bookmark.append(colcode::Flags, 1);
    bookmark.append(colcode::Ordinal, 0);
    QRb numbered = DataCol("n", 3);
    numbered.append(colcode::Ordinal, 1);
    Dialog reset{numbered, bookmark, DataCol("m", 3)};
    reset.m.SetSelected(2);
    reset.m.AdvancedReset(false, true);
    reset.m.AdvancedClosed();
    EXPECT_EQ(TextAt(reset.m.m_rblColumns.getat(0), colcode::Ordinal), "<absent>");
    EXPECT_EQ(TextAt(reset.m.m_rblColumns.getat(1), colcode::Ordinal), "0");
}

TEST(ColumnProperties, AdvancedEnablingFollowsTypeAndMode) {
    using namespace colctl;
    struct Case {
        int type;
        bool readOnly, dataOnly;
        std::map<int, bool> expect;
    } cases[] = {
        {131, false, false, {{Precision, true}, {Scale, true}, {BaseTable, true}, {OK, true}}},
        {14, false, true, {{Precision, true}, {BaseTable, false}, {BaseColumn, false}}},
        {130, false, false, {{Precision, false}, {Scale, false}, {Ordinal, true}}},
        {131,
         true,
         true,
         {{Precision, true},
          {Ordinal, false},
          {Reset, false},
          {None, false},
          {ParentCheck, false},
          {DefaultCheck, false},
          {Default, false},
          {Constraint, false},
          {Description, false},
          {Flags, false},
          {BaseTable, false},
          {OK, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Dialog d({DataCol("a", c.type)}, false, c.readOnly, c.dataOnly);
        const CqVanduEnabling e = d.m.enableAdvanced();
        for (auto [id, on] : c.expect)
            EXPECT_EQ(e.at(id), on) << "control " << id;
        EXPECT_EQ(d.m.AdvancedCaption(), "Advanced - a");
        EXPECT_EQ(d.m.AdvancedFlagsPicked(0x10), !c.readOnly);
    }
}

TEST(ColumnProperties, OkRefusesSizesTheTypeDoesNotAllowNamingTheColumn) {
    struct Case {
        int type;
        const char *size, *precision, *scale;
        const char* message; // null: accepted
    } cases[] = {
        {130, "50", "", "", nullptr},
        {130, "-1", "", "", "Column \"Amount\": size -1 is outside what type WSTR allows."},
        {131, "", "38", "4", nullptr},
        {131, "", "39", "", "Column \"Amount\": precision 39 is outside what type NUMERIC allows."},
        {14, "", "10", "11", "Column \"Amount\": scale 11 is outside what type DECIMAL allows."},
        {131, "", "300", "",
         "Column \"Amount\": precision 300 is outside what type NUMERIC allows."},
        {130, "", "300", "", nullptr}, // no precision for text: the field is not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.size + "/" + c.precision + "/" + c.scale);
        Dialog d{Col("a"), DataCol("Amount", c.type)};
        d.m.SetSelected(1);
        d.m.m_sSize = c.size;
        d.m.m_adv.sPrecision = c.precision;
        d.m.m_adv.sScale = c.scale;
        std::string message;
        const auto result = d.m.OnOK(&message);
        if (!c.message) {
            EXPECT_EQ(result, CqVanduColumnPropertiesModel::OkResult::Accept) << message;
        } else {
            EXPECT_EQ(result, CqVanduColumnPropertiesModel::OkResult::Refused);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(d.m.m_nSelected, 1) << "the dialog stays on its column";
        }
    }
}

TEST(ColumnProperties, OkAsksAboutBrokenOrdinalsAndNoKeepsTheDialogOnItsColumn) {
    QRb a = DataCol("a", 3), b = DataCol("b", 3);
    a.append(colcode::Ordinal, 1);
    b.append(colcode::Ordinal, 2);
    Dialog d{a, b};
    d.m.SetSelected(1);
    d.m.m_adv.sOrdinal = "5";
    std::string message;
    ASSERT_EQ(d.m.OnOK(&message), CqVanduColumnPropertiesModel::OkResult::AskOrdinals);
    EXPECT_EQ(message, CqVanduColumnPropertiesModel::kOrdinalsQuestion);
    EXPECT_EQ(d.m.m_nSelected, -1);
    EXPECT_FALSE(d.m.OrdinalsAnswer(false));
    EXPECT_EQ(d.m.m_nSelected, 1);
    EXPECT_TRUE(d.m.OrdinalsAnswer(true));
    EXPECT_EQ(TextAt(d.m.m_rblColumns.getat(1), colcode::Ordinal), "5") << "kept as edited";
}

TEST(ColumnProperties, ProviderTypesFillTheComboAndSetTypeSizeAndFlags) {
    QRbl types;
    QRb varchar(colcode::TypeName, "varchar");
    varchar.append(colcode::Type, 129);
    varchar.append(colcode::Size, 255);
    varchar.append(colcode::Flags, 0x80);
    QRb integer(colcode::TypeName, "integer");
    integer.append(colcode::Type, 3);
    types.append(varchar);
    types.append(integer);
    EXPECT_EQ(CqVanduColumnPropertiesModel::ProviderTypeEntries(types),
              (std::vector<std::string>{"varchar (STR) (size 255)", "integer (I4)"}));
    QRb column = DataCol("a", 130);
    column.append(colcode::Flags, 0x11);
    Dialog d({column}, false, false, true, &types);
    d.m.SelectProviderType(0);
    EXPECT_EQ(d.m.m_sType, "STR");
    EXPECT_EQ(d.m.m_sSize, "255");
    EXPECT_EQ(d.m.m_adv.sFlags, "0x00000081") << "bits 0x10 and 0x80 give way to the type's";
    const QRb saved = d.Column(0);
    EXPECT_EQ(TextAt(saved, colcode::TypeName), "varchar");
    EXPECT_EQ(TextAt(saved, colcode::Type), "129");
}
