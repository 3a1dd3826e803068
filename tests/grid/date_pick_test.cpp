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
#include <gtest/gtest.h>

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
