// Binary-safe text: arbitrary bytes and wide code units carried in plain text fields (cells,
// clipboard, automation strings). A unit that cannot travel as itself is written "[hh]" (1 to 8
// hex digits), and "[hhXn]" repeats it n times. The decoder reads text from outside, so the
// total it produces is checked against a cap before anything is allocated.
#pragma once

#include "core/text/uni_encoding.h"
#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Highest byte value written as itself (126; 255 when only control bytes are to be escaped).
KV_EXPORT extern std::uint32_t qsbin_asciihigh;

// The most bytes one decoding may produce.
inline constexpr std::size_t sbinDecodedMax = 0x10000000;

// Binary-safe text of n bytes (n -1: up to the terminating zero) on the library heap; null for
// null bytes or n of 1073741823 or more.
KV_EXPORT char* atosbinh(const char* bytes, long n);
KV_EXPORT std::string atosbin(std::string_view bytes);

// One unit in binary-safe form for a code unit of width bytes.
KV_EXPORT void sbinappend(std::string* out, std::uint32_t unit, int width, bool alwaysEscape);

// Decodes binary-safe text into units of encoding e, on the library heap with one zero byte
// after them; len gets the byte count, widest the most bytes any escape needed. Null when the
// text is malformed or would decode to more than cap bytes.
KV_EXPORT char* sbintoah(const char* text, std::size_t* len, int e, int* widest,
                         std::size_t cap = sbinDecodedMax);
// The same into a string; on malformed text error is set and the result is empty.
KV_EXPORT std::string sbintoa(std::string_view text, int e, bool* error, int* widest = nullptr,
                              std::size_t cap = sbinDecodedMax);
