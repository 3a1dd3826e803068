// The rowset binder: bindings and row-buffer layout, accessor creation, row movement with the
// growth of truncated columns, value conversion in both directions, and the update, delete and
// insert walks that pair list rows with rowset rows by position.
#include "oledb/CqOleDbRowset.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/text/binary_text.h"
#include "core/values/memory.h"
#include "core/values/rb_arena.h"
#include "oledb/CqOleDbChangedRows.h"
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbProp.h"
#include "oledb/qOleDbTypeInfo.h"
#include "oledb/qdbuNames.h"
#include "platform/com/safearray.h"
#include "platform/dbprov/data_convert.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/task_memory.h"
#include "platform/fw/message_box.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Rounds up to a multiple of 8: 22 becomes 24, 24 stays 24, 0 stays 0. Value, status and length
// slots in the row buffer are all sized through it, so every slot starts on an 8-byte boundary and
// can be read in place through a typed reference.
constexpr DBLENGTH round8(DBLENGTH n) {
    return (n + 7) & ~DBLENGTH{7};
}

// The user's Yes to the truncation question holds for the rest of the process.
bool gbTruncationAccepted = false;

// Adds to the message that qOleDbSetError has just stored, so it has to be called after it, not
// before.
void appendToLastError(const std::string& text) {
    gsqOleDbErrorMessage += text;
}

// The column number printed here is the zero-based index, unlike the one-based number refuseCell
// shows the user. A null status name prints as nothing, and snprintf cuts an item that would
// exceed the buffer.
std::string statusItem(int col, DBTYPE type, const char* statusName) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%d:%s:%s)", col, qdbuNameOfOleDbType(type, false),
                  statusName ? statusName : "");
    return buf;
}

// Variable types take their buffer size from the column and get a length slot beside the status;
// the others have a fixed size and no length.
bool isVariable(const QOLEDBINFO* info) {
    return info->flags & QOLEDBINFO_VARIABLE;
}

// Texts travel in cells as C strings. A text that holds a NUL, or that would be taken for the
// binary-safe form of other bytes, is kept in a cell in its binary-safe form; the form is taken
// back to the bytes when it is written. Other texts are kept as they are.
bool needsBinarySafeForm(std::string_view bytes);

// The bytes a cell text stands for when it is the binary-safe form of a text that needs it.
std::optional<std::string> decodedBinarySafe(std::string_view text) {
    // A text without a bracket is taken as it stands, which spares ordinary texts the trial
    // decoding below. wideTextCell looks for the same character for the same reason.
    if (text.find('[') == std::string_view::npos) return std::nullopt;
    bool error = false;
    std::string bytes = sbintoa(text, eUniAnsi, &error);
    // Three tests must hold before a text counts as encoded: it decodes, the decoded bytes really
    // need the form, and encoding them again gives exactly this text. A text that merely contains
    // a bracket fails one of them and stays literal.
    if (error || !needsBinarySafeForm(bytes) || atosbin(bytes) != text) return std::nullopt;
    return bytes;
}

// This and decodedBinarySafe call each other. The recursion ends at a level whose bytes hold a NUL
// (the form is needed), or that has no bracket or does not decode (it is not). So a plain text
// that looks like the encoded form of "a, NUL, b" is itself encoded once more, and reading it back
// gives the look-alike text and not the NUL.
bool needsBinarySafeForm(std::string_view bytes) {
    return bytes.find('\0') != std::string_view::npos || decodedBinarySafe(bytes).has_value();
}

// The inverse of bytesOfCellText: bytes that go through both come back unchanged, because the test
// for encoding here is the one the decoder applies.
std::string cellTextOf(std::string_view bytes) {
    return needsBinarySafeForm(bytes) ? atosbin(bytes) : std::string(bytes);
}

// Used on the way to the source. A text that is not an accepted encoded form is copied as it is,
// so there is no failing input.
std::string bytesOfCellText(std::string_view text) {
    auto bytes = decodedBinarySafe(text);
    return bytes ? std::move(*bytes) : std::string(text);
}

// The statuses with which a provider says a value has no form in the bound type; the value is
// then read in its own class.
bool isConversionStatus(DBSTATUS s) {
    return s == DBSTATUS_E_CANTCONVERTVALUE || s == DBSTATUS_E_DATAOVERFLOW ||
           s == DBSTATUS_E_SIGNMISMATCH;
}

// Whether the rowset's source keeps every value in its own class whatever its column's type
// (SQLite): values are then written in their own class, not converted to the column's type.
bool sourceKeepsValueClass(IUnknown* rowset) {
    // The path runs from the rowset to the object that made it, from there to the session, and
    // from the session to its data source, whose DBMS name decides. A step that is not available
    // ends in false, and values are then converted to the column types as for other sources.
    auto info = com::ComPtr<IUnknown>(rowset).as<IRowsetInfo>();
    if (!info) return false;
    com::ComPtr<IUnknown> creator;
    // Compared with S_OK and not tested with FAILED, because S_FALSE is a success code that comes
    // without a creating object.
    if (info->GetSpecification(IUnknown::iid, creator.put()) != S_OK || !creator) return false;
    com::ComPtr<IUnknown> session = creator;
    // A rowset opened by a command names the command as its creator and one opened directly names
    // the session, so the command case needs one more step.
    if (auto command = creator.as<ICommand>()) {
        session = nullptr;
        if (FAILED(command->GetDBSession(IUnknown::iid, session.put())) || !session) return false;
    }
    auto source = session.as<IGetDataSource>();
    com::ComPtr<IUnknown> ds;
    if (!source || FAILED(source->GetDataSource(IUnknown::iid, ds.put())) || !ds) return false;
    com::Variant v;
    if (!qOleDbGetProp(ds.get(), eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME,
                       &v))
        return false;
    const com::Variant name = v.convertedTo(VT_BSTR);
    // The comparison is exact, including case; a name that could not be converted to a string
    // counts as another source.
    return name.vt == VT_BSTR && com::BstrToUtf8(name.bstrVal) == "SQLite";
}

// planCell asks this to decide whether a text must parse as a number. DBTYPE_BOOL is not in the
// list, so a text for a boolean column is sent there as text.
bool isNumberType(DBTYPE t) {
    switch (t) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_CY:
        return true;
    default:
        return false;
    }
}

// The kinds of value the own-class bindings carry, in binding order within a column.
enum ValueKind : int { kindInteger = 0, kindReal, kindText, kindBytes };

