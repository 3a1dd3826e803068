// Esc polling and the in-place combo-box switch, on the offscreen platform; the screen picture
// of a window uncovered during polls under a real X server (Xvfb, when installed).
#include "core/services/window_helpers.h"
#include "tests/x11_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The application object the helpers need, made for the test when none exists yet and destroyed
// with it.
class AppScope {
public:
    AppScope() {
        if (!QCoreApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
    }

private:
    int argc = 1;
    char name[10] = "test_core";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> owned;
};

// A widget that counts the keys and queued calls it receives.
class Counting : public QWidget {
public:
    int escapes = 0;
    int others = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { (e->key() == Qt::Key_Escape ? escapes : others)++; }
};

void postKey(QWidget* to, int key) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

} // namespace

TEST(EscPoll, SeesPendingEscAndLeavesItQueued) {
    AppScope app;
    Counting main, other;
    QCoreApplication::processEvents();
    EXPECT_FALSE(qwndusercanceled(nullptr));

    int timerRuns = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerRuns; });
    timer.start();

    postKey(&main, Qt::Key_A);
    postKey(&main, Qt::Key_Escape);
    EXPECT_FALSE(qwndusercanceled(&other)); // the key belongs to another window
    EXPECT_TRUE(qwndusercanceled(&main));
    EXPECT_TRUE(qwndusercanceled(nullptr)); // still pending on the next poll
    // Nothing was delivered while polling: no key handler and no timer ran.
    EXPECT_EQ(main.escapes + main.others, 0);
    EXPECT_EQ(timerRuns, 0);

    timer.stop();
    QCoreApplication::processEvents(); // the held keys reach the widget, in order, once
    EXPECT_EQ(main.others, 1);
    EXPECT_EQ(main.escapes, 1);
    EXPECT_FALSE(qwndusercanceled(&main));
}

// An event type without a clone of its own: the poll lets it through, and its handler deletes a
// child while the poll runs.
struct DeleteChildEvent : QEvent {
    DeleteChildEvent() : QEvent(QEvent::Type(QEvent::User + 7)) {}
};
class ChildDeleter : public QObject {
public:
    QWidget* child = nullptr;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User + 7) return QObject::event(e);
        delete child;
        child = nullptr;
        return true;
    }
};

TEST(EscPoll, AChildDeletedDuringAPollLeavesNoNotificationBehind) {
    AppScope app;
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    ChildDeleter deleter;
    deleter.child = new QWidget;
    layout->addWidget(deleter.child);
    parent.show();
    QCoreApplication::processEvents();
    QCoreApplication::postEvent(&deleter, new DeleteChildEvent);
    EXPECT_FALSE(qwndusercanceled(nullptr));
    EXPECT_EQ(deleter.child, nullptr); // deleted inside the poll
    QCoreApplication::processEvents(); // what was held arrives; nothing names the dead child
    EXPECT_EQ(layout->count(), 0);
}

// A socket notice that a poll sees is not kept for later: by then the socket may hold nothing,
// and a handler told it is ready would wait on it (a listening socket's accept blocks the
// program). The notifier tells again while its socket is ready.
TEST(EscPoll, ASocketNoticeIsNotPostedAgainAfterThePoll) {
    AppScope app;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    int notices = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++notices; });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_FALSE(qwndusercanceled(nullptr));
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1); // what made it ready has been read
    const int before = notices;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, before) << "a notice for a socket with nothing to read";
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    for (int i = 0; i < 20 && notices == before; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(notices, before) << "the notifier tells while its socket is ready";
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace {

void pumpEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void sendKey(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

// A window with a menu open over it; Esc closes the menu, and long work polls for Esc at once
// (as a grid file loading from the recent-file list does). Afterwards the window on screen
// must look as it paints itself: what the menu covered is painted again.
void UncoverAWindowDuringPolls() {
    AppScope app;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Product  Price  Quantity"));
    window.setGeometry(40, 40, 360, 260);
    window.show();
    pumpEvents(400);
    ASSERT_TRUE(window.windowHandle() && window.windowHandle()->isExposed());

    QMenu menu;
    for (const char* item : {"1 products.qvg", "2 orders.qvg", "3 customers.qvg", "4 sales.qvg"})
        menu.addAction(item);
    menu.popup(window.mapToGlobal(QPoint(30, 30)));
    pumpEvents(300);
    ASSERT_TRUE(menu.isVisible());
    sendKey(&menu, Qt::Key_Escape);
    ASSERT_FALSE(menu.isVisible());

    QElapsedTimer work;
    work.start();
    while (work.elapsed() < 400) {
        qwndusercanceled(nullptr);
        QThread::msleep(25);
    }
    pumpEvents(300);

    const QImage onScreen =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), painted.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (onScreen.pixel(x, y) != painted.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels on screen that the window does not paint";
}

} // namespace

// The offscreen platform keeps no picture of the screen, so the test runs itself again on the
// X11 platform against an X server of its own.
TEST(EscPoll, AWindowUncoveredWhilePollingIsPaintedAgainOnScreen) {
    if (x11test::OnX11()) return UncoverAWindowDuringPolls();
    if (!x11test::HaveXvfb()) GTEST_SKIP() << "no Xvfb";
    const x11test::Run run =
        x11test::RerunOnX11("EscPoll.AWindowUncoveredWhilePollingIsPaintedAgainOnScreen");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(ComboSwitch, KeepsItemsDataAndSelection) {
    AppScope app;
    EXPECT_EQ(qwndRecreateComboBox(nullptr, true), 0);
    QComboBox orphan;
    EXPECT_EQ(qwndRecreateComboBox(&orphan, true), 0);

    QWidget dialog;
    auto* combo = new QComboBox(&dialog);
    combo->addItem("alpha", 1);
    combo->addItem("beta", 2);
    combo->setCurrentIndex(1);
    ASSERT_EQ(qwndRecreateComboBox(combo, true), 1);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "beta");
    EXPECT_EQ(combo->itemData(0).toInt(), 1);

    combo->setCurrentIndex(-1);
    combo->setEditText("typed");
    ASSERT_EQ(qwndRecreateComboBox(combo, true), 1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->currentText(), "typed");
}
