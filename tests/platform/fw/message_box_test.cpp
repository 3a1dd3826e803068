// Message boxes: styles to buttons and answers, the test hook, the application's handler, and
// a real QMessageBox answered from the event loop.
#include "platform/fw/message_box.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

TEST(MessageBox, StylesGiveButtonsDefaultsAndEscape) {
    struct Case {
        unsigned type;
        std::vector<int> buttons;
        int def;
        int esc;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, IDABORT},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {0x1014, {IDYES, IDNO}, IDYES, IDNO},                   // Yes/No, stop icon, system-modal
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, IDNO}, // out of range: first
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::MessageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(fw::MessageBoxDefaultAnswer(c.type), c.def) << c.type;
        EXPECT_EQ(fw::MessageBoxEscapeAnswer(c.type), c.esc) << c.type;
    }
}

TEST(MessageBox, HookAnswersAndImpossibleAnswersAreMended) {
    std::vector<fw::MessageBoxRequest> seen;
    int answer = IDNO;
    {
        fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
            seen.push_back(r);
            return answer;
        });
        EXPECT_EQ(AfxMessageBox("Save?", MB_YESNO | MB_ICONQUESTION, 12), IDNO);
        answer = IDCANCEL; // a Yes/No box cannot answer Cancel
        EXPECT_EQ(AfxMessageBox("Again?", MB_YESNO), IDNO);
        answer = IDRETRY;
        EXPECT_EQ(AfxMessageBox("Failed.", MB_ABORTRETRYIGNORE), IDRETRY);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Save?");
    EXPECT_EQ(seen[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(seen[0].helpId, 12u);
    // The scope ended: no hook is left behind.
    EXPECT_FALSE(fw::SetMessageBoxHook({}));
}

// No one can answer a box of unattended work: a question that names the answer keeping the
// user's data gives it whatever its default; any other box gives its default. The hook, which
// stands for the user, is not asked.
TEST(MessageBox, UnattendedQuestionsTakeTheAnswerThatKeepsTheData) {
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_KEEPBUTTON3, IDCANCEL},
        {MB_YESNOCANCEL | MB_KEEPBUTTON1, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_KEEPBUTTON1, IDYES},
        {MB_YESNO, IDYES},                    // names none: the default
        {MB_OKCANCEL | MB_KEEPBUTTON3, IDOK}, // names a button it has not: the default
    };
    int asked = 0;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest&) {
        ++asked;
        return IDCANCEL;
    });
    fw::UnattendedScope unattended;
    for (const Case& c : cases)
        EXPECT_EQ(AfxMessageBox("Overwrite?", c.type), c.answer) << std::hex << c.type;
    EXPECT_EQ(asked, 0);
}

TEST(MessageBox, ApplicationHandlerComesFirst) {
    int handled = 0;
    fw::ScopedMessageBoxHook hook([](const fw::MessageBoxRequest&) { return IDYES; });
    auto previous = fw::SetMessageBoxHandler([&](const fw::MessageBoxRequest& r) -> int {
        ++handled;
        if (r.type == MB_OK) return IDCANCEL; // swallowed
        return fw::ShowMessageBox(r);
    });
    EXPECT_EQ(AfxMessageBox("Loading.", MB_OK), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Go on?", MB_YESNO), IDYES);
    EXPECT_EQ(handled, 2);
    fw::SetMessageBoxHandler(std::move(previous));
}

TEST(MessageBox, RealBoxShowsTextButtonsAndReturnsTheClickedAnswer) {
    EnsureQApp();
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(AfxMessageBox("Display additional messages?", 0x2044), IDNO);
    EXPECT_EQ(text, QStringLiteral("Display additional messages?"));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons.size(), 2);
}

TEST(MessageBox, RealBoxShowsMarkupLikeTextAsItIs) {
    EnsureQApp();
    // A file name and a script line that Qt would otherwise take for markup.
    for (const char* text : {"Save changes to /home/ann/<b>draft</b>.qvg?",
                             "<i>Syntax error in: If x<b And y>c Then"}) {
        ASSERT_TRUE(Qt::mightBeRichText(QString::fromUtf8(text))) << text;
        Qt::TextFormat format = Qt::RichText;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            format = label->textFormat();
            shown = label->text();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(AfxMessageBox(text, MB_OK), IDOK);
        EXPECT_EQ(format, Qt::PlainText) << text;
        EXPECT_EQ(shown, QString::fromUtf8(text));
    }
}

// A long text (a refused clipboard paste quotes the whole clipboard) must not push the box and
// its buttons off the screen: its beginning is shown, the whole text is behind Show Details.
TEST(MessageBox, RealBoxWithALongTextStaysOnTheScreen) {
    EnsureQApp();
    std::string longText = "Unrecognized column information:\n\"";
    for (int i = 0; i < 2000; ++i)
        longText += "clipboard line " + std::to_string(i) + "\n";
    longText += "\"";
    const std::string oneLine(100000, 'x');
    for (const std::string& text : {longText, oneLine}) {
        QRect screen, box, ok;
        QString shown, details;
        QTimer::singleShot(0, [&] {
            auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(b, nullptr);
            screen = b->screen()->availableGeometry();
            box = b->frameGeometry();
            QAbstractButton* button = b->button(QMessageBox::Ok);
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            shown = b->text();
            details = b->detailedText();
            button->click();
        });
        EXPECT_EQ(AfxMessageBox(text, MB_OK), IDOK);
        EXPECT_LE(box.height(), screen.height()) << text.size();
        EXPECT_TRUE(screen.contains(ok)) << text.size();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(text.substr(0, 20))));
        EXPECT_EQ(details, QString::fromStdString(text)); // nothing of it is lost
    }
}

TEST(MessageBox, RealBoxEscapeGivesTheEscapeAnswer) {
    EnsureQApp();
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &esc);
    });
    EXPECT_EQ(AfxMessageBox("Stop?", MB_YESNOCANCEL | MB_ICONSTOP), IDCANCEL);
}
