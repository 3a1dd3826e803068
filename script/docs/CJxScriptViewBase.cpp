// The window side of the script view: the editor under a tool row of four toggle buttons and
// the object and procedure boxes, the three view modes, the boxes following the caret, and
// the command routing that offers every command to the editor first. The model operations are
// in script_view_model.cpp.
#include "script/docs/CJxScriptViewBase.h"

#include "platform/fw/command_ids.h"
#include "platform/fw/posted_call.h"
#include "platform/fw/print_setup.h"
#include "platform/toolbox/svg_drawing.h"
#include "script/editor/editor_print.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/fw/frame_wnd.h"
#include "script/docs/CJxScriptErrorDlg.h"
#include "script/editor/CJxEditWidget.h"

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QToolButton>

namespace {

// Builds the script view's window and keeps three things in step: the editor's text, the object
// and procedure boxes, and the view mode. A choice in a box goes through OnObjectChosen or
// OnProcedureChosen to ShowProcedure, while SyncBoxesToCaret works the other way and selects the
// entries for the caret's line. The filling flag is raised while code changes the boxes, so that
// their handlers ignore it. The editor is created on first use by GetEditCtrl. Edits are written
// back with SyncEditorToModel before the mode changes or the text is printed.
constexpr int kMinimumWidth = 257;
constexpr int kMinimumHeight = 89;
constexpr int kGap = 11;
// The three mode buttons stand exactly this far apart, at 33, 53 and 73, so they touch; changing
// the size means changing those positions too.
constexpr int kButtonSize = 20;
// The view disables this command in MapViewCommands and maps no handler for it.
constexpr unsigned kNewWindowCommand = 57648;

// The buttons' own drawings, for a desktop theme without the icons (a letter alone says
// nothing): one procedure, the procedures of one object, the whole module, and a cross.
#define KV_VIEW_SVG(body)                                                                          \
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16' "          \
    "fill='none' stroke='#404040' stroke-width='1' stroke-linejoin='round'>" body "</svg>"
constexpr const char* kEventViewDrawing =
    KV_VIEW_SVG("<rect x='2.5' y='2.5' width='11' height='11' fill='#fff'/>"
                "<path d='M4.5 5.5h7M5.5 8h5M5.5 10.5h4'/>");
constexpr const char* kObjectViewDrawing =
    KV_VIEW_SVG("<rect x='2.5' y='1.5' width='11' height='6' fill='#fff'/>"
                "<rect x='2.5' y='8.5' width='11' height='6' fill='#fff'/>"
                "<path d='M4.5 4.5h7M4.5 11.5h7'/>");
constexpr const char* kFullViewDrawing =
    KV_VIEW_SVG("<rect x='1.5' y='1.5' width='13' height='13' fill='#fff'/>"
                "<path d='M3.5 4h9M3.5 6.5h9M3.5 9h9M3.5 11.5h9'/>");
constexpr const char* kCloseDrawing =
    KV_VIEW_SVG("<path d='M4 4l8 8M12 4l-8 8' stroke-width='1.5'/>");
#undef KV_VIEW_SVG

// Tries the theme's icon, then the built-in drawing, then a letter, so the button shows something
// in each case. The button is checkable, but a left press does not toggle it; the handlers set the
// check mark.
CJxToolButton* MakeToggle(QWidget* parent, const char* icon, const char* drawing, const char* tip,
                          const char* letter) {
    auto* button = new CJxToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(false);
    QIcon image = QIcon::fromTheme(QString::fromLatin1(icon));
    if (image.isNull()) image = SvgDrawing(drawing);
    if (image.isNull())
        button->setText(QString::fromLatin1(letter)); // no image reader for the drawing either
    else
        button->setIcon(image);
    button->setToolTip(QString::fromLatin1(tip));
    button->resize(kButtonSize, kButtonSize);
    return button;
}

} // namespace

