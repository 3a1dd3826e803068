// The value text form: the golden file byte for byte, the real-text digits, the parser's
// tokens and failures, and the archive readers' refusal of damaged input. A round trip over
// every storage class runs under a decimal-comma locale in locale_test.cpp.
#include "core/services/messages.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/resbuf.h"
#include "core/values/value_text.h"
#include "platform/fw/archive.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string realText(double v, bool isFloat = false) {
    std::string out;
    rbformatreal(out, v, -1, nullptr, isFloat);
    return out;
}

std::string stored(QRbl& list) {
    CArchive ar = CArchive::memoryStore();
    list.Serialize(ar);
    ar.Close();
    return ar.memoryData();
}

QRbl loaded(const std::string& bytes) {
    CArchive ar = CArchive::memoryLoad(bytes);
    QRbl list;
    list.Serialize(ar);
    return list;
}

// Captures the diagnostics instead of showing boxes.
struct Diagnostics {
    static std::string& text() {
        static std::string t;
        return t;
    }
    Diagnostics() {
        text().clear();
        gpqprintfcb = [](const char* t) { text() += t; };
    }
    ~Diagnostics() { gpqprintfcb = nullptr; }
};

// The list the golden file holds, built value by value.
QRbl goldenList() {
    QRbl list;
    list.append(QRb(1, "a\\b", 90, 42, 5001, 0.1));
    list.append(QRb());
    list.append(QRb(5001, 1234567.0, 5001, 1e20, 5001, 0.123456789, 5001, -0.0, 5001,
                    std::numeric_limits<double>::infinity(), 5001,
                    -std::numeric_limits<double>::infinity(), 5001, 1.0, 5001, 0.1 + 0.2, 5001,
                    123456789.0, 5093, 0.1f, 5093, 16777216.0f));
    double point3[3] = {1, 2.5, -3};
    double point2[2] = {1, 2};
    rbtimestamp ts{2024, 2, 29, 13, 5, 9, 7};
    list.append(QRb(5003, -7, 5052, -1, 290, 1, 5010, INT32_MIN, 5060, 9007199254740993ll, 10,
                    point3, 5002, point2, 5091, 2, "\x0A\xFF", 5091, 0, nullptr, 5094, nullptr,
                    5014, 5021, 85, 5092, &ts, 5053, "inl\\ine"));
    list.append(QRb(1, "x\r\ny\n", 1, "", 5020, "zero"));
    // 5020 builds a text of code 0; the file holds one read back as 5020.
    list.bottom();
    QRb last = list.get();
    last.getrb()->rbnext->rbnext->restype = 5020;
    list.set(&last);
    list.append(QRb(5019, 1, "after"));
    return list;
}

} // namespace

TEST(ValueText, GoldenFileByteForByte) {
    const std::string golden = readFile(KELVO_TEST_DATA "/core/values/data/value_text_golden.txt");
    ASSERT_FALSE(golden.empty());
    QRbl list = goldenList();
    EXPECT_EQ(stored(list), golden);

    QRbl back = loaded(golden);
    EXPECT_EQ(back.count(), 6);
    EXPECT_TRUE(back == list);
    EXPECT_TRUE(back.getatk(1).isempty()); // the lone nil is the empty element
    EXPECT_EQ(back.getatk(5).length(), 2); // nil followed by more values stays whole

    // The same file with LF line ends reads back the same.
    std::string lf;
    for (char c : golden)
        if (c != '\r') lf.push_back(c);
    EXPECT_TRUE(loaded(lf) == list);
}

TEST(ValueText, ListsAndChainsInArchives) {
    QRbl none;
    EXPECT_EQ(stored(none), "5000\r\n");
    QRbl oneEmpty;
    oneEmpty.append(QRb());
    EXPECT_EQ(stored(oneEmpty), "5019\r\n5000\r\n5000\r\n");
    QRbl back = loaded("5019\r\n5000\r\n5000\r\n");
    EXPECT_EQ(back.count(), 1);
    EXPECT_TRUE(back.getatk(0).isempty());

    CArchive ar = CArchive::memoryStore();
    QRb example(1, "a\\b", 90, 42, 5001, 0.1);
    ar << example;
    EXPECT_EQ(ar.memoryData(), "1\r\na\\\\b\r\n90\r\n42\r\n5001\r\n0.1\r\n5000\r\n");
}

