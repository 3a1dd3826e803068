// A value chain packed into bytes: the compact form in which long-lived copies of small chains
// are kept (the undo history keeps each command's arguments and undo values so). A cell takes
// its code, the used part of its value area, or its text's or binary value's bytes; a nested
// chain is packed in place. Cells that hold an object or a list of rows are not packed (they
// are shared or large): PackChain says so, and the holder keeps the chain itself.
#pragma once

#include "core/values/resbuf.h"
#include "platform/export.h"

#include <string>
#include <string_view>

// Appends the packed chain to out; false (out as it was) when a cell cannot be packed.
KV_EXPORT bool PackChain(const resbuf* chain, std::string& out);
// A new chain equal to the packed one (the caller owns it); null for no bytes, or for bytes
// that are no packed chain.
KV_EXPORT resbuf* UnpackChain(std::string_view packed);
