// Table operations through a grid document's Data commands (with the undo step and the
// recorded statement) against the same row-list operation alone on the same rows, in the same
// run: Sort of a 1,000,000-row grid by a text column, and Join of a 200,000-row grid onto a
// 200,000-row grid by key. Each figure is the best of three runs of each side.
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_table_ops.h"
#include "platform/gridkit/CUGDataSource.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kSortRows = 1'000'000;
constexpr int kJoinRows = 200'000;
constexpr int kRuns = 3;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class Cells : public CUGDataSource {
public:
    explicit Cells(CqVanduGridDoc* doc) : m_doc(doc) {}
    long GetNumRows() override { return m_doc->GetRowCount(); }
    int GetNumCols() override { return m_doc->GetColCount(false); }
    int GetCell(int col, long row, CUGCell* cell) override {
        const CUGCell* shown = m_doc->GetCell(col, static_cast<int>(row));
        if (!shown) return 1;
        *cell = *shown;
        return 0;
    }

private:
    CqVanduGridDoc* m_doc;
};

struct Grid {
    Grid() {
        ctrl = std::make_unique<CqVanduCug>();
        ctrl->resize(800, 400);
        ctrl->CreateGrid();
        ctrl->AttachDataSource(std::make_unique<Cells>(&doc));
        doc.SetGridCtrl(ctrl.get());
    }
    ~Grid() {
        doc.SetGridCtrl(nullptr);
        ctrl.reset();
    }
    void Show() {
        doc.m_rbGrid = QRb(gridcode::RowHeight, 20);
        doc.NormaliseDimensions(false);
        doc.RefreshGrid(true, true, true, false);
        doc.m_rbAppliedGrid = doc.m_rbGrid;
        doc.SetModifiedFlag(false);
        ctrl->GotoCell(0, 0);
    }
    CqVanduGridDoc doc;
    std::unique_ptr<CqVanduCug> ctrl;
};

QRb Column(const char* label, int type) {
    QRb c(colcode::Label, label);
    if (type) c.append(colcode::Type, type);
    return c;
}

std::string Name(std::mt19937& rng, int distinct) {
    static const char* parts[] = {"North", "South", "East", "West", "Lake", "Hill", "Park", "Mill"};
    const unsigned n = rng() % static_cast<unsigned>(distinct);
    return std::string(parts[n % 8]) + parts[(n / 8) % 8] + "-" + std::to_string(n / 64);
}

long gRecorded = 0;
void CountLine(const char*) {
    ++gRecorded;
}
void Quiet(const char*, bool, bool, bool, bool) {}

double RatioSort() {
    Grid grid;
    std::mt19937 rng(7);
    for (const QRb& c : {Column("Name", 0), Column("Qty", 3), Column("Note", 0)})
        grid.doc.m_rblColumns.append(c);
    for (int i = 0; i < kSortRows; ++i) {
        QRb row(Name(rng, 5000));
        row.append(QRb(static_cast<int>(rng() % 100000)));
        row.append(QRb("note " + std::to_string(i)));
        grid.doc.m_rblRows.append(row);
    }
    grid.Show();
    const QRbl original = grid.doc.m_rblRows;

    CqVanduTableDialogs::Instance().sort = [](CqVanduSortDlgModel&) { return true; };
    double command = 1e9, alone = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        grid.doc.OnDataSort();
        command = std::min(command, seconds(t0));
        QRbl sorted = grid.doc.m_rblRows;
        grid.doc.Undo(); // back to the first order for the next run

        QRbl rows = original;
        auto t1 = std::chrono::steady_clock::now();
        CqVanduRblUtil::Sort(rows, 0, 0, false, true, true);
        alone = std::min(alone, seconds(t1));
        if (!(rows == sorted) || !(grid.doc.m_rblRows == original)) {
            std::fprintf(stderr, "the grid's sort differs from the row list's\n");
            return -1;
        }
    }
    return command / alone;
}

double RatioJoin() {
    Grid grid, source;
    std::mt19937 rng(11);
    for (const QRb& c : {Column("Key", 0), Column("Value", 0), Column("Count", 3)})
        grid.doc.m_rblColumns.append(c);
    for (const QRb& c : {Column("Note", 0), Column("Key", 0), Column("Value", 0)})
        source.doc.m_rblColumns.append(c);
    for (int i = 0; i < kJoinRows; ++i) {
        QRb row("K" + std::to_string(rng() % (2 * kJoinRows)));
        row.append(QRb("old"));
        row.append(QRb(i));
        grid.doc.m_rblRows.append(row);
        QRb from(Name(rng, 1000));
        from.append(QRb("K" + std::to_string(2 * i)));
        from.append(QRb("new " + std::to_string(i)));
        source.doc.m_rblRows.append(from);
    }
    grid.Show();
    source.Show();
    source.doc.SetTitle("Source");
    const QRbl original = grid.doc.m_rblRows;

    auto& dialogs = CqVanduTableDialogs::Instance();
    dialogs.openGrids = [&] { return std::vector<CqVanduGridDoc*>{&grid.doc, &source.doc}; };
    dialogs.join = [](CqVanduJoinDlgModel& m) {
        m.m_opt.nJoinType = CqVanduTableOptions::joinRelation;
        m.m_opt.bUpdate = true;
        m.m_opt.bIgnoreBlanks = false;
        m.SetFrom(0);
        m.m_nKey = 1; // Key
        return true;
    };
    double command = 1e9, alone = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        grid.doc.OnDataJoin();
        command = std::min(command, seconds(t0));
        QRbl joined = grid.doc.m_rblRows;
        grid.doc.Undo();

        QRbl rows = original;
        auto t1 = std::chrono::steady_clock::now();
        CqVanduRblUtil::Join(rows, grid.doc.m_rblColumns, {0}, source.doc.m_rblRows,
                             source.doc.m_rblColumns, {1}, true, false, false, true, false);
        alone = std::min(alone, seconds(t1));
        if (!(rows == joined) || !(grid.doc.m_rblRows == original)) {
            std::fprintf(stderr, "the grid's join differs from the row list's\n");
            return -1;
        }
    }
    return command / alone;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto& manager = CqVanduAgentManager::Instance();
    manager.pfnCommand = CountLine;
    manager.pfnResults = Quiet;
    const double sort = RatioSort();
    const double join = RatioJoin();
    if (gRecorded == 0) std::fprintf(stderr, "nothing was recorded\n");
    std::printf("RATIO grid_sort_1m_command_vs_row_list %.3f goal 1.5\n", sort);
    std::printf("RATIO grid_join_200k_command_vs_row_list %.3f goal 1.5\n", join);
    manager.pfnCommand = nullptr;
    manager.pfnResults = nullptr;
    return 0;
}
