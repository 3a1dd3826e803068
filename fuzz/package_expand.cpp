// Fuzz target for the block expander and the member framing: outside bytes as one block stream
// (up to the block limit), as a member and as a run of members to scan; and the same bytes
// compressed at every level must expand back unchanged.
#include "package/block_compressor.h"
#include "package/block_stream.h"

#include <cstdlib>
#include <vector>

namespace {

// The block layer on its own: the bytes as one block stream, and compressed at every level. A
// block holds at most kMaxBlock bytes, so longer inputs go only through the member framing.
void fuzzOneBlock(const std::uint8_t* data, std::size_t size) {
    using namespace kv::package;
    std::vector<std::uint8_t> work(kMaxCompressWork);

    // Exactly-sized heap buffers, so that any overrun is seen by the sanitizer. The output limit
    // comes from the first two bytes and runs up to one past the largest block.
    const std::size_t limit = size >= 2 ? (data[0] | data[1] << 8) % (kMaxBlock + 2) : 0;
    {
        std::vector<std::uint8_t> in(data, data + size);
        std::vector<std::uint8_t> out(limit);
        std::uint16_t r = ExpandBlock(out.data(), limit, in.data(), in.size(), work.data(), 5120);
        if (!isBlockError(r) && r > limit) std::abort();
    }
    for (int level = 1; level <= 3; ++level) {
        std::vector<std::uint8_t> in(data, data + size);
        std::vector<std::uint8_t> out(size + kCompressSlack);
        const std::size_t workSize = kMinCompressWork + (size % 3) * 16000;
        std::uint16_t r =
            CompressBlock(level, out.data(), size, in.data(), size, work.data(), workSize);
        if (r > size) std::abort();
        if (r == size) continue;
        std::vector<std::uint8_t> back(size);
        std::vector<std::uint8_t> stream(out.begin(), out.begin() + r);
        if (ExpandBlock(back.data(), size, stream.data(), r, work.data(), 5120) != size ||
            back != in)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::package;
    if (size <= kMaxBlock) fuzzOneBlock(data, size);
    MemoryStream in(std::vector<std::uint8_t>(data, data + size)), out;
    CompressStream(out, in, kStreamExpand, -1, false);
    MemoryStream scan(std::vector<std::uint8_t>(data, data + size));
    std::vector<std::uint64_t> sizes;
    ScanBlocks(scan, sizes);
    return 0;
}
