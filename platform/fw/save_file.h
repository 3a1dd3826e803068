// A file saved whole or not at all. The bytes go to a temporary file beside the target; Commit
// renames it into place only after every byte was written, flushed and synced, and any failure
// on the way keeps the old file byte for byte and leaves the system's reason ("No space left on
// device") in Error(). Every writer of a file the program saves goes through it, so that no
// buffered byte can fail after the rename was decided.
// A target that is a symbolic link is written through: the end of the link's chain gets the
// bytes and the link stays a link; a chain that loops is refused with the system's reason.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace fw {

class KV_EXPORT SaveFile {
public:
    SaveFile();
    ~SaveFile(); // an uncommitted file is abandoned: the target stays as it was
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Starts the temporary file for path (UTF-8). False with Error() set when it cannot be had.
    bool Open(const std::string& path);
    // All n bytes or false with Error() set; after a failure every further write fails too.
    bool Write(const void* data, std::size_t n);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes, syncs and renames into place. False with Error() set, the target untouched.
    bool Commit();
    void Cancel(); // abandons the temporary file
    bool IsOpen() const;
    int Handle() const; // the temporary file's descriptor while open, else -1

    // The system's reason for the first failure, without a final full stop; empty when none.
    const std::string& Error() const { return m_error; }
    // The file the bytes replace: the path given, or the end of its chain of links.
    const std::string& Target() const { return m_target; }

private:
    bool fail(std::string reason);

    struct File;
    std::unique_ptr<File> m_file;
    std::string m_target;
    std::string m_error;
};

// The file a save to path replaces: path itself, or the end of the chain of symbolic links it
// starts (a relative link is read from its own folder). Empty with the reason in *why when the
// chain loops or a link cannot be read.
KV_EXPORT std::string SaveTargetOf(const std::string& path, std::string* why);

// The bytes saved as the whole file at path; false with the system's reason in *why.
KV_EXPORT bool SaveFileBytes(const std::string& path, std::string_view bytes, std::string* why);

} // namespace fw
