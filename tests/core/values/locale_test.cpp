// Round trip of the value text form over every storage class with a decimal-comma locale set
// for the whole process, as Qt sets it from the environment: random lists are stored and loaded
// through an archive, and texts and changed types never see a comma.
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/resbuf.h"
#include "core/values/value_text.h"
#include "platform/fw/archive.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace {

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
        if (!set) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh)";
        std::locale::global(std::locale("de_DE.UTF-8"));
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        ASSERT_STREQ(buf, "0,5"); // the C library really writes a comma now
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
};

double randomReal(std::mt19937_64& rng) {
    static const double specials[] = {0.1,
                                      1234567.0,
                                      1e20,
                                      0.123456789,
                                      -0.0,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::lowest(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::denorm_min(),
                                      4.5e-310,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1.0 / 3.0,
                                      123456789012345678.0};
    switch (rng() % 3) {
    case 0:
        return specials[rng() % std::size(specials)];
    case 1: { // any bit pattern that is a number
        for (;;) {
            std::uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isnan(d)) return d;
        }
    }
    default:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    }
}

std::string randomText(std::mt19937_64& rng) {
    static const char alphabet[] = "ab,.\\\r\n\t 0123\xc3\xa9\"";
    std::string s;
    std::size_t n = rng() % 12;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    return s;
}

// One random value of each storage class in turn (class none: a void, a typeless code,
// T, a timestamp, an inline text).
resbuf* randomCell(std::mt19937_64& rng, int kind, int depth) {
    switch (kind) {
    case 0:
        return rbbuild(5001, randomReal(rng));
    case 1: {
        float f;
        do {
            std::uint32_t bits = std::uint32_t(rng());
            std::memcpy(&f, &bits, sizeof f);
        } while (std::isnan(f));
        return rbbuild(5093, f);
    }
    case 2:
        return rbbuild(short(60 + rng() % 20), std::int16_t(rng()));
    case 3:
        return rbbuild(5010, std::int32_t(rng()));
    case 4:
        return rbbuild(short(320 + rng() % 50), std::int64_t(rng()));
    case 5:
        return rbbuild(short(1 + rng() % 9), randomText(rng));
    case 6: {
        double p[3] = {randomReal(rng), randomReal(rng), randomReal(rng)};
        return rbbuild(rng() % 2 ? 5002 : 5009, p);
    }
    case 7: {
        std::vector<unsigned char> bytes(rng() % 6);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rng() % 2 ? 0x00 : rng());
        if (!bytes.empty()) bytes[0] = 0xFF;
        return rbbuild(310, std::uint32_t(bytes.size()),
                       bytes.empty() ? nullptr : static_cast<const void*>(bytes.data()));
    }
    case 8:
        return rbbuild(5094, nullptr);
    case 9: {
        static const short none[] = {5014, 5021, 85, 120, 5011};
        return adads_newrb(none[rng() % std::size(none)]); // 5011 has no builder form
    }
    case 10: {
        rbtimestamp ts{std::int16_t(1900 + rng() % 300), std::uint16_t(1 + rng() % 12),
                       std::uint16_t(1 + rng() % 28),    std::uint16_t(rng() % 24),
                       std::uint16_t(rng() % 60),        std::uint16_t(rng() % 60),
                       std::uint32_t(rng() % 1000000000)};
        return rbbuild(5092, &ts);
    }
    case 11:
        return rbbuild(5053, randomText(rng).substr(0, 8));
    default: { // a nested chain of two values
        resbuf* nested = adads_newrb(5095);
        if (depth < 2) {
            nested->resval.rchain = randomCell(rng, int(rng() % 12), depth + 1);
            nested->resval.rchain->rbnext = randomCell(rng, int(rng() % 12), depth + 1);
        }
        return nested;
    }
    }
}

} // namespace

TEST_F(CommaLocale, EveryStorageClassRoundTrips) {
    std::mt19937_64 rng(20240229);
    for (int round = 0; round < 40; ++round) {
        QRbl list;
        for (int row = 0; row < 25; ++row) {
            resbuf* chain = nullptr;
            int values = int(rng() % 14);
            for (int i = 0; i < values; ++i) {
                resbuf* cell = randomCell(rng, int((row + i) % 13), 0);
                rbadd(&chain, &cell);
            }
            list.append(&chain);
        }
        CArchive out = CArchive::memoryStore();
        list.Serialize(out);
        out.Close();

        CArchive in = CArchive::memoryLoad(out.memoryData());
        QRbl back;
        back.Serialize(in);
        ASSERT_EQ(back.count(), list.count());
        for (int i = 0; i < list.count(); ++i) {
            QRb a = list.getatk(i), b = back.getatk(i);
            bool onlyNil = a.length() == 1 && a.type() == 5019;
            if (onlyNil) continue;
            ASSERT_TRUE(a == b) << sprintrb(a.getrb()) << "---\n" << sprintrb(b.getrb());
        }
    }
}

TEST_F(CommaLocale, TextsOfNumbersUseAPoint) {
    EXPECT_EQ(rbstring(QRb(0.5).getrb()), "0.5");
    double pt[3] = {1.5, -2.25, 0};
    EXPECT_EQ(rbstring(QRb(pt).getrb()), "1.5,-2.25,0");
    QRb text("2.75");
    ASSERT_TRUE(rbchangetype(text.getrb(), 5001));
    EXPECT_EQ(double(text), 2.75);
    QRb comma("2,75"); // not a number in the text form
    EXPECT_FALSE(rbchangetype(comma.getrb(), 5001));
    EXPECT_EQ(atofinf("0.25"), 0.25);
    EXPECT_EQ(sprintrb(QRb(5093, 0.5f).getrb()), "5093\n0.5\n");
}
