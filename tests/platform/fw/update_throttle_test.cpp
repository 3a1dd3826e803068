// The repaint throttle: while outside calls come quickly a window that changes after each of
// them repaints only now and then, and the state after the last call is painted all the same;
// without calls every change repaints.
#include "platform/fw/update_throttle.h"
#include "tests/qt_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;
    int shown = -1; // the value the last paint showed
    int value = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        shown = value;
    }
};

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(UpdateThrottle, QuickCallsRepaintNowAndThenAndTheLastStateIsPainted) {
    EnsureQApp();
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    Pump(50);

    // Changes without calls from outside: each repaints.
    for (int i = 0; i < 5; ++i) {
        window.value = i;
        window.update();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(window.paints, 5);

    const int before = window.paints;
    constexpr int kCalls = 60;
    for (int i = 1; i <= kCalls; ++i) {
        window.value = 100 + i;
        window.update();
        fw::NoteOutsideCall();
        QCoreApplication::processEvents();
    }
    EXPECT_LT(window.paints - before, kCalls / 4) << "one repaint per call";
    Pump(150);
    EXPECT_EQ(window.shown, 100 + kCalls) << "the last call's state is on the screen";
}

} // namespace