// Succeeds only if the whole text is one integer that fits 64 bits: "12" and "-5" do, "12a", " 12"
// and "" do not. A number too large, such as "9223372036854775808", gives nothing here, and
// planCell goes on to try it as a real.
std::optional<std::int64_t> integerText(std::string_view text) {
    std::int64_t v = 0;
    // std::from_chars accepts a leading minus but no plus, so the plus is taken off first. A text
    // that was only "+" is empty after this and is rejected below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The counterpart of integerText for texts such as "1.5" or "1e3", with the same demand that
// nothing is left over.
std::optional<double> realText(std::string_view text) {
    double v = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan"; the finite test keeps such words from passing as
    // numbers.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Plans one binding per column and the row buffer's layout, without touching a rowset;
// CreateAccessor allocates the buffer afterwards. For an I4 column followed by a wide text of 10
// characters the value lies at 0 and its status at 8, then the text at 16 (22 bytes in a 24-byte
// area), its status at 40 and its length at 48, and the row takes 56 bytes.
CqOleDbRowset::CqOleDbRowset(const CqOleDbColumnInfo& columns) {
    // A negative count is taken as no columns, since the cast to an unsigned type would otherwise
    // ask for a huge number of them.
    m_count = columns.count() > 0 ? static_cast<ULONG>(columns.count()) : 0;
    m_bindings.resize(m_count);
    m_codes.resize(m_count);
    m_objects.resize(m_count);
    m_flags.resize(m_count);
    for (ULONG i = 0; i < m_count; ++i) {
        const DBCOLUMNINFO& c = columns[static_cast<int>(i)];
        m_flags[i] = c.dwFlags;
        const QOLEDBINFO* info = qOleDbTypeGetInfo(c.wType, false);
        DBTYPE type = static_cast<DBTYPE>(info->type);
        DBLENGTH chars = c.ulColumnSize;
        if (info->flags & QOLEDBINFO_ASTEXT) {
            // Types without a fixed text width (VARNUMERIC, PROPVARIANT) keep the column size.
            if (info->width()) chars = static_cast<DBLENGTH>(info->width());
            // Replacing info as well as type matters: the size per character, the terminator, the
            // length slot and the cell code below then all follow wide text and not the column's
            // own type.
            info = qOleDbTypeGetInfo(DBTYPE_WSTR, false);
            type = DBTYPE_WSTR;
        }
        DBLENGTH maxLen = info->size;
        if (isVariable(info)) {
            if (c.dwFlags & DBCOLUMNFLAGS_ISLONG) {
                // A long column's declared size is no guide to its content, so it starts with 256
                // bytes and handleTruncation widens it when a value turns out longer.
                maxLen = 256;
            } else {
                // Ten characters of wide text give 2 * 10 bytes plus 2 for the terminator. A
                // declared size of 0 stays 0 and gets no terminator, which the parts below take as
                // having no value to bind.
                maxLen = info->size * chars;
                if (maxLen && (info->flags & QOLEDBINFO_ZEROTERM)) maxLen += info->size;
            }
        }
        DBBINDING& b = m_bindings[i];
        b = DBBINDING{};
        b.iOrdinal = c.iOrdinal;
        b.wType = type;
        b.bPrecision = c.bPrecision;
        b.bScale = c.bScale;
        b.eParamIO = DBPARAMIO_NOTPARAM;
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        // The status is bound for each column, because every read and write goes by it. A variable
        // column with no room gets nothing but the status, and setCell refuses to write to it.
        b.dwPart = DBPART_STATUS;
        if (!isVariable(info))
            b.dwPart |= DBPART_VALUE;
        else if (maxLen)
            b.dwPart |= DBPART_VALUE | DBPART_LENGTH;
        if (b.dwPart & DBPART_VALUE) b.cbMaxLen = maxLen;
        // The code that cells of this column are given when makeCell builds them from the buffer.
        m_codes[i] = static_cast<short>(info->code());
        // Values of these types are pointers, or may hold pointers, to memory the client has to
        // free after a read. One such column is enough to make FreeRowValues do its walk; without
        // any it returns at once.
        if (type == DBTYPE_BSTR || type == DBTYPE_VARIANT || (type & DBTYPE_BYREF))
            m_ownsValues = true;
        // The binding points into m_objects. That vector got its full size at the top, so its
        // elements do not move while the bindings refer to them.
        if (type == DBTYPE_IUNKNOWN) {
            m_objects[i] = DBOBJECT{0, IUnknown::iid};
            b.pObject = &m_objects[i];
        }
        // The order value, status, length within a column, and columns one after another, is what
        // GrowColumn relies on when it moves everything behind a widened value.
        if (b.dwPart & DBPART_VALUE) {
            b.obValue = m_rowSize;
            m_rowSize += round8(b.cbMaxLen);
        }
        b.obStatus = m_rowSize;
        m_rowSize += round8(sizeof(DBSTATUS));
        if (b.dwPart & DBPART_LENGTH) {
            b.obLength = m_rowSize;
            m_rowSize += round8(sizeof(DBLENGTH));
        }
    }
}

// The row goes first, while the buffer that holds its values and the rowset that holds its handle
// are still in use. The bookmark accessor is released separately because ReleaseAccessor leaves it
// alone: GrowColumn calls that one in the middle of a walk, and the bookmarks must go on working.
CqOleDbRowset::~CqOleDbRowset() {
    releaseRow();
    ReleaseAccessor();
    if (m_accessor && m_hBookmarkAccessor != DB_NULL_HACCESSOR)
        m_accessor->ReleaseAccessor(m_hBookmarkAccessor, nullptr);
}

// The reference points into m_buffer and is dead once GrowColumn has swapped the buffer, so it
// must be fetched again after any call that may widen a column.
DBSTATUS& CqOleDbRowset::statusRef(int col) {
    return *reinterpret_cast<DBSTATUS*>(m_buffer.data() + m_bindings[col].obStatus);
}

DBSTATUS CqOleDbRowset::status(int col) const {
    DBSTATUS s = 0;
    std::memcpy(&s, m_buffer.data() + m_bindings[col].obStatus, sizeof s);
    return s;
}

// The length counts bytes, also for wide text. Ask only for columns bound with DBPART_LENGTH: for
// the others obLength is still 0, and the reference would land on the first column's value.
DBLENGTH& CqOleDbRowset::lengthRef(int col) {
    return *reinterpret_cast<DBLENGTH*>(m_buffer.data() + m_bindings[col].obLength);
}

const QOLEDBINFO* CqOleDbRowset::boundInfo(int col) const {
    return qOleDbTypeGetInfo(m_bindings[col].wType, false);
}

// Makes the row accessor from the bindings as they now stand. It runs once from CreateAccessor and
// again after each GrowColumn, as an accessor keeps the offsets it was created with.
bool CqOleDbRowset::createAccessorOnly() {
    m_accessor = m_rowset.as<IAccessor>();
    if (!m_accessor) {
        qOleDbSetError(E_NOINTERFACE, nullptr);
        return false;
    }
    std::vector<DBBINDSTATUS> statuses(m_count, DBBINDSTATUS_OK);
    HRESULT hr = m_accessor->CreateAccessor(DBACCESSOR_ROWDATA, m_count, m_bindings.data(), 0,
                                            &m_hAccessor, statuses.data());
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        // Lists just the bindings the provider refused, so that the message names the columns at
        // fault.
        for (ULONG i = 0; i < m_count; ++i)
            if (statuses[i] != DBBINDSTATUS_OK)
                appendToLastError(statusItem(static_cast<int>(i), m_bindings[i].wType,
                                             qdbuNameOfDbBindStatus(statuses[i], false)));
        // Reset so that ReleaseAccessor does not hand back a handle that was not created.
        m_hAccessor = DB_NULL_HACCESSOR;
        return false;
    }
    return true;
}

// Ties the planned bindings to a rowset. m_irowset is set last, and Move returns false while it is
// null, so no row can be fetched from a binder whose accessor failed.
bool CqOleDbRowset::CreateAccessor(IUnknown* rowset) {
    if (!rowset) return false;
    try {
        m_rowset = rowset;
        m_buffer.assign(m_rowSize, 0);
        // Values of another class than their column's are read in their own class.
        m_keepsClass = sourceKeepsValueClass(rowset);
        // The flag has to be in the bindings before the accessor is made from them. It stays
        // there, so the accessor that GrowColumn makes later asks for the same reading.
        if (m_keepsClass)
            for (DBBINDING& b : m_bindings)
                b.dwFlags |= DBBINDFLAG_OWNCLASS;
        if (!createAccessorOnly()) return false;
        com::Variant v;
        // What the rowset lets be changed is kept for the walks: updateRowsAt and DeleteRows
        // refuse without their bit, and fetch reads the insert bit to recognize an empty table.
        if (qOleDbGetProp(rowset, eqOleDbPropRowset, DBPROPSET_ROWSET, DBPROP_UPDATABILITY, &v))
            m_updatability = v.convertedTo(VT_I4).lVal;
        m_irowset = m_rowset.as<IRowset>();
        return true;
    } catch (...) {
        PrintError("Exception thrown in IAccessor::CreateAccessor.");
        return false;
    }
}

// Gives back the row accessor, the own-class write accessor and the per-column own-class read
// accessors. Handles are nulled as they go, so a second call does nothing, and each accessor is
// made again when it is next needed.
void CqOleDbRowset::ReleaseAccessor() {
    if (m_accessor && m_hAccessor != DB_NULL_HACCESSOR)
        m_accessor->ReleaseAccessor(m_hAccessor, nullptr);
    m_hAccessor = DB_NULL_HACCESSOR;
    if (m_accessor && m_hValueAccessor != DB_NULL_HACCESSOR)
        m_accessor->ReleaseAccessor(m_hValueAccessor, nullptr);
    for (HACCESSOR& h : m_ownAccessors) {
        if (m_accessor && h != DB_NULL_HACCESSOR) m_accessor->ReleaseAccessor(h, nullptr);
        h = DB_NULL_HACCESSOR;
    }
    clearValueVariants();
    m_hValueAccessor = DB_NULL_HACCESSOR;
}

// Widens one value slot while a row may be in the buffer, keeping all cells, statuses and lengths.
// From 22 bytes to 50, the growth is 28 rounded up to 32, so the 24-byte area becomes 56 and
// everything behind it moves by 32. Pointers and references into the buffer are invalid
// afterwards. It does not shrink a column.
bool CqOleDbRowset::GrowColumn(int col, DBLENGTH newSize) {
    DBBINDING& b = m_bindings[col];
    if (newSize <= b.cbMaxLen) return true;
    const DBLENGTH oldArea = round8(b.cbMaxLen);
    const DBLENGTH growth = round8(newSize - b.cbMaxLen);
    const DBLENGTH keep = b.obValue + oldArea; // everything in front of this stays in place
    b.cbMaxLen = newSize;
    b.obStatus += growth;
    if (b.dwPart & DBPART_LENGTH) b.obLength += growth;
    // Columns in front keep their offsets; those behind all move by the same amount. A column
    // bound without a value or a length has no such offset to move.
    for (ULONG i = static_cast<ULONG>(col) + 1; i < m_count; ++i) {
        DBBINDING& later = m_bindings[i];
        if (later.dwPart & DBPART_VALUE) later.obValue += growth;
        later.obStatus += growth;
        if (later.dwPart & DBPART_LENGTH) later.obLength += growth;
    }
    // The front part is copied as it is and the rest lands behind the gap, which stays zero until
    // the next read or write fills it.
    std::vector<std::uint8_t> grown(m_rowSize + growth, 0);
    std::memcpy(grown.data(), m_buffer.data(), keep);
    std::memcpy(grown.data() + keep + growth, m_buffer.data() + keep, m_rowSize - keep);
    m_buffer.swap(grown);
    m_rowSize += growth;
    // The old accessor still describes the old offsets and would make the provider write over
    // neighbouring slots. If the new one cannot be made the call fails and no row accessor is
    // left.
    ReleaseAccessor();
    return createAccessorOnly();
}

// Having no current row counts as success. The values are freed before the handle is given back,
// and the handle is nulled even when the provider reports an error, so the same row is not
// released twice.
bool CqOleDbRowset::releaseRow() {
    if (m_row == DB_NULL_HROW) return true;
    FreeRowValues();
    HRESULT hr = m_irowset ? m_irowset->ReleaseRows(1, &m_row, nullptr, nullptr, nullptr) : S_OK;
    m_row = DB_NULL_HROW;
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        return false;
    }
    return true;
}

// Fetches one row after passing over `skip` rows. m_position counts the rows walked from the
// start, with -1 for unknown. False means either the end or a failure, and m_endReached tells
// callers which.
bool CqOleDbRowset::fetch(DBROWOFFSET skip, HCHAPTER chapter, bool first) {
    DBCOUNTITEM obtained = 0;
    // The provider is given the address of m_row as the array to fill, so it allocates none that
    // would have to be freed.
    HROW* rows = &m_row;
    HRESULT hr = m_irowset->GetNextRows(chapter, skip, 1, &obtained, &rows);
    // On the first fetch of a rowset that takes inserts, E_FAIL is read as "no rows" and not as an
    // error, so that an empty table can still be appended to.
    if (FAILED(hr) && !(first && hr == E_FAIL && (m_updatability & DBPROPVAL_UP_INSERT))) {
        qOleDbSetError(hr, nullptr);
        PrintError(hr, "IRowset->GetNextRows failed.");
        m_row = DB_NULL_HROW;
        return false;
    }
    if (FAILED(hr) || obtained == 0) {
        m_row = DB_NULL_HROW;
        m_endReached = true;
        // Reaching the end without a skip proves the count: after 5 rows the sixth fetch finds
        // nothing, and the table has 5. After a skip the end lies somewhere among the rows passed
        // over, so the position becomes unknown and the next positioned move has to restart.
        if (skip == 0 && m_position >= 0)
            m_rowCount = m_position;
        else
            m_position = -1;
        return false;
    }
    // From position 2 with a skip of 3 the row obtained is the sixth: 2 + 3 + 1.
    if (m_position >= 0) m_position += skip + 1;
    return true;
}

// Copies the current row into the buffer through the row accessor. Trouble in single cells may
// still leave a usable row, so the statuses decide whether the call failed.
bool CqOleDbRowset::readCurrentRow() {
    HRESULT hr = m_irowset->GetData(m_row, m_hAccessor, m_buffer.data());
    if (hr == DB_E_ERRORSOCCURRED) {
        // Values that only have no form in their columns' types are read in their own class.
        bool converting = true;
        for (ULONG i = 0; i < m_count && converting; ++i) {
            // One status outside this group is enough to fail the row. Truncated cells pass
            // because handleTruncation deals with them, and unconvertible ones because makeCell
            // reads them again by readOwnClass.
            const DBSTATUS s = status(static_cast<int>(i));
            converting = s == DBSTATUS_S_OK || s == DBSTATUS_S_ISNULL ||
                         s == DBSTATUS_S_TRUNCATED || isConversionStatus(s);
        }
        if (converting) hr = DB_S_ERRORSOCCURRED;
    }
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        // Every cell that is neither read nor NULL is named in the message, with its bound type
        // and status.
        for (ULONG i = 0; i < m_count; ++i) {
            DBSTATUS s = status(static_cast<int>(i));
            if (s != DBSTATUS_S_OK && s != DBSTATUS_S_ISNULL)
                appendToLastError(statusItem(static_cast<int>(i), m_bindings[i].wType,
                                             qdbuNameOfDbStatus(s, false)));
        }
        return false;
    }
    return true;
}

// Grows truncated columns to their full length (the caller re-reads the row), or warns about a
// truncation within the bound length and asks once whether to go on.
bool CqOleDbRowset::handleTruncation(bool* grown) {
    *grown = false;
    // The loop can go on after a column has grown: GrowColumn carries the statuses and lengths of
    // the later columns along, so they still describe the same read.
    for (ULONG i = 0; i < m_count; ++i) {
        const int col = static_cast<int>(i);
        const DBBINDING& b = m_bindings[i];
        if (status(col) != DBSTATUS_S_TRUNCATED || (b.wType & DBTYPE_BYREF) ||
            !(b.dwPart & DBPART_LENGTH))
            continue;
        const QOLEDBINFO* info = boundInfo(col);
        // For a truncated value the length slot holds the full length, not the part that was
        // copied. A text of 300 wide characters reports 600 bytes, plus 2 for the terminator, and
        // a 256-byte column is widened to 602.
        DBLENGTH needed = lengthRef(col);
        if (info->flags & QOLEDBINFO_ZEROTERM) needed += info->size;
        if (needed > b.cbMaxLen) {
            if (!GrowColumn(col, needed)) return false;
            *grown = true;
            continue;
        }
        char text[200];
        std::snprintf(text, sizeof text,
                      "Warning: OleDb truncated data (col index %i, type %d, field size %d, "
                      "accessor size %d).",
                      col, static_cast<int>(b.wType), static_cast<int>(needed),
                      static_cast<int>(b.cbMaxLen));
        // Here the value should have fitted and was cut all the same, so widening would not help.
        // The warning is kept in the members whatever the user answers.
        m_warningHr = DB_E_DATAOVERFLOW;
        m_warningText = text;
        // A value that fills the bound length exactly raises no question and no report.
        if (needed != b.cbMaxLen) {
            if (!gbTruncationAccepted) {
                int answer = AfxMessageBox("DB_E_DATAOVERFLOW\n\nThe OleDb Provider is truncating "
                                           "data during Read. Continue loading anyway?",
                                           MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2);
                // Answering No fails the read of this row, and with it the move. A Yes is not
                // asked for again, but the text still goes to the results for each later case.
                if (answer != IDYES) return false;
                gbTruncationAccepted = true;
            }
            CqVanduAgentManager::Instance().Results(text, true, false, true, false);
        }
    }
    return true;
}

