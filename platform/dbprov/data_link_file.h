// Data link files (.udl): the file form of a connection string that the service components
// read and write (IDataInitialize::LoadStringFromStorage / WriteStringToStorage). The format is
// the Windows one, so files from either platform load: UTF-16LE with its signature, an "[oledb]"
// section line, a comment line, then the connection string, each line ending in CR LF. Reading
// also takes UTF-8 files. A file is written whole (temporary file, then renamed) with mode 0600,
// and without a password unless the string's Persist Security Info is true.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

namespace dbprov {

// The comment line the Windows service components write after the section line.
inline constexpr const char* kDataLinkComment =
    "; Everything after this line is an OLE DB initstring";

// The connection string of a data link file's bytes; false with the reason when the bytes are not
// a data link file (not UTF-16LE or UTF-8 text, or no "[oledb]" section).
KV_EXPORT bool parseDataLink(std::string_view bytes, std::string* connect, std::string* error);
// The bytes of a data link file holding the string (as written: no password is removed here).
KV_EXPORT std::string formatDataLink(std::string_view connect);

// The string to store: the text unchanged, or, when its Persist Security Info is not true, the
// text without its passwords (the Password key, and PWD/Password inside Extended Properties).
// False when the text is not a connection string.
KV_EXPORT bool connectStringToPersist(std::string_view connect, std::string* out,
                                      std::string* error);

// The text to show to the user: every password value (as above) replaced by asterisks. A text
// that is not a connection string comes back unchanged.
KV_EXPORT std::string connectStringForDisplay(std::string_view connect);

// File dispositions of WriteStringToStorage.
enum DataLinkDisposition : unsigned long {
    kCreateNew = 1,    // fails when the file exists
    kCreateAlways = 2, // creates or replaces
};

// Reads a data link file. False with a message naming the file when it cannot be read or is not
// a data link file.
KV_EXPORT bool readDataLinkFile(const std::string& path, std::string* connect, std::string* error);
// Writes the string (made safe to persist) into a data link file.
KV_EXPORT bool writeDataLinkFile(const std::string& path, std::string_view connect,
                                 unsigned long disposition, std::string* error);

} // namespace dbprov