CJxScriptViewBase::CJxScriptViewBase() {
    // The window may become smaller than its controls need; RecalcLayout uses its own lower limits
    // instead.
    setMinimumSize(0, 0);
    m_pCloseButton = MakeToggle(this, "window-close", kCloseDrawing, "Close Script View", "x");
    m_pEventViewButton = MakeToggle(this, "view-form", kEventViewDrawing, "Event View", "E");
    m_pObjectViewButton =
        MakeToggle(this, "view-list-details", kObjectViewDrawing, "Object View", "O");
    m_pFullViewButton =
        MakeToggle(this, "view-list-text", kFullViewDrawing, "Full Module View", "F");
    m_pCloseButton->move(kGap, kGap);
    m_pEventViewButton->move(33, kGap);
    m_pObjectViewButton->move(53, kGap);
    m_pFullViewButton->move(73, kGap);

    m_pObjectBox = new QComboBox(this);
    m_pObjectBox->setObjectName(QStringLiteral("ObjectBox"));
    m_pObjectBox->setToolTip(QStringLiteral("Object"));
    m_pObjectBox->setGeometry(101, kGap, 68, 22);
    m_pProcedureBox = new QComboBox(this);
    m_pProcedureBox->setObjectName(QStringLiteral("ProcedureBox"));
    m_pProcedureBox->setToolTip(QStringLiteral("Event"));
    m_pProcedureBox->setGeometry(176, kGap, 71, 22);

    MapViewCommands();
    connect(m_pCloseButton, &CJxToolButton::pressedCommand, this, [this] {
        // The wanted state is offered to CloseView and taken over only if that returns true. The
        // check mark is then set from m_bOpen, so a refusal leaves the button as it was.
        const bool open = !m_bOpen;
        if (CloseView(open)) m_bOpen = open;
        m_pCloseButton->setChecked(m_bOpen);
    });
    connect(m_pEventViewButton, &CJxToolButton::pressedCommand, this,
            [this] { SetViewMode(jxvmEvent); });
    connect(m_pObjectViewButton, &CJxToolButton::pressedCommand, this,
            [this] { SetViewMode(jxvmObject); });
    connect(m_pFullViewButton, &CJxToolButton::pressedCommand, this,
            [this] { SetViewMode(jxvmFull); });
    // The filter lets the view see a box receive the focus, which is when the current selection
    // has to be remembered.
    m_pObjectBox->installEventFilter(this);
    m_pProcedureBox->installEventFilter(this);
    // Qt emits activated for a choice by the user, even if it is the entry already selected;
    // OnObjectChosen sorts out that case.
    connect(m_pObjectBox, &QComboBox::activated, this, [this](int index) {
        if (!m_bFillingBoxes) OnObjectChosen(m_pObjectBox->itemText(index).toStdString());
    });
    connect(m_pProcedureBox, &QComboBox::activated, this, [this](int index) {
        if (!m_bFillingBoxes) OnProcedureChosen(m_pProcedureBox->itemText(index).toStdString());
    });
}

CJxScriptViewBase::~CJxScriptViewBase() {
    if (m_pEditWidget) {
        // The widget owns the control; the model must not be touched while it goes.
        m_pEditCtrl = nullptr;
    }
}

void CJxScriptViewBase::CreateEditCtrl() {
    auto control = std::make_unique<CqVanduSedEditCtrl>(this);
    // The plain pointer is taken before the control moves into the widget, which owns it from then
    // on.
    m_pEditCtrl = control.get();
    m_pEditWidget = new CJxEditWidget(this, std::move(control));
    m_pEditWidget->setObjectName(QStringLiteral("ScriptEditor"));
    m_pEditWidget->setGeometry(kGap, 39, 236, 16);
    RecalcLayout();
}

// Creates the editor on the first call, so a caller need not care whether the view has been
// initialized.
CJxScriptEditCtrl* CJxScriptViewBase::GetEditCtrl() {
    if (!m_pEditCtrl) CreateEditCtrl();
    return m_pEditCtrl;
}

