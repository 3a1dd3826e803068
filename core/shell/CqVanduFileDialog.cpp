// The program's open and save dialogs over the framework's file dialog.
#include "core/shell/CqVanduFileDialog.h"

#include "platform/fw/message_box.h"

namespace {

// Run-time class records without creation: the dialogs are made on the caller's stack.
const CRuntimeClass* baseDialogClass() {
    return CObject::GetThisClass();
}
const CRuntimeClass kFileDialogClass = {"CqVanduFileDialog", int(sizeof(CqVanduFileDialog)), 0xFFFF,
                                        nullptr, &baseDialogClass};
const CRuntimeClass kAgentFileDialogClass = {"CqVanduAgentFileDialog",
                                             int(sizeof(CqVanduAgentFileDialog)), 0xFFFF, nullptr,
                                             &baseDialogClass};

// After OK: a typed address replaces the path the dialog built in front of it.
int finishModal(CFileDialog& dialog, int result, const std::string& folder) {
    if (result != IDOK) return result;
    dialog.m_ofn.lpstrFile = TypedAddressOf(dialog.GetPathName(), folder);
    return result;
}

} // namespace

std::string TypedAddressOf(const std::string& path, const std::string& folder) {
    if (path.find("://") == std::string::npos) return path;
    const size_t cut = folder.size() + 1;
    return cut >= path.size() ? std::string() : path.substr(cut);
}

CqVanduFileDialog::CqVanduFileDialog(bool open, const char* defExt, const char* fileName,
                                     unsigned flags, const char* filter, QWidget* parent)
    : CFileDialog(open, defExt, fileName, flags, filter, parent, 88) {}

CqVanduFileDialog::~CqVanduFileDialog() = default;

const CRuntimeClass* CqVanduFileDialog::GetThisClass() {
    return &kFileDialogClass;
}

int CqVanduFileDialog::DoModal() {
    return finishModal(*this, CFileDialog::DoModal(), m_strFolder);
}

bool CqVanduFileDialog::OnFileNameOK() {
    m_strFolder = GetFolderPath();
    return CFileDialog::OnFileNameOK();
}

void CqVanduFileDialog::OnTypeChange() {
    m_bTypeChanged = true;
}

CqVanduAgentFileDialog::CqVanduAgentFileDialog(bool open, const char* defExt, const char* fileName,
                                               unsigned flags, const char* filter, QWidget* parent)
    : CFileDialog(open, defExt, fileName, flags, filter, parent, 88) {
    m_strRememberAs = open ? "Open Data" : "Save Data";
}

CqVanduAgentFileDialog::~CqVanduAgentFileDialog() = default;

const CRuntimeClass* CqVanduAgentFileDialog::GetThisClass() {
    return &kAgentFileDialogClass;
}

int CqVanduAgentFileDialog::DoModal() {
    return finishModal(*this, CFileDialog::DoModal(), m_strFolder);
}

bool CqVanduAgentFileDialog::OnFileNameOK() {
    m_strFolder = GetFolderPath();
    return CFileDialog::OnFileNameOK();
}

void CqVanduAgentFileDialog::OnTypeChange() {
    m_ofn.Flags |= OFN_NOVALIDATE;
}
