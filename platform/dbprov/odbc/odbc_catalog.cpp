// The catalog readers behind odbc_catalog.h. Result columns are read by their positions in the
// ODBC catalog result sets and always left to right (SQLGetData's rule). Catalog names are
// patterns to the drivers ("_" matches any character), so every result is filtered again by the
// exact name.
#include "platform/dbprov/odbc/odbc_catalog.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/odbc/access_file.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace dbprov::odbc {

namespace {

// ODBC SQL types (sql.h / sqlext.h values).
enum : std::int16_t {
    kSqlChar = 1,
    kSqlNumeric = 2,
    kSqlDecimal = 3,
    kSqlInteger = 4,
    kSqlSmallint = 5,
    kSqlFloat = 6,
    kSqlReal = 7,
    kSqlDouble = 8,
    kSqlDate = 9,
    kSqlTime = 10,
    kSqlTimestamp = 11,
    kSqlVarchar = 12,
    // Dates and times have two sets of codes, 9 to 11 from ODBC 2 and 91 to 93 from ODBC 3. A
    // driver may report either, so dbTypeOfSqlType maps both to the same types.
    kSqlTypeDate = 91,
    kSqlTypeTime = 92,
    kSqlTypeTimestamp = 93,
    kSqlLongVarchar = -1,
    kSqlBinary = -2,
    kSqlVarbinary = -3,
    kSqlLongVarbinary = -4,
    kSqlBigint = -5,
    kSqlTinyint = -6,
    kSqlBit = -7,
    kSqlWChar = -8,
    kSqlWVarchar = -9,
    kSqlWLongVarchar = -10,
    kSqlGuid = -11,
};

using Cells = std::vector<std::optional<std::string>>;

// Reads every row of the statement's result, `columns` cells each (fewer when the driver gives
// fewer).
bool readAll(Statement& stmt, std::size_t columns, std::vector<Cells>* rows,
             std::vector<Diagnostic>* why) {
    // Rows are appended to `rows` as they are read, so after a failure part way the ones already
    // read are still there; the result is complete only when true is returned.
    std::int16_t count = 0;
    if (!succeeded(stmt.numResultCols(&count))) {
        if (why) *why = stmt.diagnostics();
        return false;
    }
    // The count is raised to at least 0 before it becomes unsigned, as a negative one would turn
    // into a huge number and always lose to `columns`. With 17 cells asked for and 12 given by the
    // driver, n is 12 and the last five cells of each row stay null.
    const std::size_t n =
        std::min<std::size_t>(columns, std::size_t(std::max<std::int16_t>(0, count)));
    for (;;) {
        const Ret r = stmt.fetch();
        if (r == Ret::NoData) return true;
        if (!succeeded(r)) {
            if (why) *why = stmt.diagnostics();
            return false;
        }
        // The row has all `columns` cells even when the driver gives fewer, which is what lets the
        // readers below index a cell such as r[5] or r[12] directly.
        Cells cells(columns);
        // ODBC numbers result columns from 1, the cells from 0.
        for (std::size_t c = 0; c < n; ++c) {
            std::optional<std::u16string> text;
            if (!succeeded(stmt.getText(std::uint16_t(c + 1), &text))) {
                if (why) *why = stmt.diagnostics();
                return false;
            }
            // An SQL NULL leaves the cell without a value, so it stays distinct from an empty
            // text.
            if (text) cells[c] = com::Utf16ToUtf8(*text);
        }
        rows->push_back(std::move(cells));
    }
}

// Runs one catalog call on a new statement and reads its rows.
template <class Call>
bool catalog(Connection& connection, std::size_t columns, Call call, std::vector<Cells>* rows,
             std::vector<Diagnostic>* why) {
    // The statement lives only for this call: the rows are copied out as UTF-8 text before it
    // goes, and its diagnostics must be taken before then too. When no statement could be made,
    // the error is on the connection instead.
    auto stmt = connection.newStatement();
    if (!stmt) {
        if (why) *why = connection.diagnostics();
        return false;
    }
    if (!succeeded(call(*stmt))) {
        if (why) *why = stmt->diagnostics();
        return false;
    }
    return readAll(*stmt, columns, rows, why);
}

// A null cell and a column beyond the row both read as an empty text. Where null has a meaning of
// its own, as for a column's default or a type's literal prefix, the readers take the cell itself.
std::string text(const Cells& row, std::size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// No value for a null cell, a text that does not start with a number, or one beyond 64 bits;
// callers choose the fallback with value_or. What follows the digits is ignored: "10.5" gives 10.
std::optional<std::int64_t> number(const Cells& row, std::size_t column) {
    if (column >= row.size() || !row[column]) return std::nullopt;
    const std::string& s = *row[column];
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// Null and unreadable cells count as false, as does any text that is not a number.
bool truth(const Cells& row, std::size_t column) {
    return number(row, column).value_or(0) != 0;
}

std::u16string wide(const std::string& s) {
    return com::Utf8ToUtf16(s);
}

} // namespace

// The unsigned flag matters for the four integer types only. The readers use the wide varchar code
// when a driver gives no readable type code, so such types end in the default branch as text.
DBTYPE dbTypeOfSqlType(std::int16_t sqlType, bool isUnsigned) {
    switch (sqlType) {
    case kSqlNumeric:
    case kSqlDecimal:
        return DBTYPE_NUMERIC;
    case kSqlInteger:
        return isUnsigned ? DBTYPE_UI4 : DBTYPE_I4;
    case kSqlSmallint:
        return isUnsigned ? DBTYPE_UI2 : DBTYPE_I2;
    case kSqlTinyint:
        return isUnsigned ? DBTYPE_UI1 : DBTYPE_I1;
    case kSqlBigint:
        return isUnsigned ? DBTYPE_UI8 : DBTYPE_I8;
    case kSqlReal:
        return DBTYPE_R4;
    case kSqlFloat:
    case kSqlDouble:
        return DBTYPE_R8;
    case kSqlBit:
        return DBTYPE_BOOL;
    case kSqlBinary:
    case kSqlVarbinary:
    case kSqlLongVarbinary:
        return DBTYPE_BYTES;
    case kSqlDate:
    case kSqlTypeDate:
        return DBTYPE_DBDATE;
    case kSqlTime:
    case kSqlTypeTime:
        return DBTYPE_DBTIME;
    case kSqlTimestamp:
    case kSqlTypeTimestamp:
        return DBTYPE_DBTIMESTAMP;
    case kSqlGuid:
        return DBTYPE_GUID;
    default:
        return DBTYPE_WSTR; // character types and whatever a driver adds of its own
    }
}

// Decided by the type code alone: a varchar of a very large size is not long here.
bool isLongSqlType(std::int16_t sqlType) {
    return sqlType == kSqlLongVarchar || sqlType == kSqlWLongVarchar ||
           sqlType == kSqlLongVarbinary;
}

bool readTables(Connection& connection, const DriverProfile& profile,
                std::vector<CatalogTable>* out, std::vector<Diagnostic>* why) {
    out->clear();
    const bool withViews = !profile.viewsUnreadable;
    std::vector<Cells> rows;
    // The capture has to start before the catalog call and last until its first line is read
    // below, as the library writes its messages during the call.
    std::optional<StderrCapture> libraryMessages;
    if (profile.reportsOnStderr) libraryMessages.emplace();
    if (!catalog(
            connection, 4,
            [withViews](Statement& s) {
                return s.tables(u"", u"", u"", withViews ? u"TABLE,VIEW" : u"TABLE");
            },
            &rows, why))
        return false;
    // mdbtools lists no table of a file whose catalog it cannot read, and says why only there.
    if (const std::string reason = libraryMessages ? libraryMessages->firstLine() : "";
        !reason.empty()) {
        // The call itself succeeded, so the driver has no diagnostic to pass on; one is made from
        // the captured line, with ODBC's general error state HY000.
        if (why)
            *why = {{"HY000", 0, "The catalog of the database cannot be read: " + reason + "."}};
        return false;
    }
    for (const Cells& r : rows) {
        // A driver may list views whatever types were asked for (mdbtools does).
        if (!withViews && equalsIgnoringAsciiCase(text(r, 3), "VIEW")) continue;
        out->push_back({text(r, 0), text(r, 1), text(r, 2), text(r, 3)});
    }
    return true;
}

// Asks for 17 cells because the ordinal position, the last one used, is at index 16. A table that
// does not exist is no error here: it gives true and an empty list.
bool readColumns(Connection& connection, const CatalogTable& table, std::vector<CatalogColumn>* out,
                 std::vector<Diagnostic>* why) {
    out->clear();
    std::vector<Cells> rows;
    const std::u16string schema = wide(table.schema), name = wide(table.name);
    if (!catalog(
            connection, 17, [&](Statement& s) { return s.columns(u"", schema, name); }, &rows, why))
        return false;
    for (const Cells& r : rows) {
        // The driver took the name as a pattern: a request for "a_b" can also return the columns
        // of "axb", which are dropped here. The schema is compared only when the caller gave one.
        if (text(r, 2) != table.name || (!table.schema.empty() && text(r, 1) != table.schema))
            continue;
        CatalogColumn c;
        c.name = text(r, 3);
        c.sqlType = std::int16_t(number(r, 4).value_or(kSqlWVarchar));
        c.typeName = text(r, 5);
        c.size = number(r, 6).value_or(0);
        if (auto d = number(r, 8)) c.digits = std::int16_t(*d);
        // ODBC answers 0 for no nulls, 1 for nullable and 2 for unknown; unknown and missing
        // answers count as nullable.
        c.nullable = number(r, 10).value_or(1) != 0;
        c.defaultValue = r.size() > 12 ? r[12] : std::nullopt;
        // Without an ordinal from the driver the column takes the next place in the list: after
        // two kept columns it gets 3.
        c.ordinal = int(number(r, 16).value_or(std::int64_t(out->size() + 1)));
        out->push_back(std::move(c));
    }
    // Stable, so that columns with equal ordinals keep the driver's order.
    std::stable_sort(out->begin(), out->end(), [](const CatalogColumn& a, const CatalogColumn& b) {
        return a.ordinal < b.ordinal;
    });
    return true;
}

// Adds what the ODBC column listing does not tell, from PostgreSQL's own catalog. It reports no
// failure: when a step fails the columns keep the flags they had, as do columns the server's
// answer does not name.
void markServerColumns(Connection& connection, const DriverProfile& profile,
                       const CatalogTable& table, std::vector<CatalogColumn>* columns) {
    if (profile.kind != DriverKind::PostgreSql) return;
    auto stmt = connection.newStatement();
    if (!stmt) return;
    // The query compares the schema by equality, so an empty one would match nothing; the
    // session's current schema stands in for it. Both texts are bound by address and therefore
    // kept in locals that outlive the execution.
    const std::u16string schema =
        wide(table.schema.empty() ? defaultSchema(connection, profile) : table.schema);
    const std::u16string name = wide(table.name);
    // A numeric column's type modifier is -1 when it was declared without precision.
    if (!succeeded(stmt->prepare(u"SELECT a.attname, a.attidentity, a.attgenerated, "
                                 u"CASE WHEN a.atttypid = 'pg_catalog.numeric'::regtype "
                                 u"AND a.atttypmod < 0 THEN 'u' ELSE '' END "
                                 u"FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                 u"JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 u"WHERE n.nspname = ? AND c.relname = ? AND a.attnum > 0 "
                                 u"AND NOT a.attisdropped")) ||
        !succeeded(stmt->bindTextParameter(1, &schema)) ||
        !succeeded(stmt->bindTextParameter(2, &name)) || !succeeded(stmt->execute()))
        return;
    std::vector<Cells> rows;
    if (!readAll(*stmt, 4, &rows, nullptr)) return;
    for (const Cells& r : rows)
        for (CatalogColumn& c : *columns)
            if (c.name == text(r, 0)) {
                // attidentity is empty for an ordinary column, "a" for GENERATED ALWAYS and "d"
                // for BY DEFAULT. With "d" the column is an identity but not generated, so a value
                // may still be written to it.
                c.identity = !text(r, 1).empty();
                // An identity column GENERATED ALWAYS takes no value from us, as a generated one.
                c.generated = !text(r, 2).empty() || text(r, 1) == "a";
                // The query's CASE gives "u" for a plain numeric and an empty text for
                // numeric(10,2) or any other type.
                c.unboundedNumeric = !text(r, 3).empty();
            }
}

// The same test as in markServerColumns, put in the WHERE clause for callers that need only the
// names. An empty list can mean no such column, another kind of server or a failed query; the
// names come in no set order.
std::vector<std::string> unboundedNumericColumns(Connection& connection,
                                                 const DriverProfile& profile,
                                                 const CatalogTable& table) {
    if (profile.kind != DriverKind::PostgreSql) return {};
    auto stmt = connection.newStatement();
    if (!stmt) return {};
    const std::u16string schema =
        wide(table.schema.empty() ? defaultSchema(connection, profile) : table.schema);
    const std::u16string name = wide(table.name);
    if (!succeeded(stmt->prepare(u"SELECT a.attname "
                                 u"FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                 u"JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 u"WHERE n.nspname = ? AND c.relname = ? AND a.attnum > 0 "
                                 u"AND NOT a.attisdropped "
                                 u"AND a.atttypid = 'pg_catalog.numeric'::regtype "
                                 u"AND a.atttypmod < 0")) ||
        !succeeded(stmt->bindTextParameter(1, &schema)) ||
        !succeeded(stmt->bindTextParameter(2, &name)) || !succeeded(stmt->execute()))
        return {};
    std::vector<Cells> rows;
    if (!readAll(*stmt, 1, &rows, nullptr)) return {};
    std::vector<std::string> names;
    for (const Cells& r : rows)
        names.push_back(text(r, 0));
    return names;
}

// True with no columns means that no key is known, either because the table has none or because
// the driver is not asked; false is kept for a failed call.
bool readPrimaryKey(Connection& connection, const DriverProfile& profile, const CatalogTable& table,
                    CatalogPrimaryKey* out, std::vector<Diagnostic>* why) {
    *out = {};
    // A driver whose key call answers success without doing anything is never asked.
    if (profile.catalogStubs) return true;
    std::vector<Cells> rows;
    const std::u16string schema = wide(table.schema), name = wide(table.name);
    if (!catalog(
            connection, 6, [&](Statement& s) { return s.primaryKeys(u"", schema, name); }, &rows,
            why))
        return false;
    // The map puts the columns in key order whatever order the rows come in: rows (2, "b") and (1,
    // "a") give "a", "b". readIndexes compares by position and relies on this.
    std::map<std::int64_t, std::string> bySequence;
    for (const Cells& r : rows) {
        if (text(r, 2) != table.name) continue;
        bySequence[number(r, 4).value_or(std::int64_t(bySequence.size() + 1))] = text(r, 3);
        if (out->name.empty()) out->name = text(r, 5);
    }
    for (auto& [sequence, column] : bySequence)
        out->columns.push_back(column);
    // A key the driver leaves unnamed gets a fixed name, since readIndexes gives the key's name to
    // its index.
    if (!out->columns.empty() && out->name.empty()) out->name = kPrimaryKeyName;
    return true;
}

// `key` is what readPrimaryKey gave for the same table. When it has columns and the driver is
// asked, the list starts with exactly one index marked as the primary key, whether or not the
// driver listed it.
bool readIndexes(Connection& connection, const DriverProfile& profile, const CatalogTable& table,
                 const CatalogPrimaryKey& key, std::vector<CatalogIndex>* out,
                 std::vector<Diagnostic>* why) {
    out->clear();
    if (profile.catalogStubs) return true;
    std::vector<Cells> rows;
    const std::u16string schema = wide(table.schema), name = wide(table.name);
    if (!catalog(
            connection, 10, [&](Statement& s) { return s.statistics(u"", schema, name, false); },
            &rows, why))
        return false;
    for (const Cells& r : rows) {
        // Type 0 is the table's statistics row, not an index.
        if (text(r, 2) != table.name || number(r, 6).value_or(0) == 0 || !r[5]) continue;
        const std::string indexName = text(r, 5);
        // The driver gives a row per index column, so rows with the same index name are gathered
        // into one entry.
        auto it = std::find_if(out->begin(), out->end(),
                               [&](const CatalogIndex& i) { return i.name == indexName; });
        if (it == out->end()) {
            // The cell says "not unique", hence the negation: "0" makes a unique index.
            out->push_back({indexName, !truth(r, 3), false, {}});
            // The iterator is taken anew because push_back may have moved the vector's storage.
            it = out->end() - 1;
        }
        CatalogIndexColumn c;
        c.column = text(r, 8);
        c.ordinal = int(number(r, 7).value_or(std::int64_t(it->columns.size() + 1)));
        // The SQLite driver says "A" for descending columns too: its answer tells nothing.
        const std::string order = text(r, 9);
        // Without a usable answer `descending` is not set, so that unknown does not pass for
        // ascending.
        if (!profile.descendingReportedAscending && (order == "A" || order == "D"))
            c.descending = order == "D";
        it->columns.push_back(std::move(c));
    }
    // The columns have to be in order before the comparison with the key, which goes position by
    // position.
    for (CatalogIndex& index : *out)
        std::stable_sort(index.columns.begin(), index.columns.end(),
                         [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
    if (key.columns.empty()) return true;
    // The key's index is the unique one over exactly the key's columns; it takes the key's name,
    // so that consumers can match the two listings.
    auto isKeyIndex = [&](const CatalogIndex& index) {
        // The equal sizes checked first keep the indexing below in range. Order counts: a unique
        // index over (b, a) is not the index of a key (a, b).
        if (!index.unique || index.columns.size() != key.columns.size()) return false;
        for (std::size_t i = 0; i < key.columns.size(); ++i)
            if (index.columns[i].column != key.columns[i]) return false;
        return true;
    };
    // The index with the key's own name comes first, as several unique indexes can cover the same
    // columns. Only if there is none, or its columns differ, does the first index over the key's
    // columns take its place.
    auto it = std::find_if(out->begin(), out->end(),
                           [&](const CatalogIndex& i) { return i.name == key.name; });
    if (it == out->end() || !isKeyIndex(*it))
        it = std::find_if(out->begin(), out->end(), isKeyIndex);
    if (it == out->end()) {
        // The driver listed no index for the key, so one is made from the key itself, with
        // ordinals from 1 and the sort direction left unknown.
        CatalogIndex index{key.name, true, true, {}};
        for (std::size_t i = 0; i < key.columns.size(); ++i)
            index.columns.push_back({key.columns[i], int(i + 1), std::nullopt});
        out->insert(out->begin(), std::move(index));
    } else {
        it->primaryKey = true;
        it->name = key.name;
        // Brings the key's index to the front and keeps the order of the others: x, y, key, z
        // becomes key, x, y, z. The flag and the name are set before this, because afterwards `it`
        // points at another index.
        std::rotate(out->begin(), it, it + 1);
    }
    return true;
}

bool readTypes(Connection& connection, const DriverProfile& profile, std::vector<CatalogType>* out,
               std::vector<Diagnostic>* why) {
    out->clear();
    std::vector<Cells> rows;
    if (!catalog(
            connection, 15, [](Statement& s) { return s.typeInfo(); }, &rows, why))
        return false;
    // The DBTYPEs that already have their best match. A type that numbers rows itself is passed
    // over before the insert, so it neither becomes the best match nor uses up the place: an
    // ordinary type of the same DBTYPE listed later can still take it.
    std::set<DBTYPE> matched;
    auto add = [&](CatalogType t) {
        // A name listed again (psqlODBC gives int2 as SMALLINT and as TINYINT) is one type.
        for (const CatalogType& o : *out)
            if (equalsIgnoringAsciiCase(o.name, t.name)) return;
        // The first type of each DBTYPE is the driver's preferred one.
        t.bestMatch = !t.autoUnique && matched.insert(t.type).second;
        out->push_back(std::move(t));
    };
    for (const Cells& r : rows) {
        CatalogType t;
        t.name = text(r, 0);
        t.sqlType = std::int16_t(number(r, 1).value_or(kSqlWVarchar));
        t.isUnsigned = truth(r, 9);
        // Needs the unsigned flag read just above, though its cell comes later in the row; the row
        // is already in memory, so the reading order no longer matters.
        t.type = dbTypeOfSqlType(t.sqlType, t.isUnsigned);
        t.size = number(r, 2).value_or(0);
        // The prefix, the suffix and the creation parameters are copied as cells, so that null
        // from the driver stays null.
        t.literalPrefix = r[3];
        t.literalSuffix = r[4];
        t.createParams = r[5];
        t.nullable = number(r, 6).value_or(1) != 0;
        t.caseSensitive = truth(r, 7);
        t.searchable = number(r, 8).value_or(0);
        t.fixedPrecisionScale = truth(r, 10);
        t.autoUnique = truth(r, 11);
        t.localName = r[12];
        if (auto v = number(r, 13)) t.minimumScale = std::int16_t(*v);
        if (auto v = number(r, 14)) t.maximumScale = std::int16_t(*v);
        t.isLong = isLongSqlType(t.sqlType);
        // Long, text, binary and numeric types vary in length; what remains, such as integers,
        // dates and GUIDs, is fixed.
        t.isFixedLength = !t.isLong && t.type != DBTYPE_WSTR && t.type != DBTYPE_BYTES &&
                          t.type != DBTYPE_NUMERIC;
        // char(n) and binary(n) share their DBTYPE with the varying types, so the rule above
        // counts them as varying; only the SQL type code tells them apart.
        if (t.sqlType == kSqlChar || t.sqlType == kSqlWChar || t.sqlType == kSqlBinary)
            t.isFixedLength = true;
        add(std::move(t));
    }
    if (profile.kind == DriverKind::PostgreSql) {
        // The server numbers rows of these types itself; the driver lists neither.
        const struct {
            const char* name;
            DBTYPE type;
            std::int16_t sqlType;
            // Decimal digits, as ODBC counts the size of integers: 2147483647 has 10 and
            // 9223372036854775807 has 19.
            std::int64_t size;
        } serials[] = {{"serial", DBTYPE_I4, kSqlInteger, 10},
                       {"bigserial", DBTYPE_I8, kSqlBigint, 19}};
        for (const auto& s : serials) {
            CatalogType t;
            t.name = s.name;
            t.type = s.type;
            t.sqlType = s.sqlType;
            t.size = s.size;
            t.nullable = false;
            t.searchable = 3;
            // Keeps `add` from making serial the best match for DBTYPE_I4, which would give
            // ordinary integer columns a numbering of their own.
            t.autoUnique = true;
            t.isFixedLength = true;
            t.localName = s.name;
            add(std::move(t));
        }
    }
    return true;
}

// Queries the server on every call. Empty on other databases, and also when current_schema() is
// null because no schema of the search path exists; "public" is the answer only when the query
// fails or returns no row.
std::string defaultSchema(Connection& connection, const DriverProfile& profile) {
    if (profile.kind != DriverKind::PostgreSql) return {};
    std::vector<Cells> rows;
    if (!catalog(
            connection, 1, [](Statement& s) { return s.execDirect(u"SELECT current_schema()"); },
            &rows, nullptr) ||
        rows.empty())
        return "public";
    return text(rows.front(), 0);
}

// Tries the exact name, then the name in any ASCII case, then a split into schema and table. The
// whole name goes first so that a table whose own name contains a dot is found before the dot is
// taken as a separator.
bool resolveTable(Connection& connection, const DriverProfile& profile, const std::string& name,
                  CatalogTable* out, std::vector<Diagnostic>* why) {
    std::vector<CatalogTable> tables;
    if (!readTables(connection, profile, &tables, why)) return false;
    const std::string preferred = defaultSchema(connection, profile);
    auto pick = [&](auto matches) -> bool {
        const CatalogTable* found = nullptr;
        for (const CatalogTable& t : tables) {
            if (!matches(t)) continue;
            // The first match stays unless a later one lies in the preferred schema: with
            // sales.item listed before public.item and "public" preferred, "item" means
            // public.item. `out` is written only on a match.
            if (!found || (t.schema == preferred && found->schema != preferred)) found = &t;
        }
        if (found) *out = *found;
        return found != nullptr;
    };
    if (pick([&](const CatalogTable& t) { return t.name == name; })) return true;
    if (pick([&](const CatalogTable& t) { return equalsIgnoringAsciiCase(t.name, name); }))
        return true;
    // "schema.table": the first dot whose left side names a schema that holds the table.
    for (std::size_t dot = name.find('.'); dot != std::string::npos;
         dot = name.find('.', dot + 1)) {
        // Every dot is tried in turn: "x.y.z" is looked up as table "y.z" in schema "x", then as
        // table "z" in schema "x.y".
        const std::string schema = name.substr(0, dot), table = name.substr(dot + 1);
        if (pick([&](const CatalogTable& t) { return t.schema == schema && t.name == table; }))
            return true;
        if (pick([&](const CatalogTable& t) {
                return equalsIgnoringAsciiCase(t.schema, schema) &&
                       equalsIgnoringAsciiCase(t.name, table);
            }))
            return true;
    }
    // An empty diagnostic list with false means that no table matches; when the listing itself
    // failed, the driver's diagnostics are left in it.
    if (why) why->clear();
    return false;
}

// With "public" as the default, public.item is listed as "item" and sales.item as "sales.item". An
// unknown default gives the bare table name for every schema.
std::string listedName(const CatalogTable& table, const std::string& defaultSchemaName) {
    if (table.schema.empty() || table.schema == defaultSchemaName || defaultSchemaName.empty())
        return table.name;
    return table.schema + "." + table.name;
}

// A closing quote inside the name is doubled, so that it does not end the identifier: with double
// quotes on both sides, a"b becomes "a""b". Going byte by byte suits UTF-8 names, as no byte of a
// multi-byte character equals an ASCII quote. Without a quote character the name is returned
// unchanged.
std::string quoteName(const DriverProfile& profile, const std::string& name) {
    if (profile.quote == u'\0') return name;
    const char open = char(profile.quote);
    const char close = char(closingQuote(profile.quote));
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close) out += close;
    }
    out += close;
    return out;
}

// Each part is quoted by itself, so the dot between them stays a separator while a dot within a
// name does not. For a driver without a quote character the schema is left out.
std::string qualifiedName(const DriverProfile& profile, const CatalogTable& table) {
    if (table.schema.empty() || profile.quote == u'\0') return quoteName(profile, table.name);
    return quoteName(profile, table.schema) + "." + quoteName(profile, table.name);
}

} // namespace dbprov::odbc
