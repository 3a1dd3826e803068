// The check-box cell type: drawing the box, and toggling it by mouse and by Space.
#include "platform/gridkit/CUGCheckBoxType.h"

#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGCtrl.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The box has a fixed size whatever the row height; BoxRect, OnDraw and GetBestSize must all use
// this one value, or clicks, drawing and measuring would drift apart.
constexpr int kBoxSize = 13;
constexpr int kMargin = 4;
// A click a little outside the box still hits it.
constexpr int kHitSlack = 2;

const QColor kBoxFrame(0x60, 0x60, 0x60);
const QColor kBoxFace(0xff, 0xff, 0xff);
const QColor kReadOnlyFace(0xe8, 0xe8, 0xe8);
const QColor kMark(0x10, 0x10, 0x10);
const QColor kNeither(0x90, 0x90, 0x90);

// The points are fractions of the box, so the tick scales with it. In the 12-pixel box that OnDraw
// passes, the stroke turns about 5 pixels from the left and 8.9 from the top.
void DrawTick(QPainter* painter, const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
    path.lineTo(box.left() + box.width() * 0.80, box.top() + box.height() * 0.28);
    painter->drawPath(path);
}

// Neither ticked nor unticked: a NULL, which a database keeps apart from false.
void DrawNeither(QPainter* painter, const QRectF& box) {
    // An inset of 3 on each side leaves a 6 by 6 square in the 12-pixel box, clear of the frame.
    const QRectF in = box.adjusted(3, 3, -3, -3);
    painter->fillRect(in, kNeither);
}

// Uses the pen that OnDraw has set; the inset keeps its round line ends off the frame.
void DrawCross(QPainter* painter, const QRectF& box) {
    const QRectF in = box.adjusted(3, 3, -3, -3);
    painter->drawLine(in.topLeft(), in.bottomRight());
    painter->drawLine(in.bottomLeft(), in.topRight());
}

} // namespace

// Right is tested before centre and top before bottom, so the first wins if both bits are set. In
// a cell 100 wide starting at 0, the box starts at 4 (left), 43 (centre) or 83 (right, covering 83
// to 95 and leaving 4 pixels).
QRect CUGCheckBoxType::BoxRect(const QRect& cellRect, const CUGCell& cell) {
    const short align = cell.GetAlignment();
    int x = cellRect.left() + kMargin;
    if (align & UG_ALIGNRIGHT)
        x = cellRect.right() - kMargin - kBoxSize + 1;
    else if (align & UG_ALIGNCENTER)
        x = cellRect.left() + (cellRect.width() - kBoxSize) / 2;
    int y = cellRect.top() + (cellRect.height() - kBoxSize) / 2;
    if (align & UG_ALIGNTOP)
        y = cellRect.top() + 2;
    else if (align & UG_ALIGNBOTTOM)
        y = cellRect.bottom() - 2 - kBoxSize + 1;
    return QRect(x, y, kBoxSize, kBoxSize);
}

bool CUGCheckBoxType::CanTextEdit() {
    return false;
}

// Reads the cell because its alignment decides where the box lies. Headings and cells that GetCell
// refuses are never hit. With the slack the target is 17 by 17 pixels.
bool CUGCheckBoxType::HitsBox(int col, long row, const QRect& rect, const QPoint& point) const {
    if (!m_ctrl || col < 0 || row < 0) return false;
    CUGCell cell;
    if (m_ctrl->GetCell(col, row, &cell) != UG_SUCCESS) return false;
    return BoxRect(rect, cell)
        .adjusted(-kHitSlack, -kHitSlack, kHitSlack, kHitSlack)
        .contains(point);
}

