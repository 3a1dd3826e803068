// Builds a SQLite database from a SQL script: make_sample_db SCRIPT OUTPUT. The build runs it to
// make the sample database beside the program; an existing output is replaced, a failing script
// leaves no output.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample_db SCRIPT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string output = argv[2];
    const std::string building = output + ".part";
    std::filesystem::remove(building);
    sqlite3* db = nullptr;
    if (sqlite3_open(building.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", building.c_str());
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error ? error : "failed");
        sqlite3_free(error);
        std::filesystem::remove(building);
        return 1;
    }
    std::filesystem::rename(building, output);
    return 0;
}
