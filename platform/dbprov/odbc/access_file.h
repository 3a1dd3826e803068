// The check an Access file passes before the mdbtools driver is given it. The driver reports no
// reason of its own when it cannot read a file (libmdb writes its reasons to the standard error
// stream, and "connects" to an empty file): a file that is missing, empty, not an Access database
// or cut short is refused here with the reason. Internal to the ODBC provider.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbprov::odbc {

// Why the start of a file (its first bytes, at least the header page when the file has one) and its
// size are no Access database a reader can open; nothing when they are one.
KV_EXPORT std::optional<std::string> accessHeaderProblem(std::string_view head, std::uint64_t size);

// Why the file at `path` cannot be read as an Access database (the system's reason when it cannot
// be read at all); nothing when it passes. The path is named in the reason.
KV_EXPORT std::optional<std::string> accessFileProblem(const std::string& path);

// What the mdbtools driver's library writes to the standard error stream while the object lives:
// libmdb reports a damaged file there ("Unable to read table MSysObjects", "offset 151552 is
// beyond EOF") and nowhere else, while its calls still succeed. The stream goes to a memory file
// meanwhile (so no amount of text can block the library) and is given back at destruction. UI
// thread only, like every call of the provider.
class KV_EXPORT StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // The first line written so far that says why the file cannot be read: lines of blanks and
    // libmdb's "Warning: ..." lines (a column type it leaves unconverted) are passed over. Empty
    // when there is none.
    std::string firstLine();

private:
    int m_saved = -1;    // the stream's own descriptor, restored at destruction
    int m_captured = -1; // the memory file
};

// The C library's character type set to UTF-8 while the object lives. The driver manager picks, at
// connect time, the character set it converts the wide calls of a driver without them to: that of
// LC_CTYPE (ISO 8859-1 under the C locale), while libmdb speaks UTF-8. Connecting under UTF-8 lets
// names like "Umsätze" and every text reach the driver and come back whole whatever the user's
// locale; the conversion stays with the connection.
class KV_EXPORT Utf8Characters {
public:
    Utf8Characters();
    ~Utf8Characters();
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

private:
    std::string m_saved; // the locale's name before, restored at destruction
};

} // namespace dbprov::odbc
