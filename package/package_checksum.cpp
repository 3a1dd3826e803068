// Package checksum, password byte form and checksum text (see package_checksum.h).
#include "package/package_checksum.h"

#include "platform/com/bstr.h"
#include "platform/crypto/crypto.h"

#include <charconv>
#include <span>

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

std::uint32_t PackageChecksum(const std::vector<std::string>& names, const std::string& password,
                              std::uint64_t totalSize) {
    kv::crypto::Crc32 crc;
    for (const auto& name : names)
        crc.calculateBlock(bytesOf(name));
    crc.calculateBlock(bytesOf(password));
    // The format keeps the total in 32 bits.
    const auto total = static_cast<std::uint32_t>(totalSize);
    const std::uint8_t le[4] = {
        static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(total >> 8),
        static_cast<std::uint8_t>(total >> 16), static_cast<std::uint8_t>(total >> 24)};
    crc.calculateBlock(le);
    return crc.value();
}

std::string PackagePasswordBytes(const std::string& typed) {
    std::string bytes;
    return com::Utf8ToCp1252(typed, bytes) ? bytes : typed;
}

std::string PackageChecksumText(std::uint32_t checksum) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, checksum, 16);
    return {buf, end};
}

std::uint32_t PackageChecksumFromText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint32_t value = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), value, 16);
    return value;
}
