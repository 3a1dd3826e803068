// A property test of the read and the write-back on PostgreSQL: random tables (an integer key, or
// a composite key whose second column is text, a date, a timestamp or a double) of random column
// types, filled with random values among which are the edges of the server's types: NaN and the
// infinities, infinite dates and timestamps, dates before the common era and after 9999, extreme
// integers, negative zero, empty, quoted and non-ASCII texts. Each case checks that
// - the grid read from the table and appended whole to an empty table of the same columns makes
//   the same rows (every value is read as the server holds it and written back as it was read);
// - a write-back without edits rewrites no row (every row keeps its version);
// - random edits, deletes and appends made through the engine and the same changes made with SQL
//   give the same rows.
// KELVO_PROPERTY_SEED and KELVO_PROPERTY_CASES choose the run; a failure prints its case's seed.
// Skips without the PostgreSQL test cluster.
#include "oledb/CqVanduOleDbEngine.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/write_back_model.h"

#include "platform/dbprov/data_link_file.h"

#include <QTemporaryDir>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Engine = CqVanduOleDbEngine;
using enginetest::Rows;

namespace {

// One value as both sides write it: the SQL literal of the direct statements and the cell the
// grid is given. A null literal is NULL (an empty cell).
struct Value {
    // The default stands for SQL NULL. It is told apart from a text by its missing quotes: the
    // word NULL as a text would be written 'NULL' by `quoted`, so `makeRow` can test for this
    // exact string.
    std::string literal = "NULL";
    QRb cell = QRb::fromChain(adads_newrb(RTVOID));
};

enum class Kind { Int4, Int8, Float8, Float4, Numeric, Text, Varchar, Bool, Date, Stamp, StampTz };

struct Column {
    std::string name;
    Kind kind;
};

struct TypeInfo {
    Kind kind;
    const char* sql;
};

// `makeTable` draws column types from this table and `sqlOf` looks them up in it. A new Kind needs
// a row here and a case in `Random::value`; without the row it is never drawn for an extra column.
const TypeInfo kTypes[] = {
    {Kind::Int4, "integer"},
    {Kind::Int8, "bigint"},
    {Kind::Float8, "double precision"},
    {Kind::Float4, "real"},
    {Kind::Numeric, "numeric(14,3)"},
    {Kind::Text, "text"},
    {Kind::Varchar, "varchar(12)"},
    {Kind::Bool, "boolean"},
    {Kind::Date, "date"},
    {Kind::Stamp, "timestamp"},
    {Kind::StampTz, "timestamptz"},
};

const char* sqlOf(Kind kind) {
    for (const TypeInfo& t : kTypes)
        if (t.kind == kind) return t.sql;
    // Reached only for a Kind that has no row in `kTypes`.
    return "text";
}

// Doubles each single quote, so O'Brien becomes 'O''Brien'. Backslashes pass unchanged, which is
// right for PostgreSQL as long as standard_conforming_strings is on.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Both sides get the same characters. Numerics, dates and timestamps come through here too, so the
// server parses the literal while the engine has to bring a text cell to the column's type.
Value textValue(const std::string& text) {
    return {quoted(text), QRb(text)};
}

// Writes the literal with 17 significant digits, enough for a double to survive the trip through
// text: 0.1 becomes 0.10000000000000001. NaN and the infinities are spelled as PostgreSQL prints
// them, and negative zero keeps its sign as -0.
Value realValue(double d) {
    char buffer[40];
    if (std::isnan(d))
        std::snprintf(buffer, sizeof buffer, "NaN");
    else if (std::isinf(d))
        std::snprintf(buffer, sizeof buffer, "%s", d < 0 ? "-Infinity" : "Infinity");
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return {quoted(buffer), QRb(d)};
}

// The single source of chance in a case. The order of the draws is part of what a seed means:
// adding, removing or moving a draw changes the table and edits that a given seed produces.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_gen(seed) {}
    // Both ends of the distribution are inclusive, so the result lies in 0 to n - 1, and n must be
    // at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(int(N))];
    }

    // A value of the kind; NULL now and then.
    Value value(Kind kind) {
        // The default Value is SQL NULL with an empty cell. This happens for any kind, so a caller
        // filling a key column has to draw again.
        if (chance(12)) return {};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        switch (kind) {
        case Kind::Int4: {
            static const long long edges[] = {0, 1, -1, 2147483647, -2147483648LL};
            // An edge in 40 of 100 draws, otherwise a number from -100000 to 100000.
            const long long v = chance(40) ? pick(edges) : below(200001) - 100000;
            return {quoted(std::to_string(v)), QRb(v)};
        }
        case Kind::Int8: {
            // Besides the limits of the type, 9007199254740993 is 2^53 + 1, the first positive
            // integer a double cannot hold. A path through a double would turn it into
            // 9007199254740992 and show up as a changed row.
            static const long long edges[] = {0, std::numeric_limits<long long>::max(),
                                              std::numeric_limits<long long>::min(),
                                              9007199254740993LL};
            const long long v = chance(50) ? pick(edges) : below(2000001) - 1000000;
            return {quoted(std::to_string(v)), QRb(v)};
        }
        case Kind::Float8: {
            // 5e-324 is the smallest positive double, and 1e308 lies close to the largest.
            static const double edges[] = {0.5,  -1.25, 1e308, -1e-300, 5e-324, 0.1,
                                           -0.0, 1e15,  nan,   inf,     -inf,   123456.789};
            return realValue(pick(edges));
        }
        case Kind::Float4: {
            // The finite values stay within the range of real, which ends near 3.4e38; the 1e308
            // of the double list would be refused by the server.
            static const double edges[] = {0.5, -1.25, 0.1, 1e30, -0.0, nan, inf, -inf, 3.0};
            return realValue(pick(edges));
        }
        case Kind::Numeric: {
            // numeric(14,3) leaves eleven digits before the point, so 99999999999.999 is its
            // largest value. Finite values carry three decimals because the column stores them at
            // that scale.
            static const char* edges[] = {"12.500", "-0.001", "99999999999.999",
                                          "0.000",  "NaN",    "7.000"};
            return textValue(pick(edges));
        }
        case Kind::Text: {
            // The empty text must stay distinct from NULL, and the texts that look like numbers,
            // dates or special values must come back as plain text, with the spaces around 7 kept.
            static const char* texts[] = {"",       "a",   "O'Brien \"q\"", "line\r\nnext",
                                          "é€ü",    " 7 ", "x\tz",          "back\\slash",
                                          "1.#INF", "NaN", "infinity",      "2024-02-29"};
            // One letter repeated 300 to 799 times, to take long values through the read and the
            // write as well.
            if (chance(8)) return textValue(std::string(300 + below(500), char('a' + below(26))));
            return textValue(pick(texts));
        }
        case Kind::Varchar: {
            // The fourth text has exactly the twelve characters the column allows. The server
            // counts characters, not bytes, so the non-ASCII text takes 5 of the 12.
            static const char* texts[] = {"", "b", "Grüße", "12 chars max", "-infinity"};
            return textValue(pick(texts));
        }
        case Kind::Bool: {
            const bool yes = chance(50);
            // The server gets the bare keyword, the grid an integer 1 or 0.
            return {yes ? "true" : "false", QRb(static_cast<long long>(yes))};
        }
        case Kind::Date: {
            static const char* dates[] = {"2024-02-29",    "0001-01-01", "0044-03-15 BC",
                                          "4713-01-01 BC", "infinity",   "-infinity",
                                          "12345-06-07",   "1999-12-31"};
            return textValue(pick(dates));
        }
        case Kind::Stamp: {
            // The first value uses all six fractional digits a PostgreSQL timestamp can store, so
            // a loss of precision on the way shows as a difference.
            static const char* stamps[] = {"2024-01-02 03:04:05.123456",
                                           "1999-12-31 23:59:59",
                                           "0044-03-15 12:30:00.5 BC",
                                           "infinity",
                                           "-infinity",
                                           "12345-06-07 01:02:03",
                                           "2000-02-29 00:00:00"};
            return textValue(pick(stamps));
        }
        case Kind::StampTz: {
            // The first value is 21:34:05.25 UTC of the day before. The last has no offset and is
            // read in the session's time zone, so the engine's session and the direct one must
            // have the same zone for the results to agree.
            static const char* stamps[] = {"2024-01-02 03:04:05.25+05:30",
                                           "1999-12-31 23:59:59+00",
                                           "0044-03-15 12:30:00+00 BC",
                                           "infinity",
                                           "-infinity",
                                           "2024-06-30 12:00:00"};
            return textValue(pick(stamps));
        }
        }
        return {};
    }

