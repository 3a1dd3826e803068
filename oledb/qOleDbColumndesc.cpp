// Column definitions for table creation: the OLE DB column description with its column property
// set (and the Jet and Visual FoxPro type quirks), the SQL column clause with the native type
// chosen by score from the provider's type list, the comparison of two definitions, and the
// quoting and type-name rules for DDL text.
#include "oledb/qOleDbColumndesc.h"

#include "core/services/messages.h"
#include "oledb/qOleDbDBID.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qdbuColumn.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/task_memory.h"

#include <cstring>

namespace {

enum : short {
    kName = colcode::Name,
    kType = colcode::Type,
    kFlags = colcode::Flags,
    kSize = colcode::Size,
    kPrecision = colcode::Precision,
    kScale = colcode::Scale,
    kAutoIncrement = colcode::AutoIncrement,
    kUnique = colcode::Unique,
    kKeyColumn = colcode::KeyColumn,
    kDefault = colcode::DefaultValue,
    kDescription = colcode::Description,
    kTypeName = colcode::TypeName,
    kIndexPrimary = colcode::IndexPrimary,
};
constexpr int kColumnPropertyRoom = 10;
constexpr DBCOLUMNFLAGS kExUnique = 0x80000000u, kExAutoIncrement = 0x40000000u,
                        kExKey = 0x20000000u, kTypeAutoUnique = 0x40000000u,
                        kTypeFlagBit31 = 0x80000000u;

long longOf(const QRb& d, short code) {
    return d.bfind(code) ? static_cast<long>(d.find(code)) : 0;
}
std::string textOf(const QRb& d, short code) {
    return d.bfind(code) ? static_cast<std::string>(d.find(code)) : std::string();
}
bool boolOf(const QRb& d, short code) {
    return d.bfind(code) && static_cast<bool>(d.find(code));
}

DBPROP& nextProperty(DBPROPSET* set, DBPROPID id) {
    DBPROP& p = set->rgProperties[set->cProperties++];
    p = DBPROP{};
    p.dwPropertyID = id;
    p.dwOptions = DBPROPOPTIONS_OPTIONAL;
    p.dwStatus = DBPROPSTATUS_OK;
    p.colid = makeNullDbid();
    VariantInit(&p.vValue);
    return p;
}
void addTrue(DBPROPSET* set, DBPROPID id) {
    DBPROP& p = nextProperty(set, id);
    p.vValue.vt = VT_BOOL;
    p.vValue.boolVal = VARIANT_TRUE;
}

// The default to copy, when there is one worth copying.
bool defaultValue(const QRb& column, VARIANT* out) {
    if (!column.bfind(kDefault)) return false;
    const QRb value = column.find(kDefault);
    if (value.isempty() || value.isvoid() || static_cast<std::string>(value).empty()) return false;
    com::Variant v = value.toVariant();
    *out = v.detach();
    return true;
}

std::string valueText(const VARIANT& v) {
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "<" + com::VarTypeName(v.vt) + ">";
    std::string out = com::BstrToUtf8(text.bstrVal);
    VariantClear(&text);
    return out;
}

bool sameId(const DBID& a, const DBID& b) {
    if (a.eKind == DBKIND_NAME && b.eKind == DBKIND_NAME) {
        const std::u16string x = a.uName.pwszName ? a.uName.pwszName : u"";
        const std::u16string y = b.uName.pwszName ? b.uName.pwszName : u"";
        return x == y;
    }
    return qOleDbDBIDCmp(a, b) == 0;
}

bool sameProperties(const DBCOLUMNDESC& a, const DBCOLUMNDESC& b) {
    if (a.cPropertySets != b.cPropertySets) return false;
    for (ULONG s = 0; s < a.cPropertySets; ++s) {
        const DBPROPSET& x = a.rgPropertySets[s];
        const DBPROPSET& y = b.rgPropertySets[s];
        if (x.cProperties != y.cProperties) return false;
        for (ULONG i = 0; i < x.cProperties; ++i) {
            if (x.rgProperties[i].dwPropertyID != y.rgProperties[i].dwPropertyID) return false;
            if (valueText(x.rgProperties[i].vValue) != valueText(y.rgProperties[i].vValue))
                return false;
        }
    }
    return true;
}

int typeScore(DBTYPE t, DBTYPE d) {
    if (d == t) return 100;
    if (t == DBTYPE_STR && d == DBTYPE_WSTR) return 90;
    if (t == DBTYPE_WSTR && d == DBTYPE_STR) return 80;
    if (t == DBTYPE_DATE && d == DBTYPE_DBDATE) return 80;
    return 0;
}

// 5 when both have the bit, 1 when the provider type lacks it, 0 when only the type has it.
int bitScore(DBCOLUMNFLAGS typeFlags, DBCOLUMNFLAGS columnFlags, DBCOLUMNFLAGS bit) {
    if (!(typeFlags & bit)) return 1;
    return (columnFlags & bit) ? 5 : 0;
}

template <class T> const T* at(const std::vector<T>* v, size_t i) {
    return v && i < v->size() ? &(*v)[i] : nullptr;
}

} // namespace

