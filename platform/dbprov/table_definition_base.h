// What table and index definition is the same for every provider that writes SQL for it: the
// names in a DBID, the reading of a column description (its properties and their statuses) and
// of index properties, default values as SQL literals, and declared types spelt from a DBTYPE by a
// provider's table of type names. A provider supplies its rules (ColumnRules) and spelling
// (TypeSpelling) and writes its own statements.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/provider_base.h"
#include "platform/export.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dbprov {

// A default value as an SQL literal (nullopt for none): numbers as they are, dates and other
// values as quoted texts; a text that is already a literal as a catalog reports it (a quoted
// string, a number, CURRENT_DATE/TIME/TIMESTAMP) as it is, and a quoted string with a "::type"
// cast with its cast only where the database takes casts (casts true), else as the string alone;
// any other text quoted, so a default never becomes an expression.
KV_EXPORT std::optional<std::string> ddlDefaultLiteral(const VARIANT& value, bool casts);
// Letters, digits, blanks and "_(),[]" only: a type name that cannot change a statement.
bool plainTypeName(std::string_view name);

// The name a DBKIND_NAME-like identifier carries ("" for a null name); none for other kinds.
std::optional<std::string> nameOfDbid(const DBID* id);
bool isIntegerType(DBTYPE type);

// How a provider spells declared types; text longer than maxVarchar (or of no size) is `text`.
struct TypeSpelling {
    const char* smallInteger; // I1, I2, UI1
    const char* integer;      // I4, UI2
    const char* bigInteger;   // I8, UI4, UI8
    const char* single;       // R4
    const char* doubleType;   // R8
    const char* numeric;      // CY and the decimal types, "numeric(p, s)" with a usable precision
    const char* boolean;
    const char* text;
    const char* varchar; // "varchar(size)"
    DBLENGTH maxVarchar;
    const char* guid;
    const char* bytes;
    const char* date;
    const char* time;
    const char* timestamp; // DBTIMESTAMP, DATE, FILETIME
    const char* variant;   // nullptr: not declarable
};
// Whether a description names its type (pwszTypeName); the name is taken only when plain.
bool namesItsType(const DBCOLUMNDESC& desc);
std::optional<std::string> namedType(const DBCOLUMNDESC& desc);
// The spelling of the description's DBTYPE; none for a type the spelling lacks.
std::optional<std::string> spelledType(const DBCOLUMNDESC& desc, const TypeSpelling& spelling);

// What a column description asks for.
struct ColumnTraits {
    std::string name;
    std::string declared;
    bool notNull = false;
    std::optional<std::string> defaultSql;
    bool primaryKey = false;
    bool autoIncrement = false;
    bool unique = false;
};

// How a provider takes column descriptions.
struct ColumnRules {
    ProviderName provider;
    const char* who; // "driver", "provider": what the refusals say cannot do it
    // A column name the provider's statements cannot carry: its failure (posted), else S_OK.
    std::function<HRESULT(const std::string& name, REFIID iid)> checkName;
    std::function<std::optional<std::string>(const DBCOLUMNDESC&)> declare;
    // The status of asking for an auto-increment column of the declared type.
    std::function<DBPROPSTATUS(const DBCOLUMNDESC&, const std::string& declared)> autoIncrement;
    bool defaultCasts = false; // defaults keep their ::casts
};

// Reads a column description; statuses go into its property sets. *refused counts optional
// properties not applied; a required one not applied fails with DB_E_ERRORSOCCURRED.
HRESULT readColumnTraits(const DBCOLUMNDESC& desc, const ColumnRules& rules, ColumnTraits* out,
                         int* refused, REFIID iid);

// Reads the properties of a new index (primary key, unique) with their statuses; *refused is set
// when an optional one is not applied, and a required one fails with DB_E_ERRORSOCCURRED.
HRESULT readIndexProperties(ULONG cSets, DBPROPSET sets[], const ProviderName& provider,
                            const char* who, bool* primary, bool* unique, bool* refused);

} // namespace dbprov
