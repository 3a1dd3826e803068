// Message output of the shared library and the agents. User-level messages (PrintMessage,
// PrintfMessage, PrintError) go to the host's message service through the agent manager's
// Results slot: status bar, Results page, and a box when asked. Low-level diagnostics (qprintf)
// go to gpqprintfcb when it is set, else to a Yes/No box through AfxMessageBox that lets the
// user suppress further diagnostics. Helpers turn system and COM error codes into texts. All
// formatting is printf-style with a literal format (checked by the compiler) and does not
// depend on the process locale. UI thread only.
#pragma once

#include "platform/com/hresult.h"
#include "platform/export.h"

#include <string>
#include <string_view>

struct IErrorInfo;

#define KV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// Receives every finished qprintf text instead of a box when set; null at start.
using qprintfcb = void (*)(const char* text);
KV_EXPORT extern qprintfcb gpqprintfcb;
// How far qprintf boxes are suppressed: 0 shows all, 1 only errors, 2 or more none. Each No
// answer adds 1 for a message and 2 for an error; nothing lowers it again.
KV_EXPORT extern int gnqprintfSuppress;

// Formats at most 1023 characters; a format containing "error" in any letter case makes an error.
// Returns the characters formatted, negative when the text was cut.
KV_EXPORT int qprintf(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
// Debug output: does nothing.
KV_EXPORT int dprintf(const char* format, ...) KV_PRINTF_FORMAT(1, 2);

// Nothing for a null text; while an automation call runs only the Results line. Drops one
// leading line feed.
KV_EXPORT void PrintMessage(const char* text, bool status, bool box, bool results);
// "1 row", "0 rows", "2 rows": a count of rows as messages write it.
KV_EXPORT std::string RowsText(long count);
// A cell's value as a message quotes it: its first kMessageValueChars characters, and "…" when
// it is longer, so that a long text neither fills the status bar nor buries the reason.
inline constexpr std::size_t kMessageValueChars = 60;
KV_EXPORT std::string MessageValueText(std::string_view value);
// Formats at most 2047 characters; to the status bar and the Results page.
KV_EXPORT void PrintfMessage(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
// An error, reported also during automation calls.
KV_EXPORT void PrintError(const char* text);
// The text of hr (see SetHresultTextHook) as a plain message, then the text, when given, as an
// error.
KV_EXPORT void PrintError(HRESULT hr, const char* text);

// Gives the text PrintError(hr, text) shows for hr. The data-access engine sits above this module
// and installs its own when the library loads (its last error, else the error records of hr), so
// that messages never call up into it. Without a hook, or after setting null: sComErrorMsg(hr).
// Returns the hook it replaces.
using hresulttextfn = std::string (*)(HRESULT hr);
KV_EXPORT hresulttextfn SetHresultTextHook(hresulttextfn hook);

// *sysText gets a heap copy (free with qfree) of the system message of code, or of the thread's
// last error when code is 0; *infoText, when asked for, the text of the thread's COM error
// object (see qsprinterrinfo). Returns the run-time library's errno.
KV_EXPORT int qsprintsyserr(char** sysText, char** infoText, long code);
// Unless quiet, shows "\nERROR (%x): %s %s" (errno, system text, COM error text) through
// qprintf. Returns errno.
KV_EXPORT int qprintsyserr(long code, int quiet);
// *out gets a heap copy (free with qfree) of the text of the error object info, or, when info is
// null, of the thread's current error object (taken over and released); with no error object
// *out is left unchanged.
KV_EXPORT void qsprinterrinfo(char** out, IErrorInfo* info);
// The system message of hr, ": " when both parts exist, and the COM error text.
KV_EXPORT std::string sComErrorMsg(HRESULT hr);
