// The shell request: what a second start of the program (or the desktop's open, print, run and
// run-hidden verbs) hands to the instance that already runs. On the wire a request is one frame:
// the magic "KVSR", a format version byte, a verb byte, the path's byte count as 32 bits
// little-endian, then the path in UTF-8. The reader takes bytes as they arrive and refuses a
// frame it cannot trust (wrong magic or version, unknown verb, oversized, NUL or invalid UTF-8 in
// the path) with a reason; it never guesses. Used by the shell channel and its fuzz target.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace desktop {

enum class ShellVerb : std::uint8_t { Open = 1, Print = 2, Run = 3, RunHidden = 4 };

struct ShellRequest {
    ShellVerb verb = ShellVerb::Open;
    std::string path; // UTF-8
};

inline constexpr char kShellRequestMagic[4] = {'K', 'V', 'S', 'R'};
inline constexpr std::uint8_t kShellRequestVersion = 1;
inline constexpr std::size_t kShellRequestHeaderSize = 10;
// A path longer than any the file system allows is not a path.
inline constexpr std::uint32_t kShellRequestMaxPath = 16384;

// The answer byte the running instance sends back.
enum class ShellReply : std::uint8_t { Accepted = 0, Refused = 1 };

KV_EXPORT std::string EncodeShellRequest(const ShellRequest& request);

// The request in the form the document manager's shell command takes: [open("path")], a quote
// inside the path doubled, so that any path reads back as it was.
KV_EXPORT std::string ShellRequestCommand(const ShellRequest& request);
KV_EXPORT const char* ShellVerbName(ShellVerb verb);

class KV_EXPORT ShellRequestReader {
public:
    enum class State { NeedMore, Complete, Refused };

    // Takes the next bytes. Bytes after a complete frame refuse it; after a refusal nothing more
    // is read.
    State Feed(std::string_view bytes);
    State GetState() const { return m_state; }
    const ShellRequest& Request() const { return m_request; }
    // Why the frame was refused (for the log).
    const std::string& RefusalReason() const { return m_reason; }

private:
    State Refuse(std::string reason);
    State Check();

    State m_state = State::NeedMore;
    std::string m_buffer;
    ShellRequest m_request;
    std::string m_reason;
};

} // namespace desktop
