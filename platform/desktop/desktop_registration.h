// Registration of the program with the desktop through per-user freedesktop files: a .desktop
// entry, a shared-mime-info package, theme icons (whatever the caller hands over), followed by the
// desktop's cache tools. Every file goes below the user's data or config folder, a file that is
// there and was not written by us is never overwritten, and a list of what was written (with each
// file's digest) lets unregistration remove exactly that. Called by the application's
// RegisterShell.
#pragma once

#include "platform/export.h"

#include <functional>
#include <string>
#include <vector>

namespace desktop {

// The two roots registration writes below.
struct RegistrationFolders {
    std::string dataHome;   // XDG_DATA_HOME, else ~/.local/share
    std::string configHome; // XDG_CONFIG_HOME, else ~/.config
};
KV_EXPORT RegistrationFolders UserRegistrationFolders();

// One file to register: a path relative to one of the roots ("applications/x.desktop").
struct RegistrationFile {
    enum Root { Data, Config };
    Root root = Data;
    std::string path;
    std::string contents;
};

// Runs a desktop tool (program name and arguments); false when it is not installed or failed.
using ToolRunner =
    std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
// Runs a tool found on PATH and waits for it (at most 30 seconds); a missing tool gives false.
KV_EXPORT ToolRunner SystemToolRunner();

struct RegistrationReport {
    std::vector<std::string> written; // full paths written or removed by this run
    std::vector<std::string> skipped; // full paths left alone: someone else's file, or changed
};

class KV_EXPORT DesktopRegistration {
public:
    // manifest: a path relative to the data root where the list of what was written is kept.
    DesktopRegistration(RegistrationFolders folders, std::string manifest, ToolRunner tools);

    // Writes the files that are missing or out of date and removes files of an earlier
    // registration that are no longer asked for; then runs the cache tools of the folders that
    // changed. True when every file is in place (skipped files make it false).
    bool Register(const std::vector<RegistrationFile>& files, RegistrationReport* report = nullptr);
    // Removes what the list names (files still as written, folders it made that are empty
    // again, caches the tools made for them) and the list itself; refreshes the caches that
    // other packages still need. True when nothing of ours is left.
    bool Unregister(RegistrationReport* report = nullptr);
    // Whether a registration list exists.
    bool IsRegistered() const;

    std::string FullPath(RegistrationFile::Root root, const std::string& path) const;

private:
    RegistrationFolders m_folders;
    std::string m_manifest;
    ToolRunner m_tools;
};

// The list of what a registration wrote, as kept in its file: one line per entry, fields
// separated by tabs, the path last. "file <root> <sha256> <path>", "dir <root> <path>",
// "cache <root> <path>"; root is "data" or "config".
struct RegistrationManifest {
    struct Entry {
        enum Kind { File, Dir, Cache };
        Kind kind = File;
        RegistrationFile::Root root = RegistrationFile::Data;
        std::string digest; // files only
        std::string path;   // relative, never absolute, never with a ".." part
    };
    std::vector<Entry> entries;
};
// Reads the list; lines that are not well-formed entries, or whose path could leave its root,
// are dropped (they would never be acted on).
KV_EXPORT RegistrationManifest ParseRegistrationManifest(const std::string& text);
KV_EXPORT std::string FormatRegistrationManifest(const RegistrationManifest& manifest);
// A relative path that stays below its root: not empty, not absolute, no "." or ".." part, no
// NUL, tab or line end.
KV_EXPORT bool IsContainedRelativePath(const std::string& path);

} // namespace desktop

namespace desktop {
// The folder of the desktop's login autostart entries: <config>/autostart.
KV_EXPORT std::string AutostartFolder();
} // namespace desktop
