// Text helpers, binary-safe text and encodings.
#include "core/text/binary_text.h"
#include "core/text/str_helpers.h"
#include "core/text/uni_encoding.h"
#include "core/values/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Restores the escape threshold a test changes.
struct AsciiHigh {
    explicit AsciiHigh(std::uint32_t v) : saved(qsbin_asciihigh) { qsbin_asciihigh = v; }
    ~AsciiHigh() { qsbin_asciihigh = saved; }
    std::uint32_t saved;
};

std::string bytes(std::initializer_list<unsigned> list) {
    std::string s;
    for (unsigned b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

} // namespace

TEST(StrFields, TokensAndDelimitedFields) {
    std::string out;
    EXPECT_STREQ(strspnx("  one two\tthree", nullptr, 1), "two\tthree");
    EXPECT_TRUE(strspnx(&out, "  one two\tthree", nullptr, 2));
    EXPECT_EQ(out, "three");
    EXPECT_EQ(strspnx("one", nullptr, 1), nullptr);
    EXPECT_EQ(strspnx("one", nullptr, -1), nullptr);
    EXPECT_EQ(strspnxnum(" a\x1A"
                         "b \r\n c ",
                         nullptr),
              3);
    EXPECT_EQ(strspnxnum(nullptr, nullptr), 0);

    struct Case {
        const char* text;
        int n;
        bool ended;
        bool found;
        const char* field;
    } cases[] = {
        {"a\\,b,c", 0, false, true, "a\\,b"}, {"a\\,b,c", 1, false, true, "c"},
        {"a\\,b,c", 1, true, false, ""},      {"a,,c", 1, false, true, ""},
        {"a,b,", 2, false, false, ""},        {"", 0, false, false, ""},
    };
    for (const Case& c : cases) {
        out = "untouched";
        EXPECT_EQ(strfldx(&out, c.text, ",", c.n, c.ended), c.found) << c.text << " " << c.n;
        if (c.found) {
            EXPECT_EQ(out, c.field) << c.text;
        }
    }
    EXPECT_EQ(strfldxnum("a\\,b,c", ",", false), 2);
    EXPECT_EQ(strfldxnum("a\\,b,c", ",", true), 1);
    EXPECT_EQ(strfldxnum("a,b,", ","), 2);
    EXPECT_EQ(strfldxnum("", ","), 0);

    EXPECT_EQ(strdcpy("key=value", "=", 0), "key");
    EXPECT_EQ(strdcpy("keyvalue", "=", 3), "key");
    EXPECT_EQ(strdcpyesc("a\\;b;c", ";"), "a\\;b");
    char buf[4];
    strncpytz(buf, "abcdef", 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(StrCompare, CaseSearchAndBinaryFind) {
    EXPECT_TRUE(strieq("Grid", "gRID"));
    EXPECT_TRUE(streq(nullptr, ""));
    EXPECT_EQ(strdbcmp("Column12", "Column"), 0);
    EXPECT_EQ(stridbcmp("column12", "COLUMN"), 0);
    EXPECT_NE(stridbcmp("col", "COLUMN"), 0);
    const char* text = "Select FROM t";
    EXPECT_EQ(stristr(text, "from"), text + 7);
    EXPECT_EQ(stristr(text, "where"), nullptr);
    std::vector<std::string> list{"Alpha", "beta"};
    EXPECT_EQ(strfind("beta", list), 1);
    EXPECT_EQ(strfind("alpha", list), -1);
    EXPECT_EQ(strifind("alpha", list), 0);

    // Stepped binary-safe search: with step 2 only aligned positions count.
    std::string wide = bytes({0x41, 0x42, 0x00, 0x43, 0x42, 0x00});
    EXPECT_EQ(strfind(wide, bytes({0x42, 0x00}), 1), 1);
    EXPECT_EQ(strfindc(wide, bytes({0x42, 0x00})), 4);
    EXPECT_EQ(strfind("abc", "", 1), 0);
    EXPECT_EQ(strfind("ab", "abc", 1), -1);
    EXPECT_EQ(strfindoneof(wide, bytes({0x43, 0x00, 0x42, 0x00}), 2), 2);
    EXPECT_EQ(strfindoneof(wide, "Z", 0), -1);
    EXPECT_TRUE(streqbin("a\0b"s, "a\0b"s));
    EXPECT_FALSE(streqbin("a\0b"s, "a\0c"s));

    EXPECT_TRUE(chistype('7', '#'));
    EXPECT_TRUE(chistype('f', 'A'));
    EXPECT_FALSE(chistype('f', 'H'));
    EXPECT_TRUE(chistype('F', 'H'));
    EXPECT_FALSE(chistype('Q', 'a'));
    EXPECT_FALSE(chistype('1', '?'));
    EXPECT_TRUE(chieq('q', 'Q'));
    EXPECT_FALSE(chieq('[', '{'));
}

TEST(StrEdit, ReplaceTrimPadAndNumbers) {
    EXPECT_EQ(strtrans("a-b-", "+", "-"), "a+b+"); // an occurrence that ends the text
    EXPECT_EQ(stritrans("xAbyaB", "_", "ab"), "x_y_");
    EXPECT_EQ(strtrans("aaa", "b", "aa", 1), "ba");
    EXPECT_EQ(strtrans("abc", "x", "", 1), "abc");
    // Step 2: the unaligned "BA" at offset 1 is left alone, the aligned one replaced.
    EXPECT_EQ(strtrans("ABAB", "xy", "BA", 2), "ABAB");
    EXPECT_EQ(
        strtrans(bytes({0x41, 0x00, 0x42, 0x00}), bytes({0x43, 0x00}), bytes({0x42, 0x00}), 2),
        bytes({0x41, 0x00, 0x43, 0x00}));

    std::string s = "value \t\r\n";
    strrtrim(&s);
    EXPECT_EQ(s, "value");
    strtrimright(&s, "ue");
    EXPECT_EQ(s, "val");
    strtrimright(&s, "zz");
    EXPECT_EQ(s, "val");

    std::string longText = "abcdefgh";
    EXPECT_TRUE(strellipsis(&longText, 6));
    EXPECT_EQ(longText, "abc...");
    std::string shortText = "ab";
    EXPECT_FALSE(strellipsis(&shortText, 2));
    EXPECT_FALSE(strellipsis(&longText, 2)); // too small to hold "...": left alone
    std::string utf8 = "ab\xc3\xa9"
                       "defg"; // "abédefg"
    EXPECT_TRUE(strellipsis(&utf8, 6));
    EXPECT_EQ(utf8, "ab...");

    EXPECT_EQ(strpadc("ab", "-", 4), "ab--");
    EXPECT_EQ(strpadc("ab", "", 4), "ab");
    EXPECT_EQ(strzz("a\0bc\0\0"), "a\0bc\0\0"s);
    EXPECT_EQ(strnife(""), nullptr);
    EXPECT_STREQ(streifn(nullptr), "");
    EXPECT_TRUE(strisempty(""));

    struct Case {
        const char* text;
        std::int32_t def;
        std::int32_t value;
    } cases[] = {{"0", 7, 0},    {"x", 7, 7},        {nullptr, 7, 7},
                 {" 42", 7, 42}, {"-12abc", 7, -12}, {"99999999999", 0, 2147483647},
                 {"00", 7, 0},   {" 0", 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(atol(c.text, c.def), c.value) << (c.text ? c.text : "null");
    EXPECT_EQ(atos("0", 7), 0);
    EXPECT_EQ(atos("x", 7), 7);
    EXPECT_EQ(atos("40000", 0), 32767);
    EXPECT_EQ(atoc("-200", 0), -128);
}

TEST(BinaryText, WritesEscapesByThreshold) {
    std::string in = bytes({'A', 0x0D, '[', 0xFF});
    EXPECT_EQ(atosbin(in), "A[0D][5B][FF]");
    {
        AsciiHigh high(255);
        EXPECT_EQ(atosbin(in), "A[0D][5B]\xff");
    }
    qheap_ptr<char> heap(atosbinh("x]\x01", -1));
    EXPECT_STREQ(heap.get(), "x[5D][01]");
    EXPECT_EQ(atosbinh(nullptr, 3), nullptr);
    EXPECT_EQ(atosbinh("x", 1073741823), nullptr);
}

TEST(BinaryText, DecodesAndRejectsMalformedText) {
    struct Case {
        const char* text;
        int encoding;
        bool malformed;
        std::string units;
        int widest;
    } cases[] = {
        {"[41X3]B", eUniAnsi, false, "AAAB", 1},
        {"[41x0]B", eUniAnsi, false, "B", 1},
        {"[]", eUniAnsi, false, "\0"s, 0},
        {"[4G]", eUniAnsi, true, "", 0},
        {"[123456789]", eUniAnsi, true, "", 0},
        {"[41X]", eUniAnsi, true, "", 0},
        {"[41X123456789]", eUniAnsi, true, "", 0},
        {"[41X1a]", eUniAnsi, true, "", 0},
        {"[41", eUniAnsi, true, "", 0},
        {"[41Z]", eUniAnsi, true, "", 0},
        {"[0000000000000000000000000000000041]", eUniAnsi, true, "", 0}, // bracket out of reach
        {"A[20AC]", eUniUtf16LE, false, bytes({0x41, 0x00, 0xAC, 0x20}), 2},
        {"A[20AC]", eUniUtf16BE, false, bytes({0x00, 0x41, 0x20, 0xAC}), 2},
        {"[1F600]", eUniUtf32BE, false, bytes({0x00, 0x01, 0xF6, 0x00}), 3},
        {"a]b", eUniAnsi, false, "a]b", 0}, // a lone closing bracket stands for itself
    };
    for (const Case& c : cases) {
        bool error = !c.malformed;
        int widest = -1;
        std::string units = sbintoa(c.text, c.encoding, &error, &widest);
        EXPECT_EQ(error, c.malformed) << c.text;
        EXPECT_EQ(units, c.units) << c.text;
        if (!c.malformed) {
            EXPECT_EQ(widest, c.widest) << c.text;
        }
    }

    std::size_t len = 0;
    qheap_ptr<char> buf(sbintoah("A[00]B", &len, eUniAnsi, nullptr));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(buf.get(), len + 1), "A\0B\0"s);
    EXPECT_EQ(sbintoah("[4G]", &len, eUniAnsi, nullptr), nullptr);
}

TEST(BinaryText, RepeatCountsStayUnderTheCap) {
    bool error = false;
    // Exactly at the cap decodes; one unit more is refused without allocating it.
    EXPECT_EQ(sbintoa("[41X1000]", eUniAnsi, &error, nullptr, 1000).size(), 1000u);
    EXPECT_FALSE(error);
    EXPECT_TRUE(sbintoa("[41X1000]B", eUniAnsi, &error, nullptr, 1000).empty());
    EXPECT_TRUE(error);
    // Counts that would overflow a 32-bit byte count are refused under the default cap.
    std::string many;
    for (int i = 0; i < 8; ++i)
        many += "[0X99999999]";
    EXPECT_TRUE(sbintoa(many, eUniUtf32LE, &error).empty());
    EXPECT_TRUE(error);
    std::size_t len = 7;
    EXPECT_EQ(sbintoah(many.c_str(), &len, eUniUtf32LE, nullptr), nullptr);
}

TEST(BinaryText, RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (std::uint32_t high : {126u, 255u}) {
        AsciiHigh threshold(high);
        bool error = true;
        EXPECT_EQ(sbintoa(atosbin(all), eUniAnsi, &error), all);
        EXPECT_FALSE(error);
    }
}

TEST(Encodings, TableAndSignatures) {
    EXPECT_STREQ(UniInfo(eUniUtf16BE).name, "UTF-16/UCS-2, big endian");
    EXPECT_STREQ(UniInfo(99).name, "ANSI");
    EXPECT_EQ(UniInfo(eUniUtf32LE).width, 4);
    // Every row's signature text decodes to its signature bytes.
    for (const INFOUNI& row : rUnicodeInfo) {
        std::string sig;
        for (int i = 0; row.sigBytes[i] != 0x01; ++i)
            sig.push_back(static_cast<char>(row.sigBytes[i]));
        bool error = true;
        EXPECT_EQ(sbintoa(row.sigText, eUniAnsi, &error), sig) << row.name;
    }

    struct Case {
        std::string data;
        eUni encoding;
        int sigLen;
    } cases[] = {
        {bytes({0xFF, 0xFE, 0x41, 0x00}), eUniUtf16LE, 2},
        {bytes({0xFF, 0xFE, 0x00, 0x00}), eUniUtf32LE, 4},
        {bytes({0xEF, 0xBB, 0xBF, 0x41}), eUniUtf8, 3},
        {bytes({0x00, 0x00, 0xFE, 0xFF}), eUniUtf32BE, 4},
        {"AB", eUniAnsi, 0},
        {"", eUniAnsi, 0},
    };
    for (const Case& c : cases) {
        int sigLen = -1;
        EXPECT_EQ(UniFindSig(c.data, &sigLen, eUniAnsi), c.encoding);
        EXPECT_EQ(sigLen, c.sigLen);
    }
    const unsigned char be[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(UniBufToChar(be, eUniUtf16BE), 0x1234u);
    EXPECT_EQ(UniBufToChar(be, eUniUtf32LE), 0x78563412u);
    EXPECT_EQ(UniBufToChar(be, -1), 0x12u);
    EXPECT_EQ(UniBufToChar(be, 9), 0u);
    EXPECT_EQ(UniCharConv(0x1234, eUniUtf16BE), 0x3412u);
    EXPECT_EQ(UniCharConv(0x12345678, eUniUtf32BE), 0x78563412u);
    EXPECT_EQ(UniCharConv(0x1234, eUniUtf16LE), 0x1234u);
}

TEST(Encodings, WideToAnsiAndBack) {
    bool clean = true;
    std::string le = bytes({0x41, 0x00, 0xAC, 0x20});
    EXPECT_EQ(UniToAnsi(reinterpret_cast<const unsigned char*>(le.data()), le.size(), eUniUtf16LE,
                        true, &clean),
              "A[20AC]");
    EXPECT_FALSE(clean);
    // Without binsafe the units are characters, written as UTF-8.
    EXPECT_EQ(UniToAnsi(le, eUniUtf16LE, false), "A\xe2\x82\xac");
    std::string pair = bytes({0x3D, 0xD8, 0x00, 0xDE}); // U+1F600 as a surrogate pair
    EXPECT_EQ(UniToAnsi(pair, eUniUtf16LE, false), "\xf0\x9f\x98\x80");
    // An odd byte is escaped on its own.
    std::string odd = bytes({0x41, 0x00, 0x42});
    EXPECT_EQ(UniToAnsi(reinterpret_cast<const unsigned char*>(odd.data()), odd.size(), eUniUtf16LE,
                        true, &clean),
              "A[42]");
    EXPECT_FALSE(clean);
    std::string plain = bytes({0x41, 0x00, 0x42, 0x00});
    UniToAnsi(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), eUniUtf16LE, true,
              &clean);
    EXPECT_TRUE(clean);
    EXPECT_EQ(UniToAnsi(bytes({0x41, 0x42, 0x43}), eUniUtf32LE, true), "[00434241]");

    EXPECT_EQ(AnsiToUni("A\xe2\x82\xac", eUniUtf16BE, false), bytes({0x00, 0x41, 0x20, 0xAC}));
    EXPECT_EQ(AnsiToUni("\xf0\x9f\x98\x80", eUniUtf16LE, false), pair);
    EXPECT_EQ(AnsiToUni("A[20AC]", eUniUtf16LE, true), le);
    EXPECT_EQ(AnsiToUni("caf\xc3\xa9", eUniUtf8, false), "caf\xc3\xa9");
}

TEST(Encodings, ReencodesCompleteUnitsOfOddInput) {
    std::string le = bytes({0x41, 0x00, 0xAC, 0x20});
    EXPECT_EQ(UniToUni(le, eUniUtf16LE, eUniUtf16BE), bytes({0x00, 0x41, 0x20, 0xAC}));
    EXPECT_EQ(UniToUni(le, eUniUtf16LE, eUniUtf32LE),
              bytes({0x41, 0x00, 0x00, 0x00, 0xAC, 0x20, 0x00, 0x00}));
    EXPECT_EQ(UniToUni(le + "\x7f", eUniUtf16LE, eUniUtf16BE),
              bytes({0x00, 0x41, 0x20, 0xAC, 0x7F}));
    EXPECT_EQ(UniToUni("xyz", eUniUtf8, eUniUtf8), "xyz");
}

TEST(Encodings, StoredBytesFallBackToWindows1252) {
    EXPECT_TRUE(UniIsUtf8("caf\xc3\xa9"));
    EXPECT_FALSE(UniIsUtf8("caf\xe9"));
    EXPECT_FALSE(UniIsUtf8("\xc0\xaf"));     // overlong
    EXPECT_FALSE(UniIsUtf8("\xed\xa0\x80")); // surrogate
    EXPECT_FALSE(UniIsUtf8("\xe2\x82"));     // cut short
    EXPECT_EQ(UniStoredToUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(UniStoredToUtf8("caf\xe9 \x80\x81"), "caf\xc3\xa9 \xe2\x82\xac\xc2\x81");
    EXPECT_EQ(UniUtf16ToUtf8(UniUtf8ToUtf16("A\xe2\x82\xac\xf0\x9f\x98\x80")),
              "A\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(UniUtf8ToUtf16("\x80"), u"\u20ac");
    EXPECT_EQ(UniUtf16ToUtf8(u"\xd800x"), "\xef\xbf\xbdx");
}
