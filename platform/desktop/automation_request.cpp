// The automation channel's frames: encoding and the checking reader.
#include "platform/desktop/automation_request.h"

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

#include <algorithm>
#include <cstring>

namespace desktop {

namespace {

inline constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// The bytes of a one-dimensional byte array (empty for none).
bool ArrayBytes(SAFEARRAY* array, std::string& out) {
    out.clear();
    if (!array) return true;
    if (SafeArrayGetDim(array) != 1) return false;
    std::int32_t lo = 0, hi = -1;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    if (hi < lo) return true;
    com::SafeArrayData<char> data(array);
    if (!data) return false;
    out.assign(data.data(), std::size_t(std::int64_t(hi) - lo + 1));
    return true;
}

com::Variant ByteArrayVariant(std::string_view bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, std::uint32_t(bytes.size()));
    if (!array) return com::Variant();
    if (!bytes.empty()) {
        com::SafeArrayData<char> data(array);
        if (data) std::memcpy(data.data(), bytes.data(), bytes.size());
    }
    return com::Variant(array, VT_UI1);
}

// ---- Writing ------------------------------------------------------------------------------

// Why a value does not fit in one frame, in megabytes as a person reads them.
std::string TooLarge(const char* what, std::size_t bytes) {
    const auto mb = [](std::size_t n) { return std::to_string((n + (1u << 20) - 1) >> 20); };
    return std::string(what) + " of " + mb(bytes) + " MB is larger than the " +
           mb(kAutomationMaxPayload) + " MB one message carries";
}

template <class T> void PutInt(std::string& out, T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(u & 0xFF));
        u = static_cast<U>(u >> 8);
    }
}

void PutDouble(std::string& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutInt(out, bits);
}

