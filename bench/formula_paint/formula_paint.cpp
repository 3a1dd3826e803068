// Painting cost of a grid with a formula column against the grid's row count: one 1920x1080
// viewport of a grid whose 1,000,000 rows each have a formula cell (computed by the peer
// script's function before the paint, as after any change) against the same viewport of a
// 1,000-row grid, in the same run. Formulas are computed for the visible cells only, so the
// ratio should stay near 1.
#include "bench/paint_time.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDataSource.h"
#include "grid/CqVanduGridDoc.h"
#include "peer_script.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kTextColumns = 6;

// Six text columns and the formula column Total (its column formula, every cell empty).
void FillGrid(CqVanduGridDoc& doc, int rows) {
    for (int c = 0; c < kTextColumns; ++c)
        doc.m_rblColumns.append(QRb(colcode::Label, "Text " + std::to_string(c + 1)));
    doc.m_rblColumns.append(
        QRb(colcode::Label, "Total", colcode::FormulaType, 2, colcode::Formula, "Total"));
    for (int r = 0; r < rows; ++r) {
        QRb row;
        for (int c = 0; c < kTextColumns; ++c)
            row.append(QRb("r" + std::to_string(r % 1000) + "c" + std::to_string(c)));
        row.append(QRb::fromChain(adads_newrb(RTVOID)));
        doc.m_rblRows.append(row);
    }
    doc.NormaliseDimensions(false);
}

struct Subject {
    explicit Subject(int rows) {
        FillGrid(doc, rows);
        grid->resize(1920, 1080);
        grid->CreateGrid();
        doc.SetGridCtrl(grid.get());
        doc.AttachDataSource(std::make_unique<CqVanduGridDataSource>(&doc));
        ok = peer.Start(doc);
        grid->show();
        grid->SetTopRow(rows / 2);
        grid->GotoCell(0, rows / 2);
    }
    ~Subject() {
        peer.Stop(doc);
        doc.SetGridCtrl(nullptr);
    }
    // One paint after a change: the visible formulas are computed, then the viewport painted.
    void paint() {
        doc.ForgetFormulaResults();
        doc.PrepareVisibleFormulas();
        grid->render(&image);
    }
    CqVanduGridDoc doc;
    std::unique_ptr<CqVanduCug> grid = std::make_unique<CqVanduCug>();
    BenchPeerScript peer;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    bool ok = false;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Subject small(1000);
    Subject large(1000000);
    if (!small.ok || !large.ok) {
        std::fprintf(stderr, "the peer script did not start\n");
        return 1;
    }
    small.paint();
    large.paint();
    const std::string shown = large.doc.GetCellValue(kTextColumns, 500000, true);
    std::printf("# cell (Total, 500001): %s; %zu formulas computed per paint\n", shown.c_str(),
                large.doc.m_formulaResults.Size());
    // The best of several rounds, alternating, so that neither side gets a warmer machine.
    double paintSmall = 1e9, paintLarge = 1e9;
    for (int round = 0; round < 15; ++round) {
        paintSmall = std::min(paintSmall, benchpaint::meanPaintSeconds(small, 20));
        paintLarge = std::min(paintLarge, benchpaint::meanPaintSeconds(large, 20));
    }
    std::printf("# viewport paint with formulas: %.3f ms (1,000 rows), %.3f ms (1,000,000 rows)\n",
                paintSmall * 1e3, paintLarge * 1e3);
    std::printf("RATIO formula_paint_viewport %.3f goal 1.1\n", paintLarge / paintSmall);
    return 0;
}