// Reads the whole cell, changes its value and writes it back, so the other properties travel with
// it. A cell drawn as neither has a false bool and therefore goes to ticked first.
bool CUGCheckBoxType::Toggle(int col, long row) {
    if (!m_ctrl || m_ctrl->IsEditing()) return false;
    CUGCell cell;
    if (m_ctrl->GetCell(col, row, &cell) != UG_SUCCESS || cell.GetReadOnly()) return false;
    const bool on = !cell.GetBool();
    cell.SetBool(on);
    // The text must change with the bool: OnDraw takes a false cell with empty text for a NULL, so
    // "0" is what marks it as plainly unticked.
    cell.SetText(on ? "1" : "0");
    return m_ctrl->SetCell(col, row, &cell) == UG_SUCCESS;
}

bool CUGCheckBoxType::OnLClicked(int col, long row, int updn, const QRect& rect,
                                 const QPoint& point) {
    if (updn == 0) {
        // The release answers as the press did, wherever the pointer is by now, and uses the flag
        // up.
        const bool ours = m_pressToggled;
        m_pressToggled = false;
        return ours;
    }
    // Cleared before the hit test, so that a flag left by a press whose release never came cannot
    // claim the release of this one.
    m_pressToggled = false;
    if (!HitsBox(col, row, rect, point)) return false;
    Toggle(col, row);
    // Set even when Toggle refused, as for a read-only cell: the click was on the box and is still
    // handled here.
    m_pressToggled = true;
    return true;
}

// The second press of a quick double click toggles again, as two single clicks would.
bool CUGCheckBoxType::OnDClicked(int col, long row, const QRect& rect, const QPoint& point) {
    if (!HitsBox(col, row, rect, point)) return false;
    Toggle(col, row);
    m_pressToggled = true;
    return true;
}

bool CUGCheckBoxType::OnKeyDown(int col, long row, int* vcKey) {
    switch (*vcKey) {
    case VK_SPACE:
        // Shift+Space and Ctrl+Space are the grid's own keys.
        if (CUGCtrl::GetKeyModifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return false;
        // The result is ignored, so Space on a read-only cell counts as handled and goes no
        // further.
        Toggle(col, row);
        return true;
    case VK_F2:
    case VK_BACK:
        return true; // these would open the editor with the cell's text
    default:
        return false;
    }
}

// A check box takes no typed text.
bool CUGCheckBoxType::OnCharDown(int, long, int*) {
    return true;
}

void CUGCheckBoxType::OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                             int selected, int current) {
    // Heading cells have no box to show, even if their cell carries this type.
    if (col < 0 || row < 0) {
        DrawPlain(painter, rect, col, row, cell, selected, current);
        return;
    }
    QRect inner = rect;
    DrawBackground(painter, rect, col, row, cell, selected, current);
    DrawBorder(painter, &inner, col, row, cell);
    const QRect box = BoxRect(inner, *cell);
    painter->save();
    // Intersecting keeps any clip the painter already has, while a box larger than a small cell is
    // cut at the cell's inside.
    painter->setClipRect(inner, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(kBoxFrame, 1));
    painter->setBrush(cell->GetReadOnly() ? kReadOnlyFace : kBoxFace);
    // Moving the edges in by half a pixel puts the 1-pixel pen on pixel centres, so antialiasing
    // does not blur the frame. The 13-pixel box becomes 12 by 12 here.
    const QRectF boxF = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRect(boxF);
    if (cell->GetBool()) {
        QColor mark = cell->GetTextColor();
        if (!mark.isValid()) mark = kMark;
        painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        if (cell->GetCellTypeEx() & UGCT_CHECKBOXCHECKMARK)
            DrawTick(painter, boxF);
        else
            DrawCross(painter, boxF);
    } else if (cell->GetText().empty()) {
        DrawNeither(painter, boxF);
    }
    painter->restore();
}

// Gives 21 by 17 pixels: the box with a margin of 4 at each side and 2 above and below.
void CUGCheckBoxType::GetBestSize(QSize* size, CUGCell*) {
    size->setWidth(kBoxSize + 2 * kMargin);
    size->setHeight(kBoxSize + 4);
}
