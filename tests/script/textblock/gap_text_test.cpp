// The text block's gap buffer against a plain string: random inserts, erases, overwrites and
// reads at moving places give the same text.
#include "script/textblock/gap_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(GapTextTest, MatchesAPlainString) {
    std::mt19937 random(7);
    textblock::GapText gap;
    std::string plain;
    for (int step = 0; step < 5000; ++step) {
        const std::size_t at = plain.empty() ? 0 : random() % (plain.size() + 1);
        switch (random() % 5) {
        case 0:
        case 1: {
            const std::string piece(std::size_t(random() % (step % 100 == 0 ? 3000 : 6)),
                                    char('a' + step % 26));
            gap.insert(at, piece);
            plain.insert(at, piece);
            break;
        }
        case 2: {
            const std::size_t n = std::min<std::size_t>(random() % 8, plain.size() - at);
            gap.erase(at, n);
            plain.erase(at, n);
            break;
        }
        case 3: {
            const std::size_t n = std::min<std::size_t>(3, plain.size() - at);
            const std::string piece(n, 'Z');
            EXPECT_EQ(gap.equals(at, plain.substr(at, n)), true);
            gap.overwrite(at, piece);
            plain.replace(at, n, piece);
            break;
        }
        case 4: {
            const std::size_t n = std::min<std::size_t>(random() % 20, plain.size() - at);
            ASSERT_EQ(gap.substr(at, n), plain.substr(at, n)) << step;
            break;
        }
        }
        ASSERT_EQ(gap.size(), plain.size()) << step;
        if (!plain.empty()) {
            const std::size_t i = random() % plain.size();
            ASSERT_EQ(gap[i], plain[i]) << step;
        }
        if (step % 500 == 0) {
            ASSERT_EQ(gap.view(), plain) << step;
        }
    }
    EXPECT_EQ(gap.view(), plain);
    gap.clear();
    EXPECT_TRUE(gap.empty());
}

} // namespace
