// Data link files: decoding and encoding the Windows layout, the password rule for what is
// stored, and whole-file reads and writes. Called by the data initialisation service.
#include "platform/dbprov/data_link_file.h"

#include "platform/fw/archive.h"
#include "platform/fw/save_file.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/connection_string.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dbprov {

namespace {

constexpr char kSection[] = "[oledb]";

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The text of the file as UTF-8: UTF-16LE after its signature, or UTF-8 (signature optional).
bool decode(std::string_view bytes, std::string* text, std::string* error) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2) {
            *error = "its UTF-16 text ends in half a character";
            return false;
        }
        std::u16string wide(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        *text = com::Utf16ToUtf8(wide);
        return true;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        *error = "it is big-endian UTF-16 text";
        return false;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!com::IsValidUtf8(bytes) || bytes.find('\0') != std::string_view::npos) {
        *error = "it is not UTF-16 or UTF-8 text";
        return false;
    }
    *text = std::string(bytes);
    return true;
}

bool isTrue(const std::string* value) {
    if (!value) return false;
    std::string_view v = trimBlanks(*value);
    return equalsIgnoringAsciiCase(v, "true") || equalsIgnoringAsciiCase(v, "yes") || v == "1" ||
           v == "-1";
}

// An ODBC attribute string without its PWD and Password attributes, or with their values
// replaced by `mask` when one is given; values in braces may hold semicolons. The other
// attributes stay as written.
std::string withoutOdbcPasswords(std::string_view text, bool* removed, const char* mask = nullptr) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t eq = text.find('=', i);
        std::size_t semi = text.find(';', i);
        std::size_t end;
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            end = semi == std::string_view::npos ? text.size() : semi;
        } else {
            std::size_t v = eq + 1;
            while (v < text.size() && text[v] == ' ')
                ++v;
            std::size_t scan = v;
            if (v < text.size() && text[v] == '{') {
                // "}}" inside braces stands for "}".
                scan = v + 1;
                while (scan < text.size()) {
                    if (text[scan] == '}') {
                        if (scan + 1 < text.size() && text[scan + 1] == '}') {
                            scan += 2;
                            continue;
                        }
                        ++scan;
                        break;
                    }
                    ++scan;
                }
            }
            semi = text.find(';', scan);
            end = semi == std::string_view::npos ? text.size() : semi;
        }
        std::string_view attribute = text.substr(i, end - i);
        std::string_view key = trimBlanks(attribute.substr(0, attribute.find('=')));
        if (equalsIgnoringAsciiCase(key, "PWD") || equalsIgnoringAsciiCase(key, "Password")) {
            *removed = true;
            if (mask) {
                if (!out.empty()) out += ';';
                out += std::string(key) + "=" + mask;
            }
        } else if (!trimBlanks(attribute).empty()) {
            if (!out.empty()) out += ';';
            out += attribute;
        }
        i = end + 1;
    }
    return out;
}

// The connection line must read back as itself: a text of blanks is the empty string, and
// empty pairs before the first one (a leading ";", which would read as a comment) are dropped.
bool keepsItsLine(const ConnectionString& cs, std::string* out, std::string* error) {
    std::string_view bare = trimBlanks(*out);
    if (bare.empty())
        out->clear();
    else if (bare.front() == ';')
        *out = cs.format();
    if (!out->empty() && trimBlanks(*out).front() == '[') {
        if (error) *error = "the connection string begins with \"[\"";
        return false;
    }
    return true;
}

std::string errnoText() {
    return std::strerror(errno);
}

} // namespace

bool parseDataLink(std::string_view bytes, std::string* connect, std::string* error) {
    std::string text, why;
    if (!decode(bytes, &text, &why)) {
        if (error) *error = why;
        return false;
    }
    bool inSection = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view bare = trimBlanks(line);
        if (!inSection) {
            inSection = equalsIgnoringAsciiCase(bare, kSection);
            continue;
        }
        if (bare.empty() || bare.front() == ';') continue;
        if (bare.front() == '[') break; // the next section: the string was empty
        *connect = std::string(line);
        return true;
    }
    if (!inSection) {
        if (error) *error = "it has no [oledb] section";
        return false;
    }
    connect->clear();
    return true;
}

