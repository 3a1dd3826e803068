// Index entries of column descriptors: reading them (an entry is the n-th occurrence of each of
// the six index codes), listing, adding, deleting and completing them, checking the indexes of a
// list, and the OLE DB structures of one index that the table commands hand to
// IIndexDefinition::CreateIndex.
#include "oledb/qOleDbIndex.h"

#include "core/tables/CqVanduRblUtil.h"
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/qOleDbDBID.h"
#include "oledb/qOleDbDataSource.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/task_memory.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <strings.h>

namespace {

enum : short {
    kName = colcode::Name,
    kIndexExpression = colcode::IndexExpression,
    kIndexName = colcode::IndexName,
    kIndexOrdinal = colcode::IndexOrdinal,
    kIndexPrimary = colcode::IndexPrimary,
    kIndexUnique = colcode::IndexUnique,
    kIndexCollation = colcode::IndexCollation,
};
constexpr int kIndexPropertyRoom = 10;
constexpr const char* kPrimaryName = "PRIMARY";

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string textAt(const QRb& d, short code, int n) {
    return d.bfind(code, n) ? static_cast<std::string>(d.find(code, n)) : std::string();
}

long longAt(const QRb& d, short code, int n, long absent) {
    return d.bfind(code, n) ? static_cast<long>(d.find(code, n)) : absent;
}

bool isDataColumn(const QRb& d) {
    return qOleDbColumnInfo(nullptr, nullptr, nullptr, d, 0);
}

// One index property, VT_BOOL true and optional.
void addTrueProperty(DBPROPSET* set, DBPROPID id) {
    DBPROP& p = set->rgProperties[set->cProperties++];
    p = DBPROP{};
    p.dwPropertyID = id;
    p.dwOptions = DBPROPOPTIONS_OPTIONAL;
    p.dwStatus = DBPROPSTATUS_OK;
    p.colid = makeNullDbid();
    VariantInit(&p.vValue);
    p.vValue.vt = VT_BOOL;
    p.vValue.boolVal = VARIANT_TRUE;
}

} // namespace

bool qOleDbIndexItem(std::string* name, unsigned long* position, bool* primary, bool* unique,
                     short* collation, std::string* expression, int n, const QRb& column) {
    if (!isDataColumn(column)) return false;
    const int k = n + 1;
    if (!column.bfind(kIndexOrdinal, k) || !column.bfind(kIndexName, k)) return false;
    const std::string entryName = textAt(column, kIndexName, k);
    if (entryName.empty()) return false;
    if (position) *position = static_cast<unsigned long>(longAt(column, kIndexOrdinal, k, 0));
    if (name) *name = entryName;
    if (collation) *collation = static_cast<short>(longAt(column, kIndexCollation, k, 1));
    if (unique) *unique = longAt(column, kIndexUnique, k, 0) != 0;
    if (primary) *primary = longAt(column, kIndexPrimary, k, 0) != 0;
    if (expression) *expression = textAt(column, kIndexExpression, k);
    return true;
}

bool qOleDbIndexName(int* n, unsigned long* position, bool* primary, bool* unique, short* collation,
                     std::string* expression, const std::string& name, const QRb& column) {
    if (name.empty() || !isDataColumn(column)) return false;
    std::string entryName;
    for (int i = 0;
         qOleDbIndexItem(&entryName, nullptr, nullptr, nullptr, nullptr, nullptr, i, column); ++i) {
        if (entryName != name) continue;
        if (n) *n = i;
        return qOleDbIndexItem(nullptr, position, primary, unique, collation, expression, i,
                               column);
    }
    return false;
}

bool qOleDbIndexNames(std::vector<std::string>* names, const QRbl& columns) {
    std::vector<std::string> found;
    for (int c = 0; c < columns.count(); ++c) {
        const QRb d = columns.getatk(c);
        std::string name;
        for (int i = 0; qOleDbIndexItem(&name, nullptr, nullptr, nullptr, nullptr, nullptr, i, d);
             ++i) {
            const bool known = std::any_of(found.begin(), found.end(), [&](const std::string& x) {
                return equalsNoCase(x, name);
            });
            if (!known) found.push_back(name);
        }
    }
    if (names) *names = found;
    return !found.empty();
}

bool qOleDbIndexInfo(std::vector<unsigned>* columns, bool* primary, bool* unique,
                     std::string* expression, const std::string& name, const QRbl& list) {
    std::map<unsigned long, unsigned> byPosition;
    for (int i = 0; i < list.count(); ++i) {
        const QRb d = list.getatk(i);
        unsigned long p = 0;
        bool isPrimary = false, isUnique = false;
        std::string expr;
        if (!qOleDbIndexName(nullptr, &p, &isPrimary, &isUnique, nullptr, &expr, name, d)) continue;
        if (!byPosition.emplace(p, static_cast<unsigned>(i)).second) return false;
        if (p == 1) {
            if (primary) *primary = isPrimary;
            if (unique) *unique = isUnique;
            if (expression) *expression = expr;
        }
    }
    std::vector<unsigned> collected;
    for (unsigned long p = 1; byPosition.count(p); ++p)
        collected.push_back(byPosition[p]);
    if (collected.size() != byPosition.size()) return false;
    if (columns) *columns = collected;
    return !collected.empty();
}

