// The script error dialog ("Run-Time Error" with Continue, End and Debug; "Syntax Error" with
// End only) in which the engine host asks what to do about a script error; the syntax view,
// which compiles the procedure the user is leaving with a private engine and refuses to leave
// one that does not compile; and the tool button that reports a click on the mouse-down. The
// application installs the dialog for every engine host (InstallScriptErrorDialog).
#pragma once

#include "script/docs/CJxScriptView.h"
#include "script/host/CJxEngine.h"

#include <QDialog>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

inline constexpr unsigned IDD_JX_RUNTIME_ERROR = 28248;
inline constexpr unsigned IDD_JX_SYNTAX_ERROR = 28249;
inline constexpr unsigned IDC_JX_ERROR_TEXT = 28276;
inline constexpr int kDialogCancel = 2;

class CJxScriptErrorDlg : public QDialog {
    Q_OBJECT
public:
    CJxScriptErrorDlg(unsigned templateId, QWidget* parent);
    ~CJxScriptErrorDlg() override;

    // The user's answer: 28278 Continue, 28279 End, 28280 Debug, 2 for Esc or the close box.
    int DoModal();
    void SetText(const std::string& text);
    void SetDebuggerMissing(bool missing);
    void SetContinueDisabled(bool disabled);

    unsigned TemplateId() const { return m_nTemplate; }
    const std::string& Text() const { return m_strText; }
    // The buttons the dialog offers, with their state (for tests and the hook).
    QPushButton* Button(int answer) const;
    bool IsEnabled(int answer) const;

    // Answers in place of the user while set (tests); returns the hook it replaces.
    using AnswerHook = std::function<int(CJxScriptErrorDlg&)>;
    static AnswerHook SetAnswerHook(AnswerHook hook);

private:
    void ApplyFlags();

    unsigned m_nTemplate;
    std::string m_strText;
    bool m_bContinueDisabled = false;
    bool m_bDebuggerMissing = false;
    QLabel* m_pText = nullptr;
    QPushButton* m_pContinue = nullptr;
    QPushButton* m_pEnd = nullptr;
    QPushButton* m_pDebug = nullptr;
};

// Makes the dialog above the one every engine host asks with (idempotent).
void InstallScriptErrorDialog();
// The answer to one error: the dialog for its kind, its text from the engine host.
int RunScriptErrorDialog(CJxEngine& engine, const CJxScriptError& error, bool bNoDebugger,
                         QWidget* parent);

class CJxScriptSyntaxView : public CJxScriptView {
    Q_OBJECT
public:
    CJxScriptSyntaxView();
    ~CJxScriptSyntaxView() override;

    bool SetEngineClass(const CRuntimeClass* engineClass);
    bool SetEngine(CJxEngine* engine);
    virtual void SetErrorPosition(const CJxScriptError& error);
    CJxEngine* GetCheckEngine() const { return m_pEngine.get(); }

    bool OnProcedureChanged(const std::string& object, const std::string& procedure) override;
    bool CheckSyntax() override;
    bool CloseView(bool bOpen) override;
    void OnObjectChosen(const std::string& object) override;
    void OnProcedureChosen(const std::string& procedure) override;

    int m_nErrorLine = 0;
    int m_nErrorColumn = 0;

private:
    static int EngineCallback(int code, void* context, std::intptr_t arg);
    std::unique_ptr<CJxEngine> m_pEngine;
    bool m_bChecking = false;
};

// A tool button that reports a click at once, on the mouse-down (and again on a double
// click); it leaves its check state to its owner.
class CJxToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

signals:
    void pressedCommand();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space on the focused button is a click too: the owner sets the state, never the key.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
