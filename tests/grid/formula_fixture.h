// A grid shown in an offscreen grid control with a running peer Basic script, for the formula
// tests: columns Item, Unit Price and Total (a column formula), a cell formula in Unit Price of
// row 3, and a script whose functions tick the Probe item (so a test counts the calls) and
// return what their arguments or the Probe's value say.
#pragma once

#include "table_fixture.h"

#include "formula_peer.h"

#include "grid/dialogs/script_edit_request.h"
#include "grid/grid_formula.h"

#include <QApplication>
#include <QImage>

namespace gridtest {

inline const char* kFormulaScript = "Function FormulaColTotal(nCol, nRow)\r\n"
                                    "\tProbe.Tick\r\n"
                                    "\tFormulaColTotal = nCol * 100 + nRow\r\n"
                                    "End Function\r\n"
                                    "Function FormulaCellUnitPrice3(nCol, nRow)\r\n"
                                    "\tFormulaCellUnitPrice3 = \"cell \" & nCol & \",\" & nRow\r\n"
                                    "End Function\r\n"
                                    "Function Formula(nCol, nRow)\r\n"
                                    "\tFormula = Probe.Value\r\n"
                                    "End Function\r\n"
                                    "Function Broken(nCol, nRow)\r\n"
                                    "\tErr.Raise 5\r\n"
                                    "End Function\r\n";

struct FormulaTest : GridTest {
    void SetUp() override {
        ASSERT_TRUE(peer.Create(kFormulaScript));
        FillRows(4);
        peer.Bind(grid.doc);
        ASSERT_TRUE(peer.Run(true, true, false));
        ASSERT_TRUE(grid.doc.IsFormulaActive());
        previousAsk = SetScriptEditAsk([this](CqVanduScriptEditRequest& r, QWidget*) {
            asked.push_back(r);
            if (!editAnswer) return false;
            return editAnswer(r);
        });
    }
    void TearDown() override {
        SetScriptEditAsk(previousAsk);
        peer.Unbind(grid.doc);
    }
    // Item (text), Unit Price (text), Total (column formula, no stored name).
    void FillRows(int rows) {
        CqVanduGridDoc& doc = grid.doc;
        doc.m_rblColumns.empty();
        doc.m_rblRows.empty();
        doc.m_rblColumns.append(Column("Item", 0));
        doc.m_rblColumns.append(Column("Unit Price", 0));
        QRb total = Column("Total", 0);
        total.append(colcode::FormulaType, 2);
        doc.m_rblColumns.append(total);
        for (int r = 0; r < rows; ++r) {
            QRb row = Text(("item " + std::to_string(r + 1)).c_str());
            row.append(r == 2 ? FormulaCell("'$Cell") : Text(std::to_string(r + 1).c_str()));
            row.append(Void());
            doc.m_rblRows.append(row);
        }
        doc.m_rbGrid = QRb(gridcode::RowHeight, 20);
        doc.NormaliseDimensions(false);
        grid.Show();
        Lines().clear();
    }
    std::string Shown(int col, int row) {
        const QRb text = grid.doc.GetCellValue(col, row, true);
        return text.isempty() ? std::string() : static_cast<std::string>(text);
    }
    int Calls() const { return peer.Ticks(); }
    // One paint of the control as the screen gets it, and the work it leaves for afterwards.
    void Paint() {
        grid.ctrl->show();
        QImage image(grid.ctrl->size(), QImage::Format_ARGB32_Premultiplied);
        grid.ctrl->render(&image);
        QApplication::processEvents();
    }

    TestPeerScript peer;
    ShownGrid grid;
    std::vector<CqVanduScriptEditRequest> asked;
    std::function<bool(CqVanduScriptEditRequest&)> editAnswer;
    ScriptEditAsk previousAsk;
};

} // namespace gridtest
