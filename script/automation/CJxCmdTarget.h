// CJxCmdTarget: the base of every object of the program's automation object model. It is a
// command target (framework commands reach OnCommand / OnUpdateCommand) and a COM object that
// answers IDispatch from its class's dispatch table, gives class information from the program's
// type library (IProvideClassInfo2), and serves one outgoing event interface through a single
// connection point, on which FireEvent calls every connected sink. The CqX classes derive from
// it through CJxAutomationObject<Derived>; the engine host reads its dispatch for named items.
#pragma once

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/typeinfo.h"
#include "platform/fw/cmd_target.h"

#include <cstdint>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

// Automation error numbers raised by the object model's members (the script's Err.Number).
inline constexpr std::uint16_t kAutomationErrBadIndex = 65210;     // out of range, not found
inline constexpr std::uint16_t kAutomationErrBadArgument = 65209;  // not Properties, bad agent
inline constexpr std::uint16_t kAutomationErrBadSbinText = 65206;  // malformed binary-safe text
inline constexpr std::uint16_t kAutomationErrCreateObject = 61839; // CreateObject failed

// The event map of an automation class: its events in order, and the map of the base class.
struct CJxEventMapEntry {
    DISPID id = DISPID_UNKNOWN; // DISPID_UNKNOWN: the 1-based position in the list
    std::string name;
    std::string params; // the event's parameter description
};
struct CJxEventMap {
    const CJxEventMap* base = nullptr;
    std::vector<CJxEventMapEntry> entries;
};

class CJxCmdTarget : public CCmdTarget,
                     public com::ComObject<IDispatch, com::IObjectIdentity, IProvideClassInfo2,
                                           IConnectionPointContainer> {
    KV_DECLARE_DYNAMIC(CJxCmdTarget)

public:
    CJxCmdTarget();
    ~CJxCmdTarget() override;

    // The object's coclass. The base has none: E_NOTIMPL with the null GUID.
    virtual HRESULT GetClassID(CLSID* clsid);
    // A sink connected (true) or disconnected (false) at the event connection point.
    virtual void OnAdvise(bool advise);
    // A framework command offered to the object; true when handled.
    virtual bool OnCommand(unsigned id);
    virtual bool OnUpdateCommand(unsigned id, CCmdUI* ui);
    virtual const CJxEventMap* GetEventMap() const;

    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;
    // The IID of the dispatch interface; false when none is set.
    bool GetDispatchIID(IID* iid) const;
    // The object's IDispatch; addRef false lends it without a reference.
    IDispatch* GetIDispatch(bool addRef);

    // Fires one event on every connected sink in connection order. A sink without a procedure
    // for it (DISP_E_UNKNOWNNAME, DISP_E_MEMBERNOTFOUND) is skipped; any other failure ends the
    // firing and is returned (with excepInfo filled) while m_bThrowEventErrors is set; when it
    // is clear, every failure is ignored. With map, the id is made relative to that map's
    // depth in the object's event-map chain.
    HRESULT FireEventV(DISPID dispid, std::span<const com::Variant> args,
                       const CJxEventMap* map = nullptr, EXCEPINFO* excepInfo = nullptr);
    template <class... A> HRESULT FireEvent(DISPID dispid, A&&... args) {
        const com::Variant values[] = {com::Variant(), com::Variant(std::forward<A>(args))...};
        return FireEventV(dispid, std::span<const com::Variant>(values + 1, sizeof...(A)));
    }

    // After this every dispatch call fails with RPC_E_DISCONNECTED (what the object stood for
    // is gone); the object lives on until its last reference goes.
    void Disconnect();
    bool IsDisconnected() const { return m_bDisconnected; }

    com::ConnectionPoint& EventConnectionPoint() { return m_xEventConnPt; }

    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override;
    // IObjectIdentity
    void* implementation(const std::type_info& type) override;
    // IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo** info) override;
    HRESULT GetGUID(std::uint32_t kind, GUID* guid) override;
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    const IID* m_piidEvents = nullptr;
    const IID* m_piidDispatch = nullptr;
    bool m_bThrowEventErrors = true;

protected:
    // Stores both IIDs and holds the program's type library for the object's lifetime.
    void SetAutomationIIDs(const IID* dispatch, const IID* events);
    // The class's dispatch table and the pointer its handlers take (the derived object).
    virtual const com::DispatchTableBase& GetDispatchTable() const;
    virtual void* DispatchSelf() { return this; }
    // The implementing object for ImplementationOf<T> (classes between this and the most
    // derived one answer here).
    virtual void* ImplementationFor(const std::type_info& type);
    void* queryExtra(REFIID riid) override;

private:
    com::ComPtr<ITypeInfo> DispatchTypeInfo();

    com::ConnectionPoint m_xEventConnPt;
    com::ComPtr<ITypeLib> m_typeLib;
    bool m_bDisconnected = false;
};

// What a CqX class derives from: Derived::dispatchTable() is its static table.
template <class Derived, class Base = CJxCmdTarget> class CJxAutomationObject : public Base {
protected:
    using Base::Base;
    const com::DispatchTableBase& GetDispatchTable() const override {
        return Derived::dispatchTable();
    }
    void* DispatchSelf() override { return static_cast<Derived*>(this); }
    void* ImplementationFor(const std::type_info& type) override {
        return type == typeid(Derived) ? static_cast<Derived*>(this)
                                       : Base::ImplementationFor(type);
    }
};
