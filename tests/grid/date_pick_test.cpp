// A date picked from the calendar of a date cell in a grid window of the program is written in
// the form of the column's OLE DB type, whatever the user's locale: "yyyy-mm-dd" for a database
// date, "yyyy-mm-dd hh:mm:ss" keeping the time of day the cell had for a time stamp and a date.
#include "tests/app/program_fixture.h"

#include "app/CqVanduMainFrame.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/values/resbuf.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMonthCalPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QWindow>
#include <gtest/gtest.h>

// A mouse event as the window system gives it to a window (QtTest's mouse helpers call it).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

class DatePick : public ProgramTest<kGridType> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
        doc = dynamic_cast<CqVanduGridDoc*>(newDocument("Grid"));
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        CUGMonthCalPopup::SetOpenedHook(nullptr);
        QLocale::setDefault(saved);
    }

    // A grid of one column of the type holding one cell's text.
    void ShowOneDateCell(int oleDbType, const char* text) {
        doc->m_rblColumns.empty();
        doc->m_rblRows.empty();
        QRb column(6, "When");
        column.append(colcode::Type, oleDbType);
        doc->m_rblColumns.append(column);
        doc->m_rblRows.append(*text ? QRb(text) : QRb::fromChain(adads_newrb(RTVOID)));
        doc->NormaliseDimensions(false);
        doc->RefreshGrid(false, true, true, false);
        doc->GetGridCtrl()->GotoCell(0, 0);
    }

    // Enter on the cell opens its calendar, where the user picks the day.
    std::string PickWithEnter(const QDate& day) {
        CUGMonthCalPopup::SetOpenedHook([day](CUGMonthCalPopup* p) { p->AcceptDate(day); });
        QWidget* area = doc->GetGridCtrl()->GetGridArea();
        area->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(area, &press);
        const QRb value = doc->GetCellValue(0, 0, false);
        const resbuf* rb = value.getrb();
        return rb && rbclass(rb->restype) == RTSTR && rb->resval.rstring ? rb->resval.rstring
                                                                         : rbstring(rb);
    }

    QLocale saved;
    CqVanduGridDoc* doc = nullptr;
};

TEST_F(DatePick, ThePickedDateTakesTheColumnsFormInEveryLocale) {
    const struct {
        const char* name;
        int oleDbType;
        const char* before;
        const char* after;
    } cases[] = {
        {"time stamp keeps its time", 135, "2021-01-05 14:30:15", "2021-02-10 14:30:15"},
        {"time stamp keeps fractions", 135, "2021-01-05 09:05:00.25", "2021-02-10 09:05:00.25"},
        {"empty time stamp at midnight", 135, "", "2021-02-10 00:00:00"},
        {"date keeps its time", 7, "2021-01-05 00:00:00", "2021-02-10 00:00:00"},
        {"date with a time", 7, "2021-01-05 23:59:59", "2021-02-10 23:59:59"},
        {"database date", 133, "2021-01-05", "2021-02-10"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(locale));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            ShowOneDateCell(c.oleDbType, c.before);
            EXPECT_EQ(PickWithEnter(QDate(2021, 2, 10)), c.after);
        }
    }
}

} // namespace

namespace {

// A press or release of the left button at a screen point, given to a window as the window
// system does; a popup that holds the mouse gets it wherever the point is.
void MouseAt(QWindow* window, const QPoint& global, bool press) {
    static int timestamp = 0;
    timestamp += 1000; // never a double click
    qt_handleMouseEvent(window, window->mapFromGlobal(QPointF(global)), QPointF(global),
                        press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                        press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                        Qt::NoModifier, timestamp);
}

} // namespace

// With a date cell's calendar open, a click on another cell closes the calendar without a date
// and acts as if it had not been open: the clicked cell becomes the current one. A click on
// the calendar's own cell only closes it.
TEST_F(DatePick, AClickOutsideTheOpenCalendarActsAsIfItHadNotBeenOpen) {
    doc->m_rblColumns.empty();
    doc->m_rblRows.empty();
    QRb column(6, "When");
    column.append(colcode::Type, 133);
    doc->m_rblColumns.append(column);
    for (const char* day : {"2021-01-05", "2021-03-01"})
        doc->m_rblRows.append(QRb(day));
    doc->NormaliseDimensions(false);
    doc->RefreshGrid(false, true, true, false);
    CqVanduCug* ctrl = doc->GetGridCtrl();
    QWidget* area = ctrl->GetGridArea();
    QRect above, own;
    ASSERT_EQ(ctrl->GetCellRect(0, 0, &above), UG_SUCCESS);
    ASSERT_EQ(ctrl->GetCellRect(0, 1, &own), UG_SUCCESS);

    struct Case {
        const char* name;
        QPoint at; // in the grid area, above the calendar that opens below the cell
        long currentRow;
    };
    const Case cases[] = {{"another cell", above.center(), 0},
                          {"the calendar's own cell", own.center(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl->GotoCell(0, 1);
        const QPoint global = area->mapToGlobal(c.at);
        bool opened = false;
        bool closedByTheClick = false;
        CUGMonthCalPopup::SetOpenedHook([&](CUGMonthCalPopup* popup) {
            opened = true;
            EXPECT_FALSE(popup->geometry().contains(global)) << "the click is outside";
            MouseAt(popup->windowHandle(), global, true);
            closedByTheClick = !popup->isVisible();
            if (!closedByTheClick) popup->Cancel();
        });
        area->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(closedByTheClick);
        QApplication::processEvents();
        MouseAt(area->window()->windowHandle(), global, false);
        QApplication::processEvents();
        EXPECT_EQ(ctrl->GetCurrentRow(), c.currentRow);
        EXPECT_EQ(static_cast<std::string>(doc->GetCellValue(0, 1, true)), "2021-03-01")
            << "no date was chosen";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the calendar stays closed";
    }
}
