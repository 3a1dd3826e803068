// The editor's window on the offscreen platform: the member list and tip popups follow typing
// and the window, the gutter shows and toggles marks and follows the text when it scrolls, and
// pictures of it all.
#include "script/editor/CJxEditWidget.h"
#include "tests/qt_app.h"

#include "platform/fw/command_ids.h"
#include "script/editor/CJxVBScriptFormater.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <map>

namespace {

class Members : public IJxMemberSource {
public:
    void GetListEntries(const CJxExpression& e, std::vector<CJxListEntry>& out, int) override {
        if (e.object == "Grid")
            out = {{"Cells", 1}, {"Columns", 1}, {"Rows", 1}, {"Refresh", 2}, {"Name", 1}};
        else if (e.object == "Kinds") // one item of every kind, an object also coloured
            out = {{"Sheet", kJxImageObject},
                   {"Grid", std::uint16_t(kJxItemColourA | kJxImageObject)},
                   {"Title", kJxImageProperty},
                   {"Refresh", kJxImageMethod},
                   {"vbRed", kJxImageConstant},
                   {"Mod", kJxImageOperator},
                   {"open", kJxImageWord}};
    }
    std::string GetQuickInfo(const CJxExpression& e) override {
        return e.member == "Columns" ? "Property Columns As Columns" : "";
    }
};

struct WidgetFixture {
    CJxVBScriptFormater vbscript;
    Members members;
    std::unique_ptr<CJxEditWidget> widget;
    WidgetFixture() {
        EnsureQApp();
        CWylTextBlockWidget::InstallQtMetrics();
        widget = std::make_unique<CJxEditWidget>();
        CJxEditCtrlEx& e = widget->Editor();
        e.Init(false);
        e.SetFormatter(&vbscript);
        e.SetMemberSource(&members);
        e.SetText("' Totals of the grid\r\nDim total\r\nFor Each row In Grid.Rows\r\n"
                  "    total = total + row.Cells(2)\r\nNext\r\nMsgBox total\r\n");
        widget->resize(520, 260);
        widget->show();
        widget->View().setFocus();
        QApplication::processEvents();
    }
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&widget->View(), &press);
    }
    void Type(const QString& text) {
        for (QChar c : text)
            Key(0, QString(c));
    }
};

TEST(EditWidgetTest, ListPopupFollowsTypingAndTheWindow) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    const int end = e.GetTextLength();
    e.SetSel(end, end);
    f.Type("Grid.");
    ASSERT_TRUE(e.IsListVisible()) << e.GetText();
    EXPECT_TRUE(f.widget->List().isVisible());
    EXPECT_EQ(f.widget->List().count(), 5);
    EXPECT_FALSE(f.widget->List().hasFocus());
    EXPECT_TRUE(f.widget->View().hasFocus());
    f.Type("co");
    EXPECT_EQ(f.widget->List().currentItem()->text(), "Columns");
    EXPECT_TRUE(f.widget->Tip().isVisible());
    EXPECT_EQ(f.widget->Tip().text(), "Property Columns As Columns");
    // Below the caret's line, at the anchor's x.
    const POINT anchor = e.PosFromChar(e.ListAnchor());
    const QPoint global = f.widget->View().viewport()->mapToGlobal(QPoint(anchor.x, anchor.y));
    EXPECT_EQ(f.widget->List().pos().x(), global.x());
    EXPECT_GT(f.widget->List().pos().y(), global.y());

    const QPoint listAt = f.widget->List().pos();
    f.widget->move(f.widget->pos() + QPoint(30, 20));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 700)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(f.widget->List().pos(), listAt + QPoint(30, 20));

    f.Key(Qt::Key_Return, "\r");
    EXPECT_FALSE(f.widget->List().isVisible());
    EXPECT_EQ(e.GetText().substr(std::size_t(end)), "Grid.Columns");
    f.Type(".");
    EXPECT_FALSE(e.IsListVisible()); // nothing known about Columns' members
    f.Key(Qt::Key_Escape, QString(QChar(0x1B)));
    EXPECT_FALSE(f.widget->Tip().isVisible());

    // A word typed in full leaves the list nothing to add: Return closes it and breaks the line
    // as it would without the list.
    f.Key(Qt::Key_Return, "\r");
    f.Type("x = Grid.Columns");
    ASSERT_TRUE(e.IsListVisible());
    f.Key(Qt::Key_Return, "\r");
    EXPECT_FALSE(f.widget->List().isVisible());
    EXPECT_EQ(e.GetText().substr(std::size_t(end)), "Grid.Columns.\r\nx = Grid.Columns\r\n");
}

