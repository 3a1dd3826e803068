// The plain, ellipsis and date-time cell types of the grid control.
#include "core/gridctl/CqVanduCellType.h"

#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/CUGGrid.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

KV_IMPLEMENT_DYNAMIC(CqVanduCellType, CObject)

namespace {
const QColor kButtonFace(0xe8, 0xe8, 0xe8);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kLight(225, 225, 225);
const QColor kGreyText(0x6d, 0x6d, 0x6d);

// The user's short date form with the year in four digits: a two-digit year would lose the
// century when the text is read back.
QString fullYearShortFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains("yyyy")) format.replace("yy", "yyyy");
    return format;
}

// A two-digit year read as 19yy names a year from 1930 to 2029.
QDate withTwoDigitYearWindow(const QDate& date) {
    return date.year() >= 1900 && date.year() < 1930 ? date.addYears(100) : date;
}

// The OLE DB date types whose cells are written in the column's own form, whatever the locale.
constexpr int kDate = 7;
constexpr int kDbDate = 133;
constexpr int kDbTimeStamp = 135;

// The time of day a cell's text holds after its date ("2021-01-05 14:30:00.25",
// "2021-01-05T14:30"), as "hh:mm:ss" with any fraction of a second kept; midnight when the text
// names none. Picking another day keeps the time the value had.
std::string timeOfDayIn(const std::string& text) {
    static const QRegularExpression time(
        QStringLiteral(R"([\sT](\d{1,2}):(\d{2})(?::(\d{2})(\.\d+)?)?\s*$)"));
    const QRegularExpressionMatch m = time.match(QString::fromStdString(text).trimmed());
    if (!m.hasMatch()) return "00:00:00";
    const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (hour > 23 || minute > 59 || second > 59) return "00:00:00";
    return QStringLiteral("%1:%2:%3%4")
        .arg(hour, 2, 10, QChar('0'))
        .arg(minute, 2, 10, QChar('0'))
        .arg(second, 2, 10, QChar('0'))
        .arg(m.captured(4))
        .toStdString();
}
} // namespace

CqVanduButtonCellType::CqVanduButtonCellType()
    : m_btnWidth(QApplication::style()
                     ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                     : 16) {}

bool CqVanduButtonCellType::PressButton(int col, long row, const QRect& rect, const QPoint& point) {
    if (point.x() <= rect.right() - m_btnWidth) return false;
    m_btnRect = rect;
    m_btnRect.setLeft(rect.right() - m_btnWidth);
    m_btnCol = col;
    m_btnRow = row;
    m_btnDown = true;
    m_ctrl->RedrawCell(col, row);
    return true;
}

bool CqVanduButtonCellType::TrackButton(const QPoint& point, bool leftButtonDown) {
    if (!leftButtonDown || (m_btnCol == -1 && m_btnRow == -1)) return false;
    const bool inside = m_btnRect.contains(point);
    if (inside != m_btnDown) {
        m_btnDown = inside;
        m_ctrl->RedrawCell(m_btnCol, m_btnRow);
    }
    return false;
}

void CqVanduButtonCellType::DrawWithButton(QPainter* painter, const QRect& rect, int col, long row,
                                           CUGCell* cell, int selected, int current, bool sunken,
                                           bool greyText, bool arrow) {
    DrawBackground(painter, rect, col, row, cell, selected, current);
    QRect inner = rect;
    DrawBorder(painter, &inner, col, row, cell);
    QRect button = inner;
    button.setLeft(inner.right() - m_btnWidth + 1);
    painter->fillRect(button, kButtonFace);
    painter->setPen(sunken ? kShadow : kLight);
    painter->drawLine(button.topLeft(), button.topRight());
    painter->drawLine(button.topLeft(), button.bottomLeft());
    painter->setPen(sunken ? kLight : kShadow);
    painter->drawLine(button.bottomLeft(), button.bottomRight());
    painter->drawLine(button.topRight(), button.bottomRight());
    const QPoint c = button.center() + (sunken ? QPoint(1, 1) : QPoint());
    painter->setPen(Qt::black);
    if (arrow) {
        painter->setPen(kShadow);
        painter->drawLine(button.left() - 1, button.top() + 2, button.left() - 1,
                          button.bottom() - 2);
        painter->setPen(Qt::black);
        for (int i = 0; i < 3; ++i) // a down arrow of three lines: 5, 3 and 1 pixels
            painter->drawLine(c.x() - 2 + i, c.y() - 1 + i, c.x() + 2 - i, c.y() - 1 + i);
    } else {
        for (int dx : {-3, 0, 3})
            painter->fillRect(QRect(c.x() + dx - 1, c.y() + 2, 2, 2), Qt::black);
    }
    QRect text = inner;
    text.setRight(button.left() - 2);
    if (greyText) {
        CUGCell grey = *cell;
        grey.SetTextColor(kGreyText);
        DrawText(painter, text, col, row, &grey, selected, current);
    } else {
        DrawText(painter, text, col, row, cell, selected, current);
    }
}

