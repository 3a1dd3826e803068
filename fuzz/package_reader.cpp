// Fuzz target for the package reader: outside bytes as a package file, read through the header
// reader, the member scan and the member expansion in memory, then as a file through
// ReadPackageHeader and UnpackPackage into a scratch folder that is emptied after every run and
// removed at exit.
#include "package/block_stream.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "platform/fw/message_box.h"

#include <QBuffer>
#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The scratch folder of this process; it goes, with the last input file, when the fuzzer exits.
struct ScratchFolder {
    const fs::path path =
        fs::temp_directory_path() / ("kelvo-fuzz-pkg-" + std::to_string(getpid()));
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::package;
    static fw::ScopedMessageBoxHook quiet([](const fw::MessageBoxRequest&) { return IDOK; });
    static const ScratchFolder folder;
    const fs::path& scratch = folder.path;

    {
        QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        PackageHeader header;
        if (ReadPackageHeaderList(buffer, header)) {
            const qint64 members = buffer.pos();
            DeviceStream stream(buffer);
            std::vector<std::uint64_t> sizes;
            ScanBlocks(stream, sizes);
            buffer.seek(members);
            for (std::size_t i = 0; i < header.names.size() && i < 8; ++i) {
                MemoryStream out;
                if (CompressStream(out, stream, kStreamExpand, -1, false) < 0)
                    break;
            }
        }
    }

    fs::create_directories(scratch / "out");
    const fs::path file = scratch / "in.qvp";
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> names;
    std::string startup, password;
    std::uint32_t checksum;
    std::uint64_t total;
    ReadPackageHeader(file.string(), names, startup, password, checksum, total);
    UnpackPackage(file.string(), (scratch / "out").string());
    // Nothing may appear outside the output folder but the input itself.
    for (const auto& entry : fs::directory_iterator(scratch))
        if (entry.path() != file && entry.path() != scratch / "out")
            __builtin_trap();
    fs::remove_all(scratch / "out");
    return 0;
}
