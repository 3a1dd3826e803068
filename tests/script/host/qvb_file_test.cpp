// The Basic script file: a file written field by field from the layout opens into the model
// and saves byte for byte; the string prefixes at their boundaries; wide strings; and files
// that end early or count more than they hold.
#include "script/host/CJxModuleArray.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string save(CJxModuleArray& model) {
    CArchive ar = CArchive::memoryStore();
    model.Serialize(ar);
    ar.Close();
    return ar.memoryData();
}

void load(CJxModuleArray& model, std::string bytes) {
    CArchive ar = CArchive::memoryLoad(std::move(bytes));
    model.Serialize(ar);
}

const std::string kSample = std::string(KELVO_TEST_DATA) + "/script/host/data/sample.qvb";

TEST(QvbFile, TheHandWrittenFileOpensAndSavesByteForByte) {
    const std::string bytes = readFile(kSample);
    ASSERT_EQ(bytes.size(), 534u);
    CJxModuleArray model;
    load(model, bytes);
    ASSERT_EQ(model.objects.size(), 2u);
    const CJxModuleObject& general = model.objects[0];
    EXPECT_EQ(general.name, "(General)");
    ASSERT_EQ(general.procedures.size(), 3u);
    EXPECT_EQ(general.procedures[0].name, "(Declarations)");
    EXPECT_EQ(general.procedures[0].header, "");
    EXPECT_EQ(general.procedures[0].body, "Dim x\r\n' counter\r\n");
    EXPECT_EQ(general.procedures[1].footer, "End Function\r\n\r\n");
    EXPECT_EQ(general.procedures[2].bodyLen, 300u);
    EXPECT_EQ(general.bodyTotal, 18u + 24u + 300u);
    // An object no named item stands behind is kept as it is.
    EXPECT_EQ(model.objects[1].name, "Sheet");
    EXPECT_EQ(model.objects[1].procedures[0].header, "Sub Sheet_Click()\r\n");
    EXPECT_FALSE(model.objects[1].procedures[0].bShown);
    EXPECT_EQ(save(model), bytes);
}

TEST(QvbFile, StringPrefixesAtTheirBoundaries) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {300, "\xFF\x2C\x01"},
        {0xFFFD, "\xFF\xFD\xFF"},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CJxModuleArray model;
        model.AddProcedure("O", "P", "", std::string(c.length, 'b'), "");
        const std::string bytes = save(model);
        // 4 count, "O" 2, 4 count, "P" 2, empty header 1: the body's prefix is next.
        EXPECT_EQ(bytes.substr(13, c.prefix.size()), c.prefix);
        CJxModuleArray back;
        load(back, bytes);
        EXPECT_EQ(back.objects.at(0).procedures.at(0).body.size(), c.length);
        EXPECT_EQ(save(back), bytes);
    }
    CJxModuleArray empty;
    EXPECT_EQ(save(empty), std::string(4, '\0'));
}

TEST(QvbFile, AWideStringLoadsAsTextAndSavesNarrow) {
    // One object named with a wide string: FF FEFF, its length 2, then "Ab" in UTF-16 (with an
    // e acute as the second character's neighbour to show the conversion).
    std::string bytes("\x01\x00\x00\x00", 4);
    bytes += std::string("\xFF\xFE\xFF\x03", 4);
    bytes += std::string("A\x00\xE9\x00"
                         "b\x00",
                         6);
    bytes += std::string("\x00\x00\x00\x00", 4);
    CJxModuleArray model;
    load(model, bytes);
    ASSERT_EQ(model.objects.size(), 1u);
    EXPECT_EQ(model.objects[0].name, "A\xC3\xA9"
                                     "b");
    const std::string saved = save(model);
    EXPECT_EQ(saved.substr(4, 5), "\x04"
                                  "A\xC3\xA9"
                                  "b");
}

TEST(QvbFile, BadFilesFailAndLeaveTheModelAsItWas) {
    const std::string bytes = readFile(kSample);
    CJxModuleArray model;
    model.AddProcedure("Keep", "Me", "", "x\r\n", "");
    const std::string before = save(model);
    // Every file that ends early fails.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_THROW(load(model, bytes.substr(0, n)), CArchiveException) << n;
    }
    EXPECT_EQ(save(model), before);
    // A count the file cannot hold is refused at once (a text file opened as a script).
    EXPECT_THROW(load(model, "Sub Main\r\nEnd Sub\r\n"), CArchiveException);
    std::string huge("\x01\x00\x00\x00\x01O\xFF\xFF\xFF\x7F", 10);
    EXPECT_THROW(load(model, huge), CArchiveException);
    EXPECT_EQ(save(model), before);
}

TEST(QvbFile, MarksAndViewFlagsAreNotStored) {
    CJxModuleArray model;
    load(model, readFile(kSample));
    model.objects[0].procedures[2].marks.push_back({1, 5, 1});
    model.objects[0].procedures[2].bShown = model.objects[0].procedures[2].bEdited = true;
    CJxModuleArray back;
    load(back, save(model));
    EXPECT_TRUE(back.objects[0].procedures[2].marks.empty());
    EXPECT_FALSE(back.objects[0].procedures[2].bShown);
    std::vector<std::uint32_t> positions;
    back.GetBreakpointPositions(positions);
    EXPECT_TRUE(positions.empty());
}

} // namespace
