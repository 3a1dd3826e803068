// Fuzz target: currency text typed or pasted into grid cells, read in a decimal-point and a
// decimal-comma locale. Whatever the text, reading never fails unsafely, and an amount read
// back from its own cell text gives the amount rounded to cents.
#include "grid/cell_currency.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

lconv MakeLocale(const char* point, const char* group, const char* symbol) {
    lconv l{};
    l.decimal_point = const_cast<char*>(point);
    l.mon_decimal_point = const_cast<char*>(point);
    l.thousands_sep = const_cast<char*>(group);
    l.mon_thousands_sep = const_cast<char*>(group);
    l.currency_symbol = const_cast<char*>(symbol);
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const lconv locales[] = {MakeLocale(".", ",", "$"),
                                    MakeLocale(",", ".", "\xE2\x82\xAC")};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const lconv& l : locales) {
        std::int64_t value = 0;
        // Amounts within a cent of the range's ends have no cell text that reads back.
        if (!CurrencyFromCellText(text, l, &value) || value > INT64_MAX - 100 ||
            value < INT64_MIN + 100)
            continue;
        const std::string shown = CurrencyCellText(value, l);
        std::int64_t again = 0;
        if (!CurrencyFromCellText(shown, l, &again)) std::abort();
        const std::int64_t cents =
            value / 100 * 100 + (value % 100 >= 50 ? 100 : 0) - (value % 100 <= -50 ? 100 : 0);
        if (again != cents) std::abort();
    }
    return 0;
}