private:
    std::mt19937_64 m_gen;
};

struct Table {
    std::vector<Column> columns; // the key columns first
    size_t keyCount = 1;

    // Returns a batch of two statements, the drop first, so a table left by an earlier case is no
    // obstacle. A one-key table gives for instance "k1 integer NOT NULL, c0 text, PRIMARY
    // KEY(k1)".
    std::string create(const std::string& name) const {
        std::string sql = "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name + "(";
        for (size_t c = 0; c < columns.size(); ++c)
            sql += (c ? ", " : "") + columns[c].name + " " + sqlOf(columns[c].kind) +
                   (c < keyCount ? " NOT NULL" : "");
        sql += ", PRIMARY KEY(";
        for (size_t k = 0; k < keyCount; ++k)
            sql += (k ? ", " : "") + columns[k].name;
        return sql + "))";
    }
    // Every row, each value in the server's text, in key order.
    std::string dump(const std::string& name) const {
        // The casts make the server spell every value, so two tables are compared without any
        // client conversion of numbers or dates. The key is unique, which fixes the row order and
        // lets equal tables give equal Rows.
        std::string sql = "SELECT ";
        for (size_t c = 0; c < columns.size(); ++c)
            sql += (c ? ", " : "") + columns[c].name + "::text";
        sql += " FROM " + name + " ORDER BY ";
        for (size_t k = 0; k < keyCount; ++k)
            sql += (k ? ", " : "") + columns[k].name;
        return sql;
    }
    // Plain equality is enough because `makeRow` never leaves NULL in a key. It also finds a NaN
    // key, since PostgreSQL treats NaN as equal to NaN.
    std::string keyWhere(const std::vector<Value>& row) const {
        std::string w;
        for (size_t k = 0; k < keyCount; ++k)
            w += (k ? " AND " : "") + columns[k].name + " = " + row[k].literal;
        return w;
    }
};

// k1 is there in every table, and the caller gives each row its own, so a random k2 may repeat
// without breaking the primary key.
Table makeTable(Random& rnd) {
    Table t;
    t.columns.push_back({"k1", Kind::Int4});
    static const Kind secondKeys[] = {Kind::Text, Kind::Date, Kind::Stamp, Kind::Float8};
    if (rnd.chance(50)) {
        t.columns.push_back({"k2", rnd.pick(secondKeys)});
        t.keyCount = 2;
    }
    // One to five columns outside the key, so an update always has a column to change.
    const int extra = 1 + rnd.below(5);
    for (int c = 0; c < extra; ++c)
        t.columns.push_back({"c" + std::to_string(c), rnd.pick(kTypes).kind});
    return t;
}

// A row with the key k1 (and a random second key cell, never NULL).
std::vector<Value> makeRow(Random& rnd, const Table& t, long long k1) {
    // k1 comes from the caller, who must keep it unique within the table.
    std::vector<Value> row{{quoted(std::to_string(k1)), QRb(k1)}};
    for (size_t c = 1; c < t.columns.size(); ++c) {
        Value v = rnd.value(t.columns[c].kind);
        // Key columns are NOT NULL, so a NULL is drawn again until a value comes. Other columns
        // keep theirs.
        while (c < t.keyCount && v.literal == "NULL")
            v = rnd.value(t.columns[c].kind);
        row.push_back(v);
    }
    return row;
}

// No column list is given, so the row must hold one value for each column in the order of
// `Table::columns`.
std::string insertSql(const std::string& table, const std::vector<Value>& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t c = 0; c < row.size(); ++c)
        sql += (c ? ", " : "") + row[c].literal;
    return sql + ")";
}