void CJxScriptViewBase::SetFormatter(CJxFormater* formatter) {
    m_pFormatter = formatter;
    GetEditCtrl()->SetFormatter(formatter);
}

void CJxScriptViewBase::SetTextParser(CJxTextParser* parser) {
    m_pTextParser = parser;
    GetEditCtrl()->SetTextParser(parser);
}

void CJxScriptViewBase::InitView() {
    // Runs once, so a repeated initial update does not reset the content a second time.
    if (m_bInitialized) return;
    m_bInitialized = true;
    GetEditCtrl()->Init(true);
    m_pCloseButton->setChecked(true);
    m_pEventViewButton->setChecked(true);
    ResetContent();
}

void CJxScriptViewBase::OnInitialUpdate() {
    CView::OnInitialUpdate();
    InitView();
    RecalcLayout();
}

// The base lets the user leave any procedure; the syntax view overrides this with a compile check.
bool CJxScriptViewBase::OnProcedureChanged(const std::string&, const std::string&) {
    return true;
}

// The close is posted rather than done here, because the close button's handler still uses the
// view after this returns. The result is false in either case, so that handler leaves m_bOpen
// unchanged.
bool CJxScriptViewBase::CloseView(bool bOpen) {
    if (!bOpen)
        if (CFrameWndBase* frame = GetParentFrame())
            if (QWidget* widget = frame->GetFrameWidget())
                fw::PostCall(widget, [widget] { widget->close(); });
    return false;
}

void CJxScriptViewBase::NotifyOwner(const std::string& object, const std::string& procedure,
                                    int line, int lineOffset, std::uint32_t procedurePosition,
                                    bool bSet) {
    if (m_pfnOwnerCallback)
        m_pfnOwnerCallback(m_pOwnerContext, object, procedure, line, lineOffset, procedurePosition,
                           bSet);
}

// No selection gives an empty string, which callers treat as no object.
std::string CJxScriptViewBase::GetCurrentObject() const {
    return m_pObjectBox->currentIndex() < 0 ? std::string()
                                            : m_pObjectBox->currentText().toStdString();
}

std::string CJxScriptViewBase::GetCurrentProcedure() const {
    return m_pProcedureBox->currentIndex() < 0 ? std::string()
                                               : m_pProcedureBox->currentText().toStdString();
}

std::vector<std::string> CJxScriptViewBase::ObjectBoxNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_pObjectBox->count(); ++i)
        names.push_back(m_pObjectBox->itemText(i).toStdString());
    return names;
}

std::vector<std::string> CJxScriptViewBase::ProcedureBoxNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_pProcedureBox->count(); ++i)
        names.push_back(m_pProcedureBox->itemText(i).toStdString());
    return names;
}

// ---- Boxes --------------------------------------------------------------------------------

// Items sort by name ignoring case; each keeps its flags as item data.
void CJxScriptViewBase::AddBoxItem(QComboBox* box, const std::string& name, std::uint32_t flags) {
    const QString text = QString::fromStdString(name);
    // The fixed-string match ignores case, so a name that differs only in case updates the
    // existing entry's flags instead of adding a second one.
    if (int i = box->findText(text, Qt::MatchFixedString); i >= 0) {
        box->setItemData(i, flags, Qt::UserRole);
        StyleBoxItems();
        return;
    }
    // Finds the first entry that does not sort before the new name: beta goes to index 1 between
    // Alpha and Gamma.
    int at = 0;
    while (at < box->count() &&
           CompareModuleNames(box->itemText(at).toStdString(), name, false) < 0)
        ++at;
    // The old value is saved and put back instead of clearing the flag, because FillProcedureBox
    // calls this with the flag already raised.
    const bool filling = m_bFillingBoxes;
    m_bFillingBoxes = true;
    box->insertItem(at, text, flags);
    // Qt selects the first item added to an empty box; this undoes it, so that nothing counts as
    // chosen.
    if (box->count() == 1) box->setCurrentIndex(-1);
    m_bFillingBoxes = filling;
    StyleBoxItems();
}

