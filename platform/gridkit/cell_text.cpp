// The display form of cell texts: UTF-8, or Windows-1252 for bytes that are not valid UTF-8.
#include "platform/gridkit/cell_text.h"

#include "platform/com/bstr.h"

namespace {

// Windows-1252 bytes 0x80-0x9F; the five bytes the code page leaves undefined show as the C1
// controls of the same number, as the system's other readers of such bytes do.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(std::string_view bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out.append(QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c)));
    }
    return out;
}

} // namespace

QString UGDisplayText(std::string_view bytes) {
    if (com::IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return FromCp1252(bytes);
}
