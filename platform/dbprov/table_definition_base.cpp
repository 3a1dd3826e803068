// The shared part of table and index definition (see table_definition_base.h).
#include "platform/dbprov/table_definition_base.h"

#include "platform/com/bstr.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"

#include <charconv>

namespace dbprov {

namespace {

// 'text' with every inner quote doubled.
bool wellFormedString(std::string_view s) {
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\'') continue;
        if (i + 2 < s.size() && s[i + 1] == '\'') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Integer, floating and decimal variants: their text is an SQL number.
bool isNumberType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

std::string quotedText(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

} // namespace

bool plainTypeName(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '(' || c == ')' ||
                        c == ',' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> ddlDefaultLiteral(const VARIANT& v, bool casts) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return std::nullopt;
    if (v.vt == VT_BOOL) return std::string(v.boolVal ? "TRUE" : "FALSE");
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return std::nullopt;
    std::string s = com::BstrToUtf8(text.bstrVal);
    VariantClear(&text);
    if (v.vt != VT_BSTR) return isNumberType(v.vt) ? s : quotedText(s);
    double number = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return s;
    std::string upper = s;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (upper == "CURRENT_TIME" || upper == "CURRENT_DATE" || upper == "CURRENT_TIMESTAMP")
        return upper;
    if (upper == "NULL") return std::nullopt;
    if (wellFormedString(s)) return s;
    const size_t cast = s.rfind("::");
    if (cast != std::string::npos && wellFormedString(std::string_view(s).substr(0, cast)) &&
        plainTypeName(std::string_view(s).substr(cast + 2)))
        return casts ? s : s.substr(0, cast);
    return quotedText(s);
}

std::optional<std::string> nameOfDbid(const DBID* id) {
    if (!id) return std::nullopt;
    switch (id->eKind) {
    case DBKIND_NAME:
    case DBKIND_GUID_NAME:
    case DBKIND_PGUID_NAME:
        if (!id->uName.pwszName) return std::string();
        return com::Utf16ToUtf8(id->uName.pwszName);
    default:
        return std::nullopt;
    }
}

bool isIntegerType(DBTYPE t) {
    return t == DBTYPE_I1 || t == DBTYPE_I2 || t == DBTYPE_I4 || t == DBTYPE_I8 ||
           t == DBTYPE_UI1 || t == DBTYPE_UI2 || t == DBTYPE_UI4 || t == DBTYPE_UI8;
}

bool namesItsType(const DBCOLUMNDESC& desc) {
    return desc.pwszTypeName && *desc.pwszTypeName;
}

std::optional<std::string> namedType(const DBCOLUMNDESC& desc) {
    std::string name = com::Utf16ToUtf8(desc.pwszTypeName);
    if (!plainTypeName(name)) return std::nullopt;
    return name;
}

std::optional<std::string> spelledType(const DBCOLUMNDESC& desc, const TypeSpelling& spelling) {
    const auto spelt = [](const char* name) -> std::optional<std::string> {
        if (!name) return std::nullopt;
        return std::string(name);
    };
    const DBLENGTH size = desc.ulColumnSize;
    switch (desc.wType) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_UI1:
        return spelt(spelling.smallInteger);
    case DBTYPE_I4:
    case DBTYPE_UI2:
        return spelt(spelling.integer);
    case DBTYPE_I8:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
        return spelt(spelling.bigInteger);
    case DBTYPE_R4:
        return spelt(spelling.single);
    case DBTYPE_R8:
        return spelt(spelling.doubleType);
    case DBTYPE_CY:
    case DBTYPE_NUMERIC:
    case DBTYPE_DECIMAL:
    case DBTYPE_VARNUMERIC:
        if (desc.bPrecision > 0 && desc.bPrecision <= 38 && desc.bScale <= desc.bPrecision)
            return std::string(spelling.numeric) + "(" + std::to_string(desc.bPrecision) + ", " +
                   std::to_string(desc.bScale) + ")";
        return spelt(spelling.numeric);
    case DBTYPE_BOOL:
        return spelt(spelling.boolean);
    case DBTYPE_STR:
    case DBTYPE_WSTR:
    case DBTYPE_BSTR:
        if (size == 0 || size > spelling.maxVarchar) return spelt(spelling.text);
        return std::string(spelling.varchar) + "(" + std::to_string(size) + ")";
    case DBTYPE_GUID:
        return spelt(spelling.guid);
    case DBTYPE_BYTES:
        return spelt(spelling.bytes);
    case DBTYPE_DBDATE:
        return spelt(spelling.date);
    case DBTYPE_DBTIME:
        return spelt(spelling.time);
    case DBTYPE_DBTIMESTAMP:
    case DBTYPE_DATE:
    case DBTYPE_FILETIME:
        return spelt(spelling.timestamp);
    case DBTYPE_VARIANT:
        return spelt(spelling.variant);
    default:
        return std::nullopt;
    }
}

namespace {

bool boolValue(const DBPROP& p, bool* out) {
    if (p.vValue.vt != VT_BOOL) return false;
    *out = p.vValue.boolVal != 0;
    return true;
}

// Applies one column property to the traits; its status.
DBPROPSTATUS applyColumnProperty(const DBCOLUMNDESC& desc, const ColumnRules& rules,
                                 const DBPROP& p, ColumnTraits* out) {
    bool on = false;
    switch (p.dwPropertyID) {
    case DBPROP_COL_AUTOINCREMENT:
        if (!boolValue(p, &on)) return DBPROPSTATUS_BADVALUE;
        if (on) {
            const DBPROPSTATUS status = rules.autoIncrement(desc, out->declared);
            if (status != DBPROPSTATUS_OK) return status;
        }
        out->autoIncrement = on;
        return DBPROPSTATUS_OK;
    case DBPROP_COL_DEFAULT:
        out->defaultSql = ddlDefaultLiteral(p.vValue, rules.defaultCasts);
        return DBPROPSTATUS_OK;
    case DBPROP_COL_NULLABLE:
        if (!boolValue(p, &on)) return DBPROPSTATUS_BADVALUE;
        out->notNull = !on;
        return DBPROPSTATUS_OK;
    case DBPROP_COL_PRIMARYKEY:
        if (!boolValue(p, &on)) return DBPROPSTATUS_BADVALUE;
        out->primaryKey = on;
        return DBPROPSTATUS_OK;
    case DBPROP_COL_UNIQUE:
        if (!boolValue(p, &on)) return DBPROPSTATUS_BADVALUE;
        out->unique = on;
        return DBPROPSTATUS_OK;
    case DBPROP_COL_FIXEDLENGTH:
    case DBPROP_COL_ISLONG:
        return DBPROPSTATUS_OK; // the declared type says it
    default:
        return DBPROPSTATUS_NOTSUPPORTED; // descriptions and the like
    }
}

} // namespace

HRESULT readColumnTraits(const DBCOLUMNDESC& desc, const ColumnRules& rules, ColumnTraits* out,
                         int* refused, REFIID iid) {
    const std::optional<std::string> name = nameOfDbid(&desc.dbcid);
    if (!name || name->empty())
        return postProviderError(rules.provider, DB_E_BADCOLUMNID, iid, "A column has no name.");
    if (rules.checkName)
        if (HRESULT hr = rules.checkName(*name, iid); FAILED(hr)) return hr;
    out->name = *name;
    const std::optional<std::string> declared = rules.declare(desc);
    if (!declared)
        return postProviderError(
            rules.provider, desc.pwszTypeName ? DB_E_BADTYPENAME : DB_E_BADTYPE, iid,
            "The type of column \"" + *name + "\" is not one this " + rules.who + " can declare.");
    out->declared = *declared;
    bool requiredFailed = false;
    for (ULONG s = 0; s < desc.cPropertySets; ++s) {
        DBPROPSET& set = desc.rgPropertySets[s];
        for (ULONG i = 0; i < set.cProperties; ++i) {
            DBPROP& p = set.rgProperties[i];
            p.dwStatus = set.guidPropertySet == DBPROPSET_COLUMN
                             ? applyColumnProperty(desc, rules, p, out)
                             : DBPROPSTATUS_NOTSUPPORTED;
            if (p.dwStatus == DBPROPSTATUS_OK) continue;
            if (p.dwOptions == DBPROPOPTIONS_REQUIRED)
                requiredFailed = true;
            else
                ++*refused;
        }
    }
    if (requiredFailed)
        return postProviderError(rules.provider, DB_E_ERRORSOCCURRED, iid,
                                 "Column \"" + *name + "\" asks for a property this " + rules.who +
                                     " cannot give it.");
    return S_OK;
}

HRESULT readIndexProperties(ULONG cSets, DBPROPSET sets[], const ProviderName& provider,
                            const char* who, bool* primary, bool* unique, bool* refused) {
    for (ULONG s = 0; s < cSets; ++s) {
        for (ULONG i = 0; i < sets[s].cProperties; ++i) {
            DBPROP& p = sets[s].rgProperties[i];
            p.dwStatus = DBPROPSTATUS_OK;
            bool on = false;
            const bool indexSet = sets[s].guidPropertySet == DBPROPSET_INDEX;
            if (indexSet && p.dwPropertyID == DBPROP_INDEX_PRIMARYKEY && boolValue(p, &on))
                *primary = on;
            else if (indexSet && p.dwPropertyID == DBPROP_INDEX_UNIQUE && boolValue(p, &on))
                *unique = on;
            else
                p.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
            if (p.dwStatus == DBPROPSTATUS_OK) continue;
            if (p.dwOptions == DBPROPOPTIONS_REQUIRED)
                return postProviderError(provider, DB_E_ERRORSOCCURRED, IIndexDefinition::iid,
                                         std::string("The index asks for a property this ") + who +
                                             " cannot give.");
            *refused = true;
        }
    }
    return S_OK;
}

} // namespace dbprov