// The one way rows become current. It releases the old row, fetches by the operation asked for and
// reads the new row into the buffer. True means a row is in the buffer, except for restart, count
// and release, and for going to a row below 1, which leave none.
bool CqOleDbRowset::Move(int op, int n, HCHAPTER chapter) {
    if (!m_irowset) return false;
    // A refresh reads the row already held once more, so it is the one operation that must not
    // release it.
    if (op != moveRefresh && !releaseRow()) return false;
    auto restart = [&]() {
        HRESULT hr = m_irowset->RestartPosition(chapter);
        if (FAILED(hr)) {
            qOleDbSetError(hr, nullptr);
            return false;
        }
        // Position 0 is the place before the first row.
        m_position = 0;
        m_endReached = false;
        return true;
    };
    switch (op) {
    case moveRefresh:
    case moveRelease:
        break;
    case moveRestart:
        return restart();
    case moveFirst:
        // A rowset that already stands before its first row is not restarted, which is what lets
        // ReadRowsEach with bAtStart read a fresh rowset in one pass.
        if (m_position != 0 && !restart()) return false;
        if (!fetch(0, chapter, true)) return false;
        break;
    case moveNext:
        if (!fetch(0, chapter, false)) return false;
        break;
    case moveCountToEnd:
        // Counting walks to the end one row at a time from where the rowset stands, or from the
        // start when the place is unknown. The rows' data are not read.
        if (m_position < 0 && !restart()) return false;
        while (fetch(0, chapter, false))
            if (!releaseRow()) return false;
        // The loop also ends on a failed fetch; only a real end makes the position a row count.
        if (!m_endReached) return false;
        m_rowCount = m_position;
        return true;
    case moveGoTo:
        // The walk only goes forward. `n` counts from 1: from position 3 to row 7 it skips 7 - 3 -
        // 1 = 3 rows, while going to row 3 from position 3 has to restart first and then skip 2.
        if ((m_position < 0 || m_position >= n) && !restart()) return false;
        if (n < 1) return true;
        if (!fetch(n - m_position - 1, chapter, false)) return false;
        break;
    default:
        return false;
    }
    // With no row held, a release has done its work and is a success, while a refresh has nothing
    // to read and fails.
    if (m_row == DB_NULL_HROW) return op == moveRelease;
    return readFetchedRow();
}

// Reads the row, widens what was cut, and reads a second time into the widened slots, since the
// first read left only the beginning of the values there.
bool CqOleDbRowset::readFetchedRow() {
    if (!readCurrentRow()) return false;
    bool grown = false;
    if (!handleTruncation(&grown)) return false;
    if (grown && !readCurrentRow()) {
        PrintError("Could not get GetData after recreating accessor.");
        return false;
    }
    return true;
}

// Rows are reached again by bookmark only where the source offers IRowsetLocate and reads the
// bookmark through a binding of its own.
bool CqOleDbRowset::createBookmarkAccessor() {
    // Made once and kept, as later calls return at once. A false tells the callers to fall back to
    // positions or to refuse.
    if (m_hBookmarkAccessor != DB_NULL_HACCESSOR) return true;
    if (!m_accessor || !m_rowset) return false;
    m_locate = m_rowset.as<IRowsetLocate>();
    if (!m_locate) return false;
    DBBINDING b = {};
    b.iOrdinal = IRowsetLocate::kBookmarkOrdinal;
    // The bookmark is an 8-byte number with its status right behind it, the layout that
    // readBookmark's struct has.
    b.obValue = 0;
    b.obStatus = sizeof(std::uint64_t);
    b.dwPart = DBPART_VALUE | DBPART_STATUS;
    b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
    b.eParamIO = DBPARAMIO_NOTPARAM;
    b.cbMaxLen = sizeof(std::uint64_t);
    b.wType = DBTYPE_UI8;
    HACCESSOR h = DB_NULL_HACCESSOR;
    if (FAILED(m_accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &h, nullptr))) {
        // Dropped again so that m_locate is not left set without an accessor to go with it.
        m_locate = nullptr;
        return false;
    }
    m_hBookmarkAccessor = h;
    return true;
}

// Reads the current row's bookmark through its own accessor into a local struct, so the cells in
// the row buffer are not disturbed.
bool CqOleDbRowset::readBookmark(std::uint64_t* out) {
    struct {
        std::uint64_t value;
        DBSTATUS status;
    } data = {};
    // The provider writes the status at byte 8 as the binding says, so a struct laid out
    // differently would hand back a wrong status.
    static_assert(offsetof(decltype(data), status) == sizeof(std::uint64_t));
    if (FAILED(m_irowset->GetData(m_row, m_hBookmarkAccessor, &data)) ||
        data.status != DBSTATUS_S_OK)
        return false;
    *out = data.value;
    return true;
}

// Makes the row with this bookmark current. There are three outcomes: true, false with *gone set
// for a row deleted meanwhile, and false with an error stored and printed. With `read` false the
// row is held but the buffer still shows older cells, so the caller must not compare against them.
bool CqOleDbRowset::moveToBookmark(std::uint64_t bookmark, bool* gone, bool read) {
    *gone = false;
    if (!releaseRow()) return false;
    m_position = -1; // the walk's place is no longer known
    const DBBKMARK length = sizeof bookmark;
    const BYTE* mark = reinterpret_cast<const BYTE*>(&bookmark);
    HROW row = DB_NULL_HROW;
    DBROWSTATUS status = DBROWSTATUS_S_OK;
    const HRESULT hr =
        m_locate->GetRowsByBookmark(DB_NULL_HCHAPTER, 1, &length, &mark, &row, &status);
    // Tested before the call's own result, because a call whose only row was not obtained may
    // return a failure code as well, and a deleted row has to stay apart from other errors.
    if (status == DBROWSTATUS_E_DELETED) {
        *gone = true;
        return false;
    }
    if (FAILED(hr) || status != DBROWSTATUS_S_OK || row == DB_NULL_HROW) {
        // A call that succeeded without giving a usable row still needs an error code, so E_FAIL
        // stands in.
        qOleDbSetError(FAILED(hr) ? hr : E_FAIL, nullptr);
        PrintError(hr, "IRowsetLocate->GetRowsByBookmark failed.");
        return false;
    }
    m_row = row;
    return !read || readFetchedRow();
}

// A numeric cell of the code, its value stored by the code's storage class.
resbuf* CqOleDbRowset::numberCell(short code, long long i, double d, bool real) {
    // The cell's union member has to match the storage class of its code, or later readers of the
    // cell would look at the wrong one; hence the switch on the class and not on the column's
    // type.
    resbuf* rb = adads_newrb(code);
    switch (rbclass(code)) {
    case RTREAL:
        rb->resval.rreal = real ? d : static_cast<double>(i);
        break;
    case RTFLOAT:
        rb->resval.rfloat = static_cast<float>(real ? d : static_cast<double>(i));
        break;
    case RTSHORT:
        // Narrowing keeps the bits: an unsigned 60000 stored in 16 bits becomes -5536. setCell
        // accepts that value for an unsigned column and writes the same bits back.
        rb->resval.rint = static_cast<std::int16_t>(i);
        break;
    case RTLONG:
        rb->resval.rlong = static_cast<std::int32_t>(i);
        break;
    case RTINT64:
        rb->resval.rlong64 = static_cast<std::int64_t>(i);
        break;
    default:
        // A class without a case here gets its cell from rbbuild, so the one just made is freed
        // first.
        rbfreeall(rb);
        return rbbuild(code, i);
    }
    return rb;
}

// A wide-text cell of the code from the buffer's characters, converted straight onto the library
// heap. A text with a NUL or a bracket may need its binary-safe form (cellTextOf).
resbuf* CqOleDbRowset::wideTextCell(short code, const char16_t* chars, std::size_t len) {
    // One pass over the characters picks the cheapest way to build the cell: special texts go
    // through the binary-safe test, plain ASCII is narrowed in place, and the rest is converted to
    // UTF-8.
    std::size_t n = 0;
    bool ascii = true;
    bool special = false;
    for (; n < len; ++n) {
        ascii = ascii && chars[n] < 0x80;
        special = special || chars[n] == u'\0' || chars[n] == u'[';
    }
    const std::u16string_view text(chars, n);
    if (special) {
        resbuf* cell = adads_newrb(code);
        cell->resval.rstring = qstrdup(cellTextOf(com::Utf16ToUtf8(text)).c_str());
        return cell;
    }
    if (code != RTWSTR) {
        // The member string keeps its memory from row to row, so codes other than RTWSTR do not
        // cost a fresh allocation for each cell.
        m_wide.assign(text);
        return rbbuild(code, m_wide);
    }
    resbuf* cell = adads_newrb(code);
    // A character below 0x80 is a single, equal byte in UTF-8, so narrowing each one gives the
    // same text as the conversion without a temporary string.
    if (ascii) {
        char* narrow = rbtextalloc(n);
        for (std::size_t i = 0; i < n; ++i)
            narrow[i] = static_cast<char>(chars[i]);
        cell->resval.rstring = narrow;
    } else {
        cell->resval.rstring = qstrdup(com::Utf16ToUtf8(text).c_str());
    }
    return cell;
}

