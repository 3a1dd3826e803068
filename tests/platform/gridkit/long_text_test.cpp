// A cell shows what of its text fits: the whole of a text that may fit, and of a longer one a
// short beginning with an ellipsis, however long the text is.
#include "platform/gridkit/CUGCellType.h"

#include "tests/qt_app.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <string>

TEST(CellTextShown, ALongTextShowsABoundedBeginningWithAnEllipsis) {
    EnsureQApp();
    const QFontMetrics metrics{QFont()};
    const QChar ellipsis(0x2026);
    struct Case {
        std::string text;
        int width;
        bool cut;
        char16_t first = 0; // the first character shown, where cut
    };
    const Case cases[] = {
        {"short", 100, false},
        {std::string(300, 'w'), 100, true, u'w'},                // wider than the cell
        {std::string(5u << 20, 'a'), 100, true, u'a'},           // 5 MB
        {std::string(100u << 10, 'x') + "\xff", 80, true, u'x'}, // not UTF-8 far on
        {std::string(20000, '\xc3'), 60, true, u'\u00c3'},       // Windows-1252
        {"", 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 8) + " (" + std::to_string(c.text.size()) + " bytes)");
        const QString shown = CUGCellType::ShownPrefix(metrics, c.text, c.width);
        if (!c.cut) {
            EXPECT_EQ(shown, QString::fromUtf8(c.text.data(), qsizetype(c.text.size())));
            continue;
        }
        EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width + metrics.horizontalAdvance(ellipsis));
        EXPECT_LE(shown.size(), c.width + 1);
        EXPECT_EQ(shown.front(), QChar(c.first));
    }
}
