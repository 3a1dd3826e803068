// Painting and scrolling cost of the grid control against the size of its data source: one full
// 1920x1080 viewport paint, and 1,000 page-down scrolls (each painted), over a source of
// 10,000,000 rows x 20 columns against the same over a 1,000-row source, in the same run. The
// grid asks its source only for the visible cells, so both ratios should stay near 1.
#include "core/gridctl/CqVanduCug.h"
#include "platform/gridkit/gridkit.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Cells made up from their position: nothing is stored, as a document's rows are elsewhere.
class SyntheticSource : public CUGDataSource {
public:
    SyntheticSource(int cols, long rows) : m_cols(cols), m_rows(rows) {}
    long GetNumRows() override { return m_rows; }
    int GetNumCols() override { return m_cols; }
    // Texts of one length in both sources, so that only the row count differs.
    int GetCell(int col, long row, CUGCell* cell) override {
        char text[32];
        if (row < 0)
            std::snprintf(text, sizeof text, "Column %02d", col + 1);
        else if (col < 0)
            std::snprintf(text, sizeof text, "%08ld", row + 1);
        else
            std::snprintf(text, sizeof text, "R%08ldC%02d", row, col);
        cell->SetText(text);
        return UG_SUCCESS;
    }

private:
    int m_cols;
    long m_rows;
};

struct Subject {
    explicit Subject(long rows) : grid(std::make_unique<CqVanduCug>()) {
        grid->resize(1920, 1080);
        grid->CreateGrid();
        grid->AttachDataSource(std::make_unique<SyntheticSource>(20, rows));
        grid->show();
        grid->GotoCell(0, 0);
    }
    std::unique_ptr<CqVanduCug> grid;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    void paint() { grid->render(&image); }
};

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double paintTime(Subject& s, int paints) {
    s.grid->SetTopRow(s.grid->GetNumberRows() / 2);
    const auto start = Clock::now();
    for (int i = 0; i < paints; ++i)
        s.paint();
    return seconds(start) / paints;
}

double pageDownTime(Subject& s, int scrolls) {
    s.grid->GotoCell(0, 0);
    s.grid->SetTopRow(0);
    QWidget* area = s.grid->GetGridArea();
    const auto start = Clock::now();
    for (int i = 0; i < scrolls; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(area, &press);
        s.paint();
    }
    return seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Subject small(1000);
    Subject large(10000000);
    small.paint();
    large.paint();
    // The best of several rounds, alternating, so that neither side gets a warmer machine.
    double paintSmall = 1e9, paintLarge = 1e9, pageSmall = 1e9, pageLarge = 1e9;
    for (int round = 0; round < 3; ++round) {
        paintSmall = std::min(paintSmall, paintTime(small, 20));
        paintLarge = std::min(paintLarge, paintTime(large, 20));
        pageSmall = std::min(pageSmall, pageDownTime(small, 1000));
        pageLarge = std::min(pageLarge, pageDownTime(large, 1000));
    }
    std::printf("# viewport paint: %.3f ms (1,000 rows), %.3f ms (10,000,000 rows)\n",
                paintSmall * 1e3, paintLarge * 1e3);
    std::printf("# 1,000 page-downs: %.3f s (1,000 rows), %.3f s (10,000,000 rows)\n", pageSmall,
                pageLarge);
    std::printf("RATIO grid_paint_viewport %.3f goal 1.1\n", paintLarge / paintSmall);
    std::printf("RATIO grid_page_down %.3f goal 1.1\n", pageLarge / pageSmall);
    return 0;
}
