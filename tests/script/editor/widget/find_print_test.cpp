// Find and replace through the Replace dialog and the search step, and printing to PDF with
// as many pages as the pagination predicts.
#include "platform/fw/command_ids.h"
#include "platform/fw/print_setup.h"
#include "script/editor/CJxEditCtrlEx.h"
#include "script/editor/editor_find.h"
#include "script/editor/editor_print.h"
#include "script/textblock/control/CWylTextBlockWidget.h"
#include "tests/qt_app.h"

#include "../editor_fakes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>
#include <optional>

namespace {

CJxFindReplaceInfo Search(const std::string& text, bool matchCase = false, bool down = true) {
    CJxFindReplaceInfo info;
    info.findText = text;
    info.matchCase = matchCase;
    info.down = down;
    return info;
}

std::pair<int, int> Sel(const CJxEditCtrl& e) {
    int s, t;
    e.GetSel(s, t);
    return {s, t};
}

TEST(FindTest, SearchStepWrapsOnceAndSkipsTheSelectedMatch) {
    EditorFixture<> f;
    f.editor.SetText("abc x abc y abc");
    f.editor.SetSel(0, 3); // a match selected: the next one is found
    EXPECT_TRUE(f.editor.FindNext(Search("abc")));
    EXPECT_EQ(Sel(f.editor), std::make_pair(6, 9));

    EditorFixture<> w; // the only match lies before the caret
    w.editor.SetText("x needle y z");
    w.editor.SetSel(8, 8);
    EXPECT_TRUE(w.editor.FindNext(Search("needle", false, false))); // Up still searches down
    EXPECT_EQ(Sel(w.editor), std::make_pair(2, 8));
    CJxFindReplaceInfo::Shared() = Search("needle");
    w.editor.SendCommand(ID_JX_REPEAT); // F3: a new wrap cycle finds it again
    EXPECT_EQ(Sel(w.editor), std::make_pair(2, 8));
    EXPECT_FALSE(w.editor.FindNext(Search("NEEDLE", true)));

    EditorFixture<> none;
    none.editor.SetText("abc");
    int beeps = none.editor.RefusalBeeps();
    none.editor.ReportNotFound("q");
    EXPECT_GT(none.editor.RefusalBeeps(), beeps);
    EXPECT_TRUE(none.editor.NewSearch());
}

TEST(FindTest, MarkAllBookmarksEachLineOnce) {
    EditorFixture<CJxEditCtrlEx> f;
    f.editor.SetText("dim a, a\r\nx\r\nA = 1\r\nb");
    EXPECT_EQ(f.editor.MarkAll(Search("a")), 3);
    EXPECT_EQ(f.editor.Marks().size(), 2u);
    EXPECT_EQ(f.editor.FindMark(0), jxmBookmark);
    EXPECT_EQ(f.editor.FindMark(2), jxmBookmark);
    EXPECT_EQ(f.editor.FindMark(1), 0);
}

TEST(ReplaceDialogTest, ReplaceSearchesFirstAndReplaceAllIsOneUndoStep) {
    EnsureQApp();
    EditorFixture<> f;
    f.editor.SetText("one cat, two cat\r\ncat three");
    f.editor.ResetUndo();
    f.editor.SetSel(0, 0);
    CJxReplaceDlg dialog(f.editor, false, false);
    dialog.findChild<QComboBox*>("findText")->setEditText("cat");
    dialog.findChild<QComboBox*>("replaceText")->setEditText("tiger");
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("selection")->isEnabled());
    // The selection is not the text: Replace only finds.
    EXPECT_EQ(dialog.Press(IDC_JX_REPLACE), 1);
    EXPECT_EQ(f.editor.GetText(), "one cat, two cat\r\ncat three");
    EXPECT_EQ(Sel(f.editor), std::make_pair(4, 7));
    EXPECT_EQ(dialog.DefaultButton(), IDC_JX_REPLACE);
    EXPECT_EQ(dialog.Press(IDC_JX_REPLACE), 1); // now it replaces and finds the next
    EXPECT_EQ(f.editor.GetText(), "one tiger, two cat\r\ncat three");
    EXPECT_EQ(Sel(f.editor), std::make_pair(15, 18));
    EXPECT_EQ(CJxFindReplaceInfo::RecentFinds().front(), "cat");
    EXPECT_EQ(CJxFindReplaceInfo::RecentReplacements().front(), "tiger");