// One case on three tables of the same shape: prop_a is read and written back by the engine,
// prop_b receives the unedited grid, and prop_c gets the edits as SQL. The case owns neither the
// connection nor the data source, and `why` is written only on failure.
struct Case {
    enginetest::DirectOdbc& direct;
    IUnknown* ds;
    std::string* why;

    // Returns false whatever the text, so a check can end `run` in one statement.
    bool fail(const std::string& text) {
        *why = text + "\nmessages: " + ::testing::PrintToString(enginetest::Messages::all());
        return false;
    }

    bool run(std::uint64_t seed) {
        Random rnd(seed);
        const Table t = makeTable(rnd);
        direct.exec(t.create("prop_a") + ";" + t.create("prop_b") + ";" + t.create("prop_c"));
        std::vector<std::vector<Value>> rows;
        // Zero to five rows; the empty table is a case of its own for the read and the append.
        const int n = rnd.below(6);
        for (int r = 0; r < n; ++r) {
            // Starting keys are 1, 4, 7, 10 and 13, well below the 1000 and 1001 of the appended
            // rows.
            rows.push_back(makeRow(rnd, t, r * 3 + 1));
            direct.exec(insertSql("prop_a", rows.back()) + ";" + insertSql("prop_c", rows.back()));
        }
        const Rows start = direct.query(t.dump("prop_a"));
        // A refused insert is reported by `exec` but does not stop the case, so the count is
        // checked before later comparisons rely on it.
        if (start.size() != rows.size()) return fail("the starting rows were not all stored");

        QRbl data, columns;
        enginetest::Messages messages;
        if (!Engine::GetTable(&data, &columns, ds, "prop_a", nullptr, 0))
            return fail("the table could not be read");
        // A successful return is not taken as proof that each field was read; a message about a
        // single field fails the case too.
        if (messages.hasPrefix("Could not get field")) return fail("a field could not be read");
        if (!Engine::PrepareColumnForWrite(&columns, false))
            return fail("the columns could not be prepared");

        // Read as held: the grid appended to an empty table makes the same rows.
        QRbl copy = data;
        // A copy is handed over because the edits further down start from `data`.
        if (!Engine::UpdateTable(&copy, columns, ds, "prop_b", 0, nullptr, nullptr, 0))
            return fail("the grid could not be appended to an empty table");
        if (const Rows copied = direct.query(t.dump("prop_b")); copied != start)
            return fail("read and appended: " + ::testing::PrintToString(copied) +
                        "\nheld: " + ::testing::PrintToString(start));

        // Changes: updates of non-key cells, deletes, appends; the same as SQL on prop_c.
        const bool edits = rnd.chance(70);
        // Collected while the grid is edited and run on prop_c only after the engine's write-back
        // has succeeded.
        std::vector<std::string> statements;
        if (edits) {
            // Deletions are only marked in the first loop. Taking a row out at once would shift
            // the later ones, and grid row r would no longer be rows[r]. That match also needs the
            // read to return the rows in the order they were inserted.
            std::vector<bool> deleted(rows.size(), false);
            for (size_t r = 0; r < rows.size(); ++r) {
                // 0 deletes the row, 1 changes one cell, and 2 and 3 leave it alone.
                const int what = rnd.below(4);
                if (what == 0) {
                    deleted[r] = true;
                    statements.push_back("DELETE FROM prop_c WHERE " + t.keyWhere(rows[r]));
                } else if (what == 1 && t.columns.size() > t.keyCount) {
                    // Skips the key columns: with two keys and five columns the result is 2 +
                    // 0..2, so column 2, 3 or 4.
                    const size_t c =
                        t.keyCount + size_t(rnd.below(int(t.columns.size() - t.keyCount)));
                    const Value v = rnd.value(t.columns[c].kind);
                    QRb line = data.getat(int(r));
                    line.setat(v.cell, int(c));
                    data.setat(int(r), line);
                    statements.push_back("UPDATE prop_c SET " + t.columns[c].name + " = " +
                                         v.literal + " WHERE " + t.keyWhere(rows[r]));
                }
            }
            // Goes from the last row to the first so that a removal does not move rows still to be
            // visited. With rows 1 and 3 marked, 3 goes first and 1 is still in place. The
            // decrement inside the condition lets the unsigned index stop after 0.
            for (size_t r = rows.size(); r-- > 0;)
                if (deleted[r]) data.delat(int(r));
            const int appended = rnd.below(3);
            for (int a = 0; a < appended; ++a) {
                const std::vector<Value> row = makeRow(rnd, t, 1000 + a);
                QRb line;
                for (const Value& v : row)
                    line.append(v.cell);
                data.append(line);
                statements.push_back(insertSql("prop_c", row));
            }
        }

        // xmin is the transaction that created the current row version. An UPDATE makes a new
        // version even when it sets the same values, so this shows rewrites that the value dump
        // cannot.
        const std::string versions = "SELECT xmin::text FROM prop_a ORDER BY k1";
        const Rows versionsBefore = direct.query(versions);
        // From here a failure should list only what the write-back reported.
        messages.clear();
        // Rows taken out of the grid have to disappear from prop_a to match the DELETEs on prop_c,
        // hence this mode instead of the 0 used for the append.
        if (!Engine::UpdateTable(&data, columns, ds, "prop_a", Engine::eUpdateDeleteUnmatched,
                                 nullptr, nullptr, 0))
            return fail("the write-back failed");
        // Without edits there is no SQL to compare with, so prop_a is held against its own state
        // before the write: first the values, then the row versions.
        if (!edits) {
            if (direct.query(t.dump("prop_a")) != start)
                return fail("a write-back without edits changed values");
            if (direct.query(versions) != versionsBefore)
                return fail("a write-back without edits rewrote rows");
            return true;
        }
        for (const std::string& s : statements)
            direct.exec(s);
        const Rows mine = direct.query(t.dump("prop_a")), theirs = direct.query(t.dump("prop_c"));
        if (mine != theirs)
            return fail(t.create("t") + "\nengine: " + ::testing::PrintToString(mine) +
                        "\nSQL: " + ::testing::PrintToString(theirs));
        return true;
    }
};

