// Printing an editor's text to a PDF file, page by page as the editor lays the pages out.
// The script views' print commands and the tests use it.
#pragma once

#include "script/editor/CJxEditCtrl.h"

#include <QString>

class QPrinter;

// Prints the editor's text on the printer page by page, the printer's page range only when it
// has one; the number of pages printed, 0 when there was none or the printer could not be opened.
int JxPrintToPrinter(CJxEditCtrl& editor, QPrinter& printer);
// The number of pages written; 0 when the file could not be opened.
int JxPrintToPdf(CJxEditCtrl& editor, const QString& path);
