// The display form of cell texts: UTF-8, or Windows-1252 for bytes that are not valid UTF-8.
#include "platform/gridkit/cell_text.h"

#include "platform/com/bstr.h"

QString UGDisplayText(std::string_view bytes) {
    if (com::IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const std::u16string text = com::Cp1252ToUtf16(bytes);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}
