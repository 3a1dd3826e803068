// Cost of saving and opening a grid file of 1,000,000 rows by 10 columns against the value text
// form writing and reading the same rows on its own (the row list's Serialize over the same
// kind of file archive), in the same run. The grid file adds its header, properties, columns,
// progress with the Esc poll every 100 rows, the audit and the temporary-file rename: each
// ratio should stay below 1.3.
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/archive.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Texts, whole numbers, reals and yes/no values, as a table read from a data source has them.
void Fill(CqVanduGridDoc& doc) {
    for (int c = 0; c < kColumns; ++c)
        doc.m_rblColumns.append(QRb(colcode::Index, c, colcode::Label, "C" + std::to_string(c)));
    for (int r = 0; r < kRows; ++r) {
        QRb row;
        for (int c = 0; c < 4; ++c)
            row.append(QRb("row " + std::to_string(r) + " col " + std::to_string(c)));
        for (int c = 4; c < 7; ++c)
            row.append(QRb(r * 7 + c));
        for (int c = 7; c < 9; ++c)
            row.append(QRb(r * 0.25 + c));
        row.append(QRb(r % 2 == 0));
        doc.m_rblRows.append(row);
    }
    doc.m_rbGrid = QRb(gridcode::NumCols, kColumns, gridcode::NumRows, kRows);
}

double BaselineWrite(const QRbl& rows, const std::string& path) {
    const auto start = Clock::now();
    CArchive ar(path, CArchive::store, 1 << 16);
    const_cast<QRbl&>(rows).Serialize(ar);
    ar.Close();
    return Seconds(start);
}

double BaselineRead(const std::string& path) {
    const auto start = Clock::now();
    auto rows = std::make_unique<QRbl>();
    {
        CArchive ar(path, CArchive::load, 1 << 16);
        rows->Serialize(ar);
        ar.Close();
    }
    const double t = Seconds(start);
    if (rows->count() != kRows)
        std::printf("# baseline read %d rows\n", static_cast<int>(rows->count()));
    return t;
}

double GridSave(CqVanduGridDoc& doc, const std::string& path) {
    const auto start = Clock::now();
    if (!doc.OnSaveDocument(path)) std::printf("# save failed\n");
    return Seconds(start);
}

double GridOpen(const std::string& path) {
    const auto start = Clock::now();
    auto doc = std::make_unique<CqVanduGridDoc>();
    if (!doc->OnOpenDocument(path)) std::printf("# open failed\n");
    const double t = Seconds(start);
    if (doc->GetRowCount() != kRows) std::printf("# opened %d rows\n", doc->GetRowCount());
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string baselinePath = dir.filePath("rows.txt").toStdString();
    const std::string gridPath = dir.filePath("grid.qvg").toStdString();
    CqVanduGridDoc doc;
    Fill(doc);
    double write = 1e9, read = 1e9, save = 1e9, open = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        write = std::min(write, BaselineWrite(doc.m_rblRows, baselinePath));
        save = std::min(save, GridSave(doc, gridPath));
        read = std::min(read, BaselineRead(baselinePath));
        open = std::min(open, GridOpen(gridPath));
    }
    std::printf("# %d rows x %d columns: write %.2f s, save %.2f s, read %.2f s, open %.2f s\n",
                kRows, kColumns, write, save, read, open);
    std::printf("RATIO grid_file_save %.3f goal 1.3\n", save / write);
    std::printf("RATIO grid_file_open %.3f goal 1.3\n", open / read);
    return 0;
}