bool qOleDbRbToColumndesc(DBCOLUMNDESC* desc, const QRb& column, std::string* typeName) {
    if (!desc) return true;
    std::memset(static_cast<void*>(desc), 0, sizeof *desc);
    if (typeName) typeName->clear();

    const DBCOLUMNFLAGS flags = static_cast<DBCOLUMNFLAGS>(longOf(column, kFlags));
    DBTYPE type = static_cast<DBTYPE>(longOf(column, kType));
    DBLENGTH size = static_cast<DBLENGTH>(static_cast<unsigned long>(longOf(column, kSize)));
    const bool autoIncrement = boolOf(column, kAutoIncrement);
    const bool unique = boolOf(column, kUnique);
    const bool key = boolOf(column, kKeyColumn) && !column.bfind(kIndexPrimary);
    std::string name = textOf(column, kTypeName);
    const std::string description = textOf(column, kDescription);

    if (qOleDbProvider::m_bpexAccess) {
        if (type == DBTYPE_STR) type = DBTYPE_WSTR;
        if (name.empty() && type == DBTYPE_WSTR && size > 255) name = "LongText";
    } else if (qOleDbProvider::m_bpexVfp) {
        if ((type == DBTYPE_WSTR || type == DBTYPE_STR) && name.empty()) {
            if (flags & DBCOLUMNFLAGS_ISLONG)
                name = "M";
            else if (size == 0)
                size = 50;
        }
    }

    qOleDbRbToDBID(&desc->dbcid, column);
    desc->wType = type;
    desc->ulColumnSize = size;
    desc->bPrecision = static_cast<BYTE>(longOf(column, kPrecision) & 0xFF);
    desc->bScale = static_cast<BYTE>(longOf(column, kScale) & 0xFF);
    if (!name.empty()) {
        desc->pwszTypeName = com::BstrFromUtf8(name);
        if (typeName) *typeName = name;
    }

    auto* set = static_cast<DBPROPSET*>(CoTaskMemAlloc(sizeof(DBPROPSET)));
    *set = DBPROPSET{};
    set->guidPropertySet = DBPROPSET_COLUMN;
    set->rgProperties = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP) * kColumnPropertyRoom));
    desc->rgPropertySets = set;
    desc->cPropertySets = 1;

    if (autoIncrement) addTrue(set, DBPROP_COL_AUTOINCREMENT);
    VARIANT def;
    VariantInit(&def);
    if (!autoIncrement && defaultValue(column, &def))
        nextProperty(set, DBPROP_COL_DEFAULT).vValue = def;
    if (!description.empty()) {
        DBPROP& p = nextProperty(set, DBPROP_COL_DESCRIPTION);
        p.vValue.vt = VT_BSTR;
        p.vValue.bstrVal = com::BstrFromUtf8(description);
    }
    if (flags & DBCOLUMNFLAGS_ISNULLABLE) addTrue(set, DBPROP_COL_NULLABLE);
    if (flags & DBCOLUMNFLAGS_ISFIXEDLENGTH) addTrue(set, DBPROP_COL_FIXEDLENGTH);
    if (flags & DBCOLUMNFLAGS_ISLONG) addTrue(set, DBPROP_COL_ISLONG);
    if (key) addTrue(set, DBPROP_COL_PRIMARYKEY);
    if (unique) addTrue(set, DBPROP_COL_UNIQUE);
    return true;
}