std::string formatDataLink(std::string_view connect) {
    const std::string text =
        std::string(kSection) + "\r\n" + kDataLinkComment + "\r\n" + std::string(connect) + "\r\n";
    const std::u16string wide = com::Utf8ToUtf16(text);
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + wide.size() * 2);
    for (char16_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

bool connectStringToPersist(std::string_view connect, std::string* out, std::string* error) {
    if (connect.find_first_of("\r\n") != std::string_view::npos) {
        if (error) *error = "the connection string holds a line break";
        return false;
    }
    std::string why;
    auto cs = ConnectionString::Parse(connect, &why);
    if (!cs) {
        if (error) *error = "the connection string cannot be read: " + why;
        return false;
    }
    bool removed = false;
    if (isTrue(cs->find("Persist Security Info"))) {
        *out = std::string(connect);
        return keepsItsLine(*cs, out, error);
    }
    for (const char* key : {"Password", "Pwd"})
        if (cs->find(key)) {
            cs->erase(key);
            removed = true;
        }
    if (const std::string* extended = cs->find("Extended Properties")) {
        bool inner = false;
        std::string kept = withoutOdbcPasswords(*extended, &inner);
        if (inner) {
            cs->set("Extended Properties", kept);
            removed = true;
        }
    }
    *out = removed ? cs->format() : std::string(connect);
    return keepsItsLine(*cs, out, error);
}

std::string connectStringForDisplay(std::string_view connect) {
    constexpr const char* kMask = "********";
    auto cs = ConnectionString::Parse(connect);
    if (!cs) return std::string(connect);
    bool changed = false;
    for (const char* key : {"Password", "Pwd"})
        if (const std::string* v = cs->find(key); v && !v->empty()) {
            cs->set(key, kMask);
            changed = true;
        }
    if (const std::string* extended = cs->find("Extended Properties")) {
        bool inner = false;
        std::string masked = withoutOdbcPasswords(*extended, &inner, kMask);
        if (inner) {
            cs->set("Extended Properties", masked);
            changed = true;
        }
    }
    return changed ? cs->format() : std::string(connect);
}

bool readDataLinkFile(const std::string& path, std::string* connect, std::string* error) {
    // A pipe or a device would hold the read until someone writes to it.
    if (const std::string why = NotARegularFile(path); !why.empty()) {
        if (error) *error = why;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "Could not read \"" + path + "\": " + errnoText() + ".";
        return false;
    }
    // Data link files are a few lines; anything large is not one.
    constexpr std::streamsize kLimit = 1 << 20;
    std::string bytes(static_cast<std::size_t>(kLimit) + 1, '\0');
    in.read(bytes.data(), kLimit + 1);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string why;
    if (bytes.size() > static_cast<std::size_t>(kLimit))
        why = "it is too large";
    else if (parseDataLink(bytes, connect, &why))
        return true;
    if (error) *error = "\"" + path + "\" is not a data link file: " + why + ".";
    return false;
}

bool writeDataLinkFile(const std::string& path, std::string_view connect, unsigned long disposition,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "Could not write \"" + path + "\": " + why + ".";
        return false;
    };
    if (disposition != kCreateNew && disposition != kCreateAlways)
        return fail("the file disposition is not supported");
    std::string stored, why;
    if (!connectStringToPersist(connect, &stored, &why)) return fail(why);
    if (disposition == kCreateNew && access(path.c_str(), F_OK) == 0)
        return fail("the file exists");
    const std::string bytes = formatDataLink(stored);
    // A file reached through a symbolic link is replaced where the link leads; the link stays.
    const std::string target = fw::SaveTargetOf(path, &why);
    if (target.empty()) return fail(why);
    // A temporary file beside the target (mkstemp makes it 0600), then renamed into place.
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return fail(errnoText());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string text = errnoText();
            close(fd);
            unlink(temp.c_str());
            return fail(text);
        }
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        std::string text = errnoText();
        unlink(temp.c_str());
        return fail(text);
    }
    const int moved = disposition == kCreateNew ? link(temp.c_str(), target.c_str())
                                                : rename(temp.c_str(), target.c_str());
    if (moved != 0) {
        std::string text = errno == EEXIST ? std::string("the file exists") : errnoText();
        unlink(temp.c_str());
        return fail(text);
    }
    if (disposition == kCreateNew) unlink(temp.c_str());
    return true;
}

} // namespace dbprov
