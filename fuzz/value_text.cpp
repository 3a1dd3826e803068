// Fuzzes the value text form readers with outside text: sscanrb on its own and a row list
// loaded from an archive (the grid-file path). Whatever they accept must be written and read
// back to an equal value, a damaged archive may only end in the archive's exception, and the
// archive reader must agree with the text parser on what it accepts.
#include "core/values/value_text.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/services/messages.h"
#include "platform/fw/archive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void checkChainRoundTrip(std::string_view text, const char* seps, bool runs) {
    std::size_t used = 0;
    QRb parsed = QRb::fromChain(sscanrb(text, seps, runs, &used));
    if (used > text.size()) std::abort();
    if (parsed.isempty()) return;
    const std::string written = sprintrb(parsed.getrb());
    std::size_t again = 0;
    QRb back = QRb::fromChain(sscanrb(written, nullptr, false, &again));
    if (!(back == parsed) || again != written.size()) std::abort();
}

void checkArchiveRoundTrip(std::string_view bytes) {
    QRbl list;
    try {
        CArchive in = CArchive::memoryLoad(std::string(bytes));
        list.Serialize(in);
    } catch (const CArchiveException&) {
        return; // refused as damaged: the expected way out
    }
    CArchive out = CArchive::memoryStore();
    list.Serialize(out);
    out.Close();
    QRbl back;
    CArchive reread = CArchive::memoryLoad(out.memoryData());
    back.Serialize(reread); // what was written must load; an exception here is a fault
    if (!(back == list)) std::abort();
}

// The archive reader reads most values in place and the rest line by line; either way a chain
// it accepts is what the text parser makes of the same lines with CR LF folded to LF.
void checkAgainstTheParser(const QRb& chain, std::string_view consumed) {
    std::string folded;
    for (std::size_t i = 0; i < consumed.size(); ++i)
        if (!(consumed[i] == '\r' && i + 1 < consumed.size() && consumed[i + 1] == '\n'))
            folded += consumed[i];
    std::size_t used = 0;
    QRb parsed = QRb::fromChain(sscanrb(folded, "\n", false, &used));
    if (!(parsed == chain) || used != folded.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gpqprintfcb = [](const char*) {}; // readers report to the diagnostic channel, never a box
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkChainRoundTrip(text, nullptr, false);
    checkChainRoundTrip(text, "\n", true);
    checkArchiveRoundTrip(text);
    try {
        CArchive ar = CArchive::memoryLoad(std::string(text));
        QRb chain = QRb::fromChain(rbreadarchive(ar, "\n", 256, false));
        checkAgainstTheParser(chain, text.substr(0, text.size() - ar.Peek().size()));
    } catch (const CArchiveException&) {
    }
    return 0;
}
