// The archive over QFile, the program's save file, a borrowed QIODevice or memory (see
// archive.h). Storing to a path goes through fw::SaveFile: the bytes land in a temporary file
// that Close() renames over the target only when every byte was written, flushed and synced.
#include "platform/fw/archive.h"

#include "platform/com/bstr.h"
#include "platform/fw/save_file.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/stat.h>

struct CArchive::Files {
    QFile in;
    fw::SaveFile out;
};

CArchiveException::CArchiveException(Cause cause, std::string message, std::string fileName)
    : m_cause(cause), m_strMessage(std::move(message)), m_strFileName(std::move(fileName)) {
    if (m_strMessage.empty()) m_strMessage = "Archive error";
}

CArchive::CArchive(Mode mode) : mode_(mode) {}

CArchive::CArchive(const std::string& path, Mode mode, std::size_t bufSize)
    : mode_(mode), path_(path), files_(std::make_unique<Files>()),
      bufSize_(bufSize ? bufSize : 4096) {
    QString name = QString::fromStdString(path);
    bool ok;
    if (mode == load) {
        // A pipe, a device or a socket would hold the open (and the program) until someone
        // writes to it: only a regular file is opened.
        if (const std::string why = NotARegularFile(path); !why.empty())
            fail(CArchiveException::genericException, why);
        files_->in.setFileName(name);
        ok = files_->in.open(QIODevice::ReadOnly);
        device_ = &files_->in;
    } else {
        ok = files_->out.Open(path);
    }
    if (!ok)
        fail(CArchiveException::genericException,
             mode == load ? "Could not open: " + path + "."
                          : "Could not save " + path + ": " + files_->out.Error() + ".");
    buffer_.resize(bufSize_);
}

CArchive::CArchive(QIODevice& device, Mode mode, std::size_t bufSize)
    : mode_(mode), device_(&device), bufSize_(bufSize ? bufSize : 4096) {
    if (QFile* f = qobject_cast<QFile*>(&device)) path_ = f->fileName().toStdString();
    deviceStart_ = std::uint64_t(device.pos());
    buffer_.resize(bufSize_);
}

CArchive CArchive::memoryStore() {
    CArchive ar(store);
    ar.isMemory_ = true;
    return ar;
}

CArchive CArchive::memoryLoad(std::string bytes) {
    CArchive ar(load);
    ar.isMemory_ = true;
    ar.memory_ = std::move(bytes);
    return ar;
}

CArchive::CArchive(CArchive&& other) noexcept
    : mode_(other.mode_), path_(std::move(other.path_)), files_(std::move(other.files_)),
      device_(other.device_), isMemory_(other.isMemory_), closed_(other.closed_),
      bufSize_(other.bufSize_), deviceStart_(other.deviceStart_), written_(other.written_) {
    // The read pointers point into the other's storage: carry them over as offsets.
    const char* base = other.isMemory_ ? other.memory_.data() : other.buffer_.data();
    std::ptrdiff_t curOff = other.cur_ ? other.cur_ - base : -1;
    std::ptrdiff_t endOff = other.end_ ? other.end_ - base : -1;
    memory_ = std::move(other.memory_);
    buffer_ = std::move(other.buffer_);
    const char* newBase = isMemory_ ? memory_.data() : buffer_.data();
    cur_ = curOff >= 0 ? newBase + curOff : nullptr;
    end_ = endOff >= 0 ? newBase + endOff : nullptr;
    other.device_ = nullptr;
    other.closed_ = true;
    other.cur_ = other.end_ = nullptr;
}

CArchive::~CArchive() {
    if (closed_) return;
    if (mode_ == store && files_) files_->out.Cancel(); // keep the old file
    if (mode_ == store && !files_ && device_) {
        try {
            flushBuffer();
        } catch (...) {
            // A borrowed device keeps whatever could be written; nothing may escape here.
        }
    }
    if (mode_ == load && device_ && !files_ && !device_->isSequential())
        device_->seek(qint64(device_->pos() - (end_ - cur_)));
}

