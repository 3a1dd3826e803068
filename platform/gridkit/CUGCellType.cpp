// The plain cell type and the drawing helpers every cell type shares.
#include "platform/gridkit/CUGCellType.h"

#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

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

namespace {

// The bytes of a text's first `chars` characters (of UTF-8; bytes of another code page count
// one each), cut where a character begins.
std::string_view LeadingChars(std::string_view text, int chars) {
    std::size_t end = 0;
    for (int n = 0; end < text.size(); ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && n++ == chars) break;
    return text.substr(0, end);
}

} // namespace

// What of a cell's text is shaped and painted: a beginning about twice as wide as the cell is
// tried first, and longer ones only while they still fit; no glyph is narrower than a pixel, so
// more characters than the cell is wide never show. A text wider than its cell ends in an
// ellipsis, and a paint costs the same however long the text is.
QString CUGCellType::ShownPrefix(const QFontMetrics& metrics, std::string_view text, int width,
                                 bool* cut) {
    width = std::max(width, 0);
    auto elided = [&](const QString& shown, bool more) {
        if (cut) *cut = true;
        QString out =
            metrics.elidedText(more ? shown + QChar(0x2026) : shown, Qt::ElideRight, width);
        if (!out.endsWith(QChar(0x2026))) out += QChar(0x2026);
        return out;
    };
    if (cut) *cut = false;
    int chars = 2 * width / std::max(metrics.averageCharWidth(), 1) + 8;
    for (;;) {
        const std::string_view lead = LeadingChars(text, chars);
        const QString shown = UGDisplayText(lead);
        const bool whole = lead.size() == text.size();
        if (whole && metrics.horizontalAdvance(shown) <= width) return shown;
        if (whole || chars > width || metrics.horizontalAdvance(shown) > width)
            return elided(shown, !whole);
        chars *= 2;
    }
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
    bool cut = false;
    const QString shown = ShownPrefix(painter->fontMetrics(), text, textRect.width(), &cut);
    int flags = qtAlignment(align);
    // A text wider than its cell shows its beginning, whatever its alignment.
    if (cut) flags = (flags & ~int(Qt::AlignHorizontal_Mask)) | Qt::AlignLeft;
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
