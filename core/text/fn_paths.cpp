// Path helpers. A path is split at its last separator ('/' or '\') and at the last dot that
// follows it; the parts are put back together with '/'.
#include "core/text/fn_paths.h"

#include <filesystem>
#include <system_error>

bool fnisseparator(char c) {
    return c == '/' || c == '\\';
}

std::string qfnGetAppPath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

void fnslashadd(std::string* path) {
    if (!path || path->empty()) return;
    char last = path->back();
    if (fnisseparator(last) || last == ':') return;
    path->push_back('/');
}

void fnbackslash(std::string* path) {
    if (!path) return;
    for (char& c : *path)
        if (c == '\\') c = '/';
}

FnParts fnsplit(std::string_view path) {
    FnParts parts;
    std::string copy(path);
    fnbackslash(&copy);

    std::size_t lastSep = copy.rfind('/');
    std::size_t dot = copy.rfind('.');
    if (dot != std::string::npos && (lastSep == std::string::npos || dot > lastSep)) {
        parts.ext = copy.substr(dot + 1);
        copy.erase(dot);
    }

    std::size_t folderEnd = lastSep;
    if (folderEnd == std::string::npos) folderEnd = copy.find(':');
    if (folderEnd != std::string::npos) {
        parts.folder = copy.substr(0, folderEnd + 1);
        copy.erase(0, folderEnd + 1);
    }
    parts.base = std::move(copy);
    return parts;
}

std::string fngetpbe(std::string_view path, int mask) {
    FnParts parts = fnsplit(path);
    std::string out;
    if (mask & fnFolder) out += parts.folder;
    if (mask & fnBase) out += parts.base;
    if ((mask & fnExt) && !parts.ext.empty()) out += "." + parts.ext;
    return out;
}

namespace {

bool given(const char* part) {
    return part && *part;
}

} // namespace

void fnsetpbe(std::string* path, const char* folder, const char* base, const char* ext,
              bool force) {
    if (!path) return;
    FnParts parts = fnsplit(*path);

    if (given(folder) && (parts.folder.empty() || force)) {
        parts.folder = folder;
        fnslashadd(&parts.folder);
    }
    if (given(base) && (parts.base.empty() || force)) parts.base = base;
    if (given(ext) && (parts.ext.empty() || force)) parts.ext = ext[0] == '.' ? ext + 1 : ext;

    std::string out = parts.folder + parts.base;
    if (!parts.ext.empty()) out += "." + parts.ext;
    fnbackslash(&out);
    *path = std::move(out);
}
