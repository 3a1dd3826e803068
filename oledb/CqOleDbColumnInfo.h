// CqOleDbColumnInfo: the column metadata of one open rowset (the provider's DBCOLUMNINFO array)
// and, when a session and a table are known, each column's default, key, uniqueness, base names
// and index memberships from the metadata columns and the schema rowsets. GetInfoRbl turns it
// into the column-descriptor list that every read delivers as its header. Used by the readers,
// the rowset binder, the listings and the write-back. UI thread only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <string>
#include <vector>

// What the metadata columns and schema rowsets tell about one column.
struct CqOleDbColumnMeta {
    bool hasDefault = false;
    QRb defaultValue;
    bool hasAutoIncrement = false;
    bool autoIncrement = false;
    bool hasUnique = false;
    bool unique = false;
    bool hasKeyColumn = false;
    bool keyColumn = false;
    bool hasKeyOrdinal = false;
    int keyOrdinal = 0;
    bool hasConstraintName = false;
    std::string constraintName;
    bool hasPrimaryKeyName = false;
    std::string primaryKeyName;
    bool hasDescription = false;
    std::string description;
    bool hasBaseTable = false;
    std::string baseTable;
    bool hasBaseColumn = false;
    std::string baseColumn;
    // Index memberships, one element per index row of the column; an array whose source column
    // the index rowset lacks stays empty.
    std::vector<std::string> indexNames;
    std::vector<int> indexPositions;
    std::vector<bool> indexUnique;
    std::vector<bool> indexPrimary;
    std::vector<short> indexCollations;
    std::vector<std::string> indexExpressions;
};

class KV_EXPORT CqOleDbColumnInfo {
public:
    // The codes of one index entry of a column descriptor, in the index helpers' order.
    static const short m_aktIndex[6];

    CqOleDbColumnInfo() = default;
    // Reads the rowset's columns; on failure the count is -1.
    CqOleDbColumnInfo(IUnknown* rowset, IUnknown* session, const char* table);
    virtual ~CqOleDbColumnInfo();
    CqOleDbColumnInfo(const CqOleDbColumnInfo&) = delete;
    CqOleDbColumnInfo& operator=(const CqOleDbColumnInfo&) = delete;

    bool Get(IUnknown* rowset);
    // Empties the list and appends one descriptor per column; always true.
    bool GetInfoRbl(QRbl* list) const;

    int count() const { return m_count; }
    // The first column with exactly this name (converted from UTF-8); -1 when none.
    int Find(const char* name) const;
    int Find(unsigned long ordinal) const;
    int Find(const DBID& id) const;
    DBCOLUMNINFO& operator[](int index) { return m_info[index]; }
    const DBCOLUMNINFO& operator[](int index) const { return m_info[index]; }
    const DBCOLUMNINFO& operator[](const char* name) const { return m_info[Find(name)]; }
    const CqOleDbColumnMeta* meta(int index) const {
        return m_meta.empty() ? nullptr : &m_meta[static_cast<size_t>(index)];
    }
    void Print() const;

private:
    void Reset();
    bool readColumnsRowset(IUnknown* rowset);
    std::string deriveTableName() const;
    bool readSchemas(const std::string& table);

    int m_count = 0;
    DBCOLUMNINFO* m_info = nullptr;
    std::vector<CqOleDbColumnMeta> m_meta;
    bool m_hasSession = false;
    IUnknown* m_session = nullptr; // not referenced: the caller keeps it alive
    std::string m_table;
    OLECHAR* m_strings = nullptr;
};
