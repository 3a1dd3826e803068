// The archive: a buffered byte stream over a file, an open device or memory, either storing or
// loading, with CR LF line writing, line reading, little-endian typed values and the
// length-prefixed string form. Documents, value chains and lists serialise through it.
// A storing file archive writes a temporary file that Close() renames into place, so a failed
// or abandoned save leaves the previous file as it was. Failures throw CArchiveException.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

class KV_EXPORT CArchiveException : public std::exception {
public:
    enum Cause {
        none,
        genericException, // also a failed audit and a failed parse
        readOnly,
        endOfFile,
        writeOnly,
        badIndex, // the file is not of the kind the reader expects
        badClass,
        badSchema, // the file comes from a newer or incompatible version
        bufferFull,
        userCancel,
    };
    static constexpr Cause badKind = badIndex;
    static constexpr Cause newerVersion = badSchema;
    static constexpr Cause failedAudit = genericException;

    explicit CArchiveException(Cause cause = genericException, std::string message = {},
                               std::string fileName = {});
    const char* what() const noexcept override { return m_strMessage.c_str(); }

    Cause m_cause;
    std::string m_strMessage;
    std::string m_strFileName;
};

class KV_EXPORT CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // The file at path (UTF-8). Throws CArchiveException when it cannot be opened.
    CArchive(const std::string& path, Mode mode, std::size_t bufSize = 4096);
    // An open device that the caller owns and positions. Closing a loading archive puts the
    // device back at the first byte the archive did not consume.
    CArchive(QIODevice& device, Mode mode, std::size_t bufSize = 4096);
    // A storing archive into memory (see memoryData), or a loading archive over a copy of bytes.
    static CArchive memoryStore();
    static CArchive memoryLoad(std::string bytes);

    CArchive(CArchive&&) noexcept;
    CArchive& operator=(CArchive&&) = delete;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // An archive destroyed without Close() is abandoned: a storing file archive leaves the
    // target untouched.
    ~CArchive();

    bool IsStoring() const { return mode_ == store; }
    bool IsLoading() const { return mode_ == load; }
    const std::string& GetFilePath() const { return path_; }
    // Bytes of the whole file or memory stream (stored so far, when storing).
    std::uint64_t GetLength() const;

    void Write(const void* data, std::size_t n);
    std::size_t Read(void* data, std::size_t n); // fewer at the end of the stream
    void WriteString(std::string_view text);     // the bytes as they are
    void WriteLine(std::string_view text);       // the text and CR LF
    // One line without its CR LF or LF; false at the end of the stream with nothing read.
    bool ReadString(std::string& line);

    // Buffered access for line readers: the unread bytes at hand (refilled when none are left;
    // empty at the end of the stream), and consuming n of them.
    std::string_view Peek() {
        if (cur_ == end_ && !fill()) return {};
        return {cur_, std::size_t(end_ - cur_)};
    }
    void Skip(std::size_t n) { cur_ += n; }

    void Flush();
    // Finishes the archive: storing writes what is buffered and, for a file, renames the
    // temporary file into place (a failure throws and leaves the old file).
    void Close();
    void Abort(); // discards without writing anything further
    // Storing to a path: the file is made readable and writable by its owner only (it holds a
    // secret). False when that could not be done.
    bool RestrictToOwner();

    // The bytes of a memory archive.
    const std::string& memoryData() const { return memory_; }

    CArchive& operator<<(bool v) { return put<std::uint8_t>(v ? 1 : 0); }
    CArchive& operator<<(char v) { return put(v); }
    CArchive& operator<<(std::int8_t v) { return put(v); }
    CArchive& operator<<(std::uint8_t v) { return put(v); }
    CArchive& operator<<(std::int16_t v) { return put(v); }
    CArchive& operator<<(std::uint16_t v) { return put(v); }
    CArchive& operator<<(std::int32_t v) { return put(v); }
    CArchive& operator<<(std::uint32_t v) { return put(v); }
    CArchive& operator<<(long v) { return put<std::int64_t>(v); }
    CArchive& operator<<(unsigned long v) { return put<std::uint64_t>(v); }
    CArchive& operator<<(long long v) { return put<std::int64_t>(v); }
    CArchive& operator<<(unsigned long long v) { return put<std::uint64_t>(v); }
    CArchive& operator<<(float v) { return put(v); }
    CArchive& operator<<(double v) { return put(v); }
    // A narrow string: length prefix (1, 3 or 7 bytes), then the bytes without terminator.
    CArchive& operator<<(std::string_view text);
    CArchive& operator<<(const std::string& text) { return *this << std::string_view(text); }
    CArchive& operator<<(const char* text) { return *this << std::string_view(text ? text : ""); }

    CArchive& operator>>(bool& v);
    CArchive& operator>>(char& v) { return get(v); }
    CArchive& operator>>(std::int8_t& v) { return get(v); }
    CArchive& operator>>(std::uint8_t& v) { return get(v); }
    CArchive& operator>>(std::int16_t& v) { return get(v); }
    CArchive& operator>>(std::uint16_t& v) { return get(v); }
    CArchive& operator>>(std::int32_t& v) { return get(v); }
    CArchive& operator>>(std::uint32_t& v) { return get(v); }
    CArchive& operator>>(long& v) { return get64(v); }
    CArchive& operator>>(unsigned long& v) { return get64(v); }
    CArchive& operator>>(long long& v) { return get64(v); }
    CArchive& operator>>(unsigned long long& v) { return get64(v); }
    CArchive& operator>>(float& v) { return get(v); }
    CArchive& operator>>(double& v) { return get(v); }
    // A narrow or wide (UTF-16, converted to UTF-8) string; a prefix past the end throws.
    CArchive& operator>>(std::string& text);

    // Element counts as the framework's collections store them (16 bits, or 0xFFFF and 32).
    void WriteCount(std::uint32_t count);
    std::uint32_t ReadCount();

    // Throws the archive's exception with this archive's file name.
    [[noreturn]] void fail(CArchiveException::Cause cause, std::string message) const;

