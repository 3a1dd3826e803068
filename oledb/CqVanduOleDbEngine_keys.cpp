// Column matching and key choice for the write-back: the write names of the local columns, the
// pairing of local and external columns by ordinal and name, and the choice of the key columns
// (primary key, unique column, unique index, bookmark or natural order) on either side.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/messages.h"
#include "core/tables/CqVanduRblUtil.h"
#include "oledb/qOleDbDataSource.h"

#include <algorithm>
#include <strings.h>

namespace {

enum : short {
    kName = colcode::Name,
    kWriteName = colcode::WriteName,
    kType = colcode::Type,
    kOrdinal = colcode::Ordinal,
    kAutoIncrement = colcode::AutoIncrement,
    kUnique = colcode::Unique,
    kKeyColumn = colcode::KeyColumn,
    kIndexName = colcode::IndexName,
    kIndexOrdinal = colcode::IndexOrdinal,
    kIndexPrimary = colcode::IndexPrimary,
    kIndexUnique = colcode::IndexUnique,
};

using Engine = CqVanduOleDbEngine;

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string textOf(const QRb& d, short code, int n = 1) {
    return d.bfind(code, n) ? static_cast<std::string>(d.find(code, n)) : std::string();
}

bool isTrue(const QRb& d, short code) {
    return d.bfind(code) && static_cast<bool>(d.find(code));
}

bool isDataColumn(const QRb& d, Engine::eUpdateFlag flags, long* ordinal = nullptr) {
    long ord = -1;
    bool data = qOleDbColumnInfo(&ord, nullptr, nullptr, d, flags);
    if (ordinal) *ordinal = ord;
    return data;
}

std::vector<QRb> columnsOf(const QRbl& list) {
    std::vector<QRb> out;
    const int n = list.count();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(list.getatk(i));
    return out;
}

// One index of a column list, from the index entries of its column descriptors.
struct IndexDesc {
    std::string name;
    bool primary = false;
    bool unique = false;
    std::vector<std::pair<long, int>> columns; // (position in the index, column position)
};

std::vector<IndexDesc> indexesOf(const std::vector<QRb>& columns) {
    std::vector<IndexDesc> out;
    for (size_t c = 0; c < columns.size(); ++c) {
        const QRb& d = columns[c];
        for (int n = 1; d.bfind(kIndexName, n); ++n) {
            const std::string name = textOf(d, kIndexName, n);
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const IndexDesc& x) { return x.name == name; });
            if (it == out.end()) {
                out.push_back(IndexDesc{name, false, false, {}});
                it = out.end() - 1;
            }
            if (d.bfind(kIndexPrimary, n) && static_cast<bool>(d.find(kIndexPrimary, n)))
                it->primary = true;
            if (d.bfind(kIndexUnique, n) && static_cast<bool>(d.find(kIndexUnique, n)))
                it->unique = true;
            const long pos =
                d.bfind(kIndexOrdinal, n) ? static_cast<long>(d.find(kIndexOrdinal, n)) : 0;
            it->columns.emplace_back(pos, static_cast<int>(c));
        }
    }
    for (IndexDesc& x : out)
        std::stable_sort(x.columns.begin(), x.columns.end());
    return out;
}

std::vector<int> positionsOf(const IndexDesc& index) {
    std::vector<int> out;
    for (const auto& [pos, col] : index.columns)
        out.push_back(col);
    return out;
}

std::string kindName(Engine::eUpdateFlag kind) {
    const char* name = CqVanduPropDesc::Desc(Engine::m_apfdUpdateKey, static_cast<int>(kind));
    return name && *name ? name : "<Automatic>";
}

std::string keyText(const std::vector<int>& keys, const std::vector<QRb>& columns) {
    std::string text;
    for (int k : keys) {
        if (!text.empty()) text += "+";
        if (k >= 0 && static_cast<size_t>(k) < columns.size()) text += textOf(columns[k], kName);
    }
    return text.empty() ? "<None>" : text;
}

} // namespace

const CqVanduPropDesc CqVanduOleDbEngine::m_apfdUpdateKey[] = {
    {1, "PrimaryKey", CqVanduPropDesc::pfPlain},     {8, "Bookmark", CqVanduPropDesc::pfPlain},
    {2, "Unique Column", CqVanduPropDesc::pfPlain},  {4, "Unique Index", CqVanduPropDesc::pfPlain},
    {16, "Natural Order", CqVanduPropDesc::pfPlain}, {0, nullptr, CqVanduPropDesc::pfPlain},
};

