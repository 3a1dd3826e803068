// Printing: the range of cells is cut into pages (columns across, rows down) that fit inside
// the device's page less the margins, and each page is drawn with the cell types, headings
// first. Works on any paged device (QPrinter, QPdfWriter), so it runs headless.
#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

int CUGCtrl::PrintSetOption(int option, long value) {
    if (option < 1 || option > 7) return UG_ERROR;
    m_printOptions[option] = value;
    return UG_SUCCESS;
}

long CUGCtrl::PrintGetOption(int option) const {
    return option >= 1 && option <= 7 ? m_printOptions[option] : 0;
}

int CUGCtrl::PrintInit(QPagedPaintDevice* device, int startCol, long startRow, int endCol,
                       long endRow) {
    if (!device) return 0;
    auto layout = std::make_unique<PrintLayout>();
    const double dpi = std::max(1, device->logicalDpiX());
    layout->scale = dpi / 96.0;
    const double mm = dpi / 25.4;
    const double left = m_printOptions[UG_PRINT_LEFTMARGIN] * mm;
    const double top = m_printOptions[UG_PRINT_TOPMARGIN] * mm;
    const double right = m_printOptions[UG_PRINT_RIGHTMARGIN] * mm;
    const double bottom = m_printOptions[UG_PRINT_BOTTOMMARGIN] * mm;
    layout->origin = QPointF(left, top);
    const double availW = std::max(1.0, (device->width() - left - right) / layout->scale);
    const double availH = std::max(1.0, (device->height() - top - bottom) / layout->scale);
    layout->sideWidth = m_printOptions[UG_PRINT_SIDEHEADING] ? m_GI.m_sideHdgWidth : 0;
    layout->topHeight = m_printOptions[UG_PRINT_TOPHEADING] ? m_GI.m_topHdgHeight : 0;

    startCol = std::max(0, startCol);
    endCol = std::min(endCol, m_GI.m_numberCols - 1);
    for (int col = startCol; col <= endCol;) {
        const int first = col;
        double used = layout->sideWidth + GetColWidth(col++);
        while (col <= endCol && used + GetColWidth(col) <= availW)
            used += GetColWidth(col++);
        layout->colPages.push_back({first, col - 1});
    }
    if (layout->colPages.empty()) layout->colPages.push_back({0, -1});

    layout->startRow = std::max<long>(0, startRow);
    layout->endRow = std::min(endRow, m_GI.m_numberRows - 1);
    const int h = std::max(1, m_GI.m_defRowHeight);
    layout->rowsPerPage = std::max<long>(1, long((availH - layout->topHeight) / h));
    const long rows = std::max<long>(0, layout->endRow - layout->startRow + 1);
    layout->rowPages = std::max<long>(1, (rows + layout->rowsPerPage - 1) / layout->rowsPerPage);
    m_print = std::move(layout);
    return int(std::min<long>(INT32_MAX, long(m_print->colPages.size()) * m_print->rowPages));
}

int CUGCtrl::PrintPage(QPainter* painter, int page) {
    if (!m_print || !painter || page < 1) return UG_ERROR;
    const PrintLayout& L = *m_print;
    const long across = long(L.colPages.size());
    if (page > across * L.rowPages) return UG_ERROR;
    const auto [firstCol, lastCol] = L.colPages[(page - 1) % across];
    const long firstRow = L.startRow + ((page - 1) / across) * L.rowsPerPage;
    const long lastRow = std::min(L.endRow, firstRow + L.rowsPerPage - 1);
    const int h = m_GI.m_defRowHeight;

    painter->save();
    painter->translate(L.origin);
    painter->scale(L.scale, L.scale);
    // Selection and the current cell are not printed.
    const CUGGridInfo saved = m_GI;
    m_GI.m_currentCol = -1;
    m_GI.m_currentRow = -1;
    m_GI.m_multiSelectFlag = UG_MULTISELECT_OFF; // what IsSelected asks
    m_multiSelect->SetMode(UG_MULTISELECT_OFF);
    int x = L.sideWidth;
    int width = 0;
    for (int col = firstCol; col <= lastCol; ++col)
        width += GetColWidth(col);
    if (L.topHeight > 0) {
        const int rows = std::max(1, m_GI.m_numberTopHdgRows);
        const int th = L.topHeight / rows;
        for (int r = -rows; r < 0; ++r) {
            int cx = L.sideWidth;
            for (int col = firstCol; col <= lastCol; ++col) {
                DrawCellAt(painter, col, r, QRect(cx, (rows + r) * th, GetColWidth(col), th), true);
                cx += GetColWidth(col);
            }
        }
        if (L.sideWidth > 0)
            DrawCellAt(painter, -1, -1, QRect(0, 0, L.sideWidth, L.topHeight), true);
    }
    int y = L.topHeight;
    for (long row = firstRow; row <= lastRow; ++row, y += h) {
        if (L.sideWidth > 0) {
            int sx = 0;
            for (int c = -m_GI.m_numberSideHdgCols; c < 0; ++c) {
                DrawCellAt(painter, c, row, QRect(sx, y, GetColWidth(c), h), true);
                sx += GetColWidth(c);
            }
        }
        int cx = x;
        for (int col = firstCol; col <= lastCol; ++col) {
            DrawCellAt(painter, col, row, QRect(cx, y, GetColWidth(col), h), false);
            cx += GetColWidth(col);
        }
    }
    if (m_printOptions[UG_PRINT_FRAME]) {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(0, 0, L.sideWidth + width, y));
    }
    m_multiSelect->SetMode(saved.m_multiSelectFlag);
    m_GI.m_multiSelectFlag = saved.m_multiSelectFlag;
    m_GI.m_currentCol = saved.m_currentCol;
    m_GI.m_currentRow = saved.m_currentRow;
    painter->restore();
    return UG_SUCCESS;
}
