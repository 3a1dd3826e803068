// The keyed SQLite table the write-back benchmarks write to (an integer primary key, an integer,
// a real and a text), made with the bare sqlite3 API so that no code under test builds its own
// input; the change they make to a grid of it; and the process's memory figures they report.
#pragma once

#include "core/values/QRbl.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace benchdata {

inline void makeKeyedTable(const std::string& path, long rows) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, x REAL, s TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?)", -1, &st, nullptr);
    for (long i = 1; i <= rows; ++i) {
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, i % 1000);
        sqlite3_bind_double(st, 3, static_cast<double>(i) * 0.5);
        sqlite3_bind_text(st, 4, "text", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Every stride-th row (from the first) of a grid of the keyed table gets n = -id.
inline void changeKeyedRows(QRbl& data, long stride) {
    long index = 0;
    for (rblist* n = data.getrbl(); n; n = n->next == data.getrbl() ? nullptr : n->next, ++index) {
        if (index % stride != 0) continue;
        resbuf* id = n->rb;
        resbuf* value = id->rbnext;
        std::int64_t key = 0;
        rbtoint64(id, &key);
        resbuf* replacement = rbbuild(RTINT64A, static_cast<long long>(-key));
        rbcopyval(value, replacement, true);
        rbfreeall(replacement);
    }
}

// The rows of the keyed table whose n was changed as above.
inline long changedKeyedRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE n = -id", -1, &st, nullptr);
    sqlite3_step(st);
    const long n = static_cast<long>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// A line of /proc/self/status (VmRSS:, VmHWM:) in kB; `resetPeak` first makes the peak the
// current size (writing 5 to /proc/self/clear_refs).
inline long memoryKb(const char* field, bool resetPeak) {
    if (resetPeak)
        if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kb = std::atol(line + length);
    std::fclose(status);
    return kb;
}

// The same in MB.
inline long memoryFigure(const char* field, bool resetPeak) {
    const long kb = memoryKb(field, resetPeak);
    return kb < 0 ? -1 : kb / 1024;
}

} // namespace benchdata
