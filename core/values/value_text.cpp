// The value text form: the writer (rbformatone and friends, sprintrb) and the parser (rbscanone,
// sscanrb). Timestamps and inline texts get a value line of their own and nested chains and
// lists are written with end marks, so that the parser reads back every cell the writer writes.
// Called by the archive readers and writers (value_archive.cpp), QRb, QRbl and rbchangetype.
#include "core/values/value_text.h"

#include "core/values/memory.h"
#include "core/values/rb_arena.h"
#include "core/values/rb_pool.h"
#include "core/values/value_numbers.h"
#include "core/values/value_report.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int kMaxNesting = 32; // nested values deeper than this are refused by the parser

const char kHexDigits[] = "0123456789ABCDEF";

void appendInt(std::string& out, long long v, int width = 0) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::size_t len = std::size_t(res.ptr - buf);
    if (int(len) < width) out.append(std::size_t(width) - len, ' ');
    out.append(buf, len);
}

void appendSep(std::string& out, const char* sep) {
    if (!sep || !sep[0]) return;
    if (!sep[1])
        out.push_back(sep[0]);
    else if (!sep[2])
        out.append(sep, 2); // CR LF, the archives' line end
    else
        out.append(sep);
}

// The storage class of a code, as rbclass gives it. Result codes (5000 to 5100) are their own
// type, so their classes come from one table made once; every value formatted or parsed asks.
short classOf(short code) {
    static const std::array<short, 101> results = [] {
        std::array<short, 101> t{};
        for (int i = 0; i <= 100; ++i)
            t[std::size_t(i)] = dxftypebasic(short(5000 + i));
        return t;
    }();
    if (code >= 5000 && code <= 5100) return results[std::size_t(code - 5000)];
    return rbclass(code);
}

void appendReal(std::string& out, double v, int precision, bool isFloat) {
    char buf[rbnum::kRealTextMax];
    out.append(buf, rbnum::formatReal(buf, v, precision, isFloat));
}

void appendEscaped(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        const char* esc = c == '\\' ? "\\\\" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : nullptr;
        if (!esc) continue;
        out.append(text.data() + run, i - run);
        out.append(esc, 2);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

void appendTimestamp(std::string& out, const rbtimestamp& t) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%09u", int(t.year),
                          unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                          unsigned(t.second), unsigned(t.fraction));
    out.append(buf, std::size_t(n));
}

void formatPoint(std::string& out, const resbuf* rb, int count, int precision, const char* sep,
                 bool padded) {
    for (int i = 0; i < count; ++i) {
        if (padded) {
            if (i > 0) {
                appendInt(out, rb->restype + 10 * i, 3);
                appendSep(out, sep);
            }
        } else if (i > 0) {
            out.push_back(',');
        }
        appendReal(out, rb->resval.rpoint[i], precision, false);
        if (padded || i == count - 1) appendSep(out, sep);
    }
}

void formatElementChain(std::string& out, const resbuf* chain, int points, int precision,
                        const char* sep) {
    rbformatchain(out, chain, points, precision, sep);
    appendInt(out, 5000);
    appendSep(out, sep);
}

} // namespace

std::size_t rbformatreal(std::string& out, double v, int precision, const char* sep, bool isFloat) {
    std::size_t start = out.size();
    appendReal(out, v, precision, isFloat);
    appendSep(out, sep);
    return out.size() - start;
}

namespace {

// The separator at p, when it is one or two characters (the writers' LF and CR LF); else null.
char* putShortSep(char* p, const char* sep) {
    if (!sep || !sep[0]) return p;
    *p++ = sep[0];
    if (!sep[1]) return p;
    if (sep[2]) return nullptr;
    *p++ = sep[1];
    return p;
}

// A number cell with its code line, laid out in one buffer and appended at once: the common
// case of grid files, written as the general writer below writes it. False when the cell is left
// to that writer.
bool formatNumber(std::string& out, const resbuf* rb, short cls, int precision, const char* sep) {
    char buf[8 + 2 + rbnum::kRealTextMax + 2];
    char* p = std::to_chars(buf, buf + 8, rb->restype).ptr;
    if (!(p = putShortSep(p, sep))) return false;
    const auto& v = rb->resval;
    switch (cls) {
    case 5001:
        p += rbnum::formatReal(p, v.rreal, precision, false);
        break;
    case 5010:
        p = std::to_chars(p, p + 24, v.rlong).ptr;
        break;
    case 5006:
        p = std::to_chars(p, p + 24, v.rlong64).ptr;
        break;
    case 5003:
        p = std::to_chars(p, p + 24, v.rint).ptr;
        break;
    default:
        return false;
    }
    p = putShortSep(p, sep);
    out.append(buf, std::size_t(p - buf));
    return true;
}

} // namespace

