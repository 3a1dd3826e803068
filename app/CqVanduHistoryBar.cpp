// The History bar, its tab container with the deferred page switch, and the history pages.
#include "app/CqVanduHistoryBar.h"

#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/editor/CJxEditWidget.h"

#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/clipboard.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

// ---- CqVanduHistoryCtrl -------------------------------------------------------------------

CqVanduHistoryCtrl::CqVanduHistoryCtrl(QWidget* parent) : COXHistoryCtrl(parent) {}

// Closing through EnableLogFile also ends a log line that is still open, which destroying the file
// object alone would not do.
CqVanduHistoryCtrl::~CqVanduHistoryCtrl() {
    EnableLogFile(false);
}

// The text goes to the debug sink and the log file before the control takes it, so both receive it
// whatever the base class returns.
bool CqVanduHistoryCtrl::AddLine(const QString& text, int flag) {
    if (m_bDebugOutput && m_debugOutput) m_debugOutput(text);
    LogText(text, true);
    return COXHistoryCtrl::AddLine(text, flag);
}

// Logged after the base class call, unlike AddLine, because the text is read back from the
// control's last line and so is written as the page holds it.
bool CqVanduHistoryCtrl::AddStampedLine(const QString& text) {
    const bool added = COXHistoryCtrl::AddStampedLine(text);
    if (GetLineCount() > 0) LogText(GetLineText(GetLineCount() - 1), true);
    return added;
}

// On a page with no lines, as after a clear, there is nothing to continue, so the text starts a
// new log line. The count must be read before the base class adds the text.
bool CqVanduHistoryCtrl::AppendToLine(const QString& text) {
    LogText(text, GetLineCount() == 0);
    return COXHistoryCtrl::AppendToLine(text);
}

// ---- The log file ---------------------------------------------------------------------------

std::string CqVanduHistoryCtrl::LogFilePath() const {
    // An empty name is returned unchanged, which EnableLogFile then refuses; a relative name is
    // placed under the Documents folder.
    const QString name = QString::fromStdString(m_strLogFileName);
    if (name.isEmpty() || QDir::isAbsolutePath(name)) return m_strLogFileName;
    return QDir(QString::fromStdString(desktop::DocumentsFolder()))
        .absoluteFilePath(name)
        .toStdString();
}

// An open log is closed first even when turning logging on, so calling this with true again
// switches to the current m_strLogFileName. The closing newline lets a later append start on its
// own line. If the new file can't be opened, the old one is already closed and logging stays off.
bool CqVanduHistoryCtrl::EnableLogFile(bool on) {
    if (m_pLogFile) {
        if (m_bLogLineOpen) m_pLogFile->write("\n");
        m_pLogFile.reset();
        m_bLogLineOpen = false;
    }
    if (!on) return true;
    const std::string path = LogFilePath();
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (path.empty() || !file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        PrintError(("Could not open the log file " + path + ".").c_str());
        return false;
    }
    m_pLogFile = std::move(file);
    return true;
}

// The line break is written before the next line, not after the current one, so that AppendToLine
// can still extend it. AddLine "a", AppendToLine "b", AddLine "c" gives "ab", a break, then "c";
// EnableLogFile writes the last break.
void CqVanduHistoryCtrl::LogText(const QString& text, bool newLine) {
    if (!m_pLogFile) return;
    if (newLine && m_bLogLineOpen) m_pLogFile->write("\n");
    m_pLogFile->write(text.toUtf8());
    m_bLogLineOpen = true;
    // Written at once, so that the file holds every line if the program ends abruptly.
    m_pLogFile->flush();
}

void CqVanduHistoryCtrl::OnEditClear() {
    // Statements recorded from here on form a new script: it assigns its data source again.
    CqVanduOleDbEngine::ForgetRecordedSource();
    SetTextColor(0);
    SetBackColor(0xFFFFFF);
    ClearHistory();
    ResetScrollSizes();
}

// Breaks go only between lines: one line is copied without a break, and an empty page gives an
// empty string.
std::string CqVanduHistoryCtrl::CopyText() const {
    QString text;
    for (int i = 0; i < GetLineCount(); ++i) {
        if (i > 0) text += QStringLiteral("\r\n");
        text += GetLineText(i);
    }
    return text.toStdString();
}

void CqVanduHistoryCtrl::OnEditCopy() {
    fw::SetClipboardText(CopyText());
}

bool CqVanduHistoryCtrl::HandleKeyInput(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab;
    // Qt may report Shift+Tab as Key_Backtab or as Key_Tab with the Shift modifier; both mean
    // backwards.
    const bool backTab =
        event->key() == Qt::Key_Backtab || (tab && (event->modifiers() & Qt::ShiftModifier));
    if (!tab && !backTab) return COXHistoryCtrl::HandleKeyInput(event);
    // The tab container need not be the direct parent, so the whole parent chain is searched. Tab
    // is consumed even when no container is found.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<COXTabViewContainer*>(w)) {
            const int n = tabs->GetPageCount();
            if (n > 0) {
                const int step = backTab ? -1 : 1;
                // Adding n keeps the remainder from going negative: with 4 pages, back from page 0
                // is (0 + 4 - 1) % 4 = 3, and forward from page 3 is (3 + 4 + 1) % 4 = 0.
                tabs->SetActivePageIndex((tabs->GetActivePageIndex() + n + step) % n);
            }
            return true;
        }
    return true;
}

void CqVanduHistoryCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Menu 217: the page's own Copy and Delete, with no shortcut text (the keys of the main
    // menu's Copy do not reach a history page).
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    QAction* clear = menu.addAction(QStringLiteral("&Delete"));
    // A menu dismissed without a choice returns null, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        OnEditCopy();
    else if (chosen == clear)
        OnEditClear();
}

// ---- CqVanduHistoryTabs -------------------------------------------------------------------

CqVanduHistoryTabs::CqVanduHistoryTabs(QWidget* parent) : COXTabViewContainer(parent) {
    setObjectName(QStringLiteral("HistoryTabs"));
}

// While the program starts or the main window is not visible, a valid index is only recorded; an
// index out of range is not recorded and goes to the base class as it came.
bool CqVanduHistoryTabs::SetActivePageIndex(int index) {
    CWinApp* app = AfxGetApp();
    QWidget* main = app && app->m_pMainWnd ? app->m_pMainWnd : nullptr;
    // Recording the index as the active one makes the switch below a no-op, so the page shown
    // stays as it is until ActivateDeferredPage.
    if (CqVanduState::IsSet(CqVanduState::esInitInstance) || !main || !main->isVisible())
        if (index >= 0 && index < count()) m_nActivePageIndex = index;
    return COXTabViewContainer::SetActivePageIndex(index);
}

void CqVanduHistoryTabs::ActivateDeferredPage() {
    const int recorded = m_nActivePageIndex;
    // With the recorded index still in place the base class would see no change and skip the
    // switch. The base version is called directly so that the deferral above cannot apply again.
    m_nActivePageIndex = -1;
    COXTabViewContainer::SetActivePageIndex(recorded);
}

// ---- CqVanduHistoryBar --------------------------------------------------------------------

CqVanduHistoryBar::CqVanduHistoryBar(QWidget* parent, const QString& title, unsigned id)
    : COXSizeControlBar(parent, id, title) {
    setObjectName(QStringLiteral("HistoryBar"));
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new CqVanduHistoryTabs(ClientArea());
    layout->addWidget(m_tabs);
    auto command = std::make_unique<CqVanduCommandCtrlEx>();
    // The plain pointer is taken before ownership moves to the edit widget, so it is valid only as
    // long as m_commandPage lives.
    m_command = command.get();
    m_commandPage = new CJxEditWidget(m_tabs, std::move(command));
    m_commandPage->setObjectName(QStringLiteral("CommandWindow"));
    m_command->Init(true);
    // Gives the command control the same wrap-around page change that the history pages do in
    // HandleKeyInput.
    m_command->SetPageCycler([this](int step) {
        const int n = m_tabs->GetPageCount();
        if (n > 0) m_tabs->SetActivePageIndex((m_tabs->GetActivePageIndex() + n + step) % n);
    });
    m_tabs->AddPage(m_commandPage, QStringLiteral("Command"));
    m_results = new CqVanduHistoryCtrl(m_tabs);
    m_tabs->AddPage(m_results, QStringLiteral("Results"));
    m_results->AddLine(QStringLiteral("Kelvo 1.0 loaded."), 1);
    m_log = new CqVanduHistoryCtrl(m_tabs);
    m_tabs->AddPage(m_log, QStringLiteral("Log"));
    m_debug = new CqVanduHistoryCtrl(m_tabs);
    m_tabs->AddPage(m_debug, QStringLiteral("Debug"));
    // AddLine passes text to m_debugOutput only on a page with this flag, and only once a sink is
    // set.
    m_debug->m_bDebugOutput = true;
    const QFont font(QStringLiteral("Monospace"));
    for (CqVanduHistoryCtrl* page : {m_results, m_log, m_debug})
        page->setFont(font);
    // Goes through the override, so with the main window still hidden this records page 0 and
    // ActivateDeferredPage has to show it later.
    m_tabs->SetActivePageIndex(0);
}

CqVanduHistoryBar::~CqVanduHistoryBar() = default;

bool CqVanduHistoryBar::EchoCommandLine(const std::string& line, std::uint64_t tag) {
    if (!m_command) return false;
    m_command->EchoLine(line, tag);
    return true;
}

bool CqVanduHistoryBar::SaveState(CProfile& profile, const std::string& name) const {
    return m_tabs->SaveState(profile, name);
}

bool CqVanduHistoryBar::LoadState(const CProfile& profile, const std::string& name) {
    return m_tabs->LoadState(profile, name);
}

void CqVanduHistoryBar::OnSizedOrDocked(int, int, bool, int) {
    m_tabs->update();
}
