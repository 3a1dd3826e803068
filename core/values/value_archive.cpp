// The value text form on archives: the writers of values and chains, and the line readers that
// collect the lines of one value and parse them. Unlike the text parser, whose callers take the
// values up to the first failure, the readers treat every irregularity (end of stream, a NUL
// byte, an over-long value, a value that does not parse) as a damaged file and throw, so that a
// load never ends quietly with fewer values than were stored.
#include "core/values/rb_arena.h"
#include "core/values/rb_pool.h"
#include "core/values/resbuf.h"
#include "core/values/value_numbers.h"
#include "core/values/value_report.h"
#include "core/values/value_text.h"
#include "platform/fw/archive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int kMaxNesting = 32;

class ValueLineReader {
public:
    ValueLineReader(CArchive& ar, const char* seps, std::size_t maxLength)
        : ar_(ar), sep_(seps && *seps ? seps[0] : '\n'), maxLength_(maxLength) {}

    // The lines of one value in text(); returns its code, 5000 for the end of the chain.
    short collect() {
        text_.clear();
        return collectValue(0);
    }
    std::string& text() { return text_; }

    [[noreturn]] void damaged(const std::string& why) {
        ar_.fail(CArchiveException::genericException, why);
    }

private:
    void readLine() {
        for (;;) {
            std::string_view avail = ar_.Peek();
            if (avail.empty()) damaged("Unexpected end of file: the value list is incomplete.");
            const void* hit = std::memchr(avail.data(), sep_, avail.size());
            std::size_t take =
                hit ? std::size_t(static_cast<const char*>(hit) - avail.data()) + 1 : avail.size();
            if (std::memchr(avail.data(), '\0', take)) damaged("A NUL byte in the value list.");
            if (text_.size() + take > maxLength_) {
                std::string msg = "Line too long (" + std::to_string(maxLength_) + " max).";
                rbReportError(msg);
                damaged(msg);
            }
            text_.append(avail.data(), take);
            ar_.Skip(take);
            if (hit) {
                // CR LF becomes LF here, while the line is at hand, so the value text needs no
                // second pass.
                const std::size_t n = text_.size();
                if (sep_ == '\n' && n >= 2 && text_[n - 2] == '\r') {
                    text_[n - 2] = '\n';
                    text_.resize(n - 1);
                }
                return;
            }
        }
    }

    short collectValue(int depth) {
        std::size_t start = text_.size();
        readLine();
        std::string_view line(text_.data() + start, text_.size() - start - 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        short code;
        if (!rbnum::parseCode(line, code)) damaged("Invalid value code: " + std::string(line));
        if (code == 5000) return code;
        short type = dxftypex(code);
        int lines = rbvaluelines(type);
        if (lines >= 0) {
            for (int i = 0; i < lines; ++i)
                readLine();
            return code;
        }
        if (depth >= kMaxNesting) damaged("Values nested too deeply.");
        if (type == 5095) {
            while (collectValue(depth + 1) != 5000) {
            }
            return code;
        }
        for (;;) { // nested list: chains until an empty one
            int values = 0;
            while (collectValue(depth + 1) != 5000)
                ++values;
            if (values == 0) return code;
        }
    }

    CArchive& ar_;
    char sep_;
    std::size_t maxLength_;
    std::string text_;
};

resbuf* readOne(ValueLineReader& reader, const char* seps, bool runs) {
    if (reader.collect() == 5000) return nullptr;
    std::string& text = reader.text();
    // Lines ended by CR LF lost their CR as they were read; with another separator every CR LF
    // pair becomes LF here.
    if (seps && *seps && seps[0] != '\n' && text.find('\r') != std::string::npos) {
        std::size_t out = 0; // CR LF becomes LF
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            text[out++] = text[i];
        }
        text.resize(out);
    }
    std::size_t used = 0;
    resbuf* rb = rbscanone(text, seps && *seps ? seps : "\n", runs, &used);
    if (!rb || used == 0) {
        std::string shown = text.substr(0, 200);
        reader.damaged("The value list cannot be read at: " + shown);
    }
    return rb;
}

