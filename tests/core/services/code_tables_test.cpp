// The column and grid descriptor tables against the published codes, names, flags and types,
// their lookups, and the formula-type tables.
#include "core/services/code_tables.h"
#include "core/values/resbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Row {
    int key;
    const char* name;
    int flag;
    short type; // the result type of the code's range
};

void expectTable(const CqVanduPropDesc* table, const std::vector<Row>& expected) {
    size_t i = 0;
    for (; table[i].key != 0; ++i) {
        ASSERT_LT(i, expected.size()) << "extra row " << table[i].key;
        EXPECT_EQ(table[i].key, expected[i].key) << i;
        EXPECT_STREQ(table[i].name, expected[i].name) << i;
        EXPECT_EQ(table[i].flag, expected[i].flag) << expected[i].name;
        EXPECT_EQ(dxftypex(static_cast<short>(table[i].key)), expected[i].type) << expected[i].name;
    }
    EXPECT_EQ(i, expected.size());
}

constexpr short T = RTSTR, S = RTSHORT, L = RTLONG, B = RTBOOL, I = RTSMALLINT, C = RTUNKNOWN;

} // namespace

// Each named code stands for the table row of that name, so a mistyped number in the names
// shows here rather than as a property read from the wrong code.
TEST(CodeTables, NamedCodesMatchTheTables) {
    using namespace colcode;
    const std::pair<short, const char*> columns[] = {
        {Name, "Name"},
        {Label, "Label"},
        {Formula, "Formula"},
        {Font, "Font"},
        {Type, "Type"},
        {Width, "Width"},
        {FormulaType, "Formula type"},
        {FontHeight, "Font height"},
        {Ordinal, "Ordinal"},
        {Flags, "Flags"},
        {Parent, "Parent"},
        {Size, "Size"},
        {IdProp, "IdProp"},
        {Index, "Index"},
        {TextColor, "Text color"},
        {Color, "Color"},
        {IdGuid, "IdGuid"},
        {Precision, "Precision"},
        {Scale, "Scale"},
        {AutoIncrement, "Auto Increment"},
        {Unique, "Is Unique"},
        {KeyColumn, "Key Column (Bool)"},
        {Hidden, "Hidden"},
        {DefaultValue, "Default Value"},
        {ConstraintName, "Constraint Name"},
        {Description, "Description"},
        {IndexExpression, "Index Expression"},
        {IndexName, "Index Name"},
        {BaseTable, "Base Table Name"},
        {BaseColumn, "Base Column Name"},
        {TypeName, "Type Name"},
        {LocalTypeName, "Local Type Name"},
        {KeyOrdinal, "Key Column"},
        {IndexOrdinal, "Index Ordinal"},
        {IndexPrimary, "Primary Key"},
        {IndexUnique, "Index Unique"},
        {IndexCollation, "Index Collation"},
        {ChapterRowset, "ChapterRowset"},
    };
    for (const auto& [code, name] : columns)
        EXPECT_STREQ(CqVanduPropDesc::Desc(Vandu::apdColumn, code), name) << code;
    EXPECT_STREQ(CqVanduPropDesc::Desc(Vandu::apdColumn, WriteName), "") << "not a table row";

    using namespace gridcode;
    const std::pair<short, const char*> grid[] = {
        {AppName, "AppName"},
        {DocType, "DocType"},
        {Agent, "Agent"},
        {NewAgent, "New agent"},
        {gridcode::Font, "Font"},
        {AppVer, "AppVer"},
        {DocVer, "DocVer"},
        {RowHeight, "Row height"},
        {Focus, "Focus"},
        {BorderStyle, "Border style"},
        {FormulaState, "Formula state"},
        {gridcode::Width, "Width"},
        {gridcode::FormulaType, "Formula type"},
        {gridcode::FontHeight, "Font height"},
        {FontWeight, "Font weight"},
        {NumCols, "NumCols"},
        {NumRows, "NumRows"},
        {BorderColor, "Border color"},
        {gridcode::TextColor, "Text"},
        {Background, "Background"},
        {Watermark, "Watermark"},
        {DisplayText, "Display Text"},
        {Undo, "Undo"},
        {FontItalic, "Font italic"},
    };
    for (const auto& [code, name] : grid)
        EXPECT_STREQ(CqVanduPropDesc::Desc(Vandu::apdGrid, code), name) << code;
}

