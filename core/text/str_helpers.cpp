// Plain text helpers. Every function takes null texts and null separator sets; nothing writes
// into a caller's buffer beyond the size it names.
#include "core/text/str_helpers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const char* sepsOr(const char* seps) {
    return seps ? seps : stringuws;
}
const char* textOr(const char* text) {
    return text ? text : "";
}

bool isSep(char c, const char* seps) {
    return c != 0 && std::strchr(seps, c) != nullptr;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = upper(c);
    return out;
}

char escOf(const char* esc) {
    return esc && *esc ? *esc : '\\';
}

// Position of the first separator at or after from that the escape character does not precede.
std::size_t nextUnescapedSep(std::string_view text, std::size_t from, const char* seps, char esc) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (isSep(text[i], seps) && !(i > 0 && text[i - 1] == esc)) return i;
    return std::string_view::npos;
}

template <class Int> Int readDecimal(const char* s, Int def) {
    if (!s) return def;
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    constexpr long long lo = std::numeric_limits<Int>::min();
    constexpr long long hi = std::numeric_limits<Int>::max();
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > hi + 1) value = hi + 1; // held at the limit, never overflows
    }
    value = negative ? std::max(-value, lo) : std::min(value, hi);
    if (value == 0 && s[0] != '0') return def;
    return static_cast<Int>(value);
}

} // namespace

const char* strspnx(const char* text, const char* seps, int n) {
    if (!text || n < 0) return nullptr;
    seps = sepsOr(seps);
    const char* p = text;
    for (;;) {
        while (isSep(*p, seps))
            ++p;
        if (!*p) return nullptr;
        if (n-- == 0) return p;
        while (*p && !isSep(*p, seps))
            ++p;
    }
}

bool strspnx(std::string* out, const char* text, const char* seps, int n) {
    const char* start = strspnx(text, seps, n);
    if (!start) return false;
    if (out) *out = strdcpy(start, sepsOr(seps));
    return true;
}

int strspnxnum(const char* text, const char* seps) {
    int count = 0;
    while (strspnx(text, seps, count))
        ++count;
    return count;
}

int strfldxnum(const char* text, const char* seps, bool sepsOnly, const char* esc) {
    std::string_view t = textOr(text);
    if (t.empty()) return 0;
    seps = sepsOr(seps);
    char e = escOf(esc);
    int count = 0;
    std::size_t pos = 0, sep = 0;
    bool endsWithSep = false;
    while ((sep = nextUnescapedSep(t, pos, seps, e)) != std::string_view::npos) {
        ++count;
        pos = sep + 1;
        endsWithSep = pos == t.size();
    }
    if (!sepsOnly && !endsWithSep) ++count;
    return count;
}

bool strfldx(std::string* out, const char* text, const char* seps, int n, bool ended,
             const char* esc) {
    if (n < 0 || n >= strfldxnum(text, seps, ended, esc)) return false;
    std::string_view t = textOr(text);
    seps = sepsOr(seps);
    char e = escOf(esc);
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i)
        pos = nextUnescapedSep(t, pos, seps, e) + 1;
    std::size_t end = nextUnescapedSep(t, pos, seps, e);
    if (out) *out = std::string(t.substr(pos, end == std::string_view::npos ? t.npos : end - pos));
    return true;
}

std::string strdcpy(const char* src, const char* seps, int max) {
    if (!src) return {};
    seps = sepsOr(seps);
    std::size_t n = 0;
    while (src[n] && !isSep(src[n], seps) && (max <= 0 || n < static_cast<std::size_t>(max)))
        ++n;
    return std::string(src, n);
}

std::string strdcpyesc(const char* src, const char* seps, const char* esc) {
    std::string_view t = textOr(src);
    std::size_t end = nextUnescapedSep(t, 0, sepsOr(seps), escOf(esc));
    return std::string(t.substr(0, end));
}

void strncpytz(char* dst, const char* src, std::size_t n) {
    if (!dst) return;
    std::size_t len = src ? strnlen(src, n) : 0;
    if (len) std::memcpy(dst, src, len);
    dst[len] = 0;
}

bool streq(const char* a, const char* b) {
    return std::strcmp(textOr(a), textOr(b)) == 0;
}

bool strieq(const char* a, const char* b) {
    return upperCopy(textOr(a)) == upperCopy(textOr(b));
}

int strdbcmp(const char* a, const char* b) {
    b = textOr(b);
    return std::strncmp(textOr(a), b, std::strlen(b));
}

int stridbcmp(const char* a, const char* b) {
    std::string ua = upperCopy(textOr(a)), ub = upperCopy(textOr(b));
    return std::strncmp(ua.c_str(), ub.c_str(), ub.size());
}

