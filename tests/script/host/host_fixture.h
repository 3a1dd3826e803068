// Helpers of the script host tests: a dispatch object a script can use as a named item, an
// owner callback that records what it is told and answers errors as a test says, and a box
// hook that keeps the message boxes' texts.
#pragma once

#include "script/host/CJxEngine.h"

#include "platform/com/dispatch_object.h"
#include "platform/fw/message_box.h"

#include <functional>
#include <string>
#include <vector>

namespace hosttest {

// A named item: Value (read/write), Tick (runs onTick), Fail (raises error 65210).
class Item : public com::DispatchObject<Item> {
public:
    static const com::DispatchTable<Item>& dispatchTable() {
        static const auto table = [] {
            com::DispatchTable<Item> t;
            t.property(
                "Value", 1, VT_VARIANT,
                [](Item& self, com::Args&, com::Variant& r) { r = self.value; },
                [](Item& self, com::Args& a) { self.value = a.value(); });
            t.method("Tick", 2, {}, VT_EMPTY, [](Item& self, com::Args&, com::Variant&) {
                ++self.ticks;
                if (self.onTick) self.onTick(self.ticks);
            });
            t.method("Fail", 3, {}, VT_EMPTY, [](Item&, com::Args&, com::Variant&) {
                throw com::DispatchError::withCode(65210, "Out of range");
            });
            return t;
        }();
        return table;
    }
    com::Variant value;
    int ticks = 0;
    std::function<void(int)> onTick;
};

// What the owner callback was told, and how it answers errors.
struct Owner {
    std::vector<int> states;
    std::vector<CJxScriptError> errors; // copies (without the engine's record)
    std::vector<std::string> stops;     // descriptions of the errors answered with End
    int answer = kScriptErrorContinue;
    std::function<void(const CJxScriptError&)> onError;

    static int callback(int code, void* context, std::intptr_t arg) {
        auto* self = static_cast<Owner*>(context);
        if (code == kEngineStateChanged) self->states.push_back(int(arg));
        if (code == kEngineScriptError) {
            const auto* error = reinterpret_cast<const CJxScriptError*>(arg);
            CJxScriptError copy = *error;
            copy.error = nullptr;
            self->errors.push_back(copy);
            if (self->onError) self->onError(*error);
            return self->answer;
        }
        if (code == kEngineStopRequested)
            self->stops.push_back(reinterpret_cast<const CJxScriptError*>(arg)->description);
        return 0;
    }
};

// Keeps every box's text and answers with the box's default button.
struct Boxes {
    std::vector<std::string> texts;
    fw::ScopedMessageBoxHook hook{[this](const fw::MessageBoxRequest& r) {
        texts.push_back(r.text);
        return fw::MessageBoxDefaultAnswer(r.type);
    }};
};

} // namespace hosttest