// The common case read in place: a value of at most one value line whose lines lie complete in
// the archive's buffer, read with LF line ends (CR LF accepted) and no separator runs. Anything
// else, and anything irregular, is left unread for the line reader, which decides and reports.
// True when it took a value (null at the end mark of the chain).
bool readInPlace(CArchive& ar, std::size_t maxLength, resbuf** out) {
    const std::string_view avail = ar.Peek();
    if (avail.empty()) return false; // the end of the stream: the line reader reports it
    const char* data = avail.data();
    auto lineEnd = [&](std::size_t from) -> std::size_t {
        const void* hit = std::memchr(data + from, '\n', avail.size() - from);
        return hit ? std::size_t(static_cast<const char*>(hit) - data) : std::string_view::npos;
    };
    auto withoutCr = [](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    const std::size_t codeEnd = lineEnd(0);
    if (codeEnd == std::string_view::npos) return false;
    short code;
    if (!rbnum::parseCode(withoutCr(avail.substr(0, codeEnd)), code)) return false;
    std::size_t used = codeEnd + 1;
    std::string_view valueLine;
    if (code != 5000) {
        const int lines = rbvaluelines(dxftypex(code));
        if (lines < 0) return false;
        if (lines == 1) {
            const std::size_t valueEnd = lineEnd(used);
            if (valueEnd == std::string_view::npos) return false;
            valueLine = withoutCr(avail.substr(used, valueEnd - used));
            used = valueEnd + 1;
        }
    }
    if (used > maxLength || std::memchr(data, '\0', used)) return false;
    resbuf* rb = nullptr;
    if (code != 5000) {
        rb = rbscanvalue(code, valueLine, "\n", false);
        if (!rb) return false;
    }
    ar.Skip(used);
    *out = rb;
    return true;
}

// The storage class and value-line count of a code, from one table for the result codes.
struct CodeShape {
    short cls;
    signed char lines;
};

CodeShape shapeOf(short code) {
    static const std::array<CodeShape, 101> results = [] {
        std::array<CodeShape, 101> t{};
        for (int i = 0; i <= 100; ++i) {
            const short type = dxftypex(short(5000 + i));
            t[std::size_t(i)] = {dxftypebasic(type), static_cast<signed char>(rbvaluelines(type))};
        }
        return t;
    }();
    if (code >= 5000 && code <= 5100) return results[std::size_t(code - 5000)];
    const short type = dxftypex(code);
    return {dxftypebasic(type), static_cast<signed char>(rbvaluelines(type))};
}

// A code line in its plain form at p: an optional minus and one to five digits, ended by LF or
// CR LF. Returns the position after the line, or null for any other form, which the general
// readers judge.
const char* plainCodeLine(const char* p, const char* end, short* code) {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    int v = 0;
    while (p < end && p - digits < 6 && unsigned(*p - '0') < 10)
        v = v * 10 + (*p++ - '0');
    if (p == digits || p - digits > 5) return nullptr;
    if (p < end && *p == '\r') ++p;
    if (p >= end || *p != '\n') return nullptr;
    if (negative) {
        if (v == 0) return nullptr; // "-0" is no code
        v = -v;
    }
    if (v < -32768 || v > 32767) return nullptr;
    *code = short(v);
    return p + 1;
}

// The end of a value line at p: the position of its LF (a CR before it is not part of the
// value), or null when p is not at a line end.
const char* lineEndAt(const char* p, const char* end) {
    if (p < end && *p == '\n') return p;
    if (p + 1 < end && p[0] == '\r' && p[1] == '\n') return p + 1;
    return nullptr;
}

// A number of T that is the whole value line at p, read as rbnum::parseInt and parseReal read
// it; null for any line those would trim, widen or refuse, which the general reader then judges.
// Returns the line's LF.
template <class T> const char* plainNumber(const char* p, const char* end, T& v) {
    auto [stop, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || stop == p) return nullptr;
    return lineEndAt(stop, end);
}

// The first LF, backslash or NUL byte at or after p (end when none): one pass finds a text
// line's end and what the plain form leaves to the general reader. Sixteen bytes at a time
// while they lie within the buffer.
const char* textStop(const char* p, const char* end) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i nul = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, backslash)),
                         _mm_cmpeq_epi8(chunk, nul));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(unsigned(mask));
    }
    while (p < end && *p != '\n' && *p != '\\' && *p != '\0')
        ++p;
    return p;
}

// A new cell as adads_newrb makes it, with the arena's common case inline.
[[gnu::always_inline]] inline resbuf* newCell(short code) {
    void* room = rbarena::take(sizeof(resbuf), alignof(resbuf));
    if (!room) return adads_newrb(code);
    auto* rb = static_cast<resbuf*>(room);
    rb->restype = code;
    return rb;
}