    // Replace All inside a selection of two lines: the selection covers the grown text.
    EditorFixture<> s;
    s.editor.SetText("cat\r\ncat cat\r\ncat");
    s.editor.ResetUndo();
    s.editor.SetSel(0, 12);
    CJxReplaceDlg inSelection(s.editor, true, true);
    EXPECT_TRUE(inSelection.SelectionMode());
    EXPECT_EQ(inSelection.DefaultButton(), IDC_JX_REPLACE_ALL);
    inSelection.findChild<QComboBox*>("findText")->setEditText("cat");
    inSelection.findChild<QComboBox*>("replaceText")->setEditText("tiger");
    EXPECT_EQ(inSelection.Press(IDC_JX_REPLACE_ALL), 1);
    EXPECT_EQ(s.editor.GetText(), "tiger\r\ntiger tiger\r\ncat");
    EXPECT_EQ(Sel(s.editor), std::make_pair(0, 18));
    EXPECT_TRUE(s.editor.Undo());
    EXPECT_EQ(s.editor.GetText(), "cat\r\ncat cat\r\ncat");
    EXPECT_FALSE(s.editor.CanUndo());

    inSelection.findChild<QComboBox*>("findText")->setEditText("dog");
    s.editor.SetSel(0, 12);
    EXPECT_EQ(inSelection.Press(IDC_JX_REPLACE_ALL), 0);
    EXPECT_EQ(s.editor.GetText(), "cat\r\ncat cat\r\ncat");
}

TEST(PrintTest, PageStartsFollowTheMarginsAndEndAtTheText) {
    EditorFixture<> f;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    f.editor.SetText(text);
    const int pages = f.editor.CountPages();
    EXPECT_GT(pages, 2);
    f.editor.BeginPrinting();
    ASSERT_TRUE(f.editor.PreparePage(3)); // pages 1 and 2 laid out unseen first
    ASSERT_EQ(f.editor.pageStarts.size(), 3u);
    const int linesPerPage = f.editor.LineFromChar(f.editor.pageStarts[1]);
    EXPECT_GT(linesPerPage, 10);
    EXPECT_EQ(f.editor.LineFromChar(f.editor.pageStarts[2]), 2 * linesPerPage);
    EXPECT_FALSE(f.editor.PreparePage(pages + 1));
    f.editor.EndPrinting();

    // A text that ends exactly at a page break has no empty page behind it.
    for (const auto& [lines, expected] : {std::pair{linesPerPage, 1}, {linesPerPage + 1, 2}}) {
        std::string exact;
        for (int i = 0; i < lines; ++i)
            exact += (i ? "\r\n" : "") + std::string("x");
        f.editor.SetText(exact);
        EXPECT_EQ(f.editor.CountPages(), expected) << lines;
    }
    // Bigger margins take more pages.
    f.editor.SetText(text);
    f.editor.margins = {1440, 2880, 1440, 2880};
    EXPECT_GT(f.editor.CountPages(), pages);
}

TEST(PrintTest, PageSetupMarginsRoundToHundredthsOfAnInch) {
    struct Case {
        int thousandths, twips;
    } cases[] = {{500, 720}, {504, 720}, {505, 734}, {-505, -734}, {1000, 1440}};
    for (const Case& c : cases)
        EXPECT_EQ(CJxEditCtrl::ThousandthsToTwips(c.thousandths), c.twips) << c.thousandths;
    EXPECT_EQ(CJxEditCtrl::TwipsToThousandths(720), 500);
    EXPECT_EQ(CJxEditCtrl::TwipsToThousandths(734), 510);
}

