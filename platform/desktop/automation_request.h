// The automation channel's wire format: what another program sends to the running instance to
// drive its object model, and the answers. Every message is one frame: the magic "KVAR", a
// format version byte, a kind byte, the payload's byte count as 32 bits little-endian, then the
// payload. Version 2 adds to each answer the Results lines the call produced; the instance
// answers a request in the version it came in, so a version 1 client reads what it always read.
// Objects travel as handles that the instance hands out per connection. The reader takes bytes as
// they arrive and refuses a frame it cannot trust (wrong magic or version, unknown kind, oversized,
// a payload that does not parse to its end) with a reason. Used by the channel's server session,
// the kelvo-script client and the fuzz target.
#pragma once

#include "platform/com/variant.h"
#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr char kAutomationMagic[4] = {'K', 'V', 'A', 'R'};
inline constexpr std::uint8_t kAutomationVersion = 2;
inline constexpr std::uint8_t kAutomationOldestVersion = 1;
inline constexpr std::size_t kAutomationHeaderSize = 10;
// The largest payload either side accepts.
inline constexpr std::uint32_t kAutomationMaxPayload = 16u << 20;
// The most arguments of one call.
inline constexpr std::uint32_t kAutomationMaxArgs = 64;
// The most Results lines one answer carries (the rest are on the program's Results page).
inline constexpr std::uint32_t kAutomationMaxLines = 1000;
// The room a reader keeps for its next frames once a larger frame was read.
inline constexpr std::size_t kAutomationKeptBuffer = 256u << 10;
// The most bytes all connections of the program together may hold for frames still arriving:
// each may hold almost one whole frame, and many connections that send the beginning of a
// large frame and no more must not take the program's memory.
inline constexpr std::size_t kAutomationMostUnfinished = 64u << 20;
// The answers a connection may hold unsent (its client does not read them) before it is closed.
inline constexpr std::size_t kAutomationMostUnsent = 1u << 20;

enum class AutomationKind : std::uint8_t {
    // Requests.
    Root = 1,     // the Application object's handle, or a new object of a named class
    Call = 2,     // a dispatch call on a handle
    Release = 3,  // the client is done with a handle
    EnumNext = 4, // the next item of an enumerator handle
    // Answers.
    Result = 0x81, // the call's result (for EnumNext: S_FALSE at the end)
    Error = 0x82,  // the call failed
};

// A value on the wire: VARIANT types EMPTY, NULL, I2, I4, I8, R4, R8, CY, DATE, BSTR, BOOL,
// ERROR, UI1, byte arrays (ARRAY|UI1, one dimension: a binary cell's bytes, as a count and the
// bytes), and objects as handles (VT_DISPATCH; 0 is Nothing). An enumerator handle travels as
// VT_UNKNOWN. Other arrays and other types are not carried.
struct WireValue {
    com::Variant value; // for objects: VT_EMPTY, the handle is in `handle`
    VARTYPE type = VT_EMPTY;
    std::uint32_t handle = 0;
};

// The wire form of a value that is no object: the carried types as they are, other numbers as
// VT_R8. False for arrays other than byte arrays and what no number stands for (out.type then
// names the refused type).
// Both ends use it, so a value crosses the same way in either direction.
KV_EXPORT bool ScalarToWire(const VARIANT& value, WireValue& out);

struct AutomationMessage {
    AutomationKind kind = AutomationKind::Root;
    // The frame's format version: an answer goes out in its request's.
    std::uint8_t version = kAutomationVersion;
    // Call / Release / EnumNext: the object.
    std::uint32_t handle = 0;
    // Call: the member by name and DISPATCH_ flags; arguments in natural order, a put's value last.
    // Root: empty for the Application object, else the class of the object to create (its
    // braced CLSID text).
    std::string member;
    std::uint16_t flags = 0;
    std::vector<WireValue> args;
    // Result: the value; Error: the failure.
    std::int32_t scode = 0;
    std::uint16_t wCode = 0;
    std::string description;
    std::string source;
    // Result / Error from version 2 on: the Results lines the call produced, oldest first.
    std::vector<std::string> lines;
};

// The frame of a message. Names and texts of values must be valid UTF-8; values must be carried
// types (false and a reason otherwise, nothing written). An error's text and the Results lines
// are the program's own messages and always go, as AutomationCarriedText gives them.
// Text as the channel carries a message: valid UTF-8 as it is; a byte that is no part of a
// UTF-8 character becomes the Windows-1252 character it stands for (as the grid shows such
// text), so the message arrives with every byte accounted for.
KV_EXPORT std::string AutomationCarriedText(std::string_view text);
KV_EXPORT bool EncodeAutomationMessage(const AutomationMessage& message, std::string& out,
                                       std::string* reason = nullptr);

class KV_EXPORT AutomationReader {
public:
    enum class State { NeedMore, Complete, Refused };

    // Takes the next bytes; several frames may arrive at once: after Complete, Take() gives the
    // message and the reader goes on with the bytes that followed.
    State Feed(std::string_view bytes);
    State GetState() const { return m_state; }
    // The complete message; the reader then looks at what remains.
    AutomationMessage Take();
    const std::string& RefusalReason() const { return m_reason; }
    // Bytes held for frames not yet taken (the one still arriving among them).
    std::size_t Buffered() const { return m_buffer.size(); }
    // The format version of the frame still arriving, as far as its header has come.
    std::uint8_t PendingVersion() const;

private:
    State Refuse(std::string reason);
    State Check();

    State m_state = State::NeedMore;
    std::string m_buffer;
    AutomationMessage m_message;
    std::string m_reason;
};

} // namespace desktop
