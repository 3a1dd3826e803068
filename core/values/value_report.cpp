// The value model's two report channels (see value_report.h). Texts from files are passed as
// arguments, never as formats.
#include "core/values/value_report.h"

#include "core/services/messages.h"

void rbReportDiagnostic(const std::string& text) {
    qprintf("%s", text.c_str());
}

void rbReportInvalidEscape(char c, const std::string& token) {
    qprintf("ERROR: Invalid escape sequence '\\%c' in:\n\n%s.", c ? c : ' ', token.c_str());
}

void rbReportError(const std::string& text) {
    PrintError(text.c_str());
}
