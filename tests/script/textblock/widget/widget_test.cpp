// The text-block window on the offscreen platform: typing and keys, mouse selection, the
// clipboard with other programs and with itself, and a picture of coloured VBScript.
#include "script/textblock/control/CWylTextBlockWidget.h"
#include "tests/qt_app.h"

#include "platform/fw/command_ids.h"
#include "script/editor/CJxVBScriptFormater.h"
#include "script/editor/colour_text.h"
#include "script/textblock/CWylTextAttributes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        widget = std::make_unique<CWylTextBlockWidget>();
        widget->resize(480, 240);
        widget->show();
        widget->activateWindow();
        widget->setFocus();
        QApplication::processEvents();
    }
    CWylRichEditCtrl& ctrl() { return *widget->RichEdit(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(widget.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(widget.get(), &release);
    }
    void type(const QString& text) {
        for (QChar c : text)
            key(0, Qt::NoModifier, QString(c));
    }
    QPoint pointOf(int pos) {
        const POINT doc = ctrl().Model().PointFromChar(pos);
        const POINT client = ctrl().DocToClient(doc);
        return QPoint(client.x + 1, client.y + ctrl().Model().DefaultLineHeight() / 2);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), widget->viewport()->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &e);
    }
    std::unique_ptr<CWylTextBlockWidget> widget;
};

TEST_F(WidgetTest, TypingAndKeys) {
    type("Dim x");
    key(Qt::Key_Return);
    type("é = 1");
    EXPECT_EQ(ctrl().GetText(), "Dim x\r\né = 1");
    key(Qt::Key_Home);
    EXPECT_EQ(ctrl().Model().Caret(), 7);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ctrl().GetSelText(), "é");
    key(Qt::Key_Delete);
    key(Qt::Key_Up);
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(ctrl().GetText(), "Dim \t\r\n = 1");
    EXPECT_TRUE(widget->hasFocus()); // Tab stays in the text
    QInputMethodEvent composed;
    composed.setCommitString("日本");
    QApplication::sendEvent(widget.get(), &composed);
    EXPECT_EQ(ctrl().GetText(), "Dim \t日本\r\n = 1");
}

TEST_F(WidgetTest, MouseSelection) {
    ctrl().SetWindowText("alpha beta gamma\r\nsecond line");
    mouse(QEvent::MouseButtonPress, pointOf(6), Qt::LeftButton);
    mouse(QEvent::MouseMove, pointOf(10), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pointOf(10), Qt::NoButton);
    EXPECT_EQ(ctrl().GetSelText(), "beta");
    EXPECT_FALSE(widget->CaretShown()); // no caret while text is selected

    mouse(QEvent::MouseButtonPress, pointOf(12), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pointOf(12), Qt::NoButton);
    EXPECT_FALSE(ctrl().Model().HasSelection());
    EXPECT_TRUE(widget->CaretShown()); // collapsed: the caret is back, where the click was
    EXPECT_EQ(widget->CaretPosition().x(), ctrl().DocToClient(ctrl().Model().PointFromChar(12)).x);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(pointOf(12)),
                    widget->viewport()->mapToGlobal(QPointF(pointOf(12))), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &dbl);
    EXPECT_EQ(ctrl().GetSelText(), "gamma");
    mouse(QEvent::MouseButtonPress, pointOf(12), Qt::LeftButton); // a third click
    EXPECT_EQ(ctrl().GetSelText(), "alpha beta gamma\r\n");
}

TEST_F(WidgetTest, ScrollBarsMoveTheView) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    ctrl().SetWindowText(text);
    QApplication::processEvents();
    QScrollBar* bar = widget->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->setValue(bar->maximum());
    const int line = ctrl().Model().DefaultLineHeight();
    EXPECT_GT(ctrl().GetScrollPos().y, 0);
    EXPECT_EQ(ctrl().GetScrollPos().y % line, 0);
    EXPECT_GE(ctrl().GetFirstVisibleLine(), 150);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GE(ctrl().GetFirstVisibleLine(), 150);
    key(Qt::Key_Home, Qt::ControlModifier); // the caret goes to the top and the view with it
    EXPECT_EQ(ctrl().GetScrollPos().y, 0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WidgetTest, AcceleratorsGoFirst) {
    ctrl().SetWindowText("abc");
    widget->SetAccelerators({{QKeySequence(Qt::CTRL | Qt::Key_A), ID_EDIT_SELECT_ALL},
                             {QKeySequence(Qt::Key_F5), ID_EDIT_CLEAR}});
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(widget.get(), &override);
    EXPECT_TRUE(override.isAccepted());
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ctrl().GetSelText(), "abc");
    key(Qt::Key_F5);
    EXPECT_EQ(ctrl().GetText(), "");
}

TEST_F(WidgetTest, Clipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("from elsewhere\n");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ctrl().GetText(), "from elsewhere\r\n");

    CHARFORMATA bold;
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    ctrl().SetCharFormat(bold, 0, 4);
    ctrl().SetSel(0, 5);
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "from ");
    ASSERT_TRUE(data->hasFormat(kTextBlockAttributesMime));
    CWylTextAttributes a;
    const QByteArray block = data->data(kTextBlockAttributesMime);
    EXPECT_EQ(a.ReadBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()), 0);
    EXPECT_EQ(a.charRunLengths, (std::vector<std::int32_t>{4, 1}));

    ctrl().SetSel(-1, -1);
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(ctrl().GetText(), "from elsewhere\r\nfrom ");
    EXPECT_TRUE(ctrl().Model().CharFormatOf(17)->cf.dwEffects & CFE_BOLD);
    ctrl().SetSel(0, 5);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(ctrl().GetText(), "elsewhere\r\nfrom ");
    EXPECT_EQ(clipboard->text(), "from ");
}

TEST_F(WidgetTest, ScreenshotOfColouredVBScript) {
    const char* script = "' Totals of the selected rows\r\n"
                         "Option Explicit\r\n"
                         "Dim total, i\r\n"
                         "Function RowTotal(row)\r\n"
                         "    RowTotal = 0\r\n"
                         "    For i = 1 To Grid.Columns.Count\r\n"
                         "        RowTotal = RowTotal + CDbl(Grid.Cells(row, i).Value) * 1.5e3\r\n"
                         "    Next\r\n"
                         "End Function\r\n"
                         "MsgBox \"Total: \" & RowTotal(2) & vbCrLf, vbOKOnly, \"Kelvo\"\r\n"
                         "If total > &H1F& And Not IsEmpty(total) Then total = Null\r\n";
    widget->resize(640, 260);
    ctrl().SetWindowText(script);
    CJxVBScriptFormater formater;
    JxColourLines(ctrl().Model(), 0, -1, formater);
    ctrl().SetSel(0, 0);
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Keyword blue and comment green both made it to the screen.
    bool blue = false, green = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue |= c.blue() > 160 && c.red() < 90 && c.green() < 90;
            green |= c.green() > 90 && c.red() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(green);
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/textblock-vbscript.png";
    ASSERT_TRUE(image.save(path, "PNG"));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

} // namespace