TEST(CodeTables, ColumnDefinition) {
    expectTable(Vandu::apdColumn, {{6, "Label", 0, T},
                                   {7, "Formula", 0, T},
                                   {8, "Font", 0, T},
                                   {76, "Width", 0, S},
                                   {77, "Formula type", 0, S},
                                   {78, "Font height", 0, S},
                                   {96, "Index", 0, L},
                                   {97, "Text color", 2, L},
                                   {98, "Color", 2, L},
                                   {296, "Hidden", 0, B},
                                   {1, "Name", 0, T},
                                   {90, "Ordinal", 0, L},
                                   {91, "Flags", 0, L},
                                   {93, "Size", 0, L},
                                   {70, "Type", 0, S},
                                   {280, "Precision", 0, I},
                                   {281, "Scale", 0, I},
                                   {92, "Parent", 0, L},
                                   {95, "IdProp", 0, L},
                                   {105, "IdGuid", 0, T},
                                   {500, "ChapterRowset", 0, C},
                                   {410, "Default Value", 0, T},
                                   {411, "Constraint Name", 0, T},
                                   {412, "Description", 0, T},
                                   {290, "Auto Increment", 0, B},
                                   {291, "Is Unique", 0, B},
                                   {440, "Key Column", 0, L},
                                   {292, "Key Column (Bool)", 0, B},
                                   {430, "Base Table Name", 0, T},
                                   {431, "Base Column Name", 0, T},
                                   {432, "Type Name", 0, T},
                                   {433, "Local Type Name", 0, T},
                                   {415, "Index Name", 4, T},
                                   {413, "Index Expression", 4, T},
                                   {450, "Index Ordinal", 4, L},
                                   {451, "Primary Key", 4, L},
                                   {452, "Index Unique", 4, L},
                                   {453, "Index Collation", 4, L}});
}

TEST(CodeTables, GridProperties) {
    expectTable(
        Vandu::apdGrid,
        {{1, "AppName", 0, T},       {2, "DocType", 0, T},       {70, "AppVer", 0, S},
         {71, "DocVer", 0, S},       {90, "NumCols", 0, L},      {91, "NumRows", 0, L},
         {3, "Agent", 0, T},         {4, "New agent", 0, T},     {72, "Row height", 0, S},
         {73, "Focus", 0, S},        {74, "Border style", 0, S}, {75, "Formula state", 0, S},
         {95, "Border color", 0, L}, {291, "Watermark", 0, B},   {292, "Display Text", 0, B},
         {8, "Font", 0, T},          {76, "Width", 0, S},        {77, "Formula type", 0, S},
         {78, "Font height", 0, S},  {79, "Font weight", 0, S},  {298, "Font italic", 0, B},
         {97, "Text", 2, L},         {98, "Background", 2, L},   {295, "Undo", 0, B}});
}

TEST(CodeTables, Lookups) {
    using P = CqVanduPropDesc;
    const CqVanduPropDesc empty[] = {{0, nullptr, P::pfPlain}};
    EXPECT_STREQ(P::Desc(Vandu::apdColumn, 98, false), "Color");
    EXPECT_STREQ(P::Desc(Vandu::apdColumn, 99, false), "");
    EXPECT_STREQ(P::Desc(Vandu::apdColumn, 98, true), "Label"); // 6 shares a bit with 98
    EXPECT_STREQ(P::Desc(empty, 6, false), "");
    EXPECT_EQ(P::Desc(nullptr, 6, false), nullptr);

    for (const char* name : {"Row height", "ROW HEIGHT", "row Height"})
        EXPECT_EQ(P::Key(Vandu::apdGrid, name), 72) << name;
    EXPECT_EQ(P::Key(Vandu::apdGrid, "Row heigh"), 0);
    EXPECT_EQ(P::Key(empty, "Label"), 0);
    EXPECT_EQ(P::Key(nullptr, "Label"), 0);

    EXPECT_EQ(P::Flag(Vandu::apdGrid, 97), P::pfColor);
    EXPECT_EQ(P::Flag(Vandu::apdGrid, 1234), P::pfPlain);
    EXPECT_EQ(P::Flag(Vandu::apdColumn, 452), P::pfIndex);
    EXPECT_EQ(P::Flag(nullptr, 97), P::pfPlain);
}

TEST(CodeTables, FormulaTypesAndReservedTexts) {
    using namespace Vandu;
    const std::pair<const char*, eFormulaType> names[] = {
        {"<Unknown>", ftUnknown}, {"<none>", ftNone}, {"Global", ftGlobal},
        {"Column", ftColumn},     {"Cell", ftCell},   {"Eval", ftEval}};
    for (auto [name, type] : names) {
        EXPECT_EQ(gVanduFormulaInfoType(name), type) << name;
        EXPECT_STREQ(gVanduFormulaInfoType(type), name);
    }
    EXPECT_EQ(gVanduFormulaInfoType("eval"), ftUnknown);
    EXPECT_EQ(gVanduFormulaInfoType(static_cast<const char*>(nullptr)), ftUnknown);
    EXPECT_EQ(gVanduFormulaInfoType(static_cast<eFormulaType>(9)), nullptr);

    EXPECT_EQ(gVanduFormulaInfoReservedType("'$Global"), ftGlobal);
    EXPECT_EQ(gVanduFormulaInfoReservedType("'$Column"), ftColumn);
    EXPECT_EQ(gVanduFormulaInfoReservedType("'$Cell"), ftCell);
    EXPECT_EQ(gVanduFormulaInfoReservedType("'$cell"), ftEval);
    EXPECT_EQ(gVanduFormulaInfoReservedType("=A1"), ftEval);
    EXPECT_STREQ(gVanduFormulaInfoReservedType(ftCell), "'$Cell");
    EXPECT_EQ(gVanduFormulaInfoReservedType(ftEval), nullptr);
    EXPECT_EQ(gVanduFormulaInfoReservedType(ftNone), nullptr);
}
