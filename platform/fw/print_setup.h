// The printer setup the program keeps for its run: File > Print Setup and an accepted Print
// dialog store what the user chose, and every print and print preview of a view starts from it
// (printer or output file, page layout, colour, duplex, copies). Until something is chosen a
// printer keeps Qt's defaults. Called by the application's Print Setup and the views' print
// commands. UI thread only.
#pragma once

#include "platform/export.h"

class QPrinter;
class QWidget;

// Copies the kept setup into printer (nothing when none was chosen yet).
KV_EXPORT void AfxLoadPrinterSetup(QPrinter& printer);
// Keeps the setup of printer for the next print, preview and Print Setup.
KV_EXPORT void AfxStorePrinterSetup(const QPrinter& printer);
// Prepares printer for a print command: the kept setup, then, when askFirst, the Print dialog
// over parent, whose accepted choice is kept. False when the user cancelled the dialog.
KV_EXPORT bool AfxPreparePrinter(QPrinter& printer, QWidget* parent, bool askFirst);
