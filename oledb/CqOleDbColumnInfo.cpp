// Column information of a rowset: IColumnsInfo, then, with a session, the optional metadata
// columns (IColumnsRowset) and the COLUMNS, KEY_COLUMN_USAGE or PRIMARY_KEYS and INDEXES schema
// rowsets restricted to the table; and the column-descriptor list made from all of it.
#include "oledb/CqOleDbColumnInfo.h"

#include "core/services/messages.h"
#include "core/text/str_helpers.h"
#include "oledb/qOleDbDBID.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbRead.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/task_memory.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

enum : short {
    kName = colcode::Name,
    kOrdinal = colcode::Ordinal,
    kFlags = colcode::Flags,
    kSize = colcode::Size,
    kType = colcode::Type,
    kPrecision = colcode::Precision,
    kScale = colcode::Scale,
    kDefault = colcode::DefaultValue,
    kAutoIncrement = colcode::AutoIncrement,
    kUnique = colcode::Unique,
    kKeyOrdinal = colcode::KeyOrdinal,
    kKeyColumn = colcode::KeyColumn,
    kConstraintName = colcode::ConstraintName,
    kDescription = colcode::Description,
    kBaseTable = colcode::BaseTable,
    kBaseColumn = colcode::BaseColumn,
    kIndexName = colcode::IndexName,
    kIndexOrdinal = colcode::IndexOrdinal,
    kIndexUnique = colcode::IndexUnique,
    kIndexPrimary = colcode::IndexPrimary,
    kIndexCollation = colcode::IndexCollation,
    kIndexExpression = colcode::IndexExpression,
};

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string nameOf(const DBCOLUMNINFO& c) {
    return c.pwszName ? com::Utf16ToUtf8(c.pwszName) : std::string();
}

// A schema rowset read whole, with its columns found by name.
struct SchemaRows {
    QRbl rows;
    CqOleDbColumnInfo columns;

    int col(const char* name) const { return columns.Find(name); }
    static const resbuf* cell(const resbuf* row, int col) {
        return col < 0 ? nullptr : rbfindnth(row, col);
    }
    static std::string text(const resbuf* row, int col) {
        const resbuf* rb = cell(row, col);
        return rb && rb->restype != RTVOID ? rbstring(rb) : std::string();
    }
    static long number(const resbuf* row, int col) {
        std::int64_t v = 0;
        const resbuf* rb = cell(row, col);
        return rb && rbtoint64(rb, &v) ? static_cast<long>(v) : 0;
    }
    static bool isVoid(const resbuf* row, int col) {
        const resbuf* rb = cell(row, col);
        return !rb || rb->restype == RTVOID;
    }
};

enum class Read { Ok, NotOpened, NotRead };

// The schema rowset with the table name as restriction `at` (1-based) when the provider
// supports it.
Read readSchema(SchemaRows* out, IDBSchemaRowset* schemas, const GUID& schema, ULONG restrictions,
                ULONG at, ULONG supported, const std::string& table) {
    std::vector<com::Variant> values(restrictions);
    if (supported & (1u << (at - 1))) values[at - 1] = com::Variant::fromUtf8(table);
    com::ComPtr<IUnknown> rowset;
    HRESULT hr = schemas->GetRowset(nullptr, schema, restrictions, values.data(), IUnknown::iid, 0,
                                    nullptr, rowset.put());
    if (FAILED(hr) || !rowset) return Read::NotOpened;
    if (!out->columns.Get(rowset.get()) ||
        !qOleDbGetTableCi(&out->rows, out->columns, rowset.get(), nullptr, DB_NULL_HCHAPTER, true))
        return Read::NotRead;
    return Read::Ok;
}

bool bindsTable(const resbuf* row, int col, const std::string& table) {
    return equalsNoCase(SchemaRows::text(row, col), table);
}

} // namespace

const short CqOleDbColumnInfo::m_aktIndex[6] = {kIndexName,    kIndexExpression, kIndexOrdinal,
                                                kIndexPrimary, kIndexUnique,     kIndexCollation};

CqOleDbColumnInfo::CqOleDbColumnInfo(IUnknown* rowset, IUnknown* session, const char* table)
    : m_hasSession(session != nullptr), m_session(session), m_table(table ? table : "") {
    if (!Get(rowset)) m_count = -1;
}