bool qOleDbRblToIndex(DBID* indexId, unsigned long* count, DBINDEXCOLUMNDESC** columns,
                      DBPROPSET* properties, const char* name, const QRbl& list) {
    struct Member {
        int column;
        bool descending, unique, primary;
    };
    const std::string wanted = name ? name : "";
    std::map<long, Member> byPosition;
    for (int i = 0; i < list.count(); ++i) {
        const QRb d = list.getatk(i);
        for (int k = 1; d.bfind(kIndexOrdinal, k); ++k) {
            if (!d.bfind(kIndexName, k)) return false;
            if (textAt(d, kIndexName, k) != wanted) continue;
            const long p = longAt(d, kIndexOrdinal, k, 0);
            if (p == 0 || byPosition.count(p)) return false;
            byPosition[p] =
                Member{i, longAt(d, kIndexCollation, k, 1) == 2, longAt(d, kIndexUnique, k, 0) != 0,
                       longAt(d, kIndexPrimary, k, 0) != 0};
        }
    }
    unsigned long n = 0;
    while (byPosition.count(static_cast<long>(n + 1)))
        ++n;
    if (n != byPosition.size()) return false;

    if (indexId) {
        *indexId = DBID{};
        indexId->eKind = DBKIND_NAME;
        indexId->uName.pwszName = com::BstrFromUtf8(wanted);
    }
    if (count) *count = n;
    if (columns) {
        *columns = n ? new DBINDEXCOLUMNDESC[n] : nullptr;
        for (unsigned long p = 1; p <= n; ++p) {
            const Member& m = byPosition[static_cast<long>(p)];
            auto* id = new DBID{};
            qOleDbRbToDBID(id, list.getatk(m.column));
            (*columns)[p - 1] = {id, m.descending ? DBINDEX_COL_ORDER_DESC : DBINDEX_COL_ORDER_ASC};
        }
    }
    if (properties) {
        *properties = DBPROPSET{};
        properties->guidPropertySet = DBPROPSET_INDEX;
        properties->rgProperties =
            static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP) * kIndexPropertyRoom));
        const bool primary = n && byPosition[1].primary, unique = n && byPosition[1].unique;
        if (primary) addTrueProperty(properties, DBPROP_INDEX_PRIMARYKEY);
        if (unique) addTrueProperty(properties, DBPROP_INDEX_UNIQUE);
    }
    return true;
}

void qOleDbFreeIndex(DBID* indexId, unsigned long* count, DBINDEXCOLUMNDESC** columns,
                     DBPROPSET* properties) {
    if (indexId) qOleDbFreeDBID(indexId);
    if (columns && *columns) {
        const unsigned long n = count ? *count : 0;
        for (unsigned long i = 0; i < n; ++i) {
            qOleDbFreeDBID((*columns)[i].pColumnID);
            delete (*columns)[i].pColumnID;
        }
        delete[] * columns;
        *columns = nullptr;
    }
    if (count) *count = 0;
    if (properties) {
        for (ULONG i = 0; i < properties->cProperties; ++i)
            VariantClear(&properties->rgProperties[i].vValue);
        CoTaskMemFree(properties->rgProperties);
        properties->rgProperties = nullptr;
        properties->cProperties = 0;
    }
}

void qOleDbAddIndex(QRb* column, const std::string& name, int position, unsigned short collation,
                    bool primary, bool unique, const std::string& expression) {
    if (!column) return;
    column->append(kIndexName, name);
    column->append(kIndexExpression, expression);
    column->append(kIndexOrdinal, position);
    column->append(kIndexPrimary, primary ? 1 : 0);
    column->append(kIndexUnique, unique ? 1 : 0);
    column->append(kIndexCollation, static_cast<int>(collation));
}

bool qOleDbAddIndex(QRbl* list, const std::string& name, const std::vector<std::string>& names,
                    const std::vector<unsigned short>& collations, bool primary, bool unique,
                    const std::string& expression) {
    // The arrays pair up element by element; a shorter collation array would leave columns
    // without a collation (and read past its end).
    if (!list || names.size() != collations.size()) return false;
    qOleDbDeleteIndex(list, name);
    qOleDbNormalizeIndex(list);
    for (int c = 0; c < list->count(); ++c) {
        QRb d = list->getatk(c);
        const std::string columnName = textAt(d, kName, 1);
        bool changed = false;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] != columnName) continue;
            qOleDbAddIndex(&d, name, static_cast<int>(i + 1), collations[i], primary, unique,
                           expression);
            changed = true;
        }
        if (changed) list->setat(c, d);
    }
    return true;
}

