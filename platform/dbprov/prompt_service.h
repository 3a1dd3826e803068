// The prompt service: every question the data access layer may put to the user (the Data Links
// dialog, a provider asking to complete its initialisation, a file name) goes through here. One
// "no UI" switch makes every prompt answer cancelled (DB_E_CANCELED): tests set it, and so does
// every automation call, so that no dialog blocks an outside client. Without a handler (the Data
// Links dialog is installed by the GUI layer) prompts also answer cancelled. UI thread only.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <string>
#include <vector>

namespace dbprov {

class KV_EXPORT PromptHandler {
public:
    virtual ~PromptHandler();
    // The Data Links dialog: edit *existing in place (when it holds an object) or make a new data
    // source into *created. S_OK or DB_E_CANCELED.
    virtual HRESULT promptDataSource(IUnknown* existing, DBPROMPTOPTIONS options, QWidget* parent,
                                     com::ComPtr<IUnknown>* created) = 0;
    // A provider asks the user to complete the initialisation properties listed (of the DBINIT
    // set) on the data source, which the handler sets through IDBProperties.
    virtual HRESULT completeProperties(IUnknown* dataSource, const std::vector<DBPROPID>& missing,
                                       QWidget* parent) = 0;
    // A file name for loading (BROWSEONLY) or saving; S_OK with the name, or DB_E_CANCELED.
    virtual HRESULT promptFileName(QWidget* parent, DBPROMPTOPTIONS options,
                                   const std::string& initialDir, const std::string& initialFile,
                                   std::string* selected) = 0;
};

// The handler is not owned; null removes it.
KV_EXPORT void setPromptHandler(PromptHandler* handler);
KV_EXPORT PromptHandler* promptHandler();

KV_EXPORT void setNoUi(bool noUi);
KV_EXPORT bool isNoUi();

// Switches prompting off for a scope and restores the previous setting.
class KV_EXPORT ScopedNoUi {
public:
    ScopedNoUi();
    ~ScopedNoUi();
    ScopedNoUi(const ScopedNoUi&) = delete;
    ScopedNoUi& operator=(const ScopedNoUi&) = delete;

private:
    bool m_previous;
};

// The calls providers make: DB_E_CANCELED whenever prompting is off or nobody can answer.
KV_EXPORT HRESULT promptCompleteProperties(IUnknown* dataSource,
                                           const std::vector<DBPROPID>& missing, QWidget* parent);

// A yes/no question a provider must ask before it replaces or removes a store: S_OK for Yes,
// DB_E_CANCELED for No (the default) and whenever prompting is off.
KV_EXPORT HRESULT promptConfirm(const std::string& question, QWidget* parent);

// The Data Links object (IDBPromptInitialize) over the prompt service.
KV_EXPORT com::ComPtr<IDBPromptInitialize> createDataLinks();

} // namespace dbprov