// A text of the characters [p, end), with the arena's common case inline.
[[gnu::always_inline]] inline char* newText(const char* p, std::size_t n) {
    void* room = rbarena::take(n + 1, 1);
    char* text = room ? static_cast<char*>(room) : rbtextalloc(n);
    if (n) std::memcpy(text, p, n);
    return text;
}

// One value of the common classes in its plain form at p (after its code line), as the text
// parser would read it: reals, integers and texts without escapes or NUL bytes. Sets *lf to the
// value line's LF; null when the value is left to the general readers.
resbuf* plainValue(short code, short cls, const char* p, const char* end, const char** lf) {
    resbuf::resval_t value{};
    const char* text = nullptr; // a text's characters, [text, text + textLength)
    std::size_t textLength = 0;
    switch (cls) {
    case 5001:
        *lf = plainNumber(p, end, value.rreal);
        break;
    case 5010:
        *lf = plainNumber(p, end, value.rlong);
        break;
    case 5003:
        *lf = plainNumber(p, end, value.rint);
        break;
    case 5006:
        *lf = plainNumber(p, end, value.rlong64);
        break;
    case 5005: {
        const char* q = textStop(p, end);
        if (q >= end || *q != '\n') return nullptr;
        *lf = q;
        text = p;
        textLength = std::size_t(q - p) - (q > p && q[-1] == '\r');
        if (code == 0) code = 5020;
        break;
    }
    default:
        return nullptr;
    }
    if (!*lf) return nullptr;
    // One place makes the cell, so that its arena fast path is inline here.
    resbuf* rb = newCell(code);
    if (!rb) return nullptr;
    rb->resval = value;
    if (text) rb->resval.rstring = newText(text, textLength);
    return rb;
}

// Reads, in place, the values of a chain that lie whole in the archive's buffer in their plain
// form, linking each at *link; true when it met the chain's end mark. It stops at the first value
// it leaves to the other readers, which then take that value from the same place.
bool readPlainRun(CArchive& ar, std::size_t maxLength, resbuf**& link) {
    const std::string_view avail = ar.Peek();
    const char* const begin = avail.data();
    const char* const end = begin + avail.size();
    const char* p = begin;
    bool ended = false;
    while (p < end) {
        short code;
        const char* next = plainCodeLine(p, end, &code);
        if (!next) break;
        if (code == 5000) {
            p = next;
            ended = true;
            break;
        }
        const CodeShape shape = shapeOf(code);
        resbuf* rb = nullptr;
        if (shape.lines == 0 && shape.cls == 5000) {
            rb = newCell(code);
        } else if (shape.lines == 1) {
            const char* lf = nullptr;
            rb = plainValue(code, shape.cls, next, end, &lf);
            if (rb) next = lf + 1;
        }
        if (!rb || std::size_t(next - p) > maxLength) {
            rbfreeall(rb);
            break;
        }
        *link = rb;
        link = &rb->rbnext;
        p = next;
    }
    ar.Skip(std::size_t(p - begin));
    return ended;
}

} // namespace

bool rbwritevalue(CArchive& ar, const resbuf* rb, int points, int precision, const char* sep) {
    std::string text;
    rbformatone(text, rb, points, precision, sep ? sep : "\n");
    ar.Write(text.data(), text.size());
    return true;
}

bool rbwritearchive(CArchive& ar, const resbuf* chain, int points, int precision, const char* sep) {
    if (!sep) sep = "\n";
    std::string text;
    rbformatchain(text, chain, points, precision, sep);
    text += "5000";
    text += sep;
    ar.Write(text.data(), text.size());
    return true;
}

resbuf* rbreadline(CArchive& ar, const char* seps, std::size_t maxLength, bool runs) {
    ValueLineReader reader(ar, seps, maxLength);
    return readOne(reader, seps, runs);
}

resbuf* rbreadarchive(CArchive& ar, const char* seps, std::size_t maxLength, bool runs) {
    ValueLineReader reader(ar, seps, maxLength);
    const bool inPlace = !runs && (!seps || !*seps || seps[0] == '\n');
    resbuf* head = nullptr;
    resbuf** link = &head;
    try {
        for (;;) {
            if (inPlace && readPlainRun(ar, maxLength, link)) break;
            resbuf* rb = nullptr;
            if (!inPlace || !readInPlace(ar, maxLength, &rb)) rb = readOne(reader, seps, runs);
            if (!rb) break;
            *link = rb;
            link = &rb->rbnext;
        }
    } catch (...) {
        rbfreeall(head);
        throw;
    }
    return head;
}
