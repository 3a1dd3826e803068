// The Application object: its members over the main window, the documents, the history bar
// and the agents, its three events, and the lifetime rule the application relies on.
#include "script/objects/CqXApp.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "app/automation_args.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/trackers.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/desktop/automation_session.h"
#include "platform/fw/app_lock.h"
#include "platform/fw/idle_driver.h"
#include "platform/fw/message_box.h"
#include "platform/fw/posted_call.h"
#include "platform/fw/show_mode.h"
#include "script/automation/kelvo_typelib_ids.h"
#include "script/objects/CqXDocuments.h"
#include "script/objects/CqXUtility.h"
#include "script/objects/object_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <filesystem>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

KV_IMPLEMENT_DYNAMIC(CqXApp, CJxCmdTarget)

using com::Args;
using com::DispatchError;
using com::Variant;

namespace {

CqVanduMainFrame* Frame() {
    CqVanduApp* app = theApp();
    return app ? app->GetMainFrame() : nullptr;
}

Variant Text(const std::string& s) {
    return Variant::fromUtf8(s);
}

Variant DocumentVariant(CDocument* doc) {
    auto* d = dynamic_cast<CqVanduDoc*>(doc);
    return d ? Variant(d->GetIDispatch(false)) : Variant(static_cast<IDispatch*>(nullptr));
}

// Holds back, while a script sleeps, every event that would run something under it: input,
// timer ticks, the calls the program posts for later (a window's close, the exit). A key or a
// mouse button ends the sleep. Held events are posted again, in order, when the sleep ends, so
// that they run after the script's call as they would have if it had not slept; paints and
// what lays out windows go on, and what cannot be copied faithfully is let through.
class SleepHold : public QObject {
public:
    bool inputSeen = false;

    SleepHold() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~SleepHold() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
        for (Held& h : m_held)
            if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Timer:
        case QEvent::SockAct:
        case QEvent::SockClose:
            // A timer fires again after its interval, and a socket notifier while its socket is
            // ready; a notice held and posted later would find the socket in another state.
            return true;
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Expose:
        case QEvent::PlatformSurface:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::LayoutRequest:
        case QEvent::DeferredDelete:
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::ChildRemoved:
            return false;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            inputSeen = true;
            break;
        default:
            break;
        }
        std::unique_ptr<QEvent> copy(e->clone());
        // A subclass that does not override clone() copies only its base: such events pass.
        if (!copy || typeid(*copy) != typeid(*e)) return false;
        m_held.push_back({receiver, std::move(copy)});
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> m_held;
};

bool g_bSleeping = false;

QRect FrameRect() {
    CqVanduMainFrame* f = Frame();
    return f ? f->frameGeometry() : QRect();
}

void MoveFrame(int left, int top, int width, int height) {
    CqVanduMainFrame* f = Frame();
    if (!f) return;
    // Moves and resizes keep the z-order and never activate the window.
    const QRect frame = f->frameGeometry();
    const QRect client = f->geometry();
    const int dw = frame.width() - client.width();
    const int dh = frame.height() - client.height();
    f->move(left, top);
    f->resize(std::max(0, width - dw), std::max(0, height - dh));
}

} // namespace

CqXApp::CqXApp() {
    SetAutomationIIDs(&IID_IKelvoApp, &IID_IKelvoAppEvents);
}

CqXApp::~CqXApp() = default;

void CqXApp::onFinalRelease() {
    if (!m_bAppLocked) return;
    m_bAppLocked = false;
    AfxOleUnlockApp();
}

HRESULT CqXApp::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Application;
    return S_OK;
}

const CJxEventMap* CqXApp::GetEventMap() const {
    static const CJxEventMap map{
        nullptr, {{kEventExit, "Exit", ""}, {kEventTimer, "Timer", ""}, {kEventLoad, "Load", ""}}};
    return &map;
}

void CqXApp::FireExit() {
    FireEvent(kEventExit);
}

void CqXApp::FireTimer() {
    CqVanduApp* app = theApp();
    if (auto* grid = dynamic_cast<CqVanduGridDoc*>(app ? app->GetActiveDocument() : nullptr);
        grid && !grid->m_bGridReady)
        return;
    FireEvent(kEventTimer);
}

