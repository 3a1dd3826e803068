// Class identifiers in text: a braced CLSID or a ProgID to the CLSID, the registry text form of
// a CLSID, and the ProgID a class is registered under (in the process-local class registry).
// Used by the application's registration and the automation layer.
#pragma once

#include "platform/com/guid.h"
#include "platform/export.h"

#include <string>

// A text beginning with "{" is read as a CLSID, any other as a ProgID; GUID_NULL when neither.
KV_EXPORT CLSID clsidfromstr(const char* text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
KV_EXPORT std::string strfromclsid(const CLSID& clsid);
// The registered ProgID; empty when the class is not registered.
KV_EXPORT std::string progidfromclsid(const CLSID& clsid);
