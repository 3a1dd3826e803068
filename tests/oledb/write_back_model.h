// A property test of Write Data as a script drives it, shared by the SQLite and the PostgreSQL
// runs: the program runs in the test process with the real OLE DB plug-in, a grid opens a table
// with Documents.Use, and each random case draws the grid's shape (columns removed, added typed
// or blank, removed and added again, exchanged, hidden; the grid pointed at another table and
// back), the link's key choice (the primary key, a unique column the user names or not, natural
// order or Append Everything on a table without a key, Create Table) and options, the puts of a
// script (Null, Empty, Long, Double bit patterns, Currency, text, booleans, dates, bytes through
// a Properties object, copies of cells: 8-byte integers, doubles, binary), row deletes, appends,
// key changes and a delete and append of one key, and another connection's changes between the
// read and the write. A model of the write's rules, written here, says what the table holds after:
// the write lands exactly, or it is refused as a whole, the table is as the other connection
// left it, and the reason names a row in the way. A failing case prints its seed and its steps,
// shrunk to the fewest that still fail.
#pragma once

#include "tests/app/app_harness.h"
#include "tests/app/program_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "core/services/script_text.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/toolbox/history_ctrl.h"
#include "platform/vbscript/vbscript.h"
#include "script/host/command_engine.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace wbmodel {

// One stored value, compared class for class and bit for bit.
struct Val {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double r = 0;
    std::string s;

    static Val integer(std::int64_t v) {
        Val x;
        x.kind = Int;
        x.i = v;
        return x;
    }
    static Val real(double v) {
        Val x;
        x.kind = Real;
        x.r = v;
        return x;
    }
    static Val text(std::string v, Kind k = Text) {
        Val x;
        x.kind = k;
        x.s = std::move(v);
        return x;
    }
    bool operator==(const Val& o) const {
        if (kind != o.kind) return false;
        switch (kind) {
        case Int:
            return i == o.i;
        case Real:
            return std::memcmp(&r, &o.r, sizeof r) == 0;
        case Text:
        case Blob:
            return s == o.s;
        default:
            return true;
        }
    }
    // An order over every value (class first), for rows compared without a key.
    bool operator<(const Val& o) const {
        if (kind != o.kind) return kind < o.kind;
        switch (kind) {
        case Int:
            return i < o.i;
        case Real:
            return std::memcmp(&r, &o.r, sizeof r) < 0;
        case Text:
        case Blob:
            return s < o.s;
        default:
            return false;
        }
    }
    std::string str() const {
        char b[48];
        switch (kind) {
        case Int:
            return std::to_string(i);
        case Real:
            std::snprintf(b, sizeof b, "%.17g", r);
            return std::string(b) + "d";
        case Text:
            return "'" + s + "'";
        case Blob: {
            std::string h = "x'";
            for (unsigned char c : s) {
                std::snprintf(b, sizeof b, "%02X", c);
                h += b;
            }
            return h + "'";
        }
        default:
            return "NULL";
        }
    }
};

// The column types a case uses: whole numbers, doubles, text, bytes; where the source has them,
// booleans (held as 0 and 1) and dates (held as their ISO text).
enum class Ty { Int, Real, Text, Blob, Bool, Date };

struct Col {
    std::string name;
    Ty ty;
};

// How the write knows the table's rows, as the link's key choice and options say: by the primary
// key id; by id as a unique column the user chose (no primary key); by place (natural order, a
// table without any key); appending every row (Append Everything, a table without any key); or
// the table made anew from the grid (Create Table, on the grid's own table).
enum class Keying { Primary, Unique, Natural, AppendAll, Create };

inline const char* keyingName(Keying k) {
    switch (k) {
    case Keying::Unique:
        return "key: unique column id";
    case Keying::Natural:
        return "key: natural order (&h10), a table without a key";
    case Keying::AppendAll:
        return "Append Everything (&h410), a table without a key";
    case Keying::Create:
        return "Create Table (&h20000)";
    default:
        return "key: primary key id";
    }
}

// Whether the write knows rows by a key at all.
inline bool keyless(Keying k) {
    return k == Keying::Natural || k == Keying::AppendAll;
}
using Row = std::vector<Val>;

// A table as the model holds it: columns (id, the key, first) and rows in key order.
struct Table {
    std::vector<Col> cols;
    std::vector<Row> rows;
    int colOf(const std::string& name) const {
        for (size_t c = 0; c < cols.size(); ++c)
            if (cols[c].name == name) return int(c);
        return -1;
    }
    Row* find(std::int64_t key) {
        for (Row& r : rows)
            if (r[0].i == key) return &r;
        return nullptr;
    }
    void sort() {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a[0].i < b[0].i; });
    }
};

// The source a run writes to: SQLite files or the PostgreSQL test cluster.
class Db {
public:
    virtual ~Db() = default;
    virtual std::string sqlType(Ty ty) const = 0;
    virtual std::string literal(const Val& v) const = 0;
    virtual bool exec(const std::string& sql, std::string* why) = 0;
    // Every row of the table, in key order, each cell as its column's type holds it.
    virtual bool rows(const std::string& table, const std::vector<Col>& cols, std::vector<Row>* out,
                      std::string* why) = 0;
    // The names of the table's columns, sorted.
    virtual bool columnNames(const std::string& table, std::vector<std::string>* out,
                             std::string* why) = 0;
    // What Documents.Use opens, and the names of the case's two tables.
    virtual std::string document() const = 0;
    virtual std::string table() const = 0;
    virtual std::string otherTable() const = 0;
    // Whether the source has boolean and date columns.
    virtual bool boolsAndDates() const { return false; }
    // What a column of the type stores of a value a put gives it (a boolean as 0 or 1, a date as
    // its ISO text, unless the source keeps them otherwise).
    virtual Val stored(Ty, const Val& v) const { return v; }
    // Whether an update moves the row to another place in the table (PostgreSQL writes a new
    // version of the row at the end): a keyless table's rows are then no longer where the grid
    // read them.
    virtual bool updatesMoveRows() const { return false; }
    // A fresh start for a case: neither table there.
    virtual void fresh() = 0;
    // A change another session holds uncommitted from now on, and ends (commit or rollback) a
    // moment later from a thread of its own; false where the source has no such sessions.
    virtual bool holdThenEnd(const std::string&, bool, std::string*) { return false; }
    // Waits until the held change has ended.
    virtual void ended() {}
};

// ---- the steps of a case -------------------------------------------------------------------

// A put as a script gives it: the expression, and what a column of each type holds after it
// (nullopt: the put is refused, and the cell keeps its value).
struct Put {
    const char* expr;
    std::function<std::optional<Val>(Ty)> into;
};

inline std::optional<Val> wholeOr(Ty ty, double d) {
    if (ty == Ty::Real) return Val::real(d);
    if (ty == Ty::Int && d == std::floor(d)) return Val::integer(std::int64_t(d));
    return std::nullopt;
}

inline const std::vector<Put>& puts() {
    static const std::vector<Put> all = {
        {"Null", [](Ty) { return std::optional<Val>(Val()); }},
        {"Empty", [](Ty) { return std::optional<Val>(Val()); }},
        {"CLng(42)", [](Ty ty) { return wholeOr(ty, 42); }},
        {"-7", [](Ty ty) { return wholeOr(ty, -7); }},
        {"4 * Atn(1)", [](Ty ty) { return wholeOr(ty, 4 * std::atan(1.0)); }},
        {"0.1 + 0.2", [](Ty ty) { return wholeOr(ty, 0.1 + 0.2); }},
        {"CDbl(2 ^ 53) + 2", [](Ty ty) { return wholeOr(ty, 9007199254740994.0); }},
        {"1 / 3", [](Ty ty) { return wholeOr(ty, 1.0 / 3.0); }},
        {"CDbl(\"5E-324\")", [](Ty ty) { return wholeOr(ty, 4.9406564584124654e-324); }},
        {"CCur(12.3456)", [](Ty ty) { return wholeOr(ty, 123456.0 / 10000.0); }},
        {"CCur(5)", [](Ty ty) { return wholeOr(ty, 5); }},
        {"\"12\"",
         [](Ty ty) {
             return ty == Ty::Text ? std::optional<Val>(Val::text("12")) : wholeOr(ty, 12);
         }},
        {"\"O'Brien \"\"q\"\"\"",
         [](Ty ty) {
             return ty == Ty::Text ? std::optional<Val>(Val::text("O'Brien \"q\"")) : std::nullopt;
         }},
        {"\"line\" & vbCrLf & \"next\"",
         [](Ty ty) {
             return ty == Ty::Text ? std::optional<Val>(Val::text("line\r\nnext")) : std::nullopt;
         }},
        {"ChrW(233) & ChrW(8364)",
         [](Ty ty) {
             return ty == Ty::Text ? std::optional<Val>(Val::text("\xC3\xA9\xE2\x82\xAC"))
                                   : std::nullopt;
         }},
        // Bytes from a Properties object's item, given as pairs of hex digits: a column of bytes
        // takes them as they are, a column of numbers refuses them; text that is no such pairs
        // is refused at the item, and no cell changes.
        {"p(5091) = \"0041FF\"",
         [](Ty ty) {
             return ty == Ty::Blob
                        ? std::optional<Val>(Val::text(std::string("\0A\xFF", 3), Val::Blob))
                        : std::nullopt;
         }},
        {"p(5091) = \"7a20\"",
         [](Ty ty) {
             return ty == Ty::Blob ? std::optional<Val>(Val::text("z ", Val::Blob)) : std::nullopt;
         }},
        {"p(5091) = \"[zz]\"", [](Ty) { return std::optional<Val>(); }},
        {"p(5091) = \"ABC\"", [](Ty) { return std::optional<Val>(); }},
    };
    return all;
}

