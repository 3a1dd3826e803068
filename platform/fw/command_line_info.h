// CCommandLineInfo: the parsed command line and the shell command it asks for (new file, open,
// print, DDE, register, unregister or nothing). A token is a switch only when it is one of the
// known switch words (the framework's and those a derived class adds) written with "/", or any
// word written with "-" or "--" (an unknown one is ignored), compared ignoring case; any other
// token is a path, so "/home/u/a.qvg" opens a file.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

class KV_EXPORT CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew = 0,
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppRegister = 5,
        AppUnregister = 6,
        FileNothing = -1,
    };

    CCommandLineInfo();
    virtual ~CCommandLineInfo();

    // Called for each argument: a switch (without its prefix, flag true) or a path.
    virtual void ParseParam(const std::string& param, bool flag, bool last);
    // Whether the word (without prefix) is a switch; derived classes add theirs.
    virtual bool IsSwitchWord(const std::string& word) const;
    // Splits argv[1..] into switches and paths and calls ParseParam for each.
    void ParseArguments(const std::vector<std::string>& args);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    int m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

protected:
    void ParseParamFlag(const std::string& flag);
    void ParseParamNotFlag(const std::string& param);
    void ParseLast(bool last);
    // A pending /pt needs three more plain arguments (printer, driver, port).
    int m_nPrintToArgs = 0;
};

// Case-insensitive equality of ASCII words (switches, extensions).
KV_EXPORT bool EqualNoCase(const std::string& a, const std::string& b);