// A name that is not in the box gives index -1, which clears the selection.
void CJxScriptViewBase::SelectBoxItem(QComboBox* box, const std::string& name) {
    const int i = box->findText(QString::fromStdString(name), Qt::MatchFixedString);
    box->setCurrentIndex(i);
}

// Objects and procedures the model holds are bold; foreign objects and orphan procedures
// italic.
void CJxScriptViewBase::StyleBoxItems() {
    for (int i = 0; i < m_pObjectBox->count(); ++i) {
        // Each font starts from the box's own, so an entry that has left the model loses its
        // earlier bold or italic style.
        QFont font = m_pObjectBox->font();
        if (const CJxModuleObject* o = FindModuleObject(m_pObjectBox->itemText(i).toStdString())) {
            font.setBold(!o->bForeign);
            font.setItalic(o->bForeign);
        }
        m_pObjectBox->setItemData(i, font, Qt::FontRole);
    }
    // Procedures are styled against the object selected in the other box. If the model does not
    // hold that object, they all stay plain.
    const CJxModuleObject* shown = FindModuleObject(GetCurrentObject());
    for (int i = 0; i < m_pProcedureBox->count(); ++i) {
        QFont font = m_pProcedureBox->font();
        if (shown) {
            const std::string name = m_pProcedureBox->itemText(i).toStdString();
            for (const CJxModuleProcedure& p : shown->procedures)
                if (NamesEqual(p.name, name)) {
                    font.setBold(!p.bOrphan);
                    font.setItalic(p.bOrphan);
                }
        }
        m_pProcedureBox->setItemData(i, font, Qt::FontRole);
    }
}

// Leaves the box without a selection, so a caller that wants a procedure selected has to do it
// afterwards.
void CJxScriptViewBase::FillProcedureBox(const std::string& object) {
    const bool filling = m_bFillingBoxes;
    m_bFillingBoxes = true;
    m_pProcedureBox->clear();
    std::vector<std::string> names;
    GetProcedureNames(object, names);
    for (const std::string& name : names)
        AddBoxItem(m_pProcedureBox, name, 0);
    m_pProcedureBox->setCurrentIndex(-1);
    m_bFillingBoxes = filling;
    StyleBoxItems();
}

// Keeps the pair that was current before the user picks another. The chosen handlers compare with
// it, and the syntax view checks that pair before it lets the user go.
void CJxScriptViewBase::OnBoxFocus() {
    m_strFocusObject = GetCurrentObject();
    m_strFocusProcedure = GetCurrentProcedure();
}

void CJxScriptViewBase::OnObjectChosen(const std::string& object) {
    // Choosing the same object again does not reload the editor; the focus just goes back to it.
    if (!object.empty() && object != m_strFocusObject)
        ShowProcedure(object.c_str(), nullptr, false);
    m_strFocusObject.clear();
    // Once the editor has the focus, the next visit to a box raises a focus event again, and that
    // stores a fresh pair.
    if (m_pEditWidget) m_pEditWidget->setFocus();
}

void CJxScriptViewBase::OnProcedureChosen(const std::string& procedure) {
    const std::string object = GetCurrentObject();
    // Needs both an object and a procedure; the procedure remembered at focus time counts as no
    // change.
    if (!object.empty() && !procedure.empty() && procedure != m_strFocusProcedure)
        ShowProcedure(object.c_str(), procedure.c_str(), true);
    m_strFocusProcedure.clear();
    if (m_pEditWidget) m_pEditWidget->setFocus();
}

// ---- Modes ---------------------------------------------------------------------------------