TEST(PrintTest, PdfHasThePagesThePaginationPredicts) {
    EnsureQApp();
    CWylTextBlockWidget::InstallQtMetrics();
    CJxVBScriptFormater vbscript;
    CJxEditCtrl editor;
    EditorHost host;
    editor.AttachHost(&host);
    editor.Init(false);
    editor.SetFormatter(&vbscript);
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "Dim value" + std::to_string(i) + " ' line " + std::to_string(i) + "\r\n";
    editor.SetText(text);
    const int predicted = editor.CountPages();
    ASSERT_GT(predicted, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("script.pdf");
    EXPECT_EQ(JxPrintToPdf(editor, path), predicted);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString bytes = QString::fromLatin1(pdf.readAll());
    const auto pagesInFile = bytes.count(QRegularExpression("/Type\\s*/Page(?!s)"));
    EXPECT_EQ(pagesInFile, predicted);

    // A page range from the print dialog: from page 2 to beyond the end prints the rest.
    const QString part = dir.filePath("part.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part);
    printer.setPageSize(
        QPageSize(QSizeF(CJxEditCtrl::kPaperWidth / 1440.0, CJxEditCtrl::kPaperHeight / 1440.0),
                  QPageSize::Inch));
    printer.setFullPage(true);
    printer.setFromTo(2, predicted + 5);
    EXPECT_EQ(JxPrintToPrinter(editor, printer), predicted - 1);
    QFile partPdf(part);
    ASSERT_TRUE(partPdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromLatin1(partPdf.readAll()).count(QRegularExpression("/Type\\s*/Page(?!s)")),
        predicted - 1);
}

} // namespace

namespace {

TEST(FindDialogTest, AnEmptyTextCancelsAndATextIsRemembered) {
    EnsureQApp();
    CJxFindDlg dialog;
    CJxFindReplaceInfo info = Search("");
    info.matchCase = true;
    info.down = false;
    dialog.Load(info);
    dialog.Press(IDC_JX_FIND_NEXT);
    EXPECT_EQ(dialog.Button(), 0u);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.findChild<QComboBox*>("findText")->setEditText("needle");
    dialog.Press(IDC_JX_MARK_ALL);
    EXPECT_EQ(dialog.Button(), IDC_JX_MARK_ALL);
    CJxFindReplaceInfo stored;
    dialog.Store(stored);
    EXPECT_EQ(stored.findText, "needle");
    EXPECT_TRUE(stored.matchCase);
    EXPECT_FALSE(stored.down);
    EXPECT_EQ(CJxFindReplaceInfo::RecentFinds().front(), "needle");
}

TEST(FindDialogTest, Screenshots) {
    EnsureQApp();
    EditorFixture<> f;
    f.editor.SetText("a\r\nb");
    CJxFindDlg find;
    find.Load(Search("total"));
    find.show();
    CJxReplaceDlg replace(f.editor, true, true);
    replace.Load(Search("total"));
    replace.show();
    QApplication::processEvents();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(find.grab().toImage().save(dir + "/editor-find-dialog.png", "PNG"));
    EXPECT_TRUE(replace.grab().toImage().save(dir + "/editor-replace-dialog.png", "PNG"));
}

// Page Setup starts from the printer setup the program keeps, and what is confirmed in it is
// kept for the next print; the editor's margins stay the editor's.
TEST(PrintTest, PageSetupStartsFromAndUpdatesTheKeptPrinter) {
    EnsureQApp();
    EditorFixture<> f;
    QTemporaryDir dir;
    QPrinter kept(QPrinter::HighResolution);
    kept.setOutputFormat(QPrinter::PdfFormat);
    kept.setOutputFileName(dir.filePath("kept.pdf"));
    kept.setPageOrientation(QPageLayout::Landscape);
    AfxStorePrinterSetup(kept);
    const QMarginsF keptMargins = kept.pageLayout().margins(QPageLayout::Millimeter);

    std::optional<QPageLayout::Orientation> shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        answer.stop();
        shown = dialog->printer()->pageLayout().orientation();
        if (auto* portrait = dialog->findChild<QRadioButton*>("portrait")) portrait->click();
        dialog->accept();
    });
    answer.start();
    EXPECT_TRUE(
        f.editor.OnCmdMsg(ID_JX_PAGE_SETUP, CN_COMMAND, nullptr, nullptr)); // File > Page Setup
    answer.stop();
    ASSERT_TRUE(shown.has_value()) << "no page setup dialog";
    EXPECT_EQ(*shown, QPageLayout::Landscape);

    QPrinter next(QPrinter::HighResolution);
    AfxLoadPrinterSetup(next);
    EXPECT_EQ(next.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(next.outputFileName(), dir.filePath("kept.pdf"));
    EXPECT_EQ(next.pageLayout().margins(QPageLayout::Millimeter), keptMargins);
    EXPECT_EQ(f.editor.margins.left, 720);
}

// A printer whose printable area starts a quarter inch inside the paper, and a paint engine that
// keeps where the text is drawn (in the printer's device pixels).
class TextPositions : public QPaintEngine {
public:
    TextPositions() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem&) override {
        points.push_back(transform.map(p));
    }
    Type type() const override { return QPaintEngine::User; }
    QTransform transform;
    std::vector<QPointF> points;
};

