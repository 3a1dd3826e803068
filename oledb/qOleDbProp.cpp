// The property worker: one request of one property through the interface of the kind. Property
// sets built or read here are task memory; every path frees what the caller did not take.
#include "oledb/qOleDbProp.h"

#include "core/services/messages.h"
#include "platform/dbprov/task_memory.h"

#include <cstring>

namespace {

// Calls GetProperties on whichever interface the kind names.
HRESULT getThrough(IUnknown* obj, QOLEDBPROPTYPE kind, const DBPROPIDSET& request, ULONG* count,
                   DBPROPSET** sets) {
    com::ComPtr<IUnknown> o(obj);
    switch (kind) {
    case eqOleDbPropDataSource:
        if (auto p = o.as<IDBProperties>()) return p->GetProperties(1, &request, count, sets);
        break;
    case eqOleDbPropRowset:
        if (auto p = o.as<IRowsetInfo>()) return p->GetProperties(1, &request, count, sets);
        break;
    case eqOleDbPropSession:
        if (auto p = o.as<ISessionProperties>()) return p->GetProperties(1, &request, count, sets);
        break;
    case eqOleDbPropCommand:
        if (auto p = o.as<ICommandProperties>()) return p->GetProperties(1, &request, count, sets);
        break;
    }
    return E_NOINTERFACE;
}

HRESULT setThrough(IUnknown* obj, QOLEDBPROPTYPE kind, DBPROPSET* set) {
    com::ComPtr<IUnknown> o(obj);
    switch (kind) {
    case eqOleDbPropDataSource:
        if (auto p = o.as<IDBProperties>()) return p->SetProperties(1, set);
        break;
    case eqOleDbPropRowset:
        return E_INVALIDARG; // rowset properties cannot be set
    case eqOleDbPropSession:
        if (auto p = o.as<ISessionProperties>()) return p->SetProperties(1, set);
        break;
    case eqOleDbPropCommand:
        if (auto p = o.as<ICommandProperties>()) return p->SetProperties(1, set);
        break;
    }
    return E_NOINTERFACE;
}

bool hasInterface(IUnknown* obj, QOLEDBPROPTYPE kind) {
    com::ComPtr<IUnknown> o(obj);
    switch (kind) {
    case eqOleDbPropDataSource:
        return bool(o.as<IDBProperties>());
    case eqOleDbPropRowset:
        return bool(o.as<IRowsetInfo>());
    case eqOleDbPropSession:
        return bool(o.as<ISessionProperties>());
    case eqOleDbPropCommand:
        return bool(o.as<ICommandProperties>());
    }
    return false;
}

// A one-property set in task memory with the value copied.
DBPROPSET* buildSet(const GUID& propSet, DBPROPID id, const VARIANT& value) {
    auto* set = static_cast<DBPROPSET*>(CoTaskMemAlloc(sizeof(DBPROPSET)));
    auto* prop = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP)));
    if (!set || !prop) {
        CoTaskMemFree(set);
        CoTaskMemFree(prop);
        return nullptr;
    }
    std::memset(static_cast<void*>(prop), 0, sizeof(DBPROP));
    prop->dwPropertyID = id;
    prop->dwOptions = DBPROPOPTIONS_REQUIRED;
    prop->colid = makeNullDbid();
    VariantInit(&prop->vValue);
    VariantCopy(&prop->vValue, &value);
    set->rgProperties = prop;
    set->cProperties = 1;
    set->guidPropertySet = propSet;
    return set;
}

} // namespace

bool qOleDbPropAccess(IUnknown* pObj, QOLEDBPROPTYPE kind, const GUID& propSet, DBPROPID id,
                      VARIANT* pValue, bool set, DBPROPSET** ppSets, HRESULT* hrOut) {
    if (!pValue) return false;
    if (hrOut) *hrOut = S_OK;
    if (ppSets) *ppSets = nullptr;
    if (!set) VariantClear(pValue);
    if (kind < eqOleDbPropDataSource || kind > eqOleDbPropCommand) return false;
    if (pObj && !hasInterface(pObj, kind)) {
        qprintf("%s", "\nERROR: Property interface not available");
        return false;
    }
    bool result = false;
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    if (!set) {
        if (!pObj) {
            qprintsyserr(E_POINTER, 0); // nothing to read from
            return false;
        }
        DBPROPIDSET request{&id, 1, propSet};
        HRESULT hr = getThrough(pObj, kind, request, &count, &sets);
        if (hrOut) *hrOut = hr;
        if (SUCCEEDED(hr) && count == 1 && sets && sets[0].cProperties >= 1) {
            VariantCopy(pValue, &sets[0].rgProperties[0].vValue);
            result = pValue->vt != VT_EMPTY;
        }
    } else {
        sets = buildSet(propSet, id, *pValue);
        if (!sets) return false;
        count = 1;
        result = true;
        if (pObj) {
            HRESULT hr = setThrough(pObj, kind, sets);
            if (hrOut) *hrOut = hr;
            result = SUCCEEDED(hr) && hr != DB_S_ERRORSOCCURRED;
        }
    }
    if (ppSets)
        *ppSets = sets;
    else
        dbprov::freePropertySets(count, sets);
    return result;
}

bool qOleDbGetProp(IUnknown* pObj, QOLEDBPROPTYPE kind, const GUID& propSet, DBPROPID id,
                   com::Variant* pValue, DBPROPSET** ppSets) {
    if (!pValue) return false;
    return qOleDbPropAccess(pObj, kind, propSet, id, pValue->put(), false, ppSets, nullptr);
}

bool qOleDbSetProp(IUnknown* pObj, QOLEDBPROPTYPE kind, const GUID& propSet, DBPROPID id,
                   const com::Variant& value, DBPROPSET** ppSets) {
    com::Variant copy(value);
    return qOleDbPropAccess(pObj, kind, propSet, id, &copy, true, ppSets, nullptr);
}

bool qOleDbSetProp(const GUID& propSet, DBPROPID id, const com::Variant& value, DBPROPSET* pSet) {
    if (!pSet) return false;
    DBPROPSET* built = buildSet(propSet, id, value);
    if (!built) return false;
    *pSet = *built; // the caller takes the property array
    CoTaskMemFree(built);
    return true;
}

void qOleDbFreeProp(DBPROPSET* pSet) {
    if (!pSet) return;
    for (ULONG i = 0; i < pSet->cProperties; ++i)
        VariantClear(&pSet->rgProperties[i].vValue);
    CoTaskMemFree(pSet->rgProperties);
    pSet->rgProperties = nullptr;
    pSet->cProperties = 0;
}

void qOleDbFreeProp(ULONG count, DBPROPSET** ppSets) {
    if (!ppSets) return;
    dbprov::freePropertySets(count, *ppSets);
    *ppSets = nullptr;
}
