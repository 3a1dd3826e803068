// The numeric codes of the value model, named: the cell types (codes 5000 to 5099 that name their
// own type, among them the storage classes), and the group codes of the two property lists every
// grid carries, its column definitions and its grid properties. The numbers are part of stored
// files, packages, recorded scripts and the automation object model: never change one. Code that
// compares against or builds a code uses these names; resbuf.h and every value header include it.
#pragma once

// Cell types: result codes that name their own type, and the storage classes.
enum : short {
    RTNONE = 5000,
    RTREAL = 5001,
    RTPOINT = 5002,
    RTSHORT = 5003,
    RTANG = 5004,
    RTSTR = 5005,
    RTINT64 = 5006,
    RTINT64CLASS = 5007,
    RTREALCLASS = 5008,
    RT3DPOINT = 5009,
    RTLONG = 5010,
    RTVOID = 5014,
    RTLB = 5016,
    RTLE = 5017,
    RTDOTE = 5018,
    RTNIL = 5019,
    RTSTR0 = 5020,
    RTT = 5021,
    RTBOOL = 5052,
    RTSTRINLINE = 5053,
    RTSHORT2 = 5054,
    RTSHORT3 = 5055,
    RTLONGCLASS = 5056,
    RTSHORT4 = 5057,
    RTWSTR = 5059,
    RTINT64A = 5060,
    RTINT64B = 5061,
    RTSMALLINT = 5090,
    RTBINARY = 5091,
    RTTIMESTAMP = 5092,
    RTFLOAT = 5093,
    RTUNKNOWN = 5094,
    RTCHAIN = 5095,
    RTLIST = 5096,
    RTFREED = 5100,
};

// The range of the cell types: a code in it is a value, any other code a property of a list.
inline constexpr short kValueCodeFirst = RTNONE;
inline constexpr short kValueCodeLast = 5099;

// Group codes of a column definition (one property list per column; see Vandu::apdColumn).
namespace colcode {
enum : short {
    Name = 1,
    WriteName = 5, // the name the column has in the data source; also the name of a column id
    Label = 6,
    Formula = 7,
    Font = 8,
    Type = 70, // the column's OLE DB type
    Width = 76,
    FormulaType = 77,
    FontHeight = 78,
    Ordinal = 90,
    Flags = 91,
    Parent = 92,
    Size = 93,
    IdProp = 95,
    Index = 96, // the position in the column list
    TextColor = 97,
    Color = 98,
    IdGuid = 105,
    Precision = 280,
    Scale = 281,
    AutoIncrement = 290,
    Unique = 291,
    KeyColumn = 292,
    Hidden = 296,
    DefaultValue = 410,
    ConstraintName = 411,
    Description = 412,
    IndexExpression = 413,
    IndexName = 415,
    BaseTable = 430,
    BaseColumn = 431,
    TypeName = 432,
    LocalTypeName = 433,
    KeyOrdinal = 440, // "Key Column": the position of the column in the primary key
    IndexOrdinal = 450,
    IndexPrimary = 451,
    IndexUnique = 452,
    IndexCollation = 453,
    ChapterRowset = 500,
};
} // namespace colcode

// Group codes of the grid properties (one list per grid; see Vandu::apdGrid).
namespace gridcode {
enum : short {
    AppName = 1,
    DocType = 2,
    Agent = 3,
    NewAgent = 4,
    Font = 8,
    AppVer = 70,
    DocVer = 71,
    RowHeight = 72,
    Focus = 73,
    BorderStyle = 74,
    FormulaState = 75,
    Width = 76,
    FormulaType = 77,
    FontHeight = 78,
    FontWeight = 79,
    NumCols = 90,
    NumRows = 91,
    BorderColor = 95,
    TextColor = 97,
    Background = 98,
    Watermark = 291,
    DisplayText = 292,
    Undo = 295,
    FontItalic = 298,
};
} // namespace gridcode