void CJxScriptViewBase::SetViewMode(int mode) {
    // The check marks are set before the early return, so they are right even when the mode stays
    // the same.
    m_pEventViewButton->setChecked(mode == jxvmEvent);
    m_pObjectViewButton->setChecked(mode == jxvmObject);
    m_pFullViewButton->setChecked(mode == jxvmFull);
    if (mode == m_nViewMode) return;
    CJxScriptEditCtrl* editor = GetEditCtrl();
    // Redrawing is locked until the new text is in place. There is no return between here and the
    // unlock, and the two have to stay paired.
    editor->LockRedraw();
    // Has to come before the mode changes, because the editor still holds the text as the old mode
    // laid it out.
    SyncEditorToModel();
    m_nViewMode = mode;
    const std::string object = GetCurrentObject(), procedure = GetCurrentProcedure();
    if (!object.empty() && !procedure.empty()) {
        // The selected pair is the same as before the switch, so the shown names are overwritten
        // to make them differ from it before the load.
        m_strShownObject = m_strShownProcedure = "??";
        const bool existingOnly = m_bShowExistingOnly;
        // Switched off for this load and put back afterwards, so the user's choice in the boxes is
        // loaded under the default rule and the setting survives.
        m_bShowExistingOnly = false;
        LoadEditorText(object, procedure, false);
        m_bShowExistingOnly = existingOnly;
    } else {
        m_strShownObject.clear();
        m_strShownProcedure.clear();
        // The flag covers just this SetText and is lowered at once, so later typing is not marked
        // the same way.
        editor->programmaticChange = true;
        editor->SetText({});
        editor->programmaticChange = false;
    }
    editor->UnlockRedraw();
}

void CJxScriptViewBase::GoToLineColumn(int line, int column) {
    // The line counts from the module's start, which matches the editor's lines only when the
    // whole module is shown.
    if (m_nViewMode != jxvmFull) SetViewMode(jxvmFull);
    GetEditCtrl()->GotoLine(line, column);
}

// Finds the object and procedure that contain the caret's line by adding up text lengths, and
// selects them in the boxes without loading anything into the editor.
void CJxScriptViewBase::SyncBoxesToCaret() {
    CJxScriptEditCtrl* editor = GetEditCtrl();
    int selStart = 0, selEnd = 0;
    editor->GetSel(selStart, selEnd);
    // Uses the start of the line that holds the selection's end, so the column does not matter: an
    // end at 57 on a line that begins at 50 gives 50.
    const auto pos = std::uint32_t(editor->LineIndex(editor->LineFromChar(selEnd)));
    m_bFillingBoxes = true;
    // The event view shows a single procedure, so its name is already known and no search is
    // needed.
    if (m_nViewMode == jxvmEvent) {
        if (GetCurrentProcedure() != m_strShownProcedure)
            SelectBoxItem(m_pProcedureBox, m_strShownProcedure);
        m_bFillingBoxes = false;
        return;
    }
    // Counts the characters before the current piece. With objects of 100 and 80 characters and a
    // position of 130, the first is passed and offset becomes 100; in the second, procedures of 20
    // and 60 raise it to 120 and then 180, so the second procedure is selected.
    std::uint32_t offset = 0;
    for (CJxModuleObject& o : m_module.objects) {
        // The object view holds one object's text, so the others are skipped without adding their
        // length.
        if (m_nViewMode == jxvmObject && !NamesEqual(o.name, m_strShownObject)) continue;
        if (pos < offset + o.TextLength()) {
            // The procedure box is refilled only when the object changes, because refilling clears
            // its selection.
            if (!NamesEqual(GetCurrentObject(), o.name)) {
                SelectBoxItem(m_pObjectBox, o.name);
                FillProcedureBox(o.name);
            }
            for (CJxModuleProcedure& p : o.procedures) {
                offset += p.TextLength();
                if (pos < offset) {
                    if (GetCurrentProcedure() != p.name) SelectBoxItem(m_pProcedureBox, p.name);
                    break;
                }
            }
            break;
        }
        offset += o.TextLength();
    }
    m_bFillingBoxes = false;
}

// ---- Layout and commands -------------------------------------------------------------------

bool CJxScriptViewBase::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; it still goes to the base, so the box handles its focus as
    // usual.
    if (event->type() == QEvent::FocusIn && (watched == m_pObjectBox || watched == m_pProcedureBox))
        OnBoxFocus();
    return CView::eventFilter(watched, event);
}