// An unset or empty variable gives the fallback. Text that does not start with a number reads as
// 0, which as a case count runs nothing.
std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

} // namespace

TEST(PostgresWriteBackProperty, EngineAndSqlAgreeOnRandomTablesWithEdgeValues) {
    enginetest::PostgresServer server;
    if (!server.available()) GTEST_SKIP() << server.reason();
    enginetest::DirectOdbc direct(server.directConnection());
    ASSERT_TRUE(direct);
    enginetest::EngineSource source(server.engineConnection());
    const std::uint64_t seed = setting("KELVO_PROPERTY_SEED", 20261224);
    const std::uint64_t cases = setting("KELVO_PROPERTY_CASES", 150);
    int failures = 0;
    // Case n has the seed `seed + n`, so a failing one is repeated alone by passing that sum as
    // the seed with a count of 1. The loop gives up after five failures to keep the output short.
    for (std::uint64_t n = 0; n < cases && failures < 5; ++n) {
        std::string why;
        Case c{direct, source.ds(), &why};
        if (!c.run(seed + n)) {
            ++failures;
            ADD_FAILURE() << "case seed " << seed + n
                          << " (rerun with KELVO_PROPERTY_SEED=" << seed + n
                          << " KELVO_PROPERTY_CASES=1): " << why;
        }
    }
    direct.exec("DROP TABLE IF EXISTS prop_a, prop_b, prop_c");
    source.close();
}