// ---- ellipsis ----

int CqVanduEllipsisCellType::GetEditArea(QRect* rect) {
    rect->setRight(rect->right() - (m_btnWidth + 1));
    return 0;
}

bool CqVanduEllipsisCellType::OnLClicked(int col, long row, int updn, const QRect& rect,
                                         const QPoint& point) {
    if (updn) {
        if (PressButton(col, row, rect, point)) return true;
        m_btnCol = -1;
        m_btnRow = -1;
        return false;
    }
    if (!m_btnDown) return false;
    if (rect.contains(point))
        m_ctrl->OnCellTypeNotify(m_nID, col, row, UGCT_ELLIPSISBUTTONCLICK, 0);
    m_btnDown = false;
    m_btnCol = -1;
    m_btnRow = -1;
    m_ctrl->RedrawCell(col, row);
    return true;
}

bool CqVanduEllipsisCellType::OnDClicked(int, long, const QRect&, const QPoint&) {
    return true;
}

bool CqVanduEllipsisCellType::OnMouseMove(int, long, const QPoint& point, bool leftButtonDown) {
    return TrackButton(point, leftButtonDown);
}

void CqVanduEllipsisCellType::OnDraw(QPainter* painter, const QRect& rect, int col, long row,
                                     CUGCell* cell, int selected, int current) {
    if ((cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS) && !current) {
        DrawPlain(painter, rect, col, row, cell, selected, current);
        return;
    }
    const bool here = col == m_btnCol && row == m_btnRow;
    const bool sunken = m_btnDown && here && (current || (col == -1 && row == -1));
    DrawWithButton(painter, rect, col, row, cell, selected, current, sunken, false, false);
}

// ---- date-time picker ----

int CqVanduDateTimeCellType::GetEditArea(QRect* rect) {
    rect->setRight(rect->right() - (m_btnWidth + 1));
    return 1;
}

bool CqVanduDateTimeCellType::OnLClicked(int col, long row, int updn, const QRect& rect,
                                         const QPoint& point) {
    if (updn) {
        if (!PressButton(col, row, rect, point)) return false;
        OpenPopup(col, row);
        return true;
    }
    if (!m_btnDown) return false;
    m_btnDown = false;
    m_ctrl->RedrawCell(col, row);
    return true;
}

bool CqVanduDateTimeCellType::OnDClicked(int col, long row, const QRect& rect,
                                         const QPoint& point) {
    return OnLClicked(col, row, 1, rect, point);
}

bool CqVanduDateTimeCellType::OnKeyDown(int col, long row, int* vcKey) {
    const bool ctrl = CUGCtrl::GetKeyModifiers() & Qt::ControlModifier;
    if (*vcKey == VK_RETURN || (*vcKey == VK_DOWN && ctrl)) {
        OpenPopup(col, row);
        *vcKey = 0;
        return true;
    }
    return false;
}

bool CqVanduDateTimeCellType::OnCharDown(int, long, int* vcKey) {
    return *vcKey == '\r';
}

bool CqVanduDateTimeCellType::OnMouseMove(int, long, const QPoint& point, bool leftButtonDown) {
    if (m_popupOpen || !leftButtonDown) return true;
    return TrackButton(point, leftButtonDown);
}

void CqVanduDateTimeCellType::OnDraw(QPainter* painter, const QRect& rect, int col, long row,
                                     CUGCell* cell, int selected, int current) {
    if ((cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS) && !current) {
        if (cell->GetParam() != 0) {
            CUGCell grey = *cell;
            grey.SetTextColor(kGreyText);
            DrawPlain(painter, rect, col, row, &grey, selected, current);
        } else {
            DrawPlain(painter, rect, col, row, cell, selected, current);
        }
        return;
    }
    const bool sunken = m_btnDown && current && col == m_btnCol && row == m_btnRow;
    const bool grey = cell->GetParam() != 0 && cell->GetReadOnly();
    DrawWithButton(painter, rect, col, row, cell, selected, current, sunken, grey, true);
}