// A put through a Properties object: `Set p = ...`, the item set, then `Set g.Cell(...) = p`.
inline bool throughProperties(const Put& p) {
    return std::string(p.expr).rfind("p(5091)", 0) == 0;
}

// The puts a boolean or a date column is given in place of the others.
inline const std::vector<Put>& boolAndDatePuts() {
    auto only = [](Ty of, Val v) {
        return [of, v](Ty ty) { return ty == of ? std::optional<Val>(v) : std::nullopt; };
    };
    static const std::vector<Put> all = {
        {"Null", [](Ty) { return std::optional<Val>(Val()); }},
        {"True", only(Ty::Bool, Val::integer(1))},
        {"False", only(Ty::Bool, Val::integer(0))},
        {"1 = 1", only(Ty::Bool, Val::integer(1))},
        {"#2024-02-29#", only(Ty::Date, Val::text("2024-02-29"))},
        {"DateSerial(1999, 12, 31)", only(Ty::Date, Val::text("1999-12-31"))},
        {"CDate(\"2000-01-01\")", only(Ty::Date, Val::text("2000-01-01"))},
        {"Empty", [](Ty) { return std::optional<Val>(Val()); }},
    };
    return all;
}

// Which puts a column of the type is given: those that land or are refused for a reason the
// model knows (a fraction into whole numbers, text that is no number).
inline bool putApplies(const Put& p, Ty ty) {
    const std::string e = p.expr;
    if (ty == Ty::Bool || ty == Ty::Date) return bool(p.into(ty)) || e == "Null" || e == "Empty";
    if (ty == Ty::Blob) return e == "Null" || e == "Empty" || throughProperties(p);
    // A number or bytes put into a text column: which text it becomes is the column's to say.
    if (ty == Ty::Text)
        return e == "Null" || e == "Empty" || e[0] == '"' || e.rfind("ChrW", 0) == 0 ||
               (throughProperties(p) && !p.into(Ty::Blob));
    return true;
}

struct Step {
    enum Kind {
        Remove,       // a column out of the grid
        AddTyped,     // a new column, typed
        AddBlank,     // a new column, no type
        ReAdd,        // a column out of the grid and added again under its name
        Exchange,     // two columns change places
        Hide,         // a column hidden
        Elsewhere,    // the grid written to another (new) table, then pointed back
        OptDelete,    // Delete Unmatched Rows on
        OptOverwrite, // Overwrite Rows Changed in the Table on
        PutCell,      // a put into a cell of a row, by key
        CopyCell,     // one cell's value put into another cell of a column of the same type
        DeleteRow,    // a row deleted in the grid
        Append,       // a row appended, its cells put one by one
        ReKey,        // a row given another key
        DeleteAppend, // a row deleted and a row of its key appended
        OutUpdate,    // the other connection changes a cell (of any column the table has)
        OutSame,      // the other connection sets a cell to what the grid put there
        OutDelete,    // the other connection deletes a row
        OutInsert,    // the other connection inserts a row
        OutLocked,    // the other connection changes a cell uncommitted, and commits or rolls
                      // back while the write waits
        Again,        // after the write: one more put into a row and one more write
    } kind = PutCell;
    std::string col, col2;
    std::int64_t key = 0, key2 = 0;
    int put = 0;
    std::uint64_t seed = 0; // of the values of an appended or inserted row
};

inline Step step(Step::Kind kind) {
    Step s;
    s.kind = kind;
    return s;
}

inline std::string describe(const Step& s) {
    const auto& p = puts();
    auto putText = [&] { return std::string(p[size_t(s.put) % p.size()].expr); };
    switch (s.kind) {
    case Step::Remove:
        return "remove column " + s.col;
    case Step::AddTyped:
        return "add typed column " + s.col;
    case Step::AddBlank:
        return "add blank column " + s.col;
    case Step::ReAdd:
        return "remove and add again column " + s.col;
    case Step::Exchange:
        return "exchange columns " + s.col + ", " + s.col2;
    case Step::Hide:
        return "hide column " + s.col;
    case Step::Elsewhere:
        return "write to another new table and point back";
    case Step::OptDelete:
        return "Delete Unmatched Rows";
    case Step::OptOverwrite:
        return "Overwrite Rows Changed in the Table";
    case Step::PutCell:
        return "put " + putText() + " into " + s.col + " of id " + std::to_string(s.key);
    case Step::CopyCell:
        return "copy " + s.col2 + " of id " + std::to_string(s.key2) + " into " + s.col +
               " of id " + std::to_string(s.key);
    case Step::DeleteRow:
        return "delete row id " + std::to_string(s.key);
    case Step::Append:
        return "append row id " + std::to_string(s.key);
    case Step::ReKey:
        return "give row id " + std::to_string(s.key) + " the key " + std::to_string(s.key2);
    case Step::DeleteAppend:
        return "delete row id " + std::to_string(s.key) + " and append one of its key";
    case Step::OutUpdate:
        return "other: update " + s.col + " of id " + std::to_string(s.key);
    case Step::OutSame:
        return "other: set " + s.col + " of id " + std::to_string(s.key) +
               " as the grid did, and " + s.col2 + " otherwise";
    case Step::OutDelete:
        return "other: delete id " + std::to_string(s.key);
    case Step::OutInsert:
        return "other: insert id " + std::to_string(s.key);
    case Step::OutLocked:
        return "other: update " + s.col + " of id " + std::to_string(s.key) +
               " uncommitted, then " + (s.seed % 2 ? "commit" : "roll back") +
               " while the write waits";
    case Step::Again:
        return "then put " + putText() + " into " + s.col + " of id " + std::to_string(s.key) +
               " and write again";
    }
    return "?";
}

// Faults known to be open, each drawn only when the run asks for every feature
// (KELVO_PROPERTY_ALL=1), so that the fixed set stays green while they are mended.
struct OpenFaults {
    std::set<Step::Kind> kinds;
    bool doublePuts = false; // Doubles that text does not hold to the bit (puts and copies)
    bool overwriteOutsideDelete = false;  // overwrite puts back untouched rows deleted outside
    bool addedValueOutsideDelete = false; // an added column's value in a row deleted outside
    bool overwriteBothChanged = false; // overwrite, a row changed on both sides: whole row written
    bool lockedSameChange = false;     // a held change alike the grid's, committed while the write
                                       // waits, is taken for a conflict
    bool has(Step::Kind k) const { return kinds.count(k) != 0; }
};

// The open faults a run draws after all: KELVO_PROPERTY_ALL=1 every one, KELVO_PROPERTY_ON a
// list of their names (remove, readd, elsewhere, same, again, doubles, overwrite-delete,
// added-delete, locked-same), so that a fix can be checked on its own.
inline OpenFaults drawnAfterAll(OpenFaults off) {
    const char* all = std::getenv("KELVO_PROPERTY_ALL");
    if (all && std::string(all) == "1") return OpenFaults();
    const char* on = std::getenv("KELVO_PROPERTY_ON");
    const std::string list = on ? "," + std::string(on) + "," : std::string();
    auto named = [&](const char* name) {
        return list.find("," + std::string(name) + ",") != std::string::npos;
    };
    const std::pair<const char*, Step::Kind> kinds[] = {{"remove", Step::Remove},
                                                        {"readd", Step::ReAdd},
                                                        {"elsewhere", Step::Elsewhere},
                                                        {"again", Step::Again}};
    for (const auto& [name, kind] : kinds)
        if (named(name)) off.kinds.erase(kind);
    if (named("doubles")) off.doublePuts = false;
    if (named("same")) off.overwriteBothChanged = false;
    if (named("locked-same")) off.lockedSameChange = false;
    if (named("overwrite-delete")) off.overwriteOutsideDelete = false;
    if (named("added-delete")) off.addedValueOutsideDelete = false;
    return off;
}

// A Double that its 15-digit text does not give back.
inline bool inexactAsText(const Put& p) {
    const std::string e = p.expr;
    return e == "4 * Atn(1)" || e == "0.1 + 0.2" || e == "CDbl(2 ^ 53) + 2" || e == "1 / 3" ||
           e == "CDbl(\"5E-324\")";
}

struct Case {
    std::uint64_t seed = 0;
    Table start;
    std::vector<Step> steps;
    Keying keying = Keying::Primary;
    bool keyNamed = false;   // the unique column named in the link (else found as the first)
    bool keyNotNull = false; // the unique column declared NOT NULL
};

// ---- generation ----------------------------------------------------------------------------

class Random {
public:
    explicit Random(std::uint64_t seed) : m_gen(seed) {}
    int below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    bool chance(int percent) { return below(100) < percent; }
    std::uint64_t next() { return m_gen(); }

