// The whole-or-nothing save over QSaveFile (see save_file.h). QSaveFile alone is not enough:
// its commit() renames even when flushing its last buffered bytes failed, and a write the disk
// takes only in part returns the part without a reason. The file is therefore opened unbuffered,
// every write is carried on until all bytes are in or the system refuses with its reason, and
// the flush and the sync are checked before the rename.
#include "platform/fw/save_file.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// As many links as the system itself follows before it says the chain loops.
constexpr int kMostLinksFollowed = 40;

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

std::string readLink(const std::string& path, std::string* why) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) {
        *why = std::strerror(errno);
        return {};
    }
    text.resize(std::size_t(n));
    return text;
}

// A sync the file system cannot do (some special and network file systems) is no failure.
bool syncFailed(int fd) {
    if (::fsync(fd) == 0) return false;
    return errno != EINVAL && errno != ENOTSUP && errno != EROFS;
}

} // namespace

struct SaveFile::File {
    QSaveFile out;
};

SaveFile::SaveFile() = default;

SaveFile::~SaveFile() {
    Cancel();
}

std::string SaveTargetOf(const std::string& path, std::string* why) {
    std::string current = path;
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        struct stat st {};
        // A path that does not exist yet (or cannot be looked at) is opened as it is: the open
        // says why when it cannot be written.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        const std::string link = readLink(current, why);
        if (link.empty()) return {};
        current = link.front() == '/' ? link : folderOf(current) + link;
    }
    *why = std::strerror(ELOOP);
    return {};
}

bool SaveFile::Open(const std::string& path) {
    Cancel();
    m_error.clear();
    std::string why;
    m_target = SaveTargetOf(path, &why);
    if (m_target.empty()) return fail(why);
    m_file = std::make_unique<File>();
    m_file->out.setFileName(QString::fromStdString(m_target));
    // Never written in place: a failure part way must not leave half a file.
    m_file->out.setDirectWriteFallback(false);
    if (!m_file->out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const std::string reason = m_file->out.errorString().toStdString();
        m_file.reset();
        return fail(reason);
    }
    return true;
}

bool SaveFile::IsOpen() const {
    return m_file && m_file->out.isOpen();
}

int SaveFile::Handle() const {
    return IsOpen() ? m_file->out.handle() : -1;
}

bool SaveFile::fail(std::string reason) {
    if (m_error.empty()) m_error = reason.empty() ? std::string(std::strerror(EIO)) : reason;
    while (!m_error.empty() && m_error.back() == '.')
        m_error.pop_back();
    Cancel();
    return false;
}

bool SaveFile::Write(const void* data, std::size_t n) {
    if (!m_error.empty()) return false;
    if (!IsOpen()) return fail("the file is not open");
    const char* at = static_cast<const char*>(data);
    while (n > 0) {
        // A disk that takes only part of the bytes says why on the write of the rest.
        const qint64 done = m_file->out.write(at, qint64(n));
        if (done <= 0) return fail(m_file->out.errorString().toStdString());
        at += done;
        n -= std::size_t(done);
    }
    return true;
}

bool SaveFile::Commit() {
    if (!m_error.empty()) return false;
    if (!IsOpen()) return fail("the file is not open");
    if (!m_file->out.flush()) return fail(m_file->out.errorString().toStdString());
    if (syncFailed(m_file->out.handle())) return fail(std::strerror(errno));
    if (!m_file->out.commit()) {
        const std::string reason = m_file->out.errorString().toStdString();
        m_file.reset();
        return fail(reason);
    }
    m_file.reset();
    return true;
}

void SaveFile::Cancel() {
    if (!m_file) return;
    if (m_file->out.isOpen()) m_file->out.cancelWriting();
    m_file.reset();
}

bool SaveFileBytes(const std::string& path, std::string_view bytes, std::string* why) {
    SaveFile file;
    if (file.Open(path) && file.Write(bytes) && file.Commit()) return true;
    if (why) *why = file.Error();
    return false;
}

} // namespace fw