TEST(ValueText, FileArchivesReadLinesThatCrossTheBuffer) {
    // Buffers of a few bytes put line ends at every place relative to the buffer's end, so the
    // values read in place and those read line by line must join up.
    QRbl list = goldenList();
    for (int i = 0; i < 40; ++i)
        list.append(QRb(1, ("row " + std::to_string(i)).c_str(), 90, i, 5001, i / 7.0));
    const std::string path = testing::TempDir() + "/kelvo_value_text_buffers.txt";
    {
        CArchive out(path, CArchive::store);
        list.Serialize(out);
        out.Close();
    }
    for (std::size_t buffer : {1u, 2u, 3u, 7u, 64u, 4096u}) {
        CArchive in(path, CArchive::load, buffer);
        QRbl back;
        back.Serialize(in);
        EXPECT_TRUE(back == list) << buffer;
    }
    std::remove(path.c_str());
}

TEST(ValueText, RealDigits) {
    struct Case {
        double v;
        bool isFloat;
        const char* text;
    };
    const Case cases[] = {
        {0.1, false, "0.1"},
        {1234567.0, false, "1234567.0"},
        {1e20, false, "1e+20"},
        {0.123456789, false, "0.123456789"},
        {1.0, false, "1"},
        {-2.5, false, "-2.5"},
        {1e-7, false, "1e-07"},
        {12345678900000000.0, false, "1.23456789e+16"},
        {1234567.1, false, "1234567.1"},
        {std::numeric_limits<double>::max(), false, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), false, "4.94066e-324"},
        {3.141592653589793, false, "3.141592653589793"},
        {3.1415927f, true, "3.1415927"},
        {0.1f, true, "0.1"},
        {1e10f, true, "1e+10"},
        {1.31765835e+32f, true, "1.31765835e+32"}, // eight digits would not read back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = realText(c.v, c.isFloat);
        EXPECT_EQ(text, c.text);
        double back = atofinf(text.c_str());
        if (c.isFloat)
            EXPECT_EQ(float(back), float(c.v));
        else
            EXPECT_EQ(back, c.v);
    }
    std::string fixed;
    rbformatreal(fixed, 1.5, 6, nullptr);
    rbformatreal(fixed, 2.0, 6, ";");
    rbformatreal(fixed, 3.25, 0, ";");
    rbformatreal(fixed, 1e21, 2, nullptr);
    EXPECT_EQ(fixed, "1.52.0;3;1.00E+21");
}

namespace {

// The real-text rule worked step by step with one conversion per candidate text: the writer
// lays its text out from the shortest digits and must agree with this on every value.
std::string directRealText(double v, bool isFloat) {
    if (isFloat) v = double(float(v));
    auto general = [&](int digits, bool pointAlways) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        std::string t(buf, res.ptr);
        if (pointAlways && t.find_first_of("e.n") == std::string::npos) t += '.';
        return t;
    };
    auto readsBack = [&](const std::string& t) {
        double r = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
        return ec == std::errc() && end == t.data() + t.size() &&
               (isFloat ? float(r) == float(v) : r == v);
    };
    std::string text = general(isFloat ? 9 : 17, true);
    if (std::string g = general(6, false); readsBack(g)) return g;
    if (text.substr(0, text.find('e')).size() > (isFloat ? 6u : 15u)) {
        for (int d = 1; d <= (isFloat ? 8 : 16); ++d) {
            if (std::string t = general(d, true); readsBack(t)) {
                text = t;
                break;
            }
        }
    }
    if (text.back() == '.') text += '0';
    return text;
}

} // namespace

TEST(ValueText, RealTextAgreesWithTheStepByStepRule) {
    std::mt19937_64 rng(42);
    std::vector<double> values = {
        0.0,     -0.0,     5e-324, 1e-5, 1e-4, 123456.0, 999999.5, 1e15, 123456789012345.0,
        1.5e300, 0.1 + 0.2};
    for (int e = -1074; e <= 1023; ++e) { // powers of two have a narrower gap below
        values.push_back(std::ldexp(1.0, e));
        values.push_back(-std::ldexp(1.0, e));
    }
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        values.push_back(static_cast<double>(rng() % 100000000) / std::pow(10.0, rng() % 12));
        values.push_back(std::ldexp(static_cast<double>(rng() % 1000000), int(rng() % 80) - 40));
    }
    for (double v : values) {
        EXPECT_EQ(realText(v), directRealText(v, false)) << v;
        if (std::isfinite(float(v))) {
            EXPECT_EQ(realText(v, true), directRealText(v, true)) << v;
        }
    }
}