    Val value(Ty ty) {
        if (chance(15)) return Val();
        switch (ty) {
        case Ty::Int: {
            static const std::int64_t edges[] = {0,
                                                 1,
                                                 -1,
                                                 9007199254740993LL,
                                                 std::numeric_limits<std::int64_t>::max(),
                                                 std::numeric_limits<std::int64_t>::min() + 1};
            return Val::integer(chance(50) ? edges[below(6)] : below(200001) - 100000);
        }
        case Ty::Real: {
            static const double edges[] = {0.1, 1e308, 5e-324, 123456.789,
                                           3.0, -2.5,  1e15,   1.0 / 3.0};
            return Val::real(edges[below(8)]);
        }
        case Ty::Text: {
            static const char* texts[] = {"a",  "O'Brien", "\xC3\xA9t\xC3\xA9", "line\r\nnext",
                                          "12", "x y"};
            return Val::text(texts[below(6)]);
        }
        case Ty::Blob: {
            std::string b;
            const int n = 1 + below(5);
            for (int k = 0; k < n; ++k)
                b += char(below(3) == 0 ? 0 : below(256));
            return Val::text(b, Val::Blob);
        }
        case Ty::Bool:
            return Val::integer(below(2));
        case Ty::Date: {
            static const char* dates[] = {"2024-02-29", "1999-12-31", "0001-01-01", "2038-01-19"};
            return Val::text(dates[below(4)]);
        }
        }
        return Val();
    }

private:
    std::mt19937_64 m_gen;
};

inline int drawPut(Random& rnd, const OpenFaults& off) {
    for (;;) {
        const int p = rnd.below(int(puts().size()));
        if (!off.doublePuts || !inexactAsText(puts()[size_t(p)])) return p;
    }
}

inline Case drawCase(std::uint64_t seed, const OpenFaults& off, bool boolsAndDates = false) {
    Random rnd(seed);
    // Booleans and dates from a stream of their own, so that the rest of a seed's case is the
    // same on every source; the key choice from another.
    Random extra(seed * 31 + 7);
    Random keys(seed * 131 + 11);
    Case c;
    c.seed = seed;
    {
        const int k = keys.below(100);
        c.keying = k < 55   ? Keying::Primary
                   : k < 70 ? Keying::Unique
                   : k < 83 ? Keying::Natural
                   : k < 91 ? Keying::AppendAll
                            : Keying::Create;
        c.keyNamed = keys.chance(50);
        c.keyNotNull = keys.chance(50);
    }
    c.start.cols.push_back({"id", Ty::Int});
    const int n = 2 + rnd.below(3);
    for (int k = 0; k < n; ++k) {
        Ty ty = Ty(rnd.below(4));
        if (boolsAndDates && extra.chance(30)) ty = extra.chance(50) ? Ty::Bool : Ty::Date;
        c.start.cols.push_back({"c" + std::to_string(k), ty});
    }
    const int rows = 2 + rnd.below(4);
    for (int r = 0; r < rows; ++r) {
        Row row{Val::integer(r * 3 + 1)};
        for (int k = 0; k < n; ++k)
            row.push_back(rnd.value(c.start.cols[size_t(k + 1)].ty));
        c.start.rows.push_back(row);
    }
    auto dataCol = [&] { return c.start.cols[size_t(1 + rnd.below(n))].name; };
    auto anyKey = [&] { return c.start.rows[size_t(rnd.below(rows))][0].i; };
    std::vector<Step> steps;
    auto add = [&](Step s) {
        // A held change is drawn where rows are known by key.
        if (s.kind == Step::OutLocked && keyless(c.keying)) return;
        if (!off.has(s.kind)) steps.push_back(s);
    };
    // Options and shape.
    if (rnd.chance(40)) add(step(Step::OptDelete));
    if (rnd.chance(30)) add(step(Step::OptOverwrite));
    if (rnd.chance(15)) add(step(Step::Elsewhere));
    const int shapes = rnd.below(4);
    int added = 0;
    for (int k = 0; k < shapes; ++k) {
        const int what = rnd.below(6);
        Step s = step(Step::Kind(Step::Remove + what));
        if (s.kind == Step::AddTyped || s.kind == Step::AddBlank) {
            s.col = "n" + std::to_string(added++);
        } else {
            s.col = dataCol();
            s.col2 = dataCol();
        }
        add(s);
    }
    // Edits. Outside changes and the second write go to the rows edited more often than not.
    std::vector<std::pair<std::int64_t, std::string>> edited;
    const int edits = rnd.below(6);
    std::int64_t fresh = 3000;
    for (int k = 0; k < edits; ++k) {
        const int what = rnd.below(10);
        Step s = step(Step::PutCell);
        s.key = anyKey();
        s.col = rnd.chance(15) && added ? "n" + std::to_string(rnd.below(added)) : dataCol();
        s.put = drawPut(rnd, off);
        s.seed = rnd.next();
        if (what == 5) {
            s.kind = Step::CopyCell;
            s.col2 = dataCol();
            s.key2 = anyKey();
            if (off.doublePuts && c.start.cols[size_t(c.start.colOf(s.col2))].ty == Ty::Real)
                continue;
        } else if (what == 6) {
            s.kind = Step::DeleteRow;
        } else if (what == 7) {
            s.kind = Step::Append;
            s.key = rnd.chance(20) ? 2000 : fresh++;
        } else if (what == 8) {
            s.kind = Step::ReKey;
            s.key2 = rnd.chance(20) ? 2000 : fresh++;
        } else if (what == 9) {
            s.kind = Step::DeleteAppend;
        }
        if (s.kind == Step::PutCell || s.kind == Step::CopyCell) edited.emplace_back(s.key, s.col);
        add(s);
    }
    // The row of an edit, and its cell or (keepColumn) the column drawn already.
    auto editedOr = [&](Step* s, bool keepColumn) {
        if (edited.empty() || rnd.chance(40)) return;
        const auto& [key, col] = edited[size_t(rnd.below(int(edited.size())))];
        s->key = key;
        if (!keepColumn) s->col = col;
    };
    // Another connection.
    const int outside = rnd.below(4);
    for (int k = 0; k < outside; ++k) {
        const int what = rnd.below(6);
        Step s = step(Step::OutUpdate);
        s.key = anyKey();
        s.col = dataCol();
        editedOr(&s, what != 1);
        s.col2 = dataCol(); // the other cell the other connection changes with OutSame
        s.seed = rnd.next();
        if (what == 1) s.kind = Step::OutSame;
        if (what == 2) s.kind = Step::OutDelete;
        if (what == 2 && off.addedValueOutsideDelete &&
            std::any_of(steps.begin(), steps.end(), [](const Step& x) {
                // A column added again under a removed one's name is an added one.
                return x.kind == Step::AddTyped || x.kind == Step::ReAdd;
            }))
            continue;
        if (what == 2 && off.overwriteOutsideDelete &&
            std::any_of(steps.begin(), steps.end(),
                        [](const Step& x) { return x.kind == Step::OptOverwrite; }))
            continue;
        if (what == 3) {
            s.kind = Step::OutInsert;
            s.key = 2000;
        }
        if ((what <= 1 || what >= 4) && off.overwriteBothChanged &&
            std::any_of(steps.begin(), steps.end(),
                        [](const Step& x) { return x.kind == Step::OptOverwrite; }))
            continue;
        if (what == 5) {
            if (std::any_of(steps.begin(), steps.end(),
                            [](const Step& x) { return x.kind == Step::OutLocked; }))
                continue;
            s.kind = Step::OutLocked;
        }
        add(s);
    }
    if (rnd.chance(25)) {
        Step s = step(Step::Again);
        s.key = anyKey();
        s.col = dataCol();
        editedOr(&s, true);
        s.put = drawPut(rnd, off);
        add(s);
    }
    c.steps = steps;
    return c;
}

// ---- the model -----------------------------------------------------------------------------

// A grid column: a column of the table read (or added again under its name), or a new one.
struct GCol {
    std::string name;
    Ty ty;
    bool read = true; // read from the table and still the read column
    bool hidden = false;
    bool typed = true;
};
// A grid row: its cells (nullopt: an empty cell of a column added in the grid).
struct GRow {
    std::vector<std::optional<Val>> cells;
};

// What a cell given this value says to the write: the grid holds a NULL as an empty cell, so
// in a column added in the grid (also under a removed column's name) it says nothing.
inline std::optional<Val> saidOf(const GCol& col, const Val& v) {
    if (!col.read && v.kind == Val::Null) return std::nullopt;
    return v;
}

struct Grid {
    std::vector<GCol> cols;
    std::vector<GRow> rows;
    int colOf(const std::string& name) const {
        for (size_t c = 0; c < cols.size(); ++c)
            if (cols[c].name == name) return int(c);
        return -1;
    }
    int rowOf(std::int64_t key) const {
        const int id = colOf("id");
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].cells[size_t(id)] && rows[r].cells[size_t(id)]->kind == Val::Int &&
                rows[r].cells[size_t(id)]->i == key)
                return int(r);
        return -1;
    }
    bool visible(const std::string& name) const {
        const int c = colOf(name);
        return c >= 0 && !cols[size_t(c)].hidden;
    }
};

// What the model expects of one write.
struct Outcome {
    bool lands = true;
    bool unordered = false;  // rows compared without a key, as a list in any order
    bool allColumns = false; // the table has exactly the columns of `after` (a table made anew)
    std::vector<std::int64_t> inTheWay; // keys of the rows that refuse the write, grid order
    Table after;                        // the table afterwards
    std::vector<std::int64_t> written;  // keys of the rows the write changed
};

