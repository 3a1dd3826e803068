// The grid side of the object model: CqXGrid, the proxy that scripts see as the named item Grid
// (it finds a grid document - bound, selected by name or active - and forwards to its members),
// and CqXColumns / CqXRows, the column and row collections of one grid document. A collection
// keeps its document's automation object; once the document has closed, every call answers as
// disconnected.
#pragma once

#include "grid/CqVanduDoc.h"
#include "platform/fw/app_lock.h"
#include "script/automation/CJxCmdTarget.h"
#include "script/objects/CqXEnum.h"

#include <functional>
#include <string>

class CDocument;
class CqVanduGridDoc;

class CqXGrid : public CJxAutomationObject<CqXGrid> {
    KV_DECLARE_DYNAMIC(CqXGrid)

public:
    CqXGrid();
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXGrid>& dispatchTable();

    // The grid document the members act on now, or null.
    CqVanduGridDoc* Resolve() const;

    // Members 1 to 20 go to the resolved grid's own members, arguments unchanged.
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override;

    CDocument* m_pDoc = nullptr; // the bound document (a script's), or null
    std::string m_strSelected;

    // The peer grid of a script document; the script documents install it (null: none).
    static std::function<CDocument*(CDocument* script)>& PeerGridOf();

    // While a script document runs a procedure (a macro), the documents it opens through the
    // object model are followed: from the first one on, its Grid is the active grid document,
    // as the command window's Grid is, so recorded lines run there unchanged.
    class ScriptRunScope {
    public:
        explicit ScriptRunScope(CDocument* script);
        ~ScriptRunScope();
        ScriptRunScope(const ScriptRunScope&) = delete;
        ScriptRunScope& operator=(const ScriptRunScope&) = delete;

    private:
        CDocument* m_pSaved;
        bool m_bSavedFollows;
    };
    // Documents.Open, Use and New tell of the document they opened.
    static void NoteOpenedByScript();

private:
    CAppLock m_appLock; // held for the object's lifetime
};

// What Columns and Rows share: the document they belong to.
template <class Derived>
class CqXGridCollection : public CJxAutomationObject<Derived>, public CqXEnumOwner {
public:
    // The document, or null once it has closed.
    CqVanduGridDoc* Doc() const;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        if (!Doc()) return RPC_E_DISCONNECTED;
        return CJxCmdTarget::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    }
    IUnknown* EnumIdentity() override { return this->identity(); }
    void EnumReset() override { m_nPos = 0; }
    HRESULT EnumSkip(std::uint32_t count) override;

    com::ComPtr<CqVanduDocDispatch> m_pDocDispatch; // one reference on the document's object
    int m_nPos = 0;
    CqXEmbeddedEnum m_xEnum{this};

protected:
    virtual int ElementCount() const = 0;
    void* queryExtra(REFIID riid) override {
        if (riid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(&m_xEnum);
        return CJxCmdTarget::queryExtra(riid);
    }
    void Bind(CqVanduGridDoc* doc);
};

class CqXColumns : public CqXGridCollection<CqXColumns> {
    KV_DECLARE_DYNAMIC(CqXColumns)

public:
    explicit CqXColumns(CqVanduGridDoc* doc);
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXColumns>& dispatchTable();
    static com::Variant NewVariant(CqVanduGridDoc* doc);

    // The 0-based list position a column argument names, or -1.
    int Find(const VARIANT& id) const;

    HRESULT EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override;

protected:
    int ElementCount() const override;
};

class CqXRows : public CqXGridCollection<CqXRows> {
    KV_DECLARE_DYNAMIC(CqXRows)

public:
    explicit CqXRows(CqVanduGridDoc* doc);
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXRows>& dispatchTable();
    static com::Variant NewVariant(CqVanduGridDoc* doc);

    HRESULT EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override;

protected:
    int ElementCount() const override;
};
