// How the grid kit shows the bytes of a cell text. Texts are UTF-8 inside; bytes that are not
// valid UTF-8 (a text read from an old file or a source that holds another code page) are shown
// as Windows-1252, the rule the rest of the system reads such narrow strings by. Showing a text
// never changes its bytes. Used by the cell types' painting and measuring and by the editor.
#pragma once

#include "platform/export.h"

#include <QString>
#include <string_view>

// The characters a cell text shows: valid UTF-8 as it is, any other bytes as Windows-1252.
KV_EXPORT QString UGDisplayText(std::string_view bytes);
