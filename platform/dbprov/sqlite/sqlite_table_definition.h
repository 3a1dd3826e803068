// Table and index definition for the SQLite provider (the session's ITableDefinition and
// IIndexDefinition): CREATE TABLE from column descriptions, ADD and DROP COLUMN, CREATE [UNIQUE]
// INDEX and DROP INDEX, and the changes ALTER TABLE cannot make (a column with a key, unique or
// NOT NULL constraint, dropping a key or indexed column, adding or dropping a primary key) done
// by rebuilding the table. Every change runs inside one savepoint: a failure at any step leaves
// the table, its indexes and its rows as they were. Internal to the SQLite provider.
#pragma once

#include "platform/dbprov/sqlite/sqlite_provider.h"
#include "platform/dbprov/table_definition_base.h"
#include "platform/export.h"

#include <optional>
#include <string>

namespace dbprov::sqlite {

// The declared SQLite type of a column description: its type name (only letters, digits, blanks
// and "_(),", else nullopt), else one mapped from its DBTYPE (nullopt for an unknown type).
std::optional<std::string> declaredTypeOf(const DBCOLUMNDESC& desc);

class TableDefiner final : public SqlTableDefiner {
public:
    explicit TableDefiner(Connection& connection) : m_connection(connection) {}

    HRESULT createTable(const std::string& table, DBORDINAL count,
                        const DBCOLUMNDESC descs[]) override;
    HRESULT dropTable(const std::string& table) override;
    HRESULT addColumn(const std::string& table, DBCOLUMNDESC& desc) override;
    HRESULT dropColumn(const std::string& table, const DBID* columnId) override;
    HRESULT createIndex(const std::string& table, const DBID* indexId, DBORDINAL count,
                        const DBINDEXCOLUMNDESC columns[], ULONG cSets, DBPROPSET sets[]) override;
    HRESULT dropIndex(const std::string& table, const DBID* indexId) override;

private:
    Connection& m_connection;
};

} // namespace dbprov::sqlite
