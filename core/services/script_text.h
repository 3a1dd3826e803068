// Script-text helpers: turn values into VBScript literals and differences between two property
// lists, or two column lists, into the statements that replay them through the automation object
// model (Grid, Grid.Columns, App.Utility.Properties). Statements go to the agent manager's
// Command slot, which leads to the application's recorder. Also the clipboard text service and
// the user's locale record. Every literal escapes control characters and keeps the user's text
// as it is; numbers are written independent of the process locale and reals read back to the
// same double. UI thread only.
#pragma once

#include "core/services/prop_desc.h"
#include "platform/export.h"

#include <clocale>
#include <string>

class QRb;
class QRbl;

KV_EXPORT std::string sVbsBool(bool value);
// "&h" and the hexadecimal digits of the value as a 32-bit integer.
KV_EXPORT std::string sVbsHex(const QRb& value);
// "RGB(r,g,b)" for an integer up to 0xFFFFFF (low byte red); a larger value as its text.
KV_EXPORT std::string sVbsColor(const QRb& value);
// The text as the inside of a VBScript string literal: quotes doubled, control characters joined
// in as constants (vbCrLf, vbCr, vbLf, vbTab, Chr(n)). *simple (when given) tells whether the
// result is to be enclosed in double quotes; it is false when the whole text is one such
// constant (exactly CR LF, CR or LF, also written "[0D][0A]", "[0D]", "[0A]"), which is then
// given bare.
KV_EXPORT std::string sVbsLiteralEsc(const char* text, bool* simple);
// The text as a complete VBScript expression. With escape: the sVbsLiteralEsc form, enclosed
// when simple. Without: always a double-quoted literal (control characters still joined in).
KV_EXPORT std::string sVbsLiteralStr(const std::string& text, bool escape);
// By the type of the first value: reals as the shortest text that reads back to the same
// double, integers in decimal, booleans True/False, anything else as a string literal of the
// value's text.
KV_EXPORT std::string sVbsLiteral(const QRb& value, bool escape);

// The recorded statement that sets one cell; column and row 0-based, written 1-based.
KV_EXPORT std::string VanduHelperVbsSetCell(int column, long row, short code,
                                            const std::string& text);

// Records the statements that turn oldProps into newProps on the object variable: removals
// (with removals set) and changed values, between the header and the trailer lines. Codes in
// skip are left out, and so are changes of pfNoLog codes. True when a statement was recorded.
KV_EXPORT bool LogProperty(const QRb& newProps, const QRb& oldProps, const char* header,
                           const char* object, const char* trailer, const CqVanduPropDesc* table,
                           bool removals, const QRb& skip);
// Records the Grid.Columns statements that turn the old column list into the new one, columns
// matched by their value of keyCode (0: only changes, position by position).
KV_EXPORT void LogPropertyList(const QRbl& newColumns, const QRbl& oldColumns, short keyCode,
                               const CqVanduPropDesc* table);

// Puts the text on the clipboard; false when there is no clipboard.
KV_EXPORT bool VanduHelperSetClipboard(const char* text);
// The user's locale record (currency symbol, separators), read once from the environment's
// locale without changing the locale the process runs in.
KV_EXPORT const lconv* VanduHelperLocale();