private:
    CArchive(Mode mode);
    bool fill();
    void flushBuffer();
    void writeOut(const char* data, std::size_t n);
    [[noreturn]] void failWrite(const std::string& why);
    void readExact(void* data, std::size_t n);
    std::uint64_t readLength(bool& wide);

    template <class T> CArchive& put(T v) {
        Write(&v, sizeof v); // little endian on every supported target
        return *this;
    }
    template <class T> CArchive& get(T& v) {
        readExact(&v, sizeof v);
        return *this;
    }
    template <class T> CArchive& get64(T& v) {
        std::uint64_t raw;
        readExact(&raw, sizeof raw);
        v = static_cast<T>(raw);
        return *this;
    }

    struct Files;
    Mode mode_;
    std::string path_;
    std::unique_ptr<Files> files_; // the owned file or temporary file
    QIODevice* device_ = nullptr;  // what the bytes go to or come from; null for memory
    bool isMemory_ = false;
    bool closed_ = false;
    std::string memory_;
    std::vector<char> buffer_;
    std::size_t bufSize_ = 4096;
    const char* cur_ = nullptr; // loading: next unread byte
    const char* end_ = nullptr;
    std::uint64_t deviceStart_ = 0;
    std::uint64_t written_ = 0;
};

// Empty for a regular file or a path that does not exist; otherwise why it is not opened as a
// file ("<path> is a named pipe, not a file that can be opened."). Opening a pipe or a device
// waits until someone writes to it, so every open of a document's file asks first.
KV_EXPORT std::string NotARegularFile(const std::string& path);
// What a path that exists but is no regular file is ("a folder", "a named pipe", "a socket",
// "a device", "a special file"); empty for a regular file or a path that does not exist.
KV_EXPORT std::string SpecialFileKind(const std::string& path);
inline constexpr std::string_view kFolderKind = "a folder";