std::size_t rbformatone(std::string& out, const resbuf* rb, int points, int precision,
                        const char* sep, bool padded, bool noCodeLine) {
    if (!rb) return 0;
    std::size_t start = out.size();
    if (!padded && !noCodeLine) {
        const short cls = classOf(rb->restype);
        if ((cls == 5001 || cls == 5010 || cls == 5006 || cls == 5003) &&
            formatNumber(out, rb, cls, precision, sep))
            return out.size() - start;
    }
    if (!noCodeLine) {
        appendInt(out, rb->restype, padded ? 3 : 0);
        appendSep(out, sep);
    }
    const auto& v = rb->resval;
    switch (classOf(rb->restype)) {
    case 5000:
        if (rb->restype == 5092) {
            appendTimestamp(out, v.rtime);
            appendSep(out, sep);
        } else if (rb->restype == 5053) {
            appendEscaped(out, std::string_view(v.rinline, strnlen(v.rinline, sizeof v.rinline)));
            appendSep(out, sep);
        }
        break;
    case 5001:
        appendReal(out, v.rreal, precision, false);
        appendSep(out, sep);
        break;
    case 5093:
        appendReal(out, v.rfloat, precision, true);
        appendSep(out, sep);
        break;
    case 5003:
        appendInt(out, v.rint, padded ? 6 : 0);
        appendSep(out, sep);
        break;
    case 5010:
        appendInt(out, v.rlong);
        appendSep(out, sep);
        break;
    case 5006:
        appendInt(out, v.rlong64);
        appendSep(out, sep);
        break;
    case 5005:
        appendEscaped(out, v.rstring ? std::string_view(v.rstring) : std::string_view());
        appendSep(out, sep);
        break;
    case 5002:
        formatPoint(out, rb, 2, precision, sep, padded);
        break;
    case 5009:
        formatPoint(out, rb, points < 1 ? 1 : points > 3 ? 3 : points, precision, sep, padded);
        break;
    case 5091: {
        std::size_t at = out.size();
        out.resize(at + 2 * std::size_t(v.rbinary.len));
        char* p = out.data() + at;
        for (std::uint32_t i = 0; i < v.rbinary.len; ++i) {
            *p++ = kHexDigits[v.rbinary.buf[i] >> 4];
            *p++ = kHexDigits[v.rbinary.buf[i] & 15];
        }
        appendSep(out, sep);
        break;
    }
    case 5094:
        out.push_back('0');
        appendSep(out, sep);
        break;
    case 5095:
        formatElementChain(out, v.rchain, points, precision, sep);
        break;
    case 5096:
        if (const rblist* n = v.rlist) {
            do {
                if (n->rb) {
                    formatElementChain(out, n->rb, points, precision, sep);
                } else { // an empty element travels as a lone nil, as in lists
                    resbuf nil{nullptr, 5019, {}};
                    formatElementChain(out, &nil, points, precision, sep);
                }
                n = n->next;
            } while (n != v.rlist);
        }
        appendInt(out, 5000);
        appendSep(out, sep);
        break;
    default:
        break;
    }
    return out.size() - start;
}

std::size_t rbformatchain(std::string& out, const resbuf* chain, int points, int precision,
                          const char* sep) {
    std::size_t start = out.size();
    for (; chain; chain = chain->rbnext)
        rbformatone(out, chain, points, precision, sep);
    return out.size() - start;
}

std::string sprintrb(const resbuf* chain, int points, int precision, const char* sep) {
    std::string out;
    rbformatchain(out, chain, points, precision, sep ? sep : "\n");
    return out;
}