void CJxScriptViewBase::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    RecalcLayout();
}

void CJxScriptViewBase::RecalcLayout() {
    // A resize can arrive before the editor exists, and there is nothing to lay out then.
    // CreateEditCtrl calls this again once the widget is there.
    if (!m_pEditWidget) return;
    const int right = std::max(width(), kMinimumWidth);
    const int bottom = std::max(height(), kMinimumHeight);
    const int gap = m_pObjectBox->y();
    // The two boxes share the width right of the buttons equally. At the minimum of 257 with a gap
    // of 11, half is (257 - 22 - 101) / 2 = 67; the procedure box then starts at 179 and ends at
    // 246, one gap from the edge.
    const int half = (right - 2 * gap - m_pObjectBox->x()) / 2;
    m_pObjectBox->setGeometry(m_pObjectBox->x(), m_pObjectBox->y(), half, m_pObjectBox->height());
    m_pProcedureBox->setGeometry(m_pObjectBox->x() + half + gap, m_pObjectBox->y(), half,
                                 m_pProcedureBox->height());
    // The editor keeps its top left corner and takes the remaining space less one gap: at the
    // minimum size, 235 by 39.
    m_pEditWidget->setGeometry(m_pEditWidget->x(), m_pEditWidget->y(),
                               right - gap - m_pEditWidget->x(), bottom - gap - m_pEditWidget->y());
}

bool CJxScriptViewBase::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    // The editor sees every command first: its handler wins over a view command of the same id.
    if (m_pEditCtrl && m_pEditCtrl->OnCmdMsg(id, code, extra, info)) return true;
    return CView::OnCmdMsg(id, code, extra, info);
}

void CJxScriptViewBase::MapViewCommands() {
    MapCommand(ID_JX_EVENT_VIEW, [this] { SetViewMode(jxvmEvent); });
    MapCommand(ID_JX_OBJECT_VIEW, [this] { SetViewMode(jxvmObject); });
    MapCommand(ID_JX_FULL_VIEW, [this] { SetViewMode(jxvmFull); });
    // The call is virtual and made when the command runs, so a derived view's own check is the one
    // used.
    MapCommand(ID_JX_CHECK_SYNTAX, [this] { CheckSyntax(); });
    MapUpdate(ID_JX_CHECK_SYNTAX, [](CCmdUI* ui) { ui->Enable(true); });
    MapCommand(ID_JX_RESTORE_SNAPSHOT, [this] { RestoreSnapshot(); });
    // Restoring is offered only while a snapshot is valid.
    MapUpdate(ID_JX_RESTORE_SNAPSHOT, [this](CCmdUI* ui) { ui->Enable(m_bSnapshotValid); });
    MapUpdate(kNewWindowCommand, [](CCmdUI* ui) { ui->Enable(false); });
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

void CJxScriptViewBase::OnFilePrint(bool askFirst) {
    // Pending edits go into the model before the printer is prepared, so they are kept even if the
    // user cancels.
    SyncEditorToModel();
    QPrinter printer(QPrinter::HighResolution);
    // Ends without printing when the printer is not prepared; askFirst is what separates the two
    // print commands.
    if (!AfxPreparePrinter(printer, this, askFirst)) return;
    if (printer.isValid()) JxPrintToPrinter(*GetEditCtrl(), printer);
}

void CJxScriptViewBase::OnFilePrintPreview() {
    SyncEditorToModel();
    QPrinter printer(QPrinter::HighResolution);
    // The preview takes the stored printer setup without asking.
    AfxLoadPrinterSetup(printer);
    QPrintPreviewDialog preview(&printer, this);
    // Qt emits this whenever the preview needs its pages again, for example after a change of
    // paper, so the pages are drawn anew by the same routine that prints them.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { JxPrintToPrinter(*GetEditCtrl(), *p); });
    // Blocks until the preview is closed, so the local printer stays alive as long as the dialog
    // uses it.
    preview.exec();
}
