// The column and grid descriptor tables and the formula-type table. The codes, names, flags and
// their order are part of recorded scripts and of the automation Properties object: keep them.
#include "core/services/code_tables.h"

#include <cstring>

namespace Vandu {

using P = CqVanduPropDesc;

const CqVanduPropDesc apdColumn[] = {
    {6, "Label", P::pfPlain},
    {7, "Formula", P::pfPlain},
    {8, "Font", P::pfPlain},
    {76, "Width", P::pfPlain},
    {77, "Formula type", P::pfPlain},
    {78, "Font height", P::pfPlain},
    {96, "Index", P::pfPlain},
    {97, "Text color", P::pfColor},
    {98, "Color", P::pfColor},
    {296, "Hidden", P::pfPlain},
    {1, "Name", P::pfPlain},
    {90, "Ordinal", P::pfPlain},
    {91, "Flags", P::pfPlain},
    {93, "Size", P::pfPlain},
    {70, "Type", P::pfPlain},
    {280, "Precision", P::pfPlain},
    {281, "Scale", P::pfPlain},
    {92, "Parent", P::pfPlain},
    {95, "IdProp", P::pfPlain},
    {105, "IdGuid", P::pfPlain},
    {500, "ChapterRowset", P::pfPlain},
    {410, "Default Value", P::pfPlain},
    {411, "Constraint Name", P::pfPlain},
    {412, "Description", P::pfPlain},
    {290, "Auto Increment", P::pfPlain},
    {291, "Is Unique", P::pfPlain},
    {440, "Key Column", P::pfPlain},
    {292, "Key Column (Bool)", P::pfPlain},
    {430, "Base Table Name", P::pfPlain},
    {431, "Base Column Name", P::pfPlain},
    {432, "Type Name", P::pfPlain},
    {433, "Local Type Name", P::pfPlain},
    {415, "Index Name", P::pfIndex},
    {413, "Index Expression", P::pfIndex},
    {450, "Index Ordinal", P::pfIndex},
    {451, "Primary Key", P::pfIndex},
    {452, "Index Unique", P::pfIndex},
    {453, "Index Collation", P::pfIndex},
    {0, nullptr, P::pfPlain},
};

const CqVanduPropDesc apdGrid[] = {
    {1, "AppName", P::pfPlain},        {2, "DocType", P::pfPlain},
    {70, "AppVer", P::pfPlain},        {71, "DocVer", P::pfPlain},
    {90, "NumCols", P::pfPlain},       {91, "NumRows", P::pfPlain},
    {3, "Agent", P::pfPlain},          {4, "New agent", P::pfPlain},
    {72, "Row height", P::pfPlain},    {73, "Focus", P::pfPlain},
    {74, "Border style", P::pfPlain},  {75, "Formula state", P::pfPlain},
    {95, "Border color", P::pfPlain},  {291, "Watermark", P::pfPlain},
    {292, "Display Text", P::pfPlain}, {8, "Font", P::pfPlain},
    {76, "Width", P::pfPlain},         {77, "Formula type", P::pfPlain},
    {78, "Font height", P::pfPlain},   {79, "Font weight", P::pfPlain},
    {298, "Font italic", P::pfPlain},  {97, "Text", P::pfColor},
    {98, "Background", P::pfColor},    {295, "Undo", P::pfPlain},
    {0, nullptr, P::pfPlain},
};

} // namespace Vandu

const CqVanduFormulaInfo grFormulaInfo[6] = {
    {"<Unknown>", Vandu::ftUnknown}, {"<none>", Vandu::ftNone}, {"Global", Vandu::ftGlobal},
    {"Column", Vandu::ftColumn},     {"Cell", Vandu::ftCell},   {"Eval", Vandu::ftEval},
};

Vandu::eFormulaType gVanduFormulaInfoType(const char* name) {
    if (name == nullptr) return Vandu::ftUnknown;
    for (const CqVanduFormulaInfo& row : grFormulaInfo)
        if (std::strcmp(row.name, name) == 0) return row.type;
    return Vandu::ftUnknown;
}

const char* gVanduFormulaInfoType(Vandu::eFormulaType type) {
    for (const CqVanduFormulaInfo& row : grFormulaInfo)
        if (row.type == type) return row.name;
    return nullptr;
}

Vandu::eFormulaType gVanduFormulaInfoReservedType(const char* text) {
    if (text == nullptr) return Vandu::ftEval;
    if (std::strcmp(text, CqVanduFormulaInfo::skReservedGlobal) == 0) return Vandu::ftGlobal;
    if (std::strcmp(text, CqVanduFormulaInfo::skReservedColumn) == 0) return Vandu::ftColumn;
    if (std::strcmp(text, CqVanduFormulaInfo::skReservedCell) == 0) return Vandu::ftCell;
    return Vandu::ftEval;
}

const char* gVanduFormulaInfoReservedType(Vandu::eFormulaType type) {
    switch (type) {
    case Vandu::ftGlobal:
        return CqVanduFormulaInfo::skReservedGlobal;
    case Vandu::ftColumn:
        return CqVanduFormulaInfo::skReservedColumn;
    case Vandu::ftCell:
        return CqVanduFormulaInfo::skReservedCell;
    default:
        return nullptr;
    }
}