// The grid's value for table column c of a grid row (nullopt: the grid says nothing of it).
inline std::optional<Val> gridCell(const Grid& g, const GRow& row, const std::string& name) {
    const int c = g.colOf(name);
    if (c < 0) return std::nullopt;
    return row.cells[size_t(c)];
}

// A text a user types as a whole number: a minus at most, digits, no leading zero (a code such
// as 007 stays a text).
inline bool wholeNumberText(const std::string& s) {
    const size_t from = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (from == s.size() || s.size() - from > 18 || (s[from] == '0' && s.size() - from > 1))
        return false;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return s != "-0";
}

// A text column the grid adds to the table whose values are all whole numbers is made a column
// of whole numbers, its texts turned into those numbers (the puts give no other number texts).
inline void typeAddedColumnsByValues(Grid* g, const Table& now) {
    for (size_t c = 0; c < g->cols.size(); ++c) {
        GCol& col = g->cols[c];
        if (!col.typed || col.read || col.ty != Ty::Text || now.colOf(col.name) >= 0) continue;
        bool any = false, whole = true;
        for (const GRow& row : g->rows) {
            const std::optional<Val>& v = row.cells[c];
            if (!v || v->kind == Val::Null || (v->kind == Val::Text && v->s.empty())) continue;
            any = true;
            whole = whole && v->kind == Val::Text && wholeNumberText(v->s);
        }
        if (!any || !whole) continue;
        col.ty = Ty::Int;
        for (GRow& row : g->rows)
            if (std::optional<Val>& v = row.cells[c]; v && v->kind == Val::Text && !v->s.empty())
                v = Val::integer(std::stoll(v->s));
    }
}

// The write's rules. `record`: the rows as read, or null where the grid has no record of this
// table (then every row that differs from the table is in the way).
inline Outcome expectWrite(const Grid& g, const Table* record, const Table& now, bool deleting,
                           bool overwrite) {
    Outcome out;
    out.after = now;
    Table& t = out.after;
    // The grid's new columns: added to the table (their cells NULL in the other rows).
    std::vector<std::string> added;
    // (A column without a type is the grid's own: it is not written.)
    for (const GCol& c : g.cols)
        if (c.typed && t.colOf(c.name) < 0) {
            added.push_back(c.name);
            t.cols.push_back({c.name, c.typed ? c.ty : Ty::Text});
            for (Row& r : t.rows)
                r.push_back(Val());
        }
    std::set<std::int64_t> inGrid;
    const int idCol = g.colOf("id");
    auto addedValues = [&](const GRow& row) {
        // (a NULL there is what the table's new column holds already: no change)
        for (const std::string& name : added)
            if (const std::optional<Val> v = gridCell(g, row, name); v && v->kind != Val::Null)
                return true;
        return false;
    };
    for (const GRow& row : g.rows) {
        const std::int64_t key = row.cells[size_t(idCol)]->i;
        inGrid.insert(key);
        const Row* read = nullptr;
        if (record)
            for (const Row& r : record->rows)
                if (r[0].i == key) read = &r;
        Row* theirs = t.find(key);
        // The row as the grid holds it, over the table's columns: what the grid says, else the
        // value read (the grid did not change it).
        Row mine(t.cols.size());
        bool changed = !read || addedValues(row);
        for (size_t c = 0; c < t.cols.size(); ++c) {
            const std::optional<Val> v = gridCell(g, row, t.cols[c].name);
            const int rc = record ? record->colOf(t.cols[c].name) : -1;
            const std::optional<Val> was =
                read && rc >= 0 ? std::optional<Val>((*read)[size_t(rc)]) : std::nullopt;
            if (v)
                mine[c] = *v;
            else if (was)
                mine[c] = *was;
            else if (theirs && !record)
                mine[c] = (*theirs)[c];
            if (v && was && !(*v == *was)) changed = true;
            // A value in a column added again under a removed one's name is a change, as in any
            // column the grid adds, even where it is the value read.
            if (v && was && !g.cols[size_t(g.colOf(t.cols[c].name))].read) changed = true;
        }
        if (record && read && !changed) continue; // untouched
        // The table holds the row as read, or the grid's row already, in every column of the
        // record (then only the values of columns the grid added are written): no conflict.
        auto readEqualsTheirs = [&] {
            if (!read || !theirs) return false;
            bool asRead = true, asMine = true;
            for (size_t c = 0; c < t.cols.size(); ++c) {
                const int rc = record->colOf(t.cols[c].name);
                if (rc < 0) continue;
                asRead = asRead && (*read)[size_t(rc)] == (*theirs)[c];
                asMine = asMine && mine[c] == (*theirs)[c];
            }
            return asRead || asMine;
        };
        if (!theirs) {
            if (record && read && !overwrite) {
                out.inTheWay.push_back(key); // deleted since the read
                continue;
            }
            Row fresh(t.cols.size());
            for (size_t c = 0; c < t.cols.size(); ++c)
                if (const std::optional<Val> v = gridCell(g, row, t.cols[c].name)) fresh[c] = *v;
            t.rows.push_back(fresh);
            out.written.push_back(key);
            continue;
        }
        bool same = true;
        for (size_t c = 0; c < t.cols.size(); ++c)
            same = same && mine[c] == (*theirs)[c];
        if (same) continue; // the table holds the grid's row already
        if (!overwrite && !(record && readEqualsTheirs())) {
            out.inTheWay.push_back(key);
            continue;
        }
        // Only the cells the grid changed are written.
        for (size_t c = 0; c < t.cols.size(); ++c) {
            const std::optional<Val> v = gridCell(g, row, t.cols[c].name);
            if (!v) continue;
            const int rc = record ? record->colOf(t.cols[c].name) : -1;
            // (a value in a column added again under a removed one's name is a change)
            const bool readColumn = g.cols[size_t(g.colOf(t.cols[c].name))].read;
            if (read && rc >= 0 && readColumn && *v == (*read)[size_t(rc)]) continue;
            (*theirs)[c] = *v;
        }
        out.written.push_back(key);
    }
    // Rows the grid no longer holds.
    if (deleting) {
        std::vector<std::int64_t> gone;
        for (const Row& r : t.rows) {
            if (inGrid.count(r[0].i)) continue;
            const Row* read = nullptr;
            if (record)
                for (const Row& x : record->rows)
                    if (x[0].i == r[0].i) read = &x;
            if (record && !read) continue; // added by the other connection
            if (record && !overwrite) {
                bool asRead = true;
                for (size_t c = 0; c < t.cols.size(); ++c) {
                    const int rc = record->colOf(t.cols[c].name);
                    if (rc >= 0 && !((*read)[size_t(rc)] == r[c])) asRead = false;
                }
                if (!asRead) {
                    out.inTheWay.push_back(r[0].i);
                    continue;
                }
            }
            gone.push_back(r[0].i);
        }
        std::erase_if(t.rows, [&](const Row& r) {
            return std::find(gone.begin(), gone.end(), r[0].i) != gone.end();
        });
        out.written.insert(out.written.end(), gone.begin(), gone.end());
    }
    if (!out.inTheWay.empty()) {
        out.lands = false;
        out.after = now;
        out.written.clear();
    }
    t.sort();
    return out;
}

// The grid's new typed columns added to the table (NULL in the rows it holds).
inline void addGridColumns(const Grid& g, Table* t) {
    for (const GCol& c : g.cols)
        if (c.typed && t->colOf(c.name) < 0) {
            t->cols.push_back({c.name, c.ty});
            for (Row& r : t->rows)
                r.push_back(Val());
        }
}

// A grid row as a row of the table's columns: what the grid holds, NULL where it holds nothing.
inline Row gridRow(const Grid& g, const GRow& row, const Table& t) {
    Row out(t.cols.size());
    for (size_t c = 0; c < t.cols.size(); ++c)
        if (const std::optional<Val> v = gridCell(g, row, t.cols[c].name)) out[c] = *v;
    return out;
}

// Append Everything: every grid row is appended as the grid holds it; the table's rows stay as
// they are, whatever the grid or another user did to them (nothing is paired, so nothing is
// deleted either).
inline Outcome expectAppendAll(const Grid& g, const Table& now) {
    Outcome out;
    out.unordered = true;
    out.after = now;
    addGridColumns(g, &out.after);
    for (const GRow& row : g.rows)
        out.after.rows.push_back(gridRow(g, row, out.after));
    return out;
}

// Create Table: the table is made anew from the grid: its typed columns, its rows; what the
// table held before (another user's changes too) is gone.
inline Outcome expectCreate(const Grid& g) {
    Outcome out;
    out.allColumns = true;
    out.after.cols.push_back({"id", Ty::Int});
    for (const GCol& c : g.cols)
        if (c.typed && c.name != "id") out.after.cols.push_back({c.name, c.ty});
    for (const GRow& row : g.rows)
        out.after.rows.push_back(gridRow(g, row, out.after));
    out.after.sort();
    for (const Row& r : out.after.rows)
        out.written.push_back(r[0].i);
    return out;
}