void CqXApp::SetTimerInterval(std::int32_t ms) {
    m_nTimerInterval = ms;
    if (CqVanduMainFrame* f = Frame()) f->SetAutomationTimer(ms > 0 ? ms : 0);
}

void CqXApp::SetVisible(bool visible) {
    CqVanduMainFrame* f = Frame();
    if (visible && m_nShowCmd == SW_HIDE) {
        CqVanduApp* app = theApp();
        m_nShowCmd = app && app->m_nCmdShow != SW_HIDE ? app->m_nCmdShow : SW_SHOWNORMAL;
    }
    if (!f) return;
    if (visible)
        ShowWindowCmd(f, m_nShowCmd);
    else
        f->hide();
}

bool CqXApp::ShowWindow(std::int32_t cmd) {
    m_nShowCmd = cmd;
    CqVanduMainFrame* f = Frame();
    if (!f) return false;
    const bool was = f->isVisible();
    ShowWindowCmd(f, cmd);
    return was;
}

void CqXApp::Sleep(std::int32_t ms) {
    if (g_bSleeping || ms <= 0) return;
    g_bSleeping = true;
    // Waits for the time or for a key or mouse button, and runs nothing meanwhile: no input,
    // timer, idle job, posted command or call from outside (their sockets are not read).
    {
        IdleHold idle;
        SleepHold hold;
        QElapsedTimer clock;
        clock.start();
        const bool loop = QCoreApplication::instance() != nullptr;
        // An outside client that went away is not slept for: nothing else is served meanwhile.
        while (!hold.inputSeen && clock.elapsed() < ms &&
               !desktop::AutomationSession::RunningCallerGone()) {
            const int slice = int(std::min<qint64>(ms - clock.elapsed(), 20));
            if (loop)
                QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                                    QEventLoop::X11ExcludeTimers |
                                                    QEventLoop::WaitForMoreEvents,
                                                slice);
            else
                QThread::msleep(unsigned(std::max(slice, 1)));
        }
    }
    g_bSleeping = false;
}

// The save questions of a quit no one watches are answered while the caller waits: a document
// that could not be saved keeps the program up, and the caller learns which one and why.
namespace {

void SaveBeforeQuit() {
    CqVanduApp* app = theApp();
    if (!app) return;
    fw::UnattendedScope quiet;
    std::vector<CDocument*> documents;
    for (int i = 0; CDocument* doc = app->GetDocumentByIndex(i); ++i)
        documents.push_back(doc);
    for (CDocument* doc : documents) {
        if (!doc->IsModified()) continue;
        const std::string name = doc->GetTitle();
        fw::FailureCollector failures;
        if (doc->SaveModified()) continue;
        std::string text = "Could not quit: " + name + " was not saved";
        text += failures.First().empty() ? "." : " (" + failures.First() + ")";
        throw DispatchError(E_FAIL, text + " The program stays open.");
    }
}

} // namespace

void CqXApp::Quit(bool noSavePrompts) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    if (noSavePrompts) {
        // Everything that keeps quiet during automation calls stays quiet while closing.
        ++CqAutomationTracker::m_nAutomationCalls;
        ++CqInterfaceTracker::m_nInterfaceCalls;
    }
    CqVanduMainFrame* f = Frame();
    if (!f) return;
    // The exit runs after the call has returned. A quit that asks for no save prompts asks
    // none: its documents close as they are. One that work no one watches asked for (an
    // outside client, a hidden script) gets each question's default answer, as the call would
    // have, instead of a box that waits for a person who is not there.
    const bool unattended = fw::IsUnattended();
    if (unattended && !noSavePrompts && f->ClosingAsksToSave()) SaveBeforeQuit();
    fw::PostCall(f, [f, noSavePrompts, unattended] {
        std::optional<fw::UnattendedScope> quiet;
        if (unattended || noSavePrompts) quiet.emplace();
        if (CqVanduApp* app = theApp(); app && noSavePrompts)
            for (int i = 0; CDocument* doc = app->GetDocumentByIndex(i); ++i)
                doc->SetModifiedFlag(false);
        f->OnCommand(ID_APP_EXIT_CMD);
    });
}

