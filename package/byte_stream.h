// Byte streams that report their position, for the member framing and the package reader and
// writer: a file (read, or written through a temporary file that is renamed into place on
// commit) and a memory stream for tests and the fuzz targets. Called only by package/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFile;
class QIODevice;

namespace kv::package {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to n bytes; returns how many were read (fewer only at the end or on an error).
    virtual std::size_t read(void* buffer, std::size_t n) = 0;
    virtual bool write(const void* buffer, std::size_t n) = 0;
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;

    bool readExact(void* buffer, std::size_t n) { return read(buffer, n) == n; }
    std::optional<std::uint16_t> readU16();
    std::optional<std::uint32_t> readU32();
    bool writeU16(std::uint16_t v);
    bool writeU32(std::uint32_t v);
};

// An in-memory stream; reads past the end read nothing, writes past the end extend it.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::size_t read(void* buffer, std::size_t n) override;
    bool write(const void* buffer, std::size_t n) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return m_pos; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// A stream over a Qt device the caller owns and has opened; the stream and the device share one
// position, so the header reader (which works on the device) and the member framing can take
// turns on the same file.
class DeviceStream : public ByteStream {
public:
    explicit DeviceStream(QIODevice& device) : m_device(device) {}
    std::size_t read(void* buffer, std::size_t n) override;
    bool write(const void* buffer, std::size_t n) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override;
    QIODevice& device() { return m_device; }

private:
    QIODevice& m_device;
};

// A regular file opened for reading.
class FileReader : public DeviceStream {
public:
    // Null when the path is not a regular file that can be opened.
    static std::unique_ptr<FileReader> open(const std::string& path);
    ~FileReader() override;
    bool write(const void*, std::size_t) override { return false; }
    std::uint64_t size() const;

private:
    explicit FileReader(std::unique_ptr<QFile> file);
    std::unique_ptr<QFile> m_file;
};

// Writes a new file beside its target and renames it over the target on commit(), so an existing
// file is replaced only by a complete one. Without commit() the temporary file is removed.
class FileWriter : public ByteStream {
public:
    // Null (with the system's reason in *why) when the temporary file cannot be created in the
    // target's folder. A target that is a symbolic link is written through to the link's end.
    static std::unique_ptr<FileWriter> create(const std::string& targetPath,
                                              std::string* why = nullptr);
    ~FileWriter() override;
    std::size_t read(void*, std::size_t) override { return 0; }
    bool write(const void* buffer, std::size_t n) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override;
    // Flushes, closes and renames into place; false (and nothing renamed) on any error.
    bool commit();
    // Drops the temporary file now, without renaming anything into place.
    void discard();
    // A write has failed (as opposed to the data that was to be written running short).
    bool writeFailed() const { return m_failed; }
    // The system's reason for the first failed write or commit, without a full stop.
    const std::string& error() const { return m_error; }

private:
    FileWriter(std::FILE* file, std::string temp, std::string target)
        : m_file(file), m_temp(std::move(temp)), m_target(std::move(target)) {}
    std::FILE* m_file;
    std::string m_temp;
    std::string m_target;
    bool m_failed = false;
    std::string m_error;
};

} // namespace kv::package
