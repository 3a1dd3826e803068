// The application lock count, the user-control mark and the end of a program that only its
// automation clients kept: when the count reaches zero without user control the main window is
// closed (its close handler fires the Exit event and saves the frame state), or the loop ended
// when there is no main window.
#include "platform/fw/app_lock.h"

#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

long g_nLockCount = 0;

// Runs after the release that reached zero has finished: a client that locked again meanwhile,
// or a user who took control, keeps the program.
void EndUnlessHeld() {
    CWinApp* app = AfxGetApp();
    if (!app || g_nLockCount != 0 || app->m_bUserCtrl) return;
    CFrameWnd* main = app->m_pMainWnd;
    if (main && !main->IsDestroyed())
        main->close(); // the frame decides how it goes (CFrameWnd::closeEvent)
    else if (app->IsRunning())
        QCoreApplication::exit(0);
}

class UserInputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->spontaneous() && IsUserAction(event->type()) && !AfxOleGetUserCtrl())
            AfxOleSetUserCtrl(true);
        return QObject::eventFilter(watched, event);
    }

private:
    static bool IsUserAction(QEvent::Type type) {
        return type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
               type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
    }
};

} // namespace

void AfxOleLockApp() {
    ++g_nLockCount;
}

void AfxOleUnlockApp() {
    if (g_nLockCount <= 0) return; // an unbalanced release must not wrap the count
    if (--g_nLockCount != 0 || AfxOleGetUserCtrl()) return;
    if (QCoreApplication* qapp = QCoreApplication::instance())
        QTimer::singleShot(0, qapp, EndUnlessHeld);
}

bool AfxOleCanExitApp() {
    return g_nLockCount == 0;
}

long AfxOleLockCount() {
    return g_nLockCount;
}

bool AfxOleGetUserCtrl() {
    CWinApp* app = AfxGetApp();
    return !app || app->m_bUserCtrl;
}

void AfxOleSetUserCtrl(bool userCtrl) {
    if (CWinApp* app = AfxGetApp()) app->m_bUserCtrl = userCtrl;
}

void AfxWatchUserInput() {
    static QPointer<UserInputWatch> watch;
    QCoreApplication* qapp = QCoreApplication::instance();
    if (!qapp || watch) return;
    watch = new UserInputWatch(qapp);
    qapp->installEventFilter(watch);
}
