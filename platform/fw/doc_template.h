// Document templates: a template joins a document class, a child-frame class and a view class
// with a resource string of seven fields (window title, document name, new-file name, filter
// name, filter extension, registry type id, registry type name). It creates documents with
// their frames and views, names untitled ones ("Grid1"), judges whether it opens a file
// (confidence 0 to 5) and keeps its open documents.
#pragma once

#include "platform/export.h"
#include "platform/fw/cmd_target.h"

#include <functional>
#include <string>
#include <vector>

class CDocument;
class CView;
class CMDIChildWnd;
class CFrameWndBase;

// Whether two document paths name the same file: the same text, or two names (a symbolic or
// hard link) of one existing file. Used to find a document that is already open.
KV_EXPORT bool AfxComparePath(const std::string& a, const std::string& b);

class KV_EXPORT CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    enum Confidence {
        noAttempt = 0,
        maybeAttemptForeign = 1,
        maybeAttemptNative = 2,
        yesAttemptForeign = 3,
        yesAttemptNative = 4,
        yesAlreadyOpen = 5,
    };
    using DocFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(unsigned resourceId, const std::string& docStrings, DocFactory doc,
                 FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    unsigned GetResourceId() const { return m_nIDResource; }
    bool GetDocString(std::string& out, DocStringIndex index) const;
    std::string GetDocString(DocStringIndex index) const;

    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    void AddDocument(CDocument* doc);
    void RemoveDocument(CDocument* doc);

    virtual Confidence MatchDocType(const std::string& path, CDocument*& match);
    virtual CDocument* CreateNewDocument();
    virtual CMDIChildWnd* CreateNewFrame(CDocument* doc);
    virtual void InitialUpdateFrame(CFrameWndBase* frame, CDocument* doc, bool makeVisible = true);
    // Opens the file into a new document (an empty path: a new untitled document).
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    virtual void SetDefaultTitle(CDocument* doc);
    virtual bool SaveAllModified();
    virtual void CloseAllDocuments(bool endSession);

    // The type name of untitled documents and its counter ("Grid" and 1 give "Grid1").
    unsigned m_nUntitledCount = 0;

protected:
    unsigned m_nIDResource;
    std::string m_strDocStrings;
    DocFactory m_makeDoc;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<CDocument*> m_docs;
};

// The template of documents shown in MDI child frames, any number open at once.
class KV_EXPORT CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
};
