// The framework's file dialog, its remembered folders and its test hook.
#include "platform/fw/file_dialog.h"

#include "platform/desktop/desktop_entry.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <QApplication>
#include <QFileDialog>
#include <filesystem>

namespace fw {

namespace {

FileDialogHook& hook() {
    static FileDialogHook h;
    return h;
}

const char kSection[] = "File Dialogs";

} // namespace

FileDialogHook SetFileDialogHook(FileDialogHook h) {
    return std::exchange(hook(), std::move(h));
}

ScopedFileDialogHook::ScopedFileDialogHook(FileDialogHook h)
    : m_previous(SetFileDialogHook(std::move(h))) {}

ScopedFileDialogHook::~ScopedFileDialogHook() {
    SetFileDialogHook(std::move(m_previous));
}

std::vector<std::pair<std::string, std::string>> SplitFileFilter(const std::string& f) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : f) {
        if (c == '|' || c == '\0') {
            parts.push_back(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    std::vector<std::pair<std::string, std::string>> pairs;
    // An empty description ends the list (the "||" end mark).
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

} // namespace fw

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// "Kelvo Grid Files (*.qvg)" and "*.qvg;*.qvx" as Qt's name filter "Kelvo Grid Files (*.qvg
// *.qvx)".
QString qtNameFilter(const std::string& description, const std::string& patterns) {
    std::string desc = description;
    const size_t paren = desc.rfind(" (");
    if (paren != std::string::npos && desc.back() == ')') desc.erase(paren);
    std::string pats = patterns;
    for (char& c : pats)
        if (c == ';') c = ' ';
    return QString::fromStdString(desc + " (" + pats + ")");
}

} // namespace

CFileDialog::CFileDialog(bool open, const char* defExt, const char* fileName, unsigned flags,
                         const char* filter, QWidget* parent, unsigned structSize)
    : m_strRememberAs(open ? "Open" : "Save"), m_bOpenFileDialog(open), m_pParent(parent) {
    m_ofn.lStructSize = structSize;
    m_ofn.Flags = flags | OFN_EXPLORER;
    if (defExt) m_ofn.lpstrDefExt = defExt;
    if (fileName) m_ofn.lpstrFile = fileName;
    if (filter) {
        m_ofn.lpstrFilter = filter;
        for (char& c : m_ofn.lpstrFilter)
            if (c == '|') c = '\0';
    }
}

CFileDialog::~CFileDialog() = default;

std::string CFileDialog::GetFileName() const {
    const std::string& p = m_ofn.lpstrFile;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool CFileDialog::OnFileNameOK() {
    return false;
}

void CFileDialog::OnTypeChange() {}

std::string CFileDialog::RememberedFolder() const {
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(fw::kSection, m_strRememberAs) : std::string();
}

void CFileDialog::RememberFolder(const std::string& folder) const {
    if (CWinApp* app = AfxGetApp(); app && isFolder(folder))
        app->WriteProfileString(fw::kSection, m_strRememberAs, folder);
}

fw::FileDialogRequest CFileDialog::BuildRequest() const {
    fw::FileDialogRequest r;
    r.open = m_bOpenFileDialog;
    r.title = m_ofn.lpstrTitle;
    r.filters = fw::SplitFileFilter(m_ofn.lpstrFilter);
    r.filterIndex = m_ofn.nFilterIndex == 0 ? 1 : m_ofn.nFilterIndex;
    // The caller's folder, the folder of the proposed name, the remembered one, Documents.
    const std::string proposed = m_ofn.lpstrFile;
    r.name =
        proposed.substr(proposed.rfind('/') == std::string::npos ? 0 : proposed.rfind('/') + 1);
    for (const std::string& candidate : {m_ofn.lpstrInitialDir, folderOf(proposed),
                                         RememberedFolder(), desktop::DocumentsFolder()})
        if (isFolder(candidate)) {
            r.folder = candidate;
            break;
        }
    return r;
}

bool CFileDialog::TakeAnswer(const fw::FileDialogAnswer& answer) {
    if (answer.filterIndex != 0 && answer.filterIndex != m_ofn.nFilterIndex) {
        m_ofn.nFilterIndex = answer.filterIndex;
        OnTypeChange();
    }
    m_strShownFolder = answer.folder;
    // A name as the user typed it is joined to the folder shown, as the dialog does.
    std::string path = answer.name;
    if (path.empty() || path.front() != '/') {
        path = answer.folder;
        if (path.empty() || path.back() != '/') path += '/';
        path += answer.name;
    }
    m_ofn.lpstrFile = path;
    return !OnFileNameOK();
}

fw::FileDialogAnswer CFileDialog::RunQtDialog(const fw::FileDialogRequest& request) {
    fw::FileDialogAnswer answer;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return answer;
    QFileDialog dialog(m_pParent, QString::fromStdString(request.title),
                       QString::fromStdString(request.folder));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Any name may be typed: an address is handed back as typed.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    QStringList filters;
    for (const auto& [desc, pats] : request.filters)
        filters << qtNameFilter(desc, pats);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && int(request.filterIndex) <= filters.size())
        dialog.selectNameFilter(filters[int(request.filterIndex) - 1]);
    if (!m_ofn.lpstrDefExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(m_ofn.lpstrDefExt));
    dialog.selectFile(QString::fromStdString(request.name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.ok = true;
    answer.folder = dialog.directory().absolutePath().toStdString();
    answer.name = dialog.selectedFiles().front().toStdString();
    answer.filterIndex = unsigned(filters.indexOf(dialog.selectedNameFilter()) + 1);
    return answer;
}

int CFileDialog::DoModal() {
    const fw::FileDialogRequest request = BuildRequest();
    const fw::FileDialogAnswer answer = fw::hook() ? fw::hook()(request) : RunQtDialog(request);
    if (!answer.ok || !TakeAnswer(answer)) return IDCANCEL;
    // The next dialog starts where the chosen file is: a path typed into the name box may lie
    // outside the folder the dialog showed.
    const std::string chosenFolder = folderOf(m_ofn.lpstrFile);
    RememberFolder(isFolder(chosenFolder) ? chosenFolder : answer.folder);
    return IDOK;
}