// Reads one cell of the current row in its own class, for a value that has no form in its
// column's type (a text in a number column, a number in a binary column): a variant gives the
// class, and texts are read as their bytes.
bool CqOleDbRowset::readOwnClass(int col, resbuf** out) {
    // Reads the same held row again through a small accessor that binds this one column twice, as
    // a variant and as text. It works from m_row and not from the buffer, so it can serve only
    // while the row is held.
    if (m_row == DB_NULL_HROW || !m_accessor) return false;
    // One accessor per column, made on the first such value and kept for the column's next ones.
    m_ownAccessors.resize(m_count, DB_NULL_HACCESSOR);
    m_ownRoom.resize(m_count, 0);
    // The room the column needed before is the starting size, so a column with long texts does not
    // begin at 256 bytes again on each row.
    DBLENGTH room = std::max<DBLENGTH>(256, m_ownRoom[col]);
    // The second pass is for a text that did not fit. With 1000 bytes the first pass reports a
    // truncation and the full length, and the second has room for 1001.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DBBINDING b[2] = {};
        for (DBBINDING& one : b) {
            one.iOrdinal = m_bindings[col].iOrdinal;
            one.eParamIO = DBPARAMIO_NOTPARAM;
            one.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        }
        const DBLENGTH variantArea = round8(sizeof(VARIANT));
        b[0].wType = DBTYPE_VARIANT;
        b[0].dwPart = DBPART_VALUE | DBPART_STATUS;
        b[0].cbMaxLen = sizeof(VARIANT);
        // The small buffer holds the variant at 0, then its status, the text's status 8 bytes on,
        // the length 16 on, and the text itself last, where it can be as long as the room.
        b[0].obValue = 0;
        b[0].obStatus = variantArea;
        b[1].wType = DBTYPE_STR;
        b[1].dwPart = DBPART_VALUE | DBPART_STATUS | DBPART_LENGTH;
        b[1].cbMaxLen = room;
        b[1].obStatus = variantArea + 8;
        b[1].obLength = variantArea + 16;
        b[1].obValue = variantArea + 24;
        std::vector<std::uint8_t>& buffer = m_ownBuffer;
        buffer.assign(variantArea + 24 + round8(room), 0);
        HACCESSOR& h = m_ownAccessors[col];
        // An accessor made for another room would tell the provider a wrong limit for this buffer,
        // so it is replaced.
        if (h != DB_NULL_HACCESSOR && m_ownRoom[col] != room) {
            m_accessor->ReleaseAccessor(h, nullptr);
            h = DB_NULL_HACCESSOR;
        }
        if (h == DB_NULL_HACCESSOR) {
            if (FAILED(m_accessor->CreateAccessor(DBACCESSOR_ROWDATA, 2, b, 0, &h, nullptr))) {
                h = DB_NULL_HACCESSOR;
                return false;
            }
            m_ownRoom[col] = room;
        }
        const HRESULT hr = m_irowset->GetData(m_row, h, buffer.data());
        auto at = [&](DBBYTEOFFSET offset, auto sample) {
            std::memcpy(&sample, buffer.data() + offset, sizeof sample);
            return sample;
        };
        auto* variant = reinterpret_cast<VARIANT*>(buffer.data());
        const DBSTATUS variantStatus = at(b[0].obStatus, DBSTATUS{});
        const DBSTATUS textStatus = at(b[1].obStatus, DBSTATUS{});
        const DBLENGTH textLength = at(b[1].obLength, DBLENGTH{});
        // Clears the variant on every way out of this pass, the retry included. It does so only
        // when the status says the provider put a value there.
        struct Clear {
            VARIANT* v;
            bool owned;
            ~Clear() {
                if (owned) VariantClear(v);
            }
        } clear{variant, variantStatus == DBSTATUS_S_OK};
        // The general error is let through because one of the two bindings may fail while the
        // other carries the value; the statuses read above decide.
        if (FAILED(hr) && hr != DB_E_ERRORSOCCURRED) return false;
        // A NULL is a successful answer here and gives an empty cell.
        if (variantStatus == DBSTATUS_S_ISNULL) {
            *out = adads_newrb(RTVOID);
            return true;
        }
        if (variantStatus != DBSTATUS_S_OK) return false;
        // The variant's class names the cell's class: integers of all three widths become 64-bit
        // cells, so a value wider than its column's declared type is not cut.
        switch (variant->vt) {
        case VT_I8:
        case VT_I4:
        case VT_I2:
            *out = adads_newrb(RTINT64);
            (*out)->resval.rlong64 = variant->vt == VT_I8
                                         ? variant->llVal
                                         : (variant->vt == VT_I4 ? variant->lVal : variant->iVal);
            return true;
        case VT_R8:
            *out = adads_newrb(RTREAL);
            (*out)->resval.rreal = variant->dblVal;
            return true;
        case VT_ARRAY | VT_UI1: {
            QRb cell(*variant);
            *out = cell.detach();
            return *out != nullptr;
        }
        case VT_BSTR:
            // The terminator needs one byte beyond the reported length. Leaving the pass here also
            // clears the variant, which the second pass gets anew.
            if (textStatus == DBSTATUS_S_TRUNCATED && textLength + 1 > room) {
                room = textLength + 1;
                continue;
            }
            if (textStatus != DBSTATUS_S_OK) return false;
            *out = adads_newrb(rbclass(m_codes[col]) == RTSTR ? m_codes[col]
                                                              : static_cast<short>(RTWSTR));
            (*out)->resval.rstring =
                qstrdup(cellTextOf(std::string_view(
                                       reinterpret_cast<const char*>(buffer.data() + b[1].obValue),
                                       textLength))
                            .c_str());
            return true;
        default: {
            QRb cell(*variant);
            *out = cell.detach();
            return *out != nullptr;
        }
        }
    }
    // Reached when the text was still cut on the second pass.
    return false;
}

// Builds the cell of one column from the buffer. *ok turns false for a status other than read,
// truncated or NULL, and an empty cell is returned even then, so a row keeps one cell per column.
resbuf* CqOleDbRowset::makeCell(int col, bool* ok) {
    *ok = true;
    const DBSTATUS s = status(col);
    // If the own-class reading fails too, control falls to the next test, which reports the cell
    // as unreadable.
    if (isConversionStatus(s)) {
        resbuf* own = nullptr;
        if (readOwnClass(col, &own)) return own;
    }
    if (s != DBSTATUS_S_OK && s != DBSTATUS_S_TRUNCATED) {
        *ok = s == DBSTATUS_S_ISNULL;
        return adads_newrb(RTVOID);
    }
    const DBBINDING& b = m_bindings[col];
    const short code = m_codes[col];
    const std::uint8_t* p = valuePtr(col);
    // Values are copied out of the raw bytes by memcpy; the sample passed in only names the type
    // and is overwritten.
    auto read = [p](auto v) {
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    resbuf* cell = nullptr;
    switch (b.wType) {
    case DBTYPE_R8:
        cell = numberCell(code, 0, read(double{}), true);
        break;
    case DBTYPE_R4:
        cell = numberCell(code, 0, static_cast<double>(read(float{})), true);
        break;
    case DBTYPE_I2:
    // A boolean is stored as a 16-bit number in which true is -1, so it is read like a short.
    case DBTYPE_BOOL:
        cell = numberCell(code, read(std::int16_t{}), 0, false);
        break;
    case DBTYPE_UI2:
        cell = numberCell(code, read(std::uint16_t{}), 0, false);
        break;
    case DBTYPE_I4:
    case DBTYPE_ERROR:
        cell = numberCell(code, read(std::int32_t{}), 0, false);
        break;
    case DBTYPE_UI4:
        cell = numberCell(code, read(std::uint32_t{}), 0, false);
        break;
    case DBTYPE_HCHAPTER:
        cell = numberCell(code, static_cast<std::int32_t>(read(HCHAPTER{})), 0, false);
        break;
    case DBTYPE_I1:
        cell = numberCell(code, read(std::int8_t{}), 0, false);
        break;
    case DBTYPE_UI1: // unsigned: a byte of 200 reads as 200
        cell = numberCell(code, read(std::uint8_t{}), 0, false);
        break;
    case DBTYPE_I8:
    case DBTYPE_CY:
    case DBTYPE_UI8:
        // The 64 bits are passed on as they are. A currency therefore arrives as its integer
        // scaled by 10000: 12.5 is handed over as 125000.
        cell = numberCell(code, static_cast<long long>(read(std::int64_t{})), 0, false);
        break;
    case DBTYPE_STR: {
        DBLENGTH len = (b.dwPart & DBPART_LENGTH) ? lengthRef(col) : 0;
        const DBLENGTH full = len;
        // A truncated text reports its full length, so the length is capped at what the slot
        // holds, less the terminator.
        len = std::min<DBLENGTH>(len, b.cbMaxLen ? b.cbMaxLen - 1 : 0);
        std::string text(reinterpret_cast<const char*>(p), len);
        // A fixed-length column is padded with blanks, which are not part of the value. They are
        // removed only from a complete text, since blanks at the end of a cut one may stand inside
        // the value. A text of nothing but blanks becomes empty.
        if ((m_flags[col] & DBCOLUMNFLAGS_ISFIXEDLENGTH) && text.size() == full)
            text.erase(text.find_last_not_of(' ') + 1);
        cell = adads_newrb(code);
        cell->resval.rstring = qstrdup(cellTextOf(text).c_str());
        break;
    }
    case DBTYPE_WSTR: {
        // The length is in bytes and the cell wants characters, two bytes each. A slot of 22 bytes
        // holds at most 22 / 2 - 1 = 10 of them beside the terminator.
        DBLENGTH len = (b.dwPart & DBPART_LENGTH) ? lengthRef(col) / 2 : 0;
        len = std::min<DBLENGTH>(len, b.cbMaxLen ? b.cbMaxLen / 2 - 1 : 0);
        cell = wideTextCell(code, reinterpret_cast<const char16_t*>(p), len);
        break;
    }
    case DBTYPE_BSTR: {
        BSTR text = read(BSTR{});
        // The characters are copied, and the string itself stays the buffer's until FreeRowValues
        // frees it.
        cell = rbbuild(code, std::u16string(com::BstrView(text)));
        break;
    }
    case DBTYPE_BYTES: {
        // Binary values have no terminator, so the whole slot counts.
        DBLENGTH len = std::min<DBLENGTH>(lengthRef(col), b.cbMaxLen);
        cell = rbbuild(code, static_cast<int>(len), static_cast<const void*>(p));
        break;
    }
    case DBTYPE_VARIANT: {
        QRb v(*reinterpret_cast<const VARIANT*>(p));
        cell = v.detach();
        break;
    }
    default: // NULL, interface pointers and the like: an empty cell keeps one cell per column
        break;
    }
    // An interface pointer, or a variant that gave no cell, still yields an empty one; callers
    // link the result without testing it for null.
    return cell ? cell : adads_newrb(RTVOID);
}

// With `append` the cell is added behind what *out holds, otherwise it replaces it. A cell that
// could not be read is still added, empty, and reported by the return value.
bool CqOleDbRowset::GetField(QRb* out, int col, bool append) {
    if (!append) out->empty();
    bool ok = true;
    resbuf* cell = makeCell(col, &ok);
    out->append(&cell);
    return ok;
}

// Chains the cells of all columns in order. An unreadable cell does not stop the row: it becomes
// empty, the result turns false, and *failedColumn names the last such column.
bool CqOleDbRowset::GetRow(QRb* out, int* failedColumn) {
    out->empty();
    bool ok = true;
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (ULONG i = 0; i < m_count; ++i) {
        bool fieldOk = true;
        *tail = makeCell(static_cast<int>(i), &fieldOk);
        // Moves to the end of whatever makeCell returned, so a value made of several linked cells
        // is not cut off by the next column.
        while (*tail)
            tail = &(*tail)->rbnext;
        if (!fieldOk) {
            if (failedColumn) *failedColumn = static_cast<int>(i);
            ok = false;
        }
    }
    out->attach(&head);
    return ok;
}

// Frees the memory the provider allocated for the row's values. Each pointer is zeroed once freed,
// which matters because ReadRowsEach calls this and the next move calls it again through
// releaseRow.
void CqOleDbRowset::FreeRowValues() {
    if (m_buffer.empty() || !m_ownsValues) return;
    for (ULONG i = 0; i < m_count; ++i) {
        const DBBINDING& b = m_bindings[i];
        // A column bound by status alone has no value slot, and its offset of 0 belongs to another
        // column.
        if (!(b.dwPart & DBPART_VALUE)) continue;
        std::uint8_t* p = valuePtr(static_cast<int>(i));
        if (b.wType & DBTYPE_BYREF) {
            void* ref = nullptr;
            std::memcpy(&ref, p, sizeof ref);
            CoTaskMemFree(ref);
            std::memset(p, 0, sizeof ref);
        } else if (b.wType == DBTYPE_BSTR) {
            BSTR s = nullptr;
            std::memcpy(&s, p, sizeof s);
            SysFreeString(s);
            std::memset(p, 0, sizeof s);
        } else if (b.wType == DBTYPE_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(p));
        }
    }
}

// With `nth` the source is a whole row and the cell at index `col` is picked from it; otherwise
// its first cell is written.
bool CqOleDbRowset::SetField(const QRb& source, int col, bool nth) {
    const resbuf* cell = nth ? rbfindnth(source.getrb(), col) : source.getrb();
    return setCell(cell, col);
}

