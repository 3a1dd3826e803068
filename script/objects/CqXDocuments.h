// The Documents collection (App.Documents: list, find, create, open and close documents), the
// History object (App.History: the history bar and three of its pages) and the Log object (one
// page: write, read, clear, colour, time stamps). Made by the Application object's members.
#pragma once

#include "app/CqVanduHistoryBar.h"
#include "platform/fw/app_lock.h"
#include "script/automation/CJxCmdTarget.h"
#include "script/objects/CqXEnum.h"

#include <QPointer>
#include <string>
#include <vector>

class CDocument;
class CqXApp;

class CqXDocuments : public CJxAutomationObject<CqXDocuments>, public CqXEnumOwner {
    KV_DECLARE_DYNAMIC(CqXDocuments)

public:
    CqXDocuments();
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXDocuments>& dispatchTable();

    // The documents as Count and the enumerator see them.
    static std::vector<CDocument*> CurrentList();
    com::Variant New(const VARIANT& type, const VARIANT& name, const VARIANT& grid,
                     const VARIANT& link, const VARIANT& table, const VARIANT& show);
    com::Variant Open(const std::string& file, const VARIANT& type, const VARIANT& show,
                      const VARIANT& autoRun);
    void Close(const VARIANT& index);
    // A data file opened as a new grid through the agent that claims it, or Nothing.
    com::Variant Use(const std::string& file, const VARIANT& table, const VARIANT& openAs);

    // CqXEnumOwner
    IUnknown* EnumIdentity() override { return identity(); }
    HRESULT EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override;
    HRESULT EnumSkip(std::uint32_t count) override;
    void EnumReset() override;
    HRESULT EnumClone(IEnumVARIANT** out) override;

protected:
    void* queryExtra(REFIID riid) override;

private:
    // The position of m_pCurrent in the current list; -1 when it is gone or at the end.
    int CurrentPosition(const std::vector<CDocument*>& list) const;

    CDocument* m_pCurrent = nullptr;
    CqXEmbeddedEnum m_xEnum{this};
    CAppLock m_appLock; // held for the object's lifetime
};

class CqXHistory : public CJxAutomationObject<CqXHistory> {
    KV_DECLARE_DYNAMIC(CqXHistory)

public:
    CqXHistory();
    ~CqXHistory() override;
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXHistory>& dispatchTable();

    QPointer<CqVanduHistoryBar> m_pBar;
    CqXApp* m_pXApp = nullptr; // whose cache points here

private:
    CAppLock m_appLock; // held for the object's lifetime
};

// The log file of a history page when a script gives no name of its own.
inline constexpr const char* kDefaultLogName = "KelvoDebug.log";

class CqXLog : public CJxAutomationObject<CqXLog> {
    KV_DECLARE_DYNAMIC(CqXLog)

public:
    CqXLog();
    HRESULT GetClassID(CLSID* clsid) override;
    static const com::DispatchTable<CqXLog>& dispatchTable();

    // All lines of the page joined by line feeds.
    std::string Value() const;
    void Prompt(const std::string& text, bool addToLastLine);
    void Clear();
    // Switches the page's logging to file on (under LogFilename, or the default name when it
    // is empty) or off.
    void EnableLogFile(bool enable);

    QPointer<CqVanduHistoryCtrl> m_pPage;
    std::string m_strLogFilename = kDefaultLogName;
    std::int32_t m_rgbTextColor = 0;
    std::int32_t m_rgbTextBackColor = 0xFFFFFF;
    bool m_bTimeStamp = false;

private:
    CAppLock m_appLock; // held for the object's lifetime
};
