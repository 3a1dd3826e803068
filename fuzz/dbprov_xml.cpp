// Fuzz target for the XML provider's reader: any bytes either give tables or are refused with a
// reason; every table read is consistent (one cell per column, chapter handles and ranges that
// stay inside their child tables).
#include "platform/dbprov/xml/xml_table.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const dbprov::xml::XmlTable& t) {
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.rows[r].size() != t.columns.size()) std::abort();
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].chapter &&
                (!t.columns[c].child || t.rows[r][c].integer != std::int64_t(r) + 1))
                std::abort();
    }
    for (const auto& c : t.columns) {
        if (!c.chapter) continue;
        if (c.child->chapters.size() != t.rows.size()) std::abort();
        for (const auto& [begin, end] : c.child->chapters)
            if (begin > end || end > c.child->rows.size()) std::abort();
        check(*c.child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const dbprov::xml::XmlTable> table;
    std::string why;
    if (!dbprov::xml::readXmlTable(bytes, &table, &why)) {
        if (why.empty() || table) std::abort();
        return 0;
    }
    check(*table);
    return 0;
}
