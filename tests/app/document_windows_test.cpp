// The windows of the program's workspace (offscreen): the main window of a first start fits the
// screen, closing a maximised document window keeps the next one maximised and moves no other,
// and a script window's mode buttons show images with tooltips, not letters (with a
// screenshot).
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduMainFrame.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

class DocumentWindows : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        h.RunIdle();
        mgr = CqVanduApp::GetDocManager();
        h.Frame()->show();
    }
    static QMdiSubWindow* WindowOf(CDocument* doc) {
        return dynamic_cast<QMdiSubWindow*>(doc->GetFirstView()->GetParentFrame());
    }
};

} // namespace

TEST_F(DocumentWindows, TheFirstMainWindowFitsTheScreen) {
    const QRect room = h.Frame()->screen()->availableGeometry();
    const QRect frame = h.Frame()->geometry();
    EXPECT_TRUE(room.contains(frame))
        << frame.width() << "x" << frame.height() << " on " << room.width() << "x" << room.height();
    EXPECT_GE(frame.width(), room.width() * 8 / 10);
    EXPECT_GE(frame.height(), room.height() * 8 / 10);
}

// The user closes the maximised window (its title bar's close button, or File > Close): the
// window that comes to the front is maximised, and the others stay where they were.
TEST_F(DocumentWindows, ClosingAMaximisedWindowKeepsTheNextOneMaximised) {
    const std::pair<const char*, std::function<void(QMdiSubWindow*)>> ways[] = {
        {"close button", [](QMdiSubWindow* w) { w->close(); }},
        {"File > Close",
         [this](QMdiSubWindow*) {
             QAction* close =
                 input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_CLOSE_DOCUMENT);
             ASSERT_NE(close, nullptr);
             ASSERT_TRUE(close->isEnabled());
             close->trigger();
         }},
    };
    for (const auto& [way, closeWindow] : ways) {
        std::vector<CDocument*> grids;
        for (int i = 0; i < 3; ++i)
            grids.push_back(newDocument("Grid"));
        h.RunIdle();
        QApplication::processEvents();
        QMdiSubWindow* last = WindowOf(grids[2]);
        ASSERT_TRUE(last->isMaximized()) << "opened after the start: maximised";
        std::map<QMdiSubWindow*, QRect> before;
        for (QMdiSubWindow* w : h.Frame()->GetMDIClient()->subWindowList())
            if (w != last && !w->isMaximized()) before[w] = w->geometry();

        closeWindow(last);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        h.RunIdle();
        QMdiSubWindow* next = h.Frame()->GetMDIClient()->currentSubWindow();
        ASSERT_NE(next, nullptr) << way;
        EXPECT_TRUE(next->isMaximized()) << way;
        for (const auto& [w, geometry] : before) {
            if (w == next) continue;
            EXPECT_EQ(w->geometry(), geometry) << way << ": " << w->windowTitle().toStdString();
        }
        const std::vector<CDocument*> open = mgr->GetDocuments();
        for (CDocument* doc : open)
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

TEST_F(DocumentWindows, AScriptWindowsModeButtonsShowImagesAndTooltips) {
    CDocument* script = newDocument("Basic");
    ASSERT_NE(script, nullptr);
    h.RunIdle();
    QWidget* view = script->GetFirstView();
    std::map<QString, QToolButton*> buttons;
    for (QToolButton* b : view->findChildren<QToolButton*>())
        buttons[b->toolTip()] = b;
    for (const char* tip : {"Event View", "Object View", "Full Module View", "Close Script View"}) {
        SCOPED_TRACE(tip);
        ASSERT_TRUE(buttons.count(QString::fromLatin1(tip)));
        QToolButton* b = buttons[QString::fromLatin1(tip)];
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
    }
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(view->grab().toImage().save(dir + "/script-view-mode-buttons.png", "PNG"));
}