namespace {

// The PostgreSQL side of the grid's property test: two tables of the test process's own name,
// dropped before each case, reached by the grid through a data link file.
class PostgresDb : public wbmodel::Db {
public:
    // Opens two sessions and writes the link file. Nothing is reported here; a failed step shows
    // in `ready`.
    PostgresDb(const enginetest::PostgresServer& server, const std::string& folder)
        : m_direct(connect(server.directConnection())),
          m_holder(connect(server.directConnection())), m_link(folder + "/pg.udl"),
          m_suffix(std::to_string(::getpid())) {
        std::string error;
        m_linked = dbprov::writeDataLinkFile(m_link, server.engineConnection(),
                                             dbprov::kCreateAlways, &error);
    }
    ~PostgresDb() override {
        // The thread must be joined before its member is destroyed, or the program terminates.
        // Joining first also ends the held transaction, whose locks could otherwise block the
        // DROP.
        ended();
        std::string ignored;
        exec("DROP TABLE IF EXISTS " + table() + ", " + otherTable(), &ignored);
    }
    // The test asserts this before it starts a case, since the statement methods dereference the
    // connections without checking them.
    bool ready() const { return m_linked && m_direct && m_holder; }

    std::string sqlType(wbmodel::Ty ty) const override {
        switch (ty) {
        case wbmodel::Ty::Int:
            return "bigint";
        case wbmodel::Ty::Real:
            return "double precision";
        case wbmodel::Ty::Blob:
            return "bytea";
        case wbmodel::Ty::Bool:
            return "boolean";
        case wbmodel::Ty::Date:
            return "date";
        default:
            return "text";
        }
    }
    std::string literal(const wbmodel::Val& v) const override {
        using wbmodel::Val;
        switch (v.kind) {
        case Val::Text:
            return quoted(v.s);
        case Val::Blob: {
            // The first two characters and the closing quote are cut off: x'0AFF' has 7
            // characters, substr(2, 4) gives 0AFF, and the literal becomes '\x0AFF'::bytea.
            std::string hex = v.str(); // x'..'
            return "'\\x" + hex.substr(2, hex.size() - 3) + "'::bytea";
        }
        // The quotes matter for negative zero: '-0'::float8 keeps the sign, while a bare -0 is an
        // integer expression and gives 0.
        case Val::Real: {
            char b[40];
            std::snprintf(b, sizeof b, "%.17g", v.r);
            return std::string("'") + b + "'::float8";
        }
        // A quoted literal takes the type of its column, whereas PostgreSQL refuses a bare 1 for a
        // boolean.
        case Val::Int:
            return quoted(v.str()); // a boolean column takes '0' and '1' too
        default:
            return v.str();
        }
    }
    bool boolsAndDates() const override { return true; }
    // An UPDATE in PostgreSQL stores a new row version, so a read without ORDER BY can return the
    // row at another place.
    bool updatesMoveRows() const override { return true; }
    bool exec(const std::string& sql, std::string* why) override {
        return run(*m_direct, sql, why);
    }
    // Appends to `out` without clearing it. Each cell comes back with a leading mark, N for NULL
    // and V before a value, so NULL gives "N", an empty text "V" and the text N "VN". The table
    // needs a column named id for the order.
    bool rows(const std::string& table, const std::vector<wbmodel::Col>& cols,
              std::vector<wbmodel::Row>* out, std::string* why) override {
        using wbmodel::Val;
        std::string sql = "SELECT ";
        for (size_t c = 0; c < cols.size(); ++c)
            sql += (c ? ", " : "") + std::string("CASE WHEN ") + cols[c].name +
                   " IS NULL THEN 'N' ELSE 'V' || " + cols[c].name + "::text END";
        sql += " FROM " + table + " ORDER BY id";
        auto stmt = m_direct->newStatement();
        if (!dbprov::odbc::succeeded(stmt->execDirect(com::Utf8ToUtf16(sql)))) {
            const auto d = stmt->diagnostics();
            *why = sql + ": " + (d.empty() ? "" : d.front().message);
            return false;
        }
        while (dbprov::odbc::succeeded(stmt->fetch())) {
            wbmodel::Row row;
            for (size_t c = 0; c < cols.size(); ++c) {
                std::optional<std::u16string> v;
                stmt->getText(std::uint16_t(c + 1), &v);
                const std::string text = v ? com::Utf16ToUtf8(*v) : "N";
                if (text == "N") {
                    row.push_back(Val());
                    continue;
                }
                const std::string s = text.substr(1);
                switch (cols[c].ty) {
                case wbmodel::Ty::Int:
                    row.push_back(Val::integer(std::strtoll(s.c_str(), nullptr, 10)));
                    break;
                case wbmodel::Ty::Real:
                    row.push_back(Val::real(std::strtod(s.c_str(), nullptr)));
                    break;
                case wbmodel::Ty::Bool:
                    // The text form of a boolean is true or false; it becomes the integer 1 or 0.
                    row.push_back(Val::integer(s == "true" ? 1 : 0));
                    break;
                case wbmodel::Ty::Blob: {
                    // Skips the leading \x and takes two hex digits at a time: \x0aff gives the
                    // bytes 0a and ff, and an empty value, just \x, gives none.
                    std::string bytes;
                    for (size_t k = 2; k + 1 < s.size(); k += 2)
                        bytes += char(std::stoi(s.substr(k, 2), nullptr, 16));
                    row.push_back(Val::text(bytes, Val::Blob));
                    break;
                }
                default:
                    row.push_back(Val::text(s));
                }
            }
            out->push_back(row);
        }
        return true;
    }
    // The names come in alphabetical order, not in the table's own. A table that does not exist
    // gives an empty list and still returns true.
    bool columnNames(const std::string& table, std::vector<std::string>* out,
                     std::string* why) override {
        const std::string sql = "SELECT column_name FROM information_schema.columns WHERE "
                                "table_name = '" +
                                table + "' ORDER BY column_name";
        auto stmt = m_direct->newStatement();
        if (!dbprov::odbc::succeeded(stmt->execDirect(com::Utf8ToUtf16(sql)))) {
            const auto d = stmt->diagnostics();
            *why = sql + ": " + (d.empty() ? "" : d.front().message);
            return false;
        }
        while (dbprov::odbc::succeeded(stmt->fetch())) {
            std::optional<std::u16string> v;
            stmt->getText(1, &v);
            out->push_back(v ? com::Utf16ToUtf8(*v) : "");
        }
        return true;
    }
    std::string document() const override { return m_link; }
    std::string table() const override { return "wbp_t_" + m_suffix; }
    std::string otherTable() const override { return "wbp_e_" + m_suffix; }
    void fresh() override {
        // An open transaction of `m_holder` may hold a lock on the tables, and the DROP would wait
        // for it.
        ended();
        std::string ignored;
        exec("DROP TABLE IF EXISTS " + table() + ", " + otherTable(), &ignored);
    }
    // Leaves `sql` uncommitted on the second session and returns while its locks are held. A
    // thread ends the transaction 300 ms later, so a write begun meanwhile has something to wait
    // for. Call `ended` before holding again: assigning to a thread that is still joinable
    // terminates the program.
    bool holdThenEnd(const std::string& sql, bool commit, std::string* why) override {
        if (!run(*m_holder, "BEGIN", why) || !run(*m_holder, sql, why)) return false;
        m_ender = std::thread([this, commit] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string ignored;
            run(*m_holder, commit ? "COMMIT" : "ROLLBACK", &ignored);
        });
        return true;
    }
    // Waits until the held transaction has been ended; does nothing when none was started or it
    // was already joined.
    void ended() override {
        if (m_ender.joinable()) m_ender.join();
    }

private:
    static std::unique_ptr<dbprov::odbc::Connection> connect(const std::string& text) {
        std::vector<dbprov::odbc::Diagnostic> why;
        return dbprov::odbc::Connection::connect(com::Utf8ToUtf16(text), &why);
    }
    static bool run(dbprov::odbc::Connection& connection, const std::string& sql,
                    std::string* why) {
        auto stmt = connection.newStatement();
        const auto r = stmt->execDirect(com::Utf8ToUtf16(sql));
        // ODBC answers NoData when an UPDATE or DELETE touches no row, which is no error here.
        if (dbprov::odbc::succeeded(r) || r == dbprov::odbc::Ret::NoData) return true;
        const auto d = stmt->diagnostics();
        *why = sql + ": " + (d.empty() ? "" : d.front().message);
        return false;
    }

