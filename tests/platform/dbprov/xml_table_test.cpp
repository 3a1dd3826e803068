// How the XML provider lays out a document as tables: which children become text columns and
// which chapters, the element's own text, names made unique, the chapter ranges of a child
// table, and documents refused (malformed, too deep, too many values).
#include "platform/dbprov/xml/xml_table.h"

#include <gtest/gtest.h>

using dbprov::xml::readXmlTable;
using dbprov::xml::XmlTable;

namespace {

std::vector<std::string> columnNames(const XmlTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns)
        out.push_back(c.name + (c.chapter ? "*" : ""));
    return out;
}

std::shared_ptr<const XmlTable> read(const std::string& text) {
    std::shared_ptr<const XmlTable> table;
    std::string error;
    EXPECT_TRUE(readXmlTable(text, &table, &error)) << error;
    return table;
}

} // namespace

TEST(XmlTable, ColumnsChaptersAndNames) {
    struct Case {
        const char* text;
        std::vector<std::string> columns; // chapters marked with *
    };
    const Case cases[] = {
        // A child that occurs once with only text is a column; one that repeats anywhere, or
        // has attributes or children, is a chapter in every row.
        {"<r><e><a>1</a><b>2</b></e><e><a>3</a><b>4</b><b>5</b></e></r>", {"a", "b*"}},
        {"<r><e><a x='1'>t</a></e></r>", {"a*"}},
        {"<r><e><a><z/></a></e></r>", {"a*"}},
        // An element's own text is a column named after it, beside its attributes.
        {"<r><tag lang='en'>red</tag><tag>blue</tag></r>", {"tag", "lang"}},
        // Names are unique ignoring case: an attribute and a child of one name.
        {"<r><e ID='1'><id>2</id><Id2>3</Id2></e></r>", {"ID", "id2", "Id22"}},
        // Blanks between elements are layout; a root without children has no rows.
        {"<r>\n  <e>\n    <a>1</a>\n  </e>\n</r>", {"a"}},
        {"<r>only text</r>", {}},
    };
    for (const Case& c : cases) {
        auto table = read(c.text);
        ASSERT_TRUE(table) << c.text;
        EXPECT_EQ(columnNames(*table), c.columns) << c.text;
    }
}

TEST(XmlTable, ChildTablesHoldOneChapterPerParentRow) {
    auto table = read("<r><p><k>a</k><k>b</k><k>c</k></p><p/><p><k>d</k></p></r>");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->columns.size(), 1u);
    ASSERT_TRUE(table->columns[0].chapter);
    ASSERT_EQ(table->rows.size(), 3u);
    for (std::int64_t r = 0; r < 3; ++r)
        EXPECT_EQ(table->rows[r][0].integer, r + 1) << "handle of parent " << r;
    const XmlTable& child = *table->columns[0].child;
    EXPECT_EQ(child.rows.size(), 4u);
    const std::vector<std::pair<std::size_t, std::size_t>> ranges = {{0, 3}, {3, 3}, {3, 4}};
    EXPECT_EQ(child.chapters, ranges);
    EXPECT_EQ(child.rows[3][0].bytes, "d");
    EXPECT_EQ(child.columns[0].maxLength, 1u);
}

TEST(XmlTable, RefusedDocumentsSayWhy) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    std::string wide = "<r>";
    for (int i = 0; i < 3000; ++i)
        wide += "<e a" + std::to_string(i) + "='1'/>";
    wide += "</r>";
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"<a><b></a>", "line 1, column"}, {"<?xml version='1.0'?>", "line 1"},
        {"<a x='1' x='2'/>", "line 1"},   {deep, "nested deeper than 256"},
        {wide, "more values than"},
    };
    for (const Case& c : cases) {
        std::shared_ptr<const XmlTable> table;
        std::string error;
        EXPECT_FALSE(readXmlTable(c.text, &table, &error)) << c.text.substr(0, 60);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(table);
    }
    // An external entity is never fetched: the file it names does not become text.
    auto table = read("<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><r><e>&e;</e></r>");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows.size(), 1u);
    EXPECT_TRUE(table->columns.empty());
}
