// The shared pieces of a write-back (see write_common.h).
#include "oledb/write/write_common.h"

#include "oledb/qOleDbDataSource.h"

#include "platform/dbprov/dbguids.h"

#include <algorithm>
#include <cstdio>

namespace writeback {

std::vector<rblist*> nodesOf(const QRbl& list) {
    std::vector<rblist*> out;
    out.reserve(static_cast<size_t>(list.count()));
    rblist* head = list.getrbl();
    // The list may be a ring, so the walk ends on coming back to the head as well as on null; an
    // empty list gives an empty vector.
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next)
        out.push_back(n);
    return out;
}

long codeValue(const QRb& d, short code, long def) {
    return d.bfind(code) ? static_cast<long>(d.find(code)) : def;
}

std::string printed(const char* fmt, int a, int b) {
    // Text beyond 255 characters is cut off. A format that uses only the first number ignores the
    // second.
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

std::string keyNames(const QRbl& columns, const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) {
        if (!text.empty()) text += "+";
        text += static_cast<std::string>(columns.getatk(k).find(kName));
    }
    return text;
}

std::optional<std::string> dbmsName(IUnknown* pDs) {
    com::Variant v;
    if (!pDs ||
        !qOleDbGetProp(pDs, eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME, &v))
        return std::nullopt;
    std::string name = com::BstrToUtf8(v.convertedTo(VT_BSTR).bstrVal);
    // The cast to unsigned char keeps tolower defined for the non-ASCII bytes of a UTF-8 name.
    // Callers search the result for lower-case words, so "PostgreSQL" is found by "postgres".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool sourceComparesWithCase(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    // The provider's flag decides only where the source names no DBMS.
    if (!name) return qOleDbProvider::m_bpexSqlite;
    return name->find("sqlite") != std::string::npos || name->find("postgres") != std::string::npos;
}

bool isIntegerCell(const resbuf* cell) {
    if (!cell) return false;
    const short cls = rbclass(cell->restype);
    return cls == RTSHORT || cls == RTLONG || cls == RTINT64;
}

std::int64_t integerOf(const resbuf* cell) {
    // Tested before the class switch, so that a true cell of -1 gives 1. Any class other than
    // short or long is read as 64-bit, so callers must know beforehand that the cell holds an
    // integer or a boolean.
    if (cell->restype == RTBOOL) return cell->resval.rint != 0;
    switch (rbclass(cell->restype)) {
    case RTSHORT:
        return cell->resval.rint;
    case RTLONG:
        return cell->resval.rlong;
    default:
        return cell->resval.rlong64;
    }
}

bool isIntegerColumn(DBTYPE type) {
    return type == DBTYPE_I2 || type == DBTYPE_I4 || type == DBTYPE_I8;
}

void cellsOf(const resbuf* chain, size_t count, std::vector<const resbuf*>* out) {
    // Clears what the vector held before. A chain of two cells with a count of three leaves the
    // third null; cells past the count are left out.
    out->assign(count, nullptr);
    for (size_t i = 0; chain && i < count; ++i, chain = chain->rbnext)
        (*out)[i] = chain;
}

std::string keyText(const resbuf* row, const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) {
        // A negative key position stands for a column without a match and prints as NULL, as a
        // missing or RTVOID cell does.
        const resbuf* cell = k < 0 ? nullptr : rbfindnth(row, k);
        if (!text.empty()) text += ", ";
        text += cell && cell->restype != RTVOID ? rbstring(cell) : std::string("NULL");
    }
    return text;
}

// A row's key with its columns' names ("id 3", "a 1, b x"); empty without key columns.
std::string keyLabel(const resbuf* row, const std::vector<int>& keys, const QRbl& columns) {
    std::string text;
    for (int k : keys) {
        // Positions outside the column list are skipped, so the label can name fewer columns than
        // there are keys.
        if (k < 0 || k >= columns.count()) continue;
        if (!text.empty()) text += ", ";
        text += static_cast<std::string>(columns.getatk(k).find(kName)) + " " +
                keyText(row, std::vector<int>{k});
    }
    return text;
}

bool isSqliteSource(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    // A source that gives no name counts as not SQLite here; there is no fallback to the
    // provider's flag as in sourceComparesWithCase.
    return name && name->find("sqlite") != std::string::npos;
}

bool isPostgresSource(IUnknown* pDs) {
    const std::optional<std::string> name = dbmsName(pDs);
    return name && name->find("postgres") != std::string::npos;
}

} // namespace writeback
