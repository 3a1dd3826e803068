// The script error dialog, the syntax view and the tool button.
#include "script/docs/CJxScriptErrorDlg.h"

#include "script/editor/CJxEditWidget.h"
#include "script/host/CJxVBScriptEngine.h"

#include "platform/fw/message_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Asks what to do about a script error, checks a procedure before the user leaves it, and turns
// presses on a tool button into clicks. InstallScriptErrorDialog registers RunScriptErrorDialog
// with the engine class; an error then becomes a dialog whose DoModal takes its answer from the
// hook held here, from a message box or from the user. The syntax view owns a private engine whose
// callback stores the error position, and OnProcedureChanged uses that position to place the caret
// when a parse fails. Until SetEngineClass has succeeded with a class, there is no engine and
// leaving is allowed.
CJxScriptErrorDlg::AnswerHook& Hook() {
    static CJxScriptErrorDlg::AnswerHook hook;
    return hook;
}

} // namespace

CJxScriptErrorDlg::CJxScriptErrorDlg(unsigned templateId, QWidget* parent)
    : QDialog(parent), m_nTemplate(templateId) {
    const bool syntax = templateId == IDD_JX_SYNTAX_ERROR;
    setWindowTitle(syntax ? QStringLiteral("Syntax Error") : QStringLiteral("Run-Time Error"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("ErrorText"));
    m_pText->setWordWrap(true);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setMinimumSize(300, 70);
    layout->addWidget(m_pText);
    auto* buttons = new QHBoxLayout;
    const auto add = [&](const char* text, int answer) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        // The answer code becomes the dialog's result, so exec() in DoModal returns it unchanged.
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons->addWidget(button);
        return button;
    };
    // For a syntax error Continue and Debug are not created and their pointers stay null, which is
    // why ApplyFlags and Button's callers test for null.
    if (!syntax) m_pContinue = add("&Continue", kScriptErrorContinue);
    m_pEnd = add("&End", kScriptErrorEnd);
    if (!syntax) m_pDebug = add("&Debug", kScriptErrorDebug);
    layout->addLayout(buttons);
    // Enter means End for a syntax error and Continue for a run-time error.
    m_pEnd->setDefault(syntax);
    if (m_pContinue) m_pContinue->setDefault(true);
}

CJxScriptErrorDlg::~CJxScriptErrorDlg() = default;

void CJxScriptErrorDlg::SetText(const std::string& text) {
    m_strText = text;
    m_pText->setText(QString::fromStdString(text));
}

// The flag is stored as well as applied, because DoModal applies both flags once more before it
// asks.
void CJxScriptErrorDlg::SetDebuggerMissing(bool missing) {
    m_bDebuggerMissing = missing;
    ApplyFlags();
}

void CJxScriptErrorDlg::SetContinueDisabled(bool disabled) {
    m_bContinueDisabled = disabled;
    ApplyFlags();
}

void CJxScriptErrorDlg::ApplyFlags() {
    if (m_pContinue) m_pContinue->setEnabled(!m_bContinueDisabled);
    if (m_pDebug) m_pDebug->setEnabled(!m_bDebuggerMissing);
}

// Returns null for an unknown code and for a button that this template does not have.
QPushButton* CJxScriptErrorDlg::Button(int answer) const {
    switch (answer) {
    case kScriptErrorContinue:
        return m_pContinue;
    case kScriptErrorEnd:
        return m_pEnd;
    case kScriptErrorDebug:
        return m_pDebug;
    default:
        return nullptr;
    }
}

bool CJxScriptErrorDlg::IsEnabled(int answer) const {
    const QPushButton* button = Button(answer);
    return button && button->isEnabled();
}

// While the program's boxes are answered by a hook (unattended runs, tests), the error is
// asked through a box as well: OK continues, Cancel ends, a syntax error offers OK (End).
static bool BoxHookActive() {
    // The hook can be read only by replacing it, so it is taken out, tested and put straight back.
    fw::MessageBoxHook previous = fw::SetMessageBoxHook(nullptr);
    const bool active = static_cast<bool>(previous);
    fw::SetMessageBoxHook(std::move(previous));
    return active;
}

