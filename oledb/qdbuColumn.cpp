// Column defaults and extended flags. Each call judges only its own column's type.
#include "oledb/qdbuColumn.h"

#include "oledb/qOleDbTypeInfo.h"
#include "oledb/qdbuNames.h"

namespace {

enum : int {
    kType = colcode::Type,
    kOrdinal = colcode::Ordinal,
    kFlags = colcode::Flags,
    kSize = colcode::Size,
    kPrecision = colcode::Precision,
    kScale = colcode::Scale,
};
enum : int {
    kAutoIncrement = colcode::AutoIncrement,
    kUnique = colcode::Unique,
    kKey = colcode::KeyColumn
};

enum class LongRule { Clear, Set, Keep };
struct TypeRule {
    LongRule isLong;
    LongRule fixedLength;
    bool defaultSize;
};

// The ISLONG and ISFIXEDLENGTH rules by type; false for a type outside the table.
bool ruleFor(DBTYPE type, TypeRule* rule) {
    switch (type) {
    case DBTYPE_NULL:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_CY:
    case DBTYPE_ERROR:
    case DBTYPE_BOOL:
    case DBTYPE_I1:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_I8:
    case DBTYPE_UI8:
    case DBTYPE_FILETIME:
    case DBTYPE_GUID:
    case DBTYPE_UDT:
    case DBTYPE_DBDATE:
    case DBTYPE_DBTIME:
    case DBTYPE_DBTIMESTAMP:
    case DBTYPE_HCHAPTER:
    case DBTYPE_PROPVARIANT:
        *rule = {LongRule::Clear, LongRule::Set, false};
        return true;
    case DBTYPE_DATE:
        *rule = {LongRule::Clear, LongRule::Keep, false};
        return true;
    case DBTYPE_DECIMAL:
    case DBTYPE_NUMERIC:
    case DBTYPE_VARNUMERIC:
        *rule = {LongRule::Keep, LongRule::Set, false};
        return true;
    case DBTYPE_BSTR:
    case DBTYPE_IDISPATCH:
    case DBTYPE_VARIANT:
    case DBTYPE_IUNKNOWN:
        *rule = {LongRule::Keep, LongRule::Keep, false};
        return true;
    case DBTYPE_BYTES:
        *rule = {LongRule::Set, LongRule::Clear, false};
        return true;
    case DBTYPE_STR:
    case DBTYPE_WSTR:
        *rule = {LongRule::Keep, LongRule::Keep, true};
        return true;
    default:
        return false;
    }
}

DBCOLUMNFLAGS apply(DBCOLUMNFLAGS flags, DBCOLUMNFLAGS bit, LongRule rule) {
    switch (rule) {
    case LongRule::Clear:
        return flags & ~bit;
    case LongRule::Set:
        return flags | bit;
    case LongRule::Keep:
        break;
    }
    return flags;
}

} // namespace

bool qdbuSetColumnDefaults(QRb* column, bool dropPrecision) {
    if (!column) return false;
    int typeValue = column->bfind(kType) ? static_cast<int>(column->find(kType)) : 0;
    const DBTYPE type = typeValue == 0 ? DBTYPE{DBTYPE_WSTR} : static_cast<DBTYPE>(typeValue);
    TypeRule rule{};
    if (!ruleFor(type, &rule)) return false;

    const long ordinal = column->bfind(kOrdinal) ? static_cast<long>(column->find(kOrdinal)) : -1;
    const auto oldFlags = static_cast<DBCOLUMNFLAGS>(
        column->bfind(kFlags) ? static_cast<long>(column->find(kFlags)) : 0);
    DBCOLUMNFLAGS flags = oldFlags;
    flags = ordinal == 0 ? flags | DBCOLUMNFLAGS_ISBOOKMARK : flags & ~DBCOLUMNFLAGS_ISBOOKMARK;
    flags = apply(flags, DBCOLUMNFLAGS_ISLONG, rule.isLong);
    flags = apply(flags, DBCOLUMNFLAGS_ISFIXEDLENGTH, rule.fixedLength);
    if (rule.defaultSize && !column->bfind(kSize)) column->set(QRb(short(50)), kSize);

    // Precision and scale mean something only for the types that have them.
    const QOLEDBINFO* info = qOleDbTypeGetInfo(type, true);
    if (dropPrecision && info && !(info->flags & QOLEDBINFO_PRECSCALE)) {
        while (column->del(kPrecision)) {
        }
        while (column->del(kScale)) {
        }
    }
    column->set(QRb(static_cast<int>(ordinal)), kOrdinal);
    if (flags != oldFlags) column->set(QRb(static_cast<int>(flags)), kFlags);
    column->set(QRb(static_cast<short>(type)), kType);
    return true;
}

bool qdbuColumnDefaultsValid(QRb*) {
    return true;
}

DBCOLUMNFLAGS qdbuColumnFlagsEx(const QRb& column) {
    auto flags = static_cast<DBCOLUMNFLAGS>(
        column.bfind(kFlags) ? static_cast<long>(column.find(kFlags)) : 0);
    auto isTrue = [&](int code) {
        return column.bfind(code) && static_cast<bool>(column.find(code));
    };
    if (isTrue(kUnique)) flags |= kColumnFlagUnique;
    if (isTrue(kAutoIncrement)) flags |= kColumnFlagAutoIncrement;
    if (isTrue(kKey)) flags |= kColumnFlagKey;
    return flags;
}
