// Conversions between cell text and values that the cell display and the edit messages share.
// Grid module only.
#pragma once

#include "core/values/QRb.h"

#include <cstdint>
#include <string>

// A value of the code from typed text: currency of an OLE DB currency column in the user's
// locale, binary-safe text for binary data, other codes through the value conversions. False
// with the message "Could not set value." or "Binary format error." when the text does not fit.
bool CellValueFromText(QRb* out, const std::string& text, short code, int oleDbType);
// A value read as currency (ten-thousandths): a stored currency, a number, or currency text.
bool CellCurrencyOf(const resbuf* value, std::int64_t* scaled);