const char* stristr(const char* text, const char* sub) {
    if (!text || !sub) return nullptr;
    std::string ut = upperCopy(text), us = upperCopy(sub);
    std::size_t pos = ut.find(us);
    return pos == std::string::npos ? nullptr : text + pos;
}

int strfind(const char* text, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (streq(text, list[i].c_str())) return static_cast<int>(i);
    return -1;
}

int strifind(const char* text, const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (strieq(text, list[i].c_str())) return static_cast<int>(i);
    return -1;
}

long strfind(std::string_view s, std::string_view t, int step) {
    if (t.size() > s.size()) return -1;
    std::size_t stride = step > 0 ? static_cast<std::size_t>(step) : 1;
    for (std::size_t p = 0; p <= s.size() - t.size(); p += stride)
        if (s.compare(p, t.size(), t) == 0) return static_cast<long>(p);
    return -1;
}

long strfindc(std::string_view s, std::string_view t) {
    return strfind(s, t, static_cast<int>(std::max<std::size_t>(t.size(), 1)));
}

long strfindoneof(std::string_view s, std::string_view set, int width) {
    if (width <= 0) return -1;
    std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t i = 0; i + w <= set.size(); i += w) {
        long pos = strfindc(s, set.substr(i, w));
        if (pos >= 0) return pos / width;
    }
    return -1;
}

bool streqbin(std::string_view a, std::string_view b) {
    return a == b;
}

bool chistype(char c, char kind) {
    switch (kind) {
    case '#':
        return c >= '0' && c <= '9';
    case 'A':
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    case 'H':
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    case 'a':
        return c >= 'a' && c <= 'z';
    default:
        return false;
    }
}

bool chieq(char a, char b) {
    return upper(a) == upper(b);
}

std::string strtrans(std::string_view s, std::string_view a, std::string_view b) {
    return strtrans(s, a, b, 1);
}

std::string stritrans(std::string_view s, std::string_view a, std::string_view b) {
    if (b.empty()) return std::string(s);
    std::string us = upperCopy(s), ub = upperCopy(b);
    std::string out;
    std::size_t pos = 0, hit;
    while ((hit = us.find(ub, pos)) != std::string::npos) {
        out.append(s.substr(pos, hit - pos)).append(a);
        pos = hit + b.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string strtrans(std::string_view s, std::string_view a, std::string_view b, int step) {
    if (b.empty() || a == b) return std::string(s);
    std::size_t stride = step > 0 ? static_cast<std::size_t>(step) : 1;
    std::string out;
    std::size_t pos = 0;
    while (pos + b.size() <= s.size()) {
        if (s.compare(pos, b.size(), b) == 0) {
            out.append(a);
            pos += b.size();
        } else {
            out.append(s.substr(pos, stride));
            pos += stride;
        }
    }
    if (pos < s.size()) out.append(s.substr(pos));
    return out;
}

void strrtrim(std::string* s, const char* set) {
    if (!s) return;
    set = sepsOr(set);
    while (!s->empty() && isSep(s->back(), set))
        s->pop_back();
}

void strtrimright(std::string* s, std::string_view suffix) {
    if (s && !suffix.empty() && s->size() >= suffix.size() &&
        s->compare(s->size() - suffix.size(), suffix.size(), suffix) == 0)
        s->resize(s->size() - suffix.size());
}

bool strellipsis(std::string* s, std::size_t n) {
    if (!s || n < 3 || s->size() <= n) return false;
    std::size_t keep = n - 3;
    // Step back over UTF-8 continuation bytes so no character is cut in two.
    while (keep > 0 && (static_cast<unsigned char>((*s)[keep]) & 0xC0) == 0x80)
        --keep;
    s->resize(keep);
    s->append("...");
    return true;
}

std::string strpadc(std::string_view s, std::string_view pad, std::size_t n) {
    std::string out(s);
    if (pad.empty()) return out;
    while (out.size() < n * pad.size())
        out.append(pad);
    return out;
}

std::string strzz(const char* list) {
    if (!list) return {};
    std::size_t n = 0;
    while (list[n] || list[n + 1])
        ++n;
    return std::string(list, n + 2);
}

const char* strnife(const char* s) {
    return (s && *s) ? s : nullptr;
}
const char* streifn(const char* s) {
    return s ? s : "";
}
bool strisempty(const char* s) {
    return !s || !*s;
}

std::int8_t atoc(const char* s, std::int8_t def) {
    return readDecimal<std::int8_t>(s, def);
}
std::int16_t atos(const char* s, std::int16_t def) {
    return readDecimal<std::int16_t>(s, def);
}
std::int32_t atol(const char* s, std::int32_t def) {
    return readDecimal<std::int32_t>(s, def);
}