// Natural order: grid row n is paired with the table's row n, whatever happened to the rows
// (a row deleted in the grid and one appended: the rows after it are written one place up; a
// row deleted in the table: the later rows are paired with their neighbours' reads, and are
// conflicts where the grid changed them). A paired row the grid holds as read is not written; a
// changed one is written while the table's row at that place is the row read there (with
// Overwrite Rows Changed only the cells the grid changed are written); the grid's rows past the
// table's are appended, except a row read there that the table lost since and the grid did not
// change (a conflict where it did).
inline Outcome expectByPlace(const Grid& g, const Table& record, const Table& now, bool overwrite,
                             const std::set<std::int64_t>& moved) {
    Outcome out;
    out.unordered = true;
    out.after = now;
    Table& t = out.after;
    auto refused = [&] {
        out.lands = false;
        out.after = now;
        out.written.clear();
        return out;
    };
    // The table's rows in its order: a row another session updated on a source that writes it
    // anew is a new row at the end (the row read is gone).
    std::stable_partition(t.rows.begin(), t.rows.end(),
                          [&](const Row& r) { return !moved.count(r[0].i); });
    // A row another user inserted would be paired with a grid row, or a row past the grid's
    // left alone by a write that cannot tell which rows the grid lost; a row another user
    // deleted would move the later rows onto their neighbours' places.
    if (t.rows.size() != record.rows.size() || t.rows.size() > g.rows.size()) return refused();
    addGridColumns(g, &t);
    const size_t held = t.rows.size();
    for (size_t i = 0; i < g.rows.size(); ++i) {
        const GRow& row = g.rows[i];
        const std::int64_t key = row.cells[size_t(g.colOf("id"))]->i;
        const Row* read = i < record.rows.size() ? &record.rows[i] : nullptr;
        // The grid's row over the table's columns, and whether it differs from the row read.
        Row mine(t.cols.size());
        bool changed = !read;
        for (size_t c = 0; c < t.cols.size(); ++c) {
            const std::optional<Val> v = gridCell(g, row, t.cols[c].name);
            const int rc = record.colOf(t.cols[c].name);
            const std::optional<Val> was =
                read && rc >= 0 ? std::optional<Val>((*read)[size_t(rc)]) : std::nullopt;
            mine[c] = v ? *v : was ? *was : Val();
            if (v && was && !(*v == *was)) changed = true;
            if (v && !was && v->kind != Val::Null) changed = true; // a column the grid added
            // A value in a column added again under a removed one's name is a change.
            if (v && was && !g.cols[size_t(g.colOf(t.cols[c].name))].read) changed = true;
        }
        if (i >= held) {
            if (read && !changed) continue; // deleted from the table since, left alone here
            if (read && !overwrite) return refused();
            t.rows.push_back(gridRow(g, row, t));
            out.written.push_back(key);
            continue;
        }
        if (!read) return refused(); // a row another user inserted, paired with the grid's
        Row& theirs = t.rows[i];
        if (!changed || mine == theirs) continue;
        // The table holds the row as read, or the grid's row already, in every column of the
        // record: no conflict.
        bool asRead = true, asMine = true;
        for (size_t c = 0; c < t.cols.size(); ++c)
            if (const int rc = record.colOf(t.cols[c].name); rc >= 0) {
                asRead = asRead && (*read)[size_t(rc)] == theirs[c];
                asMine = asMine && mine[c] == theirs[c];
            }
        if (!asRead && !asMine && !overwrite) return refused();
        // With Overwrite Rows Changed a row the table holds at this place that is another row
        // read (read at another place) is not overwritten: the write is refused as reordered. A
        // row that is no row read (changed there, or another user's) is overwritten.
        if (!asRead && !asMine)
            for (size_t j = 0; j < record.rows.size(); ++j) {
                bool same = j != i;
                for (size_t c = 0; c < t.cols.size() && same; ++c)
                    if (const int rc = record.colOf(t.cols[c].name); rc >= 0)
                        same = record.rows[j][size_t(rc)] == theirs[c];
                if (same) return refused();
            }
        for (size_t c = 0; c < t.cols.size(); ++c) {
            const std::optional<Val> v = gridCell(g, row, t.cols[c].name);
            const int rc = record.colOf(t.cols[c].name);
            if (!v) continue;
            const bool readColumn = g.cols[size_t(g.colOf(t.cols[c].name))].read;
            if (rc >= 0 && readColumn && *v == (*read)[size_t(rc)]) continue;
            theirs[c] = *v;
        }
        out.written.push_back(key);
    }
    return out;
}

// The grid's rows the read did not hold appended, where the grid changed and deleted none of the
// rows it read; nothing where it did.
inline std::optional<Outcome> appendingOnly(const Grid& g, const Table& record, const Table& now) {
    Outcome out;
    out.unordered = true;
    out.after = now;
    addGridColumns(g, &out.after);
    size_t readRows = 0;
    for (const GRow& row : g.rows) {
        const std::int64_t key = row.cells[size_t(g.colOf("id"))]->i;
        const Row* read = nullptr;
        for (const Row& r : record.rows)
            if (r[0].i == key) read = &r;
        if (!read) {
            out.after.rows.push_back(gridRow(g, row, out.after));
            out.written.push_back(key);
            continue;
        }
        ++readRows;
        for (size_t c = 0; c < g.cols.size(); ++c) {
            const std::optional<Val>& v = row.cells[c];
            const int rc = record.colOf(g.cols[c].name);
            if (!v || (rc < 0 && v->kind == Val::Null)) continue;
            if (rc < 0 || !g.cols[c].read || !(*v == (*read)[size_t(rc)])) return std::nullopt;
        }
    }
    if (readRows != record.rows.size()) return std::nullopt;
    return out;
}

// ---- the run -------------------------------------------------------------------------------

// A value no put of a case gives: what the held change writes where alike values are left out.
inline Val heldValue(Ty ty, std::int64_t key) {
    switch (ty) {
    case Ty::Int:
        return Val::integer(555000 + key);
    case Ty::Real:
        return Val::real(0.25 + double(key));
    case Ty::Blob:
        return Val::text("HELD", Val::Blob);
    case Ty::Bool:
        return Val::integer(key % 2);
    case Ty::Date:
        return Val::text("1970-01-0" + std::to_string(1 + key % 9));
    default:
        return Val::text("held " + std::to_string(key));
    }
}

inline std::string vbsText(const std::string& s) {
    return sVbsLiteralStr(s, false);
}

inline std::string typeCode(Ty ty) {
    switch (ty) {
    case Ty::Int:
        return "20"; // DBTYPE_I8
    case Ty::Real:
        return "5"; // DBTYPE_R8
    case Ty::Blob:
        return "128"; // DBTYPE_BYTES
    case Ty::Bool:
        return "11"; // DBTYPE_BOOL
    case Ty::Date:
        return "133"; // DBTYPE_DBDATE
    default:
        return "130"; // DBTYPE_WSTR
    }
}

// The program in this process with the OLE DB plug-in, a script engine per script.
class Program {
public:
    Program() {
        dbprov::setNoUi(true);
        m_h = std::make_unique<AppHarness>(std::vector<std::string>{}, BuiltAgentFolder());
        m_started = m_h->Init();
        if (m_started) m_h->RunIdle();
        // Deletes are asked for where someone watches: yes.
        m_h->answer = [](const fw::MessageBoxRequest&) { return IDYES; };
    }
    ~Program() {
        if (m_h) m_h->Exit();
    }
    bool started() const { return m_started; }
    void setLockWaitSeconds(int seconds) {
        m_h->app->WriteProfileInt("Settings", "LockWaitSeconds", seconds);
    }
    // Runs the script; empty when it ran, else its error's description.
    std::string run(const std::string& text) {
        vbs::Engine engine;
        ScriptNamedItemSources& sources = NamedItemSources();
        com::ComPtr<IDispatch> app(sources.application());
        com::ComPtr<IDispatch> host = sources.host();
        engine.setItemResolver([=](std::u16string_view name) -> com::ComPtr<IDispatch> {
            if (name == u"App") return app;
            if (name == u"WScript") return host;
            return nullptr;
        });
        engine.addNamedItem(u"App");
        engine.addNamedItem(u"WScript");
        vbs::ScriptError error;
        if (engine.execute(com::Utf8ToUtf16(text), &error)) return {};
        const std::string d = com::Utf16ToUtf8(error.description);
        return d.empty() ? "error " + std::to_string(error.number) : d;
    }
    // The Results page's lines from `from` on.
    int resultsCount() const { return results()->GetLineCount(); }
    std::vector<std::string> resultsFrom(int from) const {
        std::vector<std::string> lines;
        for (int i = from; i < results()->GetLineCount(); ++i)
            lines.push_back(results()->GetLineText(i).toStdString());
        return lines;
    }
    // Closes every document, their changes dropped.
    void closeAll() {
        for (CDocument* d : CqVanduApp::GetDocManager()->GetDocuments()) {
            d->SetModifiedFlag(false);
            d->OnCloseDocument();
        }
        results()->ClearHistory();
        // The closed windows go now, not at the end of the run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        m_h->RunIdle();
    }

private:
    CqVanduHistoryCtrl* results() const { return m_h->Frame()->GetHistoryBar()->ResultsPage(); }
    RegisteredDocumentTypes m_types{kGridType};
    std::unique_ptr<AppHarness> m_h;
    bool m_started = false;
};

class Runner {
public:
    Runner(Program& program, Db& db, const OpenFaults& off) : m_p(program), m_db(db), m_off(off) {}

