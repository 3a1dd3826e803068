// The program's file dialogs. CqVanduFileDialog is the document manager's open and save prompt:
// it records whether the user switched the file type, from which the manager picks a document
// type or an agent. CqVanduAgentFileDialog chooses data files for agents (Open Data, the agent
// file browser); switching its type turns name validation off. Both hand back a typed name that
// holds "://" (an address, not a file) as typed, without the folder the dialog showed.
#pragma once

#include "platform/export.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/runtime_class.h"

#include <string>

class KV_EXPORT CqVanduFileDialog : public CFileDialog {
public:
    CqVanduFileDialog(bool open, const char* defExt = nullptr, const char* fileName = nullptr,
                      unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      const char* filter = nullptr, QWidget* parent = nullptr);
    ~CqVanduFileDialog() override;

    int DoModal() override;
    static const CRuntimeClass* GetThisClass();

    bool m_bTypeChanged = false;
    std::string m_strFolder;

protected:
    bool OnFileNameOK() override;
    void OnTypeChange() override;
};

class KV_EXPORT CqVanduAgentFileDialog : public CFileDialog {
public:
    CqVanduAgentFileDialog(bool open, const char* defExt = nullptr, const char* fileName = nullptr,
                           unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           const char* filter = nullptr, QWidget* parent = nullptr);
    ~CqVanduAgentFileDialog() override;

    int DoModal() override;
    static const CRuntimeClass* GetThisClass();

    std::string m_strFolder;

protected:
    bool OnFileNameOK() override;
    void OnTypeChange() override;
};

// The name a confirmed path stands for: the path itself, or, when it holds "://", what follows
// the folder and one separator (empty when the folder is longer than the path).
KV_EXPORT std::string TypedAddressOf(const std::string& path, const std::string& folder);
