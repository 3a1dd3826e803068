// Jet and ACE files start with a header page: four bytes 00 01 00 00, then "Standard Jet DB" or
// "Standard ACE DB" and a version byte at 0x14 (0 for Jet 3, whose pages are 2048 bytes; Jet 4 and
// every ACE version use 4096). The file is a whole number of pages, and the catalog (MSysObjects)
// lives on page 2, so a file of fewer pages was cut short.
#include "platform/dbprov/odbc/access_file.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbprov::odbc {

namespace {

constexpr std::size_t kSignatureAt = 4;
constexpr std::size_t kVersionAt = 0x14;
constexpr std::uint64_t kFirstDataPages = 3; // the header, the usage map and the catalog
constexpr std::string_view kMagic("\x00\x01\x00\x00", 4);
constexpr std::string_view kJet = "Standard Jet DB";
constexpr std::string_view kAce = "Standard ACE DB";

} // namespace

std::optional<std::string> accessHeaderProblem(std::string_view head, std::uint64_t size) {
    if (size == 0) return "the file is empty";
    const bool signed_ = head.size() > kVersionAt && head.substr(0, 4) == kMagic &&
                         (head.substr(kSignatureAt, kJet.size()) == kJet ||
                          head.substr(kSignatureAt, kAce.size()) == kAce);
    if (!signed_) return "the file is not an Access database (it has no Jet or ACE header)";
    const std::uint64_t page = head[kVersionAt] == 0 ? 2048 : 4096;
    if (size % page != 0 || size < kFirstDataPages * page)
        return "the file is damaged or cut short (" + std::to_string(size) +
               " bytes is not a whole number of at least " + std::to_string(kFirstDataPages) +
               " pages of " + std::to_string(page) + " bytes)";
    return std::nullopt;
}

std::optional<std::string> accessFileProblem(const std::string& path) {
    auto named = [&path](const std::string& why) {
        return "The Access file \"" + path + "\" cannot be opened: " + why + ".";
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return named(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return named(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return named("it is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return named(std::strerror(errno ? errno : EACCES));
    std::string head(64, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (auto why = accessHeaderProblem(head, std::uint64_t(info.st_size))) return named(*why);
    return std::nullopt;
}

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    m_captured = ::memfd_create("kelvo-driver-messages", MFD_CLOEXEC);
    if (m_captured < 0) return;
    m_saved = ::dup(STDERR_FILENO);
    if (m_saved < 0 || ::dup2(m_captured, STDERR_FILENO) < 0) {
        if (m_saved >= 0) ::close(m_saved);
        ::close(m_captured);
        m_saved = m_captured = -1;
    }
}

StderrCapture::~StderrCapture() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::close(m_captured);
}

std::string StderrCapture::firstLine() {
    if (m_saved < 0) return {};
    std::fflush(stderr);
    // The first line with more than blanks in it that is no warning, from the first 4 KiB.
    std::string text(4096, '\0');
    const ssize_t n = ::pread(m_captured, text.data(), text.size(), 0);
    text.resize(n > 0 ? std::size_t(n) : 0);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        // libmdb's "Warning: ..." lines tell what it leaves unconverted (a column type it does
        // not know, a memo of a wrong length), not that the file cannot be read.
        if (first != std::string::npos && line.compare(first, 8, "Warning:") != 0)
            return line.substr(first);
    }
    return {};
}

Utf8Characters::Utf8Characters() {
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    m_saved = now ? now : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) m_saved.clear(); // none such: left as it was
}

Utf8Characters::~Utf8Characters() {
    if (!m_saved.empty()) std::setlocale(LC_CTYPE, m_saved.c_str());
}

} // namespace dbprov::odbc