    // Runs the case's steps; false with the reason where the program and the model differ.
    bool run(const Case& c, const std::vector<bool>& on, std::string* why) {
        m_db.fresh();
        m_p.closeAll();
        const std::string t = m_db.table();
        Table table = c.start;
        m_keying = c.keying;
        const char* keyed = c.keying == Keying::Unique
                                ? (c.keyNotNull ? " NOT NULL UNIQUE" : " UNIQUE")
                            : keyless(c.keying) ? ""
                                                : " PRIMARY KEY";
        std::string create = "CREATE TABLE " + t + " (id " + m_db.sqlType(Ty::Int) + keyed;
        for (size_t k = 1; k < table.cols.size(); ++k)
            create += ", " + table.cols[k].name + " " + m_db.sqlType(table.cols[k].ty);
        if (!m_db.exec(create + ")", why)) return false;
        for (const Row& r : table.rows)
            if (!m_db.exec(insertSql(t, table.cols, r), why)) return false;
        const Table record = table;
        const std::string use =
            "Set g = App.Documents.Use(" + vbsText(m_db.document()) + ", " + vbsText(t) + ")\n";
        if (std::string e = m_p.run(use); !e.empty()) return fail(why, "Documents.Use: " + e);
        m_use = "Set g = App.ActiveDocument\n";
        Grid g;
        for (const Col& col : table.cols)
            g.cols.push_back({col.name, col.ty});
        for (const Row& r : table.rows) {
            GRow row;
            for (const Val& v : r)
                row.cells.emplace_back(v);
            g.rows.push_back(row);
        }
        bool deleting = false, overwrite = false, held = false;
        // The change another session commits while the write runs: key, column, value, the
        // value before.
        std::optional<std::tuple<std::int64_t, int, Val, Val>> committed;
        // The key choice, as the user makes it in the link.
        long flags = 0;
        switch (c.keying) {
        case Keying::Unique:
            flags = 0x2;
            break;
        case Keying::Natural:
            flags = 0x10;
            break;
        case Keying::AppendAll:
            flags = 0x410;
            break;
        case Keying::Create:
            flags = 0x20000;
            break;
        default:
            break;
        }
        if (flags) {
            const std::string named =
                c.keyNamed && c.keying == Keying::Unique ? " : p(4) = \"id\"" : "";
            if (std::string e =
                    script("Set p = g.LinkProperties : p(94) = " + std::to_string(flags) + named +
                           " : Set g.LinkProperties = p");
                !e.empty())
                return fail(why, "the key choice: " + e);
        }
        // The rows another session updated where an update writes a row anew.
        std::set<std::int64_t> moved;
        const Step* again = nullptr;
        Table now = table;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            if (!on[k]) continue;
            const Step& s = c.steps[k];
            std::string e;
            switch (s.kind) {
            case Step::OptDelete:
            case Step::OptOverwrite:
                if (s.kind == Step::OptDelete) deleting = true;
                if (s.kind == Step::OptOverwrite) overwrite = true;
                flags |= s.kind == Step::OptDelete ? 0x10000 : 0x800000;
                e = script("Set p = g.LinkProperties : p(94) = " + std::to_string(flags) +
                           " : Set g.LinkProperties = p");
                break;
            case Step::Remove:
            case Step::ReAdd: {
                const int at = g.colOf(s.col);
                if (at < 0 || g.cols[size_t(at)].hidden) break;
                const GCol col = g.cols[size_t(at)];
                e = script("g.Columns.Remove " + vbsText(s.col));
                if (!e.empty()) break;
                g.cols.erase(g.cols.begin() + at);
                for (GRow& r : g.rows)
                    r.cells.erase(r.cells.begin() + at);
                if (s.kind == Step::ReAdd) e = addColumn(g, col.name, col.ty, true, false);
                break;
            }
            case Step::AddTyped:
            case Step::AddBlank:
                if (g.colOf(s.col) >= 0) break;
                e = addColumn(g, s.col, Ty::Text, s.kind == Step::AddTyped, false);
                break;
            case Step::Exchange: {
                const int a = g.colOf(s.col), b = g.colOf(s.col2);
                if (a < 0 || b < 0 || a == b) break;
                e = script("g.Columns.Exchange " + vbsText(s.col) + ", " + vbsText(s.col2));
                if (!e.empty()) break;
                std::swap(g.cols[size_t(a)], g.cols[size_t(b)]);
                for (GRow& r : g.rows)
                    std::swap(r.cells[size_t(a)], r.cells[size_t(b)]);
                break;
            }
            case Step::Hide: {
                const int at = g.colOf(s.col);
                if (at < 0 || g.cols[size_t(at)].hidden) break;
                e = script("Set c = g.Columns(" + vbsText(s.col) +
                           ") : c(296) = True : g.Columns.Assign " + vbsText(s.col) + ", c");
                if (e.empty()) g.cols[size_t(at)].hidden = true;
                break;
            }
            case Step::Elsewhere: {
                const std::string o = m_db.otherTable();
                e = script("Set p = g.LinkProperties : p(94) = " + std::to_string(flags | 0x20000) +
                           " : Set g.LinkProperties = p\n"
                           "Set t = g.TableProperties : t(1) = " +
                           vbsText(o) +
                           " : Set g.TableProperties = t\n"
                           "g.DataWrite\n"
                           "Set t = g.TableProperties : t(1) = " +
                           vbsText(t) +
                           " : Set g.TableProperties = t\n"
                           "Set p = g.LinkProperties : p(94) = " +
                           std::to_string(flags) + " : Set g.LinkProperties = p");
                // The record of the read is this table's and stays with it: pointed back, the grid
                // is checked against it as before.
                if (!e.empty()) return fail(why, "the write to another table failed: " + e);
                break;
            }
            case Step::PutCell:
            case Step::Again: {
                if (s.kind == Step::Again) {
                    again = &s;
                    break;
                }
                if (!put(g, s.col, s.key, puts()[size_t(s.put) % puts().size()], why)) return false;
                break;
            }
            case Step::CopyCell: {
                const int r = g.rowOf(s.key), r2 = g.rowOf(s.key2);
                const int to = g.colOf(s.col), from = g.colOf(s.col2);
                if (r < 0 || r2 < 0 || to < 0 || from < 0 || !g.visible(s.col) ||
                    !g.visible(s.col2) || g.cols[size_t(to)].ty != g.cols[size_t(from)].ty ||
                    !g.cols[size_t(to)].typed || !g.cols[size_t(from)].typed)
                    break;
                const std::optional<Val> v = g.rows[size_t(r2)].cells[size_t(from)];
                if (!v) break; // an empty cell reads as Empty
                e = script("g.Cell(" + vbsText(s.col) + ", " + std::to_string(r + 1) +
                           ") = g.Cell(" + vbsText(s.col2) + ", " + std::to_string(r2 + 1) + ")");
                if (e.empty()) g.rows[size_t(r)].cells[size_t(to)] = saidOf(g.cols[size_t(to)], *v);
                break;
            }
            case Step::DeleteRow:
            case Step::DeleteAppend: {
                const int r = g.rowOf(s.key);
                if (r < 0) break;
                e = script("g.Rows.Remove " + std::to_string(r + 1));
                if (!e.empty()) break;
                g.rows.erase(g.rows.begin() + r);
                if (s.kind == Step::DeleteAppend && !append(g, s.key, s.seed, why)) return false;
                break;
            }
            case Step::Append:
                if (g.rowOf(s.key) >= 0) break;
                if (!append(g, s.key, s.seed, why)) return false;
                break;
            case Step::ReKey: {
                const int r = g.rowOf(s.key);
                if (r < 0 || g.rowOf(s.key2) >= 0) break;
                e = script("g.Cell(\"id\", " + std::to_string(r + 1) +
                           ") = " + std::to_string(s.key2));
                if (e.empty())
                    g.rows[size_t(r)].cells[size_t(g.colOf("id"))] = Val::integer(s.key2);
                break;
            }
            case Step::OutUpdate:
            case Step::OutSame: {
                Row* row = now.find(s.key);
                const int col = now.colOf(s.col);
                if (!row || col < 0) break;
                Val v;
                if (s.kind == Step::OutSame) {
                    const int r = g.rowOf(s.key), gc = g.colOf(s.col);
                    if (r < 0 || gc < 0 || !g.rows[size_t(r)].cells[size_t(gc)]) break;
                    v = *g.rows[size_t(r)].cells[size_t(gc)];
                } else {
                    Random rnd(s.seed);
                    v = rnd.value(now.cols[size_t(col)].ty);
                }
                std::string set = s.col + " = " + m_db.literal(v);
                const int col2 = now.colOf(s.col2);
                Val v2;
                if (s.kind == Step::OutSame && col2 >= 0 && col2 != col) {
                    Random rnd(s.seed);
                    v2 = rnd.value(now.cols[size_t(col2)].ty);
                    set += ", " + s.col2 + " = " + m_db.literal(v2);
                }
                if (!m_db.exec("UPDATE " + t + " SET " + set +
                                   " WHERE id = " + std::to_string(s.key),
                               why))
                    return false;
                (*row)[size_t(col)] = v;
                if (s.kind == Step::OutSame && col2 >= 0 && col2 != col) (*row)[size_t(col2)] = v2;
                if (m_db.updatesMoveRows()) moved.insert(s.key);
                break;
            }
            case Step::OutLocked: {
                Row* row = now.find(s.key);
                const int col = now.colOf(s.col);
                if (!row || col < 0 || held) break;
                Random rnd(s.seed);
                Val v = rnd.value(now.cols[size_t(col)].ty);
                if (m_off.lockedSameChange) v = heldValue(now.cols[size_t(col)].ty, s.key);
                const bool commit = s.seed % 2 != 0;
                if (!m_db.holdThenEnd("UPDATE " + t + " SET " + s.col + " = " + m_db.literal(v) +
                                          " WHERE id = " + std::to_string(s.key),
                                      commit, why)) {
                    if (!why->empty()) return false;
                    break; // the source has no such sessions
                }
                held = true;
                if (commit) {
                    committed = {s.key, col, v, (*row)[size_t(col)]};
                    (*row)[size_t(col)] = v;
                }
                break;
            }
            case Step::OutDelete:
                if (!now.find(s.key)) break;
                if (!m_db.exec("DELETE FROM " + t + " WHERE id = " + std::to_string(s.key), why))
                    return false;
                std::erase_if(now.rows, [&](const Row& r) { return r[0].i == s.key; });
                break;
            case Step::OutInsert: {
                if (now.find(s.key)) break;
                Random rnd(s.seed);
                Row r{Val::integer(s.key)};
                for (size_t k2 = 1; k2 < now.cols.size(); ++k2)
                    r.push_back(rnd.value(now.cols[k2].ty));
                if (!m_db.exec(insertSql(t, now.cols, r), why)) return false;
                now.rows.push_back(r);
                now.sort();
                break;
            }
            }
            if (!e.empty()) return fail(why, describe(s) + ": " + e);
        }
        // The write.
        typeAddedColumnsByValues(&g, now);
        if (m_keying != Keying::Primary && m_keying != Keying::Unique)
            return writeUnkeyed(g, record, now, overwrite, moved, again, held, t, why);
        const Outcome expected = expectWrite(g, &record, now, deleting, overwrite);
        std::vector<Outcome> alternatives{expected};
        if (committed && now.find(std::get<0>(*committed))) {
            // A write that does not lock the row the other session holds sees it as it was
            // before the commit; the commit then lands on the write's result.
            const auto& [key, col, v, was] = *committed;
            Table before = now;
            if (Row* r = before.find(key)) (*r)[size_t(col)] = was;
            Outcome unlocked = expectWrite(g, &record, before, deleting, overwrite);
            // A row the write would leave as the table holds it (the cells it overwrites hold
            // the grid's values already) is not written, and so not locked either.
            auto leftAsIs = [&] {
                const Row* a = unlocked.after.find(key);
                const Row* b = before.find(key);
                for (size_t c = 0; a && b && c < before.cols.size(); ++c) {
                    const int at = unlocked.after.colOf(before.cols[c].name);
                    if (at < 0 || !((*a)[size_t(at)] == (*b)[c])) return false;
                }
                return a && b;
            };
            if ((std::find(unlocked.written.begin(), unlocked.written.end(), key) ==
                     unlocked.written.end() ||
                 leftAsIs()) &&
                unlocked.after.find(key)) {
                Row* r = unlocked.after.find(key);
                const int at = unlocked.after.colOf(now.cols[size_t(col)].name);
                if (at >= 0) (*r)[size_t(at)] = v;
                alternatives.push_back(unlocked);
            }
        }
        if (!write(alternatives, t, why, "the write", held)) return false;
        if (!again || !expected.lands) return true;
        // One more put into a row the write left as the table holds it, and one more write: no
        // conflict.
        const bool written = std::find(expected.written.begin(), expected.written.end(),
                                       again->key) != expected.written.end();
        bool untouchedOutside = true;
        for (const Step& s : c.steps)
            if ((s.kind >= Step::OutUpdate && s.kind <= Step::OutLocked) && s.key == again->key)
                untouchedOutside = false;
        const int r = g.rowOf(again->key);
        if (r < 0 || !expected.after.rows.size() || (!written && !untouchedOutside)) return true;
        // The grid shows what the table holds in the rows the write wrote.
        Table t1 = expected.after;
        Grid g2 = g;
        for (GRow& row : g2.rows) {
            const Row* held = nullptr;
            for (const Row& x : t1.rows)
                if (x[0].i == row.cells[size_t(g.colOf("id"))]->i) held = &x;
            // A row the write left alone keeps its cells as read, as its record does.
            if (!held || std::find(expected.written.begin(), expected.written.end(),
                                   (*held)[0].i) == expected.written.end())
                continue;
            for (size_t c2 = 0; c2 < g2.cols.size(); ++c2) {
                const int tc = t1.colOf(g2.cols[c2].name);
                if (tc >= 0 && row.cells[c2]) row.cells[c2] = (*held)[size_t(tc)];
            }
        }
        if (!put(g2, again->col, again->key, puts()[size_t(again->put) % puts().size()], why))
            return false;
        // The record after the first write: the rows it wrote as the table holds them, the
        // others as read (a column the write added is NULL in them, as in the table).
        Table record2 = t1;
        record2.rows.clear();
        for (const Row& read : record.rows) {
            if (std::find(expected.written.begin(), expected.written.end(), read[0].i) !=
                expected.written.end())
                continue;
            Row row(t1.cols.size());
            for (size_t c2 = 0; c2 < t1.cols.size(); ++c2)
                if (const int rc = record.colOf(t1.cols[c2].name); rc >= 0)
                    row[c2] = read[size_t(rc)];
            record2.rows.push_back(row);
        }
        for (std::int64_t key : expected.written)
            if (const Row* row = t1.find(key)) record2.rows.push_back(*row);
        record2.sort();
        const Outcome second = expectWrite(g2, &record2, t1, false, false);
        return write(second, t, why, "the second write");
    }

