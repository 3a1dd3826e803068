// A grid document shown in a grid control (offscreen) for the table operation and find tests:
// the control's data source serves, sets and finds cells through the document as the grid
// view's adapter does. Also the stock grid: typed columns, blanks, duplicates by case and a
// formula cell in the key column.
#pragma once

#include "grid_fixture.h"

#include "core/gridctl/CqVanduCug.h"
#include "platform/gridkit/CUGDataSource.h"
#include "platform/gridkit/ug_defs.h"

#include <memory>

namespace gridtest {

class DocumentCells : public CUGDataSource {
public:
    explicit DocumentCells(CqVanduGridDoc* doc) : m_doc(doc) {}
    long GetNumRows() override { return m_doc->GetRowCount(); }
    int GetNumCols() override { return m_doc->GetColCount(false); }
    int GetCell(int col, long row, CUGCell* cell) override {
        const CUGCell* shown = m_doc->GetCell(col, static_cast<int>(row));
        if (!shown) return UG_ERROR;
        *cell = *shown;
        return UG_SUCCESS;
    }
    int SetCell(int col, long row, CUGCell* cell) override {
        const CUGCell* shown = m_doc->GetCell(col, static_cast<int>(row));
        if (!shown) return UG_ERROR;
        const CUGCell reference = *shown;
        QRb value;
        if (!m_doc->ParseCellText(&value, cell, 0, &reference)) return UG_ERROR;
        return m_doc->SendSetCell(value, col, static_cast<int>(row)) ? UG_SUCCESS : UG_ERROR;
    }
    int FindFirst(const std::string& text, int* col, long* row, long flags) override {
        *row = -1;
        return FindNext(text, col, row, flags);
    }
    int FindNext(const std::string& text, int* col, long* row, long flags) override {
        return m_doc->FindText(text, col, row, flags) ? UG_SUCCESS : UG_NA;
    }

private:
    CqVanduGridDoc* m_doc;
};

// A document with its control; the control goes before the document.
struct ShownGrid {
    ShownGrid() {
        ctrl = std::make_unique<CqVanduCug>();
        ctrl->resize(800, 400);
        ctrl->CreateGrid();
        ctrl->AttachDataSource(std::make_unique<DocumentCells>(&doc));
        doc.SetGridCtrl(ctrl.get());
    }
    ~ShownGrid() {
        doc.SetGridCtrl(nullptr);
        ctrl.reset();
    }
    void Show() {
        doc.RefreshGrid(true, true, true, false);
        doc.m_rbAppliedGrid = doc.m_rbGrid;
        doc.SetModifiedFlag(false);
    }
    CqVanduGridDoc doc;
    std::unique_ptr<CqVanduCug> ctrl;
};

inline QRb FormulaCell(const char* text) {
    return QRb(colcode::Formula, text);
}

inline QRb StockRow(QRb name, int qty, const char* city, const char* note) {
    QRb row = std::move(name);
    row.append(qty < 0 ? Void() : QRb(qty));
    row.append(Text(city));
    row.append(Text(note));
    return row;
}

// Name (text, with a formula cell), Qty (long), City (text), Note (hidden text).
inline void FillStock(CqVanduGridDoc& doc) {
    doc.m_rblColumns.empty();
    doc.m_rblRows.empty();
    for (const QRb& c :
         {Column("Name", 0), Column("Qty", 3), Column("City", 0), Column("Note", 0, true)})
        doc.m_rblColumns.append(c);
    doc.m_rblRows.append(StockRow(Text("pear"), 5, "Oslo", "n0"));
    doc.m_rblRows.append(StockRow(Text("Apple"), 12, "", "n1"));
    doc.m_rblRows.append(StockRow(Text("apple"), 5, "Rome", "n2"));
    doc.m_rblRows.append(StockRow(Void(), 7, "Oslo", "n3"));
    doc.m_rblRows.append(StockRow(FormulaCell("'$Cell"), 1, "Lima", "n4"));
    doc.m_rblRows.append(StockRow(Text("banana"), -1, "Rome", "n5"));
    doc.m_rblRows.append(StockRow(Text("pear"), 3, "oslo", "n6"));
    doc.m_rbGrid = QRb(gridcode::RowHeight, 20);
    // No peer script computes the formula cell: formulas are stopped, so its mark is its text.
    doc.SetFormulaState(2);
    doc.NormaliseDimensions(false);
}

// Name, Price (text), City: a grid to join from.
inline void FillPrices(CqVanduGridDoc& doc) {
    doc.m_rblColumns.empty();
    doc.m_rblRows.empty();
    for (const QRb& c : {Column("name", 0), Column("Price", 0), Column("City", 0)})
        doc.m_rblColumns.append(c);
    const char* rows[][3] = {
        {"pear", "2.50", "Bergen"}, {"apple", "1.10", ""}, {"kiwi", "0.90", "Lima"}, {"", "", ""}};
    for (auto& r : rows) {
        QRb row = Text(r[0]);
        row.append(Text(r[1]));
        row.append(Text(r[2]));
        doc.m_rblRows.append(row);
    }
    doc.m_rbGrid = QRb(gridcode::RowHeight, 20);
    doc.NormaliseDimensions(false);
}

} // namespace gridtest
