// The process-wide string table.
#include "platform/fw/string_table.h"

#include <unordered_map>

namespace {

std::unordered_map<unsigned, const char*>& table() {
    static std::unordered_map<unsigned, const char*> t = {
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {AFX_IDS_HELPMODEMESSAGE, "Select an object on which to get Help"},
        {AFX_IDP_FAILED_TO_CREATE,
         "Failed to create object. Make sure the object's class is registered."},
    };
    return t;
}

} // namespace

void AfxRegisterStrings(const StringResource* entries, size_t count) {
    for (size_t i = 0; i < count; ++i)
        table()[entries[i].id] = entries[i].text;
}

std::string AfxLoadString(unsigned id, bool* found) {
    const auto it = table().find(id);
    if (found) *found = it != table().end();
    return it == table().end() ? std::string() : std::string(it->second);
}

std::string AfxExtractSubString(const std::string& text, int n, char sep) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t next = text.find(sep, start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const size_t end = text.find(sep, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