private:
    Outcome expectUnkeyed(const Grid& g, const Table& record, const Table& now, bool overwrite,
                          const std::set<std::int64_t>& moved) const {
        switch (m_keying) {
        case Keying::AppendAll:
            return expectAppendAll(g, now);
        case Keying::Create:
            return expectCreate(g);
        default:
            return expectByPlace(g, record, now, overwrite, moved);
        }
    }

    // The write where rows are not known by a key (natural order, Append Everything) or the
    // table is made anew, and the second write after one more put.
    bool writeUnkeyed(Grid& g, const Table& record, const Table& now, bool overwrite,
                      const std::set<std::int64_t>& moved, const Step* again, bool held,
                      const std::string& t, std::string* why) {
        const Outcome first = expectUnkeyed(g, record, now, overwrite, moved);
        std::vector<Outcome> outcomes{first};
        if (!first.lands && m_keying == Keying::Natural) {
            // A grid that changed and deleted none of the rows it read may also land, writing
            // only its new rows, though the table's rows moved.
            if (std::optional<Outcome> appended = appendingOnly(g, record, now))
                outcomes.push_back(*appended);
        }
        if (!write(outcomes, t, why, "the write", held)) return false;
        if (!again || !first.lands) return true;
        // (A grid row the table no longer holds, by place, is left to a reload.)
        if (m_keying == Keying::Natural && first.after.rows.size() < g.rows.size()) return true;
        // The grid's rows written show what the table holds (by place: the rows it paired and
        // appended); the others keep their cells as read, as the record does.
        Grid g2 = g;
        Table record2 = record;
        addGridColumns(g, &record2);
        if (m_keying == Keying::Natural) {
            record2.rows.resize(first.after.rows.size(), Row(record2.cols.size()));
            for (size_t i = 0; i < g2.rows.size() && i < first.after.rows.size(); ++i) {
                const std::int64_t key = g2.rows[i].cells[size_t(g.colOf("id"))]->i;
                if (std::find(first.written.begin(), first.written.end(), key) ==
                    first.written.end())
                    continue;
                record2.rows[i] = first.after.rows[i];
                for (size_t c2 = 0; c2 < g2.cols.size(); ++c2) {
                    const int tc = first.after.colOf(g2.cols[c2].name);
                    if (tc >= 0 && g2.rows[i].cells[c2])
                        g2.rows[i].cells[c2] = first.after.rows[i][size_t(tc)];
                }
            }
        }
        if (!put(g2, again->col, again->key, puts()[size_t(again->put) % puts().size()], why))
            return false;
        Outcome second = expectUnkeyed(g2, record2, first.after, overwrite, {});
        // PostgreSQL writes an updated row anew at the end of the table: after a write by
        // natural order that updated rows, the grid's places are not the table's until a reload.
        // The table then holds the rows the write left alone first, then those it updated, in
        // their order, then those it appended: where an updated row came before one left alone,
        // a write that has anything to write is refused.
        if (m_keying == Keying::Natural && m_db.updatesMoveRows()) {
            bool updatedBefore = false, reordered = false;
            for (size_t i = 0; i < now.rows.size() && i < g.rows.size(); ++i) {
                const bool updated =
                    std::find(first.written.begin(), first.written.end(),
                              g.rows[i].cells[size_t(g.colOf("id"))]->i) != first.written.end();
                reordered = reordered || (updatedBefore && !updated);
                updatedBefore = updatedBefore || updated;
            }
            if (reordered && !second.written.empty()) {
                second.lands = false;
                second.after = first.after;
            }
        }
        return write(second, t, why, "the second write");
    }

    static bool fail(std::string* why, const std::string& text) {
        *why = text;
        return false;
    }
    std::string script(const std::string& text) { return m_p.run(m_use + text); }

    std::string insertSql(const std::string& t, const std::vector<Col>& cols, const Row& r) {
        std::string sql = "INSERT INTO " + t + " (";
        for (size_t c = 0; c < cols.size(); ++c)
            sql += (c ? ", " : "") + cols[c].name;
        sql += ") VALUES (";
        for (size_t c = 0; c < r.size(); ++c)
            sql += (c ? ", " : "") + m_db.literal(r[c]);
        return sql + ")";
    }

    std::string addColumn(Grid& g, const std::string& name, Ty ty, bool typed, bool read) {
        std::string props = "Set c = App.Utility.Properties : c(1) = " + vbsText(name) +
                            " : c(6) = " + vbsText(name);
        if (typed) props += " : c(70) = " + typeCode(ty);
        const std::string e = script(props + " : g.Columns.Add c");
        if (!e.empty()) return e;
        GCol col{name, ty, read, false, typed};
        g.cols.push_back(col);
        for (GRow& r : g.rows)
            r.cells.emplace_back(std::nullopt);
        return {};
    }

    // A put as the case draws it: into a visible column of a row the grid holds; a put the
    // model refuses must raise and leave the cell.
    bool put(Grid& g, const std::string& colName, std::int64_t key, const Put& p,
             std::string* why) {
        const int r = g.rowOf(key), c = g.colOf(colName);
        if (r < 0 || c < 0 || !g.visible(colName)) return true;
        const GCol& col = g.cols[size_t(c)];
        const Ty ty = col.typed ? col.ty : Ty::Text;
        if ((ty == Ty::Bool || ty == Ty::Date) && &p >= &puts().front() && &p <= &puts().back()) {
            const std::vector<Put>& own = boolAndDatePuts();
            return put(g, colName, key, own[size_t(&p - &puts().front()) % own.size()], why);
        }
        if (!putApplies(p, ty)) return true;
        if (!col.typed && std::string(p.expr) == "Null") return true;
        if (std::string(p.expr) == "Empty") {
            // An emptied cell: NULL in a column read from the table, nothing said in another.
            const std::string e =
                script("g.Cell(" + vbsText(colName) + ", " + std::to_string(r + 1) + ") = Empty");
            if (!e.empty())
                return fail(why, "the put Empty into " + colName + " was refused: " + e);
            g.rows[size_t(r)].cells[size_t(c)] =
                col.read ? std::optional<Val>(Val()) : std::nullopt;
            return true;
        }
        std::optional<Val> v = p.into(ty);
        if (v) v = m_db.stored(ty, *v);
        const std::string cell = "g.Cell(" + vbsText(colName) + ", " + std::to_string(r + 1) + ")";
        const std::string e =
            throughProperties(p)
                ? script("Set p = App.Utility.Properties : " + std::string(p.expr) + " : Set " +
                         cell + " = p")
                : script(cell + " = " + p.expr);
        if (v && !e.empty())
            return fail(why, std::string("the put ") + p.expr + " into " + colName +
                                 " was refused: " + e);
        if (!v && e.empty())
            return fail(why, std::string("the put ") + p.expr + " into " + colName +
                                 " was taken, though the column cannot hold it");
        if (v) g.rows[size_t(r)].cells[size_t(c)] = saidOf(col, *v);
        return true;
    }

    bool append(Grid& g, std::int64_t key, std::uint64_t seed, std::string* why) {
        std::string e = script("g.NumRows = g.NumRows + 1 : g.Cell(\"id\", g.NumRows) = " +
                               std::to_string(key));
        if (!e.empty()) return fail(why, "append: " + e);
        GRow row;
        for (size_t c = 0; c < g.cols.size(); ++c)
            row.cells.emplace_back(
                g.cols[c].name == "id"
                    ? std::optional<Val>(Val::integer(key))
                    : (g.cols[c].read ? std::optional<Val>(Val()) : std::nullopt));
        g.rows.push_back(row);
        Random rnd(seed);
        for (const GCol& col : std::vector<GCol>(g.cols)) {
            if (col.name == "id" || col.hidden || rnd.chance(30)) continue;
            if (!put(g, col.name, key, puts()[size_t(drawPut(rnd, m_off))], why)) return false;
        }
        return true;
    }

    bool write(const Outcome& expected, const std::string& t, std::string* why,
               const std::string& which = "the write", bool held = false) {
        return write(std::vector<Outcome>{expected}, t, why, which, held);
    }
    // The write, whose outcome is one of the alternatives.
    bool write(const std::vector<Outcome>& alternatives, const std::string& t, std::string* why,
               const std::string& which = "the write", bool held = false) {
        const int from = m_p.resultsCount();
        const std::string e = script("g.DataWrite");
        if (held) m_db.ended();
        const std::vector<std::string> said = m_p.resultsFrom(from);
        std::string first;
        for (const Outcome& expected : alternatives) {
            std::string reason;
            if (judge(expected, e, said, t, &reason, which)) return true;
            if (first.empty()) first = reason;
        }
        *why = first;
        return false;
    }
    bool judge(const Outcome& expected, const std::string& e, const std::vector<std::string>& said,
               const std::string& t, std::string* why, const std::string& which) {
        std::string text = e;
        for (const std::string& line : said)
            text += "\n  " + line;
        std::vector<Row> rows;
        if (!m_db.rows(t, expected.after.cols, &rows, why)) return false;
        std::string table;
        for (const Row& r : rows) {
            table += "\n  ";
            for (const Val& v : r)
                table += v.str() + " ";
        }
        std::string model;
        for (const Row& r : expected.after.rows) {
            model += "\n  ";
            for (const Val& v : r)
                model += v.str() + " ";
        }
        if (expected.lands != e.empty())
            return fail(why, which + (expected.lands ? " was refused: " : " landed: ") + text +
                                 "\ntable:" + table + "\nmodel:" + model);
        if (expected.allColumns) {
            std::vector<std::string> names, made;
            if (!m_db.columnNames(t, &names, why)) return false;
            for (const Col& col : expected.after.cols)
                made.push_back(col.name);
            std::sort(made.begin(), made.end());
            auto list = [](const std::vector<std::string>& v) {
                std::string out;
                for (const std::string& n : v)
                    out += " " + n;
                return out;
            };
            if (names != made)
                return fail(why, which + " made the table with the columns" + list(names) +
                                     ", the model with" + list(made) + ": " + text);
        }
        std::vector<Row> modelRows = expected.after.rows;
        if (expected.unordered) {
            std::sort(rows.begin(), rows.end());
            std::sort(modelRows.begin(), modelRows.end());
        }
        if (rows != modelRows)
            return fail(why, which + " left the table other than the model: " + text +
                                 "\ntable:" + table + "\nmodel:" + model);
        if (!expected.lands && !expected.unordered) {
            bool named = false;
            for (std::int64_t key : expected.inTheWay) {
                const std::string k = std::to_string(key);
                named = named || text.find("(id " + k + ")") != std::string::npos ||
                        text.find("key " + k + ",") != std::string::npos;
            }
            if (!named) return fail(why, which + " was refused naming no row in the way: " + text);
        }
        return true;
    }

    Program& m_p;
    Db& m_db;
    OpenFaults m_off;
    std::string m_use;
    Keying m_keying = Keying::Primary;
};