// Converts a cell to the column's bound type in the row buffer, for sources that hold to column
// types; planCell does the work for the others. A false leaves the cell unwritten, and in most
// cases refuseCell has then set the status and message that name the reason.
bool CqOleDbRowset::setCell(const resbuf* cell, int col) {
    const DBBINDING& b0 = m_bindings[col];
    if ((b0.dwPart & (DBPART_VALUE | DBPART_STATUS)) != (DBPART_VALUE | DBPART_STATUS))
        return false;
    // The explicit marker for writing NULL. An RTVOID cell means something else, a column to leave
    // alone, and setOneCell has already dealt with that.
    if (cell && cell->restype == kWriteNull) {
        statusRef(col) = DBSTATUS_S_ISNULL;
        if (b0.dwPart & DBPART_LENGTH) lengthRef(col) = 0;
        return true;
    }
    // The cell may be linked into a row, so a copy of this one cell is made for the conversions to
    // work on; `value` owns it and frees it on return.
    resbuf* one = cell ? rbdup1(cell) : nullptr;
    const QRb value(&one);
    // Assumed to succeed; the branches below overwrite it for a NULL or a refusal.
    statusRef(col) = DBSTATUS_S_OK;
    auto write = [this, col](auto v) { std::memcpy(valuePtr(col), &v, sizeof v); };
    // A value that is no number, or does not fit the column's integer type, fails the cell: it
    // must not reach the source as 0 or as a wrapped number. Unsigned types also take the signed
    // values of their width, which is how the value model holds their upper half once read.
    auto setNull = [&] {
        statusRef(col) = DBSTATUS_S_ISNULL;
        return true;
    };
    auto refuse = [&](DBSTATUS why) { return refuseCell(value.getrb(), col, why); };
    // An empty text has no number in it and counts as clearing the cell, so number columns get
    // NULL for it and not an error.
    auto emptyText = [&] {
        const resbuf* rb = value.getrb();
        return rb && rbclass(rb->restype) == RTSTR && rbstring(rb).empty();
    };
    // The range is wider than the type for unsigned columns. A two-byte unsigned one takes -32768
    // to 65535: 60000 is written with the bits of -5536, which read back as 60000, and 70000 is
    // refused as an overflow.
    auto integer = [&](std::int64_t low, std::int64_t high, auto sample) {
        if (emptyText()) return setNull();
        // A fraction has no integer form: it is refused, never cut to its whole part.
        double d = 0;
        // 2.0 passes and 2.5 is refused. A value that is no number at all goes on to the next
        // test, which refuses it.
        if (rbtodouble(value.getrb(), &d) && std::trunc(d) != d)
            return refuse(DBSTATUS_E_CANTCONVERTVALUE);
        std::int64_t n = 0;
        if (!rbtoint64(value.getrb(), &n)) return refuse(DBSTATUS_E_CANTCONVERTVALUE);
        if (n < low || n > high) return refuse(DBSTATUS_E_DATAOVERFLOW);
        write(static_cast<decltype(sample)>(n));
        return true;
    };
    auto real = [&](auto sample) {
        if (emptyText()) return setNull();
        double d = 0;
        if (!rbtodouble(value.getrb(), &d)) return refuse(DBSTATUS_E_CANTCONVERTVALUE);
        // A number a single real cannot hold is refused, not stored as an infinity or as 0.
        const auto narrowed = static_cast<decltype(sample)>(d);
        // For a single real, 1e300 would turn into an infinity and 1e-50 into 0, and both are
        // refused. An infinity that was one to begin with passes, as does a true 0.
        if (std::isfinite(d) && (std::isinf(narrowed) || (narrowed == 0 && d != 0)))
            return refuse(DBSTATUS_E_DATAOVERFLOW);
        write(narrowed);
        return true;
    };
    switch (b0.wType) {
    case DBTYPE_EMPTY:
    case DBTYPE_NULL:
        return true;
    case DBTYPE_BOOL:
        // A text the database reads as a boolean ("true", "f", "yes", ...) is that boolean.
        if (const resbuf* rb = value.getrb(); rb && rbclass(rb->restype) == RTSTR)
            if (const std::optional<bool> on = dbprov::parseBooleanText(rbstring(rb))) {
                write(static_cast<VARIANT_BOOL>(*on ? VARIANT_TRUE : VARIANT_FALSE));
                return true;
            }
        // Numbers, and texts that are none of the boolean words, are held to the 16-bit range like
        // a short.
        return integer(INT16_MIN, INT16_MAX, std::int16_t{});
    case DBTYPE_I2:
        return integer(INT16_MIN, INT16_MAX, std::int16_t{});
    case DBTYPE_UI2:
        return integer(INT16_MIN, UINT16_MAX, std::int16_t{});
    case DBTYPE_I4:
    case DBTYPE_ERROR:
        return integer(INT32_MIN, INT32_MAX, std::int32_t{});
    case DBTYPE_UI4:
        return integer(INT32_MIN, UINT32_MAX, std::int32_t{});
    case DBTYPE_HCHAPTER:
        write(static_cast<HCHAPTER>(static_cast<long>(value)));
        return true;
    case DBTYPE_R4:
        return real(float{});
    case DBTYPE_R8:
        return real(double{});
    case DBTYPE_I1:
        return integer(INT8_MIN, INT8_MAX, std::int8_t{});
    case DBTYPE_UI1:
        return integer(INT8_MIN, UINT8_MAX, std::int8_t{});
    case DBTYPE_I8:
    case DBTYPE_UI8:
        // The full signed range also serves the unsigned type: its upper half is held in cells as
        // negative numbers, and the bits go back unchanged.
        return integer(INT64_MIN, INT64_MAX, std::int64_t{});
    case DBTYPE_CY: {
        // A cell of this type is taken to hold the scaled integer already and is written as it is;
        // other cells go through the currency conversion, which applies the scale.
        if (value.type() == RTINT64A) {
            write(static_cast<std::int64_t>(static_cast<long>(value)));
            return true;
        }
        com::Variant v = value.toVariant();
        if (FAILED(v.changeType(VT_CY))) {
            PrintError("Error converting currency.");
            return false;
        }
        write(v.cyVal);
        return true;
    }
    case DBTYPE_BSTR: {
        std::u16string text = static_cast<std::u16string>(value);
        // Allocates a new string that belongs to the row buffer and is released by FreeRowValues.
        write(SysAllocString(text.c_str()));
        return true;
    }
    case DBTYPE_BYTES: {
        const resbuf* rb = value.getrb();
        const void* bytes = nullptr;
        DBLENGTH len = 0;
        std::string text;
        // A binary cell gives its bytes without a copy. Another cell gives those of its text, kept
        // in `text` until they have been copied.
        if (rb && rbclass(rb->restype) == RTBINARY) {
            bytes = rb->resval.rbinary.buf;
            len = rb->resval.rbinary.len;
        } else {
            text = static_cast<std::string>(value);
            bytes = text.data();
            len = text.size();
        }
        // Growing replaces the buffer, so the value's address is taken after this line and not
        // before.
        if (len > m_bindings[col].cbMaxLen && !GrowColumn(col, len)) return false;
        if (len) std::memcpy(valuePtr(col), bytes, len);
        if (m_bindings[col].dwPart & DBPART_LENGTH) lengthRef(col) = len;
        return true;
    }
    case DBTYPE_STR: {
        // A number goes in as its text form, as into wide text, rather than being lost as NULL.
        const resbuf* rb = value.getrb();
        const std::string form = rb && rb->restype != RTVOID && !static_cast<const char*>(value)
                                     ? rbstring(rb)
                                     : std::string();
        const char* raw = form.empty() ? static_cast<const char*>(value) : form.c_str();
        // Only a cell with neither a text nor a value that can be put as text ends here. An empty
        // text is not null and is written as an empty text.
        if (!raw) {
            statusRef(col) = DBSTATUS_S_ISNULL;
            if (m_bindings[col].dwPart & DBPART_LENGTH) lengthRef(col) = 0;
            return true;
        }
        // Undoes the binary-safe form, so the byte count may differ from the cell text's and may
        // include NULs; hence the length is passed along with the terminated copy.
        const std::string bytes = bytesOfCellText(raw);
        const DBLENGTH len = bytes.size();
        if (len + 1 > m_bindings[col].cbMaxLen && !GrowColumn(col, len + 1)) return false;
        std::memcpy(valuePtr(col), bytes.c_str(), len + 1);
        if (m_bindings[col].dwPart & DBPART_LENGTH) lengthRef(col) = len;
        return true;
    }
    case DBTYPE_WSTR: {
        // An empty text is written as empty text; only a cell without a value is NULL.
        const resbuf* rb = value.getrb();
        const bool isText = rb && rbclass(rb->restype) == RTSTR && rb->resval.rstring;
        std::string text =
            rb && rb->restype != RTVOID ? bytesOfCellText(rbstring(rb)) : std::string();
        // A number has some text form, so an empty result from a cell that is not a text means the
        // cell holds no value.
        if (text.empty() && !isText) {
            statusRef(col) = DBSTATUS_S_ISNULL;
            if (m_bindings[col].dwPart & DBPART_LENGTH) lengthRef(col) = 0;
            return true;
        }
        const std::u16string wide = com::Utf8ToUtf16(text);
        // For "abc" the length slot gets 6 while 8 bytes are needed and copied, as the terminator
        // is stored but not counted.
        const DBLENGTH bytes = wide.size() * 2;
        if (bytes + 2 > m_bindings[col].cbMaxLen && !GrowColumn(col, bytes + 2)) return false;
        std::memcpy(valuePtr(col), wide.c_str(), bytes + 2);
        if (m_bindings[col].dwPart & DBPART_LENGTH) lengthRef(col) = bytes;
        return true;
    }
    default:
        return false;
    }
}

// Records why a cell was not written and returns false, so that callers can return its result
// directly. The status stays in the row buffer, where the walks pick it up for the status table.
bool CqOleDbRowset::refuseCell(const resbuf* cell, int col, DBSTATUS why) {
    statusRef(col) = why;
    std::string text = "Column " + std::to_string(col + 1) + ": \"" +
                       (cell ? MessageValueText(rbstring(cell)) : std::string()) +
                       "\" cannot be written as " +
                       qdbuNameOfOleDbType(m_bindings[col].wType, false) + ". ";
    qOleDbSetError(why == DBSTATUS_E_DATAOVERFLOW ? DB_E_DATAOVERFLOW : DB_E_CANTCONVERTVALUE,
                   text.c_str());
    return false;
}

// The value of a cell in its own class, for a source that keeps it so: integers as integers,
// reals as reals, texts as their bytes, binary values as bytes. A text in a number column must be
// a number (an empty text is NULL there), as the column's type asks; a boolean cell's true is 1.
bool CqOleDbRowset::planCell(const resbuf* cell, int col) {
    // Only the plan and the status are filled here; fillValueBuffer sends them later. A kind of -1
    // means there is no value to send, which covers NULL as well as columns left alone.
    PlannedValue& plan = m_plan[static_cast<size_t>(col)];
    plan.kind = -1;
    plan.integer = 0;
    plan.real = 0;
    plan.bytes.clear(); // keeps its memory for the next row
    statusRef(col) = DBSTATUS_S_OK;
    if (cell->restype == kWriteNull) {
        statusRef(col) = DBSTATUS_S_ISNULL;
        return true;
    }
    const DBTYPE type = m_bindings[col].wType;
    switch (rbclass(cell->restype)) {
    case RTSHORT:
    case RTLONG:
    case RTINT64: {
        std::int64_t v = 0;
        if (!rbtoint64(cell, &v)) return refuseCell(cell, col, DBSTATUS_E_CANTCONVERTVALUE);
        // True as the value model holds it, -1, would otherwise be stored as the number -1 by a
        // source that keeps values as they come.
        if (cell->restype == RTBOOL && v == -1) v = 1; // VARIANT_TRUE
        plan.kind = kindInteger;
        plan.integer = v;
        return true;
    }
    case RTREAL:
    case RTFLOAT:
        plan.kind = kindReal;
        plan.real = rbclass(cell->restype) == RTREAL ? cell->resval.rreal : cell->resval.rfloat;
        return true;
    case RTBINARY:
        plan.kind = kindBytes;
        plan.bytes.assign(reinterpret_cast<const char*>(cell->resval.rbinary.buf),
                          cell->resval.rbinary.len);
        return true;
    case RTSTR:
        // In a number column "12" goes as an integer, "1.5" as a real, "" as NULL, and "abc" is
        // refused. In other columns the same texts go as text.
        if (isNumberType(type)) {
            const std::string text = rbstring(cell);
            if (text.empty()) {
                statusRef(col) = DBSTATUS_S_ISNULL;
                return true;
            }
            // Integers are tried first so that a long one keeps all its digits: 9007199254740993
            // has no exact form as a double.
            if (auto i = integerText(text)) {
                plan.kind = kindInteger;
                plan.integer = *i;
                return true;
            }
            const auto d = realText(text);
            if (!d) return refuseCell(cell, col, DBSTATUS_E_CANTCONVERTVALUE);
            plan.kind = kindReal;
            plan.real = *d;
            return true;
        }
        plan.kind = kindText;
        plan.bytes = bytesOfCellText(cell->resval.rstring ? cell->resval.rstring : "");
        return true;
    // A cell of a class without a case above goes as its text form.
    default:
        plan.kind = kindText;
        plan.bytes = rbstring(cell);
        return true;
    }
}

