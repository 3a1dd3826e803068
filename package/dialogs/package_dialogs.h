// What the Create Package and Open Package dialogs decide: their enabling rules, the start-up
// member, the output file or folder, and what OK does (checks, questions, writing or unpacking).
// Plain classes the dialog windows show and forward to, and tests drive without a display.
// Questions and messages go through the framework's message boxes. The password is kept only in
// memory and never shown in a message or logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::package {

// What OK led to: the dialog stays open (maybe with the focus on the password), or closes.
enum class DialogResult { Stay, StayOnPassword, Close };

// The Create Package dialog.
class CreatePackageModel {
public:
    // The caller's members (full paths) and output file; an empty output becomes the first
    // member's path with the extension "qvp".
    void Init(std::vector<std::string> members, std::string output);

    const std::vector<std::string>& Members() const { return m_members; }
    const std::string& Startup() const { return m_startup; }
    const std::string& Output() const { return m_output; }
    int Selected() const { return m_selected; }
    bool UsePassword() const { return m_usePassword; }

    void Select(int row) { m_selected = row >= 0 && row < int(m_members.size()) ? row : -1; }
    void SetOutput(std::string path) { m_output = std::move(path); }
    void SetUsePassword(bool on) { m_usePassword = on; }
    void SetPassword(std::string typed) { m_password = std::move(typed); }
    void Add(const std::string& path);
    // Deletes the selected row; the start-up member goes with it when it was that row.
    void Remove();
    // Makes the selected row the start-up member, or clears the one that is set.
    void ToggleStartup();

    bool OkEnabled() const;
    bool RemoveEnabled() const { return m_selected >= 0; }
    bool StartupEnabled() const { return m_selected >= 0; }
    bool PasswordEditEnabled() const { return m_usePassword; }
    std::string StartupButtonText() const { return m_startup.empty() ? "&Startup" : "Clear"; }

    // Writes the package after the checks and questions; Close when it was written.
    DialogResult Ok();

private:
    std::vector<std::string> m_members;
    std::string m_startup;
    std::string m_output;
    std::string m_password;
    bool m_usePassword = false;
    int m_selected = -1;
};

// The Open Package dialog.
class OpenPackageModel {
public:
    // Whether a path is open as a document of the program (the application answers).
    std::function<bool(const std::string& path)> isOpenDocument;

    // Reads and checks the header of the package; false when the dialog is to close at once
    // (unreadable header, or a checksum that does not match, which is reported).
    bool Init(const std::string& packagePath);

    const std::vector<std::string>& Members() const { return m_names; }
    const std::string& Startup() const { return m_startup; }
    int StartupRow() const;
    bool HasPassword() const { return !m_storedPassword.empty(); }
    bool OpenAfterUnpacking() const { return m_open; }
    // The output folder, one for the whole run of the program (the documents folder at first).
    static const std::string& OutputFolder();
    static void SetOutputFolder(std::string folder);
    // The folder of a path chosen in the "..." dialog (a path without extension is a folder).
    static void SetOutputFolderFromChosenPath(const std::string& path);
    // The path the "..." dialog proposes: the first member's name in the output folder.
    std::string ProposedBrowsePath() const;

    void SelectMember(int row);
    void SetPassword(std::string typed) { m_typed = std::move(typed); }
    void SetOpenAfterUnpacking(bool on) { m_open = on; }

    bool OkEnabled() const;
    bool PasswordEditEnabled() const { return HasPassword(); }
    bool OpenCheckEnabled() const { return !m_startup.empty(); }

    // Checks the password and the targets, asks before overwriting, unpacks; Close when the
    // package was unpacked. StartFile() then names the file to open next (may be empty).
    DialogResult Ok();
    const std::string& StartFile() const { return m_startFile; }

    // Where a member unpacks to in the output folder.
    std::string TargetPath(const std::string& name) const;

private:
    std::string m_package;
    std::vector<std::string> m_names;
    std::string m_startup;
    std::string m_storedPassword; // the stored bytes, deciphered
    std::uint32_t m_checksum = 0;
    std::uint64_t m_total = 0;
    std::string m_typed;
    bool m_open = false;
    std::string m_startFile;
};

// A typed password against the stored one, ignoring case.
bool PackagePasswordMatches(const std::string& typed, const std::string& stored);

} // namespace kv::package