void CqXApp::Flash() {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    if (CqVanduMainFrame* f = Frame()) f->Flash();
}

Variant CqXApp::Agent(const std::string& agent, const std::string& verb, const VARIANT& a,
                      const VARIANT& b) {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
    CqVanduApp* app = theApp();
    CqVanduAgent* found = app ? app->FindAgent(agent, true) : nullptr;
    if (!found)
        throw DispatchError::withCode(kAutomationErrBadArgument,
                                      "No agent is named \"" + agent + "\".");
    return found->Automation(verb.c_str(), QRb(a), QRb(b)).toVariant();
}

std::string CqXApp::Version() {
    // __DATE__ is "Mmm dd yyyy" with the day padded by a blank.
    return std::string("1.0 (") + __DATE__ + ")";
}

std::string CqXApp::ProgramName() {
    const QString path =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString("kelvo");
    return QFileInfo(path).completeBaseName().toStdString();
}

std::string CqXApp::ProgramFolder() {
    if (!QCoreApplication::instance()) return "./";
    std::string dir = QCoreApplication::applicationDirPath().toStdString();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

const com::DispatchTable<CqXApp>& CqXApp::dispatchTable() {
    static const com::DispatchTable<CqXApp> table = [] {
        using A = CqXApp;
        com::DispatchTable<A> t;
        t.property(
            "TimerInterval", 1, VT_I4,
            [](A& x, Args&, Variant& r) { r = Variant(x.m_nTimerInterval); },
            [](A& x, Args& a) {
                // 0 stops the timer; a negative interval is no interval at all.
                if (a.value().lVal < 0)
                    throw com::DispatchError::withCode(
                        kAutomationErrBadArgument,
                        "TimerInterval cannot be negative (0 stops the timer).");
                x.SetTimerInterval(a.value().lVal);
            });
        t.property("Version", 2, VT_BSTR, [](A&, Args&, Variant& r) { r = Text(Version()); });
        t.property(
            "Visible", 3, VT_BOOL,
            [](A&, Args&, Variant& r) {
                CqVanduMainFrame* f = Frame();
                r = Variant(f && f->isVisible());
            },
            [](A& x, Args& a) { x.SetVisible(a.value().boolVal != VARIANT_FALSE); });
        t.property("Documents", 4, VT_DISPATCH, [](A&, Args&, Variant& r) {
            r = Variant(com::make<CqXDocuments>()->GetIDispatch(false));
        });
        t.property(
            "ActiveDocument", 5, VT_DISPATCH,
            [](A&, Args&, Variant& r) {
                CqVanduApp* app = theApp();
                r = DocumentVariant(app ? app->GetActiveDocument() : nullptr);
            },
            [](A&, Args& a) {
                CqAutomationTracker automation;
                CqInterfaceTracker iface;
                auto* d = com::ImplementationOf<CqVanduDocDispatch>(a.value().pdispVal);
                if (!d || !d->Document())
                    throw DispatchError::withCode(kAutomationErrBadIndex,
                                                  "ActiveDocument takes an open document.");
                if (CqVanduApp* app = theApp()) app->ActivateDocument(d->Document(), false);
            });
        t.property(
            "DefaultFilePath", 6, VT_BSTR,
            [](A&, Args&, Variant& r) {
                std::error_code ec;
                std::string cwd = std::filesystem::current_path(ec).string();
                if (cwd.size() > 260) cwd.resize(260);
                r = Text(cwd);
            },
            [](A&, Args& a) {
                std::error_code ec;
                // A folder that does not exist changes nothing, silently.
                std::filesystem::current_path(com::BstrToUtf8(a.value().bstrVal), ec);
            });
        t.property("FullName", 7, VT_BSTR, [](A&, Args&, Variant& r) { r = Text(ProgramName()); });
        t.property("Path", 8, VT_BSTR, [](A&, Args&, Variant& r) { r = Text(ProgramFolder()); });
        t.property("Name", 9, VT_BSTR, [](A&, Args&, Variant& r) { r = Text("Kelvo"); });
        // The default member reads Name.
        t.property(
            "_Name", DISPID_VALUE, VT_BSTR, [](A&, Args&, Variant& r) { r = Text("Kelvo"); },
            nullptr, com::kMemberHidden);
        t.property(
            "StatusBar", 10, VT_BSTR,
            [](A&, Args&, Variant& r) {
                CqVanduMainFrame* f = Frame();
                r = Text(f ? f->StatusMessage().toStdString() : std::string());
            },
            [](A&, Args& a) {
                if (CqVanduApp* app = theApp())
                    app->ShowMessage(com::BstrToUtf8(a.value().bstrVal), true, false, false, false);
            });
        t.property(
            "Left", 11, VT_I4, [](A&, Args&, Variant& r) { r = Variant(FrameRect().left()); },
            [](A&, Args& a) {
                const QRect f = FrameRect();
                MoveFrame(a.value().lVal, f.top(), f.width(), f.height());
            });
        t.property(
            "Width", 12, VT_I4, [](A&, Args&, Variant& r) { r = Variant(FrameRect().width()); },
            [](A&, Args& a) {
                const QRect f = FrameRect();
                MoveFrame(f.left(), f.top(), a.value().lVal, f.height());
            });
        t.property(
            "Top", 13, VT_I4, [](A&, Args&, Variant& r) { r = Variant(FrameRect().top()); },
            [](A&, Args& a) {
                const QRect f = FrameRect();
                MoveFrame(f.left(), a.value().lVal, f.width(), f.height());
            });
        t.property(
            "Height", 14, VT_I4, [](A&, Args&, Variant& r) { r = Variant(FrameRect().height()); },
            [](A&, Args& a) {
                const QRect f = FrameRect();
                MoveFrame(f.left(), f.top(), f.width(), a.value().lVal);
            });
        t.property("History", 15, VT_DISPATCH, [](A& x, Args&, Variant& r) {
            if (!x.m_pHistory) {
                com::ComPtr<CqXHistory> made = com::make<CqXHistory>();
                made->m_pXApp = &x;
                x.m_pHistory = made.get();
                r = Variant(made->GetIDispatch(false));
                return;
            }
            r = Variant(x.m_pHistory->GetIDispatch(false));
        });
        t.property("ActiveGridDocument", 16, VT_DISPATCH, [](A&, Args&, Variant& r) {
            CqVanduApp* app = theApp();
            CDocument* doc = app ? app->GetActiveDocument() : nullptr;
            r = DocumentVariant(dynamic_cast<CqVanduGridDoc*>(doc));
        });
        t.method("ShowWindow", 17, {{"nCmdShow", VT_I4}}, VT_BOOL,
                 [](A& x, Args& a, Variant& r) { r = Variant(x.ShowWindow(a.i4(0))); });
        t.method("Sleep", 18, {{"milliseconds", VT_I4}}, VT_EMPTY,
                 [](A&, Args& a, Variant&) { Sleep(a.i4(0)); });
        t.method("Quit", 19, {com::Optional("vbNoSavePrompts")}, VT_EMPTY,
                 [](A& x, Args& a, Variant&) { x.Quit(VariantToBool(&a[0], false)); });
        t.property(
            "Caption", 20, VT_BSTR,
            [](A&, Args&, Variant& r) {
                CqVanduMainFrame* f = Frame();
                r = Text(f ? f->windowTitle().toStdString() : std::string());
            },
            [](A&, Args& a) {
                if (CqVanduMainFrame* f = Frame())
                    f->setWindowTitle(QString::fromStdString(com::BstrToUtf8(a.value().bstrVal)));
            });
        t.property("Utility", 21, VT_DISPATCH, [](A&, Args&, Variant& r) {
            r = Variant(com::make<CqXUtility>()->GetIDispatch(false));
        });
        t.method("Flash", 22, {}, VT_EMPTY, [](A& x, Args&, Variant&) { x.Flash(); });
        t.method("Agent", 23,
                 {{"sAgent", VT_BSTR},
                  {"sVerb", VT_BSTR},
                  com::Optional("vParam1"),
                  com::Optional("vParam2")},
                 VT_VARIANT, [](A& x, Args& a, Variant& r) {
                     const Variant none;
                     r = x.Agent(a.utf8(0), a.utf8(1), a.missing(2) ? none : a[2],
                                 a.missing(3) ? none : a[3]);
                 });
        return t;
    }();
    return table;
}
