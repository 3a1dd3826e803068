// The sample the program opens on a start without arguments (see sample_start.h).
#include "app/sample_start.h"

#include "grid/grid_registration.h"

#include <filesystem>

std::string SampleDatabasePath() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path sample = program.parent_path() / "Sample.db";
    return std::filesystem::exists(sample, ec) ? sample.string() : std::string();
}

std::string SampleStartPath() {
    const std::string database = SampleDatabasePath();
    return database.empty() ? SampleGridPath() : database;
}