TEST(EditWidgetTest, GutterClicksToggleMarksAndShiftTabOutdents) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    const int lineHeight = e.GetLineHeight();
    QWidget& gutter = f.widget->Gutter();
    EXPECT_EQ(gutter.width(), CJxEditCtrlEx::kGutterWidth);
    EXPECT_EQ(f.widget->View().x(), CJxEditCtrlEx::kGutterWidth + 1);
    const QPointF at(5, lineHeight * 3 + 2);
    QMouseEvent left(QEvent::MouseButtonPress, at, gutter.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&gutter, &left);
    QMouseEvent right(QEvent::MouseButtonPress, at, gutter.mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&gutter, &right);
    EXPECT_EQ(e.FindMark(3), jxmBreakpoint | jxmBookmark);
    e.ShowGutter(false);
    EXPECT_FALSE(gutter.isVisible());
    EXPECT_EQ(f.widget->View().x(), 0);

    const int line3 = e.LineIndex(3);
    e.SetSel(line3, line3 + 8);
    f.Key(Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_EQ(e.GetRangeText(line3, line3 + 5), "total");
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Scrolling the text repaints the gutter, so the marks on screen stand beside their lines: after
// a scroll the screen shows the breakpoint of the line now at the top, not the one of the line
// that was there before (build/screenshots/editor-gutter-scrolled.png).
TEST(EditWidgetTest, TheGutterFollowsTheTextWhenItScrolls) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line = " + std::to_string(i) + "\r\n";
    e.SetText(text.c_str());
    e.ToggleBreakpoint(0);
    e.ToggleBreakpoint(31);
    QApplication::processEvents();
    PaintCounter counter;
    f.widget->Gutter().installEventFilter(&counter);

    QScrollBar* bar = f.widget->View().verticalScrollBar();
    bar->setValue(bar->value() + 30 * (bar->maximum() - bar->minimum()) / 60 + 1);
    // The view paints first and finds itself scrolled; the gutter's paint follows.
    for (int pass = 0; pass < 20 && counter.paints == 0; ++pass)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const int first = e.GetFirstVisibleLine();
    ASSERT_GT(first, 0) << "the text scrolled";
    EXPECT_GT(counter.paints, 0) << "the gutter was painted again";

    // What the screen shows: the rows of the gutter as painted, red where a breakpoint is.
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(f.widget->winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(screen.isNull());
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(screen.save(dir + "/editor-gutter-scrolled.png", "PNG"));
    const int lineHeight = e.GetLineHeight();
    auto redRow = [&](int row) {
        const int y = row * lineHeight + lineHeight / 2;
        for (int x = 0; x < CJxEditCtrlEx::kGutterWidth; ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
        }
        return false;
    };
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(redRow(row), first + row == 31) << "row " << row << " is line " << first + row;
    f.widget->Gutter().removeEventFilter(&counter);
}

TEST(EditWidgetTest, ScreenshotWithAMemberListAndABreakpoint) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    e.ToggleBreakpoint(3);
    e.SetBookmark(1, true);
    const int last = e.GetTextLength();
    e.SetSel(last, last);
    f.Type("Grid.Co");
    QApplication::processEvents();
    ASSERT_TRUE(f.widget->List().isVisible());
    QImage image = f.widget->grab().toImage();
    {
        // The popups are windows of their own: drawn in where the screen shows them.
        QPainter p(&image);
        const QPoint origin = f.widget->mapToGlobal(QPoint(0, 0));
        p.drawPixmap(f.widget->List().pos() - origin, f.widget->List().grab());
        if (f.widget->Tip().isVisible())
            p.drawPixmap(f.widget->Tip().pos() - origin, f.widget->Tip().grab());
    }
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + "/editor-member-list.png", "PNG"));
}

// Every kind of item shows an image of its own, whatever colour its name has: objects,
// properties, methods, constants, operators and shorthand words tell apart at a glance
// (build/screenshots/editor-list-images.png).
TEST(EditWidgetTest, EachKindOfListItemShowsItsOwnImage) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    const int last = e.GetTextLength();
    e.SetSel(last, last);
    f.widget->resize(520, 360);
    f.Type("Kinds.");
    QApplication::processEvents();
    QListWidget& list = f.widget->List();
    ASSERT_TRUE(list.isVisible());
    std::map<std::string, QImage> images;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        const QPixmap image = item->icon().pixmap(16, 16);
        EXPECT_FALSE(image.isNull()) << item->text().toStdString();
        images[item->text().toStdString()] = image.toImage();
    }
    ASSERT_EQ(images.size(), 7u);
    EXPECT_EQ(images["Grid"], images["Sheet"]) << "the colour bits choose no other image";
    const char* kinds[] = {"Sheet", "Title", "Refresh", "vbRed", "Mod", "open"};
    for (const char* a : kinds)
        for (const char* b : kinds)
            if (a != b) {
                EXPECT_NE(images[a], images[b]) << a << " and " << b << " look alike";
            }

    QImage shot = f.widget->grab().toImage();
    {
        QPainter p(&shot);
        p.drawPixmap(list.pos() - f.widget->mapToGlobal(QPoint(0, 0)), list.grab());
    }
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/editor-list-images.png", "PNG"));
}

} // namespace