bool CqVanduOleDbEngine::PrepareColumnForWrite(QRbl* pColumns, bool bClearOrdinals) {
    const int n = pColumns->count();
    if (bClearOrdinals) {
        for (int i = 0; i < n; ++i) {
            QRb d = pColumns->getat(i);
            if (d.bfind(kOrdinal) && static_cast<long>(d.find(kOrdinal)) > 0) {
                d.del(kOrdinal);
                pColumns->setat(i, d);
            }
        }
    }
    std::vector<unsigned> order;
    if (!CqVanduRblUtil::ColumnDataOrdinals(&order, *pColumns)) {
        PrintError("Data Ordinals do not count up from 1.");
        return false;
    }
    if (order.empty()) {
        PrintError("No Data columns exist to be written.");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        QRb d = pColumns->getat(i);
        while (d.del(kWriteName)) {
        }
        if (std::find(order.begin(), order.end(), static_cast<unsigned>(i)) != order.end())
            d.append(kWriteName, textOf(d, kName));
        pColumns->setat(i, d);
    }
    return true;
}

int CqVanduOleDbEngine::matchColumnOrd(const QRb& column, const QRbl& partners) {
    const long type = column.bfind(kType) ? static_cast<long>(column.find(kType)) : 0;
    if (type == 0 || !column.bfind(kOrdinal)) return -1;
    const long ordinal = static_cast<long>(column.find(kOrdinal));
    const int n = partners.count();
    for (int i = 0; i < n; ++i) {
        const QRb p = partners.getatk(i);
        if (p.bfind(kType) && static_cast<long>(p.find(kType)) != 0 && p.bfind(kOrdinal) &&
            static_cast<long>(p.find(kOrdinal)) == ordinal)
            return i;
    }
    return -1;
}

int CqVanduOleDbEngine::matchColumnName(const QRb& column, const QRbl& partners,
                                        eUpdateFlag flags) {
    const std::string name = textOf(column, kWriteName);
    if (name.empty()) return -1;
    const int n = partners.count();
    for (int i = 0; i < n; ++i) {
        const QRb p = partners.getatk(i);
        if (isDataColumn(p, flags) && equalsNoCase(textOf(p, kName), name)) return i;
    }
    return -1;
}

int CqVanduOleDbEngine::matchColumn(const QRb& column, const QRbl& partners, eUpdateFlag flags) {
    const int byOrdinal = matchColumnOrd(column, partners);
    const int byName = matchColumnName(column, partners, flags);
    if (byOrdinal >= 0 && byName >= 0 && byOrdinal != byName) return -1;
    if (!textOf(column, kWriteName).empty() && byName < 0) {
        const int n = partners.count();
        for (int i = 0; i < n; ++i)
            if (partners.getatk(i).bfind(kWriteName)) return -1;
    }
    return byOrdinal >= 0 ? byOrdinal : byName;
}

int CqVanduOleDbEngine::MatchColumns(std::vector<int>* pMap, const QRbl& columns,
                                     const QRbl& partners, eUpdateFlag flags) {
    pMap->clear();
    int matched = 0;
    const int n = columns.count();
    for (int i = 0; i < n; ++i) {
        const int m = matchColumn(columns.getatk(i), partners, flags);
        pMap->push_back(m);
        if (m >= 0) ++matched;
    }
    return matched;
}

bool CqVanduOleDbEngine::chooseKey(std::vector<int>* pKeys, const QRbl& list, eUpdateFlag flags,
                                   const char* keyName) {
    const std::vector<QRb> columns = columnsOf(list);
    const std::string wanted = keyName ? keyName : "";
    std::vector<int> keys;
    auto dataNotBookmark = [&](const QRb& d) {
        long ordinal = -1;
        return isDataColumn(d, flags, &ordinal) && ordinal != 0;
    };
    switch (flags & eKeyMask) {
    case eKeyPrimary: {
        for (const IndexDesc& x : indexesOf(columns))
            if (x.primary) {
                keys = positionsOf(x);
                break;
            }
        if (keys.empty())
            for (size_t i = 0; i < columns.size(); ++i)
                if (dataNotBookmark(columns[i]) && isTrue(columns[i], kKeyColumn)) {
                    keys.push_back(static_cast<int>(i));
                    break;
                }
        break;
    }
    case eKeyUniqueColumn:
        for (size_t i = 0; i < columns.size(); ++i) {
            const QRb& d = columns[i];
            if (!dataNotBookmark(d)) continue;
            const bool fits = wanted.empty() ? isTrue(d, kUnique) || isTrue(d, kAutoIncrement)
                                             : equalsNoCase(textOf(d, kName), wanted);
            if (fits) {
                keys.push_back(static_cast<int>(i));
                break;
            }
        }
        break;
    case eKeyUniqueIndex:
        for (const IndexDesc& x : indexesOf(columns))
            if (wanted.empty() ? x.unique : x.name == wanted || equalsNoCase(x.name, wanted)) {
                keys = positionsOf(x);
                break;
            }
        break;
    case eKeyBookmark:
        for (size_t i = 0; i < columns.size(); ++i) {
            long ordinal = -1;
            if (isDataColumn(columns[i], flags, &ordinal) && ordinal == 0) {
                keys.push_back(static_cast<int>(i));
                break;
            }
        }
        break;
    case eKeyNaturalOrder:
        if (pKeys) pKeys->clear();
        return true;
    default:
        return false;
    }
    if (pKeys) *pKeys = keys;
    return !keys.empty();
}