std::size_t rbtextsize(const resbuf* rb) {
    if (!rb) return 8;
    constexpr std::size_t line = 2; // the longest separator the writers use (CR LF)
    std::size_t n = 6 + line;       // code line
    const auto& v = rb->resval;
    switch (classOf(rb->restype)) {
    case 5000:
        if (rb->restype == 5092) n += 32 + line;
        if (rb->restype == 5053) n += 2 * sizeof v.rinline + line;
        break;
    case 5005:
        n += 2 * (v.rstring ? std::strlen(v.rstring) : 0) + line;
        break;
    case 5002:
    case 5009:
        n += 3 * (rbnum::kRealTextMax + 1 + 6 + line);
        break;
    case 5091:
        n += 2 * std::size_t(v.rbinary.len) + line;
        break;
    case 5095:
        for (const resbuf* c = v.rchain; c; c = c->rbnext)
            n += rbtextsize(c);
        n += 6 + line;
        break;
    case 5096:
        if (const rblist* node = v.rlist) {
            do {
                for (const resbuf* c = node->rb; c; c = c->rbnext)
                    n += rbtextsize(c);
                n += 2 * (6 + line);
                node = node->next;
            } while (node != v.rlist);
        }
        n += 6 + line;
        break;
    default:
        n += rbnum::kRealTextMax + line;
        break;
    }
    return n;
}

// ---- Parsing -----------------------------------------------------------------------------

namespace {

class Scanner {
public:
    Scanner(std::string_view text, const char* seps, bool runs)
        : text_(text), seps_(seps ? seps : "\r\n"), runs_(runs) {
        single_ = seps_.size() == 1;
    }

    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    bool isSep(char c) const {
        return single_ ? c == seps_[0] : seps_.find(c) != std::string_view::npos;
    }
    void skipSeps() {
        while (pos_ < text_.size() && isSep(text_[pos_]))
            ++pos_;
    }

    // The characters up to the next separator; then one separator (a run in runs mode).
    std::string_view token() {
        std::size_t start = pos_;
        std::size_t end;
        if (single_) {
            const void* hit = std::memchr(text_.data() + start, seps_[0], text_.size() - start);
            end = hit ? std::size_t(static_cast<const char*>(hit) - text_.data()) : text_.size();
        } else {
            end = start;
            while (end < text_.size() && !isSep(text_[end]))
                ++end;
        }
        pos_ = end;
        if (pos_ < text_.size()) {
            if (runs_)
                skipSeps();
            else
                ++pos_;
        }
        return text_.substr(start, end - start);
    }

