// The shell request frame: writing it, its command text, and the checking reader.
#include "platform/desktop/shell_request.h"

#include <cstring>

namespace desktop {

namespace {

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

const char* ShellVerbName(ShellVerb verb) {
    switch (verb) {
    case ShellVerb::Open:
        return "open";
    case ShellVerb::Print:
        return "print";
    case ShellVerb::Run:
        return "run";
    case ShellVerb::RunHidden:
        return "runq";
    }
    return "open";
}

std::string EncodeShellRequest(const ShellRequest& request) {
    std::string out(kShellRequestMagic, sizeof kShellRequestMagic);
    out += char(kShellRequestVersion);
    out += char(request.verb);
    const auto n = std::uint32_t(request.path.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += char((n >> shift) & 0xFF);
    out += request.path;
    return out;
}

std::string ShellRequestCommand(const ShellRequest& request) {
    std::string command = "[";
    command += ShellVerbName(request.verb);
    command += "(\"";
    for (char c : request.path) {
        if (c == '"') command += '"';
        command += c;
    }
    command += "\")]";
    return command;
}

ShellRequestReader::State ShellRequestReader::Refuse(std::string reason) {
    m_reason = std::move(reason);
    m_buffer.clear();
    return m_state = State::Refused;
}

ShellRequestReader::State ShellRequestReader::Feed(std::string_view bytes) {
    // A connection carries one request: anything after it spoils the whole.
    if (m_state == State::Complete && !bytes.empty()) return Refuse("bytes after the request");
    if (m_state != State::NeedMore) return m_state;
    // Never hold more than one whole frame can be.
    const size_t room = kShellRequestHeaderSize + kShellRequestMaxPath - m_buffer.size();
    m_buffer.append(bytes.substr(0, room));
    return Check();
}

ShellRequestReader::State ShellRequestReader::Check() {
    const size_t have = m_buffer.size();
    const size_t magicSeen = have < 4 ? have : 4;
    if (std::memcmp(m_buffer.data(), kShellRequestMagic, magicSeen) != 0)
        return Refuse("not a shell request");
    if (have >= 5 && std::uint8_t(m_buffer[4]) != kShellRequestVersion)
        return Refuse("unknown request version " + std::to_string(std::uint8_t(m_buffer[4])));
    if (have >= 6) {
        const auto verb = std::uint8_t(m_buffer[5]);
        if (verb < std::uint8_t(ShellVerb::Open) || verb > std::uint8_t(ShellVerb::RunHidden))
            return Refuse("unknown request verb " + std::to_string(verb));
    }
    if (have < kShellRequestHeaderSize) return State::NeedMore;
    std::uint32_t length = 0;
    for (int k = 3; k >= 0; --k)
        length = (length << 8) | std::uint8_t(m_buffer[size_t(6 + k)]);
    if (length == 0) return Refuse("empty path");
    if (length > kShellRequestMaxPath)
        return Refuse("path of " + std::to_string(length) + " bytes is too long");
    if (have < kShellRequestHeaderSize + length) return State::NeedMore;
    if (have > kShellRequestHeaderSize + length) return Refuse("bytes after the request");
    const std::string_view path(m_buffer.data() + kShellRequestHeaderSize, length);
    if (path.find('\0') != std::string_view::npos) return Refuse("NUL in the path");
    if (!validUtf8(path)) return Refuse("path is not UTF-8");
    m_request.verb = ShellVerb(std::uint8_t(m_buffer[5]));
    m_request.path.assign(path);
    m_buffer.clear();
    return m_state = State::Complete;
}

} // namespace desktop
