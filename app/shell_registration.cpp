// Registration of Kelvo with the desktop (RegisterShell, Register, Unregister): the program's
// entry for grids, texts and packages, one for Basic scripts (run when opened; Run, Run Hidden and
// Edit as actions) and one that offers to edit or run VBScript files, the MIME types of its files,
// and its icons in the hicolor theme, all per user. Unregistration takes away what registration
// wrote and the user's whole profile. Called at start-up, by /register and by /unregister.
#include "app/shell_registration.h"

#include "app/CqVanduApp.h"
#include "app/program_icon.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

// The program's file types. The VBScript type belongs to the desktop: the program only offers to
// open it, it never redefines it or changes its icon.
struct FileType {
    const char* mimeType;
    const char* comment;
    const char* glob;
    const char* subclassOf; // empty: none
    const char* iconColour;
    const char* iconLetter;
};
const FileType kFileTypes[] = {
    {"application/x-kelvo-grid", "Quorvantis Kelvo Grid", "*.qvg", "", "#2e7d32", "G"},
    {"application/x-kelvo-basic", "Quorvantis Kelvo Basic Script", "*.qvb", "", "#1565c0", "B"},
    {"text/x-kelvo-text", "Quorvantis Kelvo Text", "*.qvt", "text/plain", "#6d6d6d", "T"},
    {"application/x-kelvo-package", "Quorvantis Kelvo Package", "*.qvp", "", "#ef6c00", "P"},
};
const char kVbscriptType[] = "text/vbscript";

// What a file type offers on the desktop: an application entry per group of types, with the
// entry's own opening (what a double click does) and the further actions of its menu.
struct Verb {
    const char* action;
    const char* name;
    const char* switchWord; // empty: open
};
struct Entry {
    const char* file; // below applications/
    bool listed;      // in the desktop's menus; the others serve their file types only
    std::vector<const char*> mimeTypes;
    const char* openSwitch; // what opening a file of the types does; empty: open
    std::vector<Verb> verbs;
};
// Grids, texts and packages open. A Basic script runs when opened, and also runs hidden or opens
// for editing. A VBScript file stays the desktop's: it is offered to be edited or run here.
const Entry kEntries[] = {
    {kKelvoDesktopFile,
     true,
     {"application/x-kelvo-grid", "text/x-kelvo-text", "application/x-kelvo-package"},
     "",
     {}},
    {"quorvantis-kelvo-basic.desktop",
     false,
     {"application/x-kelvo-basic"},
     "--run",
     {{"run", "Run", "--run"}, {"runq", "Run Hidden", "--runq"}, {"edit", "Edit", ""}}},
    {"quorvantis-kelvo-vbscript.desktop",
     false,
     {kVbscriptType},
     "",
     {{"editKelvo", "Edit with Data Kelvo", ""},
      {"runKelvo", "Run with Quorvantis Data Kelvo", "--run"}}},
};

// A string value of a desktop entry: backslashes doubled (the Exec quoting comes before).
std::string entryValue(const std::string& v) {
    std::string out;
    for (char c : v)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::string execLine(const std::string& exe, const char* switchWord) {
    std::string exec = desktop::QuoteExecArgument(exe);
    if (*switchWord) exec += std::string(" ") + switchWord;
    return entryValue(exec + " %f");
}

std::string iconName(const char* mimeType) {
    std::string name = mimeType;
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

// A document page with a coloured band and the type's letter.
std::string documentIcon(const char* colour, const char* letter) {
    return std::string(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
               "viewBox=\"0 0 48 48\">\n"
               "  <path d=\"M10 4h20l10 10v30H10z\" fill=\"#fafafa\" stroke=\"#555\" "
               "stroke-width=\"1.5\"/>\n"
               "  <path d=\"M30 4v10h10\" fill=\"#ddd\" stroke=\"#555\" stroke-width=\"1.5\"/>\n"
               "  <rect x=\"13\" y=\"22\" width=\"24\" height=\"18\" rx=\"2\" fill=\"") +
           colour +
           "\"/>\n"
           "  <text x=\"25\" y=\"36\" font-family=\"sans-serif\" font-size=\"14\" "
           "font-weight=\"bold\" text-anchor=\"middle\" fill=\"#fff\">" +
           letter +
           "</text>\n"
           "</svg>\n";
}

} // namespace

namespace {

std::string desktopEntry(const Entry& entry, const std::string& exe) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.5\n"
                       "Name=Data Kelvo\n";
    if (entry.listed)
        text += "GenericName=Data Workbench\n"
                "Comment=Grids from files and data sources, computed and recorded with VBScript\n";
    else
        text += "NoDisplay=true\n";
    text += "Icon=" + std::string(kKelvoIconName) + "\nExec=" + execLine(exe, entry.openSwitch) +
            "\nTerminal=false\n";
    if (entry.listed) text += "Categories=Office;Database;\n";
    text += "MimeType=";
    for (const char* type : entry.mimeTypes)
        text += std::string(type) + ';';
    text += "\n";
    if (!entry.verbs.empty()) {
        text += "Actions=";
        for (const Verb& v : entry.verbs)
            text += std::string(v.action) + ';';
        text += "\n";
    }
    for (const Verb& v : entry.verbs)
        text += std::string("\n[Desktop Action ") + v.action + "]\nName=" + v.name +
                "\nExec=" + execLine(exe, v.switchWord) + "\n";
    return text;
}

} // namespace

