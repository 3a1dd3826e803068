// Fuzz target for the data link file reader: any bytes either give a connection string or are
// refused with a reason, and a string that can be written reads back from the written bytes.
#include "platform/dbprov/data_link_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string connect, why;
    if (!dbprov::parseDataLink(bytes, &connect, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    std::string stored;
    if (!dbprov::connectStringToPersist(connect, &stored, &why)) return 0;
    std::string back;
    if (!dbprov::parseDataLink(dbprov::formatDataLink(stored), &back, &why) || back != stored)
        std::abort();
    (void)dbprov::connectStringForDisplay(connect);
    return 0;
}
