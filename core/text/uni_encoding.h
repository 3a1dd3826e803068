// Text encodings: the table of encodings with their byte-order marks, reading and writing code
// units in each byte order, re-encoding, and the conversions between the wide forms and this
// system's "ANSI" text, which is UTF-8. Stored bytes that are not valid UTF-8 are taken as
// Windows-1252, the code page files from the original platform were written in. Used by the
// binary-safe text, the documents' file readers and the engine's wide texts.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <string_view>

enum eUni : int {
    eUniAnsi = 0,
    eUniUtf8 = 1,
    eUniUtf16LE = 2,
    eUniUtf16BE = 3,
    eUniUtf32LE = 4,
    eUniUtf32BE = 5,
};

// One row of the encoding table. sigBytes ends with the byte 0x01, because 0 is a valid
// signature byte.
struct INFOUNI {
    eUni encoding;
    const char* name;
    const char* sigText; // the signature as binary-safe text
    const unsigned char* sigBytes;
    int width; // bytes per code unit
};

KV_EXPORT extern const INFOUNI rUnicodeInfo[6];

// The row of e; the ANSI row (the last) for an unknown e.
KV_EXPORT const INFOUNI& UniInfo(int e);

// The encoding whose signature begins data (a later row's match wins, so FF FE 00 00 is UTF-32
// little endian); sigLen gets its length. def (and 0) when none matches.
KV_EXPORT eUni UniFindSig(std::string_view data, int* sigLen, eUni def);

// One code unit read from bytes (which must hold the encoding's width): one byte for ANSI,
// UTF-8 and the value -1, two for UTF-16 and four for UTF-32 in the encoding's byte order;
// 0 for other encoding values.
KV_EXPORT std::uint32_t UniBufToChar(const unsigned char* bytes, int e);

// The unit with its bytes ordered so that copying its low width bytes from memory gives the
// encoding's byte order.
KV_EXPORT std::uint32_t UniCharConv(std::uint32_t unit, int e);

// Appends the low width bytes of unit to out in the byte order of e.
KV_EXPORT void UniPutUnit(std::string* out, std::uint32_t unit, int e);

// Wide (or any) bytes to UTF-8 text. With binsafe every unit that could not travel in a plain
// text field is written as a binary-safe escape; without it the units are taken as characters
// and written as UTF-8 (bytes of ANSI and UTF-8 input are kept as they are). clean is false when
// a unit is 0, above 255 (binsafe) or not a character (plain), or bytes are left over, which are
// always written as one escape of their little-endian value.
KV_EXPORT std::string UniToAnsi(const unsigned char* bytes, std::size_t len, int e, bool binsafe,
                                bool* clean = nullptr);
KV_EXPORT std::string UniToAnsi(std::string_view bytes, int e, bool binsafe);

// Re-encodes unit by unit from one encoding's width and byte order to another's. Bytes left
// over after the last complete unit are kept unchanged at the end.
KV_EXPORT std::string UniToUni(std::string_view bytes, int from, int to);

// UTF-8 text to the units of e: binsafe decodes binary-safe text (empty on malformed text);
// otherwise the characters become units (invalid UTF-8 bytes read as Windows-1252), and ANSI
// and UTF-8 keep the bytes.
KV_EXPORT std::string AnsiToUni(std::string_view text, int e, bool binsafe);

// UTF-8 checks and conversions used at the edges (files, wide strings).
KV_EXPORT bool UniIsUtf8(std::string_view bytes);
KV_EXPORT std::string UniCp1252ToUtf8(std::string_view bytes);
// The text of stored bytes: unchanged when they are valid UTF-8, else read as Windows-1252.
KV_EXPORT std::string UniStoredToUtf8(std::string_view bytes);
// UTF-8 to UTF-16 reads invalid bytes as Windows-1252; a lone surrogate becomes U+FFFD.
KV_EXPORT std::u16string UniUtf8ToUtf16(std::string_view text);
KV_EXPORT std::string UniUtf16ToUtf8(std::u16string_view text);
