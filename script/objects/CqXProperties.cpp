// The Properties object: its members over the value list, its embedded enumerator, and the
// recognition of a Properties object passed back in by a script.
#include "script/objects/CqXProperties.h"

#include "core/values/resbuf.h"
#include "core/values/value_codes.h"
#include "core/values/value_text.h"
#include "script/automation/kelvo_typelib_ids.h"

KV_IMPLEMENT_DYNAMIC(CqXProperties, CJxCmdTarget)

using com::Args;
using com::DispatchError;
using com::Variant;

namespace {

// The 1-based Index argument as a 0-based position inside the list, or error 65210.
int PositionOf(const CqXProperties& p, std::int32_t index) {
    if (index < 1 || index > p.m_rb.length())
        throw DispatchError::withCode(kAutomationErrBadIndex,
                                      "The Properties list has no item " + std::to_string(index) +
                                          " (it has " + std::to_string(p.m_rb.length()) + ").");
    return index - 1;
}

std::string Delimiter(Args& a, std::size_t i) {
    if (a.missing(i)) return "\n";
    return a[i].convertedTo(VT_BSTR).toUtf8();
}

} // namespace

CqXProperties::CqXProperties() {
    SetAutomationIIDs(&IID_IKelvoProperties, &GUID_NULL);
}

CqXProperties::CqXProperties(const QRb& list) : CqXProperties() {
    m_rb = list;
}

CqXProperties::CqXProperties(QRb* list) : CqXProperties() {
    if (list) m_rb = std::move(*list);
}

HRESULT CqXProperties::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Properties;
    return S_OK;
}

Variant CqXProperties::NewVariant(const QRb& list) {
    com::ComPtr<CqXProperties> p = com::make<CqXProperties>(list);
    return Variant(p->GetIDispatch(false));
}

void* CqXProperties::queryExtra(REFIID riid) {
    if (riid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(&m_xEnum);
    return CJxCmdTarget::queryExtra(riid);
}

HRESULT CqXProperties::EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) {
    std::uint32_t given = 0;
    while (given < count && m_nPos < m_rb.length()) {
        m_rb.nth(m_nPos).toVariant().copyTo(&items[given]);
        ++m_nPos;
        ++given;
    }
    if (fetched) *fetched = given;
    return given < count ? S_FALSE : S_OK;
}

HRESULT CqXProperties::EnumSkip(std::uint32_t count) {
    const int left = m_rb.length() - m_nPos;
    m_nPos += int(count);
    return left < int(count) ? S_FALSE : S_OK;
}

const com::DispatchTable<CqXProperties>& CqXProperties::dispatchTable() {
    static const com::DispatchTable<CqXProperties> table = [] {
        using P = CqXProperties;
        com::DispatchTable<P> t;
        t.indexedProperty(
            "Value", DISPID_VALUE, {{"nPropertyId", VT_I2}}, VT_VARIANT,
            [](P& p, Args& a, Variant& r) { r = p.m_rb.find(a.i2(0)).toVariant(); },
            [](P& p, Args& a) {
                const VARIANT& raw = a.value();
                const QRb v = raw.vt == VT_EMPTY || raw.vt == VT_NULL ? QRb() : QRb(raw);
                if (v.isempty()) {
                    p.m_rb.del(a.i2(0));
                    return;
                }
                // Text that is no binary data for a binary code is refused as SbinConv refuses
                // it; the list keeps what it had.
                if (!p.m_rb.set(v, a.i2(0), 1) && rbclass(a.i2(0)) == RTBINARY)
                    throw DispatchError::withCode(kAutomationErrBadSbinText,
                                                  "Binary format error.");
            });
        t.indexedProperty(
            "String", 5, {com::Optional("sDelimiter")}, VT_BSTR,
            [](P& p, Args& a, Variant& r) {
                r = Variant::fromUtf8(sprintrb(p.m_rb.getrb(), 3, -1, Delimiter(a, 0).c_str()));
            },
            [](P& p, Args& a) {
                const std::string delimiter = Delimiter(a, 0);
                const std::string text = a.value().convertedTo(VT_BSTR).toUtf8();
                p.m_rb = QRb::fromChain(sscanrb(text, delimiter.c_str(), false));
                p.m_nPos = 0;
            });
        t.indexedProperty(
            "Item", 1, {{"Index", VT_I4}}, VT_VARIANT,
            [](P& p, Args& a, Variant& r) { r = p.m_rb.nth(PositionOf(p, a.i4(0))).toVariant(); },
            [](P& p, Args& a) {
                const int at = PositionOf(p, a.i4(0));
                QRb value(static_cast<const VARIANT&>(a.value()));
                if (value.isempty()) return;
                p.m_rb.setat(value.nth(0), at);
            });
        t.property("Count", 2, VT_I4,
                   [](P& p, Args&, Variant& r) { r = Variant(std::int32_t(p.m_rb.length())); });
        t.method("AddItem", 3, {{"vValue", VT_VARIANT}}, VT_EMPTY, [](P& p, Args& a, Variant&) {
            p.m_rb.append(QRb(static_cast<const VARIANT&>(a[0])));
        });
        t.method("RemoveItem", 4, {{"Index", VT_I4}}, VT_EMPTY,
                 [](P& p, Args& a, Variant&) { p.m_rb.delat(PositionOf(p, a.i4(0))); });
        t.method("Remove", 6, {{"nPropertyId", VT_I2}}, VT_EMPTY,
                 [](P& p, Args& a, Variant&) { p.m_rb.del(a.i2(0)); });
        t.method("Object", 7, {}, VT_UNKNOWN,
                 [](P& p, Args&, Variant& r) { r = Variant(p.GetIDispatch(false)); });
        t.property(
            "_NewEnum", DISPID_NEWENUM, VT_UNKNOWN,
            [](P& p, Args&, Variant& r) {
                p.m_nPos = 0;
                r = Variant(static_cast<IUnknown*>(&p.m_xEnum));
            },
            nullptr, com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}

CqXProperties* CqXPropertiesOf(IDispatch* object) {
    return com::ImplementationOf<CqXProperties>(object);
}

CqXProperties* CqXPropertiesOf(const VARIANT& v) {
    const VARIANT* p = &v;
    if (p->vt == (VT_VARIANT | VT_BYREF) && p->pvarVal) p = p->pvarVal;
    if (p->vt == VT_DISPATCH) return CqXPropertiesOf(p->pdispVal);
    if (p->vt == (VT_DISPATCH | VT_BYREF) && p->ppdispVal) return CqXPropertiesOf(*p->ppdispVal);
    return nullptr;
}
