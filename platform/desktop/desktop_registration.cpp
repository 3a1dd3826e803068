// Per-user desktop registration with a list of what was written, so that unregistration takes
// away exactly that and nothing the user or another program put there.
#include "platform/desktop/desktop_registration.h"

#include "platform/fw/save_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <set>

namespace desktop {

namespace {

using Entry = RegistrationManifest::Entry;

// The cache tools, each with the folder (below the data root) whose sources it reads, the
// extension of those sources and where they lie.
struct CacheTool {
    const char* program;
    const char* folder;       // "mime", "applications"
    const char* sourceFolder; // below folder: "packages" or "" for the folder itself
    const char* sourceSuffix; // ".xml", ".desktop"
};
const CacheTool kCacheTools[] = {
    {"update-mime-database", "mime", "packages", ".xml"},
    {"update-desktop-database", "applications", "", ".desktop"},
};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string digestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The digest of a file's bytes, empty when it cannot be read.
std::string fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

// Something is at the path, a dangling link included.
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

const char* rootName(RegistrationFile::Root root) {
    return root == RegistrationFile::Config ? "config" : "data";
}

bool underFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// Every file and folder below a folder, relative to the data root.
std::set<std::string> listTree(const QString& dataRoot, const QString& folder) {
    std::set<std::string> found;
    const QDir root(dataRoot);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(root.relativeFilePath(it.next()).toStdString());
    return found;
}

// Whether a cache tool still has sources to read (other programs' packages or entries).
bool toolHasSources(const QString& dataRoot, const CacheTool& tool) {
    QString dir = dataRoot + '/' + QLatin1String(tool.folder);
    if (*tool.sourceFolder) dir += '/' + QLatin1String(tool.sourceFolder);
    const QStringList names = QDir(dir).entryList(
        {QStringLiteral("*") + QLatin1String(tool.sourceSuffix)}, QDir::Files | QDir::Hidden);
    return !names.isEmpty();
}

} // namespace

RegistrationFolders UserRegistrationFolders() {
    RegistrationFolders f;
    f.dataHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    f.configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return f;
}

ToolRunner SystemToolRunner() {
    return [](const std::string& program, const std::vector<std::string>& args) {
        const QString exe = QStandardPaths::findExecutable(q(program));
        if (exe.isEmpty()) return false;
        QStringList list;
        for (const std::string& a : args)
            list << q(a);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, list);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(1000);
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
}

bool IsContainedRelativePath(const std::string& path) {
    // Tabs and line ends would break the list's lines.
    if (path.empty() || path.front() == '/' ||
        path.find_first_of(std::string("\0\t\n", 3)) != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

RegistrationManifest ParseRegistrationManifest(const std::string& text) {
    RegistrationManifest m;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> f = splitTabs(text.substr(start, end - start));
        start = end + 1;
        Entry e;
        if (f.size() < 3 || (f[1] != "data" && f[1] != "config")) continue;
        e.root = f[1] == "config" ? RegistrationFile::Config : RegistrationFile::Data;
        if (f[0] == "file" && f.size() == 4 && f[2].size() == 64 &&
            f[2].find_first_not_of("0123456789abcdef") == std::string::npos) {
            e.kind = Entry::File;
            e.digest = f[2];
            e.path = f[3];
        } else if ((f[0] == "dir" || f[0] == "cache") && f.size() == 3) {
            e.kind = f[0] == "dir" ? Entry::Dir : Entry::Cache;
            e.path = f[2];
        } else {
            continue;
        }
        if (IsContainedRelativePath(e.path)) m.entries.push_back(std::move(e));
    }
    return m;
}

std::string FormatRegistrationManifest(const RegistrationManifest& manifest) {
    std::string out;
    for (const Entry& e : manifest.entries) {
        switch (e.kind) {
        case Entry::File:
            out += std::string("file\t") + rootName(e.root) + '\t' + e.digest + '\t' + e.path;
            break;
        case Entry::Dir:
            out += std::string("dir\t") + rootName(e.root) + '\t' + e.path;
            break;
        case Entry::Cache:
            out += std::string("cache\t") + rootName(e.root) + '\t' + e.path;
            break;
        }
        out += '\n';
    }
    return out;
}

DesktopRegistration::DesktopRegistration(RegistrationFolders folders, std::string manifest,
                                         ToolRunner tools)
    : m_folders(std::move(folders)), m_manifest(std::move(manifest)), m_tools(std::move(tools)) {}

std::string DesktopRegistration::FullPath(RegistrationFile::Root root,
                                          const std::string& path) const {
    return (root == RegistrationFile::Config ? m_folders.configHome : m_folders.dataHome) + '/' +
           path;
}

bool DesktopRegistration::IsRegistered() const {
    return QFileInfo::exists(q(FullPath(RegistrationFile::Data, m_manifest)));
}

namespace {

// The state of one registration run: the list read at its start and the one it will leave.
class ManifestEditor {
public:
    ManifestEditor(const DesktopRegistration& reg, const std::string& manifestPath)
        : m_reg(reg), m_manifestPath(manifestPath) {
        QFile f(q(reg.FullPath(RegistrationFile::Data, manifestPath)));
        if (f.open(QIODevice::ReadOnly))
            m_old = ParseRegistrationManifest(f.readAll().toStdString());
        for (const Entry& e : m_old.entries)
            if (e.kind != Entry::File) m_new.entries.push_back(e); // folders and caches stay ours
    }

    const RegistrationManifest& Old() const { return m_old; }
    RegistrationManifest& New() { return m_new; }

    // The digest we wrote a file with, empty when the file is not ours.
    std::string OurDigest(RegistrationFile::Root root, const std::string& path) const {
        for (const Entry& e : m_old.entries)
            if (e.kind == Entry::File && e.root == root && e.path == path) return e.digest;
        return {};
    }

    // Makes the folders of a relative path that do not exist yet and notes them as ours.
    bool MakeFolders(RegistrationFile::Root root, const std::string& path) {
        const std::string base = m_reg.FullPath(root, "");
        if (!QDir().mkpath(q(base))) return false;
        size_t slash = path.find('/');
        while (slash != std::string::npos) {
            const std::string dir = path.substr(0, slash);
            const QString full = q(base + dir);
            if (!QFileInfo(full).isDir()) {
                if (occupied(full) || !QDir().mkdir(full)) return false;
                NoteDir(root, dir);
            }
            slash = path.find('/', slash + 1);
        }
        return true;
    }

    void NoteDir(RegistrationFile::Root root, const std::string& dir) {
        for (const Entry& e : m_new.entries)
            if (e.kind == Entry::Dir && e.root == root && e.path == dir) return;
        Entry e;
        e.kind = Entry::Dir;
        e.root = root;
        e.path = dir;
        m_new.entries.push_back(e);
    }

    void NoteCache(const std::string& path) {
        for (const Entry& e : m_new.entries)
            if (e.kind == Entry::Cache && e.path == path) return;
        Entry e;
        e.kind = Entry::Cache;
        e.path = path;
        m_new.entries.push_back(e);
    }

    bool Save() {
        if (!MakeFolders(RegistrationFile::Data, m_manifestPath)) return false;
        return fw::SaveFileBytes(m_reg.FullPath(RegistrationFile::Data, m_manifestPath),
                                 FormatRegistrationManifest(m_new), nullptr);
    }

private:
    const DesktopRegistration& m_reg;
    std::string m_manifestPath;
    RegistrationManifest m_old;
    RegistrationManifest m_new;
};

// Removes the folders of the list that are empty again, deepest first.
void removeEmptyFolders(const DesktopRegistration& reg, const RegistrationManifest& m) {
    std::vector<const Entry*> dirs;
    for (const Entry& e : m.entries)
        if (e.kind == Entry::Dir) dirs.push_back(&e);
    std::sort(dirs.begin(), dirs.end(),
              [](const Entry* a, const Entry* b) { return a->path.size() > b->path.size(); });
    for (const Entry* e : dirs)
        QDir().rmdir(q(reg.FullPath(e->root, e->path)));
}

} // namespace

bool DesktopRegistration::Register(const std::vector<RegistrationFile>& files,
                                   RegistrationReport* report) {
    RegistrationReport local;
    RegistrationReport& rep = report ? *report : local;
    ManifestEditor list(*this, m_manifest);
    std::set<std::string> changedFolders; // first path part below the data root
    bool ok = true;
    auto changed = [&](const RegistrationFile::Root root, const std::string& path) {
        if (root == RegistrationFile::Data) changedFolders.insert(path.substr(0, path.find('/')));
    };

    std::set<std::pair<int, std::string>> asked;
    for (const RegistrationFile& file : files) {
        asked.insert({file.root, file.path});
        const QString full = q(FullPath(file.root, file.path));
        if (!IsContainedRelativePath(file.path)) {
            rep.skipped.push_back(full.toStdString());
            ok = false;
            continue;
        }
        const QByteArray bytes = QByteArray::fromStdString(file.contents);
        const std::string digest = digestOf(bytes);
        Entry entry;
        entry.root = file.root;
        entry.path = file.path;
        entry.digest = digest;
        if (occupied(full)) {
            const std::string ours = list.OurDigest(file.root, file.path);
            const std::string now = QFileInfo(full).isSymLink() ? std::string() : fileDigest(full);
            if (ours.empty() || now != ours) {
                // Not written by us, or changed since: the user's file now.
                if (now != digest) {
                    rep.skipped.push_back(full.toStdString());
                    ok = false;
                    continue;
                }
                if (ours.empty()) continue; // the same bytes, but someone else's file
            }
            if (now == digest) {
                list.New().entries.push_back(entry); // up to date
                continue;
            }
        }
        if (!list.MakeFolders(file.root, file.path) ||
            !fw::SaveFileBytes(full.toStdString(), std::string_view(bytes.data(), bytes.size()),
                               nullptr)) {
            rep.skipped.push_back(full.toStdString());
            ok = false;
            continue;
        }
        list.New().entries.push_back(entry);
        rep.written.push_back(full.toStdString());
        changed(file.root, file.path);
    }

    // Files of an earlier registration that are no longer asked for go, if still as written.
    for (const Entry& e : list.Old().entries) {
        if (e.kind != Entry::File || asked.count({e.root, e.path})) continue;
        const QString full = q(FullPath(e.root, e.path));
        if (fileDigest(full) == e.digest && QFile::remove(full)) {
            rep.written.push_back(full.toStdString());
            changed(e.root, e.path);
        }
    }

    const QString dataRoot = q(m_folders.dataHome);
    for (const CacheTool& tool : kCacheTools) {
        if (!changedFolders.count(tool.folder) || !m_tools) continue;
        const QString folder = dataRoot + '/' + QLatin1String(tool.folder);
        const std::set<std::string> before = listTree(dataRoot, folder);
        m_tools(tool.program, {folder.toStdString()});
        for (const std::string& path : listTree(dataRoot, folder)) {
            if (before.count(path)) continue;
            if (QFileInfo(dataRoot + '/' + q(path)).isDir())
                list.NoteDir(RegistrationFile::Data, path);
            else
                list.NoteCache(path);
        }
    }
    if (!list.Save()) ok = false;
    return ok;
}

bool DesktopRegistration::Unregister(RegistrationReport* report) {
    RegistrationReport local;
    RegistrationReport& rep = report ? *report : local;
    const QString manifestPath = q(FullPath(RegistrationFile::Data, m_manifest));
    QFile f(manifestPath);
    if (!f.open(QIODevice::ReadOnly)) return !occupied(manifestPath);
    const RegistrationManifest m = ParseRegistrationManifest(f.readAll().toStdString());
    f.close();

    bool ok = true;
    std::set<std::string> changedFolders;
    for (const Entry& e : m.entries) {
        if (e.kind != Entry::File) continue;
        const QString full = q(FullPath(e.root, e.path));
        if (!occupied(full)) continue;
        if (QFileInfo(full).isSymLink() || fileDigest(full) != e.digest) {
            rep.skipped.push_back(full.toStdString()); // changed since: the user's now
            continue;
        }
        if (!QFile::remove(full)) {
            ok = false;
            continue;
        }
        rep.written.push_back(full.toStdString());
        if (e.root == RegistrationFile::Data)
            changedFolders.insert(e.path.substr(0, e.path.find('/')));
    }

    const QString dataRoot = q(m_folders.dataHome);
    for (const CacheTool& tool : kCacheTools) {
        if (!changedFolders.count(tool.folder)) continue;
        if (toolHasSources(dataRoot, tool)) {
            // Others still need the caches: let the tool rebuild them without our entries.
            if (m_tools) m_tools(tool.program, {(dataRoot + '/' + tool.folder).toStdString()});
            continue;
        }
        for (const Entry& e : m.entries)
            if (e.kind == Entry::Cache && underFolder(e.path, tool.folder))
                QFile::remove(q(FullPath(RegistrationFile::Data, e.path)));
    }
    if (!QFile::remove(manifestPath)) ok = false;
    removeEmptyFolders(*this, m);
    return ok;
}

} // namespace desktop

namespace desktop {
std::string AutostartFolder() {
    return UserRegistrationFolders().configHome + "/autostart";
}
} // namespace desktop
