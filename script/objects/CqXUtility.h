// The Utility object (App.Utility: an empty Properties object, the binary-safe text
// conversions, the clipboard text) and the Host object that scripts see as WScript (echo,
// arguments, object creation and lookup, quit, sleep, names and version). The Application
// object and the engines' named-item set-up make them.
#pragma once

#include "platform/fw/app_lock.h"
#include "script/automation/CJxCmdTarget.h"

#include <string>

class CDocument;

class CqXUtility : public CJxAutomationObject<CqXUtility> {
    KV_DECLARE_DYNAMIC(CqXUtility)

public:
    CqXUtility();
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXUtility>& dispatchTable();

private:
    CAppLock m_appLock; // held for the object's lifetime
};

class CqXHost : public CJxAutomationObject<CqXHost> {
    KV_DECLARE_DYNAMIC(CqXHost)

public:
    CqXHost();
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXHost>& dispatchTable();

    void Echo(const VARIANT& value);
    void Quit(const VARIANT& exitCode);

    bool m_bInteractive = true;
    // The script being run, when the creator knows it (kelvo-script's file).
    std::string m_strScriptFullName;

private:
    CAppLock m_appLock; // held for the object's lifetime
};
