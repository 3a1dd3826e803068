// Conversions between cell text and values that the cell display and the edit messages share.
// Grid module only.
#pragma once

#include "core/values/QRb.h"

#include <cstdint>
#include <string>

// The value code of a column's OLE DB type; 0 for none.
short CellValueCodeOfType(int oleDbType);
// A value of the code from typed text: currency of an OLE DB currency column in the user's
// locale, binary-safe text for binary data, other codes through the value conversions. False
// with the message "Could not set value." or "Binary format error." when the text does not fit.
bool CellValueFromText(QRb* out, const std::string& text, short code, int oleDbType);
// The same without a message: empty when the text converts, else why it does not, naming the
// column (as the message shows it) and the kind of values it holds.
std::string CellTextRefusal(QRb* out, const std::string& text, short code, int oleDbType,
                            const std::string& column);
// Why a value that is not text cannot go into a column of the code (empty when it can): binary
// data into a column of numbers, booleans or currency; a number with a fraction or past the
// range into whole numbers; a number other than 0 and 1 into booleans. column names the column
// as the message shows it.
std::string CellValueRefusal(const resbuf* value, short columnCode, int oleDbType,
                             const std::string& column);
// The reason text is refused for a cell whose value it parses to: a number with a fraction for a
// column that holds whole numbers, which the conversion would cut without a word ("10.55" stored
// as 10). Empty when the text may go in. column names the column as the message shows it.
// Whether text is a finite number with a fraction ("10.55", "3.7 ").
bool IsFractionText(const std::string& text);
// A currency column (oleDbType) takes fractions.
std::string FractionRefusal(const std::string& text, const QRb& parsed, const std::string& column,
                            int oleDbType = 0);
// The reason a number is refused for a column of single-precision reals (code class 5093): past
// their range, or so near 0 that it would be stored as 0. Empty when it fits or is no number.
// column names the column as the message shows it; empty for none.
std::string SingleRealRefusal(const std::string& text, short code, const std::string& column);
// A value read as currency (ten-thousandths): a stored currency, a number, or currency text.
bool CellCurrencyOf(const resbuf* value, std::int64_t* scaled);
