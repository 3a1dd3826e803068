// The embedded enumerator of the object model's collections (Documents, Properties, Columns,
// Rows): an IEnumVARIANT that lives inside its collection and shares the collection's
// reference count and identity, so that every For Each over one collection object walks one
// shared position. The collection supplies Next and Skip through CqXEnumOwner.
#pragma once

#include "platform/com/enum_variant.h"

#include <cstdint>

class CqXEnumOwner {
public:
    virtual ~CqXEnumOwner() = default;
    // The owner's IUnknown identity (QueryInterface, AddRef and Release go there).
    virtual IUnknown* EnumIdentity() = 0;
    virtual HRESULT EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) = 0;
    virtual HRESULT EnumSkip(std::uint32_t count) = 0;
    virtual void EnumReset() = 0;
    // Documents clones its walk; the others answer E_NOTIMPL.
    virtual HRESULT EnumClone(IEnumVARIANT** out) {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
};

class CqXEmbeddedEnum final : public IEnumVARIANT {
public:
    explicit CqXEmbeddedEnum(CqXEnumOwner* owner) : m_pOwner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IEnumVARIANT) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        return m_pOwner->EnumIdentity()->QueryInterface(riid, ppv);
    }
    std::uint32_t AddRef() override { return m_pOwner->EnumIdentity()->AddRef(); }
    std::uint32_t Release() override { return m_pOwner->EnumIdentity()->Release(); }
    HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override {
        if (!items || (!fetched && count != 1)) return E_POINTER;
        for (std::uint32_t i = 0; i < count; ++i)
            VariantInit(&items[i]);
        return m_pOwner->EnumNext(count, items, fetched);
    }
    HRESULT Skip(std::uint32_t count) override { return m_pOwner->EnumSkip(count); }
    HRESULT Reset() override {
        m_pOwner->EnumReset();
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override { return m_pOwner->EnumClone(out); }

private:
    CqXEnumOwner* m_pOwner;
};