void CArchive::fail(CArchiveException::Cause cause, std::string message) const {
    throw CArchiveException(cause, std::move(message), path_);
}

std::uint64_t CArchive::GetLength() const {
    if (isMemory_) return memory_.size();
    if (mode_ == store) return written_;
    return device_ ? std::uint64_t(device_->size()) : 0;
}

bool CArchive::fill() {
    if (mode_ != load) fail(CArchiveException::writeOnly, "Archive is not loading.");
    if (isMemory_) {
        if (cur_) return false; // the whole memory was handed out on the first fill
        cur_ = memory_.data();
        end_ = cur_ + memory_.size();
        return cur_ != end_;
    }
    if (!device_) return false;
    qint64 n = device_->read(buffer_.data(), qint64(buffer_.size()));
    if (n < 0) fail(CArchiveException::genericException, "Read error.");
    cur_ = buffer_.data();
    end_ = cur_ + n;
    return n > 0;
}

std::size_t CArchive::Read(void* data, std::size_t n) {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < n) {
        if (cur_ == end_ && !fill()) break;
        std::size_t take = std::min(n - done, std::size_t(end_ - cur_));
        std::memcpy(out + done, cur_, take);
        cur_ += take;
        done += take;
    }
    return done;
}

void CArchive::readExact(void* data, std::size_t n) {
    if (Read(data, n) != n) fail(CArchiveException::endOfFile, "Unexpected end of file.");
}

void CArchive::Write(const void* data, std::size_t n) {
    if (mode_ != store) fail(CArchiveException::readOnly, "Archive is not storing.");
    if (closed_) fail(CArchiveException::genericException, "Archive is closed.");
    written_ += n;
    if (isMemory_) {
        memory_.append(static_cast<const char*>(data), n);
        return;
    }
    auto* in = static_cast<const char*>(data);
    std::size_t used = std::size_t(cur_ ? cur_ - buffer_.data() : 0);
    if (used + n > buffer_.size()) {
        flushBuffer();
        used = 0;
        if (n >= buffer_.size()) {
            writeOut(in, n);
            return;
        }
    }
    std::memcpy(buffer_.data() + used, in, n);
    cur_ = buffer_.data() + used + n;
}

void CArchive::flushBuffer() {
    if (isMemory_ || (!device_ && !files_) || !cur_) return;
    const std::size_t n = std::size_t(cur_ - buffer_.data());
    cur_ = buffer_.data();
    if (n > 0) writeOut(buffer_.data(), n);
}

void CArchive::writeOut(const char* data, std::size_t n) {
    if (files_) {
        if (!files_->out.Write(data, n)) failWrite(files_->out.Error());
        return;
    }
    // A device may take part of the bytes at a time; the rest is offered until it refuses.
    while (n > 0) {
        const qint64 done = device_->write(data, qint64(n));
        if (done <= 0) failWrite(device_->errorString().toStdString());
        data += done;
        n -= std::size_t(done);
    }
}

// A write that was refused (a full disk, a file-size limit): the file and the system's reason.
void CArchive::failWrite(const std::string& why) {
    if (path_.empty()) fail(CArchiveException::genericException, "Write error: " + why + ".");
    fail(CArchiveException::genericException, "Could not save " + path_ + ": " + why + ".");
}

void CArchive::WriteString(std::string_view text) {
    Write(text.data(), text.size());
}

void CArchive::WriteLine(std::string_view text) {
    Write(text.data(), text.size());
    Write("\r\n", 2);
}