CqOleDbColumnInfo::~CqOleDbColumnInfo() {
    Reset();
}

void CqOleDbColumnInfo::Reset() {
    m_count = 0;
    CoTaskMemFree(m_info);
    m_info = nullptr;
    CoTaskMemFree(m_strings);
    m_strings = nullptr;
    m_meta.clear();
}

bool CqOleDbColumnInfo::Get(IUnknown* rowset) {
    if (!rowset) return false;
    Reset();
    auto info = com::ComPtr<IUnknown>(rowset).as<IColumnsInfo>();
    if (!info) {
        qOleDbSetError(E_NOINTERFACE, nullptr);
        return false;
    }
    DBORDINAL count = 0;
    HRESULT hr = info->GetColumnInfo(&count, &m_info, &m_strings);
    if (FAILED(hr)) {
        Reset();
        qOleDbSetError(hr, nullptr);
        return false;
    }
    m_count = static_cast<int>(count);
    if (m_count == 0 || !m_hasSession) return true;

    m_meta.assign(static_cast<size_t>(m_count), CqOleDbColumnMeta{});
    if (!readColumnsRowset(rowset)) return false;
    std::string table = m_table.empty() ? deriveTableName() : m_table;
    if (table.empty()) return true;
    return readSchemas(table);
}

// The six optional metadata columns, when the rowset offers them.
bool CqOleDbColumnInfo::readColumnsRowset(IUnknown* rowset) {
    auto columnsRowset = com::ComPtr<IUnknown>(rowset).as<IColumnsRowset>();
    if (!columnsRowset) return true;
    static const ULONG wanted[] = {DBCOLUMN_DEFAULTVALUE_PROPID,  DBCOLUMN_ISAUTOINCREMENT_PROPID,
                                   DBCOLUMN_ISUNIQUE_PROPID,      DBCOLUMN_KEYCOLUMN_PROPID,
                                   DBCOLUMN_BASETABLENAME_PROPID, DBCOLUMN_BASECOLUMNNAME_PROPID};
    DBORDINAL available = 0;
    DBID* ids = nullptr;
    if (FAILED(columnsRowset->GetAvailableColumns(&available, &ids))) return true;
    std::vector<DBID> kept;
    for (DBORDINAL i = 0; i < available; ++i) {
        for (ULONG propid : wanted) {
            DBID id = makeColumnsRowsetId(propid);
            if (qOleDbDBIDCmp(ids[i], id) == 0) kept.push_back(id);
        }
    }
    for (DBORDINAL i = 0; i < available; ++i)
        dbprov::freeDbidName(ids[i]);
    CoTaskMemFree(ids);
    if (kept.empty()) return true;

    com::ComPtr<IUnknown> metaRowset;
    HRESULT hr = columnsRowset->GetColumnsRowset(nullptr, kept.size(), kept.data(), IUnknown::iid,
                                                 0, nullptr, metaRowset.put());
    if (FAILED(hr) || !metaRowset) {
        Reset();
        qOleDbSetError(FAILED(hr) ? hr : E_FAIL, nullptr);
        return false;
    }
    CqOleDbColumnInfo metaColumns;
    QRbl rows;
    if (!metaColumns.Get(metaRowset.get()) ||
        !qOleDbGetTableCi(&rows, metaColumns, metaRowset.get(), nullptr, DB_NULL_HCHAPTER, true))
        return false;
    auto locate = [&](ULONG propid) { return metaColumns.Find(makeColumnsRowsetId(propid)); };
    const int number = locate(DBCOLUMN_NUMBER_PROPID);
    const int def = locate(DBCOLUMN_DEFAULTVALUE_PROPID);
    const int autoInc = locate(DBCOLUMN_ISAUTOINCREMENT_PROPID);
    const int unique = locate(DBCOLUMN_ISUNIQUE_PROPID);
    const int key = locate(DBCOLUMN_KEYCOLUMN_PROPID);
    const int baseTable = locate(DBCOLUMN_BASETABLENAME_PROPID);
    const int baseColumn = locate(DBCOLUMN_BASECOLUMNNAME_PROPID);
    for (rows.reset(); rows.next();) {
        const resbuf* row = rows.getrb();
        int c = Find(static_cast<unsigned long>(SchemaRows::number(row, number)));
        if (c < 0) return false;
        CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(c)];
        if (def >= 0) {
            m.hasDefault = true;
            m.defaultValue = QRb(SchemaRows::cell(row, def));
            if (m.defaultValue.length() > 1) m.defaultValue = QRb(m.defaultValue.nth(0));
        }
        if (autoInc >= 0) {
            m.hasAutoIncrement = true;
            m.autoIncrement = SchemaRows::number(row, autoInc) != 0;
        }
        if (unique >= 0) {
            m.hasUnique = true;
            m.unique = SchemaRows::number(row, unique) != 0;
        }
        if (key >= 0) {
            m.hasKeyColumn = true;
            m.keyColumn = SchemaRows::number(row, key) != 0;
        }
        if (baseTable >= 0) {
            m.hasBaseTable = true;
            m.baseTable = SchemaRows::text(row, baseTable);
        }
        if (baseColumn >= 0) {
            m.hasBaseColumn = true;
            m.baseColumn = SchemaRows::text(row, baseColumn);
        }
    }
    return true;
}

