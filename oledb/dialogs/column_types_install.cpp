// Hands the engine's type table, column defaults and pickers to the column dialogs of
// core/columns, which sit below the engine and so cannot call it themselves.
#include "core/columns/column_types.h"
#include "oledb/dialogs/CqOledbColTypeDlg.h"
#include "oledb/qOleDbTypeInfo.h"
#include "oledb/qdbuColumn.h"

namespace {

bool HasFlag(DBTYPE type, std::uint32_t flag) {
    const QOLEDBINFO* info = qOleDbTypeGetInfo(type, false);
    return info && (info->flags & flag);
}

bool PickType(DBTYPE* type) {
    CqOledbColTypeDlg picker(nullptr);
    picker.m_eType = *type;
    if (picker.exec() != QDialog::Accepted) return false;
    *type = picker.m_eType;
    return true;
}

bool PickFlags(DBCOLUMNFLAGS* flags) {
    CqOledbColFlagsDlg picker(nullptr);
    picker.m_flags = *flags;
    if (picker.exec() != QDialog::Accepted) return false;
    *flags = picker.m_flags;
    return true;
}

CqVanduColumnTypes EngineColumnTypes() {
    CqVanduColumnTypes types;
    types.nameOf = &qdbuNameOfOleDbType;
    types.typeOfName = &qdbuOleDbTypeFromName;
    types.fixedSize = [](DBTYPE type) { return HasFlag(type, QOLEDBINFO_FIXED); };
    types.hasPrecisionScale = [](DBTYPE type) { return HasFlag(type, QOLEDBINFO_PRECSCALE); };
    types.setColumnDefaults = &qdbuSetColumnDefaults;
    types.pickType = &PickType;
    types.pickFlags = &PickFlags;
    return types;
}

[[maybe_unused]] const bool gColumnTypesInstalled = (SetColumnTypes(EngineColumnTypes()), true);

} // namespace
