// Fuzzes the reader of the desktop registration's list of written files: whatever the bytes, every
// entry it keeps has a path that stays below its root, and the kept entries read back unchanged
// from their written form.
#include "platform/desktop/desktop_registration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const desktop::RegistrationManifest m = desktop::ParseRegistrationManifest(text);
    for (const auto& e : m.entries)
        if (!desktop::IsContainedRelativePath(e.path)) std::abort();
    const std::string written = desktop::FormatRegistrationManifest(m);
    if (desktop::FormatRegistrationManifest(desktop::ParseRegistrationManifest(written)) != written)
        std::abort();
    return 0;
}