TEST(ValueText, ParserTokensAndFailures) {
    Diagnostics diag;
    struct Case {
        const char* text;
        bool runs;
        int values;       // values in the chain
        short firstCode;  // code of the first value (0: none)
        std::size_t used; // characters consumed
    };
    const Case cases[] = {
        {"abc\n1\nx\n", false, 0, 0, 0},        // a code that is not a number ends it
        {" 0\nx\n", false, 1, 5020, 5},         // a text of code 0
        {"+0\nx\n", false, 0, 0, 0},            // 0 must be written as 0
        {"1\n\n90\n5\n", false, 2, 1, 8},       // an empty text in line mode
        {"1\n\n90\n5\n", true, 2, 1, 8},        // runs mode swallows it: "90" is the text
        {"90\n\n", false, 0, 0, 0},             // an empty long fails
        {"90\n12.5\n", false, 0, 0, 0},         // a long is an integer
        {"5003\n40000\n", false, 0, 0, 0},      // beyond a short
        {"5091\n0AF\n", false, 0, 0, 0},        // odd hex
        {"5091\n0AFG\n", false, 0, 0, 0},       // not hex
        {"5091\n0aff\n", false, 1, 5091, 10},   // lower-case hex
        {"70000\n", false, 0, 0, 0},            // code beyond 16 bits
        {"1\na\n5000\n1\nb\n", false, 1, 1, 9}, // stops at the end mark
        {"1\r\na\r\n", false, 1, 1, 3},         // CR and LF are two separators
        {"1\r\na\r\n", true, 1, 1, 6},
        {"5001\n1e+020\n", false, 1, 5001, 12},   // a three-digit exponent
        {"5001\n1.#INF00\n", false, 1, 5001, 14}, // the infinity spelling with more behind it
        {"5001\n1e400\n", false, 0, 0, 0},        // beyond a double
        {"1\nlast", false, 1, 1, 6},              // a token may end the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t used = 99;
        std::unique_ptr<resbuf, RbChainDeleter> chain(sscanrb(c.text, "\r\n", c.runs, &used));
        EXPECT_EQ(rblen(chain.get()), c.values);
        if (c.firstCode) {
            ASSERT_TRUE(chain);
            EXPECT_EQ(chain->restype, c.firstCode);
        }
        EXPECT_EQ(used, c.used);
    }
    std::unique_ptr<resbuf, RbChainDeleter> bad(sscanrb("1\nok\n1\nbad\\q\n", "\n"));
    EXPECT_EQ(rblen(bad.get()), 1);
    EXPECT_NE(Diagnostics::text().find("ERROR: Invalid escape sequence '\\q' in:\n\nbad\\q."),
              std::string::npos);

    std::size_t used = 0;
    EXPECT_EQ(rbscanone("5000\n1\nx\n", "\n", false, &used), nullptr);
    EXPECT_EQ(used, 5u); // the end mark is consumed
}

