// String built-ins (Asc .. Unescape) and the case mapping and text comparison they share with
// the rest of the library. Most string functions pass a Null string through as Null; Replace,
// StrReverse, Split and InStrRev raise 94 instead, and a Null count or position is always 94.
#include "platform/vbscript/lib_internal.h"

#include <algorithm>
#include <vector>

namespace vbs::lib {
namespace {

// The text of argument i, or Null passed through: `isNull` tells which.
BuiltinStatus TextOrNull(Args args, std::size_t i, std::u16string& text, bool& isNull) {
    isNull = args[i].isNull();
    if (isNull) return kOk;
    return ToText(args[i], text);
}

// A whole-number argument that must not be Null (94) and at least `minimum` (5).
BuiltinStatus CountArg(Args args, std::size_t i, std::int32_t minimum, std::int32_t& out) {
    BuiltinStatus status = ToLong(args[i], out);
    if (status != kOk) return status;
    return out < minimum ? kInvalidCall : kOk;
}

// The number of characters of the text Space or String makes.
BuiltinStatus TextCountArg(Args args, std::int32_t& out) {
    BuiltinStatus status = CountArg(args, 0, 0, out);
    if (status == kOk && out > kLongestText) return kOutOfStringSpace;
    return status;
}

// Applies fn to the text of argument 0, passing Null through.
template <class Fn> BuiltinStatus MapText(Args args, Variant& result, Fn fn) {
    std::u16string text;
    bool isNull = false;
    BuiltinStatus status = TextOrNull(args, 0, text, isNull);
    if (status != kOk) return status;
    if (isNull)
        result = Variant::null();
    else
        result = fn(std::u16string_view(text));
    return kOk;
}

std::u16string_view TrimLeft(std::u16string_view s) {
    std::size_t i = s.find_first_not_of(u' ');
    return i == std::u16string_view::npos ? std::u16string_view() : s.substr(i);
}
std::u16string_view TrimRight(std::u16string_view s) {
    std::size_t i = s.find_last_not_of(u' ');
    return i == std::u16string_view::npos ? std::u16string_view() : s.substr(0, i + 1);
}

BuiltinStatus Substring(Args args, Variant& result, bool fromRight) {
    std::int32_t length = 0;
    BuiltinStatus status = CountArg(args, 1, 0, length);
    if (status != kOk) return status;
    return MapText(args, result, [&](std::u16string_view s) {
        std::size_t n = std::min<std::size_t>(std::size_t(length), s.size());
        return std::u16string(fromRight ? s.substr(s.size() - n) : s.substr(0, n));
    });
}

bool EqualAt(std::u16string_view text, std::size_t at, std::u16string_view what, int mode) {
    for (std::size_t k = 0; k < what.size(); ++k) {
        char16_t a = text[at + k], b = what[k];
        if (a != b && (mode == kBinaryCompare || LowerChar(a) != LowerChar(b))) return false;
    }
    return true;
}

// Splits on every delimiter (at most limit pieces when limit > 0).
std::vector<std::u16string> SplitText(std::u16string_view text, std::u16string_view delimiter,
                                      std::int32_t limit, int mode) {
    std::vector<std::u16string> parts;
    if (text.empty() || limit == 0) return parts;
    std::size_t from = 0;
    while (delimiter.size() && (limit < 0 || std::int32_t(parts.size()) < limit - 1)) {
        std::size_t at = FindText(text, delimiter, from, mode);
        if (at == std::u16string_view::npos) break;
        parts.emplace_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    parts.emplace_back(text.substr(from));
    return parts;
}

void AppendEscaped(std::u16string& out, char16_t c) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    if (c < 0x100) {
        out += u'%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    } else {
        out += u"%u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(c >> shift) & 15];
    }
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of `count` hex digits at text[at], or -1.
int HexAt(std::u16string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        int d = HexValue(text[at + k]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

char16_t LowerChar(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, except in 0x139-0x148 and 0x179-0x17E.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c & 1) : !(c & 1)) return char16_t(c + 1);
        return c;
    }
    return c;
}

char16_t UpperChar(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && LowerChar(char16_t(c - 1)) == c) return char16_t(c - 1);
    return c;
}

std::u16string ToLower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = LowerChar(c);
    return out;
}

std::u16string ToUpper(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = UpperChar(c);
    return out;
}

