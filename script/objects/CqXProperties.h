// CqXProperties: the automation wrapper of one value list, the Properties object that the grid
// members hand out for grid, link, table, column, row and cell lists, that Utility.Properties
// makes empty and that scripts pass back in. It holds its own copy. CqXPropertiesOf is how the
// program recognises a Properties object passed as an argument.
#pragma once

#include "core/values/QRb.h"
#include "script/automation/CJxCmdTarget.h"
#include "script/objects/CqXEnum.h"

class CqXProperties : public CJxAutomationObject<CqXProperties>, public CqXEnumOwner {
    KV_DECLARE_DYNAMIC(CqXProperties)

public:
    CqXProperties();
    explicit CqXProperties(const QRb& list);
    // Takes over the chain of list (which is left empty).
    explicit CqXProperties(QRb* list);

    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXProperties>& dispatchTable();

    // A new Properties object as a dispatch VARIANT holding a copy of list.
    static com::Variant NewVariant(const QRb& list);

    QRb m_rb;

    // CqXEnumOwner
    IUnknown* EnumIdentity() override { return identity(); }
    HRESULT EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override;
    HRESULT EnumSkip(std::uint32_t count) override;
    void EnumReset() override { m_nPos = 0; }

protected:
    void* queryExtra(REFIID riid) override;

private:
    int m_nPos = 0;
    CqXEmbeddedEnum m_xEnum{this};
};

// The Properties object behind an automation argument, or null when it is something else.
CqXProperties* CqXPropertiesOf(IDispatch* object);
CqXProperties* CqXPropertiesOf(const VARIANT& v);