bool CqVanduOleDbEngine::chooseBestKey(std::vector<int>* pKeys, eUpdateFlag* pKind,
                                       const QRbl& columns, eUpdateFlag flags) {
    std::vector<eUpdateFlag> kinds{eKeyPrimary, eKeyUniqueColumn, eKeyUniqueIndex};
    if (qOleDbProvider::m_bpexExcel) {
        kinds.push_back(eKeyBookmark);
        kinds.push_back(eKeyNaturalOrder);
    }
    for (eUpdateFlag kind : kinds) {
        if (chooseKey(pKeys, columns, (flags & ~eKeyMask) | kind, nullptr)) {
            if (pKind) *pKind = kind;
            return true;
        }
    }
    if (pKind) *pKind = eKeyAutomatic;
    return false;
}

bool CqVanduOleDbEngine::chooseKeys(std::vector<int>* pLocalKeys, std::vector<int>* pExternalKeys,
                                    const QRbl& local, const QRbl& external, eUpdateFlag flags,
                                    const char* keyName, bool bQuiet) {
    pLocalKeys->clear();
    pExternalKeys->clear();
    eUpdateFlag kind = flags & eKeyMask;
    if ((flags & (eUpdateAppendAll | eUpdateCreateTable)) || kind == eKeyNaturalOrder) {
        if ((flags & eUpdateCreateTable) && !bQuiet)
            PrintMessage("No key column selected (Creating table).", true, false, true);
        if (kind == eKeyNaturalOrder && !(flags & (eUpdateAppendAll | eUpdateCreateTable))) {
            // Pairing by position where a key exists pairs rows wrongly once either side has
            // been reordered or filtered: say so before going on.
            std::vector<int> probe;
            eUpdateFlag found = eKeyAutomatic;
            if (chooseBestKey(&probe, &found, local, flags) ||
                chooseBestKey(&probe, &found, external, flags)) {
                if (found != eKeyNaturalOrder)
                    PrintMessage(("Warning: rows are paired by natural order although the table "
                                  "has a key (" +
                                  kindName(found) + ").")
                                     .c_str(),
                                 true, false, true);
            }
        }
        return true;
    }
    const std::vector<QRb> localColumns = columnsOf(local);
    const std::vector<QRb> externalColumns = columnsOf(external);
    std::vector<int> keys;
    bool fromExternal = false;
    if (kind == eKeyAutomatic) {
        eUpdateFlag found = eKeyAutomatic;
        if (chooseBestKey(&keys, &found, local, flags)) {
        } else if (chooseBestKey(&keys, &found, external, flags)) {
            fromExternal = true;
        } else {
            std::vector<int> bookmark;
            if (chooseKey(&bookmark, local, (flags & ~eKeyMask) | eKeyBookmark, nullptr))
                PrintMessage("A Bookmark is available, but is not selected as an (<Automatic>) "
                             "key.",
                             true, false, true);
        }
        kind = found;
        if (kind == eKeyNaturalOrder) return true;
    } else if (!chooseKey(&keys, local, flags, keyName)) {
        keys.clear();
        if (chooseKey(&keys, external, flags, nullptr)) fromExternal = true;
    }

    std::vector<int> localKeys;
    std::vector<int> externalKeys;
    if (!fromExternal) {
        localKeys = keys;
        for (int k : keys)
            externalKeys.push_back(matchColumn(localColumns[k], external, 0));
    } else {
        externalKeys = keys;
        for (int k : keys)
            localKeys.push_back(matchColumn(externalColumns[k], local, 0));
    }
    const std::string text = keyText(keys, fromExternal ? externalColumns : localColumns);
    const std::string suffix = fromExternal ? " (External)" : "";
    if (!bQuiet)
        PrintMessage(("Key columns (" + kindName(kind) + "): " + text + suffix + ".").c_str(), true,
                     false, true);
    const bool unmatched = std::count(localKeys.begin(), localKeys.end(), -1) > 0 ||
                           std::count(externalKeys.begin(), externalKeys.end(), -1) > 0;
    if (unmatched) {
        PrintError(
            ("Cannot match (" + kindName(kind) + ") key columns: " + text + suffix + ".").c_str());
        localKeys.clear();
        externalKeys.clear();
    }
    if (!bQuiet && localKeys.empty()) PrintError("Update Key not available.");
    *pLocalKeys = localKeys;
    *pExternalKeys = externalKeys;
    return !localKeys.empty();
}
