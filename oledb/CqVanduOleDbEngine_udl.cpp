// The engine's data link files and connection-string operations: opening a data source from a
// .udl file, choosing one, saving a source's string as one, and editing and testing a string in
// the "Connection String" dialog. Files are read and written only through the data
// initialisation service, which keeps passwords out of them unless Persist Security Info is true;
// passwords are never shown in the test's message boxes.
#include "oledb/CqVanduConnectStrDlg.h"
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/messages.h"
#include "oledb/qOleDbDataSource.h"
#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/task_memory.h"
#include "platform/fw/message_box.h"

#include <QApplication>
#include <QPointer>

namespace {

constexpr const char* kComponentsAddress = "https://kelvo.example/components";

void reportMissing(const char* progId) {
    const std::string text = std::string("This action requires \"") + progId +
                             "\", which is part of MDAC.  Please see " + kComponentsAddress + ".";
    PrintError(REGDB_E_CLASSNOTREG, text.c_str());
}

com::ComPtr<IDataInitialize> dataInitialize() {
    auto service = dbprov::createDataInitialize();
    if (!service) reportMissing("MSDAINITIALIZE");
    return service;
}

com::ComPtr<IDBPromptInitialize> dataLinks() {
    auto links = dbprov::createDataLinks();
    if (!links) reportMissing("DataLinks");
    return links;
}

// A task-memory wide string, freed when it goes.
class TaskString {
public:
    ~TaskString() { CoTaskMemFree(m_text); }
    WCHAR** put() { return &m_text; }
    std::string utf8() const { return m_text ? com::Utf16ToUtf8(m_text) : std::string(); }

private:
    WCHAR* m_text = nullptr;
};

// Gives the keyboard focus back to the widget that had it, if it still exists.
class FocusKeeper {
public:
    FocusKeeper()
        : m_focus(qobject_cast<QApplication*>(QCoreApplication::instance())
                      ? QApplication::focusWidget()
                      : nullptr) {}
    ~FocusKeeper() {
        if (m_focus) m_focus->setFocus();
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> m_focus;
};

bool promptFile(IDBPromptInitialize* links, QWidget* parent, DBPROMPTOPTIONS options,
                const char* fileName, std::string* chosen) {
    FocusKeeper focus;
    const std::u16string initial = com::Utf8ToUtf16(fileName ? fileName : "");
    const std::u16string folder;
    TaskString selected;
    HRESULT hr =
        links->PromptFileName(parent, options, folder.c_str(), initial.c_str(), selected.put());
    if (FAILED(hr)) return false;
    *chosen = selected.utf8();
    return !chosen->empty();
}

// The data source of a data link file; false without a message when the file cannot be read.
bool openFromFile(IDataInitialize* service, const std::string& path, IUnknown** ppDs) {
    const std::u16string wide = com::Utf8ToUtf16(path);
    TaskString connect;
    if (FAILED(service->LoadStringFromStorage(wide.c_str(), connect.put()))) return false;
    qOleDbGetDataSource(ppDs, connect.utf8().c_str());
    return *ppDs != nullptr;
}

} // namespace

bool CqVanduOleDbEngine::UdlOpen(const std::string& path, IUnknown** ppDs) {
    if (!ppDs) return false;
    *ppDs = nullptr;
    auto service = dataInitialize();
    if (!service) return false;
    return openFromFile(service.get(), path, ppDs);
}

bool CqVanduOleDbEngine::UdlLoad(IUnknown** ppDs, QWidget* parent, std::string* pPath) {
    if (!ppDs) return false;
    *ppDs = nullptr;
    auto links = dataLinks();
    auto service = dataInitialize();
    if (!links || !service) return false;
    std::string path;
    if (!promptFile(links.get(), parent, DBPROMPTOPTIONS_BROWSEONLY, nullptr, &path)) return false;
    if (pPath) *pPath = path;
    return openFromFile(service.get(), path, ppDs);
}

bool CqVanduOleDbEngine::UdlSave(IUnknown* pDs, QWidget* parent, std::string* pPath,
                                 const char* fileName, std::string* pConnect) {
    auto links = dataLinks();
    auto service = dataInitialize();
    if (!links || !service) return false;
    std::string path;
    if (!promptFile(links.get(), parent, DBPROMPTOPTIONS_NONE, fileName, &path)) return false;
    if (pPath) *pPath = path;
    std::string connect;
    if (pConnect && !pConnect->empty())
        connect = *pConnect;
    else if (!qOleDbGetConnectString(&connect, pDs))
        return false;
    // The caller learns what the file holds: without a password that may not be kept.
    std::string stored;
    if (pConnect)
        *pConnect = dbprov::connectStringToPersist(connect, &stored, nullptr) ? stored : connect;
    const std::u16string widePath = com::Utf8ToUtf16(path);
    const std::u16string wideConnect = com::Utf8ToUtf16(connect);
    return SUCCEEDED(service->WriteStringToStorage(widePath.c_str(), wideConnect.c_str(),
                                                   dbprov::kCreateAlways));
}

bool CqVanduOleDbEngine::DlgConnectString(std::string* pConnect, IUnknown* pDs, bool readOnly) {
    if (!pConnect) return false;
    QWidget* main = qobject_cast<QApplication*>(QCoreApplication::instance())
                        ? QApplication::activeWindow()
                        : nullptr;
    CqVanduConnectStrDlg dlg(main, pDs, readOnly);
    dlg.m_sConnect = pConnect->empty() ? GetConnectString(pDs) : *pConnect;
    if (dlg.exec() != QDialog::Accepted) return false;
    *pConnect = dlg.m_sConnect;
    return true;
}

bool CqVanduOleDbEngine::DlgConnectStringTest(const std::string& connect, std::string* pOut,
                                              QWidget* parent) {
    if (pOut) *pOut = connect;
    const std::string shown = dbprov::connectStringForDisplay(connect);
    // The object is handed to InitDataSource, which may replace it (the Data Links dialog).
    struct Held {
        IUnknown* ds = nullptr;
        ~Held() {
            if (ds) ds->Release();
        }
    } held;
    held.ds = GetDataSource(connect.c_str());
    if (!held.ds) {
        AfxMessageBox("Could not Connect using:\n\n" + shown, MB_OK);
        return false;
    }
    HRESULT hr = 0;
    bool dialogShown = false;
    if (!InitDataSource(&held.ds, parent, eShowDlgNever, &hr)) {
        if (hr == DB_E_CANCELED) return false;
        dialogShown = true;
        hr = 0;
        if (!InitDataSource(&held.ds, parent, eShowDlgFirst, &hr)) {
            if (hr == DB_E_CANCELED) return false;
            AfxMessageBox("Could not Initialize using:\n\n" + shown, MB_OK);
            return false;
        }
    }
    if (pOut) {
        const std::string canonical = GetConnectString(held.ds);
        if (canonical == connect) {
            AfxMessageBox("Initialization successful.", MB_ICONINFORMATION);
        } else if (!connect.empty()) {
            const unsigned type =
                MB_YESNOCANCEL | MB_ICONQUESTION | (dialogShown ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
            if (AfxMessageBox("Initialization successful.\n\n" +
                                  dbprov::connectStringForDisplay(canonical) +
                                  "\n\nWould you prefer to use the string produced by OleDb "
                                  "after initializaton?",
                              type) == IDYES)
                *pOut = canonical;
        } else {
            *pOut = canonical;
        }
    }
    return true;
}