TEST(ValueText, ArchiveReaderAgreesWithTheParser) {
    // The archive reader takes plain values straight from its buffer; what it reads, and what it
    // refuses, must be what the text parser makes of the same lines (LF ended: the archive reader
    // alone also takes CR LF as a line end).
    Diagnostics diag;
    const char* cases[] = {
        // reals, plain and in the forms the parser widens or refuses
        "5001\n1.5\n", "5001\n+1.5\n", "5001\n 2 \n", "5001\n-0\n", "5001\n1e-320\n", "5001\ninf\n",
        "5001\n1.#INF\n", "5001\nnan\n", "5001\n1e400\n", "5001\n\n", "5001\n1.5x\n",
        // integers at and beyond their widths
        "5010\n-2147483648\n", "5010\n2147483648\n", "5010\n+5\n", "90\n 7\n", "5003\n-32768\n",
        "5003\n32768\n", "5006\n9223372036854775807\n", "5006\n-9223372036854775809\n",
        // texts and codes
        "1\nplain\n", "1\n\n", "1\na\\nb\n", "1\nbad\\q\n", "0\nzero\n", "00001\nx\n", "-0\nx\n",
        "1\nx\ry\n", "999999\nx\n",
        // the classes the plain form leaves to the general reader
        "5014\n", "5021\n", "85\n", "-4\n", "5092\n2024-02-29 13:05:09.000000007\n", "5053\ninl\n",
        "5093\n0.1\n", "10\n1,2,3\n", "5091\n0AFF\n"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::unique_ptr<resbuf, RbChainDeleter> parsed(sscanrb(text, "\n"));
        CArchive ar = CArchive::memoryLoad(std::string(text) + "5000\n");
        std::unique_ptr<resbuf, RbChainDeleter> read;
        bool refused = false;
        try {
            read.reset(rbreadarchive(ar, "\n", kRbMaxValueText, false));
        } catch (const CArchiveException&) {
            refused = true;
        }
        EXPECT_EQ(refused, parsed == nullptr);
        if (refused || !parsed) continue;
        ASSERT_EQ(rblen(read.get()), 1);
        EXPECT_EQ(read->restype, parsed->restype);
        EXPECT_EQ(sprintrb(read.get()), sprintrb(parsed.get()));
    }
}

TEST(ValueText, ClassNoneCodesKeepTheirPlace) {
    // A typeless property code first, in the middle and last: nothing is lost or split.
    QRb chain(85, 1, "a", 120, 90, 3, 5011, 5099);
    CArchive ar = CArchive::memoryStore();
    ar << chain;
    QRb back;
    CArchive in = CArchive::memoryLoad(ar.memoryData() + "1\nnext\n5000\n");
    in >> back;
    EXPECT_TRUE(back == chain);
    QRb next;
    in >> next;
    EXPECT_STREQ(static_cast<const char*>(next), "next");
}

TEST(ValueText, DamagedArchivesThrow) {
    const char* cases[] = {
        "1\nabc\n",                  // the chain's end mark is missing
        "1\nabc\n5000\n",            // the list's end mark is missing
        "1\nab",                     // truncated in a value line
        "",                          // nothing at all
        "5091\nXY\n5000\n5000\n",    // bad hex
        "5003\n99999\n5000\n5000\n", // a short that overflows
        "5010\n\n5000\n5000\n",      // an empty long
        "oops\n5000\n",              // not a code
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QRbl list;
        CArchive ar = CArchive::memoryLoad(text);
        EXPECT_THROW(list.Serialize(ar), CArchiveException);
    }
    // A NUL byte inside a line.
    std::string withNul("1\na\0b\n5000\n5000\n", 15);
    CArchive ar = CArchive::memoryLoad(withNul);
    QRbl list;
    EXPECT_THROW(list.Serialize(ar), CArchiveException);

    // A value longer than the reader's limit is reported and refused.
    Diagnostics diag;
    CArchive big = CArchive::memoryLoad("1\n" + std::string(100, 'x') + "\n5000\n");
    try {
        rbreadarchive(big, "\n", 64, false);
        ADD_FAILURE() << "an over-long value was accepted";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
        EXPECT_STREQ(e.what(), "Line too long (64 max).");
    }
}

TEST(ValueText, NestedValuesRoundTrip) {
    resbuf* inner = rbbuild(1, "in", 90, 2);
    resbuf* nested = adads_newrb(5095);
    nested->resval.rchain = inner;
    rblist* ring = nullptr;
    resbuf* row = rbbuild(5010, 1);
    rblappend(&ring, &row);
    rblappend(&ring, &row); // an empty element
    resbuf* list = adads_newrb(5096);
    list->resval.rlist = ring;
    nested->rbnext = list;
    QRb value(&nested);
    QRb copy(value);
    EXPECT_TRUE(copy == value);
    copy.getrb()->resval.rchain->resval.rstring[0] = 'X'; // deep: the original keeps its text
    EXPECT_FALSE(copy == value);

    std::string text = sprintrb(value.getrb());
    std::size_t used = 0;
    QRb back = QRb::fromChain(sscanrb(text, "\n", false, &used));
    EXPECT_EQ(used, text.size());
    EXPECT_TRUE(back == value);
    QRbl rows;
    rows.append(value);
    QRbl again = loaded(stored(rows));
    EXPECT_TRUE(again == rows);
}
