// Where the value cells and their text form report: parse diagnostics (an invalid escape, the
// debug form) go to the low-level diagnostic channel (qprintf), load errors (a line too long)
// to the user-level error channel (PrintError). Private to core/values/.
#pragma once

#include <string>

void rbReportDiagnostic(const std::string& text);
void rbReportInvalidEscape(char c, const std::string& token);
void rbReportError(const std::string& text);
