// XML files read through the engine into data and header lists, as the OLE DB agent opens them
// (MSDAOSP.1 with the file path as the table name): a flat list, attributes beside elements, a
// nested list whose chapters are flattened (parents with three and with no children, and a
// second level), and malformed or missing files, which are refused with a reason.
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbError.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

using Engine = CqVanduOleDbEngine;
using enginetest::cellText;
using enginetest::code;
using enginetest::codeText;

namespace {

constexpr const char* kConnect = "Provider=MSDAOSP.1;Data Source=MSXML2.DSOControl.3.0";

class XmlFiles {
public:
    XmlFiles() {
        HRESULT hr = 0;
        IUnknown* raw = nullptr;
        EXPECT_TRUE(Engine::InitDataSource(&raw, kConnect, nullptr, Engine::eShowDlgNever, &hr));
        m_ds = com::ComPtr<IUnknown>::adopt(raw);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_folder.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    IUnknown* ds() const { return m_ds.get(); }

private:
    enginetest::TempFolder m_folder;
    com::ComPtr<IUnknown> m_ds;
};

std::vector<std::string> names(const QRbl& header) {
    std::vector<std::string> out;
    for (int i = 0; i < header.count(); ++i)
        out.push_back(codeText(header, i, colcode::Name));
    return out;
}

std::vector<std::vector<std::string>> cells(const QRbl& data, int width) {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < data.count(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < width; ++c)
            row.push_back(cellText(data, r, c));
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST(XmlRead, FlatListWithAttributesAndElements) {
    XmlFiles files;
    const std::string path = files.write("people.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<people>
  <person id="1" city="Bern"><name>Ann</name><age>31</age></person>
  <person id="2"><name>Bo &amp; Cy</name><age/><note>  spaced  </note></person>
  <person id="3" city="Z&#252;rich"><name><![CDATA[<D>]]></name></person>
</people>
)");
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, files.ds(), path, nullptr, -1));
    EXPECT_EQ(names(header), (std::vector<std::string>{"id", "city", "name", "age", "note"}));
    for (int i = 0; i < header.count(); ++i)
        EXPECT_EQ(code(header, i, colcode::Type), DBTYPE_WSTR);
    // Missing values are null (shown empty), an empty element is an empty text.
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Bern", "Ann", "31", ""},
        {"2", "", "Bo & Cy", "", "  spaced  "},
        {"3", "Z\xc3\xbcrich", "<D>", "", ""},
    };
    EXPECT_EQ(cells(data, 5), expected);
    EXPECT_EQ(enginetest::cellCode(data, 1, 1), RTVOID) << "no city: null";
    EXPECT_NE(enginetest::cellCode(data, 1, 3), RTVOID) << "<age/>: an empty text";
}

TEST(XmlRead, NestedListsFlattenChapterByChapter) {
    XmlFiles files;
    // Order 1 has three lines (one with two notes), order 2 none, order 3 one.
    const std::string path = files.write("orders.xml", R"(<orders>
  <order no="1"><customer>Ann</customer>
    <line sku="a"><qty>1</qty><n>x</n><n>y</n></line>
    <line sku="b"><qty>2</qty></line>
    <line sku="c"><qty>3</qty></line>
  </order>
  <order no="2"><customer>Bo</customer></order>
  <order no="3"><customer>Cy</customer><line sku="d"><qty>4</qty></line></order>
</orders>)");
    // Without chapter levels the chapter column holds the handles.
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, files.ds(), path, nullptr, 0));
    EXPECT_EQ(names(header), (std::vector<std::string>{"no", "customer", "line"}));
    EXPECT_EQ(code(header, 2, colcode::Type), DBTYPE_HCHAPTER);
    EXPECT_TRUE(code(header, 2, colcode::Flags) & DBCOLUMNFLAGS_ISCHAPTER);
    EXPECT_EQ(data.count(), 3);

    // All levels: a row per child row, the parent's values on the first.
    ASSERT_TRUE(Engine::GetTable(&data, &header, files.ds(), path, nullptr, -1));
    EXPECT_EQ(names(header),
              (std::vector<std::string>{"no", "customer", "line", "sku", "qty", "n", "n"}));
    const int width = header.count();
    const int sku = 3, qty = 4;
    std::vector<std::vector<std::string>> got;
    for (const auto& row : cells(data, width))
        got.push_back({row[0], row[1], row[sku], row[qty]});
    const std::vector<std::vector<std::string>> expected = {
        {"1", "Ann", "a", "1"}, {"", "", "", ""},    {"", "", "b", "2"},
        {"", "", "c", "3"},     {"2", "Bo", "", ""}, {"3", "Cy", "d", "4"},
    };
    // The second level (line a's two notes) adds a row of its own under line a.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(cellText(data, 0, 6), "x");
    EXPECT_EQ(cellText(data, 1, 6), "y");
}

TEST(XmlRead, MalformedAndMissingFilesAreRefusedWithAReason) {
    XmlFiles files;
    struct Case {
        std::string name;
        std::string text; // none: the file is not written
        const char* reason;
    };
    const Case cases[] = {
        {"broken.xml", "<a>\n  <b>1</c>\n</a>", "line 2"},
        {"two-roots.xml", "<a/><b/>", "line 1"},
        {"empty.xml", "", "not a readable XML file"},
        {"missing.xml", {}, "does not exist"},
    };
    for (const Case& c : cases) {
        const std::string path = c.text.empty() && c.name == "missing.xml"
                                     ? "/nonexistent/missing.xml"
                                     : files.write(c.name, c.text);
        QRbl data, header;
        qOleDbClearError();
        EXPECT_FALSE(Engine::GetTable(&data, &header, files.ds(), path, nullptr, -1)) << c.name;
        EXPECT_NE(gsqOleDbErrorMessage.find(c.reason), std::string::npos)
            << c.name << ": " << gsqOleDbErrorMessage;
        // The parser's reason ends the sentence once.
        EXPECT_EQ(gsqOleDbErrorMessage.find(".."), std::string::npos) << gsqOleDbErrorMessage;
        EXPECT_EQ(data.count(), 0);
    }
}
