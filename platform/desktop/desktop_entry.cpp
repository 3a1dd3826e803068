// Desktop shortcut files and the documents folder.
#include "platform/desktop/desktop_entry.h"

#include "platform/fw/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <utility>

namespace desktop {

// Quoting of one argument; in an Exec= value a percent sign is also doubled.
static std::string QuoteArgument(const std::string& argument, bool exec);

namespace {

// The string escapes of a .desktop value: \s \n \t \r \\.
std::string unescapeValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += v[i];
            break;
        }
    }
    return out;
}

std::string escapeValue(const std::string& v) {
    std::string out;
    for (char c : v) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string joinArguments(const std::vector<std::string>& args, size_t from) {
    std::string out;
    for (size_t i = from; i < args.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += QuoteArgument(args[i], false);
    }
    return out;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    return QuoteArgument(argument, true);
}

static std::string QuoteArgument(const std::string& argument, bool exec) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string escaped;
    for (char c : argument) {
        if (c == '%' && exec) {
            escaped += "%%";
            continue;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
        escaped += c;
    }
    if (!argument.empty() && argument.find_first_of(reserved) == std::string::npos) return escaped;
    return '"' + escaped + '"';
}

bool SplitExec(const std::string& exec, std::vector<std::string>& out) {
    out.clear();
    std::string current;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) out.push_back(std::exchange(current, {}));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            // %% is a percent sign; field codes (%f, %U, ...) stand for what the desktop fills.
            if (exec[++i] == '%') current += '%';
        } else {
            current += c;
        }
    }
    if (quoted) return false;
    if (inWord && !current.empty()) out.push_back(current);
    return true;
}

bool ReadDesktopShortcut(const std::string& path, DesktopShortcut& out) {
    out = {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool inEntry = false, sawEntry = false;
    std::string type, url, exec;
    while (!file.atEnd()) {
        std::string line = file.readLine(65536).toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t start = eq + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        const std::string value = unescapeValue(line.substr(start));
        if (key == "Type")
            type = value;
        else if (key == "URL")
            url = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "Comment")
            out.description = value;
    }
    if (!sawEntry) return false;
    if (type == "Link") {
        if (url.rfind("file://", 0) == 0)
            url = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
        out.target = url;
    } else if (type == "Application") {
        std::vector<std::string> args;
        if (!SplitExec(exec, args) || args.empty()) return false;
        out.target = args.front();
        out.arguments = joinArguments(args, 1);
    } else {
        return false;
    }
    return !out.target.empty();
}

bool WriteDesktopShortcut(const std::string& path, const DesktopShortcut& shortcut) {
    if (shortcut.target.empty()) return false;
    const QFileInfo target(QString::fromStdString(shortcut.target));
    const bool application =
        !shortcut.arguments.empty() || (target.isFile() && target.isExecutable());
    std::string text = "[Desktop Entry]\n";
    text += application ? "Type=Application\n" : "Type=Link\n";
    text += "Name=" + escapeValue(target.fileName().toStdString()) + "\n";
    if (!shortcut.description.empty())
        text += "Comment=" + escapeValue(shortcut.description) + "\n";
    if (application) {
        std::string exec = QuoteExecArgument(shortcut.target);
        if (!shortcut.arguments.empty()) {
            exec += ' ';
            for (char c : shortcut.arguments)
                exec += c == '%' ? std::string("%%") : std::string(1, c);
        }
        text += "Exec=" + escapeValue(exec) + "\n";
    } else {
        text +=
            "URL=" +
            escapeValue(QUrl::fromLocalFile(target.absoluteFilePath()).toString().toStdString()) +
            "\n";
    }
    return fw::SaveFileBytes(path, text, nullptr);
}

std::string DocumentsFolder() {
    // A fresh account has the name (user-dirs.dirs, or ~/Documents) before it has the folder:
    // files are offered and written there, so it is made on first use.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
    return folder.toStdString();
}

} // namespace desktop