int CJxScriptErrorDlg::DoModal() {
    ApplyFlags();
    // The dialog's own answer hook has precedence; the message box stands in only when that hook
    // is empty and a box hook is set.
    if (!Hook() && BoxHookActive()) {
        const bool syntax = m_nTemplate == IDD_JX_SYNTAX_ERROR;
        const std::string text = windowTitle().toStdString() + "\n\n" + m_strText;
        if (syntax) {
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return kScriptErrorEnd;
        }
        return AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK ? kScriptErrorContinue
                                                                             : kScriptErrorEnd;
    }
    if (Hook()) {
        const int answer = Hook()(*this);
        // A hook can only choose what the user could: a missing or disabled button is Esc.
        return answer == kDialogCancel || IsEnabled(answer) ? answer : kDialogCancel;
    }
    return exec();
}

// Returns the previous hook so that a caller can put it back; an empty function turns hooking off.
CJxScriptErrorDlg::AnswerHook CJxScriptErrorDlg::SetAnswerHook(AnswerHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

int RunScriptErrorDialog(CJxEngine& engine, const CJxScriptError& error, bool bNoDebugger,
                         QWidget* parent) {
    // Kind 1 selects the syntax template; other kinds get the run-time one with its three buttons.
    CJxScriptErrorDlg dialog(error.kind == 1 ? IDD_JX_SYNTAX_ERROR : IDD_JX_RUNTIME_ERROR, parent);
    dialog.SetText(engine.FormatErrorText(error));
    dialog.SetDebuggerMissing(bNoDebugger);
    return dialog.DoModal();
}

void InstallScriptErrorDialog() {
    CJxEngine::SetErrorDialog(&RunScriptErrorDialog);
}

// ---- Syntax view ---------------------------------------------------------------------------

CJxScriptSyntaxView::CJxScriptSyntaxView() = default;

// The callback is removed before Close because its context is this view, which is being destroyed.
CJxScriptSyntaxView::~CJxScriptSyntaxView() {
    if (m_pEngine) {
        m_pEngine->SetCallback(nullptr, nullptr);
        m_pEngine->Close();
    }
}

// Drops the current engine before it looks at the new class, so a false result leaves the view
// with no check engine. A null class is a valid way to switch checking off and returns true.
bool CJxScriptSyntaxView::SetEngineClass(const CRuntimeClass* engineClass) {
    if (m_pEngine) {
        m_pEngine->SetCallback(nullptr, nullptr);
        m_pEngine->Close();
        m_pEngine.reset();
    }
    if (!engineClass) return true;
    if (!engineClass->IsDerivedFrom(RUNTIME_CLASS(CJxEngine))) return false;
    std::unique_ptr<CJxEngine> engine(dynamic_cast<CJxEngine*>(engineClass->CreateObject()));
    // The program engine needs its owner to be built: a plain engine of its language checks.
    if (!engine && engineClass->IsDerivedFrom(RUNTIME_CLASS(CJxVBScriptEngine)))
        engine = std::make_unique<CJxVBScriptEngine>();
    if (!engine || FAILED(engine->Create(nullptr, nullptr, nullptr, true))) return false;
    // The callback is attached after Create has succeeded, and the engine is kept in the member
    // from here on.
    engine->SetCallback(&CJxScriptSyntaxView::EngineCallback, this);
    m_pEngine = std::move(engine);
    // The base stores these plain pointers and passes them to the editor control, which it creates
    // now if there is none yet.
    SetFormatter(m_pEngine->GetFormatter());
    SetTextParser(m_pEngine->GetTextParser());
    return true;
}

bool CJxScriptSyntaxView::SetEngine(CJxEngine* engine) {
    return SetEngineClass(engine ? engine->GetRuntimeClass() : nullptr);
}

void CJxScriptSyntaxView::SetErrorPosition(const CJxScriptError& error) {
    m_nErrorLine = error.line;
    m_nErrorColumn = error.column;
}

// The argument is a pointer to the error record carried as an integer, so it is tested for zero
// before the cast. Other codes are ignored.
int CJxScriptSyntaxView::EngineCallback(int code, void* context, std::intptr_t arg) {
    if (code == kEngineStopRequested && arg)
        static_cast<CJxScriptSyntaxView*>(context)->SetErrorPosition(
            *reinterpret_cast<const CJxScriptError*>(arg));
    return 0;
}

// Returns true when the user may leave the procedure. It compiles the text with the private engine
// and, on failure, shows the procedure again with the caret at the error. A call made while a
// check is still running returns true at once.
bool CJxScriptSyntaxView::OnProcedureChanged(const std::string& object,
                                             const std::string& procedure) {
    if (!m_pEngine || !m_pEngine->IsCreated() || m_bChecking) return true;
    m_bChecking = true;
    // Cleared for each check, so that a failure reported without a position does not reuse the
    // position of an earlier error.
    m_nErrorLine = m_nErrorColumn = 0;

    std::string text;
    std::uint32_t at = 0;
    if (CJxModuleProcedure* p = FindModuleProcedure(object, procedure, &at)) {
        if (p->bShown && p->bEdited && m_pEditCtrl) {
            // Edits not yet in the model exist only in the editor, so the text is read from there.
            // A procedure shown at 120 with length 45 is the range 120 to 165.
            const std::uint32_t shown = ShownPosition(*FindModuleObject(object), *p);
            text = m_pEditCtrl->GetRangeText(int(shown), int(shown + p->TextLength()));
        } else {
            text = p->GetText();
        }
    }
    // An unknown or empty procedure has nothing to compile and may be left. This early return has
    // to clear the flag too, or later checks would be skipped.
    if (text.empty()) {
        m_bChecking = false;
        return true;
    }
    const bool compiled = SUCCEEDED(m_pEngine->ParseText(text, nullptr, nullptr, true));
    // The engine is renewed after success and failure alike. The error position survives because
    // it is stored in the view.
    m_pEngine->Recreate();
    m_pEngine->Reset(); // an End answered in the check must not stop the next one
    if (!compiled) {
        // The setting is forced on for this ShowProcedure call and restored below.
        const bool existingOnly = m_bShowExistingOnly;
        m_bShowExistingOnly = true;
        if (ShowProcedure(object.c_str(), procedure.c_str(), true)) {
            CJxScriptEditCtrl* editor = GetEditCtrl();
            const CJxModuleProcedure* p = FindModuleProcedure(object, procedure);
            int start = 0, end = 0;
            editor->GetSel(start, end);
            const int headerLines = p ? editor->LineFromChar(int(p->headerLen)) : 0;
            const int firstLine = editor->LineFromChar(start) - headerLines;
            const int pos = editor->LineIndex(firstLine + m_nErrorLine) + m_nErrorColumn;
            editor->SetSel(pos, pos);
            if (m_pEditWidget) m_pEditWidget->setFocus();
        }
        m_bShowExistingOnly = existingOnly;
    }
    m_bChecking = false;
    return compiled;
}

bool CJxScriptSyntaxView::CheckSyntax() {
    return OnProcedureChanged(GetCurrentObject(), GetCurrentProcedure());
}

bool CJxScriptSyntaxView::CloseView(bool bOpen) {
    return CheckSyntax() ? CJxScriptView::CloseView(bOpen) : false;
}

// Checks the pair remembered when the box got the focus, because the box already shows the new
// choice by now. If that pair does not compile, the base is not called and the choice is not
// carried out.
void CJxScriptSyntaxView::OnObjectChosen(const std::string& object) {
    if (OnProcedureChanged(m_strFocusObject, m_strFocusProcedure))
        CJxScriptView::OnObjectChosen(object);
}

void CJxScriptSyntaxView::OnProcedureChosen(const std::string& procedure) {
    if (OnProcedureChanged(m_strFocusObject, m_strFocusProcedure))
        CJxScriptView::OnProcedureChosen(procedure);
}

// ---- Tool button ---------------------------------------------------------------------------

void CJxToolButton::mousePressEvent(QMouseEvent* event) {
    // The base class is bypassed for the left button, so Qt neither toggles the check state nor
    // emits its own click.
    if (event->button() == Qt::LeftButton) {
        emit pressedCommand();
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

// Qt delivers the second press of a quick pair as a double click, so without this handler that
// press would not be reported.
void CJxToolButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit pressedCommand();
        event->accept();
        return;
    }
    QToolButton::mouseDoubleClickEvent(event);
}

void CJxToolButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // A held key repeats; the repeats are accepted but not reported, so one press gives one
        // command.
        if (!event->isAutoRepeat()) emit pressedCommand();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void CJxToolButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->accept(); // the press reported the click already
        return;
    }
    QToolButton::keyReleaseEvent(event);
}

void CJxToolButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept(); // the press reported the click already
}
