// The OLE DB type table and its lookups. The row order is the order of the data-type picker; the
// value codes are those of the value model (5059 owned text from wide text, 5005 text, 5010 long,
// ...). One remembered lookup makes the binder's and the grid's repeated lookups of one type cheap.
#include "oledb/qOleDbTypeInfo.h"

#include "core/tables/CqVanduRblUtil.h"
#include "core/values/value_codes.h"

namespace {

// Type names are ASCII; compare them without the process locale.
bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

constexpr std::uint32_t widthCode(std::uint32_t width, std::uint32_t code) {
    return width << 16 | code;
}

// Pointer-sized types take the size of a pointer on this build.
constexpr std::uint32_t kPtr = sizeof(void*);

} // namespace

// clang-format off
const QOLEDBINFO sqOleDbInfo[] = {
    {0,   "<None>",      0x001, "",               0,    widthCode(0, RTSTR),          "No Data Link"},
    {130, "WSTR",        0x012, "wchar_t[]",      2,    widthCode(0, RTWSTR),         "Text"},
    {129, "STR",         0x012, "char[]",         1,    widthCode(0, RTSTR),          "Text (Ansi)"},
    {3,   "I4",          0x001, "long",           4,    widthCode(10, RTLONG),        "Four-byte, signed integer"},
    {11,  "BOOL",        0x001, "VARIANT_BOOL",   2,    widthCode(6, RTBOOL),         "Bool"},
    {7,   "DATE",        0x101, "DATE",           8,    widthCode(50, RTWSTR),        "OLE Date and time"},
    {1,   "NULL",        0x001, "",               0,    widthCode(0, RTVOID),         "Null"},
    {2,   "I2",          0x001, "short",          2,    widthCode(6, RTSHORT),        "Two-byte, signed integer"},
    {4,   "R4",          0x001, "float",          4,    widthCode(25, RTFLOAT),       "Single-precision floating-point"},
    {5,   "R8",          0x001, "double",         8,    widthCode(25, RTREAL),        "Double-precision floating-point"},
    {6,   "CY",          0x001, "__int64",        8,    widthCode(25, RTINT64A),      "Four decimal fixed-point currency"},
    {8,   "BSTR",        0x005, "BSTR",           kPtr, widthCode(0, RTWSTR),         "Unicode variable length string"},
    {9,   "IDISPATCH",   0x001, "IDispatch *",    kPtr, widthCode(0, RTUNKNOWN),      "OLE Automation object"},
    {10,  "ERROR",       0x001, "SCODE",          4,    widthCode(10, RTLONG),        "OLE error code"},
    {12,  "VARIANT",     0x001, "VARIANT",        16,   widthCode(0, RTVOID),         "OLE Variant"},
    {133, "DBDATE",      0x101, "DBDATE",         6,    widthCode(50, RTWSTR),        "Date"},
    {134, "DBTIME",      0x101, "DBTIME",         6,    widthCode(50, RTWSTR),        "Time"},
    {13,  "IUNKNOWN",    0x001, "IUnknown *",     kPtr, widthCode(10, RTUNKNOWN),     "OLE Object"},
    {14,  "DECIMAL",     0x181, "DECIMAL",        16,   widthCode(100, RTWSTR),       "Fixed-precision fixed-scale 32 bit numeric"},
    {17,  "UI1",         0x001, "unsigned char",  1,    widthCode(4, RTSMALLINT),     "One-byte, unsigned integer"},
    {16,  "I1",          0x001, "char",           1,    widthCode(4, RTSMALLINT),     "One-byte, signed integer"},
    {18,  "UI2",         0x001, "unsigned short", 2,    widthCode(6, RTSHORT3),       "Two-byte, unsigned integer"},
    {19,  "UI4",         0x001, "unsigned long",  4,    widthCode(10, RTLONGCLASS),   "Four-byte, unsigned integer"},
    {20,  "I8",          0x001, "__int64",        8,    widthCode(25, RTINT64A),      "Eight-byte, signed integer"},
    {21,  "UI8",         0x001, "__int64",        8,    widthCode(25, RTINT64B),      "Eight-byte, unsigned integer"},
    {72,  "GUID",        0x101, "GUID",           16,   widthCode(50, RTWSTR),        "Globally unique identifier"},
    {128, "BYTES",       0x002, "char[]",         1,    widthCode(0, RTBINARY),       "Binary data"},
    {131, "NUMERIC",     0x181, "DB_NUMERIC",     19,   widthCode(100, RTWSTR),       "Fixed-precision fixed-scale 16 bit numeric"},
    {132, "UDT",         0x101, "UDT",            0,    widthCode(100, RTWSTR),       "User defined data type"},
    {135, "DBTIMESTAMP", 0x101, "DBTIMESTAMP",    16,   widthCode(50, RTWSTR),        "Date and time"},
    {136, "HCHAPTER",    0x001, "long",           sizeof(HCHAPTER), widthCode(10, RTLONG),        "Four-byte chapter value"},
    {64,  "FILETIME",    0x101, "FILETIME",       8,    widthCode(50, RTWSTR),        "Windows 64 bit filetime"},
    {138, "PROPVARIANT", 0x101, "PROPVARIANT",    16,   widthCode(0, RTWSTR),         "OLE Propvariant"},
    {139, "VARNUMERIC",  0x182, "DB_VARNUMERIC",  4,    widthCode(0, RTWSTR),         "Fixed-precision fixed-scale variable length numeric"},
    {-1,  nullptr,       0,     nullptr,          0,    0,                            nullptr},
};
// clang-format on

namespace {

// The last type found and its row. An acceleration only: it never changes a result.
struct RememberedLookup {
    int type = -1;
    const QOLEDBINFO* row = nullptr;
};
RememberedLookup gLastLookup;

} // namespace

const QOLEDBINFO* qOleDbTypeGetInfo(DBTYPE type, bool strict) {
    if (gLastLookup.row && gLastLookup.type == type) return gLastLookup.row;
    const int masked = type & 0xFF;
    for (int i = 1; i < kOleDbInfoRows; ++i) {
        if (sqOleDbInfo[i].type == masked) {
            gLastLookup = {masked, &sqOleDbInfo[i]};
            return &sqOleDbInfo[i];
        }
    }
    return strict ? nullptr : &sqOleDbInfo[0];
}

const char* qdbuNameOfOleDbType(DBTYPE type, bool strict) {
    const QOLEDBINFO* row = qOleDbTypeGetInfo(type, strict);
    return row ? row->name : nullptr;
}

DBTYPE qdbuOleDbTypeFromName(const char* name) {
    if (!name) return 0;
    for (int i = 1; i < kOleDbInfoRows; ++i)
        if (equalsIgnoringAsciiCase(sqOleDbInfo[i].name, name))
            return static_cast<DBTYPE>(sqOleDbInfo[i].type);
    return 0;
}

// Which types sort as numbers is the row comparison's knowledge; the engine answers with it.
bool qdbuIsNumeric(DBTYPE type) {
    return CqVanduRblUtil::IsNumericType(type);
}