// Lays the planned values of the row into the own-class buffer, with the statuses the cells were
// given: numbers and binary values travel in a variant, texts as their bytes. The buffer grows
// (with a new accessor) when a text needs more room.
bool CqOleDbRowset::fillValueBuffer() {
    // Binary values of the row sent before may still hang on the variants. They are freed before
    // the variants are overwritten or the buffer is laid out again.
    clearValueVariants();
    bool rebuild = m_hValueAccessor == DB_NULL_HACCESSOR;
    m_valueRoom.resize(m_count, 0);
    for (ULONG i = 0; i < m_count; ++i) {
        // Text needs its bytes and a terminator. Other kinds get a token byte, which makes sure
        // that each column has some text room from the first layout on.
        const DBLENGTH need = m_plan[i].kind == kindText ? m_plan[i].bytes.size() + 1 : DBLENGTH{1};
        if (need > m_valueRoom[i]) {
            // Room doubles from 64, so 100 bytes need 101 and get 128. It is kept per column and
            // does not shrink, which keeps new accessors rare over many rows.
            DBLENGTH room = 64;
            while (room < need)
                room *= 2;
            m_valueRoom[i] = room;
            rebuild = true;
        }
    }
    // One column's larger room moves the offsets of all that follow, so the bindings, the buffer
    // and the accessor are made anew together.
    if (rebuild) {
        if (m_hValueAccessor != DB_NULL_HACCESSOR)
            m_accessor->ReleaseAccessor(m_hValueAccessor, nullptr);
        m_hValueAccessor = DB_NULL_HACCESSOR;
        m_valueBindings.assign(m_count * 2, DBBINDING{});
        DBBYTEOFFSET at = 0;
        for (ULONG i = 0; i < m_count; ++i) {
            // Each column is bound twice, at index 2i as a variant and at 2i + 1 as text. For a
            // given row one of the two carries the value and the other is marked as ignored.
            for (int k = 0; k < 2; ++k) {
                DBBINDING& b = m_valueBindings[i * 2 + k];
                b.iOrdinal = m_bindings[i].iOrdinal;
                b.wType = k == 0 ? DBTYPE_VARIANT : DBTYPE_STR;
                b.eParamIO = DBPARAMIO_NOTPARAM;
                b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
                b.dwPart =
                    DBPART_VALUE | DBPART_STATUS | (k == 1 ? DBPART(DBPART_LENGTH) : DBPART(0));
                b.cbMaxLen = k == 0 ? sizeof(VARIANT) : m_valueRoom[i];
                b.obValue = at;
                at += round8(b.cbMaxLen);
                b.obStatus = at;
                at += 8;
                if (k == 1) {
                    b.obLength = at;
                    at += 8;
                }
            }
        }
        // Zero bytes make each variant an empty one, so clearValueVariants can run on the buffer
        // before any value has been put in.
        m_valueBuffer.assign(at, 0);
        std::vector<DBBINDSTATUS> statuses(m_valueBindings.size(), DBBINDSTATUS_OK);
        HRESULT hr = m_accessor->CreateAccessor(DBACCESSOR_ROWDATA, m_valueBindings.size(),
                                                m_valueBindings.data(), 0, &m_hValueAccessor,
                                                statuses.data());
        if (FAILED(hr)) {
            qOleDbSetError(hr, nullptr);
            m_hValueAccessor = DB_NULL_HACCESSOR;
            return false;
        }
    }
    auto put = [this](DBBYTEOFFSET offset, auto v) {
        std::memcpy(m_valueBuffer.data() + offset, &v, sizeof v);
    };
    for (ULONG i = 0; i < m_count; ++i) {
        // The status that planCell or setOneCell left in the row buffer steers this. An ignored
        // column stays ignored in both bindings, and a NULL is sent through the variant's status
        // alone.
        const DBSTATUS given = status(static_cast<int>(i));
        const PlannedValue& plan = m_plan[i];
        const DBBINDING& inVariant = m_valueBindings[i * 2];
        const DBBINDING& asText = m_valueBindings[i * 2 + 1];
        DBSTATUS variantStatus = given == DBSTATUS_S_ISNULL ? DBSTATUS_S_ISNULL : DBSTATUS_S_IGNORE;
        DBSTATUS textStatus = DBSTATUS_S_IGNORE;
        if (given == DBSTATUS_S_OK && plan.kind == kindText) {
            textStatus = DBSTATUS_S_OK;
            if (!plan.bytes.empty())
                std::memcpy(m_valueBuffer.data() + asText.obValue, plan.bytes.data(),
                            plan.bytes.size());
            // The room was planned with one byte more than the text, and this is that byte.
            m_valueBuffer[asText.obValue + plan.bytes.size()] = 0;
            put(asText.obLength, DBLENGTH(plan.bytes.size()));
        } else if (given == DBSTATUS_S_OK && plan.kind >= 0) {
            auto* v = reinterpret_cast<VARIANT*>(m_valueBuffer.data() + inVariant.obValue);
            VariantInit(v);
            if (plan.kind == kindInteger) {
                v->vt = VT_I8;
                v->llVal = plan.integer;
            } else if (plan.kind == kindReal) {
                v->vt = VT_R8;
                v->dblVal = plan.real;
            } else {
                // The array passes to the variant below and is freed with it by
                // clearValueVariants, once the change call is over.
                SAFEARRAY* array =
                    SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(plan.bytes.size()));
                void* data = nullptr;
                if (!array) return false;
                if (!plan.bytes.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
                    std::memcpy(data, plan.bytes.data(), plan.bytes.size());
                    SafeArrayUnaccessData(array);
                }
                v->vt = VARTYPE(VT_ARRAY | VT_UI1);
                v->parray = array;
            }
            variantStatus = DBSTATUS_S_OK;
        }
        put(inVariant.obStatus, variantStatus);
        put(asText.obStatus, textStatus);
    }
    return true;
}

// The even entries are the variant bindings. A cleared variant is empty and may be cleared again,
// so calling this more than once does no harm, and before the first layout there is nothing to
// walk.
void CqOleDbRowset::clearValueVariants() {
    for (size_t i = 0; i < m_valueBindings.size(); i += 2)
        VariantClear(reinterpret_cast<VARIANT*>(m_valueBuffer.data() + m_valueBindings[i].obValue));
}

// The statuses the source gave the sent cells, back into the row buffer's status of each column.
void CqOleDbRowset::takeValueStatuses() {
    // Whichever of a column's two bindings was in use gives its status. If both were ignored the
    // row buffer keeps the status it had.
    for (ULONG i = 0; i < m_count; ++i) {
        for (int k = 0; k < 2; ++k) {
            DBSTATUS st = DBSTATUS_S_IGNORE;
            std::memcpy(&st, m_valueBuffer.data() + m_valueBindings[i * 2 + k].obStatus, sizeof st);
            if (st != DBSTATUS_S_IGNORE) {
                statusRef(static_cast<int>(i)) = st;
                break;
            }
        }
    }
    clearValueVariants();
}

int CqOleDbRowset::SetRowData(const QRb& row, int* failedColumn) {
    return SetRowData(row.getrb(), failedColumn);
}

// Prepares a whole row for sending and returns how many cells will be written, 0 for none and -1
// for a refused cell. A row of the wrong length also gives 0, without setting a status, so
// InsertRows checks the length itself beforehand.
int CqOleDbRowset::SetRowData(const resbuf* row, int* failedColumn) {
    int length = 0;
    for (const resbuf* cell = row; cell; cell = cell->rbnext)
        ++length;
    if (length != static_cast<int>(m_count)) return 0;
    if (m_keepsClass) {
        m_plan.resize(m_count);
        for (PlannedValue& plan : m_plan)
            plan.kind = -1; // not written unless planned below
    }
    int written = 0;
    int col = 0;
    for (const resbuf* cell = row; cell; cell = cell->rbnext, ++col) {
        const int one = setOneCell(cell, col, failedColumn);
        if (one < 0) return -1;
        written += one;
    }
    return written;
}

int CqOleDbRowset::SetRowCells(const resbuf* const* cells, const int* columns, size_t count,
                               int* failedColumn) {
    // All indexes are checked before any status is touched, so a bad one leaves the buffer as it
    // was.
    for (size_t i = 0; i < count; ++i)
        if (columns[i] < 0 || columns[i] >= static_cast<int>(m_count)) return 0;
    if (m_keepsClass) {
        m_plan.resize(m_count);
        for (PlannedValue& plan : m_plan)
            plan.kind = -1; // not written unless planned below
    }
    // Columns that are not named must not be sent with whatever the buffer holds from an earlier
    // row.
    for (ULONG col = 0; col < m_count; ++col)
        statusRef(static_cast<int>(col)) = DBSTATUS_S_IGNORE;
    int written = 0;
    for (size_t i = 0; i < count; ++i) {
        const int one = setOneCell(cells[i], columns[i], failedColumn);
        if (one < 0) return -1;
        written += one;
    }
    return written;
}

// Decides whether one cell is sent: 1 if it is, 0 if not, -1 if it cannot be written. An empty
// cell means "leave this column alone"; NULL has to be asked for by kWriteNull.
int CqOleDbRowset::setOneCell(const resbuf* cell, int col, int* failedColumn) {
    if (cell->restype == RTVOID) {
        statusRef(col) = DBSTATUS_S_IGNORE;
        return 0;
    }
    if (!m_writeAll) {
        // A current value that cannot be read cannot be compared: the cell is written.
        bool known = true;
        // The comparison is with the current row as it lies in the buffer, so it has to come
        // before the new value overwrites that slot. Under m_writeAll it is skipped, as the buffer
        // then need not hold the row being written.
        resbuf* current = makeCell(col, &known);
        // Asking for NULL is no change when the cell is already empty; other cells are compared by
        // rbeq.
        const bool same =
            known && (cell->restype == kWriteNull ? current->restype == RTVOID
                                                  : rbeq(current, cell, false, false));
        rbfreeall(current);
        if (same) {
            statusRef(col) = DBSTATUS_S_IGNORE;
            return 0;
        }
    }
    if (!(m_keepsClass ? planCell(cell, col) : setCell(cell, col))) {
        if (failedColumn) *failedColumn = col;
        return -1;
    }
    return 1;
}

// The prefix goes in front of the stored error so that the message can name the interface.
bool CqOleDbRowset::rowsetChange(com::ComPtr<IRowsetChange>* out, const char* prefix) {
    *out = m_rowset.as<IRowsetChange>();
    if (*out) return true;
    qOleDbSetError(E_NOINTERFACE, prefix);
    return false;
}

// When the property cannot be read, *value is left as the caller set it; InsertRows counts on its
// false staying in place.
bool CqOleDbRowset::readBoolProperty(DBPROPID id, bool* value) const {
    com::Variant v;
    if (!qOleDbGetProp(m_rowset.get(), eqOleDbPropRowset, DBPROPSET_ROWSET, id, &v)) return false;
    *value = v.convertedTo(VT_BOOL).boolVal != VARIANT_FALSE;
    return true;
}