void qOleDbFreeColumndesc(DBCOLUMNDESC* desc) {
    if (!desc) return;
    if (desc->rgPropertySets) {
        DBPROPSET& set = desc->rgPropertySets[0];
        for (ULONG i = 0; i < set.cProperties; ++i)
            VariantClear(&set.rgProperties[i].vValue);
        CoTaskMemFree(set.rgProperties);
        CoTaskMemFree(desc->rgPropertySets);
        desc->rgPropertySets = nullptr;
        desc->cPropertySets = 0;
    }
    qOleDbFreeDBID(&desc->dbcid);
    SysFreeString(desc->pwszTypeName);
    desc->pwszTypeName = nullptr;
}

int qOleDbMatchProviderType(const QRb& column, const std::vector<DBTYPE>* types,
                            const std::vector<std::string>*, const std::vector<std::string>*,
                            const std::vector<DBCOLUMNFLAGS>* typeFlags,
                            const std::vector<std::uint32_t>* sizes,
                            const std::vector<std::string>* createParams) {
    if (!types) return -1;
    const DBTYPE t = static_cast<DBTYPE>(longOf(column, kType));
    const DBCOLUMNFLAGS f = qdbuColumnFlagsEx(column);
    const auto s = static_cast<std::uint32_t>(longOf(column, kSize));
    int best = -1, bestScore = 0;
    for (size_t i = 0; i < types->size(); ++i) {
        const DBCOLUMNFLAGS g = at(typeFlags, i) ? *at(typeFlags, i) : 0;
        const std::uint32_t z = at(sizes, i) ? *at(sizes, i) : 0;
        const bool hasParams = at(createParams, i) && !at(createParams, i)->empty();
        int score = typeScore(t, (*types)[i]);
        score += bitScore(g, f, DBCOLUMNFLAGS_ISLONG);
        score += bitScore(g, f, DBCOLUMNFLAGS_ISFIXEDLENGTH);
        if (g & kTypeAutoUnique)
            score += ((f & kExAutoIncrement) ? 10 : 0) + ((f & kExKey) ? 5 : 0) +
                     ((f & kExUnique) ? 5 : 0) - 5;
        if (g & kTypeFlagBit31)
            score += ((f & kExUnique) ? 10 : 0) + ((f & kExKey) ? 5 : 0) +
                     ((f & kExAutoIncrement) ? 5 : 0) - 5;
        score += s == z ? 10 : (s < z ? 5 : 0);
        if ((s > 0 && hasParams) || (s == 0 && !hasParams)) score += 5;
        if (score >= 51 && score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

std::string qOleDbRbToColumnSql(const QRb& column, const std::vector<DBTYPE>* types,
                                const std::vector<std::string>* typeNames,
                                const std::vector<std::string>* localNames,
                                const std::vector<DBCOLUMNFLAGS>* typeFlags,
                                const std::vector<std::uint32_t>* sizes,
                                const std::vector<std::string>* createParams, std::string* typeText,
                                const std::string& quote) {
    const std::string name = textOf(column, kName);
    std::string typeName = textOf(column, kTypeName);
    const DBCOLUMNFLAGS f = qdbuColumnFlagsEx(column);
    const long size = longOf(column, kSize);

    int index = -1;
    if (typeName.empty()) {
        index = qOleDbMatchProviderType(column, types, typeNames, localNames, typeFlags, sizes,
                                        createParams);
    } else if (typeNames) {
        for (size_t i = 0; i < typeNames->size(); ++i)
            if ((*typeNames)[i] == typeName) index = static_cast<int>(i);
    }
    if (index >= 0 && !at(typeNames, static_cast<size_t>(index))) index = -1;

    // A size of 0 says nothing about the length: an unbounded varchar, never varchar(0).
    std::string text = size > 0 ? "varchar(" + std::to_string(size) + ")" : "varchar";
    if (index >= 0) text = (*typeNames)[static_cast<size_t>(index)];
    if (typeName.empty()) typeName = text;

    std::string quotedName = quote + name + quote;
    if (index < 0) return quotedName + " " + typeName;

    const auto i = static_cast<size_t>(index);
    if (createParams && size > 0 && at(createParams, i) && !at(createParams, i)->empty()) {
        if (at(types, i) && *at(types, i) == DBTYPE_NUMERIC)
            typeName += "(" + std::to_string(longOf(column, kPrecision)) + ", " +
                        std::to_string(longOf(column, kScale)) + ")";
        else
            typeName += "(" + std::to_string(size) + ")";
    }
    if (qOleDbProvider::m_bpexMySql && (f & (kExAutoIncrement | kExKey)))
        typeName += " PRIMARY KEY";
    if (typeText) *typeText = typeName;
    return quotedName + " " + typeName;
}

bool qOleDbColumndescEqual(const QRb& first, const QRb& second) {
    DBCOLUMNDESC a, b;
    qOleDbRbToColumndesc(&a, first, nullptr);
    qOleDbRbToColumndesc(&b, second, nullptr);
    const std::u16string na = a.pwszTypeName ? a.pwszTypeName : u"";
    const std::u16string nb = b.pwszTypeName ? b.pwszTypeName : u"";
    const bool equal = na == nb && a.ulColumnSize == b.ulColumnSize && sameId(a.dbcid, b.dbcid) &&
                       a.wType == b.wType && a.bPrecision == b.bPrecision && a.bScale == b.bScale &&
                       sameProperties(a, b);
    qOleDbFreeColumndesc(&a);
    qOleDbFreeColumndesc(&b);
    return equal;
}

std::string qOleDbQuoteChar(IUnknown* dataSource) {
    std::string quote = "\"";
    com::ComPtr<IDBInfo> info;
    if (!dataSource ||
        FAILED(dataSource->QueryInterface(IDBInfo::iid, reinterpret_cast<void**>(info.put()))))
        return quote;
    const DBLITERAL asked[] = {DBLITERAL_QUOTE_PREFIX};
    ULONG count = 0;
    DBLITERALINFO* infos = nullptr;
    WCHAR* buffer = nullptr;
    if (SUCCEEDED(info->GetLiteralInfo(1, asked, &count, &infos, &buffer)) && count == 1 &&
        infos[0].fSupported && infos[0].pwszLiteralValue && *infos[0].pwszLiteralValue)
        quote = com::Utf16ToUtf8(infos[0].pwszLiteralValue);
    CoTaskMemFree(infos);
    CoTaskMemFree(buffer);
    return quote;
}

bool qOleDbQuoteName(std::string* out, const std::string& name, const std::string& quote,
                     const char* what) {
    if (name.empty() || (!quote.empty() && name.find(quote) != std::string::npos)) {
        PrintError(("The " + std::string(what) + " name \"" + name +
                    "\" cannot be used: it is empty or holds the quote character (" + quote +
                    ") of the data source.")
                       .c_str());
        return false;
    }
    if (out) *out = quote + name + quote;
    return true;
}

bool qOleDbTypeNameAcceptable(const std::string& typeName,
                              const std::vector<std::string>* providerTypeNames) {
    if (providerTypeNames)
        for (const std::string& listed : *providerTypeNames)
            if (listed == typeName) return true;
    for (unsigned char c : typeName) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || std::strchr("_ (),", c);
        if (!ok || c == 0) return false;
    }
    return true;
}
