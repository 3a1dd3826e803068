// File listing over std::filesystem. The wildcard rules are those of the platform the stored
// patterns come from: case-insensitive, and "*.*" meaning every name.
#include "core/text/file_list.h"

#include "core/text/fn_paths.h"
#include "core/values/memory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Iterative wildcard match with one back-tracking point per '*': linear in practice and without
// recursion, so a pattern full of stars cannot exhaust the stack.
bool matchFrom(const char* p, const char* s) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p == '?' || (*p && upper(*p) == upper(*s))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

struct Entry {
    std::string name;
    bool directory;
    unsigned attributes;
};

unsigned attributesOf(const fs::directory_entry& entry, const std::string& name) {
    std::error_code ec;
    unsigned attrs = 0;
    if (!name.empty() && name[0] == '.') attrs |= uAttrHidden;
    fs::file_status st = entry.status(ec);
    if (ec) return attrs | uAttrSystem;
    if (fs::is_directory(st))
        attrs |= uAttrDirectory;
    else if (!fs::is_regular_file(st))
        attrs |= uAttrSystem;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attrs |= uAttrReadOnly;
    return attrs;
}

bool admitted(const Entry& e, unsigned mask) {
    for (unsigned bit : {uAttrReadOnly, uAttrHidden, uAttrSystem})
        if ((e.attributes & bit) && !(mask & bit)) return false;
    return (mask & uAttrDirectory) ? e.directory : !e.directory;
}

std::vector<Entry> listFolder(const std::string& folder, const std::string& namePattern,
                              unsigned mask) {
    std::vector<Entry> found;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!uWildcardMatch(namePattern.c_str(), name.c_str())) continue;
        Entry e{name, false, attributesOf(*it, name)};
        e.directory = (e.attributes & uAttrDirectory) != 0;
        if (admitted(e, mask)) found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return found;
}

UGETFILENAMES* newNode(const std::string& text) {
    auto* node = static_cast<UGETFILENAMES*>(qmallocz(sizeof(UGETFILENAMES)));
    if (!node) return nullptr;
    node->name = qstrdup(text.c_str());
    if (!node->name) {
        qfree(node);
        return nullptr;
    }
    return node;
}

} // namespace

bool uWildcardMatch(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    if (std::string_view(pattern) == "*.*") return true;
    return matchFrom(pattern, name);
}

UGETFILENAMES* uGetFileNames(const char* folders, const char* pattern, unsigned attributes,
                             unsigned flags) {
    std::string pat = (pattern && *pattern) ? pattern : "*.*";
    std::string patFolder = fngetpbe(pat, fnFolder);
    std::string namePattern = pat.substr(patFolder.size());

    UGETFILENAMES* head = nullptr;
    UGETFILENAMES** tail = &head;
    std::string list = folders ? folders : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        start = end + 1;

        fnslashadd(&folder);
        fnbackslash(&folder);
        std::string searched = folder + patFolder;
        for (const Entry& e : listFolder(searched, namePattern, attributes)) {
            std::string text = (flags & uNameOnly) ? e.name : searched + e.name;
            UGETFILENAMES* node = newNode(text);
            if (!node) {
                uReleaseFileNames(head);
                return nullptr;
            }
            *tail = node;
            tail = &node->next;
        }
    }
    return head;
}

void uReleaseFileNames(UGETFILENAMES* list) {
    while (list) {
        UGETFILENAMES* next = list->next;
        qfree(list->name);
        qfree(list);
        list = next;
    }
}
