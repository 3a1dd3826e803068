// A small disk of its own for a test: a tmpfs mounted on a fresh folder (the tests run as root),
// which Fill() takes up to its last byte so that the next write fails as on a full disk, and
// Free() gives back. Unmounted when the test ends. Mounted() is false where the system refuses
// the mount; the test then skips.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace testdisk {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        char folder[] = "/tmp/kelvo-small-disk-XXXXXX";
        if (!::mkdtemp(folder)) return;
        m_root = folder;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        m_mounted = ::mount("tmpfs", m_root.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_root.c_str(), MNT_DETACH);
        if (!m_root.empty()) ::rmdir(m_root.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    // Writes a filler file until the disk takes no further byte.
    void Fill() {
        std::FILE* f = std::fopen(Path(".filler").c_str(), "wb");
        if (!f) return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::vector<char> block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        while (std::fwrite(block.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    void Free() { ::unlink(Path(".filler").c_str()); }

private:
    std::string m_root;
    bool m_mounted = false;
};

} // namespace testdisk
