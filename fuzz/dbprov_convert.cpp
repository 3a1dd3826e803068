// Fuzz target for the rowset conversion matrix: a database value (text or bytes from the input)
// converted into each bound type with a buffer of the size the input says never writes outside
// that buffer, leaves text terminated, and reads back; ISO date texts that parse format to a text
// that parses to the same value.
#include "platform/com/variant.h"
#include "platform/dbprov/data_convert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr DBTYPE kBound[] = {
    DBTYPE_I1,   DBTYPE_I2,     DBTYPE_I4,     DBTYPE_I8,          DBTYPE_UI1,  DBTYPE_UI2,
    DBTYPE_UI4,  DBTYPE_UI8,    DBTYPE_R4,     DBTYPE_R8,          DBTYPE_CY,   DBTYPE_BOOL,
    DBTYPE_DATE, DBTYPE_DBDATE, DBTYPE_DBTIME, DBTYPE_DBTIMESTAMP, DBTYPE_GUID, DBTYPE_STR,
    DBTYPE_WSTR, DBTYPE_BYTES,  DBTYPE_VARIANT};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const DBTYPE bound = kBound[data[0] % std::size(kBound)];
    const bool blob = data[0] & 0x80;
    const std::size_t room = data[1];
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const dbprov::DbValue value =
        blob ? dbprov::DbValue::fromBlob(text) : dbprov::DbValue::fromText(text);

    const std::size_t fixed = dbprov::fixedSizeOf(bound);
    const std::size_t bytes = fixed ? fixed : room;
    std::vector<unsigned char> buffer(bytes + 16, 0xAB); // guard bytes after the value area
    DBLENGTH length = 0;
    DBSTATUS status = dbprov::convertToBinding(value, bound, buffer.data(), bytes, &length);
    for (std::size_t i = bytes; i < buffer.size(); ++i)
        if (buffer[i] != 0xAB) std::abort();
    if (status == DBSTATUS_S_OK || status == DBSTATUS_S_TRUNCATED) {
        if (bound == DBTYPE_WSTR && bytes >= 2) {
            const char16_t* w = reinterpret_cast<const char16_t*>(buffer.data());
            bool terminated = false;
            for (std::size_t i = 0; i < bytes / 2; ++i)
                terminated = terminated || w[i] == 0;
            if (!terminated) std::abort();
        }
        if (bound == DBTYPE_STR && bytes >= 1 && !std::memchr(buffer.data(), 0, bytes))
            std::abort();
        dbprov::DbValue back;
        DBLENGTH shown = std::min<DBLENGTH>(length, bytes);
        dbprov::convertFromBinding(bound, buffer.data(), &shown, bytes, &back);
        if (bound == DBTYPE_VARIANT) {
            // A variant carries the value in its own class, a binary value whole.
            if (back.kind != value.kind || (blob && back.bytes != value.bytes)) std::abort();
            VariantClear(reinterpret_cast<VARIANT*>(buffer.data()));
        }
    }
    if (auto ts = dbprov::parseTimestamp(text)) {
        auto again = dbprov::parseTimestamp(dbprov::formatTimestamp(*ts));
        if (!again || std::memcmp(&*again, &*ts, sizeof *ts) != 0) std::abort();
    }
    return 0;
}
