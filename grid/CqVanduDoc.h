// CqVanduDoc: the base of every document of the program (grid, text and script documents). It
// adds what all documents share: the automation face of a document (name, path, type, window
// geometry, save, close), the recording of Save, Save As and Close as VBScript lines, a
// modified flag whose changes retitle the frame, the refusal to save over read-only files, and
// the orderly release of the references scripts hold when the document closes: the automation
// object is disconnected, so a script that kept it gets an error instead of a freed document.
// The document manager creates documents through their templates. UI thread only.
#pragma once

#include "platform/com/dispatch_object.h"
#include "platform/fw/document.h"
#include "platform/fw/runtime_class.h"

#include <string>

class CFrameWndBase;
class CMDIChildWnd;
class CqVanduDocDispatch;

// Raised while the class factory / the template server creates an object for a client; a
// document made meanwhile belongs to that client and records nothing.
extern bool g_bFactoryCreating;
extern bool g_bTemplateServerCreating;

class CqVanduDoc : public CDocument {
    KV_DECLARE_DYNAMIC(CqVanduDoc)

public:
    CqVanduDoc();
    ~CqVanduDoc() override;

    // The child frame of the first view, null when there is none.
    CMDIChildWnd* GetDocFrame() const;
    // The last three characters of the template's filter extension in upper case ("QVG");
    // "???" without a template.
    std::string GetDocType() const;
    // The name used in messages and recorded lines: the title, with "." and the type added
    // while the document has no path.
    std::string GetDocName() const;

    void SetPathName(const std::string& path, bool addToMRU = true) override;
    void SetModifiedFlag(bool modified = true) override;
    bool OnNewDocument() override;
    void OnCloseDocument() override;
    bool SaveModified() override;
    // How the save question names the document, in one form for every document: its file's
    // name, or while it has none its name with its type ("Customers.QVG"), so that an untitled
    // grid and its peer script are told apart.
    std::string SaveQuestionName() const;
    // Whether another open document has this one's title.
    bool TitleSharedByAnotherDocument() const;
    bool DoSave(const std::string& path, bool replace = true) override;
    bool DoFileSave() override;

    // Automation members with behaviour of their own.
    // Saves under the file name (the document type added as extension when it has none);
    // a refusal is reported and the document keeps its former path.
    bool SaveAs(const std::string& fileName);
    // Discards the changes and closes the frame (queued, as a posted close).
    void CloseFromAutomation();
    // Before a close from outside: an edit in progress in the document's window ends as a
    // closing from the window ends it (a grid takes the text of its open cell). Throws the
    // refusal when the edit cannot end (a text its cell cannot hold): the document stays open.
    void EndOpenEditBeforeClose();
    // Ends an edit in progress as Enter would; false when the edit was refused.
    virtual bool CommitOpenEdit() { return true; }
    bool IsFrameVisible() const;
    void SetFrameVisible(bool visible);
    // The frame's window rectangle in screen coordinates; 0 without a frame.
    int FrameLeft() const;
    int FrameTop() const;
    int FrameWidth() const;
    int FrameHeight() const;
    // Moves the frame so that one edge or size is the value, the others kept.
    void SetFrameLeft(int v);
    void SetFrameTop(int v);
    void SetFrameWidth(int v);
    void SetFrameHeight(int v);

    // The automation object of the document; it is disconnected when the document closes.
    IDispatch* GetIDispatch(bool addRef);
    // The members of a document class's own dispatch interface and the object they run on;
    // with one, the shared members follow at the next map level (0x10001 on). None here.
    virtual const com::DispatchTableBase* OwnDispatchTable() const { return nullptr; }
    virtual void* OwnDispatchSelf() { return this; }
    // How many references other than the document's own the automation object has.
    int OutsideReferences() const;

    bool m_bModifiedShown = false;
    bool m_bCreatedForOle = false;
    // Opened by a call from a script of another program (kelvo-script): that script's work,
    // which the user's record does not speak of.
    bool m_bOpenedByOutsideCall = false;
    bool m_bRecordSaveAs = true;
    // What the last refused SaveAs said on the Results page.
    std::string m_strLastSaveFailure;
    bool m_bReadOnly = false;

protected:
    // After a save succeeded: the document now equals its file.
    virtual void OnSavePoint() {}

private:
    void RecordLine(const std::string& line) const;
    void MoveFrame(int left, int top, int width, int height);

    com::ComPtr<CqVanduDocDispatch> m_pDispatch;
};

// The automation object of a document (the members shared by all documents). It refers to the
// document while the document lives; afterwards every call fails as disconnected.
class CqVanduDocDispatch final : public com::DispatchObject<CqVanduDocDispatch> {
public:
    explicit CqVanduDocDispatch(CqVanduDoc* doc) : m_pDoc(doc) {}
    static const com::DispatchTable<CqVanduDocDispatch>& dispatchTable();
    CqVanduDoc* Document() const { return m_pDoc; }
    // The document's own members first, then the shared ones at the next map level.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override;
    static constexpr DISPID kSharedMemberLevel = 0x10000;

private:
    friend class CqVanduDoc;
    void onDisconnect() override { m_pDoc = nullptr; }
    CqVanduDoc* m_pDoc;
};
