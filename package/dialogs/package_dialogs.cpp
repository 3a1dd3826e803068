// The logic of the Create Package and Open Package dialogs over the package file routines.
#include "package/dialogs/package_dialogs.h"

#include "core/text/uni_encoding.h"
#include "package/package_checksum.h"
#include "package/package_file.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/command_line_info.h"
#include "platform/fw/message_box.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace kv::package {

namespace {

namespace fs = std::filesystem;

std::string fileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The path with its extension (from the last dot of the file name) replaced.
std::string withExtension(const std::string& path, const std::string& ext) {
    const size_t name =
        path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
    const size_t dot = path.rfind('.');
    const std::string base = dot != std::string::npos && dot >= name ? path.substr(0, dot) : path;
    return base + "." + ext;
}

std::string extensionOf(const std::string& name) {
    const std::string file = fileNameOf(name);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::u8path(path), ec);
}

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string& sharedOutputFolder() {
    static std::string folder;
    return folder;
}

} // namespace

bool PackagePasswordMatches(const std::string& typed, const std::string& stored) {
    const QString a = QString::fromStdString(typed);
    const QString b = QString::fromStdString(UniStoredToUtf8(stored));
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- Create Package -----------------------------------------------------------------------

void CreatePackageModel::Init(std::vector<std::string> members, std::string output) {
    m_members = std::move(members);
    m_output = std::move(output);
    if (m_output.empty() && !m_members.empty()) m_output = withExtension(m_members.front(), "qvp");
    m_selected = -1;
}

void CreatePackageModel::Add(const std::string& path) {
    if (!path.empty()) m_members.push_back(path);
}

void CreatePackageModel::Remove() {
    if (m_selected < 0) return;
    if (EqualNoCase(m_members[size_t(m_selected)], m_startup)) m_startup.clear();
    m_members.erase(m_members.begin() + m_selected);
    m_selected = -1;
}

void CreatePackageModel::ToggleStartup() {
    if (!m_startup.empty())
        m_startup.clear();
    else if (m_selected >= 0)
        m_startup = m_members[size_t(m_selected)];
}

bool CreatePackageModel::OkEnabled() const {
    return !m_output.empty() && !m_members.empty() && (!m_usePassword || !m_password.empty());
}

DialogResult CreatePackageModel::Ok() {
    if (!OkEnabled()) return DialogResult::Stay;
    const bool existed = exists(m_output);
    if (existed && AfxMessageBox("Overwrite " + m_output + "?",
                                 MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2) != IDYES)
        return DialogResult::Stay;
    // Members are stored by file name alone: two of one name would unpack over each other.
    std::map<std::string, std::string> byName;
    for (const std::string& path : m_members) {
        const auto [it, fresh] = byName.emplace(fileNameOf(path), path);
        if (!fresh) {
            AfxMessageBox("Two members have the file name " + it->first + ": " + it->second +
                              " and " + path + ".",
                          MB_ICONEXCLAMATION);
            return DialogResult::Stay;
        }
    }
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (const std::string& path : m_members) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(fs::u8path(path), ec);
        if (ec || size == 0) {
            AfxMessageBox("Empty or Unavailable File: " + path + ".");
            return DialogResult::Stay;
        }
        names.push_back(fileNameOf(path));
        total += size;
    }
    const std::string password = m_usePassword ? PackagePasswordBytes(m_password) : std::string();
    const std::uint32_t checksum = PackageChecksum(names, password, total);
    if (!WritePackage(m_output, m_startup, password, checksum, m_members))
        return DialogResult::Stay;
    if (!existed) AfxMessageBox(m_output + " created.", MB_ICONINFORMATION);
    return DialogResult::Close;
}

// ---- Open Package -------------------------------------------------------------------------

const std::string& OpenPackageModel::OutputFolder() {
    return sharedOutputFolder();
}

void OpenPackageModel::SetOutputFolder(std::string folder) {
    sharedOutputFolder() = std::move(folder);
}

void OpenPackageModel::SetOutputFolderFromChosenPath(const std::string& path) {
    std::string chosen = path;
    if (extensionOf(chosen).empty() && !chosen.empty() && chosen.back() != '/') chosen += '/';
    const size_t cut = chosen.find_last_of('/');
    SetOutputFolder(cut == std::string::npos ? std::string() : chosen.substr(0, cut));
}

std::string OpenPackageModel::ProposedBrowsePath() const {
    return m_names.empty() ? OutputFolder() : TargetPath(m_names.front());
}

bool OpenPackageModel::Init(const std::string& packagePath) {
    m_package = packagePath;
    m_startFile.clear();
    if (!ReadPackageHeader(packagePath, m_names, m_startup, m_storedPassword, m_checksum, m_total))
        return false;
    if (m_startup.empty()) {
        const auto grid = std::find_if(m_names.begin(), m_names.end(), [](const std::string& n) {
            return EqualNoCase(extensionOf(n), ".qvg");
        });
        if (grid != m_names.end()) m_startup = *grid;
    }
    if (OutputFolder().empty()) SetOutputFolder(desktop::DocumentsFolder());
    m_open = !m_startup.empty();
    if (PackageChecksum(m_names, m_storedPassword, m_total) != m_checksum) {
        AfxMessageBox("Checksum audit fails.  Cannot open Package.",
                      MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return false;
    }
    return true;
}

int OpenPackageModel::StartupRow() const {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == m_startup) return int(i);
    return -1;
}

void OpenPackageModel::SelectMember(int row) {
    if (row >= 0 && row < int(m_names.size())) m_startup = m_names[size_t(row)];
}

bool OpenPackageModel::OkEnabled() const {
    return (!HasPassword() || !m_typed.empty()) && !OutputFolder().empty();
}

std::string OpenPackageModel::TargetPath(const std::string& name) const {
    return joinFolder(OutputFolder(), PackageMemberTargetName(name));
}

DialogResult OpenPackageModel::Ok() {
    if (!OkEnabled()) return DialogResult::Stay;
    if (HasPassword() && !PackagePasswordMatches(m_typed, m_storedPassword)) {
        AfxMessageBox("Password does not match.", MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return DialogResult::StayOnPassword;
    }
    // A member whose name is no file name (".." and the like) would name the output folder
    // itself: it is refused before any question about files to overwrite.
    for (const std::string& name : m_names)
        if (PackageMemberTargetName(name).empty()) {
            AfxMessageBox("Could not open: " + joinFolder(OutputFolder(), name) +
                              ". The member name is not a file name.",
                          MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
            return DialogResult::Stay;
        }
    std::string existing;
    for (const std::string& name : m_names) {
        const std::string target = TargetPath(name);
        if (!exists(target)) continue;
        existing += target + "\n";
        if (isOpenDocument && isOpenDocument(target)) {
            AfxMessageBox(target + " is already open.  Please choose another output directory.");
            return DialogResult::Stay;
        }
    }
    if (!existing.empty() && AfxMessageBox("Existing files:\n\n" + existing + "\nOverwrite?",
                                           MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2) != IDYES)
        return DialogResult::Stay;
    if (!UnpackPackage(m_package, OutputFolder())) return DialogResult::Stay;
    if (m_open && !m_startup.empty()) m_startFile = TargetPath(m_startup);
    return DialogResult::Close;
}

} // namespace kv::package
