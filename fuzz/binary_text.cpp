// Fuzzes the binary-safe text decoder with outside text in every encoding, and checks that what
// it decodes in byte form is written and decoded back to the same bytes. The wide conversions
// run over the same bytes.
#include "core/text/binary_text.h"
#include "core/text/uni_encoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t cap = 1 << 16;
    for (int e = eUniAnsi; e <= eUniUtf32BE; ++e) {
        bool error = false;
        int widest = 0;
        std::string units = sbintoa(text, e, &error, &widest, cap);
        if (units.size() > cap) std::abort();
        if (error || e != eUniAnsi) continue;
        bool again = true;
        if (sbintoa(atosbin(units), eUniAnsi, &again, nullptr, cap) != units || again) std::abort();
    }
    for (int e = eUniAnsi; e <= eUniUtf32BE; ++e) {
        bool clean = false;
        (void)UniToAnsi(data, size, e, true, &clean);
        (void)UniToAnsi(data, size, e, false, &clean);
        (void)UniToUni(text, e, eUniUtf16BE);
        (void)AnsiToUni(text, e, false);
    }
    (void)UniUtf16ToUtf8(UniUtf8ToUtf16(UniStoredToUtf8(text)));
    return 0;
}