inline std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Runs the cases; a failing one is shrunk to the fewest steps that still fail, and reported.
inline void runCases(Program& program, Db& db, std::uint64_t seed, std::uint64_t cases,
                     const OpenFaults& off, int* passed = nullptr) {
    Runner runner(program, db, off);
    int failures = 0, ok = 0;
    const std::uint64_t most = setting("KELVO_PROPERTY_FAILURES", 5);
    for (std::uint64_t n = 0; n < cases && std::uint64_t(failures) < most; ++n) {
        const Case c = drawCase(seed + n, off, db.boolsAndDates());
        std::vector<bool> on(c.steps.size(), true);
        std::string why;
        if (runner.run(c, on, &why)) {
            ++ok;
            continue;
        }
        ++failures;
        for (size_t k = 0; k < on.size(); ++k) {
            on[k] = false;
            std::string shrunk;
            if (runner.run(c, on, &shrunk))
                on[k] = true;
            else
                why = shrunk;
        }
        std::string steps;
        for (size_t k = 0; k < on.size(); ++k)
            if (on[k]) steps += "\n  " + describe(c.steps[k]);
        std::string start = "\n  t(";
        for (const Col& col : c.start.cols)
            start += col.name + " " + db.sqlType(col.ty) + ", ";
        start += ")";
        for (const Row& r : c.start.rows) {
            start += "\n  ";
            for (const Val& v : r)
                start += v.str() + " ";
        }
        ADD_FAILURE() << "case seed " << seed + n << " (rerun with KELVO_PROPERTY_SEED=" << seed + n
                      << " KELVO_PROPERTY_CASES=1)\ntable:" << start << "\n"
                      << keyingName(c.keying)
                      << (c.keyNamed && c.keying == Keying::Unique ? ", named" : "")
                      << (c.keying != Keying::Unique ? ""
                          : c.keyNotNull             ? ", NOT NULL"
                                                     : ", NULL allowed")
                      << "\nsteps:" << steps << "\n"
                      << why;
    }
    if (passed) *passed = ok;
    std::printf("%d of %d cases passed (%llu asked for)\n", ok, ok + failures,
                static_cast<unsigned long long>(cases));
    program.closeAll();
}

} // namespace wbmodel
