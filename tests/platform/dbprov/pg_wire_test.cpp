// The rows of COPY's text format as the stream splits them: cells by tabs, NULL as \N, and the
// escapes resolved, including octal and hexadecimal bytes; a line too long for its scratch is
// refused.
#include "platform/dbprov/postgres/pg_wire.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::optional<std::string>>;

std::optional<Cells> split(std::string_view line) {
    std::string scratch(line.size(), '\0');
    std::vector<std::optional<std::string_view>> views;
    if (!dbprov::postgres::splitCopyLine(line, &scratch, &views)) return std::nullopt;
    Cells out;
    for (const auto& v : views)
        out.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
    return out;
}

TEST(CopyLine, SplitsCellsAndResolvesEscapes) {
    const struct {
        const char* line;
        Cells cells;
    } cases[] = {
        {"1\tabc\n", {"1", "abc"}},
        {"\\N\t\t\\\\N\n", {std::nullopt, "", "\\N"}},
        {"a\\tb\\nc\\\\d\\re", {"a\tb\nc\\d\re"}},
        {"\\b\\f\\v\\x41\\x4a2\\101\\0017", {"\b\f\vAJ2A\0017"}},
        {"\\xg\\q\t",
         {"xg"
          "q",
          ""}},
        {"", {""}},
        {"\xc3\xa9\t\xe2\x82\xac\\\\", {"\xc3\xa9", "\xe2\x82\xac\\"}},
    };
    for (const auto& c : cases) {
        const auto cells = split(c.line);
        ASSERT_TRUE(cells) << c.line;
        EXPECT_EQ(*cells, c.cells) << c.line;
    }
    std::string small(2, '\0');
    std::vector<std::optional<std::string_view>> views;
    EXPECT_FALSE(dbprov::postgres::splitCopyLine("abc\tdef", &small, &views));
}

} // namespace