int CompareText(std::u16string_view a, std::u16string_view b, int mode) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (mode == kTextCompare) x = LowerChar(x), y = LowerChar(y);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::size_t FindText(std::u16string_view text, std::u16string_view what, std::size_t from,
                     int mode) {
    if (mode == kBinaryCompare) return text.find(what, from);
    if (what.size() > text.size()) return std::u16string_view::npos;
    for (std::size_t at = from; at + what.size() <= text.size(); ++at)
        if (EqualAt(text, at, what, mode)) return at;
    return std::u16string_view::npos;
}

BuiltinStatus Asc(BuiltinContext&, Args args, Variant& result) {
    std::u16string text;
    BuiltinStatus status = ToText(args[0], text);
    if (status != kOk) return status;
    if (text.empty()) return kInvalidCall;
    // A character the code page has no byte for reads as "?", as the conversion writes it.
    const int code = com::CharToCp1252(text[0]);
    result = std::int16_t(code < 0 ? '?' : code);
    return kOk;
}

BuiltinStatus AscW(BuiltinContext&, Args args, Variant& result) {
    std::u16string text;
    BuiltinStatus status = ToText(args[0], text);
    if (status != kOk) return status;
    if (text.empty()) return kInvalidCall;
    result = std::int16_t(text[0]);
    return kOk;
}

BuiltinStatus Chr(BuiltinContext&, Args args, Variant& result) {
    std::int32_t code = 0;
    BuiltinStatus status = ToLong(args[0], code);
    if (status != kOk) return status;
    if (code < 0 || code > 255) return kInvalidCall;
    result = std::u16string(1, com::Cp1252ToChar(static_cast<unsigned char>(code)));
    return kOk;
}

BuiltinStatus ChrW(BuiltinContext&, Args args, Variant& result) {
    std::int32_t code = 0;
    BuiltinStatus status = ToLong(args[0], code);
    if (status != kOk) return status;
    if (code < -32768 || code > 65535) return kInvalidCall;
    result = std::u16string(1, char16_t(code & 0xFFFF));
    return kOk;
}

// InStr([start, ]string1, string2[, compare]): with a third argument the first is the start
// position.
BuiltinStatus InStr(BuiltinContext&, Args args, Variant& result) {
    std::size_t first = Given(args, 2) ? 1 : 0;
    std::int32_t start = 1;
    int mode = kBinaryCompare;
    BuiltinStatus status = first ? CountArg(args, 0, 1, start) : kOk;
    if (status == kOk) status = CompareMode(args, 3, mode);
    if (status != kOk) return status;
    std::u16string text, what;
    bool textNull = false, whatNull = false;
    status = TextOrNull(args, first, text, textNull);
    if (status == kOk) status = TextOrNull(args, first + 1, what, whatNull);
    if (status != kOk) return status;
    if (textNull || whatNull) {
        result = Variant::null();
        return kOk;
    }
    std::int32_t found = 0;
    if (!text.empty() && std::size_t(start) <= text.size()) {
        std::size_t at = FindText(text, what, std::size_t(start - 1), mode);
        found = at == std::u16string::npos ? 0 : std::int32_t(at + 1);
    }
    result = found;
    return kOk;
}

// InStrRev(string1, string2[, start[, compare]]): unlike InStr, a Null string1 or string2 is
// 94.
BuiltinStatus InStrRev(BuiltinContext&, Args args, Variant& result) {
    if (args[0].isNull() || args[1].isNull()) return kInvalidNull;
    std::int32_t start = -1;
    int mode = kBinaryCompare;
    BuiltinStatus status = Given(args, 2) ? ToLong(args[2], start) : kOk;
    if (status == kOk && (start == 0 || start < -1)) status = kInvalidCall;
    if (status == kOk) status = CompareMode(args, 3, mode);
    if (status != kOk) return status;
    std::u16string text, what;
    status = ToText(args[0], text);
    if (status == kOk) status = ToText(args[1], what);
    if (status != kOk) return status;
    std::size_t end = start == -1 ? text.size() : std::size_t(start);
    std::int32_t found = 0;
    if (!text.empty() && end <= text.size()) {
        if (what.empty()) {
            found = std::int32_t(end);
        } else {
            for (std::size_t at = end; at >= what.size(); --at)
                if (EqualAt(text, at - what.size(), what, mode)) {
                    found = std::int32_t(at - what.size() + 1);
                    break;
                }
        }
    }
    result = found;
    return kOk;
}