// Runs one change call and keeps the statuses of the ignored columns as they were sent.
namespace {
// A provider may overwrite the status of a column it was told to skip. Restoring it lets callers
// read the statuses as results of the cells that were really sent. The slots point into the row
// buffer, so the call must not make it grow.
template <class Call> HRESULT changeKeepingIgnored(std::vector<DBSTATUS*>& slots, Call call) {
    std::vector<DBSTATUS> sent(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        sent[i] = *slots[i];
    HRESULT hr = call();
    for (size_t i = 0; i < slots.size(); ++i)
        if (sent[i] == DBSTATUS_S_IGNORE) *slots[i] = DBSTATUS_S_IGNORE;
    return hr;
}
} // namespace

bool CqOleDbRowset::UpdateCurrentRow(HRESULT* out) {
    com::ComPtr<IRowsetChange> change;
    if (!rowsetChange(&change, nullptr)) return false;
    return updateCurrentRow(change.get(), out);
}

// Sends the cells that SetRowData or SetRowCells prepared for the row held in m_row. For a source
// that keeps classes the value buffer is filled first and its statuses are copied back inside the
// call, so both ways leave their results in the row buffer.
bool CqOleDbRowset::updateCurrentRow(IRowsetChange* change, HRESULT* out) {
    if (m_keepsClass && !fillValueBuffer()) return false;
    std::vector<DBSTATUS*>& slots = m_statusSlots;
    slots.clear();
    for (ULONG i = 0; i < m_count; ++i)
        slots.push_back(&statusRef(static_cast<int>(i)));
    HRESULT hr = changeKeepingIgnored(slots, [&] {
        if (!m_keepsClass) return change->SetData(m_row, m_hAccessor, m_buffer.data());
        const HRESULT result = change->SetData(m_row, m_hValueAccessor, m_valueBuffer.data());
        takeValueStatuses();
        return result;
    });
    // The raw code is passed out even on success: updateRowsAt tells a full success from one with
    // cell errors by it.
    if (out) *out = hr;
    if (hr == DB_S_ERRORSOCCURRED) {
        bool clean = true;
        for (DBSTATUS* s : slots)
            clean = clean && (*s == DBSTATUS_S_OK || *s == DBSTATUS_S_IGNORE);
        if (clean) return true;
    }
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        return false;
    }
    return true;
}

// The row handle stays held after the delete, to be released by the next move or by the caller. A
// known row count is brought along; an unknown one, -1, stays unknown.
bool CqOleDbRowset::DeleteCurrentRow(HCHAPTER chapter, HRESULT* out) {
    com::ComPtr<IRowsetChange> change;
    if (!rowsetChange(&change, nullptr)) return false;
    DBROWSTATUS rowStatus = 0;
    HRESULT hr = change->DeleteRows(chapter, 1, &m_row, &rowStatus);
    if (out) *out = hr;
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        return false;
    }
    if (m_rowCount > 0) --m_rowCount;
    return true;
}

// Inserts the prepared cells as a new row. With `newRow` the new row's handle also becomes the
// current row, so that a refresh can read it back; a row held before must have been released by
// then, as its handle is overwritten.
bool CqOleDbRowset::InsertRow(HCHAPTER chapter, HRESULT* out, HROW* newRow) {
    com::ComPtr<IRowsetChange> change;
    if (!rowsetChange(&change, nullptr)) return false;
    std::vector<DBSTATUS*> slots;
    for (ULONG i = 0; i < m_count; ++i)
        slots.push_back(&statusRef(static_cast<int>(i)));
    if (m_keepsClass && !fillValueBuffer()) return false;
    HROW row = DB_NULL_HROW;
    HRESULT hr = changeKeepingIgnored(slots, [&] {
        if (!m_keepsClass)
            return change->InsertRow(chapter, m_hAccessor, m_buffer.data(),
                                     newRow ? &row : nullptr);
        const HRESULT result = change->InsertRow(chapter, m_hValueAccessor, m_valueBuffer.data(),
                                                 newRow ? &row : nullptr);
        takeValueStatuses();
        return result;
    });
    if (out) *out = hr;
    if (newRow) {
        *newRow = row;
        m_row = row;
    }
    // DB_S_ERRORSOCCURRED still inserted the row; the caller keeps the cells' statuses.
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        return false;
    }
    // Counts on only from a known total, so -1 does not turn into a wrong 0.
    if (m_rowCount >= 0) ++m_rowCount;
    return true;
}

// Copies the statuses of all columns into one row of the caller's table; without a table there is
// nothing to do.
void CqOleDbRowset::storeStatuses(CqScreenDWord* status, int row) {
    if (!status) return;
    for (ULONG i = 0; i < m_count; ++i)
        status->Set(row, static_cast<int>(i), this->status(static_cast<int>(i)));
}

bool CqOleDbRowset::ReadRows(QRbl* rows, IUnknown* rowset, HCHAPTER chapter,
                             qOleDbUserbrkFn userbrk, bool bAtStart) {
    if (!rows) return false;
    return ReadRowsEach(rowset, chapter, userbrk, bAtStart,
                        [rows](QRb& row) { rows->append(&row); });
}

bool CqOleDbRowset::ReadRowsEach(IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk,
                                 bool bAtStart, const std::function<void(QRb&)>& take,
                                 std::vector<std::uint64_t>* bookmarks) {
    // Reads the rowset from the start and passes each row to `take`. The result is true only if
    // the end was reached, also for a table without rows; a cancel or a failed read gives false
    // after the rows handed over so far.
    if (!rowset || !m_irowset) return false;
    // Position 0 makes the first move go straight to the fetch, while -1 makes it restart the
    // rowset.
    m_position = bAtStart ? 0 : -1;
    m_endReached = false;
    int count = 0;
    if (bookmarks) {
        bookmarks->clear();
        // Bookmarks are collected only for a rowset without chapters. Where they cannot be had the
        // caller's list stays empty, so after a complete read it holds either one bookmark per row
        // or none.
        if (chapter != DB_NULL_HCHAPTER || !createBookmarkAccessor()) bookmarks = nullptr;
    }
    // The rows of a read come and go together as a rule: their cells, texts and nodes are packed
    // into arena blocks. The arena is in use only while a row is made and handed over.
    RbArena arena;
    for (bool ok = Move(moveFirst, 0, chapter); ok; ok = Move(moveNext, 0, chapter)) {
        if (bookmarks) {
            std::uint64_t mark = 0;
            if (readBookmark(&mark)) {
                bookmarks->push_back(mark);
            } else {
                bookmarks->clear(); // the rows will be reached by position
                bookmarks = nullptr;
            }
        }
        QRb row;
        int failed = -1;
        bool whole;
        {
            RbArenaUse use(arena);
            whole = GetRow(&row, &failed);
        }
        // An unreadable cell is reported, but the row is handed over with that cell empty, so
        // positions in the list still match those in the table.
        if (!whole) {
            char text[64];
            std::snprintf(text, sizeof text, "Could not get field %d.", failed + 1);
            PrintError(text);
        }
        {
            RbArenaUse use(arena); // the list's node joins the row's cells
            take(row);
        }
        // The cells have their own copies by now, and the provider's memory is not needed until
        // the next fetch.
        FreeRowValues();
        ++count;
        if (userbrk && userbrk(count)) {
            releaseRow();
            return false;
        }
    }
    releaseRow();
    return m_endReached;
}

bool CqOleDbRowset::UpdateRows(const QRbl& rows, IUnknown* rowset, HCHAPTER chapter,
                               qOleDbUserbrkFn userbrk, CqScreenDWord* status, int* updated) {
    // List rows with nothing to write are passed over.
    std::vector<RowToWrite> writes;
    int index = 0;
    // The index counts blank rows too, because it is the row's place in the table that the writing
    // walk pairs by. One cell with a value is enough for a row to be kept.
    for (rows.reset(); rows.next(); ++index) {
        const resbuf* line = rows.getrb();
        bool blank = true;
        for (const resbuf* c = line; c && blank; c = c->rbnext)
            blank = c->restype == RTVOID;
        if (!blank) writes.push_back({static_cast<size_t>(index), line, index});
    }
    return updateRowsAt(writes, static_cast<size_t>(index), rowset, chapter, userbrk, status,
                        updated);
}

// The changed rows as the rows to write, by index, made as they are asked for.
struct CqOleDbRowset::ChangedRowsView {
    // Lets updateRowsAt walk changed rows with the same code as the list that UpdateRows builds,
    // without copying them. The status row is k, the number among the changed rows, and not the
    // position in the list. Since the cells are also passed as `some`, the walk writes through
    // SetRowCells.
    const CqOleDbChangedRows& rows;
    size_t size() const { return rows.size(); }
    RowToWrite operator[](size_t k) const {
        const CqOleDbChangedRows::Row& row = rows.rows()[k];
        const resbuf* const* cells = rows.cellsOf(row);
        return {row.position, row.count ? cells[0] : nullptr, static_cast<int>(k), cells,
                rows.columnsOf(row), row.count};
    }
};

namespace {

// The rows to write were made one by one among others and lie far apart in memory: the cells
// of a row written soon are asked into the cache while this one is written. A row's cells were
// made together, so its first two cache lines hold most of them (a row of changed cells: its
// first cell).
template <class Rows> void prefetchRowAhead(const Rows& rows, size_t next) {
    constexpr size_t kAhead = 2;
    // `next` is at most the size, so the subtraction cannot wrap. With 10 rows and next at 7 the
    // row at 9 is asked for; at 8 nothing lies far enough ahead.
    if (rows.size() - next <= kAhead) return;
    const char* cells = reinterpret_cast<const char*>(rows[next + kAhead].cells);
    __builtin_prefetch(cells);
    __builtin_prefetch(cells + 64);
}

} // namespace

bool CqOleDbRowset::UpdateChangedRows(const CqOleDbChangedRows& rows, size_t listCount,
                                      IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk,
                                      CqScreenDWord* status, int* updated,
                                      const std::vector<std::uint64_t>* bookmarks) {
    // The walk goes through the list once from the front, so positions must ascend strictly and
    // lie within the list. A repeated or earlier position would otherwise be passed over without a
    // word.
    for (size_t k = 0; k < rows.size(); ++k) {
        const size_t at = rows.rows()[k].position;
        if (at >= listCount || (k > 0 && at <= rows.rows()[k - 1].position)) return false;
    }
    // Bookmarks are looked up by list position, so there has to be one for each list row.
    if (bookmarks && (bookmarks->size() != listCount || !createBookmarkAccessor())) return false;
    return updateRowsAt(ChangedRowsView{rows}, listCount, rowset, chapter, userbrk, status, updated,
                        bookmarks);
}

