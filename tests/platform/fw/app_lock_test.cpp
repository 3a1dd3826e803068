// Tests of the application lock: the count, the end of a program no user controls when the
// last lock goes (and only then), and the user taking control by working in a window.
#include "platform/fw/app_lock.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs what the releases queued.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A program with a main window whose user control the test sets.
struct Program {
    explicit Program(bool userCtrl) {
        app.m_pMainWnd = &frame;
        app.m_bUserCtrl = userCtrl;
    }
    ~Program() {
        Settle(); // what the test's releases queued acts on this program
        app.m_pMainWnd = nullptr;
    }
    bool qapp = (EnsureQApp(), true); // before the window
    CWinApp app{"LockTest"};
    CFrameWnd frame;
};

} // namespace

TEST(AppLock, CountsLocksAndNeverGoesBelowZero) {
    EnsureQApp();
    const long before = AfxOleLockCount();
    {
        CAppLock a;
        CAppLock b;
        EXPECT_EQ(AfxOleLockCount(), before + 2);
        EXPECT_FALSE(AfxOleCanExitApp());
    }
    EXPECT_EQ(AfxOleLockCount(), before);
    {
        // An open document holds the program too.
        CDocument doc;
        EXPECT_EQ(AfxOleLockCount(), before + 1);
    }
    EXPECT_EQ(AfxOleLockCount(), before);
    if (before == 0) {
        AfxOleUnlockApp(); // one release too many
        EXPECT_EQ(AfxOleLockCount(), 0);
        EXPECT_TRUE(AfxOleCanExitApp());
    }
}

TEST(AppLock, LastReleaseEndsOnlyAProgramTheUserDoesNotControl) {
    struct Case {
        const char* name;
        bool userCtrl;
        bool lockAgainBeforeTheEnd;
        bool ends;
    };
    const Case cases[] = {
        {"started for a client", false, false, true},
        {"started by the user", true, false, false},
        {"a client locks again before the release is served", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.userCtrl);
        AfxOleLockApp();
        AfxOleUnlockApp();
        std::optional<CAppLock> again;
        if (c.lockAgainBeforeTheEnd) again.emplace();
        Settle();
        EXPECT_EQ(p.frame.IsDestroyed(), c.ends);
    }
}

TEST(AppLock, AProgramThatNoObjectHeldYetDoesNotEnd) {
    Program p(false);
    Settle();
    EXPECT_FALSE(p.frame.IsDestroyed());
    // Still held: releasing one of two locks ends nothing.
    AfxOleLockApp();
    { CAppLock second; }
    Settle();
    EXPECT_FALSE(p.frame.IsDestroyed());
    AfxOleUnlockApp();
    Settle();
    EXPECT_TRUE(p.frame.IsDestroyed());
}

TEST(AppLock, WorkingInAWindowGivesTheUserControl) {
    Program p(false);
    AfxWatchUserInput();
    AfxWatchUserInput(); // installing twice is harmless
    // Events the program makes itself are not the user's.
    QKeyEvent made(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&p.frame, &made);
    QMouseEvent moved(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&moved);
    qApp->notify(&p.frame, &moved); // as the desktop delivers it (sendEvent clears the mark)
    EXPECT_FALSE(AfxOleGetUserCtrl());

    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QSpontaneKeyEvent::setSpontaneous(&typed);
    qApp->notify(&p.frame, &typed);
    EXPECT_TRUE(AfxOleGetUserCtrl());

    // Now the last release keeps the program.
    AfxOleLockApp();
    AfxOleUnlockApp();
    Settle();
    EXPECT_FALSE(p.frame.IsDestroyed());
}

TEST(AppLock, WithoutAnApplicationObjectTheUserControls) {
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_TRUE(AfxOleGetUserCtrl());
    AfxOleSetUserCtrl(false); // nothing to set
    EXPECT_TRUE(AfxOleGetUserCtrl());
}
