// The 6-column SQLite table the read benchmarks open (two integers, two reals, two texts), made
// with the bare sqlite3 API so that no code under test builds its own input.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace benchdata {

inline void makeTable(const std::string& path, long rows) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE t(a INTEGER, b INTEGER, c REAL, d REAL, e TEXT, f TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
    static const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    for (long i = 0; i < rows; ++i) {
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, i * 7 % 1000);
        sqlite3_bind_double(st, 3, static_cast<double>(i) / 3.0);
        sqlite3_bind_double(st, 4, static_cast<double>(i % 97) * 1.25);
        sqlite3_bind_text(st, 5, words[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, words[(i / 6) % 6], -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace benchdata
