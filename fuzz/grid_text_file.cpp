// Fuzz target: the bytes of a text document's file. Whatever the bytes, reading never fails
// unsafely, the text read is valid UTF-8, and writing it back in the form it was read gives the
// same bytes (a CR LF file with stray lone LF characters gets CR LF for those as well).
#include "grid/text_file_codec.h"
#include "platform/com/bstr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TextFileForm form;
    const std::string text = DecodeTextFile(bytes, form);
    if (!com::IsValidUtf8(text)) std::abort();
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (form.crlf && bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) expected += '\r';
        expected += bytes[i];
    }
    TextFileForm writeForm = form;
    if (EncodeTextFile(text, writeForm) != expected) std::abort();
    return 0;
}
