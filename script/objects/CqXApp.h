// CqXApp: the Application object, root of the automation object model. Scripts see it as the
// named item App, outside programs reach it over the automation channel, and it fires the
// Exit, Timer and Load events. There is one at a time: the application creates it at start-up
// (CreateXApp) and releases it at exit; the last reference going does not delete it.
#pragma once

#include "script/automation/CJxCmdTarget.h"

class CqVanduDoc;
class CqXHistory;

class CqXApp : public CJxAutomationObject<CqXApp> {
    KV_DECLARE_DYNAMIC(CqXApp)

public:
    enum : DISPID { kEventExit = 1, kEventTimer = 2, kEventLoad = 3 };

    CqXApp();
    ~CqXApp() override;

    HRESULT GetClassID(CLSID* clsid) override;
    const CJxEventMap* GetEventMap() const override;
    static const com::DispatchTable<CqXApp>& dispatchTable();

    // Events the application fires: Exit when the main frame closes, Timer from the idle loop
    // (skipped while the active grid's lists are being worked on by an agent).
    void FireExit();
    void FireTimer();

    // The members with behaviour of their own.
    void SetTimerInterval(std::int32_t ms);
    void SetVisible(bool visible);
    bool ShowWindow(std::int32_t cmd);
    static void Sleep(std::int32_t ms);
    void Quit(bool noSavePrompts);
    void Flash();
    com::Variant Agent(const std::string& agent, const std::string& verb, const VARIANT& a,
                       const VARIANT& b);
    static std::string Version();
    static std::string ProgramName();
    static std::string ProgramFolder();

    CqXHistory* m_pHistory = nullptr; // cache without a reference; the History clears it
    bool m_bAppLocked = false;
    int m_nShowCmd = 1;
    std::int32_t m_nTimerInterval = 0;

protected:
    // The object outlives its references (the application deletes it at exit); the last one
    // gives back the lock that handing it out took.
    void onFinalRelease() override;
};
