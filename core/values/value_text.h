// The value text form: every value as a code line and the value lines its storage class asks
// for, chains ended by "5000" in archives, lists ended by a lone "5000". Grid files, packages,
// the column clipboard, the automation String property and rbchangetype all go through here.
// Numbers are written and read without the C locale. The writer and the readers agree on every
// cell the writer accepts: what is written reads back equal.
#pragma once

#include "core/values/resbuf.h"
#include "platform/export.h"

#include <cstddef>
#include <string>
#include <string_view>

class CArchive;

// Maximum bytes of one value that the archive readers accept (the callers' usual limit).
inline constexpr std::size_t kRbMaxValueText = 0x10000000;

// Text of a chain, each line ended by sep (null: LF); no end mark.
KV_EXPORT std::string sprintrb(const resbuf* chain, int points = 3, int precision = -1,
                               const char* sep = nullptr);
// The chain parsed from text up to a "5000" line, the end of the text or the first value that
// cannot be parsed. seps null means CR and LF; runs treats a run of separators as one. consumed
// (may be null) gets the characters used, the closing "5000" line included.
KV_EXPORT resbuf* sscanrb(std::string_view text, const char* seps = nullptr, bool runs = false,
                          std::size_t* consumed = nullptr);
inline resbuf* sscanrb(const char* text, const char* seps = nullptr, bool runs = false,
                       std::size_t* consumed = nullptr) {
    return sscanrb(std::string_view(text ? text : ""), seps, runs, consumed);
}

// One value appended to out (sep null: no line ends); returns the characters written.
KV_EXPORT std::size_t rbformatone(std::string& out, const resbuf* rb, int points, int precision,
                                  const char* sep, bool padded = false, bool noCodeLine = false);
// Every value of a chain with its code lines.
KV_EXPORT std::size_t rbformatchain(std::string& out, const resbuf* chain, int points,
                                    int precision, const char* sep);
// One real text and sep (null: nothing); isFloat computes it for single precision.
KV_EXPORT std::size_t rbformatreal(std::string& out, double v, int precision, const char* sep,
                                   bool isFloat = false);
// An upper bound of what rbformatone writes for the value with precision -1 (null: 8).
KV_EXPORT std::size_t rbtextsize(const resbuf* rb);

// One value. Null at a "5000" line (consumed covers it) and on failure (consumed is 0).
KV_EXPORT resbuf* rbscanone(std::string_view text, const char* seps, bool runs,
                            std::size_t* consumed);

// One value of a known code from its value lines (what follows the code line); null when they
// do not parse or the code is the end mark. Used by the archive readers inside the library.
resbuf* rbscanvalue(short code, std::string_view valueLines, const char* seps, bool runs);

// Value lines after the code line of a type: 0 for types without a value, -1 for the nested
// types, else 1.
KV_EXPORT int rbvaluelines(short type);

// Archive writers; sep null means LF. Write errors throw the archive's exception.
KV_EXPORT bool rbwritevalue(CArchive& ar, const resbuf* rb, int points, int precision,
                            const char* sep);
KV_EXPORT bool rbwritearchive(CArchive& ar, const resbuf* chain, int points, int precision,
                              const char* sep);
// Archive readers: one value (null at the end of the chain) and a whole chain. The end of the
// stream, a NUL byte, a value longer than maxLength or a value that does not parse throws
// CArchiveException (generic cause): a damaged file never loads as a shorter one.
KV_EXPORT resbuf* rbreadline(CArchive& ar, const char* seps = "\n",
                             std::size_t maxLength = kRbMaxValueText, bool runs = false);
KV_EXPORT resbuf* rbreadarchive(CArchive& ar, const char* seps = "\n",
                                std::size_t maxLength = kRbMaxValueText, bool runs = false);

// Debug form of a chain through the diagnostic channel, and the same as text.
KV_EXPORT void rbprint(const resbuf* chain, bool firstOnly);
KV_EXPORT std::string rbprinttext(const resbuf* chain, bool firstOnly);
