// CLSID text helpers over the COM layer's GUID text and class registry.
#include "core/text/clsid_text.h"

#include "platform/com/class_registry.h"

CLSID clsidfromstr(const char* text) {
    if (!text || !*text) return CLSID_NULL;
    if (text[0] == '{') return com::GuidFromString(std::string_view(text)).value_or(CLSID_NULL);
    return com::ClassIdFromProgId(text).value_or(CLSID_NULL);
}

std::string strfromclsid(const CLSID& clsid) {
    return com::GuidToString(clsid);
}

std::string progidfromclsid(const CLSID& clsid) {
    auto record = com::FindClass(clsid);
    return record ? record->progId : std::string();
}
