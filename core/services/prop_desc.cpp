// Lookups in property descriptor tables.
#include "core/services/prop_desc.h"

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

} // namespace

const char* CqVanduPropDesc::Desc(const CqVanduPropDesc* table, int key, bool anyBit) {
    if (table == nullptr) return nullptr;
    for (const CqVanduPropDesc* row = table; row->key != 0; ++row)
        if (anyBit ? (row->key & key) != 0 : row->key == key) return row->name;
    return "";
}

int CqVanduPropDesc::Key(const CqVanduPropDesc* table, const char* name) {
    if (table == nullptr || name == nullptr) return 0;
    for (const CqVanduPropDesc* row = table; row->key != 0; ++row)
        if (equalsIgnoringCase(row->name, name)) return row->key;
    return 0;
}

CqVanduPropDesc::eFlag CqVanduPropDesc::Flag(const CqVanduPropDesc* table, int key) {
    if (table == nullptr) return pfPlain;
    for (const CqVanduPropDesc* row = table; row->key != 0; ++row)
        if (row->key == key) return row->flag;
    return pfPlain;
}
