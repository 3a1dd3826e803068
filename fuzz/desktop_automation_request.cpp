// Fuzzes the automation channel's frame reader with outside bytes, whole and split where the
// input says, checks that every accepted message encodes back to the frame it came from, and
// serves the accepted requests on a small object so that handles, arguments and answers from
// hostile frames are exercised too.
#include "platform/com/dispatch_object.h"
#include "platform/desktop/automation_request.h"
#include "platform/desktop/automation_session.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class Target final : public com::DispatchObject<Target> {
public:
    static const com::DispatchTable<Target>& dispatchTable() {
        static const com::DispatchTable<Target> table = [] {
            com::DispatchTable<Target> t;
            t.property(
                "Name", DISPID_VALUE, VT_BSTR,
                [](Target&, com::Args&, com::Variant& r) { r = com::Variant::fromUtf8("t"); },
                [](Target&, com::Args&) {});
            t.method("Self", 1, {com::Optional("a"), com::Optional("b")}, VT_DISPATCH,
                     [](Target& x, com::Args&, com::Variant& r) {
                         r = com::Variant(static_cast<IDispatch*>(&x));
                     });
            return t;
        }();
        return table;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    desktop::AutomationReader whole, split;
    whole.Feed(bytes);
    split.Feed(bytes.substr(0, cut));
    split.Feed(bytes.substr(cut));
    com::ComPtr<Target> root = com::make<Target>();
    desktop::AutomationSession session(
        nullptr, {}, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr);
    std::string consumed;
    while (whole.GetState() == desktop::AutomationReader::State::Complete) {
        if (split.GetState() != desktop::AutomationReader::State::Complete) std::abort();
        const desktop::AutomationMessage m = whole.Take();
        split.Take();
        std::string again;
        if (!desktop::EncodeAutomationMessage(m, again)) std::abort();
        consumed += again;
        if (bytes.substr(0, consumed.size()) != consumed) std::abort();
        session.Serve(m);
    }
    if (split.GetState() != whole.GetState()) std::abort();
    return 0;
}