    const char* seps() const { return seps_.data(); }
    bool runs() const { return runs_; }
    std::string_view rest() const { return text_.substr(pos_); }
    void advance(std::size_t n) { pos_ += n; }

private:
    std::string_view text_;
    std::string_view seps_;
    bool runs_;
    bool single_;
    std::size_t pos_ = 0;
};

bool unescape(std::string_view tok, std::string& out) {
    out.clear();
    out.reserve(tok.size());
    for (std::size_t i = 0; i < tok.size(); ++i) {
        char c = tok[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        char next = i + 1 < tok.size() ? tok[i + 1] : '\0';
        if (next == '\\' || next == 'r' || next == 'n') {
            out.push_back(next == '\\' ? '\\' : next == 'r' ? '\r' : '\n');
            ++i;
            continue;
        }
        rbReportInvalidEscape(next, std::string(tok));
        return false;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseTimestamp(std::string_view tok, rbtimestamp& t) {
    // YYYY-MM-DD HH:MM:SS.fffffffff, as the writer puts it.
    unsigned long long parts[7] = {};
    const char delims[] = "-- ::.";
    std::size_t p = 0;
    tok = rbnum::trimSpace(tok);
    bool negativeYear = !tok.empty() && tok[0] == '-';
    if (negativeYear) p = 1;
    for (int i = 0; i < 7; ++i) {
        std::size_t start = p;
        while (p < tok.size() && tok[p] >= '0' && tok[p] <= '9')
            ++p;
        if (p == start || p - start > 10) return false;
        std::from_chars(tok.data() + start, tok.data() + p, parts[i]);
        if (i < 6) {
            if (p >= tok.size() || tok[p] != delims[i]) return false;
            ++p;
        }
    }
    if (p != tok.size()) return false;
    long long year = negativeYear ? -(long long)parts[0] : (long long)parts[0];
    if (year < -32768 || year > 32767) return false;
    for (int i = 1; i < 6; ++i)
        if (parts[i] > 0xFFFF) return false;
    if (parts[6] > 0xFFFFFFFFull) return false;
    t = {std::int16_t(year),      std::uint16_t(parts[1]), std::uint16_t(parts[2]),
         std::uint16_t(parts[3]), std::uint16_t(parts[4]), std::uint16_t(parts[5]),
         std::uint32_t(parts[6])};
    return true;
}

resbuf* scanOne(Scanner& sc, bool& endMark, int depth);

// Values up to and including a "5000" line; false on a failure or a missing end mark.
bool scanChain(Scanner& sc, resbuf** chain, int depth) {
    *chain = nullptr;
    resbuf** link = chain;
    for (;;) {
        bool endMark = false;
        if (sc.atEnd()) break;
        resbuf* rb = scanOne(sc, endMark, depth);
        if (endMark) return true;
        if (!rb) break;
        *link = rb;
        link = &rb->rbnext;
    }
    rbfreeall(*chain);
    *chain = nullptr;
    return false;
}

bool scanValue(Scanner& sc, resbuf* rb, int depth) {
    auto& v = rb->resval;
    short code = rb->restype;
    switch (classOf(code)) {
    case 5000:
        if (code == 5092) return parseTimestamp(sc.token(), v.rtime);
        if (code == 5053) {
            std::string text;
            if (!unescape(sc.token(), text) || text.size() > sizeof v.rinline) return false;
            std::memcpy(v.rinline, text.data(), text.size());
        }
        return true;
    case 5005: {
        std::string_view tok = sc.token();
        if (tok.find('\\') == std::string_view::npos) {
            v.rstring = rbtextalloc(tok.size());
            std::memcpy(v.rstring, tok.data(), tok.size());
        } else {
            std::string text;
            if (!unescape(tok, text)) return false;
            v.rstring = qstrdup(text.c_str());
        }
        if (code == 0) rb->restype = 5020;
        return true;
    }
    case 5001:
        return rbnum::parseReal(sc.token(), v.rreal);
    case 5093: {
        double d;
        if (!rbnum::parseReal(sc.token(), d)) return false;
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
            return false; // beyond a float
        v.rfloat = float(d);
        return true;
    }
    case 5003:
        return rbnum::parseInt(sc.token(), v.rint);
    case 5010:
        return rbnum::parseInt(sc.token(), v.rlong);
    case 5006:
        return rbnum::parseInt(sc.token(), v.rlong64);
    case 5002:
    case 5009: {
        std::string tok(sc.token());
        if (rbnum::trimSpace(tok).empty()) return false;
        double p[3];
        rbscanpoint(tok.c_str(), p);
        std::memcpy(v.rpoint, p, sizeof(double) * (classOf(code) == 5002 ? 2 : 3));
        return true;
    }
    case 5091: {
        std::string_view tok = sc.token();
        if (tok.size() % 2 != 0 || tok.size() / 2 > 0xFFFFFFFFull) return false;
        std::uint32_t len = std::uint32_t(tok.size() / 2);
        if (len == 0) return true;
        auto* bytes = static_cast<std::uint8_t*>(rbarena::bytes(len));
        for (std::uint32_t i = 0; i < len; ++i) {
            int hi = hexValue(tok[2 * i]), lo = hexValue(tok[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                qfree(bytes);
                return false;
            }
            bytes[i] = std::uint8_t(hi << 4 | lo);
        }
        v.rbinary = {len > 32767 ? std::int16_t(-1) : std::int16_t(len), bytes, len};
        return true;
    }
    case 5094:
        return !rbnum::trimSpace(sc.token()).empty(); // the pointer is never stored
    case 5095:
        if (depth >= kMaxNesting) return false;
        return scanChain(sc, &v.rchain, depth + 1);
    case 5096:
        if (depth >= kMaxNesting) return false;
        for (;;) {
            resbuf* chain;
            if (!scanChain(sc, &chain, depth + 1)) return false;
            if (!chain) return true; // the lone end mark closes the list
            if (!chain->rbnext && chain->restype == 5019) chain = (rbfreeall(chain), nullptr);
            rblappend(&v.rlist, &chain);
        }
    default:
        return false;
    }
}

resbuf* scanOne(Scanner& sc, bool& endMark, int depth) {
    endMark = false;
    sc.skipSeps();
    if (sc.atEnd()) return nullptr;
    std::string_view tok = sc.token();
    short code;
    if (tok.empty() || !rbnum::parseCode(tok, code)) return nullptr;
    if (code == 5000) {
        endMark = true;
        return nullptr;
    }
    resbuf* rb = adads_newrb(code);
    // Every value but texts and binaries needs a non-empty value line.
    if (!scanValue(sc, rb, depth)) {
        rbfreeall(rb);
        return nullptr;
    }
    return rb;
}

} // namespace

resbuf* rbscanvalue(short code, std::string_view valueLines, const char* seps, bool runs) {
    if (code == 5000) return nullptr;
    Scanner sc(valueLines, seps, runs);
    resbuf* rb = adads_newrb(code);
    if (!scanValue(sc, rb, 0)) {
        rbfreeall(rb);
        return nullptr;
    }
    return rb;
}

resbuf* rbscanone(std::string_view text, const char* seps, bool runs, std::size_t* consumed) {
    Scanner sc(text, seps, runs);
    bool endMark = false;
    resbuf* rb = scanOne(sc, endMark, 0);
    if (consumed) *consumed = (rb || endMark) ? std::min(sc.pos(), text.size()) : 0;
    return rb;
}

resbuf* sscanrb(std::string_view text, const char* seps, bool runs, std::size_t* consumed) {
    Scanner sc(text, seps, runs);
    resbuf* head = nullptr;
    resbuf** link = &head;
    std::size_t used = 0;
    while (!sc.atEnd()) {
        bool endMark = false;
        resbuf* rb = scanOne(sc, endMark, 0);
        if (!rb) {
            if (endMark) used = sc.pos();
            break;
        }
        used = sc.pos();
        *link = rb;
        link = &rb->rbnext;
    }
    if (consumed) *consumed = used;
    return head;
}

int rbvaluelines(short type) {
    switch (type) {
    case 5095:
    case 5096:
        return -1;
    case 5092:
    case 5053:
        return 1;
    default:
        return dxftypebasic(type) == 5000 ? 0 : 1;
    }
}

// ---- Debug form --------------------------------------------------------------------------

namespace {
// "%0.6g" without the locale.
std::string g6(double v) {
    char buf[rbnum::kRealTextMax];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}
} // namespace

std::string rbprinttext(const resbuf* chain, bool firstOnly) {
    std::string out;
    char buf[160];
    for (const resbuf* rb = chain; rb; rb = firstOnly ? nullptr : rb->rbnext) {
        const auto& v = rb->resval;
        int code = rb->restype;
        switch (classOf(rb->restype)) {
        case 5005:
            out += "(" + std::to_string(code) + ".\"" + (v.rstring ? v.rstring : "") + "\")";
            continue;
        case 5003:
            std::snprintf(buf, sizeof buf, "(%d.%d)", code, int(v.rint));
            break;
        case 5001:
            out += "(" + std::to_string(code) + "." + g6(v.rreal) + ")";
            continue;
        case 5002:
            out +=
                "(" + std::to_string(code) + ".(" + g6(v.rpoint[0]) + " " + g6(v.rpoint[1]) + "))";
            continue;
        case 5009:
            out += "(" + std::to_string(code) + ".(" + g6(v.rpoint[0]) + " " + g6(v.rpoint[1]) +
                   " " + g6(v.rpoint[2]) + "))";
            continue;
        case 5010:
            std::snprintf(buf, sizeof buf, "(%d.%ld)", code, long(v.rlong));
            break;
        case 5006:
            std::snprintf(buf, sizeof buf, "(%d.<%lld>)", code, (long long)v.rlong64);
            break;
        case 5091: {
            out += "(" + std::to_string(code) + ".\"";
            for (std::uint32_t i = 0; i < v.rbinary.len; ++i) {
                out.push_back(kHexDigits[v.rbinary.buf[i] >> 4]);
                out.push_back(kHexDigits[v.rbinary.buf[i] & 15]);
            }
            out += "\")";
            continue;
        }
        case 5094:
        case 5095:
        case 5096:
            std::snprintf(buf, sizeof buf, "(%d.%lx)", code, (unsigned long)(uintptr_t)v.runk);
            break;
        case 5000:
            switch (code) {
            case 5014:
                out += "(null)";
                continue;
            case 5016:
                out += "(";
                continue;
            case 5017:
                out += ")";
                continue;
            case 5019:
                out += "(nil)";
                continue;
            case 5021:
                out += "T";
                continue;
            default:
                std::snprintf(buf, sizeof buf, "Unknown type: %d", code);
            }
            break;
        default:
            std::snprintf(buf, sizeof buf, "Unknown basic type: %d", code);
            break;
        }
        out += buf;
    }
    return out;
}

void rbprint(const resbuf* chain, bool firstOnly) {
    rbReportDiagnostic(rbprinttext(chain, firstOnly));
}