void qOleDbDeleteIndex(QRb* column, const std::string& name) {
    if (!column) return;
    std::string entryName;
    for (int n = 0;
         qOleDbIndexItem(&entryName, nullptr, nullptr, nullptr, nullptr, nullptr, n, *column);) {
        if (entryName != name) {
            ++n;
            continue;
        }
        // The entry's values go; the next entry moves up to number n.
        for (short code : CqOleDbColumnInfo::m_aktIndex)
            column->del(code, n + 1);
    }
}

bool qOleDbDeleteIndex(QRbl* list, const std::string& name) {
    if (!list) return true;
    for (int c = 0; c < list->count(); ++c) {
        QRb d = list->getatk(c);
        qOleDbDeleteIndex(&d, name);
        list->setat(c, d);
    }
    return true;
}

bool qOleDbNormalizeIndex(QRbl* list) {
    if (!list) return true;
    for (int c = 0; c < list->count(); ++c) {
        QRb d = list->getatk(c);
        int m = 0;
        while (d.bfind(kIndexName, m + 1))
            ++m;
        bool changed = false;
        for (int k = 1; k <= m; ++k) {
            for (short code : CqOleDbColumnInfo::m_aktIndex) {
                if (d.bfind(code, k)) continue;
                resbuf* value = adads_newrb(RTVOID);
                rbchangetype(value, code);
                d.append(&value);
                changed = true;
            }
        }
        if (changed) list->setat(c, d);
    }
    return true;
}

namespace {

void setMessage(std::string* message, const std::string& text) {
    if (message) *message = text;
}

// Every descriptor holds each of the six index codes equally often (or not at all).
bool entriesComplete(const QRbl& list, std::string* message) {
    for (int c = 0; c < list.count(); ++c) {
        const QRb d = list.getatk(c);
        int counts[6] = {};
        int m = 0;
        for (int i = 0; i < 6; ++i) {
            while (d.bfind(CqOleDbColumnInfo::m_aktIndex[i], counts[i] + 1))
                ++counts[i];
            m = std::max(m, counts[i]);
        }
        if (m == 0) continue;
        for (int i = 0; i < 6; ++i) {
            if (counts[i] == 0 || counts[i] == m) continue;
            char text[300];
            std::snprintf(text, sizeof text, "Missing Index Item (%d) in %s",
                          CqOleDbColumnInfo::m_aktIndex[i], textAt(d, kName, 1).c_str());
            setMessage(message, text);
            return false;
        }
    }
    return true;
}

} // namespace

bool qOleDbIndexValidate(const QRbl& list, std::string* message, bool rules, QRbl* fixed) {
    std::vector<std::string> names;
    if (!qOleDbIndexNames(&names, list)) return true;
    const bool mySql = rules && qOleDbProvider::m_bpexMySql;
    QRbl work(list);
    bool renamed = false;
    int primaries = 0;
    bool exactPrimaryExists = false;
    for (const std::string& n : names)
        exactPrimaryExists = exactPrimaryExists || n == kPrimaryName;
    for (const std::string& name : names) {
        bool primary = false;
        if (!qOleDbIndexInfo(nullptr, &primary, nullptr, nullptr, name, list)) {
            setMessage(message, "Invalid Index: " + name);
            return false;
        }
        bool rename = false;
        if (mySql && equalsNoCase(name, kPrimaryName)) {
            ++primaries;
        } else if (mySql && primary) {
            setMessage(message, "Primary key must be named PRIMARY for MySql.");
            ++primaries;
            rename = !exactPrimaryExists;
        } else if (primary) {
            ++primaries;
        }
        if (rename) {
            if (!fixed) return false;
            qOleDbRenameIndex(&work, name, kPrimaryName);
            renamed = true;
        }
    }
    if (primaries >= 2) {
        setMessage(message, "More than one Primary Key.");
        return false;
    }
    if (!entriesComplete(list, message)) return false;
    if (!renamed) return true;
    *fixed = work;
    return false;
}

// Gives every entry of the index in the list the new name, keeping its values.
void qOleDbRenameIndex(QRbl* list, const std::string& from, const std::string& to) {
    for (int c = 0; c < list->count(); ++c) {
        QRb d = list->getatk(c);
        unsigned long position = 0;
        bool primary = false, unique = false;
        short collation = 1;
        std::string expression;
        if (!qOleDbIndexName(nullptr, &position, &primary, &unique, &collation, &expression, from,
                             d))
            continue;
        qOleDbDeleteIndex(&d, from);
        qOleDbAddIndex(&d, to, static_cast<int>(position), static_cast<unsigned short>(collation),
                       primary, unique, expression);
        list->setat(c, d);
    }
}