bool PutString(std::string& out, std::string_view s) {
    if (s.size() > kAutomationMaxPayload || !com::IsValidUtf8(s)) return false;
    PutInt(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
    return true;
}

// A message of the program's own (an error's text, a Results line) goes whatever bytes it holds.
bool PutMessageText(std::string& out, std::string_view s) {
    return PutString(out, AutomationCarriedText(s));
}

bool PutLines(std::string& out, const std::vector<std::string>& lines) {
    const std::size_t count = std::min<std::size_t>(lines.size(), kAutomationMaxLines);
    PutInt(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        if (!PutMessageText(out, lines[i])) return false;
    return true;
}

bool PutValue(std::string& out, const WireValue& w, std::string* reason) {
    const VARIANT& v = w.value;
    PutInt(out, static_cast<std::uint16_t>(w.type));
    switch (w.type) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I2:
        PutInt(out, v.iVal);
        return true;
    case VT_I4:
        PutInt(out, v.lVal);
        return true;
    case VT_ERROR:
        PutInt(out, v.scode);
        return true;
    case VT_I8:
        PutInt(out, v.llVal);
        return true;
    case VT_CY:
        PutInt(out, v.cyVal.int64);
        return true;
    case VT_UI1:
        PutInt(out, v.bVal);
        return true;
    case VT_BOOL:
        PutInt(out, static_cast<std::uint8_t>(v.boolVal != VARIANT_FALSE));
        return true;
    case VT_R4: {
        std::uint32_t bits;
        std::memcpy(&bits, &v.fltVal, sizeof bits);
        PutInt(out, bits);
        return true;
    }
    case VT_R8:
        PutDouble(out, v.dblVal);
        return true;
    case VT_DATE:
        PutDouble(out, v.date);
        return true;
    case VT_BSTR: {
        const std::string text = com::BstrToUtf8(v.bstrVal);
        if (PutString(out, text)) return true;
        if (reason)
            *reason = text.size() > kAutomationMaxPayload ? TooLarge("a text", text.size())
                                                          : "text is not UTF-8";
        return false;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        PutInt(out, w.handle);
        return true;
    case kByteArray: {
        std::string bytes;
        if (!ArrayBytes(v.parray, bytes)) {
            if (reason) *reason = "a byte array of more than one dimension is not carried";
            return false;
        }
        if (bytes.size() > kAutomationMaxPayload) {
            if (reason) *reason = TooLarge("a byte array", bytes.size());
            return false;
        }
        PutInt(out, static_cast<std::uint32_t>(bytes.size()));
        out += bytes;
        return true;
    }
    default:
        if (reason) *reason = "a value of type " + std::to_string(w.type) + " is not carried";
        return false;
    }
}

// ---- Reading ------------------------------------------------------------------------------

class Cursor {
public:
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    template <class T> T Int() {
        if (m_bytes.size() - m_pos < sizeof(T)) {
            m_failed = true;
            return T{};
        }
        std::make_unsigned_t<T> u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            u |= static_cast<std::make_unsigned_t<T>>(
                static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(m_bytes[m_pos + i]))
                << (8 * i));
        m_pos += sizeof(T);
        return static_cast<T>(u);
    }
    double Double() {
        const std::uint64_t bits = Int<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string_view Bytes() {
        const auto n = Int<std::uint32_t>();
        if (m_failed || n > m_bytes.size() - m_pos) {
            m_failed = true;
            return {};
        }
        const std::string_view s = m_bytes.substr(m_pos, n);
        m_pos += n;
        return s;
    }
    std::string String() {
        std::string s(Bytes());
        if (!com::IsValidUtf8(s)) m_failed = true;
        return s;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

bool GetValue(Cursor& c, WireValue& w) {
    w.type = c.Int<std::uint16_t>();
    w.handle = 0;
    switch (w.type) {
    case VT_EMPTY:
        w.value = com::Variant();
        break;
    case VT_NULL:
        w.value = com::Variant::null();
        break;
    case VT_I2:
        w.value = com::Variant(c.Int<std::int16_t>());
        break;
    case VT_I4:
        w.value = com::Variant(c.Int<std::int32_t>());
        break;
    case VT_ERROR:
        w.value = com::Variant::error(c.Int<std::int32_t>());
        break;
    case VT_I8:
        w.value = com::Variant(static_cast<long long>(c.Int<std::int64_t>()));
        break;
    case VT_CY:
        w.value = com::Variant::currency(c.Int<std::int64_t>());
        break;
    case VT_UI1:
        w.value = com::Variant(c.Int<std::uint8_t>());
        break;
    case VT_BOOL: {
        const auto b = c.Int<std::uint8_t>();
        if (b > 1) return false;
        w.value = com::Variant(b != 0);
        break;
    }
    case VT_R4: {
        const auto bits = c.Int<std::uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        w.value = com::Variant(f);
        break;
    }
    case VT_R8:
        w.value = com::Variant(c.Double());
        break;
    case VT_DATE:
        w.value = com::Variant::date(c.Double());
        break;
    case VT_BSTR:
        w.value = com::Variant::fromUtf8(c.String());
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        w.value = com::Variant();
        w.handle = c.Int<std::uint32_t>();
        break;
    case kByteArray: {
        const std::string_view bytes = c.Bytes();
        if (c.failed()) return false;
        w.value = ByteArrayVariant(bytes);
        if (w.value.vt != kByteArray) return false;
        break;
    }
    default:
        return false;
    }
    return !c.failed();
}

bool GetLines(Cursor& c, std::vector<std::string>& lines) {
    const auto count = c.Int<std::uint32_t>();
    if (c.failed() || count > kAutomationMaxLines) return false;
    for (std::uint32_t i = 0; i < count && !c.failed(); ++i)
        lines.push_back(c.String());
    return !c.failed();
}

bool KnownKind(std::uint8_t k) {
    switch (static_cast<AutomationKind>(k)) {
    case AutomationKind::Root:
    case AutomationKind::Call:
    case AutomationKind::Release:
    case AutomationKind::EnumNext:
    case AutomationKind::Result:
    case AutomationKind::Error:
        return true;
    }
    return false;
}

} // namespace

bool ScalarToWire(const VARIANT& value, WireValue& out) {
    out.type = value.vt;
    out.handle = 0;
    out.value = com::Variant();
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_ERROR:
    case VT_UI1:
    case kByteArray:
        out.value = com::Variant(value);
        return true;
    default:
        break;
    }
    // Other numbers go as the nearest carried type.
    com::Variant converted;
    if ((value.vt & VT_ARRAY) || FAILED(VariantChangeType(&converted, &value, 0, VT_R8)))
        return false;
    out.type = VT_R8;
    out.value = converted;
    return true;
}

std::string AutomationCarriedText(std::string_view text) {
    if (com::IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length > 0 && i + length <= text.size() && com::IsValidUtf8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += com::Cp1252ToUtf8(text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

bool EncodeAutomationMessage(const AutomationMessage& m, std::string& out, std::string* reason) {
    std::string payload;
    auto fail = [&](const char* why) {
        if (reason && reason->empty()) *reason = why;
        return false;
    };
    switch (m.kind) {
    case AutomationKind::Root:
        // A plain root request stays an empty payload, as it always was.
        if (!m.member.empty() && !PutString(payload, m.member))
            return fail("class name is not UTF-8");
        break;
    case AutomationKind::Call:
        if (m.args.size() > kAutomationMaxArgs) return fail("too many arguments");
        PutInt(payload, m.handle);
        PutInt(payload, m.flags);
        if (!PutString(payload, m.member)) return fail("member name is not UTF-8");
        PutInt(payload, static_cast<std::uint32_t>(m.args.size()));
        for (const WireValue& a : m.args)
            if (!PutValue(payload, a, reason)) return fail("argument not carried");
        break;
    case AutomationKind::Release:
    case AutomationKind::EnumNext:
        PutInt(payload, m.handle);
        break;
    case AutomationKind::Result:
        PutInt(payload, m.scode);
        if (m.args.size() != 1 || !PutValue(payload, m.args[0], reason))
            return fail("result not carried");
        if (m.version >= 2 && !PutLines(payload, m.lines)) return fail("a line is too large");
        break;
    case AutomationKind::Error:
        PutInt(payload, m.scode);
        PutInt(payload, m.wCode);
        if (!PutMessageText(payload, m.description) || !PutMessageText(payload, m.source))
            return fail("error text too large");
        if (m.version >= 2 && !PutLines(payload, m.lines)) return fail("a line is too large");
        break;
    default:
        return fail("unknown kind");
    }
    if (payload.size() > kAutomationMaxPayload) return fail("message too large");
    if (m.version < kAutomationOldestVersion || m.version > kAutomationVersion)
        return fail("unknown format version");
    out.append(kAutomationMagic, sizeof kAutomationMagic);
    out.push_back(static_cast<char>(m.version));
    out.push_back(static_cast<char>(m.kind));
    PutInt(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return true;
}

AutomationReader::State AutomationReader::Refuse(std::string reason) {
    m_reason = std::move(reason);
    m_buffer.clear();
    return m_state = State::Refused;
}

AutomationReader::State AutomationReader::Feed(std::string_view bytes) {
    if (m_state == State::Refused) return m_state;
    m_buffer.append(bytes);
    if (m_state == State::Complete) return m_state;
    return Check();
}

std::uint8_t AutomationReader::PendingVersion() const {
    const std::uint8_t version =
        m_buffer.size() > 4 ? static_cast<std::uint8_t>(m_buffer[4]) : kAutomationOldestVersion;
    return version >= kAutomationOldestVersion && version <= kAutomationVersion
               ? version
               : kAutomationOldestVersion;
}

AutomationMessage AutomationReader::Take() {
    AutomationMessage out = std::move(m_message);
    m_message = {};
    if (m_state == State::Complete) {
        m_state = State::NeedMore;
        Check();
    }
    return out;
}

AutomationReader::State AutomationReader::Check() {
    // Each check is made as soon as its bytes are there, so garbage is refused early.
    const std::size_t have = m_buffer.size();
    for (std::size_t i = 0; i < sizeof kAutomationMagic && i < have; ++i)
        if (m_buffer[i] != kAutomationMagic[i]) return Refuse("not an automation frame");
    const std::uint8_t version = have > 4 ? static_cast<std::uint8_t>(m_buffer[4]) : 0;
    if (have > 4 && (version < kAutomationOldestVersion || version > kAutomationVersion))
        return Refuse("unknown format version");
    if (have > 5 && !KnownKind(static_cast<std::uint8_t>(m_buffer[5])))
        return Refuse("unknown message kind");
    if (have < kAutomationHeaderSize) return m_state = State::NeedMore;
    Cursor header(std::string_view(m_buffer).substr(6, 4));
    const auto size = header.Int<std::uint32_t>();
    if (size > kAutomationMaxPayload) return Refuse("message too large");
    if (have < kAutomationHeaderSize + size) return m_state = State::NeedMore;

    AutomationMessage m;
    m.kind = static_cast<AutomationKind>(m_buffer[5]);
    m.version = version;
    Cursor c(std::string_view(m_buffer).substr(kAutomationHeaderSize, size));
    switch (m.kind) {
    case AutomationKind::Root:
        if (!c.atEnd()) {
            m.member = c.String();
            if (c.failed() || m.member.empty()) return Refuse("bad class name");
        }
        break;
    case AutomationKind::Call: {
        m.handle = c.Int<std::uint32_t>();
        m.flags = c.Int<std::uint16_t>();
        m.member = c.String();
        const auto argc = c.Int<std::uint32_t>();
        if (c.failed() || argc > kAutomationMaxArgs) return Refuse("bad call arguments");
        m.args.resize(argc);
        for (WireValue& a : m.args)
            if (!GetValue(c, a)) return Refuse("bad argument value");
        break;
    }
    case AutomationKind::Release:
    case AutomationKind::EnumNext:
        m.handle = c.Int<std::uint32_t>();
        break;
    case AutomationKind::Result:
        m.scode = c.Int<std::int32_t>();
        m.args.resize(1);
        if (!GetValue(c, m.args[0])) return Refuse("bad result value");
        if (version >= 2 && !GetLines(c, m.lines)) return Refuse("bad lines");
        break;
    case AutomationKind::Error:
        m.scode = c.Int<std::int32_t>();
        m.wCode = c.Int<std::uint16_t>();
        m.description = c.String();
        m.source = c.String();
        if (version >= 2 && !GetLines(c, m.lines)) return Refuse("bad lines");
        break;
    }
    if (c.failed() || !c.atEnd()) return Refuse("payload does not match its kind");
    m_buffer.erase(0, kAutomationHeaderSize + size);
    // The room a large frame took goes back once it is read, not when the connection ends.
    if (m_buffer.empty() && m_buffer.capacity() > kAutomationKeptBuffer)
        std::string().swap(m_buffer);
    m_message = std::move(m);
    return m_state = State::Complete;
}

} // namespace desktop
