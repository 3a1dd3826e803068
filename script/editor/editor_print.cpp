// The editor's printing: the print rectangle from the margins, one page through the control's
// FormatRange, page starts found as pages are printed (or laid out unseen to reach a later
// page), and the page setup dialog with margins in thousandths of an inch. The script views
// drive it from their print handlers; PrintToPdf serves printing to a file.
#include "script/editor/editor_print.h"

#include "platform/fw/print_setup.h"
#include "script/textblock/control/qt_text_device.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <climits>

RECT& CJxEditCtrl::DefaultMargins() {
    static RECT margins{720, 720, 720, 720};
    return margins;
}

RECT CJxEditCtrl::PrintRect() const {
    return {margins.left, margins.top, kPaperWidth - margins.right, kPaperHeight - margins.bottom};
}

int CJxEditCtrl::PrintRange(ITextPainter* painter, int dpiX, int dpiY, int start) {
    FORMATRANGE range;
    range.hdc = painter;
    range.dpiX = dpiX;
    range.dpiY = dpiY;
    range.rc = PrintRect();
    range.rcPage = {0, 0, kPaperWidth, kPaperHeight};
    range.chrg = {start, -1};
    return FormatRange(&range);
}

void CJxEditCtrl::BeginPrinting() {
    pageStarts.assign(1, 0);
}

bool CJxEditCtrl::PreparePage(int page) {
    if (page < 1) return false;
    if (pageStarts.empty()) BeginPrinting();
    // Lays out the pages in front unseen until the wanted page's start is known.
    while (int(pageStarts.size()) < page) {
        const int last = pageStarts.back();
        if (last >= GetTextLength()) return false;
        const int next = PrintRange(nullptr, 96, 96, last);
        if (next <= last || next >= GetTextLength()) return false;
        pageStarts.push_back(next);
    }
    const int start = pageStarts[std::size_t(page - 1)];
    return start < GetTextLength() || (page == 1 && start == 0);
}

bool CJxEditCtrl::PrintPage(ITextPainter* painter, int dpiX, int dpiY, int page) {
    if (!PreparePage(page)) return false;
    const int start = pageStarts[std::size_t(page - 1)];
    const int next = PrintRange(painter, dpiX, dpiY, start);
    const bool more = next > start && next < GetTextLength();
    if (more && page == int(pageStarts.size())) pageStarts.push_back(next);
    return more;
}

int CJxEditCtrl::CountPages() {
    BeginPrinting();
    int page = 1;
    while (PreparePage(page + 1))
        ++page;
    const int pages = page;
    EndPrinting();
    return pages;
}

namespace {

// Rounds to a multiple of 10; a remainder of 5 or more goes away from zero.
int RoundToTen(int value) {
    const int r = value % 10;
    if (r >= 5) return value - r + 10;
    if (r <= -5) return value - r - 10;
    return value - r;
}

} // namespace

int CJxEditCtrl::TwipsToThousandths(int twips) {
    return RoundToTen(twips * 1000 / 1440);
}

int CJxEditCtrl::ThousandthsToTwips(int thousandths) {
    return RoundToTen(thousandths) * 1440 / 1000;
}

void CJxEditCtrl::PageSetup() {
    // The dialog starts from the printer the program keeps and, confirmed, changes it; the
    // margins are the editors' own and stay out of the kept setup.
    QPrinter printer(QPrinter::HighResolution);
    AfxLoadPrinterSetup(printer);
    const QPageLayout kept = printer.pageLayout();
    const auto inches = [](int thousandths) { return thousandths / 1000.0 * 25.4; };
    printer.setPageMargins(QMarginsF(inches(TwipsToThousandths(margins.left)),
                                     inches(TwipsToThousandths(margins.top)),
                                     inches(TwipsToThousandths(margins.right)),
                                     inches(TwipsToThousandths(margins.bottom))),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, dynamic_cast<QWidget*>(host_));
    if (dialog.exec() != QDialog::Accepted) return;
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Inch);
    const auto twips = [](double in) { return ThousandthsToTwips(int(std::lround(in * 1000))); };
    margins = {twips(m.left()), twips(m.top()), twips(m.right()), twips(m.bottom())};
    DefaultMargins() = margins;
    printer.setPageMargins(kept.margins(), kept.units());
    AfxStorePrinterSetup(printer);
}

int JxPrintToPrinter(CJxEditCtrl& editor, QPrinter& printer) {
    // The pages the print dialog asked for (both 0 for all of them).
    const int first = std::max(printer.fromPage(), 1);
    const int last = printer.toPage() > 0 ? printer.toPage() : INT_MAX;
    editor.BeginPrinting();
    QPainter painter;
    if (!editor.PreparePage(first) || !painter.begin(&printer)) {
        editor.EndPrinting();
        return 0;
    }
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    // The margins count from the paper's edge: the printer's own margins (where its printable
    // area starts) are taken off them.
    if (!printer.fullPage()) {
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
        painter.translate(paper.topLeft() - printable.topLeft());
    }
    QtTextPainter device(painter, 0);
    int page = first;
    for (;;) {
        const bool more = editor.PrintPage(&device, dpiX, dpiY, page);
        if (!more || page >= last) break;
        printer.newPage();
        ++page;
    }
    editor.EndPrinting();
    painter.end();
    return page - first + 1;
}

int JxPrintToPdf(CJxEditCtrl& editor, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(
        QPageSize(QSizeF(CJxEditCtrl::kPaperWidth / 1440.0, CJxEditCtrl::kPaperHeight / 1440.0),
                  QPageSize::Inch));
    printer.setFullPage(true);
    return JxPrintToPrinter(editor, printer);
}
