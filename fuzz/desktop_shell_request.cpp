// Fuzzes the shell channel's request reader with outside bytes, whole and split at every byte
// count the input picks, and checks that a request it accepts is exactly the frame it was sent
// and that its command text reads back to the same path.
#include "platform/desktop/shell_request.h"
#include "platform/fw/doc_manager.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    desktop::ShellRequestReader whole;
    const auto state = whole.Feed(bytes);
    // The same bytes in two pieces give the same answer.
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    desktop::ShellRequestReader split;
    split.Feed(bytes.substr(0, cut));
    if (split.Feed(bytes.substr(cut)) != state) std::abort();
    if (state != desktop::ShellRequestReader::State::Complete) return 0;
    if (desktop::EncodeShellRequest(whole.Request()) != bytes) std::abort();
    DdeRequest parsed;
    if (!ParseDdeCommand(desktop::ShellRequestCommand(whole.Request()), parsed) ||
        parsed.argument != whole.Request().path)
        std::abort();
    return 0;
}
