// Plain text helpers (prefix str, and atoc/atos/atol, chistype, chieq): fields and tokens,
// comparison and search, editing, and number reading with defaults. Texts are UTF-8 bytes and
// positions are byte positions; the forms taking string_view are binary-safe (zero bytes
// included). Case rules are ASCII only, never the locale's. A null separator set means
// stringuws; a null text reads as the empty text. Used by the table operations, the grid
// control, the engine and the application.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The default separators of the field functions: blank, LF, CR, TAB, VT, FF and the byte 0x1A.
inline constexpr char stringuws[] = " \n\r\t\v\f\x1A";

// Fields: runs of characters that are not separators.
KV_EXPORT const char* strspnx(const char* text, const char* seps, int n); // start of field n
KV_EXPORT bool strspnx(std::string* out, const char* text, const char* seps, int n);
KV_EXPORT int strspnxnum(const char* text, const char* seps);

// Delimited fields: every separator not preceded by the escape character (the first character
// of esc) ends a field, and empty fields count. With ended, a last field that no separator
// follows does not count. The escape characters are kept in the field.
KV_EXPORT bool strfldx(std::string* out, const char* text, const char* seps, int n,
                       bool ended = false, const char* esc = "\\");
KV_EXPORT int strfldxnum(const char* text, const char* seps, bool sepsOnly = false,
                         const char* esc = "\\");

// Copies up to the first separator (at most max characters when max is above 0).
KV_EXPORT std::string strdcpy(const char* src, const char* seps, int max = 0);
// Copies up to the first separator not preceded by the escape character.
KV_EXPORT std::string strdcpyesc(const char* src, const char* seps, const char* esc = "\\");
// Copies src into a buffer of n+1 characters, cut after n, always terminated.
KV_EXPORT void strncpytz(char* dst, const char* src, std::size_t n);

// Comparison and search.
KV_EXPORT bool streq(const char* a, const char* b);
KV_EXPORT bool strieq(const char* a, const char* b);
KV_EXPORT int strdbcmp(const char* a, const char* b);  // a against b over b's length
KV_EXPORT int stridbcmp(const char* a, const char* b); // the same ignoring case
KV_EXPORT const char* stristr(const char* text, const char* sub);
KV_EXPORT int strfind(const char* text, const std::vector<std::string>& list);
KV_EXPORT int strifind(const char* text, const std::vector<std::string>& list);
// First position 0, step, 2 step ... where s holds the bytes of t; -1 when none.
KV_EXPORT long strfind(std::string_view s, std::string_view t, int step);
KV_EXPORT long strfindc(std::string_view s, std::string_view t); // step = length of t
KV_EXPORT long strfindoneof(std::string_view s, std::string_view set, int width);
KV_EXPORT bool streqbin(std::string_view a, std::string_view b);
KV_EXPORT bool chistype(char c, char kind); // kind '#', 'A', 'H' or 'a'
KV_EXPORT bool chieq(char a, char b);

// Editing.
KV_EXPORT std::string strtrans(std::string_view s, std::string_view a, std::string_view b);
KV_EXPORT std::string stritrans(std::string_view s, std::string_view a, std::string_view b);
// Replaces the occurrences of b that start at a multiple of step, counted on from the end of
// each replacement; unchanged when a equals b or b is empty.
KV_EXPORT std::string strtrans(std::string_view s, std::string_view a, std::string_view b,
                               int step);
KV_EXPORT void strrtrim(std::string* s, const char* set = stringuws);
KV_EXPORT void strtrimright(std::string* s, std::string_view suffix);
// Cuts s to n bytes ending in "..." when it is longer; a UTF-8 character is never split, so the
// result may be a few bytes shorter. False (and s unchanged) when not cut or n is below 3.
KV_EXPORT bool strellipsis(std::string* s, std::size_t n);
KV_EXPORT std::string strpadc(std::string_view s, std::string_view pad, std::size_t n);
// The bytes of a list of texts ended by two zero bytes, both included.
KV_EXPORT std::string strzz(const char* list);
KV_EXPORT const char* strnife(const char* s); // null for an empty text
KV_EXPORT const char* streifn(const char* s); // "" for null
KV_EXPORT bool strisempty(const char* s);

// Decimal value of s; def when the value is 0 and s does not begin with '0' (or is null).
// Values beyond the type's range are held at its limit.
KV_EXPORT std::int8_t atoc(const char* s, std::int8_t def);
KV_EXPORT std::int16_t atos(const char* s, std::int16_t def);
KV_EXPORT std::int32_t atol(const char* s, std::int32_t def);