std::string KelvoDesktopEntry(const std::string& exe) {
    return desktopEntry(kEntries[0], exe);
}

std::string KelvoMimePackage() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FileType& t : kFileTypes) {
        xml += std::string("  <mime-type type=\"") + t.mimeType + "\">\n";
        xml += std::string("    <comment>") + t.comment + "</comment>\n";
        if (*t.subclassOf)
            xml += std::string("    <sub-class-of type=\"") + t.subclassOf + "\"/>\n";
        xml += "    <icon name=\"" + iconName(t.mimeType) + "\"/>\n";
        xml += std::string("    <glob pattern=\"") + t.glob + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

std::vector<desktop::RegistrationFile> KelvoRegistrationFiles(const std::string& exe) {
    using desktop::RegistrationFile;
    std::vector<RegistrationFile> files;
    for (const Entry& entry : kEntries)
        files.push_back({RegistrationFile::Data, std::string("applications/") + entry.file,
                         desktopEntry(entry, exe)});
    files.push_back(
        {RegistrationFile::Data, "mime/packages/quorvantis-kelvo.xml", KelvoMimePackage()});
    files.push_back({RegistrationFile::Data,
                     std::string("icons/hicolor/scalable/apps/") + kKelvoIconName + ".svg",
                     KelvoProgramIconSvg(false)});
    for (const FileType& t : kFileTypes)
        files.push_back({RegistrationFile::Data,
                         "icons/hicolor/scalable/mimetypes/" + iconName(t.mimeType) + ".svg",
                         documentIcon(t.iconColour, t.iconLetter)});
    return files;
}

// ---- The application's side ---------------------------------------------------------------

desktop::DesktopRegistration CqVanduApp::ShellRegistration() const {
    const desktop::RegistrationFolders folders = m_registrationFolders.dataHome.empty()
                                                     ? desktop::UserRegistrationFolders()
                                                     : m_registrationFolders;
    return desktop::DesktopRegistration(folders, kKelvoRegistrationList,
                                        m_registrationTools ? m_registrationTools
                                                            : desktop::SystemToolRunner());
}

std::string CqVanduApp::RegisteredProgramPath() const {
    if (!m_strRegisteredProgram.empty()) return m_strRegisteredProgram;
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
}

bool CqVanduApp::RegisterShell(bool reg) {
    if (!reg) {
        desktop::DesktopRegistration registration = ShellRegistration();
        const bool ok = registration.Unregister();
        // All settings, recent files, macros and layouts of every version go with it.
        const desktop::RegistrationFolders folders = m_registrationFolders.configHome.empty()
                                                         ? desktop::UserRegistrationFolders()
                                                         : m_registrationFolders;
        const QString company = QString::fromStdString(folders.configHome + "/Quorvantis");
        QDir(company + "/Kelvo").removeRecursively();
        QDir().rmdir(company); // the company folder only when nothing else is left in it
        return ok;
    }
    if (!m_cmdInfo.m_bRegisterShell) return false;
    m_bRegistrationOk = true;
    desktop::DesktopRegistration registration = ShellRegistration();
    m_bRegistrationOk =
        registration.Register(KelvoRegistrationFiles(RegisteredProgramPath())) && m_bRegistrationOk;
    return m_bRegistrationOk;
}

bool CqVanduApp::Register() {
    CWinApp::Register();
    return RegisterShell(true);
}

bool CqVanduApp::Unregister() {
    CWinApp::Unregister();
    return RegisterShell(false);
}
