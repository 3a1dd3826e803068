// Byte streams of the package module (see byte_stream.h): little-endian integer helpers, the
// memory stream, and the file reader and temporary-then-rename file writer on stdio.
#include "package/byte_stream.h"

#include "platform/fw/save_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::package {

std::optional<std::uint16_t> ByteStream::readU16() {
    std::uint8_t b[2];
    if (!readExact(b, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::optional<std::uint32_t> ByteStream::readU32() {
    std::uint8_t b[4];
    if (!readExact(b, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

bool ByteStream::writeU16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return write(b, 2);
}

bool ByteStream::writeU32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    return write(b, 4);
}

std::size_t MemoryStream::read(void* buffer, std::size_t n) {
    if (n == 0 || m_pos >= m_bytes.size()) return 0;
    const std::size_t got = std::min(n, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, got);
    m_pos += got;
    return got;
}

bool MemoryStream::write(const void* buffer, std::size_t n) {
    if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
    if (n > 0) std::memcpy(m_bytes.data() + m_pos, buffer, n);
    m_pos += n;
    return true;
}

bool MemoryStream::seek(std::uint64_t position) {
    // Positions far past the data are refused rather than allocated by a later write.
    if (position > m_bytes.size() + (std::uint64_t{1} << 32)) return false;
    m_pos = static_cast<std::size_t>(position);
    return true;
}

std::size_t DeviceStream::read(void* buffer, std::size_t n) {
    if (n == 0) return 0;
    const qint64 got = m_device.read(static_cast<char*>(buffer), static_cast<qint64>(n));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

bool DeviceStream::write(const void* buffer, std::size_t n) {
    return n == 0 || m_device.write(static_cast<const char*>(buffer), static_cast<qint64>(n)) ==
                         static_cast<qint64>(n);
}

bool DeviceStream::seek(std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // A reading stream has nothing past its end: a damaged size that points there fails here,
    // quietly, instead of through the device's warning.
    if (!m_device.isWritable() && position > static_cast<std::uint64_t>(m_device.size()))
        return false;
    return m_device.seek(static_cast<qint64>(position));
}

std::uint64_t DeviceStream::position() const {
    return static_cast<std::uint64_t>(m_device.pos());
}

FileReader::FileReader(std::unique_ptr<QFile> file)
    : DeviceStream(*file), m_file(std::move(file)) {}

FileReader::~FileReader() = default;

std::unique_ptr<FileReader> FileReader::open(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    return std::unique_ptr<FileReader>(new FileReader(std::move(file)));
}

std::uint64_t FileReader::size() const {
    return static_cast<std::uint64_t>(m_file->size());
}

std::unique_ptr<FileWriter> FileWriter::create(const std::string& path, std::string* why) {
    std::string reason;
    const std::string targetPath = fw::SaveTargetOf(path, &reason);
    const auto refuse = [&](std::string text) -> std::unique_ptr<FileWriter> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (targetPath.empty()) return refuse(reason);
    const auto slash = targetPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    if (name.empty()) return refuse(std::strerror(EISDIR));
    // The temporary name must itself be a valid file name: a long target name is shortened.
    std::string temp = folder + "." + name.substr(0, 200) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return refuse(std::strerror(errno));
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const std::string text = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return refuse(text);
    }
    // mkstemp makes the file private; give it the mode a newly created file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return std::unique_ptr<FileWriter>(new FileWriter(f, std::move(temp), targetPath));
}

FileWriter::~FileWriter() {
    discard();
}

void FileWriter::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        ::unlink(m_temp.c_str());
    }
}

bool FileWriter::write(const void* buffer, std::size_t n) {
    if (!m_file || m_failed) return false;
    if (n > 0 && std::fwrite(buffer, 1, n, m_file) != n) {
        m_failed = true;
        m_error = std::strerror(errno);
    }
    return !m_failed;
}

bool FileWriter::seek(std::uint64_t position) {
    if (!m_file || m_failed || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // A seek writes out what is buffered first: a full disk may refuse it here.
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0) return true;
    m_failed = true;
    m_error = std::strerror(errno);
    return false;
}

std::uint64_t FileWriter::position() const {
    if (!m_file) return 0;
    const off_t at = ftello(m_file);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool FileWriter::commit() {
    if (!m_file) return false;
    // Every buffered byte must reach the disk before the rename is decided: a full disk often
    // refuses only the last flush.
    const auto noteFailure = [this] {
        if (m_error.empty()) m_error = std::strerror(errno);
        return false;
    };
    bool ok = !m_failed && (std::fflush(m_file) == 0 || noteFailure()) &&
              (fsync(fileno(m_file)) == 0 || errno == EINVAL || noteFailure());
    ok = (std::fclose(m_file) == 0 || noteFailure()) && ok;
    m_file = nullptr;
    if (ok && (std::rename(m_temp.c_str(), m_target.c_str()) == 0 || noteFailure())) return true;
    ::unlink(m_temp.c_str());
    return false;
}

} // namespace kv::package