    // Two sessions are needed because a transaction is not blocked by its own locks. While the
    // thread runs, `m_holder` belongs to it.
    std::unique_ptr<dbprov::odbc::Connection> m_direct, m_holder;
    std::string m_link, m_suffix;
    bool m_linked = false;
    std::thread m_ender;
};

// The faults known to be open, switched off in the fixed set (KELVO_PROPERTY_ALL=1 and
// KELVO_PROPERTY_ON draw them).
wbmodel::OpenFaults openFaults() {
    // No member is set here, so `drawnAfterAll` receives the defaults of OpenFaults.
    wbmodel::OpenFaults off;
    return wbmodel::drawnAfterAll(off);
}

} // namespace

// Write Data as a script drives it on the test cluster, with another session's committed
// changes and an uncommitted one that ends while the write waits (LockWaitSeconds 5): the table
// ends as the model of the write's rules says.
TEST(PostgresWriteBackProperty, ScriptedGridShapesOptionsPutsAndOutsideChangesWriteAsTheModelSays) {
    enginetest::PostgresServer server;
    if (!server.available()) GTEST_SKIP() << server.reason();
    // Declared before `db` so that the folder with the link file outlives it.
    QTemporaryDir folder;
    PostgresDb db(server, folder.path().toStdString());
    ASSERT_TRUE(db.ready());
    wbmodel::Program program;
    ASSERT_TRUE(program.started());
    // Far longer than the 300 ms after which `holdThenEnd` ends its transaction, so the wait is
    // meant to finish through the COMMIT or ROLLBACK and not by running out.
    program.setLockWaitSeconds(5);
    // The same two variables steer the test above, so repeating a single seed calls for a test
    // filter as well. Only the fallbacks differ.
    wbmodel::runCases(program, db, wbmodel::setting("KELVO_PROPERTY_SEED", 20261225),
                      wbmodel::setting("KELVO_PROPERTY_CASES", 30), openFaults());
}
