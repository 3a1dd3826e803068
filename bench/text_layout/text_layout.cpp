// Cost of the text-block control on long scripts, against Qt's own editor in the same run:
// loading and colouring a 10,000-line VBScript (text in, every line coloured by the VBScript
// formatter, the first page painted) against QPlainTextEdit with a QSyntaxHighlighter that
// colours the same classes; and typing one character at line 5,000 of that script (the line
// coloured again and the page painted) against typing in the middle of a 100-line script, and
// the same edit without the painting.
#include "script/editor/CJxVBScriptFormater.h"
#include "script/editor/colour_text.h"
#include "script/textblock/control/CWylTextBlockWidget.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string makeScript(int lines) {
    static const char* patterns[] = {
        "Function Total%d(row, col)",
        "    ' running total of row %d",
        "    x = row * %d + 1.5e3 - col",
        "    s = \"cell %d\" & vbCrLf & Left(s, 3)",
        "    If x > %d And Not IsEmpty(s) Then x = &H1F&",
        "    Total = CDbl(Grid.Cells(row, col).Value) + %d",
        "End Function",
    };
    std::string text;
    char line[128];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, patterns[i % 7], i);
        text += line;
        text += "\r\n";
    }
    return text;
}

// Qt's editor with the same colouring: the formatter's classes as text colours.
class Highlighter : public QSyntaxHighlighter {
public:
    explicit Highlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}

protected:
    void highlightBlock(const QString& text) override {
        classes_.resize(std::size_t(text.size()));
        formater_.Colorize(reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()),
                           classes_.data());
        for (int i = 0; i < int(text.size());) {
            int j = i + 1;
            while (j < int(text.size()) && classes_[j] == classes_[i])
                ++j;
            if (auto colour = JxDefaultClassColour(classes_[i])) {
                QTextCharFormat format;
                format.setForeground(
                    QColor(*colour & 0xFF, (*colour >> 8) & 0xFF, (*colour >> 16) & 0xFF));
                setFormat(i, j - i, format);
            }
            i = j;
        }
    }

private:
    CJxVBScriptFormater formater_;
    std::vector<std::uint16_t> classes_;
};

constexpr int kWidth = 900;
constexpr int kHeight = 700;

double loadOurs(const std::string& script) {
    CWylTextBlockWidget widget;
    widget.resize(kWidth, kHeight);
    widget.show();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    CJxVBScriptFormater formater;
    const auto start = Clock::now();
    CWylTextBlockCtrlBase& ctrl = widget.Control();
    ctrl.BeginUpdate();
    ctrl.SetWindowText(script);
    JxColourLines(ctrl.Model(), 0, -1, formater);
    ctrl.EndUpdate();
    widget.render(&image);
    return seconds(start);
}

double loadQt(const QString& script) {
    QPlainTextEdit edit;
    edit.resize(kWidth, kHeight);
    edit.setFont(QFont("Courier New", 9));
    edit.show();
    Highlighter highlighter(edit.document());
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto start = Clock::now();
    edit.setPlainText(script);
    edit.render(&image);
    return seconds(start);
}

// A script in a shown window with the caret a few characters into one of its lines.
struct TypingSubject {
    TypingSubject(const std::string& script, int line) {
        widget.resize(kWidth, kHeight);
        widget.show();
        CWylTextBlockCtrlBase& ctrl = widget.Control();
        ctrl.SetWindowText(script);
        JxColourLines(ctrl.Model(), 0, -1, formater);
        const int at = ctrl.Model().LineIndex(line) + 4;
        ctrl.SetSel(at, at);
        widget.render(&image);
    }
    // One typed character: the edit, its line coloured again and, with paint, the page.
    double type(int k, bool paint) {
        CWylTextBlockCtrlBase& ctrl = widget.Control();
        const auto start = Clock::now();
        ctrl.BeginUpdate();
        ctrl.OnChar(k % 2 ? U' ' : U'x');
        const int caret = ctrl.Model().Caret();
        JxColourLines(ctrl.Model(), caret, caret, formater);
        ctrl.EndUpdate();
        if (paint) widget.render(&image);
        return seconds(start);
    }
    CWylTextBlockWidget widget;
    CJxVBScriptFormater formater;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keys go to the two scripts in turn, so that the machine's changing load falls on both alike;
// the result is the ratio of the median keystrokes.
double typingRatio(TypingSubject& big, TypingSubject& small, bool paint, int keys) {
    std::vector<double> inBig, inSmall;
    for (int k = 0; k < keys; ++k) {
        inBig.push_back(big.type(k, paint));
        inSmall.push_back(small.type(k, paint));
    }
    std::printf("one typed character%s: line 5,000 of 10,000 %.1f us, line 50 of 100 %.1f us\n",
                paint ? " and the page painted" : "", median(inBig) * 1e6, median(inSmall) * 1e6);
    return median(inBig) / median(inSmall);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string big = makeScript(10000);
    const std::string small = makeScript(100);
    const QString bigQt = QString::fromStdString(big);
    double ours = 1e9, qt = 1e9;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, loadOurs(big));
        qt = std::min(qt, loadQt(bigQt));
    }
    std::printf("load and colour 10,000 lines: ours %.1f ms, QPlainTextEdit %.1f ms\n", ours * 1e3,
                qt * 1e3);
    std::printf("RATIO text_load_colour %.3f goal 1.5\n", ours / qt);

    // With the page painted, as the user sees it, and the edit alone (model, colouring, caret
    // and scroll bars), so that a cost growing with the text cannot hide behind the painting.
    TypingSubject typingBig(big, 5000);
    TypingSubject typingSmall(small, 50);
    std::printf("RATIO text_typing_long_vs_short %.3f goal 1.2\n",
                typingRatio(typingBig, typingSmall, true, 300));
    std::printf("RATIO text_edit_long_vs_short %.3f goal 1.2\n",
                typingRatio(typingBig, typingSmall, false, 2000));
    return 0;
}