// The one base table of a rowset whose columns all keep their base names; empty otherwise.
std::string CqOleDbColumnInfo::deriveTableName() const {
    std::set<std::string> tables;
    std::set<std::string> baseColumns;
    for (int i = 0; i < m_count; ++i) {
        const CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(i)];
        if (!equalsNoCase(nameOf(m_info[i]), m.baseColumn)) return {};
        if (!baseColumns.insert(m.baseColumn).second) return {};
        if (!m.baseTable.empty()) tables.insert(m.baseTable);
    }
    return tables.size() == 1 ? *tables.begin() : std::string();
}

bool CqOleDbColumnInfo::readSchemas(const std::string& table) {
    auto schemas = com::ComPtr<IUnknown>(m_session).as<IDBSchemaRowset>();
    if (!schemas) return true;
    ULONG count = 0;
    GUID* guids = nullptr;
    ULONG* masks = nullptr;
    if (FAILED(schemas->GetSchemas(&count, &guids, &masks))) return false;
    auto maskOf = [&](const GUID& g) -> long {
        for (ULONG i = 0; i < count; ++i)
            if (guids[i] == g) return masks ? static_cast<long>(masks[i]) : 0;
        return -1;
    };
    const long columnsMask = maskOf(DBSCHEMA_COLUMNS);
    const long keyUsageMask = maskOf(DBSCHEMA_KEY_COLUMN_USAGE);
    const long primaryMask = maskOf(DBSCHEMA_PRIMARY_KEYS);
    const long indexesMask = maskOf(DBSCHEMA_INDEXES);
    CoTaskMemFree(guids);
    CoTaskMemFree(masks);

    if (columnsMask >= 0) {
        if (!(columnsMask & 0x4)) return false;
        SchemaRows s;
        const Read read = readSchema(&s, schemas.get(), DBSCHEMA_COLUMNS, 4, 3, 0x4, table);
        if (read == Read::NotRead) return false;
        if (read == Read::Ok) {
            const int ordinal = s.col("ORDINAL_POSITION");
            if (ordinal < 0) return false;
            const int description = s.col("DESCRIPTION");
            const int hasDefault = s.col("COLUMN_HASDEFAULT");
            const int def = s.col("COLUMN_DEFAULT");
            for (s.rows.reset(); s.rows.next();) {
                const resbuf* row = s.rows.getrb();
                int c = Find(static_cast<unsigned long>(SchemaRows::number(row, ordinal)));
                if (c < 0) continue;
                CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(c)];
                if (description >= 0) {
                    m.hasDescription = true;
                    m.description = SchemaRows::text(row, description);
                }
                if (hasDefault >= 0 && def >= 0 && SchemaRows::number(row, hasDefault) != 0) {
                    m.hasDefault = true;
                    m.defaultValue = QRb(SchemaRows::cell(row, def));
                    if (m.defaultValue.length() > 1) m.defaultValue = QRb(m.defaultValue.nth(0));
                }
            }
        }
    }

    if (keyUsageMask >= 0) {
        SchemaRows s;
        if (readSchema(&s, schemas.get(), DBSCHEMA_KEY_COLUMN_USAGE, 7, 6,
                       static_cast<ULONG>(keyUsageMask), table) == Read::Ok) {
            const int tableCol = s.col("TABLE_NAME");
            const int columnCol = s.col("COLUMN_NAME");
            const int ordinal = s.col("ORDINAL_POSITION");
            if (tableCol < 0 || columnCol < 0 || ordinal < 0) return false;
            const int constraint = s.col("CONSTRAINT_NAME");
            for (s.rows.reset(); s.rows.next();) {
                const resbuf* row = s.rows.getrb();
                if (!bindsTable(row, tableCol, table)) continue;
                int c = Find(SchemaRows::text(row, columnCol).c_str());
                if (c < 0) continue;
                CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(c)];
                m.hasKeyOrdinal = true;
                m.keyOrdinal = static_cast<int>(SchemaRows::number(row, ordinal));
                if (constraint >= 0) {
                    m.hasConstraintName = true;
                    m.constraintName = SchemaRows::text(row, constraint);
                }
            }
        }
    } else if (primaryMask >= 0) {
        SchemaRows s;
        if (readSchema(&s, schemas.get(), DBSCHEMA_PRIMARY_KEYS, 3, 3,
                       static_cast<ULONG>(primaryMask), table) == Read::Ok) {
            const int columnCol = s.col("COLUMN_NAME");
            const int tableCol = s.col("TABLE_NAME");
            const int ordinal = s.col("ORDINAL");
            if (tableCol < 0 || columnCol < 0 || ordinal < 0) return false;
            const int pkName = s.col("PK_NAME");
            for (s.rows.reset(); s.rows.next();) {
                const resbuf* row = s.rows.getrb();
                if (!bindsTable(row, tableCol, table)) continue;
                int c = Find(SchemaRows::text(row, columnCol).c_str());
                if (c < 0) continue;
                CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(c)];
                m.hasKeyOrdinal = true;
                m.keyOrdinal = static_cast<int>(SchemaRows::number(row, ordinal));
                if (pkName >= 0) {
                    m.hasPrimaryKeyName = true;
                    m.primaryKeyName = SchemaRows::text(row, pkName);
                }
            }
        }
    }

    if (indexesMask >= 0) {
        SchemaRows s;
        if (readSchema(&s, schemas.get(), DBSCHEMA_INDEXES, 5, 5, static_cast<ULONG>(indexesMask),
                       table) != Read::Ok)
            return true;
        const int indexName = s.col("INDEX_NAME");
        const int tableCol = s.col("TABLE_NAME");
        const int columnCol = s.col("COLUMN_NAME");
        const int ordinal = s.col("ORDINAL_POSITION");
        if (indexName < 0 || tableCol < 0 || columnCol < 0 || ordinal < 0) return false;
        const int unique = s.col("UNIQUE");
        const int primary = s.col("PRIMARY_KEY");
        const int collation = s.col("COLLATION");
        const int expression = s.col("EXPRESSION");
        for (s.rows.reset(); s.rows.next();) {
            const resbuf* row = s.rows.getrb();
            if (!bindsTable(row, tableCol, table)) continue;
            int c = Find(SchemaRows::text(row, columnCol).c_str());
            if (c < 0) continue;
            CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(c)];
            m.indexNames.push_back(SchemaRows::text(row, indexName));
            if (unique >= 0) m.indexUnique.push_back(SchemaRows::number(row, unique) != 0);
            if (primary >= 0) m.indexPrimary.push_back(SchemaRows::number(row, primary) != 0);
            m.indexPositions.push_back(static_cast<int>(SchemaRows::number(row, ordinal)));
            if (collation >= 0)
                m.indexCollations.push_back(static_cast<short>(SchemaRows::number(row, collation)));
            if (expression >= 0) m.indexExpressions.push_back(SchemaRows::text(row, expression));
        }
    }
    return true;
}

