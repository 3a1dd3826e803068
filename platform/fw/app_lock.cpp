// The application lock count, the user-control mark and the end of a program that only its
// automation clients kept: when no lock but those of open documents is left, without user
// control, and no document holds unsaved work, the main window is closed (its close handler
// fires the Exit event, saves the frame state and closes the documents), or the loop ended when
// there is no main window. A document with unsaved work keeps the program for its user.
#include "platform/fw/app_lock.h"

#include "platform/fw/doc_manager.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

long g_nLockCount = 0;
long g_nDocumentLocks = 0; // of g_nLockCount, those of open documents

bool OnlyDocumentsHold() {
    return g_nLockCount == g_nDocumentLocks;
}

bool AnyUnsavedWork(const CWinApp& app) {
    if (g_nDocumentLocks == 0 || !app.m_pDocManager) return false;
    const std::vector<CDocument*> docs = app.m_pDocManager->GetDocuments();
    return std::any_of(docs.begin(), docs.end(),
                       [](const CDocument* doc) { return doc->HasUnsavedWork(); });
}

// Runs after the release that left only documents' locks has finished: a client that locked
// again meanwhile, a user who took control, or a document's unsaved work keeps the program.
void EndUnlessHeld() {
    CWinApp* app = AfxGetApp();
    if (!app || !OnlyDocumentsHold() || app->m_bUserCtrl || AnyUnsavedWork(*app)) return;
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

namespace {

void EndLaterUnlessHeld() {
    if (!OnlyDocumentsHold() || AfxOleGetUserCtrl()) return;
    if (QCoreApplication* qapp = QCoreApplication::instance())
        QTimer::singleShot(0, qapp, EndUnlessHeld);
}

} // namespace

void AfxOleUnlockApp() {
    // An unbalanced release must not wrap the count, nor take a document's lock.
    if (g_nLockCount <= g_nDocumentLocks) return;
    --g_nLockCount;
    EndLaterUnlessHeld();
}

void AfxOleLockAppForDocument() {
    ++g_nLockCount;
    ++g_nDocumentLocks;
}

void AfxOleUnlockAppForDocument() {
    if (g_nDocumentLocks <= 0) return;
    --g_nLockCount;
    --g_nDocumentLocks;
    EndLaterUnlessHeld();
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