BuiltinStatus LCase(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result, ToLower);
}
BuiltinStatus UCase(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result, ToUpper);
}
BuiltinStatus Left(BuiltinContext&, Args args, Variant& result) {
    return Substring(args, result, false);
}
BuiltinStatus Right(BuiltinContext&, Args args, Variant& result) {
    return Substring(args, result, true);
}

BuiltinStatus Mid(BuiltinContext&, Args args, Variant& result) {
    // A Null start or length is 94 even when the other one is no number.
    if (args[1].isNull() || (Given(args, 2) && args[2].isNull())) return kInvalidNull;
    std::int32_t start = 1, length = -1;
    BuiltinStatus status = CountArg(args, 1, 1, start);
    if (status == kOk && Given(args, 2)) status = CountArg(args, 2, 0, length);
    if (status != kOk) return status;
    return MapText(args, result, [&](std::u16string_view s) {
        if (std::size_t(start) > s.size()) return std::u16string();
        std::u16string_view rest = s.substr(std::size_t(start - 1));
        return std::u16string(length < 0 ? rest : rest.substr(0, std::size_t(length)));
    });
}

BuiltinStatus Len(BuiltinContext&, Args args, Variant& result) {
    std::u16string text;
    bool isNull = false;
    BuiltinStatus status = TextOrNull(args, 0, text, isNull);
    if (status != kOk) return status;
    if (isNull)
        result = Variant::null();
    else
        result = std::int32_t(text.size());
    return kOk;
}

BuiltinStatus LTrim(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result, [](std::u16string_view s) { return std::u16string(TrimLeft(s)); });
}
BuiltinStatus RTrim(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result,
                   [](std::u16string_view s) { return std::u16string(TrimRight(s)); });
}
BuiltinStatus Trim(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result,
                   [](std::u16string_view s) { return std::u16string(TrimLeft(TrimRight(s))); });
}

// Replace(expression, find, replacewith[, start[, count[, compare]]]): the text from `start`
// on, with at most `count` replacements (-1: all).
BuiltinStatus Replace(BuiltinContext&, Args args, Variant& result) {
    std::u16string text, find, with;
    std::int32_t start = 1, count = -1;
    int mode = kBinaryCompare;
    BuiltinStatus status = ToText(args[0], text);
    if (status == kOk) status = ToText(args[1], find);
    if (status == kOk) status = ToText(args[2], with);
    if (status == kOk && Given(args, 3)) status = CountArg(args, 3, 1, start);
    if (status == kOk && Given(args, 4)) status = CountArg(args, 4, -1, count);
    if (status == kOk) status = CompareMode(args, 5, mode);
    if (status != kOk) return status;
    if (std::size_t(start) > text.size()) {
        result = u"";
        return kOk;
    }
    std::u16string_view rest = std::u16string_view(text).substr(std::size_t(start - 1));
    std::u16string out;
    std::size_t from = 0;
    for (std::int32_t done = 0; !find.empty() && (count < 0 || done < count); ++done) {
        std::size_t at = FindText(rest, find, from, mode);
        if (at == std::u16string_view::npos) break;
        out.append(rest.substr(from, at - from));
        out += with;
        from = at + find.size();
    }
    out.append(rest.substr(from));
    result = out;
    return kOk;
}

BuiltinStatus Space(BuiltinContext&, Args args, Variant& result) {
    std::int32_t count = 0;
    BuiltinStatus status = TextCountArg(args, count);
    if (status != kOk) return status;
    result = std::u16string(std::size_t(count), u' ');
    return kOk;
}

// String(number, character): character is a text (its first character) or a character code.
BuiltinStatus String(BuiltinContext&, Args args, Variant& result) {
    std::int32_t count = 0;
    BuiltinStatus status = TextCountArg(args, count);
    if (status != kOk) return status;
    const Variant& what = args[1];
    if (what.isNull()) {
        result = Variant::null();
        return kOk;
    }
    char16_t c = 0;
    if (what.vt == VT_BSTR) {
        if (what.bstrView().empty()) return kInvalidCall;
        c = what.bstrView()[0];
    } else {
        std::int32_t code = 0;
        status = ToLong(what, code);
        if (status != kOk) return status;
        c = char16_t(((code % 256) + 256) % 256);
    }
    result = std::u16string(std::size_t(count), c);
    return kOk;
}

