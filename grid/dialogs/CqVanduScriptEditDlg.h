// CqVanduScriptEditDlg: edits the body of one script function between its fixed header and
// footer lines, with the check box "Set as Column Default." when the caller offers it. The
// grid formula commands edit their formula functions and expressions in it. AskScriptEdit is
// how they show it; tests answer it through SetScriptEditAsk. UI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

// What the dialog shows and what it gives back (body and check box).
struct CqVanduScriptEditRequest {
    std::string header; // empty: no header line (an expression)
    std::string body;
    std::string footer;
    bool showColumnDefault = false;
    bool columnDefault = false;
};

class CqVanduScriptEditDlg : public QDialog {
    Q_OBJECT
public:
    CqVanduScriptEditDlg(const CqVanduScriptEditRequest& request, QWidget* parent = nullptr);
    ~CqVanduScriptEditDlg() override;

    // The edited body and check box into request.
    void TakeResult(CqVanduScriptEditRequest* request) const;
    QPlainTextEdit* BodyEdit() const { return m_pBody; }
    QCheckBox* ColumnDefaultBox() const { return m_pColumnDefault; }

private:
    QPlainTextEdit* m_pBody;
    QCheckBox* m_pColumnDefault;
};

// Shows the dialog (or the installed answer); true on OK with request updated.
using ScriptEditAsk = std::function<bool(CqVanduScriptEditRequest& request, QWidget* parent)>;
bool AskScriptEdit(CqVanduScriptEditRequest& request, QWidget* parent);
// Replaces the dialog; an empty function restores it. Returns the previous one.
ScriptEditAsk SetScriptEditAsk(ScriptEditAsk ask);