bool CqOleDbColumnInfo::GetInfoRbl(QRbl* list) const {
    list->empty();
    for (int i = 0; i < m_count; ++i) {
        const DBCOLUMNINFO& c = m_info[i];
        QRb d(kName, nameOf(c));
        d.append(kOrdinal, static_cast<long long>(c.iOrdinal));
        d.append(kFlags, static_cast<long long>(static_cast<std::int32_t>(c.dwFlags)));
        d.append(kSize, static_cast<long long>(c.ulColumnSize));
        d.append(kType, static_cast<int>(c.wType));
        d.append(kPrecision, static_cast<int>(static_cast<std::int8_t>(c.bPrecision)));
        d.append(kScale, static_cast<int>(static_cast<std::int8_t>(c.bScale)));
        d.append(qOleDbDBIDToRb(c.columnid));

        if (!m_meta.empty()) {
            const CqOleDbColumnMeta& m = m_meta[static_cast<size_t>(i)];
            if (m.hasDefault) {
                const resbuf* v = m.defaultValue.getrb();
                std::string text = v && v->restype != RTVOID ? rbstring(v) : std::string();
                d.append(kDefault, text);
            }
            if (m.hasAutoIncrement) d.append(kAutoIncrement, m.autoIncrement ? 1 : 0);
            if (m.hasUnique) d.append(kUnique, m.unique ? 1 : 0);
            if (m.hasKeyOrdinal) d.append(kKeyOrdinal, m.keyOrdinal);
            if (m.hasKeyColumn) d.append(kKeyColumn, m.keyColumn ? 1 : 0);
            if (m.hasConstraintName) d.append(kConstraintName, m.constraintName);
            if (m.hasDescription) d.append(kDescription, m.description);
            if (m.hasBaseTable) d.append(kBaseTable, m.baseTable);
            if (m.hasBaseColumn) d.append(kBaseColumn, m.baseColumn);
            const std::string pkName = m.hasPrimaryKeyName ? m.primaryKeyName : std::string();
            for (size_t j = 0; j < m.indexNames.size(); ++j) {
                d.append(kIndexName, m.indexNames[j]);
                if (!m.indexPositions.empty()) d.append(kIndexOrdinal, m.indexPositions[j]);
                if (!m.indexUnique.empty()) d.append(kIndexUnique, m.indexUnique[j] ? 1 : 0);
                if (!m.indexPrimary.empty()) {
                    bool primary = m.indexPrimary[j] ||
                                   (!pkName.empty() && equalsNoCase(pkName, m.indexNames[j]));
                    d.append(kIndexPrimary, primary ? 1 : 0);
                }
                if (!m.indexCollations.empty())
                    d.append(kIndexCollation, static_cast<int>(m.indexCollations[j]));
                if (!m.indexExpressions.empty()) d.append(kIndexExpression, m.indexExpressions[j]);
            }
        }
        if (!c.pwszName && (c.dwFlags & DBCOLUMNFLAGS_ISBOOKMARK)) d.set(QRb("Bookmark"), kName);
        list->append(d);
    }
    return true;
}