BuiltinStatus StrComp(BuiltinContext&, Args args, Variant& result) {
    int mode = kBinaryCompare;
    BuiltinStatus status = CompareMode(args, 2, mode);
    if (status != kOk) return status;
    if (args[0].isNull() || args[1].isNull()) {
        result = Variant::null();
        return kOk;
    }
    std::u16string a, b;
    status = ToText(args[0], a);
    if (status == kOk) status = ToText(args[1], b);
    if (status != kOk) return status;
    result = std::int16_t(CompareText(a, b, mode));
    return kOk;
}

BuiltinStatus StrReverse(BuiltinContext&, Args args, Variant& result) {
    std::u16string text;
    BuiltinStatus status = ToText(args[0], text);
    if (status != kOk) return status;
    std::reverse(text.begin(), text.end());
    result = text;
    return kOk;
}

BuiltinStatus Split(BuiltinContext&, Args args, Variant& result) {
    std::u16string text, delimiter = u" ";
    std::int32_t limit = -1;
    int mode = kBinaryCompare;
    BuiltinStatus status = ToText(args[0], text);
    if (status == kOk && Given(args, 1)) status = ToText(args[1], delimiter);
    if (status == kOk && Given(args, 2)) status = CountArg(args, 2, -1, limit);
    if (status == kOk) status = CompareMode(args, 3, mode);
    if (status != kOk) return status;
    std::vector<Variant> parts;
    for (std::u16string& part : SplitText(text, delimiter, limit, mode))
        parts.emplace_back(part);
    return MakeArray(parts, result);
}

BuiltinStatus Join(BuiltinContext&, Args args, Variant& result) {
    std::u16string delimiter = u" ";
    std::vector<Variant> items;
    // Join takes a list: Null is 94, an object 438 and anything else but an array, an array
    // of more than one dimension or one holding Null a type mismatch.
    const Variant& list = args[0];
    if (!(list.vt & VT_ARRAY))
        return list.vt == VT_NULL ? kInvalidNull : list.isObject() ? kNoSuchMember : kTypeMismatch;
    if (list.parray && SafeArrayGetDim(list.parray) != 1) return kTypeMismatch;
    BuiltinStatus status = ArrayItems(list, items);
    if (status == kOk && Given(args, 1)) status = ToText(args[1], delimiter);
    if (status != kOk) return status;
    std::u16string out, text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].vt == VT_NULL) return kTypeMismatch;
        status = ToText(items[i], text);
        if (status != kOk) return status;
        if (i) out += delimiter;
        out += text;
    }
    result = out;
    return kOk;
}

// Filter(strings, value[, include[, compare]]): the strings that hold value (or that do not).
BuiltinStatus Filter(BuiltinContext&, Args args, Variant& result) {
    std::vector<Variant> items;
    std::u16string value, text;
    bool include = true;
    int mode = kBinaryCompare;
    BuiltinStatus status = ArrayItems(args[0], items);
    if (status == kOk) status = ToText(args[1], value);
    if (status == kOk && Given(args, 2)) status = ToBool(args[2], include);
    if (status == kOk) status = CompareMode(args, 3, mode);
    if (status != kOk) return status;
    std::vector<Variant> kept;
    for (const Variant& item : items) {
        status = ToText(item, text);
        if (status != kOk) return status;
        bool holds = FindText(text, value, 0, mode) != std::u16string::npos;
        if (holds == include) kept.emplace_back(text);
    }
    return MakeArray(kept, result);
}

// Escape keeps letters, digits and @*_+-./; other characters become %XX or %uXXXX.
BuiltinStatus Escape(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result, [](std::u16string_view s) {
        static constexpr std::u16string_view kPlain = u"@*_+-./";
        std::u16string out;
        for (char16_t c : s) {
            bool alnum =
                (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (alnum || kPlain.find(c) != std::u16string_view::npos)
                out += c;
            else
                AppendEscaped(out, c);
        }
        return out;
    });
}

// Unescape turns %XX and %uXXXX back into characters; any other % stays as it is.
BuiltinStatus Unescape(BuiltinContext&, Args args, Variant& result) {
    return MapText(args, result, [](std::u16string_view s) {
        std::u16string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            int value = -1;
            if (s[i] == u'%') {
                if (i + 1 < s.size() && s[i + 1] == u'u' && (value = HexAt(s, i + 2, 4)) >= 0) {
                    out += char16_t(value);
                    i += 5;
                    continue;
                }
                if ((value = HexAt(s, i + 1, 2)) >= 0) {
                    out += char16_t(value);
                    i += 2;
                    continue;
                }
            }
            out += s[i];
        }
        return out;
    });
}

} // namespace vbs::lib
