// Schema rowsets shared by the providers: the columns of TABLES, COLUMNS, INDEXES, PRIMARY_KEYS and
// PROVIDER_TYPES in their published order and types, the restriction each restriction number
// filters, and a builder that filters a provider's rows by the restrictions it claims to honour
// and hands them out as a rowset the engine's binder reads like any other.
#pragma once

#include "platform/dbprov/rowset_base.h"
#include "platform/export.h"

#include <span>
#include <vector>

namespace dbprov {

struct SchemaInfo {
    const GUID* schema;
    std::vector<ColumnDesc> columns;
    std::vector<std::size_t>
        restrictionColumns; // restriction n filters column restrictionColumns[n-1]
};

// The layout of a schema rowset; null for a schema this layer does not describe.
KV_EXPORT const SchemaInfo* schemaInfo(const GUID& schema);

// The index of a schema column by name (the rows a provider builds follow schemaInfo's columns).
KV_EXPORT std::size_t schemaColumn(const SchemaInfo& info, std::string_view name);

// Filters rows by the restrictions given (VT_EMPTY restricts nothing; text compares ignoring ASCII
// case, numbers by value) and makes the rowset. A restriction outside supportedMask, or more
// restrictions than the schema has, gives E_INVALIDARG / DB_E_NOTSUPPORTED.
KV_EXPORT HRESULT makeSchemaRowset(const SchemaInfo& info, std::vector<std::vector<DbValue>> rows,
                                   ULONG cRestrictions, const VARIANT rgRestrictions[],
                                   ULONG supportedMask, IUnknown* creator, REFIID riid,
                                   ULONG cPropertySets, DBPROPSET rgPropertySets[],
                                   IUnknown** ppRowset);

// A schema rowset a provider offers and the restrictions it honours (bit n-1 for restriction n).
struct OfferedSchema {
    const GUID* schema;
    ULONG restrictions;
    ULONG tableRestriction = 0; // the TABLE_NAME restriction the provider resolves itself, or 0
};
// IDBSchemaRowset::GetSchemas over what a provider offers.
HRESULT listOfferedSchemas(std::span<const OfferedSchema> offered, ULONG* pcSchemas,
                           GUID** prgSchemas, ULONG** prgRestrictionSupport);
// What a provider offers of a schema, null when it offers nothing of it or the schema has no
// layout here (*info gets the layout).
const OfferedSchema* findOfferedSchema(std::span<const OfferedSchema> offered, const GUID& schema,
                                       const SchemaInfo** info);

} // namespace dbprov
