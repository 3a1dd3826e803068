// The month-calendar popup and the screen fitting of popups.
#include "platform/gridkit/CUGMonthCalPopup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
CUGMonthCalPopup::OpenedHook& openedHook() {
    static CUGMonthCalPopup::OpenedHook hook;
    return hook;
}

Qt::DayOfWeek qtDay(int firstDay) {
    return Qt::DayOfWeek(std::clamp(firstDay, 0, 6) + 1);
}

QString colorStyle(const UGMonthCalSettings& s) {
    QString css;
    if (s.titleBackground.isValid())
        css += QString("#qt_calendar_navigationbar { background-color: %1; }")
                   .arg(s.titleBackground.name());
    if (s.titleText.isValid())
        css += QString("#qt_calendar_navigationbar QToolButton { color: %1; }")
                   .arg(s.titleText.name());
    return css;
}
} // namespace

QRect UGFitRectToScreen(const QRect& rect, const QPoint& point, bool wholeScreen) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return rect;
    const QRect area = wholeScreen ? screen->geometry() : screen->availableGeometry();
    QRect r = rect;
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

UGMonthCalSettings CUGMonthCalPopup::DefaultSettings() {
    QCalendarWidget probe;
    UGMonthCalSettings s;
    const QPalette pal = probe.palette();
    s.background = pal.color(QPalette::Window);
    s.text = pal.color(QPalette::Text);
    s.titleText = pal.color(QPalette::HighlightedText);
    s.titleBackground = pal.color(QPalette::Highlight);
    s.monthBackground = pal.color(QPalette::Base);
    s.trailingText = pal.color(QPalette::PlaceholderText);
    s.firstDayOfWeek = int(probe.firstDayOfWeek()) - 1;
    s.font = probe.font();
    return s;
}

CUGMonthCalPopup::CUGMonthCalPopup(QWidget* owner, const UGMonthCalSettings& settings)
    : QFrame(owner, Qt::Popup), m_settings(settings) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A click outside is resent by the popup itself (ResendOutsidePress), on every platform.
    setAttribute(Qt::WA_NoMouseReplay);
    const int across = std::clamp(settings.monthsAcross, 1, 12);
    const int down = std::clamp(settings.monthsDown, 1, std::max(1, 12 / across));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* months = new QGridLayout;
    months->setHorizontalSpacing(6);
    months->setVerticalSpacing(0);
    const QDate first = settings.initial.isValid() ? settings.initial : QDate::currentDate();
    for (int i = 0; i < across * down; ++i) {
        auto* cal = new QCalendarWidget;
        cal->setGridVisible(false);
        cal->setFirstDayOfWeek(qtDay(settings.firstDayOfWeek));
        cal->setVerticalHeaderFormat((settings.style & UGMonthCalSettings::WeekNumbers)
                                         ? QCalendarWidget::ISOWeekNumbers
                                         : QCalendarWidget::NoVerticalHeader);
        cal->setFont(settings.font);
        QPalette pal = cal->palette();
        if (settings.background.isValid()) pal.setColor(QPalette::Window, settings.background);
        if (settings.monthBackground.isValid())
            pal.setColor(QPalette::Base, settings.monthBackground);
        if (settings.text.isValid()) pal.setColor(QPalette::Text, settings.text);
        // The calendar draws the days of the neighbouring months in the disabled text colour.
        if (settings.trailingText.isValid())
            pal.setColor(QPalette::Disabled, QPalette::Text, settings.trailingText);
        cal->setPalette(pal);
        cal->setStyleSheet(colorStyle(settings));
        const QDate page = first.addMonths(i);
        cal->setCurrentPage(page.year(), page.month());
        if (i == 0 && settings.initial.isValid()) cal->setSelectedDate(settings.initial);
        connect(cal, &QCalendarWidget::clicked, this, [this](QDate d) { AcceptDate(d); });
        connect(cal, &QCalendarWidget::activated, this, [this](QDate) { AcceptInitial(); });
        months->addWidget(cal, i / across, i % across);
        m_calendars.push_back(cal);
    }
    outer->addLayout(months);
    if (!(settings.style & UGMonthCalSettings::NoToday)) {
        m_today = new QPushButton(
            QString("Today: %1")
                .arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        m_today->setFlat(true);
        connect(m_today, &QPushButton::clicked, this, [this] { AcceptToday(); });
        outer->addWidget(m_today);
    }
    adjustSize();
}

CUGMonthCalPopup::~CUGMonthCalPopup() = default;

QCalendarWidget* CUGMonthCalPopup::Calendar(int index) const {
    return index >= 0 && index < int(m_calendars.size()) ? m_calendars[index] : nullptr;
}

CUGMonthCalPopup::OpenedHook CUGMonthCalPopup::SetOpenedHook(OpenedHook hook) {
    OpenedHook previous = std::move(openedHook());
    openedHook() = std::move(hook);
    return previous;
}

std::optional<QDate> CUGMonthCalPopup::Exec(const QPoint& topLeft,
                                            const std::function<QRect(const QRect&)>& fit) {
    QRect r(topLeft, sizeHint());
    if (fit) r = fit(r);
    setGeometry(r);
    QEventLoop loop;
    m_loop = &loop;
    show();
    if (!m_calendars.empty()) m_calendars.front()->setFocus(Qt::PopupFocusReason);
    if (openedHook()) {
        QTimer::singleShot(0, this, [this] {
            if (openedHook() && !m_done) openedHook()(this);
        });
    }
    if (!m_done) loop.exec();
    m_loop = nullptr;
    ResendOutsidePress();
    return m_result;
}

// The click that closed the popup goes to the window under it once the popup's caller is done
// (posted, as a press from the window system): the tab, cell or button clicked acts on it.
void CUGMonthCalPopup::ResendOutsidePress() const {
    if (!m_outsidePress) return;
    const QPoint at = m_outsidePress->global.toPoint();
    if (m_ownerArea.contains(at)) return;
    QWidget* under = QApplication::widgetAt(at);
    if (!under) return;
    // A modal dialog open meanwhile keeps the click from the windows it blocks.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && under->window() != modal && !modal->isAncestorOf(under))
        return;
    QWidget* window = under->window();
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    if (!window->isActiveWindow()) window->activateWindow();
    const QPointF local = handle->mapFromGlobal(m_outsidePress->global);
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonPress, local, local, m_outsidePress->global,
                                m_outsidePress->button, m_outsidePress->buttons,
                                m_outsidePress->modifiers));
}

void CUGMonthCalPopup::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()))
        m_outsidePress = OutsidePress{event->globalPosition(), event->button(), event->buttons(),
                                      event->modifiers()};
    QFrame::mousePressEvent(event); // a press outside closes the popup
}

void CUGMonthCalPopup::Finish(std::optional<QDate> result) {
    if (m_done) return;
    m_done = true;
    m_result = result;
    hide();
    if (m_loop) m_loop->quit();
}

void CUGMonthCalPopup::AcceptDate(const QDate& date) {
    Finish(date);
}

// Enter takes the date the popup opened with; without a valid one nothing is chosen.
void CUGMonthCalPopup::AcceptInitial() {
    if (m_settings.initial.isValid())
        Finish(m_settings.initial);
    else
        Finish(std::nullopt);
}

void CUGMonthCalPopup::Cancel() {
    Finish(std::nullopt);
}

void CUGMonthCalPopup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        Cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        AcceptInitial();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// Hidden by a click outside, or by the platform: nothing is chosen.
void CUGMonthCalPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Finish(std::nullopt);
}
