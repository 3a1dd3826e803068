// The text document (".qvt" files, type "QVT") and its view. The document keeps no text of its
// own: the text lives in the edit control of its first view; the file holds exactly that text
// with no header, written back in the encoding (UTF-8 or Windows-1252) and with the line ends
// (CR LF or LF) it was read with. Automation adds the Value property (the whole text). The
// application shell registers the template; the Documents object creates and opens them.
#pragma once

#include "grid/CqVanduDoc.h"
#include "grid/text_file_codec.h"
#include "platform/fw/view.h"

#include <string>

class QPlainTextEdit;
class CqVanduEditView;

class CqVanduEditDoc : public CqVanduDoc {
    KV_DECLARE_DYNCREATE(CqVanduEditDoc)

public:
    CqVanduEditDoc();
    ~CqVanduEditDoc() override;

    void Serialize(CArchive& ar) override;
    void DeleteContents() override;

    // The whole text of the first view (UTF-8, lines ended by LF); setting it marks the
    // document modified, as any change in the view does.
    std::string GetValue() const;
    void SetValue(const std::string& text);
    CqVanduEditView* GetEditView() const;
    const TextFileForm& FileForm() const { return m_form; }

    const com::DispatchTableBase* OwnDispatchTable() const override;
    static const com::DispatchTable<CqVanduEditDoc>& EditDispatchTable();

private:
    TextFileForm m_form;
    std::string m_strPendingText; // read before a view exists
};

class CqVanduEditView : public CView {
    Q_OBJECT
public:
    CqVanduEditView();
    ~CqVanduEditView() override;

    QPlainTextEdit* EditCtrl() const { return m_pEdit; }
    std::string GetText() const;
    // Replaces the text; the document is marked modified only for a user's change, not for
    // the text a load put there (markModified false).
    void SetText(const std::string& text, bool markModified);
    void OnInitialUpdate() override;
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

    // File Print (with the print dialog), the direct print (without it) and Print Preview,
    // starting from the printer setup kept for the run.
    void OnFilePrint(bool askFirst);
    void OnFilePrintPreview();

private:
    void OnContentsChanged();

    QPlainTextEdit* m_pEdit;
    bool m_bLoading = false;
};
