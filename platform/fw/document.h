// CDocument: the document base of the document/view layer. A document has a title, a path, a
// modified flag and its views; it is created by a document template and closed through it.
// Commands reach it from its active view. Derived documents read and write their files in
// OnOpenDocument and OnSaveDocument. UI thread only.
#pragma once

#include "platform/export.h"
#include "platform/fw/app_lock.h"
#include "platform/fw/cmd_target.h"

#include <string>
#include <vector>

class CDocTemplate;
class CView;
class CFrameWndBase;

class KV_EXPORT CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and the title from it; with addToMRU the recent-file list gets the path.
    virtual void SetPathName(const std::string& path, bool addToMRU = true);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual bool IsModified() const { return m_bModified; }
    // Whether closing the document now would lose work (a program no user controls stays for
    // it when its clients have gone).
    virtual bool HasUnsavedWork() const { return IsModified(); }
    virtual void SetModifiedFlag(bool modified = true);

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    // Asks every view but the sender to show the change.
    void UpdateAllViews(CView* sender, long hint = 0, void* hintObject = nullptr);

    virtual bool OnNewDocument();
    // Reads the file through Serialize on a loading archive; false (after a message) when it
    // cannot be read.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the file through Serialize on a storing archive, which writes a temporary file and
    // renames it into place; false (after a message) when the file could not be written.
    virtual bool OnSaveDocument(const std::string& path);
    // Closes the document's frames and ends the document (deleted when m_bAutoDelete).
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // Asks to save a modified document: true when closing may go on.
    virtual bool SaveModified();
    virtual bool CanCloseFrame(CFrameWndBase* frame);
    virtual void PreCloseFrame(CFrameWndBase* frame);
    // Saves under the path, or asks for one when the path is empty (Save As with replace); a
    // read-only file chosen in the dialog is refused with a message.
    virtual bool DoSave(const std::string& path, bool replace = true);
    virtual bool DoFileSave();

    bool m_bAutoDelete = true;
    bool m_bEmbedded = false;

protected:
    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    std::string m_strTitle;
    std::string m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    bool m_bModified = false;
    std::vector<CView*> m_views;

private:
    // An open document keeps the program while a client holds it, and afterwards as long as it
    // holds unsaved work: a program that ended under it would lose its edits.
    CDocumentAppLock m_appLock;

    friend class CDocTemplate;
};

// An existing file this process may not write.
KV_EXPORT bool IsReadOnlyFile(const std::string& path);
