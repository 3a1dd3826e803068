// Memory an outside caller's cell puts keep: 100,000 undoable cell edits of a grid (what
// Grid.Cell(c, r) = v does) against the memory a grid takes to hold 100,000 cells of the same
// values, in the same run. The undo history keeps every edit compactly, so an edit costs about
// as much as a cell does; a grid that closes gives back what its edits took; and with the
// history's bound, ten times as many edits as it holds keep no more than the edits it holds.
#include "core/services/CqVanduCmdPipe.h"
#include "grid/CqVanduGridDoc.h"

#include <QApplication>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 100;
constexpr int kEdits = 100000;

// Bytes the program's heap holds now (also the large blocks it maps on their own).
double HeapBytes() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

std::string ValueOf(int i) {
    return "v" + std::to_string(i);
}

std::unique_ptr<CqVanduGridDoc> MakeGrid(int rows, int firstValue);

// Bytes the grid's undo history holds after `edits` puts of distinct values.
double BytesOfEdits(int edits) {
    auto grid = MakeGrid(kRows, 0);
    const double before = HeapBytes();
    for (int i = 0; i < edits; ++i)
        grid->SetCellValue(QRb(ValueOf(kEdits + i)), i % kColumns, (i / kColumns) % kRows, true,
                           false);
    return HeapBytes() - before;
}

std::unique_ptr<CqVanduGridDoc> MakeGrid(int rows, int firstValue) {
    auto doc = std::make_unique<CqVanduGridDoc>();
    for (int r = 0; r < rows; ++r) {
        QRb row;
        for (int c = 0; c < kColumns; ++c)
            row.append(QRb(ValueOf(firstValue + r * kColumns + c)));
        doc->m_rblRows.append(row);
    }
    doc->NormaliseDimensions(false);
    doc->RefreshGrid(false, true, true, false);
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The baseline: a grid holding as many cells as there are edits, of values like theirs.
    const double beforeCells = HeapBytes();
    auto cells = MakeGrid(kEdits / kColumns, 0);
    const double perCell = (HeapBytes() - beforeCells) / kEdits;
    cells.reset();

    // Every edit kept: the cost of one.
    CqVanduCmdPipe::SetHistoryLimit(kEdits);
    const double beforeGrid = HeapBytes();
    auto grid = MakeGrid(kRows, 0);
    const double withGrid = HeapBytes();
    for (int i = 0; i < kEdits; ++i)
        grid->SetCellValue(QRb(ValueOf(kEdits + i)), i % kColumns, (i / kColumns) % kRows, true,
                           false);
    const double perEdit = (HeapBytes() - withGrid) / kEdits;
    grid.reset();
    const double keptAfterClose = HeapBytes() - beforeGrid;

    // The bound: a history of a tenth of the edits.
    constexpr int kBound = kEdits / 10;
    CqVanduCmdPipe::SetHistoryLimit(kBound);
    const double boundFull = BytesOfEdits(kBound);
    const double boundPassed = BytesOfEdits(kEdits);
    CqVanduCmdPipe::SetHistoryLimit(0);

    std::printf("# %.0f bytes a cell of a grid, %.0f bytes an undoable edit; %.0f bytes kept "
                "after the grid closed; %.0f bytes for %d edits and %.0f for %d with a bound of "
                "%d steps\n",
                perCell, perEdit, keptAfterClose, boundFull, kBound, boundPassed, kEdits, kBound);
    std::printf("RATIO undo_memory_edit_per_cell %.3f goal 1.5\n", perEdit / perCell);
    std::printf("RATIO undo_memory_kept_after_close_per_edit %.3f goal 0.05\n",
                keptAfterClose / (perEdit * kEdits));
    std::printf("RATIO undo_memory_bounded_history_past_its_bound %.3f goal 1.5\n",
                boundPassed / boundFull);
    return 0;
}
