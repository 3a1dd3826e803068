// Command-line parsing.
#include "platform/fw/command_line_info.h"

#include <cctype>

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

CCommandLineInfo::CCommandLineInfo() = default;
CCommandLineInfo::~CCommandLineInfo() = default;

bool CCommandLineInfo::IsSwitchWord(const std::string& word) const {
    for (const char* w : {"pt", "p", "dde", "automation", "embedding", "unregister", "unregserver"})
        if (EqualNoCase(word, w)) return true;
    return false;
}

void CCommandLineInfo::ParseArguments(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool last = i + 1 == args.size();
        std::string word;
        if (a.rfind("--", 0) == 0)
            word = a.substr(2);
        else if (!a.empty() && (a[0] == '-' || a[0] == '/'))
            word = a.substr(1);
        // A word after "-" or "--" is always a switch, and one that nobody knows is ignored;
        // after "/" it is a switch only when it is known, as "/home/u/a.qvg" is a path.
        const bool dashed = a.size() > 1 && a[0] == '-';
        if (!word.empty() && (dashed || IsSwitchWord(word)))
            ParseParam(word, true, last);
        else
            ParseParam(a, false, last);
    }
}

void CCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last) {
    if (flag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(last);
}

void CCommandLineInfo::ParseParamFlag(const std::string& flag) {
    if (EqualNoCase(flag, "pt")) {
        m_nShellCommand = FilePrintTo;
        m_nPrintToArgs = 3;
    } else if (EqualNoCase(flag, "p")) {
        m_nShellCommand = FilePrint;
    } else if (EqualNoCase(flag, "unregister") || EqualNoCase(flag, "unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (EqualNoCase(flag, "dde")) {
        m_bShowSplash = false;
        m_nShellCommand = FileDDE;
    } else if (EqualNoCase(flag, "embedding")) {
        m_bShowSplash = false;
        m_bRunEmbedded = true;
    } else if (EqualNoCase(flag, "automation")) {
        m_bShowSplash = false;
        m_bRunAutomated = true;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const std::string& param) {
    if (m_strFileName.empty()) {
        m_strFileName = param;
        return;
    }
    if (m_nShellCommand == FilePrintTo && m_nPrintToArgs > 0) {
        std::string* fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        *fields[3 - m_nPrintToArgs] = param;
        --m_nPrintToArgs;
    }
}

void CCommandLineInfo::ParseLast(bool last) {
    if (!last) return;
    if (m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}
