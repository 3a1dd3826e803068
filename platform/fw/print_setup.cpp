// The printer setup kept for the program's run (see print_setup.h). The setup is kept as values,
// not as a printer object, so that a view may print on a printer of its own resolution.
#include "platform/fw/print_setup.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <optional>

namespace {

struct PrinterSetup {
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString printerName;
    QString outputFileName;
    QPageLayout layout;
    QPrinter::ColorMode colorMode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::PageOrder pageOrder = QPrinter::FirstPageFirst;
    int copies = 1;
    bool collate = true;
};

std::optional<PrinterSetup>& KeptSetup() {
    static std::optional<PrinterSetup> setup;
    return setup;
}

} // namespace

void AfxLoadPrinterSetup(QPrinter& printer) {
    const std::optional<PrinterSetup>& setup = KeptSetup();
    if (!setup) return;
    // The destination first: choosing a printer resets its page layout to the printer's own.
    if (setup->format == QPrinter::PdfFormat) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(setup->outputFileName);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(setup->printerName);
    }
    printer.setPageLayout(setup->layout);
    printer.setColorMode(setup->colorMode);
    printer.setDuplex(setup->duplex);
    printer.setPageOrder(setup->pageOrder);
    printer.setCopyCount(setup->copies);
    printer.setCollateCopies(setup->collate);
}

void AfxStorePrinterSetup(const QPrinter& printer) {
    KeptSetup() =
        PrinterSetup{printer.outputFormat(), printer.printerName(), printer.outputFileName(),
                     printer.pageLayout(),   printer.colorMode(),   printer.duplex(),
                     printer.pageOrder(),    printer.copyCount(),   printer.collateCopies()};
}

bool AfxPreparePrinter(QPrinter& printer, QWidget* parent, bool askFirst) {
    AfxLoadPrinterSetup(printer);
    if (!askFirst) return true;
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    AfxStorePrinterSetup(printer);
    return true;
}
