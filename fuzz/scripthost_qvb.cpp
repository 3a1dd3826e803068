// Basic script files (.qvb) from outside bytes: a load either fails with the archive's
// exception or gives a model that saves and loads back to the same model.
#include "script/host/CJxModuleArray.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string save(CJxModuleArray& model) {
    CArchive ar = CArchive::memoryStore();
    model.Serialize(ar);
    ar.Close();
    return ar.memoryData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CJxModuleArray model;
    try {
        CArchive ar = CArchive::memoryLoad(std::string(reinterpret_cast<const char*>(data), size));
        model.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    }
    const std::string saved = save(model);
    CJxModuleArray back;
    CArchive again = CArchive::memoryLoad(saved);
    back.Serialize(again);
    if (save(back) != saved) std::abort();
    return 0;
}
