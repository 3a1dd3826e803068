// The plain cell type and the drawing helpers every cell type shares.
#include "platform/gridkit/CUGCellType.h"

#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

namespace {
const QColor kGridLine(0xd4, 0xd4, 0xd4);
const QColor kHeadingFace(0xf0, 0xf0, 0xf0);
const QColor kHeadingLine(0xa0, 0xa0, 0xa0);
const QColor kSelection(0xcc, 0xe4, 0xf7);

bool isHeading(int col, long row) {
    return col < 0 || row < 0;
}

int qtAlignment(short bits) {
    int a = 0;
    a |= (bits & UG_ALIGNRIGHT)    ? Qt::AlignRight
         : (bits & UG_ALIGNCENTER) ? Qt::AlignHCenter
                                   : Qt::AlignLeft;
    a |= (bits & UG_ALIGNTOP)      ? Qt::AlignTop
         : (bits & UG_ALIGNBOTTOM) ? Qt::AlignBottom
                                   : Qt::AlignVCenter;
    return a;
}
} // namespace

int CUGCellType::GetEditArea(QRect*) {
    return 0;
}
bool CUGCellType::CanTextEdit() {
    return true;
}
bool CUGCellType::OnLClicked(int, long, int, const QRect&, const QPoint&) {
    return false;
}
bool CUGCellType::OnDClicked(int, long, const QRect&, const QPoint&) {
    return false;
}
bool CUGCellType::OnKeyDown(int, long, int*) {
    return false;
}
bool CUGCellType::OnCharDown(int, long, int*) {
    return false;
}
bool CUGCellType::OnMouseMove(int, long, const QPoint&, bool) {
    return false;
}
void CUGCellType::OnKillFocus(int, long, CUGCell*) {}

void CUGCellType::OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                         int selected, int current) {
    DrawPlain(painter, rect, col, row, cell, selected, current);
}

void CUGCellType::DrawPlain(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                            int selected, int current) {
    QRect inner = rect;
    DrawBackground(painter, rect, col, row, cell, selected, current);
    DrawBorder(painter, &inner, col, row, cell);
    DrawText(painter, inner, col, row, cell, selected, current);
}

void CUGCellType::DrawBackground(QPainter* painter, const QRect& rect, int col, long row,
                                 CUGCell* cell, int selected, int current) {
    QColor back = cell->GetBackColor();
    if (isHeading(col, row)) {
        if (!back.isValid()) back = kHeadingFace;
    } else if (selected && !current) {
        back = kSelection;
    } else if (!back.isValid()) {
        back = Qt::white;
    }
    painter->fillRect(rect, back);
}

void CUGCellType::DrawBorder(QPainter* painter, QRect* rect, int col, long row, CUGCell* cell) {
    const QRect r = *rect;
    const bool heading = isHeading(col, row);
    const bool excel = m_ctrl && m_ctrl->m_GI.m_excelBorders;
    painter->setPen(heading ? kHeadingLine : (excel ? QColor(0xe0, 0xe0, 0xe0) : kGridLine));
    painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    if (heading) {
        painter->setPen(Qt::white);
        painter->drawLine(r.left(), r.top(), r.right() - 1, r.top());
        painter->drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    }
    const short sides = cell->GetBorder();
    if (sides && cell->GetBorderColor().style() != Qt::NoPen) {
        painter->setPen(cell->GetBorderColor());
        if (sides & UG_BDR_LEFT) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (sides & UG_BDR_TOP) painter->drawLine(r.topLeft(), r.topRight());
        if (sides & UG_BDR_RIGHT) painter->drawLine(r.topRight(), r.bottomRight());
        if (sides & UG_BDR_BOTTOM) painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    rect->adjust(0, 0, -1, -1);
}

// The cell's bitmap at its left, centred in its height; what is left of the rectangle is for
// the text.
QRect CUGCellType::DrawBitmap(QPainter* painter, const QRect& rect, CUGCell* cell) {
    const QPixmap* bitmap = cell->GetBitmap();
    if (!bitmap || bitmap->isNull()) return rect;
    const QSize size = bitmap->deviceIndependentSize().toSize();
    const QPoint at(rect.left() + 2, rect.top() + (rect.height() - size.height()) / 2);
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawPixmap(at, *bitmap);
    painter->restore();
    return rect.adjusted(size.width() + 2, 0, 0, 0);
}

void CUGCellType::DrawText(QPainter* painter, const QRect& cellRect, int col, long row,
                           CUGCell* cell, int, int) {
    const QRect rect = DrawBitmap(painter, cellRect, cell);
    const std::string& text = cell->DisplayText();
    if (text.empty()) return;
    QColor color = cell->GetTextColor();
    if (!color.isValid()) color = Qt::black;
    painter->setPen(color);
    if (cell->HasFont())
        painter->setFont(cell->GetFont());
    else if (m_ctrl)
        painter->setFont(m_ctrl->GetDefFont());
    short align = cell->GetAlignment();
    if (align == 0 && isHeading(col, row)) align = UG_ALIGNCENTER;
    const QRect textRect = rect.adjusted(3, 0, -3, 0);
    const QString shown = UGDisplayText(text);
    int flags = qtAlignment(align);
    // A text wider than its cell shows its beginning, whatever its alignment.
    if (painter->fontMetrics().horizontalAdvance(shown) > textRect.width())
        flags = (flags & ~int(Qt::AlignHorizontal_Mask)) | Qt::AlignLeft;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawText(textRect, flags | Qt::TextSingleLine, shown);
    painter->restore();
}

void CUGCellType::GetBestSize(QSize* size, CUGCell* cell) {
    const QFont font =
        cell->HasFont() ? cell->GetFont() : (m_ctrl ? m_ctrl->GetDefFont() : QFont());
    const QFontMetrics fm(font);
    const std::string& text = cell->DisplayText();
    size->setWidth(fm.horizontalAdvance(UGDisplayText(text)) + 8);
    size->setHeight(fm.height() + 4);
}
