// A property test of the write-back on SQLite: random tables (every declared type, rowid, composite
// and WITHOUT ROWID keys, UNIQUE columns that hold NULL in some rows) filled with random values
// (NULLs, empty and long texts, non-ASCII text, quotes and CR LF, NUL bytes, extreme integers and
// reals, blobs), random edits, deletes and appends made through the engine (rows whose key holds
// NULL deleted or given a key), and the same changes made with sqlite3 directly on a copy of the
// file; the two files must hold the same rows, value for value and class for class. A case without
// edits must leave its file byte for byte as it was. KELVO_PROPERTY_SEED and KELVO_PROPERTY_CASES
// choose the run; a failure prints the seed of its case.
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"

#include "core/text/binary_text.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/temp_folder.h"
#include "tests/oledb/write_back_model.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using Engine = CqVanduOleDbEngine;

namespace {

// One value as both sides write it.
struct Value {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double r = 0;
    std::string bytes;
};

// A data source on a file, opened on first use and closed before the file is read directly.
class Source {
public:
    explicit Source(std::string path) : m_path(std::move(path)) {}
    IUnknown* ds() {
        if (!m_ds) {
            IUnknown* raw = nullptr;
            HRESULT hr = 0;
            const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + m_path + "\"";
            if (CqVanduOleDbEngine::InitDataSource(&raw, connect.c_str(), nullptr,
                                                   CqVanduOleDbEngine::eShowDlgNever, &hr))
                m_ds = com::ComPtr<IUnknown>::adopt(raw);
        }
        return m_ds.get();
    }
    void close() { m_ds = nullptr; }

private:
    std::string m_path;
    com::ComPtr<IUnknown> m_ds;
};

struct Column {
    std::string name;
    std::string declared;
    bool number = false; // declared INTEGER or REAL: only numbers are written there
};

struct Table {
    // 0 INTEGER PRIMARY KEY, 1 composite key, 2 composite WITHOUT ROWID, 3 a UNIQUE column,
    // 4 a UNIQUE column that may hold NULL
    int keyKind = 0;
    std::vector<Column> columns; // the key columns first
    size_t keyCount = 1;
    std::string create;
};

class Random {
public:
    explicit Random(std::uint64_t seed) : m_gen(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
    bool chance(int percent) { return below(100) < percent; }

    Value value(bool numberOnly) {
        Value v;
        const int pick = below(numberOnly ? 3 : 5);
        if (pick == 0) return v;
        if (pick == 1) {
            static const std::int64_t edges[] = {0,
                                                 1,
                                                 -1,
                                                 2,
                                                 100,
                                                 std::numeric_limits<std::int64_t>::max(),
                                                 std::numeric_limits<std::int64_t>::min(),
                                                 9007199254740993LL};
            v.kind = Value::Integer;
            v.i = chance(50) ? edges[below(8)]
                             : std::uniform_int_distribution<std::int64_t>(-100000, 100000)(m_gen);
            return v;
        }
        if (pick == 2) {
            static const double edges[] = {0.5, -1.25, 1e308, -1e-300,   5e-324,
                                           0.1, 3.0,   1e15,  123456.789};
            v.kind = Value::Real;
            v.r = edges[below(9)];
            return v;
        }
        if (pick == 3) {
            static const char* texts[] = {
                "",     "a",          "O'Brien \"q\"", "line\r\nnext", "é€ü",         "12",  " 7 ",
                "x\tz", "2024-02-29", "1.5",           "true",         "lit[00]eral", "[5B]"};
            v.kind = Value::Text;
            const int t = below(16);
            if (t < 13) v.bytes = texts[t];
            if (t == 13) v.bytes.assign(300 + below(500), char('a' + below(26)));
            if (t == 14) v.bytes = std::string("nul\0inside [x]", 15);
            if (t == 15) v.bytes = "\xE9t\xE9"; // not UTF-8
            return v;
        }
        v.kind = Value::Blob;
        const int n = below(6);
        for (int k = 0; k < n; ++k)
            v.bytes += char(below(4) == 0 ? 0 : below(256));
        return v;
    }

private:
    std::mt19937_64 m_gen;
};

const char* kTypes[] = {"INTEGER", "REAL",       "TEXT",    "BLOB", "NUMERIC",
                        "DATE",    "VARCHAR(8)", "BOOLEAN", ""};

Table makeTable(Random& rnd) {
    Table t;
    t.keyKind = rnd.below(5);
    if (t.keyKind == 0) {
        t.columns.push_back({"id", "INTEGER", true});
    } else if (t.keyKind >= 3) {
        t.columns.push_back({"u", "INTEGER", true});
    } else {
        t.columns.push_back({"k1", "INTEGER", true});
        t.columns.push_back({"k2", "TEXT", false});
        t.keyCount = 2;
    }
    const int extra = 1 + rnd.below(5);
    for (int c = 0; c < extra; ++c) {
        const std::string type = kTypes[rnd.below(9)];
        t.columns.push_back({"c" + std::to_string(c), type, type == "INTEGER" || type == "REAL"});
    }
    t.create = "CREATE TABLE t(";
    for (size_t c = 0; c < t.columns.size(); ++c) {
        t.create += (c ? ", " : "") + t.columns[c].name;
        if (!t.columns[c].declared.empty()) t.create += " " + t.columns[c].declared;
        if (t.keyKind == 0 && c == 0) t.create += " PRIMARY KEY";
        if (t.keyKind == 3 && c == 0) t.create += " NOT NULL UNIQUE";
        if (t.keyKind == 4 && c == 0) t.create += " UNIQUE";
    }
    if (t.keyKind == 1 || t.keyKind == 2) t.create += ", PRIMARY KEY(k1, k2)";
    t.create += t.keyKind == 2 ? ") WITHOUT ROWID;" : ");";
    return t;
}

void bind(sqlite3_stmt* st, int at, const Value& v) {
    switch (v.kind) {
    case Value::Integer:
        sqlite3_bind_int64(st, at, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(st, at, v.r);
        break;
    case Value::Text:
        sqlite3_bind_text64(st, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case Value::Blob:
        sqlite3_bind_blob64(st, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(st, at);
    }
}

bool run(sqlite3* db, const std::string& sql, const std::vector<Value>& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    for (size_t i = 0; i < values.size(); ++i)
        bind(st, int(i + 1), values[i]);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Whether a grid cell holds a text in its binary-safe form: when it has a NUL, or when the text
// itself would be taken for the binary-safe form of such a text.
bool needsEscape(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return true;
    if (bytes.find('[') == std::string::npos) return false;
    bool error = false;
    const std::string decoded = sbintoa(bytes, eUniAnsi, &error);
    return !error && needsEscape(decoded) && atosbin(decoded) == bytes;
}

// The cell the grid holds for a value.
QRb cellOf(const Value& v) {
    switch (v.kind) {
    case Value::Integer:
        return QRb(static_cast<long long>(v.i));
    case Value::Real:
        return QRb(v.r);
    case Value::Text:
        return QRb(needsEscape(v.bytes) ? atosbin(v.bytes) : v.bytes);
    case Value::Blob:
        return QRb::fromChain(rbbuild(RTBINARY, static_cast<int>(v.bytes.size()),
                                      static_cast<const void*>(v.bytes.data())));
    default:
        return QRb::fromChain(adads_newrb(RTVOID));
    }
}

// Every row of t, each value with its class, in key order.
std::vector<std::string> rowsOf(const std::string& path, const Table& t,
                                const char* order = nullptr) {
    std::string sql = "SELECT ";
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const std::string& n = t.columns[c].name;
        sql += std::string(c ? " || '|' || " : "") + "typeof(" + n + ") || ':' || CASE typeof(" +
               n + ") WHEN 'real' THEN printf('%!.17g', " + n + ") ELSE hex(" + n + ") END";
    }
    sql += " FROM t ORDER BY " + std::string(t.keyKind == 0   ? "id"
                                             : t.keyKind == 3 ? "u"
                                             : t.keyKind == 4 ? "u, rowid"
                                                              : "k1, k2");
    if (order) sql = sql.substr(0, sql.rfind(" ORDER BY ")) + " ORDER BY " + order;
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string keyWhere(const Table& t, int firstParameter) {
    std::string w;
    for (size_t k = 0; k < t.keyCount; ++k)
        w += (k ? " AND " : "") + t.columns[k].name + " = ?" + std::to_string(firstParameter + k);
    return w;
}

// A new row under the key `key` (and `secondKey` for a composite key), random values after it.
std::vector<Value> newRow(Random& rnd, const Table& t, const Value& key, const char* secondKey) {
    std::vector<Value> v{key};
    if (t.keyCount == 2) {
        Value k2;
        k2.kind = Value::Text;
        k2.bytes = secondKey;
        v.push_back(k2);
    }
    for (size_t c = t.keyCount; c < t.columns.size(); ++c)
        v.push_back(rnd.value(t.columns[c].number));
    return v;
}

std::string insertSql(const Table& t) {
    std::string sql = "INSERT INTO t VALUES(";
    for (size_t c = 0; c < t.columns.size(); ++c)
        sql += c ? ", ?" : "?";
    return sql + ")";
}

// A row's values as rowsOf gives them once stored in t.
std::string storedText(const enginetest::TempFolder& folder, const Table& t,
                       const std::vector<Value>& values) {
    const std::string path = folder.file("stored.db");
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, t.create.c_str(), nullptr, nullptr, nullptr);
    run(db, insertSql(t), values);
    sqlite3_close(db);
    const std::vector<std::string> rows = rowsOf(path, t, "rowid");
    return rows.empty() ? std::string() : rows.front();
}

// Another user's changes between the grid's read and its write: cells of some rows set to values
// no edit makes, some rows deleted, rows added under keys no edit uses. Run on both files.
struct OtherUser {
    std::vector<bool> changed, deleted; // per starting row
    std::vector<std::pair<std::string, std::vector<Value>>> statements;
};

OtherUser otherChanges(Random& rnd, const Table& t, const std::vector<std::vector<Value>>& rows) {
    OtherUser o;
    o.changed.assign(rows.size(), false);
    o.deleted.assign(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<Value> key(rows[r].begin(), rows[r].begin() + t.keyCount);
        const int what = rnd.below(6);
        if (key[0].kind == Value::Null) continue; // no statement of a key finds the row
        if (what == 0 && t.columns.size() > t.keyCount) {
            const size_t c = t.keyCount + rnd.below(int(t.columns.size() - t.keyCount));
            Value v;
            if (t.columns[c].number) {
                v.kind = Value::Integer;
                v.i = 777000 + std::int64_t(r);
            } else {
                v.kind = Value::Text;
                v.bytes = "other user " + std::to_string(r);
            }
            std::vector<Value> values{v};
            values.insert(values.end(), key.begin(), key.end());
            o.statements.push_back(
                {"UPDATE t SET " + t.columns[c].name + " = ?1 WHERE " + keyWhere(t, 2), values});
            o.changed[r] = true;
        } else if (what == 1) {
            o.statements.push_back({"DELETE FROM t WHERE " + keyWhere(t, 1), key});
            o.deleted[r] = true;
        }
    }
    const int added = rnd.below(3);
    for (int a = 0; a < added; ++a) {
        Value k;
        k.kind = Value::Integer;
        k.i = 2000 + a;
        o.statements.push_back({insertSql(t), newRow(rnd, t, k, "other")});
    }
    return o;
}

bool runAll(const std::string& path,
            const std::vector<std::pair<std::string, std::vector<Value>>>& statements,
            std::string* why) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    bool ok = true;
    for (const auto& [sql, values] : statements) {
        if (run(db, sql, values)) continue;
        *why = "direct statement failed: " + sql + ": " + sqlite3_errmsg(db);
        ok = false;
        break;
    }
    sqlite3_close(db);
    return ok;
}

// Whether every message of a write-back that did not complete is progress or names a row left
// unwritten for a conflict.
bool onlyConflicts(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const bool conflict = line.find("since it was read") != std::string::npos ||
                              line.find("since the grid read it") != std::string::npos;
        const bool progress = line.find("Updat") != std::string::npos ||
                              line.find("Delet") != std::string::npos ||
                              line.find("Append") != std::string::npos ||
                              line.find("Key columns") != std::string::npos ||
                              line.find("rows.") != std::string::npos;
        if (!conflict && !progress) return false;
    }
    return true;
}

bool sameKey(const std::vector<Value>& values, size_t at, const std::vector<Value>& row,
             size_t keyCount) {
    for (size_t k = 0; k < keyCount; ++k)
        if (values[at + k].i != row[k].i || values[at + k].bytes != row[k].bytes) return false;
    return true;
}

// One case: builds the table, changes it both ways, compares. False (with the reason) on a
// difference. With another user, that user's changes reach both files between the grid's read
// and its write, the write-back is given the grid's snapshot, and only the edits of rows the
// other user left alone are expected in the table.
bool runCase(std::uint64_t seed, const enginetest::TempFolder& folder, std::string* why,
             bool otherUser) {
    Random rnd(seed);
    const Table t = makeTable(rnd);
    const std::string enginePath = folder.file("engine.db");
    const std::string directPath = folder.file("direct.db");
    std::filesystem::remove(enginePath);
    std::filesystem::remove(directPath);

    // The starting rows, with distinct keys.
    std::vector<std::vector<Value>> rows;
    std::vector<std::int64_t> rowids; // of the starting rows
    {
        sqlite3* db = nullptr;
        sqlite3_open(enginePath.c_str(), &db);
        if (sqlite3_exec(db, t.create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            *why = "CREATE failed: " + t.create;
            sqlite3_close(db);
            return false;
        }
        const int n = rnd.below(7);
        const std::string insert = insertSql(t);
        for (int r = 0; r < n; ++r) {
            std::vector<Value> v;
            Value k;
            k.kind = Value::Integer;
            k.i = r * 3 + 1;
            v.push_back(k);
            if (t.keyCount == 2) {
                Value k2;
                k2.kind = Value::Text;
                k2.bytes = r % 2 ? "b" : "a";
                v.push_back(k2);
            }
            for (size_t c = t.keyCount; c < t.columns.size(); ++c)
                v.push_back(rnd.value(false));
            // Rows with a NULL key, some of them alike in every cell.
            if (t.keyKind == 4 && rnd.chance(50)) {
                v[0].kind = Value::Null;
                for (const std::vector<Value>& earlier : rows)
                    if (earlier[0].kind == Value::Null && rnd.chance(40)) v = earlier;
            }
            if (run(db, insert, v)) {
                rows.push_back(v);
                rowids.push_back(sqlite3_last_insert_rowid(db));
            }
        }
        sqlite3_close(db);
    }
    std::filesystem::copy_file(enginePath, directPath);

    // The grid.
    Source source(enginePath);
    QRbl data, columns;
    enginetest::Messages messages;
    if (!Engine::GetTable(&data, &columns, source.ds(), "t", nullptr, 0)) {
        *why = "the table could not be read";
        return false;
    }
    if (messages.hasPrefix("Could not get field")) {
        *why = "a field could not be read";
        return false;
    }
    // The grid's lines as read: a row given a key is one that holds these cells, types included.
    const QRbl asRead = data;
    if (!Engine::PrepareColumnForWrite(&columns, false)) {
        *why = "the columns could not be prepared";
        return false;
    }
    // With another user, every other case keeps the rows deleted in the grid (Delete Unmatched
    // Rows off): the write-back then reads only the rows the user changed.
    const Engine::eUpdateFlag flags =
        (otherUser && seed % 2 ? Engine::eUpdateFlag{0} : Engine::eUpdateDeleteUnmatched) |
        (t.keyKind == 4 ? Engine::eKeyUniqueColumn : Engine::eKeyAutomatic);
    // Rows whose key holds NULL are told apart by the grid's record of its read alone.
    std::optional<CqOleDbReadSnapshot> snapshot;
    if (otherUser || t.keyKind == 4)
        snapshot = Engine::TakeReadSnapshot(data, columns, flags, nullptr);
    // The starting rows as stored, the same text for rows alike in every cell.
    const std::vector<std::string> stored = rowsOf(enginePath, t, "rowid");

    // Changes: updates of non-key cells, deletes, appends; the direct statements in the order
    // the write-back runs its phases.
    struct Statement {
        std::string sql;
        std::vector<Value> values;
    };
    std::vector<Statement> updates, deletes, appends;
    const bool edits = rnd.chance(80);
    std::vector<bool> deleted(rows.size(), false);
    // Rows with a NULL key: deleted, or given a key, in the grid. Each takes effect only where it
    // is the one row read with its cells; otherwise a key given, or a delete with Delete Unmatched
    // Rows on, refuses the whole write.
    std::vector<Statement> keylessUpdates, keylessDeletes;
    bool keylessRefused = false;
    auto alike = [&](size_t r) { return std::count(stored.begin(), stored.end(), stored[r]); };
    std::vector<bool> keyed(rows.size(), false); // rows read without a key, given one
    std::map<std::string, int> consumed;         // rows read without a key, taken per cells
    if (edits) {
        for (size_t r = 0; r < rows.size(); ++r) {
            const int what = rnd.below(4);
            Value rowid;
            rowid.kind = Value::Integer;
            rowid.i = rowids[r];
            if (rows[r][0].kind == Value::Null) {
                if (what == 0) {
                    deleted[r] = true;
                    if (!(flags & Engine::eUpdateDeleteUnmatched)) continue;
                    if (alike(r) > 1) keylessRefused = true;
                    keylessDeletes.push_back({"DELETE FROM t WHERE rowid = ?1", {rowid}});
                } else if (what == 1) {
                    Value key;
                    key.kind = Value::Integer;
                    key.i = 500 + std::int64_t(r);
                    QRb line = data.getat(int(r));
                    line.setat(cellOf(key), 0);
                    data.setat(int(r), line);
                    if (alike(r) > 1) keylessRefused = true;
                    keyed[r] = true;
                    ++consumed[stored[r]];
                    keylessUpdates.push_back(
                        {"UPDATE t SET u = ?1 WHERE rowid = ?2", {key, rowid}});
                }
                continue;
            }
            if (what == 0) {
                deleted[r] = true;
                std::vector<Value> key(rows[r].begin(), rows[r].begin() + t.keyCount);
                deletes.push_back({"DELETE FROM t WHERE " + keyWhere(t, 1), key});
            } else if (what == 1 && t.columns.size() > t.keyCount) {
                const size_t c = t.keyCount + rnd.below(int(t.columns.size() - t.keyCount));
                const Value v = rnd.value(t.columns[c].number);
                QRb line = data.getat(int(r));
                line.setat(cellOf(v), int(c));
                data.setat(int(r), line);
                std::vector<Value> values{v};
                values.insert(values.end(), rows[r].begin(), rows[r].begin() + t.keyCount);
                updates.push_back(
                    {"UPDATE t SET " + t.columns[c].name + " = ?1 WHERE " + keyWhere(t, 2),
                     values});
            }
        }
        for (size_t r = rows.size(); r-- > 0;)
            if (deleted[r]) data.delat(int(r));
        const int appended = rnd.below(3);
        for (int a = 0; a < appended; ++a) {
            Value k;
            k.kind = Value::Integer;
            k.i = 1000 + a;
            const bool generated = t.keyKind == 0 && rnd.chance(50);
            if (generated) k.kind = Value::Null;
            const std::vector<Value> v = newRow(rnd, t, k, "new");
            QRb line;
            for (const Value& x : v)
                line.append(cellOf(x));
            data.append(line);
            if (t.keyKind == 4) {
                // An appended row that holds, key aside, the cells of a row read without a key
                // that the grid no longer holds as read is that row given a key: it is written
                // over the table's row where the read held one row of those cells, and refuses
                // the write where it held more. Its cells are compared as the grid holds them:
                // the number 0.5 is not the text "0.5" a DATE column was read as, though SQLite
                // stores the two alike.
                std::vector<Value> keyless = v;
                keyless[0].kind = Value::Null;
                const std::string text = storedText(folder, t, keyless);
                auto cellsAsRead = [&](size_t r) {
                    const QRb read = asRead.getat(int(r));
                    for (int c = 1; c < line.length(); ++c)
                        if (!(line.nth(c) == read.nth(c))) return false;
                    return true;
                };
                std::vector<size_t> same;
                int held = 0;
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (rows[r][0].kind != Value::Null || stored[r] != text) continue;
                    if (!cellsAsRead(r)) continue;
                    same.push_back(r);
                    if (!deleted[r] && !keyed[r]) ++held;
                }
                if (int(same.size()) - held - consumed[text] > 0) {
                    ++consumed[text];
                    if (same.size() > 1) {
                        keylessRefused = true;
                    } else {
                        Value rowid;
                        rowid.kind = Value::Integer;
                        rowid.i = rowids[same[0]];
                        std::erase_if(keylessDeletes,
                                      [&](const Statement& d) { return d.values[0].i == rowid.i; });
                        keylessUpdates.push_back(
                            {"UPDATE t SET u = ?1 WHERE rowid = ?2", {v[0], rowid}});
                    }
                    continue;
                }
            }
            appends.push_back({insertSql(t), v});
        }
    }

    // The other user's changes, and the user's edits they leave to be written: none of a row
    // the other user changed or deleted.
    if (otherUser) {
        const OtherUser other = otherChanges(rnd, t, rows);
        source.close();
        if (!runAll(enginePath, other.statements, why) ||
            !runAll(directPath, other.statements, why))
            return false;
        auto touched = [&](const std::vector<Value>& values, size_t keyAt, bool deletedCounts) {
            for (size_t r = 0; r < rows.size(); ++r)
                if (sameKey(values, keyAt, rows[r], t.keyCount))
                    return other.changed[r] || (deletedCounts && other.deleted[r]);
            return false;
        };
        std::erase_if(updates, [&](const Statement& u) { return touched(u.values, 1, true); });
        std::erase_if(deletes, [&](const Statement& d) { return touched(d.values, 0, false); });
        if (!(flags & Engine::eUpdateDeleteUnmatched)) deletes.clear();
    }
    updates.insert(updates.end(), keylessUpdates.begin(), keylessUpdates.end());
    deletes.insert(deletes.end(), keylessDeletes.begin(), keylessDeletes.end());

    const std::string before = bytesOf(enginePath);
    const bool written = Engine::UpdateTable(&data, columns, source.ds(), "t", flags, nullptr,
                                             nullptr, 0, snapshot ? &*snapshot : nullptr);
    if (keylessRefused) {
        const bool named = ::testing::PrintToString(messages.all())
                               .find("has no value in its key (u): it was kept in the table.") !=
                           std::string::npos;
        if (written || !named) {
            *why = t.create + "\na row with a NULL key that two rows hold was not refused: " +
                   ::testing::PrintToString(messages.all());
            return false;
        }
    } else if (!written && (!otherUser || !onlyConflicts(messages.all()))) {
        *why = t.create + "\nrows read: " + ::testing::PrintToString(stored) +
               "\nthe write-back failed: " + ::testing::PrintToString(messages.all());
        return false;
    }
    // A write that meets a conflict writes nothing at all.
    if (!written) {
        updates.clear();
        deletes.clear();
        appends.clear();
    }
    source.close();
    if (!edits && !otherUser && bytesOf(enginePath) != before) {
        *why = "a write-back without edits changed the file";
        return false;
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(directPath.c_str(), &db);
        for (const auto* phase : {&updates, &deletes, &appends})
            for (const Statement& s : *phase)
                if (!run(db, s.sql, s.values)) {
                    *why = "direct statement failed: " + s.sql + ": " + sqlite3_errmsg(db);
                    sqlite3_close(db);
                    return false;
                }
        sqlite3_close(db);
    }
    const auto mine = rowsOf(enginePath, t), theirs = rowsOf(directPath, t);
    if (mine != theirs) {
        *why = t.create + "\nengine: " + ::testing::PrintToString(mine) +
               "\nsqlite3: " + ::testing::PrintToString(theirs);
        return false;
    }
    return true;
}

std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

void runCases(std::uint64_t seed, std::uint64_t cases, bool otherUser) {
    // Files in memory where there is a memory file system: the cases measure the write-back, not
    // the disk's flushes.
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) setenv("TMPDIR", "/dev/shm", 1);
    enginetest::TempFolder folder;
    int failures = 0;
    for (std::uint64_t n = 0; n < cases && failures < 5; ++n) {
        std::string why;
        if (!runCase(seed + n, folder, &why, otherUser)) {
            ++failures;
            ADD_FAILURE() << "case seed " << seed + n
                          << " (rerun with KELVO_PROPERTY_SEED=" << seed + n
                          << " KELVO_PROPERTY_CASES=1): " << why;
        }
    }
}

} // namespace

TEST(SqliteWriteBackProperty, EngineAndSqliteAgreeOnRandomTablesAndEdits) {
    runCases(setting("KELVO_PROPERTY_SEED", 20261219), setting("KELVO_PROPERTY_CASES", 3000),
             false);
}

// A second connection changes, deletes and inserts rows between the read and the write: the
// table must end as sqlite3 leaves it applying the other user's changes and then only the edits
// of rows that user did not touch.
TEST(SqliteWriteBackProperty, AnotherUsersChangesBetweenReadAndWriteAreKept) {
    runCases(setting("KELVO_PROPERTY_SEED", 20261224), setting("KELVO_PROPERTY_CASES", 2000), true);
}

namespace {

// The SQLite side of the grid's property test: a new file per case.
class SqliteDb : public wbmodel::Db {
public:
    std::string sqlType(wbmodel::Ty ty) const override {
        switch (ty) {
        case wbmodel::Ty::Int:
            return "INTEGER";
        case wbmodel::Ty::Real:
            return "REAL";
        case wbmodel::Ty::Blob:
            return "BLOB";
        case wbmodel::Ty::Bool:
            return "BOOLEAN";
        case wbmodel::Ty::Date:
            return "DATE";
        default:
            return "TEXT";
        }
    }
    // A BOOLEAN or DATE column has NUMERIC affinity: a boolean put is stored as the integer 1
    // or 0, a date as its ISO text 'YYYY-MM-DD' (no number, so the text stays), and the read
    // gives them back so: what `stored` says by default.
    bool boolsAndDates() const override { return true; }
    std::string literal(const wbmodel::Val& v) const override {
        using wbmodel::Val;
        if (v.kind == Val::Text) {
            std::string out = "'";
            for (char c : v.s)
                out += c == '\'' ? std::string("''") : std::string(1, c);
            return out + "'";
        }
        if (v.kind == Val::Blob) return "X" + v.str().substr(1);
        if (v.kind == Val::Real) {
            char b[40];
            std::snprintf(b, sizeof b, "%.17g", v.r);
            return std::string(b).find_first_of(".e") == std::string::npos ? std::string(b) + ".0"
                                                                           : std::string(b);
        }
        return v.str();
    }
    bool exec(const std::string& sql, std::string* why) override {
        sqlite3* db = nullptr;
        sqlite3_open(path().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok) *why = sql + ": " + (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return ok;
    }
    bool rows(const std::string& table, const std::vector<wbmodel::Col>& cols,
              std::vector<wbmodel::Row>* out, std::string* why) override {
        using wbmodel::Val;
        std::string sql = "SELECT ";
        for (size_t c = 0; c < cols.size(); ++c)
            sql += (c ? ", " : "") + cols[c].name; // unquoted: a missing column is an error
        sql += " FROM " + table + " ORDER BY id";
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *why = sql + ": " + sqlite3_errmsg(db);
            sqlite3_close(db);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            wbmodel::Row row;
            for (int c = 0; c < int(cols.size()); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row.push_back(Val::integer(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row.push_back(Val::real(sqlite3_column_double(st, c)));
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const bool text = sqlite3_column_type(st, c) == SQLITE_TEXT;
                    const void* bytes = text ? static_cast<const void*>(sqlite3_column_text(st, c))
                                             : sqlite3_column_blob(st, c);
                    const int n = sqlite3_column_bytes(st, c);
                    row.push_back(Val::text(
                        bytes ? std::string(static_cast<const char*>(bytes), size_t(n)) : "",
                        text ? Val::Text : Val::Blob));
                    break;
                }
                default:
                    row.push_back(Val());
                }
            }
            out->push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return true;
    }
    bool columnNames(const std::string& table, std::vector<std::string>* out,
                     std::string* why) override {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT name FROM pragma_table_info('" + table + "') ORDER BY name";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *why = sql + ": " + sqlite3_errmsg(db);
            sqlite3_close(db);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            out->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return true;
    }
    std::string document() const override { return path(); }
    std::string table() const override { return "t"; }
    std::string otherTable() const override { return "elsewhere"; }
    void fresh() override { ++m_case; }

private:
    std::string path() const { return m_folder.file("grid" + std::to_string(m_case) + ".db"); }
    enginetest::TempFolder m_folder;
    int m_case = 0;
};

// The faults known to be open, switched off in the fixed set (KELVO_PROPERTY_ALL=1 and
// KELVO_PROPERTY_ON draw them).
wbmodel::OpenFaults openFaults() {
    wbmodel::OpenFaults off;
    return wbmodel::drawnAfterAll(off);
}

} // namespace

// Write Data as a script drives it, the grid's shape, options, puts and another connection's
// changes drawn at random: the table ends as the model of the write's rules says.
TEST(SqliteWriteBackProperty, ScriptedGridShapesOptionsPutsAndOutsideChangesWriteAsTheModelSays) {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) setenv("TMPDIR", "/dev/shm", 1);
    wbmodel::Program program;
    ASSERT_TRUE(program.started());
    SqliteDb db;
    wbmodel::runCases(program, db, wbmodel::setting("KELVO_PROPERTY_SEED", 20261225),
                      wbmodel::setting("KELVO_PROPERTY_CASES", 60), openFaults());
}
