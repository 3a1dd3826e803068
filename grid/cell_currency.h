// Currency cells as text in the user's locale: the amount with the locale's currency symbol and
// decimal separator, and typed text read back into the automation currency (a 64-bit count of
// ten-thousandths). The locale comes as a record, so the process locale is never switched.
// Used by the grid document's cell display and parsing.
#pragma once

#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

// The symbol followed by the amount rounded to two decimals ("$12.50", "€-3,25").
std::string CurrencyCellText(std::int64_t scaled, const lconv& locale);
// Text with an optional symbol, sign, group separators and up to four decimals (more are
// rounded); false for anything else or an amount out of range.
bool CurrencyFromCellText(std::string_view text, const lconv& locale, std::int64_t* scaled);
