// The month-calendar popup the date cell types open below a cell: one or more months in a popup
// window with a today link, run in its own event loop until a date is chosen (a click on a day,
// the today link, Enter for the initial date) or the popup is cancelled (Esc, a click outside
// it). A click outside is then given to the window under it, as if the popup had not been open
// (the popup does this itself: not every platform resends it), except a click on the owner's
// area (the cell that opened it), which only closes. UGFitRectToScreen moves a rectangle into
// the screen area of the monitor nearest a point. UI thread.
#pragma once

#include "platform/export.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFrame>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QEventLoop;
class QPushButton;

// How the popup looks; filled with the calendar's defaults, changed by the receiver of the
// customise notification.
struct UGMonthCalSettings {
    enum : int { WeekNumbers = 0x4, NoTodayCircle = 0x8, NoToday = 0x10 };
    int style = 0;
    int exStyle = 0;
    int firstDayOfWeek = 0; // 0 Monday ... 6 Sunday
    int monthsAcross = 1;
    int monthsDown = 1;
    QFont font;
    // Background, text, title text, title background, month background, trailing text.
    QColor background, text, titleText, titleBackground, monthBackground, trailingText;
    QDate initial; // invalid: none
};

// Moves (never resizes) rect until it lies inside the work area of the monitor nearest to point,
// or inside its whole area when wholeScreen.
KV_EXPORT QRect UGFitRectToScreen(const QRect& rect, const QPoint& point, bool wholeScreen);

class KV_EXPORT CUGMonthCalPopup : public QFrame {
    Q_OBJECT
public:
    CUGMonthCalPopup(QWidget* owner, const UGMonthCalSettings& settings);
    ~CUGMonthCalPopup() override;

    // The calendar's own defaults (colours, font, first day) as settings.
    static UGMonthCalSettings DefaultSettings();

    // Shows the popup with its top-left corner at topLeft (screen), moved by fit, and runs
    // until it ends; the chosen date, or nothing when cancelled.
    std::optional<QDate> Exec(const QPoint& topLeft, const std::function<QRect(const QRect&)>& fit);

    // A click in this screen rectangle (the cell that opened the popup) closes the popup and
    // goes nowhere else.
    void SetOwnerArea(const QRect& globalArea) { m_ownerArea = globalArea; }

    void AcceptDate(const QDate& date);
    void AcceptInitial();
    void AcceptToday() { AcceptDate(QDate::currentDate()); }
    void Cancel();
    bool IsRunning() const { return m_loop != nullptr; }
    QCalendarWidget* Calendar(int index = 0) const;
    int CalendarCount() const { return int(m_calendars.size()); }

    // Called (from inside the popup's loop) whenever a popup has opened: tests act on it here.
    using OpenedHook = std::function<void(CUGMonthCalPopup*)>;
    static OpenedHook SetOpenedHook(OpenedHook hook);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A press outside the popup, kept to be given again to the window under it.
    struct OutsidePress {
        QPointF global;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };

    void Finish(std::optional<QDate> result);
    void ResendOutsidePress() const;

    UGMonthCalSettings m_settings;
    std::vector<QCalendarWidget*> m_calendars;
    QPushButton* m_today = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_done = false;
    std::optional<QDate> m_result;
    QRect m_ownerArea;
    std::optional<OutsidePress> m_outsidePress;
};