namespace {

// Colouring gives way to a key the user has already typed: the line stays plain until that key
// comes in, and its own edit colours the line.
TEST(EditWidgetTest, ColouringGivesWayToAKeyAlreadyWaiting) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    auto colourAt = [&](int pos) {
        const CWylCharFormat* own = e.Model().CharFormatOf(pos);
        return (own ? own->cf : e.Model().FormatAt(pos).cf).crTextColor;
    };
    const COLORREF keyword = e.colors[jxcatKeywords].color;
    const COLORREF plain = e.colors[jxcatDefault].color;
    ASSERT_NE(keyword, plain);
    const int end = e.GetTextLength();
    e.SetSel(end, end);

    QCoreApplication::postEvent(&f.widget->View(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, " "));
    f.Type("Dim");
    EXPECT_EQ(colourAt(end), plain) << "a key was waiting";
    QApplication::processEvents();
    EXPECT_EQ(e.GetRangeText(end, e.GetTextLength()), "Dim ");
    EXPECT_EQ(colourAt(end), keyword) << "the waiting key's edit colours the line";

    f.Type("x");
    EXPECT_EQ(colourAt(end), keyword) << "nothing waits: colouring goes on at once";
}

TEST(EditWidgetTest, ContextMenuItemsFollowTheirEnabling) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    auto states = [&](int resourceId) {
        QMenu menu;
        JxFillContextMenu(menu, resourceId, e);
        std::map<unsigned, bool> enabled;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) enabled[a->data().toUInt()] = a->isEnabled();
        return enabled;
    };
    e.SetSel(0, 0);
    auto plain = states(IDR_JX_DEFAULT_CONTEXT);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_FALSE(plain[ID_EDIT_CUT]);
    EXPECT_FALSE(plain[ID_EDIT_COPY]);
    e.SetSel(0, 5);
    plain = states(IDR_JX_DEFAULT_CONTEXT);
    EXPECT_TRUE(plain[ID_EDIT_CUT]);
    EXPECT_TRUE(plain[ID_EDIT_COPY]);
    auto full = states(IDR_JX_EDITOR_CONTEXT);
    EXPECT_TRUE(full[ID_JX_COMMENT]);
    EXPECT_FALSE(full[ID_EDIT_UNDO]); // nothing to undo yet
    EXPECT_TRUE(full[ID_JX_TOGGLE_BREAKPOINT]);
    e.EnableBreakpoints(false);
    EXPECT_FALSE(states(IDR_JX_EDITOR_CONTEXT)[ID_JX_TOGGLE_BREAKPOINT]);

    // Menu 370 of the script edit controls: clipboard, Clear, the lists and two submenus.
    QMenu script;
    JxFillContextMenu(script, 370, e);
    std::vector<std::string> submenus;
    for (QAction* a : script.actions())
        if (a->menu()) submenus.push_back(a->text().toStdString());
    EXPECT_EQ(submenus, (std::vector<std::string>{"&Shorthand", "Language"}));
    auto scriptStates = states(370);
    EXPECT_TRUE(scriptStates.count(ID_EDIT_CLEAR));
    EXPECT_TRUE(scriptStates[ID_JX_LIST_MEMBERS]);
    EXPECT_FALSE(scriptStates.count(ID_JX_COMMENT));
}

} // namespace

// Marks follow their lines through an edit of several lines and back through its Undo and Redo.
TEST(EditWidgetTest, MarksFollowTheirLinesThroughUndoAndRedo) {
    WidgetFixture f;
    CJxEditCtrlEx& e = f.widget->Editor();
    e.ToggleBreakpoint(3);
    const int start = e.LineIndex(1);
    e.SetSel(start, start);
    f.Key(Qt::Key_Return, QStringLiteral("\r"));
    f.Key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(e.FindMark(5) & jxmBreakpoint, jxmBreakpoint);
    e.SetSel(e.LineIndex(0), e.LineIndex(3));
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(e.FindMark(2) & jxmBreakpoint, jxmBreakpoint);
    f.Key(Qt::Key_Z, {}, Qt::ControlModifier);
    EXPECT_EQ(e.FindMark(5) & jxmBreakpoint, jxmBreakpoint) << e.GetText();
    f.Key(Qt::Key_Z, {}, Qt::ControlModifier);
    f.Key(Qt::Key_Z, {}, Qt::ControlModifier);
    EXPECT_EQ(e.FindMark(3) & jxmBreakpoint, jxmBreakpoint) << e.GetText();
    EXPECT_EQ(e.FindMark(5), 0);
    f.Key(Qt::Key_Y, {}, Qt::ControlModifier);
    f.Key(Qt::Key_Y, {}, Qt::ControlModifier);
    EXPECT_EQ(e.FindMark(5) & jxmBreakpoint, jxmBreakpoint) << e.GetText();
}
