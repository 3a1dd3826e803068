// Fuzzes the reader of a grid's read snapshot, which comes from a grid file: any bytes may only
// be refused or read; what is read must be written back to the same bytes, and its lookups and
// updates must stay inside it.
#include "core/values/QRb.h"
#include "core/values/value_codes.h"
#include "oledb/CqOleDbReadSnapshot.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QRb cell(RTBINARY, static_cast<int>(size), static_cast<const void*>(data));
    std::optional<CqOleDbReadSnapshot> snapshot = CqOleDbReadSnapshot::FromCell(cell);
    if (!snapshot) return 0;
    const QRb again = snapshot->ToCell();
    const std::optional<CqOleDbReadSnapshot> back = CqOleDbReadSnapshot::FromCell(again);
    if (!back || !(back->ToCell() == again)) std::abort();
    // Lookups of keys it holds and does not hold, then changes.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::memcpy(&key, data + i, 8);
        if (const auto place = snapshot->Find(key)) {
            if (*place >= snapshot->Places()) std::abort();
            snapshot->SetRow(key, snapshot->RowAt(*place) + 1);
        } else {
            snapshot->SetRow(key, key | 1);
        }
        if (i % 16 == 0) snapshot->EraseRow(key);
    }
    if (!CqOleDbReadSnapshot::FromCell(snapshot->ToCell())) std::abort();
    return 0;
}
