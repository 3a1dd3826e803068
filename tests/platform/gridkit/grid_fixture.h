// Shared pieces of the grid tests: one offscreen QApplication, a data source over a small table
// that counts writes and records deletions the way a grid document does (one line unless
// esNoRecord is set), and a grid control shown at a fixed size.
#pragma once

#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduState.h"
#include "platform/gridkit/gridkit.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

class TableSource : public CUGMem {
public:
    // rows of cells; headings "A", "B", ... and "1", "2", ...
    explicit TableSource(std::vector<std::vector<std::string>> rows)
        : CUGMem(rows.empty() ? 0 : int(rows[0].size()), long(rows.size())) {
        for (long r = 0; r < long(rows.size()); ++r)
            for (int c = 0; c < int(rows[r].size()); ++c)
                Put(c, r, rows[r][c]);
        for (int c = 0; c < GetNumCols(); ++c)
            Put(c, -1, std::string(1, char('A' + c)));
        for (long r = 0; r < GetNumRows(); ++r)
            Put(-1, r, std::to_string(r + 1));
    }
    void Put(int col, long row, const std::string& text) {
        CUGCell cell;
        GetCell(col, row, &cell);
        cell.SetText(text);
        CUGMem::SetCell(col, row, &cell);
    }
    void SetType(int col, long row, int type, long typeEx = 0) {
        CUGCell cell;
        GetCell(col, row, &cell);
        cell.SetCellType(type);
        cell.SetCellTypeEx(typeEx);
        CUGMem::SetCell(col, row, &cell);
    }
    void SetDataType(int col, long row, int dataType) {
        CUGCell cell;
        GetCell(col, row, &cell);
        cell.SetDataType(dataType);
        CUGMem::SetCell(col, row, &cell);
    }
    std::string Text(int col, long row) {
        CUGCell cell;
        GetCell(col, row, &cell);
        return cell.GetText();
    }
    int SetCell(int col, long row, CUGCell* cell) override {
        ++writes;
        return CUGMem::SetCell(col, row, cell);
    }
    int DeleteCell(int col, long row) override {
        if (!CqVanduState::IsSet(CqVanduState::esNoRecord))
            recorded.push_back("Grid.Delete " + std::to_string(col + 1) + ", " +
                               std::to_string(row + 1));
        return CUGMem::DeleteCell(col, row);
    }
    int writes = 0;
    std::vector<std::string> recorded;
};

// A control over a table, set up and shown offscreen.
inline std::unique_ptr<CqVanduCug> makeGrid(std::vector<std::vector<std::string>> rows,
                                            QSize size = QSize(480, 240)) {
    EnsureQApp();
    auto grid = std::make_unique<CqVanduCug>();
    grid->resize(size);
    grid->CreateGrid();
    grid->AttachDataSource(std::make_unique<TableSource>(std::move(rows)));
    grid->show();
    grid->GotoCell(0, 0);
    return grid;
}

inline TableSource* sourceOf(CqVanduCug& grid) {
    return static_cast<TableSource*>(grid.m_pDataSource.get());
}

// The selected cells in enumeration order, as (col, row) pairs.
inline std::vector<std::pair<int, long>> selectedCells(CUGCtrl& grid) {
    std::vector<std::pair<int, long>> out;
    int col = 0;
    long row = 0;
    for (int r = grid.EnumFirstSelected(&col, &row); r == UG_SUCCESS;
         r = grid.EnumNextSelected(&col, &row))
        out.push_back({col, row});
    return out;
}

// Input as the window system delivers it: a key press and release, mouse presses and releases.
inline void keyClick(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     QString text = {}) {
    if (text.isEmpty() && key >= 0x20 && key < 0x7f && !(mods & Qt::ControlModifier))
        text = QString(QChar(key)).toLower();
    if ((mods & Qt::ShiftModifier) && text.size() == 1) text = text.toUpper();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

inline void mouseEvent(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint pos,
                       Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}

inline void mouseClick(QWidget* w, Qt::MouseButton button, QPoint pos) {
    mouseEvent(w, QEvent::MouseButtonPress, button, pos);
    mouseEvent(w, QEvent::MouseButtonRelease, button, pos);
}

// Where screenshots of the GUI tests go (kept by CI as artifacts).
inline std::string screenshotPath(const std::string& name) {
    return std::string(KELVO_BINARY_DIR) + "/screenshots/" + name + ".png";
}