bool CArchive::ReadString(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        std::string_view avail = Peek();
        if (avail.empty()) break;
        any = true;
        const void* lf = std::memchr(avail.data(), '\n', avail.size());
        std::size_t take =
            lf ? std::size_t(static_cast<const char*>(lf) - avail.data()) : avail.size();
        line.append(avail.data(), take);
        Skip(lf ? take + 1 : take);
        if (lf) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void CArchive::Flush() {
    if (mode_ == store) flushBuffer();
}

void CArchive::Close() {
    if (closed_) return;
    if (mode_ == store) {
        try {
            flushBuffer();
        } catch (...) {
            Abort();
            throw;
        }
        closed_ = true;
        if (files_ && !files_->out.Commit()) failWrite(files_->out.Error());
        return;
    }
    closed_ = true;
    if (device_ && !files_ && !device_->isSequential() && cur_)
        device_->seek(qint64(device_->pos() - (end_ - cur_)));
    cur_ = end_ = nullptr;
    if (files_) files_->in.close();
}

bool CArchive::RestrictToOwner() {
    // The bytes being written are the owner's alone before any of them reach the disk.
    return mode_ == store && files_ && files_->out.IsOpen() &&
           ::fchmod(files_->out.Handle(), S_IRUSR | S_IWUSR) == 0;
}

std::string SpecialFileKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return S_ISDIR(st.st_mode)                          ? std::string(kFolderKind)
           : S_ISFIFO(st.st_mode)                       ? "a named pipe"
           : S_ISSOCK(st.st_mode)                       ? "a socket"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                        : "a special file";
}

std::string NotARegularFile(const std::string& path) {
    const std::string kind = SpecialFileKind(path);
    return kind.empty() ? kind : path + " is " + kind + ", not a file that can be opened.";
}

void CArchive::Abort() {
    if (closed_) return;
    closed_ = true;
    if (mode_ == store && files_) files_->out.Cancel();
    cur_ = end_ = nullptr;
}

CArchive& CArchive::operator>>(bool& v) {
    std::uint8_t b;
    readExact(&b, 1);
    v = b != 0;
    return *this;
}

CArchive& CArchive::operator<<(std::string_view text) {
    std::uint64_t n = text.size();
    if (n < 0xFF) {
        *this << std::uint8_t(n);
    } else if (n < 0xFFFE) {
        *this << std::uint8_t(0xFF) << std::uint16_t(n);
    } else {
        if (n > 0xFFFFFFFFu) fail(CArchiveException::genericException, "String too long.");
        *this << std::uint8_t(0xFF) << std::uint16_t(0xFFFF) << std::uint32_t(n);
    }
    Write(text.data(), text.size());
    return *this;
}

std::uint64_t CArchive::readLength(bool& wide) {
    std::uint8_t b;
    *this >> b;
    if (b < 0xFF) return b;
    std::uint16_t w;
    *this >> w;
    if (w == 0xFFFE) {
        wide = true;
        return readLength(wide);
    }
    if (w < 0xFFFF) return w;
    std::uint32_t d;
    *this >> d;
    return d;
}

CArchive& CArchive::operator>>(std::string& text) {
    bool wide = false;
    std::uint64_t n = readLength(wide);
    std::uint64_t bytes = wide ? n * 2 : n;
    // Never allocate what a prefix asks for beyond what the stream can still hold.
    std::uint64_t total = GetLength();
    if (bytes > total) fail(CArchiveException::endOfFile, "String runs past the end of the file.");
    std::string raw(std::size_t(bytes), '\0');
    readExact(raw.data(), raw.size());
    if (!wide) {
        text = std::move(raw);
    } else {
        std::u16string units(std::size_t(n), u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = char16_t(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8));
        text = com::Utf16ToUtf8(units);
    }
    return *this;
}

void CArchive::WriteCount(std::uint32_t count) {
    if (count < 0xFFFF) {
        *this << std::uint16_t(count);
    } else {
        *this << std::uint16_t(0xFFFF) << count;
    }
}

std::uint32_t CArchive::ReadCount() {
    std::uint16_t w;
    *this >> w;
    if (w != 0xFFFF) return w;
    std::uint32_t d;
    *this >> d;
    return d;
}
