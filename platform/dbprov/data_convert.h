// The conversion matrix of the rowset framework: provider values (DbValue) into the consumer's
// bound types on GetData, and bound values back into provider values on SetData and InsertRow.
// Text forms are locale independent; dates and times are ISO ("YYYY-MM-DD hh:mm:ss"). A value that
// has no form in the bound type gives DBSTATUS_E_CANTCONVERTVALUE, one out of its range
// DBSTATUS_E_DATAOVERFLOW: never a silently wrong value. Called by rowset_base and providers.
#pragma once

#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbstructs.h"
#include "platform/export.h"

#include <optional>
#include <string>
#include <string_view>

namespace dbprov {

// Whether a column of type `column` may be bound as `bound` (accessor validation). BYREF, arrays
// and vectors are not supported.
KV_EXPORT bool isConversionSupported(DBTYPE column, DBTYPE bound);
// Whether `type` is a fixed-length type (its values take the same bytes every time).
KV_EXPORT bool isFixedLengthType(DBTYPE type);
// The bytes one value of a fixed-length type takes in a buffer; 0 for variable-length types.
KV_EXPORT DBLENGTH fixedSizeOf(DBTYPE type);

// Writes v into the value area `dst` of a binding of type `bound` whose buffer is cbMaxLen bytes
// (variable-length types only). *length receives the value's full length in bytes (without a
// terminator), also when it was truncated. A null value gives DBSTATUS_S_ISNULL and writes nothing.
KV_EXPORT DBSTATUS convertToBinding(const DbValue& v, DBTYPE bound, void* dst, DBLENGTH cbMaxLen,
                                    DBLENGTH* length);

// Reads a bound value back. `length` is the length part when the binding has one, else null (text
// is then read up to its terminator within cbMaxLen). Returns DBSTATUS_S_OK or a conversion error.
KV_EXPORT DBSTATUS convertFromBinding(DBTYPE bound, const void* src, const DBLENGTH* length,
                                      DBLENGTH cbMaxLen, DbValue* out);

// The boolean a text names, as PostgreSQL reads one: any case, blanks around it, and a word
// given in full or cut short ("t", "true", "y", "yes", "on", "1"; "f", "false", "n", "no",
// "of", "off", "0"). Nothing for any other text.
KV_EXPORT std::optional<bool> parseBooleanText(std::string_view text);

// The text form of a value, as a WSTR binding shows it (blobs as hexadecimal digits).
KV_EXPORT std::string textOf(const DbValue& v);

// ISO forms of the date and time structures, and their parsers (which also take a "T" between
// date and time and fractions of seconds).
KV_EXPORT std::string formatTimestamp(const DBTIMESTAMP& ts);
KV_EXPORT std::optional<DBTIMESTAMP> parseTimestamp(std::string_view text);
KV_EXPORT std::optional<DBDATE> parseDbDate(std::string_view text);
KV_EXPORT std::optional<DBTIME> parseDbTime(std::string_view text);

} // namespace dbprov
