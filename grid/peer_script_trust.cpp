// The trusted-folder rule for peer scripts, over the program's profile settings.
#include "grid/peer_script_trust.h"

#include "grid/grid_registration.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <QStandardPaths>

#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kEntry = "TrustedFolders";

TrustQuestion& Question() {
    static TrustQuestion question;
    return question;
}

std::map<std::string, bool>& Answers() {
    static std::map<std::string, bool> answers;
    return answers;
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) p = std::filesystem::path(path).lexically_normal();
    return p.string();
}

std::string Join(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& f : folders) {
        if (!text.empty()) text += ';';
        text += f;
    }
    return text;
}

// What is to run names the question: the script beside a grid, or the grid's own expressions.
bool AskUser(const std::string& folder, const std::string& path, bool gridExpressions) {
    if (const TrustQuestion& q = Question()) return q(folder, path);
    const std::string text =
        gridExpressions
            ? "The grid " + path +
                  " has expressions.\n\nExpressions are evaluated only in grids from folders "
                  "you trust. Trust the folder " +
                  folder + " and evaluate its grids' expressions?"
            : "The grid has a script beside it:\n" + path +
                  "\n\nScripts start by themselves only from folders you trust. "
                  "Trust the folder " +
                  folder + " and run its scripts?";
    // Yes changes the folders the user trusts: only the user gives it.
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2) == IDYES;
}

bool FolderOfTrusted(const std::string& path, bool gridExpressions) {
    const std::string folder = std::filesystem::path(Canonical(path)).parent_path().string();
    std::vector<std::string> trusted = TrustedFolders();
    for (const std::string& t : trusted)
        if (PathInsideFolder(path, t)) return true;
    auto known = Answers().find(folder);
    if (known != Answers().end()) return known->second;
    const bool yes = AskUser(folder, path, gridExpressions);
    Answers()[folder] = yes;
    if (yes)
        if (CWinApp* app = AfxGetApp()) {
            trusted.push_back(folder);
            app->WriteProfileString(kSection, kEntry, Join(trusted));
        }
    return yes;
}

} // namespace

std::vector<std::string> DefaultTrustedFolders() {
    std::vector<std::string> folders;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) folders.push_back(documents.toStdString());
    const std::string sample = SampleGridPath();
    if (!sample.empty()) folders.push_back(std::filesystem::path(sample).parent_path().string());
    return folders;
}

std::vector<std::string> TrustedFolders() {
    CWinApp* app = AfxGetApp();
    const std::string stored =
        app ? app->GetProfileString(kSection, kEntry, Join(DefaultTrustedFolders()))
            : Join(DefaultTrustedFolders());
    std::vector<std::string> folders;
    std::stringstream in(stored);
    for (std::string folder; std::getline(in, folder, ';');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

void SetTrustQuestion(TrustQuestion question) {
    Question() = std::move(question);
}

void ForgetTrustAnswers() {
    Answers().clear();
}

bool PathInsideFolder(const std::string& path, const std::string& folder) {
    const std::filesystem::path p(Canonical(path));
    const std::filesystem::path f(Canonical(folder));
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue; // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool PeerScriptTrusted(const std::string& scriptPath) {
    return FolderOfTrusted(scriptPath, false);
}

bool GridExpressionsTrusted(const std::string& gridPath) {
    return gridPath.empty() || FolderOfTrusted(gridPath, true);
}