int CqOleDbColumnInfo::Find(const char* name) const {
    if (!name) return -1;
    const std::u16string wide = com::Utf8ToUtf16(name);
    for (int i = 0; i < m_count; ++i)
        if (m_info[i].pwszName && wide == m_info[i].pwszName) return i;
    return -1;
}

int CqOleDbColumnInfo::Find(unsigned long ordinal) const {
    for (int i = 0; i < m_count; ++i)
        if (m_info[i].iOrdinal == ordinal) return i;
    return -1;
}

int CqOleDbColumnInfo::Find(const DBID& id) const {
    for (int i = 0; i < m_count; ++i)
        if (qOleDbDBIDCmp(m_info[i].columnid, id) == 0) return i;
    return -1;
}

void CqOleDbColumnInfo::Print() const {
    qprintf("\n\nColumn information for Data Sources (%d columns):", m_count);
    if (m_count < 1) return;
    qprintf("\n%-32s %-8s %-8s %-8s %-8s %-8s %-8s %-8s", "Name", "Ordinal", "Flags", "Size",
            "Type", "Prec.", "Scale", "Id");
    for (int i = 0; i < m_count; ++i) {
        const DBCOLUMNINFO& c = m_info[i];
        qprintf("\n%-32s %-8d %-8d %-8d %-8d %-8d %-8d %-8s", nameOf(c).c_str(),
                static_cast<int>(c.iOrdinal), static_cast<int>(c.dwFlags),
                static_cast<int>(c.ulColumnSize), static_cast<int>(c.wType),
                static_cast<int>(c.bPrecision), static_cast<int>(c.bScale),
                qOleDbDBIDStr(c.columnid).c_str());
    }
}