void CqVanduDateTimeCellType::OnKillFocus(int, long, CUGCell*) {
    m_btnCol = -1;
    m_btnRow = -1;
}

void CqVanduDateTimeCellType::GetBestSize(QSize* size, CUGCell* cell) {
    CUGCellType::GetBestSize(size, cell);
    size->setWidth(size->width() + m_btnWidth);
}

std::string CqVanduDateTimeCellType::FormatDate(const QDate& date,
                                                const std::string& previousText) const {
    const std::string day = date.toString("yyyy-MM-dd").toStdString();
    if (m_nDataType == kDbDate) return day;
    if (m_nDataType == kDbTimeStamp || m_nDataType == kDate)
        return day + " " + timeOfDayIn(previousText);
    return QLocale().toString(date, fullYearShortFormat(QLocale())).toStdString();
}

std::optional<QDate> CqVanduDateTimeCellType::ParseDate(const std::string& text) const {
    const QString s = QString::fromStdString(text).trimmed();
    if (s.isEmpty()) return std::nullopt;
    const QLocale user;
    QDate d = user.toDate(s, QLocale::ShortFormat);
    if (d.isValid() && !user.dateFormat(QLocale::ShortFormat).contains("yyyy"))
        d = withTwoDigitYearWindow(d);
    if (!d.isValid()) d = user.toDate(s, fullYearShortFormat(user));
    if (!d.isValid()) d = user.toDate(s, QLocale::LongFormat);
    if (!d.isValid()) d = QDate::fromString(s.left(10), "yyyy-MM-dd");
    if (d.isValid()) return d;
    return std::nullopt;
}

QRect CqVanduDateTimeCellType::FitToScreen(const QRect& rect) const {
    const QWidget* top = m_ctrl ? m_ctrl->window() : nullptr;
    const bool topmost = top && (top->windowFlags() & Qt::WindowStaysOnTopHint);
    return UGFitRectToScreen(rect, QCursor::pos(), topmost);
}

void CqVanduDateTimeCellType::OpenPopup(int col, long row) {
    if (m_popupOpen || !m_ctrl) return;
    CUGCell cell;
    m_ctrl->GetCell(col, row, &cell);
    const std::string previousText = cell.GetText();
    const std::optional<QDate> initial = ParseDate(previousText);
    QRect rect;
    if (m_ctrl->GetCellRect(col, row, &rect) != UG_SUCCESS) rect = QRect();
    const QPoint below = m_ctrl->GetGridArea()->mapToGlobal(rect.bottomLeft() + QPoint(0, 1));

    CqVanduDateTimeNotify notify;
    notify.nDataType = cell.GetDataType() ? cell.GetDataType() : m_nDataType;
    notify.calendar = CUGMonthCalPopup::DefaultSettings();
    notify.calendar.monthsAcross = notify.calendar.monthsDown = 1;
    notify.calendar.initial = initial.value_or(QDate());
    m_ctrl->OnCellTypeNotify(m_nID, col, row, UGCT_DATETIMECUSTOMIZE,
                             reinterpret_cast<long>(&notify));
    m_nDataType = notify.nDataType;

    m_popupOpen = true;
    std::optional<QDate> chosen;
    {
        CUGMonthCalPopup popup(m_ctrl, notify.calendar);
        // A click on this cell again only closes the calendar (it would open it once more).
        if (!rect.isNull())
            popup.SetOwnerArea(
                QRect(m_ctrl->GetGridArea()->mapToGlobal(rect.topLeft()), rect.size()));
        chosen = popup.Exec(below, [this](const QRect& r) { return FitToScreen(r); });
    }
    m_popupOpen = false;
    m_btnDown = false;
    if (chosen) {
        CqVanduDateTimeResult result{*chosen, FormatDate(*chosen, previousText)};
        m_ctrl->OnCellTypeNotify(m_nID, col, row, UGCT_DATETIMECHOSEN,
                                 reinterpret_cast<long>(&result));
        // The cell's parameter (its grey look) is cleared with the chosen date, in one write:
        // a calendar closed without a date leaves the cell as it was.
        m_ctrl->GetCell(col, row, &cell);
        cell.SetParam(0);
        cell.SetText(result.text);
        m_ctrl->SetCell(col, row, &cell);
        m_ctrl->RedrawCell(col, row);
    }
    m_ctrl->setFocus(Qt::OtherFocusReason);
    m_ctrl->update();
}
