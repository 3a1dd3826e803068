// Cost of reading the cells of a grid document the way the control paints them (a screen of
// 40 rows by 10 columns, cell by cell, then the next screen down) in a grid of 200,000 rows
// against the same in a grid of 1,000 rows, in the same run. The cell cursor steps from the
// cell it read last, so a screen costs the same wherever it is: the ratio should stay near 1.
#include "grid/CqVanduGridDoc.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kColumns = 10;
constexpr int kScreenRows = 40;

std::unique_ptr<CqVanduGridDoc> MakeGrid(int rows) {
    auto doc = std::make_unique<CqVanduGridDoc>();
    for (int r = 0; r < rows; ++r) {
        QRb row;
        for (int c = 0; c < kColumns; ++c)
            row.append(QRb("R" + std::to_string(r) + "C" + std::to_string(c)));
        doc->m_rblRows.append(row);
    }
    doc->NormaliseDimensions(false);
    doc->RefreshGrid(false, true, true, false);
    return doc;
}

using Clock = std::chrono::steady_clock;

// Seconds per screen over a run of screens from the middle of the grid downwards.
double ScreenTime(CqVanduGridDoc& doc, int screens) {
    const int first = doc.GetRowCount() / 2 - screens * kScreenRows / 2;
    std::size_t sink = 0;
    const auto start = Clock::now();
    for (int s = 0; s < screens; ++s)
        for (int r = first + s * kScreenRows; r < first + (s + 1) * kScreenRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (const CUGCell* cell = doc.GetCell(c, r)) sink += cell->GetText().size();
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (sink == 0) std::printf("# nothing read\n");
    return t / screens;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto small = MakeGrid(1000);
    auto large = MakeGrid(200000);
    double smallTime = 1e9, largeTime = 1e9;
    for (int round = 0; round < 5; ++round) {
        smallTime = std::min(smallTime, ScreenTime(*small, 20));
        largeTime = std::min(largeTime, ScreenTime(*large, 20));
    }
    std::printf("# one screen of %d cells: %.1f us (1,000 rows), %.1f us (200,000 rows)\n",
                kScreenRows * kColumns, smallTime * 1e6, largeTime * 1e6);
    std::printf("RATIO grid_cells_screen %.3f goal 1.2\n", largeTime / smallTime);
    return 0;
}