template <class Rows>
bool CqOleDbRowset::updateRowsAt(const Rows& rows, size_t listCount, IUnknown* rowset,
                                 HCHAPTER chapter, qOleDbUserbrkFn userbrk, CqScreenDWord* status,
                                 int* updated, const std::vector<std::uint64_t>* bookmarks) {
    // The common walk behind UpdateRows and UpdateChangedRows: it makes each row to write current,
    // checks it, prepares its cells and sends them. A failure stops the walk and leaves the rows
    // before it written.
    if (updated) *updated = 0;
    bool hasChange = false;
    if (!rowset || !readBoolProperty(DBPROP_IRowsetChange, &hasChange)) return false;
    if (!hasChange) {
        PrintError(kRowsNotWritable);
        return false;
    }
    if (!(m_updatability & DBPROPVAL_UP_CHANGE)) {
        qprintf("Error: DBPROP_UPDATABILITY not DBPROPVAL_UP_CHANGE.");
        return false;
    }
    com::ComPtr<IRowsetChange> change;
    if (!rowsetChange(&change, nullptr)) {
        qOleDbPrintError(E_NOINTERFACE);
        return false;
    }
    // Only the rows that change are read: by their bookmarks, or else with the fetch's skip over
    // the rows between, so that the pairing by position stays the same.
    bool warnedConcurrency = false;
    m_endReached = false;
    size_t next = 0;
    // Every list position is visited, though only those due for writing touch the rowset, so the
    // user can also break off during long stretches without changes.
    for (size_t index = 0; index < listCount; ++index) {
        if (next < rows.size() && rows[next].position == index) {
            const auto write = rows[next++];
            prefetchRowAhead(rows, next);
            bool gone = false;
            if (bookmarks ? !moveToBookmark((*bookmarks)[index], &gone, m_rowCheck != nullptr)
                          : !Move(moveGoTo, static_cast<int>(index) + 1, chapter)) {
                releaseRow();
                if (gone) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "Could not update row %d of the table: it was deleted by "
                                  "another user after it was read. Read the table again. ",
                                  static_cast<int>(index) + 1);
                    qOleDbSetError(DB_E_DELETEDROW, text); // the caller prints it
                }
                // Without bookmarks the rowset may end first: later list rows are not written.
                return !bookmarks && m_endReached;
            }
            // A row that no longer matches what the caller expects stops the walk before any of
            // its cells is set.
            if (!currentRowAsChecked(index)) {
                releaseRow();
                return false;
            }
            int failed = -1;
            // A row reached by bookmark may not have been read into the buffer, so its cells
            // cannot be compared and are all sent. It is reset right after, so that other callers
            // get the comparison back.
            m_writeAll = bookmarks != nullptr;
            const int changed = write.some
                                    ? SetRowCells(write.some, write.columns, write.count, &failed)
                                    : SetRowData(write.cells, &failed);
            m_writeAll = false;
            if (changed < 0) {
                if (status && failed >= 0)
                    status->Set(write.statusRow, failed, this->status(failed));
                releaseRow();
                return false;
            }
            // A row whose cells all equal the table's is not sent and not counted.
            if (changed > 0) {
                HRESULT hr = S_OK;
                bool written = updateCurrentRow(change.get(), &hr);
                // Counted before the outcome is looked at: a failed write takes it back below,
                // while a concurrency warning lets it stand.
                if (updated) ++*updated;
                if (hr != S_OK) storeStatuses(status, write.statusRow);
                // Treated as a warning: the walk goes on with the next row, and the advice that
                // follows is printed once per call.
                if (hr == DB_E_CONCURRENCYVIOLATION) {
                    char text[96];
                    std::snprintf(text, sizeof text,
                                  "Concurrency warning reported when Setting Data for Row (%d).",
                                  static_cast<int>(index) + 1);
                    PrintError(hr, text);
                    if (!warnedConcurrency) {
                        warnedConcurrency = true;
                        PrintError("This problem is common when the database accepts data, but "
                                   "changes format.");
                        PrintError("It is recommended that you Reload update from the data "
                                   "source. This will allow data kelvo to avoid updating "
                                   "records unnecessarily.");
                    }
                } else if (!written) {
                    if (updated) --*updated;
                    releaseRow();
                    return false;
                }
            }
        }
        if (userbrk && userbrk(static_cast<int>(index) + 1)) {
            PrintError("Cancelled.");
            releaseRow();
            return false;
        }
    }
    // The list ran out: say so when the rowset has more rows (rows reached by bookmark were all
    // read, so there are none).
    if (!bookmarks && Move(moveGoTo, static_cast<int>(listCount) + 1, chapter)) {
        // More rows in the table than in the list is worth a message but no failure; the extra
        // rows are left as they are.
        qprintf("Warning: Existing table has more records than new data.");
        releaseRow();
        return true;
    }
    releaseRow();
    // Without bookmarks the probe for one more row has to have failed because the rowset ended;
    // any other reason makes the whole update fail.
    return bookmarks || m_endReached;
}

bool CqOleDbRowset::DeleteRows(const std::vector<bool>& marks, IUnknown* rowset, HCHAPTER chapter,
                               qOleDbUserbrkFn userbrk, CqScreenDWord*,
                               const std::vector<std::uint64_t>* bookmarks,
                               const RowNamer& nameRow) {
    // Nothing to delete is a success, even on a rowset that could not be changed.
    if (marks.empty()) return true;
    bool hasChange = false;
    if (!rowset || !readBoolProperty(DBPROP_IRowsetChange, &hasChange) || !hasChange) {
        qprintf("Error: DBPROP_IRowsetChange false.");
        return false;
    }
    if (!(m_updatability & DBPROPVAL_UP_DELETE)) {
        qprintf("Error: DBPROP_UPDATABILITY not DBPROPVAL_UP_DELETE.");
        return false;
    }
    if (!m_rowset.as<IRowsetChange>()) {
        qOleDbPrintError(E_NOINTERFACE);
        return false;
    }
    // With bookmarks only the marked rows are visited. Without them the walk below reads the rows
    // one after another and pairs the first with marks[0], the second with marks[1], and so on.
    if (bookmarks) {
        if (bookmarks->size() != marks.size() || !createBookmarkAccessor()) return false;
        return deleteByBookmark(marks, *bookmarks, chapter, userbrk, nameRow);
    }
    size_t index = 0;
    for (bool ok = Move(moveFirst, 0, chapter); ok; ok = Move(moveNext, 0, chapter), ++index) {
        if (index >= marks.size()) {
            releaseRow();
            return false; // more rowset rows than marks
        }
        // The order in the condition matters: the check comes before the delete, and the user is
        // asked only once the row is dealt with. The index counts fetched rows, so a delete does
        // not shift the marks of the rows behind it.
        if ((marks[index] &&
             (!currentRowAsChecked(index) || !deleteCurrentMarkedRow(index, chapter, nameRow))) ||
            cancelledAt(index, userbrk)) {
            releaseRow();
            return false;
        }
    }
    releaseRow();
    // The loop ends in the same way for a failed fetch, and only the end of the rowset makes the
    // delete complete.
    return m_endReached;
}

bool CqOleDbRowset::currentRowAsChecked(size_t position) {
    // Without a check installed every row passes. With one, the row is built again from the
    // buffer, and a cell that cannot be read fails the check just as a refusal does.
    if (!m_rowCheck) return true;
    QRb row;
    int failed = -1;
    return GetRow(&row, &failed) && m_rowCheck(position, row.getrb());
}

// Deletes the current row, the marked row at index. A refusal is reported by the row's number in
// the table and, where the caller can name it, by its key: the grid no longer shows the row, and
// its number in the table is not the one the grid gave it.
bool CqOleDbRowset::deleteCurrentMarkedRow(size_t index, HCHAPTER chapter,
                                           const RowNamer& nameRow) {
    HRESULT hr = S_OK;
    if (DeleteCurrentRow(chapter, &hr)) return true;
    std::string name;
    if (nameRow) {
        // The refused row is still the current one, its cells in the buffer as it was read.
        QRb row;
        int failed = -1;
        if (GetRow(&row, &failed)) name = nameRow(row);
    }
    // For index 7 and the key 42 this reads "Could not Delete (External) Row 8 (key: 42).".
    std::string text = "Could not Delete (External) Row " + std::to_string(index + 1);
    text += name.empty() ? "." : " (key: " + name + ").";
    PrintError(hr, text.c_str());
    return false;
}

// Whether the user asked to stop after the row at index (reported as "Cancelled.").
bool CqOleDbRowset::cancelledAt(size_t index, qOleDbUserbrkFn userbrk) {
    // The callback is given the number of rows gone through, which is one more than the index.
    if (!userbrk || !userbrk(static_cast<int>(index) + 1)) return false;
    PrintError("Cancelled.");
    return true;
}

bool CqOleDbRowset::deleteByBookmark(const std::vector<bool>& marks,
                                     const std::vector<std::uint64_t>& bookmarks, HCHAPTER chapter,
                                     qOleDbUserbrkFn userbrk, const RowNamer& nameRow) {
    // Unmarked rows cost no fetch, but the user may break off at each of them too.
    for (size_t index = 0; index < marks.size(); ++index) {
        bool gone = false;
        if (marks[index] && !moveToBookmark(bookmarks[index], &gone)) {
            releaseRow();
            if (!gone) return false; // a row deleted by someone else needs no delete
        } else if (marks[index] && (!currentRowAsChecked(index) ||
                                    !deleteCurrentMarkedRow(index, chapter, nameRow))) {
            releaseRow();
            return false;
        }
        if (cancelledAt(index, userbrk)) {
            releaseRow();
            return false;
        }
    }
    releaseRow();
    return true;
}

bool CqOleDbRowset::InsertRows(const QRbl& rows, IUnknown* rowset, HCHAPTER chapter,
                               qOleDbUserbrkFn userbrk, CqScreenDWord* status, QRbl* newRows) {
    // Appends the rows and, if asked, reads them back with the values the source filled in. Where
    // the source shows those on insert, each row is read through its own handle right away;
    // otherwise the rows behind the old count are read once all inserts are done.
    if (newRows) newRows->empty();
    if (!rowset) return false;
    bool serverData = false;
    readBoolProperty(DBPROP_SERVERDATAONINSERT, &serverData);
    if (!m_rowset.as<IRowsetChange>()) {
        qOleDbSetError(E_NOINTERFACE, "IRowsetChange: ");
        return false;
    }
    // The second way of reading back needs to know how many rows there were. A count that is
    // already known is not taken again; after a failed one m_rowCount stays negative, which is
    // reported further down.
    if (!serverData && m_rowCount < 0) Move(moveCountToEnd, 0, chapter);
    const long before = m_rowCount;
    // A new row has no current values to compare with, and leftovers in the buffer must not make a
    // cell look unchanged. The loop below leaves by break and not by return, so that the flag is
    // reset at the end.
    m_writeAll = true;
    bool result = true;
    int index = 0;
    int inserted = 0;
    for (rows.reset(); rows.next(); ++index) {
        const QRb row(rows.getrb());
        int failed = -1;
        if (row.length() != static_cast<int>(m_count)) {
            // Such a row sets no cell, so the buffer would insert the previous row once more.
            char text[96];
            std::snprintf(text, sizeof text, "Row %d does not have one value per column. ",
                          index + 1);
            qOleDbSetError(E_INVALIDARG, text);
            result = false;
            break;
        }
        // A refused cell leaves its status in the buffer; it is stored under the list row's index
        // before the walk stops.
        if (SetRowData(row, &failed) < 0) {
            if (status && failed >= 0) status->Set(index, failed, this->status(failed));
            result = false;
            break;
        }
        // Cells the row leaves empty stay out of the insert (DBSTATUS_S_IGNORE), so that the
        // table's default applies to them: NULL where the column declares none.
        HRESULT hr = S_OK;
        HROW newRow = DB_NULL_HROW;
        const bool readBack = serverData && newRows;
        bool ok = InsertRow(chapter, &hr, readBack ? &newRow : nullptr);
        // Also true for a success with cell errors, in which case the row is in the table and only
        // the statuses tell what went wrong.
        if (hr != S_OK) {
            storeStatuses(status, index);
            bool hasEmpty = false;
            for (const resbuf* c = row.getrb(); c; c = c->rbnext)
                hasEmpty |= c->restype == RTVOID;
            // Empty cells are offered as a hint only when the provider gave no message of its own.
            if (hasEmpty && gsqOleDbErrorMessage.empty())
                gsqOleDbErrorMessage += " (Row contains NULL values)";
        }
        if (!ok || FAILED(hr)) {
            releaseRow();
            result = false;
            break;
        }
        ++inserted;
        if (readBack) {
            // One read-back row per inserted row, empty when the provider handed back no row,
            // so that the later rows keep their places.
            QRb back;
            // InsertRow has put the new handle into m_row, and a refresh reads the held row
            // without moving the rowset.
            if (newRow != DB_NULL_HROW && Move(moveRefresh, 0, chapter)) GetRow(&back, nullptr);
            newRows->append(&back);
        }
        releaseRow();
        if (userbrk && userbrk(index)) {
            // A cancel leaves the rows appended so far; the phase fails so that nobody takes a
            // partial append for a complete one.
            PrintError("Cancelled.");
            char text[96];
            std::snprintf(text, sizeof text, "%d of %d rows were appended.", inserted,
                          rows.count());
            PrintError(text);
            result = false;
            break;
        }
    }
    if (!serverData && newRows && inserted > 0 && before < 0) {
        // Without the count before the inserts the new rows cannot be told apart from the old.
        PrintError("Could not read Automatic values in new rows.");
    } else if (!serverData && newRows && inserted > 0) {
        if (Move(moveRestart, 0, chapter)) {
            // With 10 rows before and 3 inserted, rows 11 to 13 are read. Going forward one at a
            // time, each move needs no skip and no restart.
            for (long n = before + 1; n <= before + inserted; ++n) {
                if (!Move(moveGoTo, static_cast<int>(n), chapter)) {
                    PrintError("Could not read Automatic values in new rows.");
                    break;
                }
                QRb back;
                GetRow(&back, nullptr);
                newRows->append(&back);
                FreeRowValues();
            }
        }
        releaseRow();
    }
    // Back to comparing cells, as the update walk by position expects.
    m_writeAll = false;
    return result;
}
