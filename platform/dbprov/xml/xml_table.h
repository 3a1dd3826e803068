// The XML provider's reading of a file into tables: the elements under the root are the rows;
// a row's attributes, its own text and its child elements that hold only text (and occur once)
// are text columns; child elements that repeat or have structure of their own become a chapter
// column whose child table holds them, one chapter per parent row (empty when the parent has
// none). Column names are the element and attribute names, made unique by a number. Called by
// the XML provider's session and by its fuzz target; reads outside bytes and trusts none.
#pragma once

#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/export.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbprov::xml {

struct XmlTable;

struct XmlColumn {
    std::string name;
    bool chapter = false;
    std::shared_ptr<const XmlTable> child; // chapter columns: the rows of their chapters
    DBLENGTH maxLength = 0;                // text columns: the longest value, in UTF-16 units
    bool hasNulls = false;                 // some row has no value
};

struct XmlTable {
    std::vector<XmlColumn> columns;
    // One cell per column: text, null where a row has no value, and in a chapter column the
    // chapter's handle (the 1-based row number).
    std::vector<std::vector<DbValue>> rows;
    // For a child table: the rows of chapter h are [chapters[h-1].first, chapters[h-1].second).
    std::vector<std::pair<std::size_t, std::size_t>> chapters;
};

// Elements may nest this deep; deeper files are refused.
inline constexpr std::size_t kMaxXmlDepth = 256;

// Reads the bytes of an XML document (any encoding its declaration names). False with the
// reason (for a malformed document: its line and column) when it cannot be read as tables.
KV_EXPORT bool readXmlTable(std::string_view bytes, std::shared_ptr<const XmlTable>* out,
                            std::string* error);

} // namespace dbprov::xml
