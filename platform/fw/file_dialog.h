// CFileDialog: the framework's open and save dialog over QFileDialog. The dialog structure keeps
// the fields callers set and read (options, filter with its 1-based index, default extension,
// title, file buffer, custom-filter counter); the filter is "description|patterns|..." text, or
// the same with zero characters as separators. The folder a dialog starts in is the one the
// caller gives, else the one the user last confirmed in a dialog of the same kind, remembered in
// the profile section "File Dialogs". The dialog hook answers in place of the user (tests).
// Derived dialogs see the user's steps through OnTypeChange and OnFileNameOK. UI thread only.
#pragma once

#include "platform/export.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

enum : unsigned {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_NOVALIDATE = 0x100,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_EXPLORER = 0x80000,
};

struct OPENFILENAME {
    unsigned lStructSize = 88;
    unsigned Flags = 0;
    std::string lpstrFilter; // pairs separated by zero characters
    unsigned nMaxCustFilter = 0;
    unsigned nFilterIndex = 1;
    std::string lpstrFile;
    unsigned nMaxFile = 260;
    std::string lpstrInitialDir;
    std::string lpstrTitle;
    std::string lpstrDefExt;
};

namespace fw {

struct FileDialogRequest {
    bool open = true;
    std::string title;
    std::string folder;                                       // where the dialog starts
    std::string name;                                         // the name it proposes
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    unsigned filterIndex = 1;
};

struct FileDialogAnswer {
    bool ok = false;
    std::string folder;       // the folder shown when the user confirmed
    std::string name;         // what the user typed or picked (a name, a path or an address)
    unsigned filterIndex = 0; // the filter chosen (0: unchanged)
};

using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;
KV_EXPORT FileDialogHook SetFileDialogHook(FileDialogHook hook);

class KV_EXPORT ScopedFileDialogHook {
public:
    explicit ScopedFileDialogHook(FileDialogHook hook);
    ~ScopedFileDialogHook();
    ScopedFileDialogHook(const ScopedFileDialogHook&) = delete;
    ScopedFileDialogHook& operator=(const ScopedFileDialogHook&) = delete;

private:
    FileDialogHook m_previous;
};

// "a|b|c|d||" or the same with zero characters: the (description, patterns) pairs.
KV_EXPORT std::vector<std::pair<std::string, std::string>> SplitFileFilter(const std::string& f);

} // namespace fw

class KV_EXPORT CFileDialog {
public:
    CFileDialog(bool open, const char* defExt = nullptr, const char* fileName = nullptr,
                unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                const char* filter = nullptr, QWidget* parent = nullptr, unsigned structSize = 88);
    virtual ~CFileDialog();

    // IDOK (1) when a name was confirmed, IDCANCEL (2) otherwise.
    virtual int DoModal();
    std::string GetPathName() const { return m_ofn.lpstrFile; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    // The folder the dialog shows (valid while OnFileNameOK runs and after it).
    std::string GetFolderPath() const { return m_strShownFolder; }
    OPENFILENAME& GetOFN() { return m_ofn; }
    bool IsOpenDialog() const { return m_bOpenFileDialog; }

    // The profile entry under which the dialog remembers its folder.
    std::string m_strRememberAs;

    OPENFILENAME m_ofn;

protected:
    // Called when the user confirms a name: false accepts it, true keeps the dialog open.
    virtual bool OnFileNameOK();
    // Called when the user picks another filter.
    virtual void OnTypeChange();

private:
    fw::FileDialogRequest BuildRequest() const;
    fw::FileDialogAnswer RunQtDialog(const fw::FileDialogRequest& request);
    // The answer's path, filter and folder into the structure; true when the name was accepted.
    bool TakeAnswer(const fw::FileDialogAnswer& answer);
    std::string RememberedFolder() const;
    void RememberFolder(const std::string& folder) const;

    bool m_bOpenFileDialog;
    QWidget* m_pParent;
    std::string m_strShownFolder;
};