class QuarterInchPrinter : public QPrintEngine {
public:
    static constexpr int kDpi = 600;
    explicit QuarterInchPrinter(bool fullPage) : fullPage_(fullPage) {}
    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
        if (key == PPK_FullPage) fullPage_ = value.toBool();
    }
    QVariant property(PrintEnginePropertyKey key) const override {
        switch (key) {
        case PPK_Resolution:
            return kDpi;
        case PPK_FullPage:
            return fullPage_;
        case PPK_QPageLayout:
            return QVariant::fromValue(
                QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                            QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch));
        case PPK_PaperRect:
            return QRect(0, 0, 17 * kDpi / 2, 11 * kDpi);
        case PPK_PageRect:
            return QRect(kDpi / 4, kDpi / 4, 8 * kDpi, 21 * kDpi / 2);
        default:
            return {};
        }
    }
    bool newPage() override { return true; }
    bool abort() override { return false; }
    int metric(QPaintDevice::PaintDeviceMetric m) const override {
        switch (m) {
        case QPaintDevice::PdmWidth:
            return fullPage_ ? 17 * kDpi / 2 : 8 * kDpi;
        case QPaintDevice::PdmHeight:
            return fullPage_ ? 11 * kDpi : 21 * kDpi / 2;
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            return kDpi;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return metric(QPaintDevice::PdmWidth) * 254 / (10 * kDpi);
        }
    }
    QPrinter::PrinterState printerState() const override { return QPrinter::Idle; }

private:
    bool fullPage_;
};

class PrinterWithEngines : public QPrinter {
public:
    PrinterWithEngines(QPrintEngine* print, QPaintEngine* paint) { setEngines(print, paint); }
};

// The margins count from the paper's edge: on a printer whose printable area starts inside the
// paper, the text starts that much further left and up on the printable area than on a printer
// that prints the whole paper.
TEST(PrintTest, ThePrintersOwnMarginsAreTakenOffTheMargins) {
    EnsureQApp();
    CWylTextBlockWidget::InstallQtMetrics();
    CJxEditCtrl editor;
    EditorHost host;
    editor.AttachHost(&host);
    editor.Init(false);
    editor.SetText("x = 1\r\n");
    auto firstText = [&](bool fullPage) {
        QuarterInchPrinter engine(fullPage);
        TextPositions positions;
        PrinterWithEngines printer(&engine, &positions);
        EXPECT_EQ(JxPrintToPrinter(editor, printer), 1);
        return positions.points.empty() ? QPointF(-1, -1) : positions.points.front();
    };
    const QPointF whole = firstText(true);
    const QPointF inside = firstText(false);
    ASSERT_GE(whole.x(), 0);
    EXPECT_NEAR(whole.x() - inside.x(), QuarterInchPrinter::kDpi / 4, 1);
    EXPECT_NEAR(whole.y() - inside.y(), QuarterInchPrinter::kDpi / 4, 1);
    EXPECT_NEAR(whole.x(), QuarterInchPrinter::kDpi / 2, 2) << "half an inch from the edge";
}

} // namespace
