// The customize dialog with its pages, the stored customizations the main frame applies, and the
// tray icon's set-up and menu.
#include "app/CqVanduCustomizeManager.h"

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "app/CqVanduTrayIcon.h"
#include "app/app_ids.h"
#include "app/program_icon.h"
#include "core/text/fn_paths.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/desktop_registration.h"
#include "platform/fw/command_table.h"
#include "platform/fw/document.h"
#include "platform/fw/profile.h"
#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/workspace_state.h"
#include "script/macros/CqVanduMacroCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr unsigned ID_MACRO_PLACE = 41488; // where the macro commands go in the tray menu

const int kPageOrder[] = {
    CqVanduCustomizeManager::pageCommands, CqVanduCustomizeManager::pageToolbars,
    CqVanduCustomizeManager::pageKeyboard, CqVanduCustomizeManager::pageWorkspaceState,
    CqVanduCustomizeManager::pageTrayIcon};
const char* const kPageTitles[] = {"Commands", "Toolbars", "Keyboard", "Workspace State",
                                   "Tray Icon"};

CProfile* profile() {
    CWinApp* app = AfxGetApp();
    return app ? &app->Profile() : nullptr;
}

std::vector<COXCoolToolBar*> toolbarsOf(CqVanduMainFrame* frame) {
    std::vector<COXCoolToolBar*> bars;
    for (QWidget* w : frame->GetControlBars())
        if (auto* tb = dynamic_cast<COXCoolToolBar*>(w); tb && !tb->IsMenuBar()) bars.push_back(tb);
    return bars;
}

QString commandText(unsigned id) {
    if (id == 0) return QStringLiteral("--- Separator ---");
    QString text = QString::fromStdString(CCommandTable::Instance().MenuText(id));
    text.remove(u'&');
    return text.isEmpty() ? QString::number(id) : text;
}

std::string keyText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::PortableText).toStdString();
}

} // namespace

CqVanduCustomizeManager::CqVanduCustomizeManager(CqVanduMainFrame* frame)
    : QDialog(frame), m_frame(frame), m_trayIcon(std::make_unique<CqVanduTrayIcon>()) {
    setObjectName(QStringLiteral("CustomizeDialog"));
    setWindowTitle(QStringLiteral("Customize"));
    connect(m_trayIcon.get(), &CqVanduTrayIcon::restoreRequested, this, [this] {
        QTimer::singleShot(0, m_frame, [f = m_frame] { f->OnCommand(ID_RESTORE); });
    });
}

CqVanduCustomizeManager::~CqVanduCustomizeManager() = default;

// ---- What the frame applies ---------------------------------------------------------------

void CqVanduCustomizeManager::InitToolbars() {
    const CProfile* p = profile();
    const ToolbarButtons stored = p ? LoadToolbarButtons(*p) : ToolbarButtons{};
    for (COXCoolToolBar* bar : toolbarsOf(m_frame)) {
        m_programButtons[bar->GetDlgCtrlID()] = bar->GetButtonIds();
        if (auto it = stored.find(bar->GetDlgCtrlID()); it != stored.end())
            bar->LoadToolBar(it->second);
    }
}

void CqVanduCustomizeManager::InitShortcutKeys() {
    CCommandTable& table = CCommandTable::Instance();
    if (m_programKeys.empty())
        for (unsigned id : table.Ids())
            m_programKeys[id] = keyText(table.Accelerator(id));
    if (const CProfile* p = profile())
        for (const auto& [id, key] : LoadShortcuts(*p))
            table.SetAccelerator(id, QKeySequence::fromString(QString::fromStdString(key)));
}

bool CqVanduCustomizeManager::InitWorkspaceState(WorkspaceFlags defaults,
                                                 const std::string& profileName) {
    CProfile* p = profile();
    m_workspaceProfile = profileName;
    m_workspaceFlags = p ? LoadWorkspaceFlags(*p, profileName, defaults) : defaults;
    COXWorkspaceState workspace;
    workspace.IncludeMainWindow(m_workspaceFlags.mainWindow);
    workspace.IncludeChildFrames(m_workspaceFlags.childFrames);
    workspace.IncludeSplitterPanes(m_workspaceFlags.splitterPanes);
    // This manager is no docking framework of its own: the bars are the frame's to keep.
    workspace.IncludeBars(m_workspaceFlags.bars);
    const bool loaded = p && workspace.LoadFromRegistry(*p, profileName, m_frame);
    if (CqVanduApp* app = theApp())
        app->m_bRestoreWorkspace = !app->HasIdleJobs() && m_workspaceFlags.childFrames;
    return loaded;
}

bool CqVanduCustomizeManager::SaveWorkspaceState() {
    CProfile* p = profile();
    if (!p || m_workspaceProfile.empty()) return false;
    COXWorkspaceState workspace;
    workspace.IncludeMainWindow(m_workspaceFlags.mainWindow);
    workspace.IncludeBars(m_workspaceFlags.bars);
    workspace.IncludeChildFrames(m_workspaceFlags.childFrames);
    workspace.IncludeSplitterPanes(m_workspaceFlags.splitterPanes);
    return workspace.StoreToRegistry(*p, m_workspaceProfile, m_frame);
}

bool CqVanduCustomizeManager::RestoreWorkspace() {
    CProfile* p = profile();
    if (!p || m_workspaceProfile.empty()) return false;
    COXWorkspaceState workspace;
    workspace.IncludeMainWindow(m_workspaceFlags.mainWindow);
    workspace.IncludeBars(m_workspaceFlags.bars);
    workspace.IncludeChildFrames(m_workspaceFlags.childFrames);
    return workspace.LoadFromRegistry(*p, m_workspaceProfile, m_frame);
}

// ---- Tray icon ----------------------------------------------------------------------------

bool CqVanduCustomizeManager::InitTrayIcon() {
    if (m_trayInitialized) return true;
    m_trayInitialized = true;
    m_trayMenu = std::make_unique<QMenu>(QStringLiteral("Kelvo"));
    for (const auto& [text, id] :
         std::vector<std::pair<const char*, unsigned>>{{"Exit", ID_APP_EXIT_CMD},
                                                       {"Restore", ID_RESTORE},
                                                       {nullptr, 0},
                                                       {"Macro", ID_MACRO_PLACE}}) {
        if (!text) {
            m_trayMenu->addSeparator();
            continue;
        }
        QAction* a = m_trayMenu->addAction(QString::fromLatin1(text));
        a->setData(id);
        // A copy, not the structured binding: not every compiler lets a lambda capture that.
        connect(a, &QAction::triggered, m_frame, [f = m_frame, command = id] {
            f->activateWindow();
            f->OnCommand(command);
        });
    }
    m_trayIcon->SetMenu(m_trayMenu.get());
    // The macros take the place of the "Macro" item each time the menu opens, as in the Macro
    // submenu, so the list is never stale.
    connect(m_trayMenu.get(), &QMenu::aboutToShow, m_frame, [this] {
        if (CqVanduMacroCommands* macros = m_frame->GetMacroCommands())
            macros->UpdateMenu(m_trayMenu.get());
    });
    if (const CProfile* p = profile()) m_trayPage.LoadMode(*p);
    m_trayIcon->SetIcons(KelvoProgramIcon(false), KelvoProgramIcon(true));
    UpdateTrayIcon(m_frame->isVisible());
    return true;
}

void CqVanduCustomizeManager::UpdateTrayIcon(bool mainWindowVisible) {
    m_trayIcon->Update(m_trayPage.m_nShowTrayIcon, mainWindowVisible);
}

void CqVanduCustomizeManager::FlashTrayIcon(bool on) {
    m_trayIcon->Flash(on);
}

void CqVanduCustomizeManager::SetTrayToolTip(const QString& text) {
    m_trayIcon->SetToolTip(text);
}

// ---- The dialog ---------------------------------------------------------------------------

void CqVanduCustomizeManager::BuildPages() {
    m_built = true;
    m_pageList = new QListWidget;
    m_pageList->setObjectName(QStringLiteral("Pages"));
    m_pageList->setMaximumWidth(150);
    m_pages = new QStackedWidget;
    for (const char* title : kPageTitles)
        m_pageList->addItem(QString::fromLatin1(title));
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // Commands: the buttons of one toolbar, edited.
    auto* commands = new QWidget;
    auto* cl = new QGridLayout(commands);
    m_commandsBar = new QComboBox;
    m_commandsBar->setObjectName(QStringLiteral("CommandsToolbar"));
    m_buttonList = new QListWidget;
    m_buttonList->setObjectName(QStringLiteral("ToolbarButtons"));
    m_commandChoice = new QComboBox;
    m_commandChoice->setObjectName(QStringLiteral("CommandChoice"));
    m_commandChoice->addItem(commandText(0), 0u);
    for (unsigned id : CCommandTable::Instance().Ids())
        if (!CCommandTable::Instance().MenuText(id).empty())
            m_commandChoice->addItem(commandText(id), id);
    auto* add = new QPushButton(QStringLiteral("&Add"));
    auto* remove = new QPushButton(QStringLiteral("&Remove"));
    auto* up = new QPushButton(QStringLiteral("Move &Up"));
    auto* down = new QPushButton(QStringLiteral("Move &Down"));
    auto* reset = new QPushButton(QStringLiteral("Re&set"));
    cl->addWidget(new QLabel(QStringLiteral("Toolbar:")), 0, 0);
    cl->addWidget(m_commandsBar, 0, 1);
    cl->addWidget(m_buttonList, 1, 0, 5, 2);
    cl->addWidget(up, 1, 2);
    cl->addWidget(down, 2, 2);
    cl->addWidget(remove, 3, 2);
    cl->addWidget(reset, 4, 2);
    cl->addWidget(new QLabel(QStringLiteral("Command:")), 6, 0);
    cl->addWidget(m_commandChoice, 6, 1);
    cl->addWidget(add, 6, 2);
    connect(m_commandsBar, &QComboBox::currentIndexChanged, this, [this] { FillButtonList(); });
    auto edited = [this](int row) {
        FillButtonList();
        m_buttonList->setCurrentRow(row);
    };
    connect(add, &QPushButton::clicked, this, [this, edited] {
        const int row =
            m_buttonList->currentRow() < 0 ? m_buttonList->count() : m_buttonList->currentRow() + 1;
        m_model.InsertButton(SelectedBar(), size_t(row), m_commandChoice->currentData().toUInt());
        edited(row);
    });
    connect(remove, &QPushButton::clicked, this, [this, edited] {
        const int row = m_buttonList->currentRow();
        if (row >= 0) m_model.RemoveButton(SelectedBar(), size_t(row));
        edited(std::min(row, m_buttonList->count() - 2));
    });
    for (const auto& [btn, delta] : {std::pair{up, -1}, std::pair{down, 1}})
        connect(btn, &QPushButton::clicked, this, [this, edited, d = delta] {
            const int row = m_buttonList->currentRow();
            if (row < 0) return;
            m_model.MoveButton(SelectedBar(), size_t(row), d);
            edited(std::clamp(row + d, 0, m_buttonList->count() - 1));
        });
    connect(reset, &QPushButton::clicked, this, [this] {
        m_model.ResetBar(SelectedBar());
        FillButtonList();
    });

    // Toolbars: which are shown.
    auto* toolbars = new QWidget;
    auto* tl = new QVBoxLayout(toolbars);
    m_toolbarList = new QListWidget;
    m_toolbarList->setObjectName(QStringLiteral("Toolbars"));
    tl->addWidget(new QLabel(QStringLiteral("Toolbars:")));
    tl->addWidget(m_toolbarList);
    connect(m_toolbarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (CustomizeModel::Bar* b = m_model.FindBar(item->data(Qt::UserRole).toUInt()))
            b->visible = item->checkState() == Qt::Checked;
    });

    // Keyboard: a key per command.
    auto* keyboard = new QWidget;
    auto* kl = new QGridLayout(keyboard);
    m_keyList = new QTreeWidget;
    m_keyList->setObjectName(QStringLiteral("Keys"));
    m_keyList->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Key")});
    m_keyList->setRootIsDecorated(false);
    m_keyList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_keyEdit = new QKeySequenceEdit;
    m_keyEdit->setObjectName(QStringLiteral("KeyEdit"));
    auto* assign = new QPushButton(QStringLiteral("&Assign"));
    auto* clear = new QPushButton(QStringLiteral("&Remove"));
    auto* resetKeys = new QPushButton(QStringLiteral("Reset &All"));
    auto* keyNote = new QLabel;
    keyNote->setObjectName(QStringLiteral("KeyNote"));
    kl->addWidget(m_keyList, 0, 0, 1, 4);
    kl->addWidget(new QLabel(QStringLiteral("New key:")), 1, 0);
    kl->addWidget(m_keyEdit, 1, 1);
    kl->addWidget(assign, 1, 2);
    kl->addWidget(clear, 1, 3);
    kl->addWidget(keyNote, 2, 0, 1, 3);
    kl->addWidget(resetKeys, 2, 3);
    connect(assign, &QPushButton::clicked, this, [this, keyNote] {
        const unsigned id = SelectedCommand();
        if (!id) return;
        const unsigned previous = m_model.AssignKey(id, keyText(m_keyEdit->keySequence()));
        keyNote->setText(previous ? QStringLiteral("The key was taken from ") +
                                        KeyCommandText(previous) + "."
                                  : QString());
        FillKeyList();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        if (unsigned id = SelectedCommand()) m_model.ClearKey(id);
        FillKeyList();
    });
    connect(resetKeys, &QPushButton::clicked, this, [this] {
        m_model.ResetKeys();
        FillKeyList();
    });

    // Workspace state: which parts of the layout are kept.
    auto* workspace = new QWidget;
    auto* wl = new QVBoxLayout(workspace);
    const char* const boxTitles[] = {"Include &main window", "Include &bars",
                                     "Include &child frames", "Include &splitter panes"};
    for (int i = 0; i < 4; ++i) {
        m_workspaceBoxes[i] = new QCheckBox(QString::fromLatin1(boxTitles[i]));
        wl->addWidget(m_workspaceBoxes[i]);
        bool WorkspaceFlags::*const flags[] = {&WorkspaceFlags::mainWindow, &WorkspaceFlags::bars,
                                               &WorkspaceFlags::childFrames,
                                               &WorkspaceFlags::splitterPanes};
        connect(m_workspaceBoxes[i], &QCheckBox::toggled, this,
                [this, flag = flags[i]](bool on) { m_model.m_workspace.*flag = on; });
    }
    wl->addStretch(1);

    // Tray icon.
    auto* tray = new QWidget;
    auto* trl = new QVBoxLayout(tray);
    const char* const modeTitles[] = {"&Always show tray icon", "Show tray icon when mi&nimized",
                                      "Show tray icon when &hidden", "Do &not show tray icon"};
    for (int i = 0; i < 4; ++i) {
        m_modeButtons[i] = new QRadioButton(QString::fromLatin1(modeTitles[i]));
        m_modeButtons[i]->setObjectName(QString::number(1091 + i));
        trl->addWidget(m_modeButtons[i]);
    }
    m_trayNote = new QLabel;
    m_trayNote->setWordWrap(true);
    trl->addWidget(m_trayNote);
    m_startupHidden = new QCheckBox(QStringLiteral("Startup Hidden:"));
    m_startupHidden->setObjectName(QStringLiteral("1123"));
    m_scriptPath = new QLineEdit;
    m_scriptPath->setObjectName(QStringLiteral("1124"));
    trl->addSpacing(8);
    trl->addWidget(m_startupHidden);
    trl->addWidget(m_scriptPath);
    trl->addStretch(1);

    for (QWidget* page : {commands, toolbars, keyboard, workspace, tray})
        m_pages->addWidget(page);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnCloseManager(true)) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        OnCloseManager(false);
        reject();
    });
    auto* body = new QHBoxLayout;
    body->addWidget(m_pageList);
    body->addWidget(m_pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    resize(640, 440);
}

void CqVanduCustomizeManager::FillPages() {
    // The working copy starts from what the frame shows now.
    m_model = {};
    CCommandTable& table = CCommandTable::Instance();
    for (COXCoolToolBar* bar : toolbarsOf(m_frame)) {
        const unsigned id = bar->GetDlgCtrlID();
        m_model.m_bars.push_back({id, bar->windowTitle().toStdString(), bar->isVisible(),
                                  bar->GetButtonIds(), m_programButtons[id]});
    }
    for (unsigned id : table.Ids())
        if (!table.MenuText(id).empty()) m_model.m_keys[id] = keyText(table.Accelerator(id));
    for (const auto& [id, key] : m_programKeys)
        if (m_model.m_keys.count(id)) m_model.m_defaultKeys[id] = key;

    const QSignalBlocker b1(m_toolbarList), b2(m_commandsBar);
    m_toolbarList->clear();
    m_commandsBar->clear();
    for (const CustomizeModel::Bar& bar : m_model.m_bars) {
        auto* item = new QListWidgetItem(QString::fromStdString(bar.title), m_toolbarList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(bar.visible ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, bar.id);
        m_commandsBar->addItem(QString::fromStdString(bar.title), bar.id);
    }
    FillButtonList();
    FillKeyList();
    const bool flags[] = {m_workspaceFlags.mainWindow, m_workspaceFlags.bars,
                          m_workspaceFlags.childFrames, m_workspaceFlags.splitterPanes};
    for (int i = 0; i < 4; ++i)
        m_workspaceBoxes[i]->setChecked(flags[i]);
    m_model.m_workspace = m_workspaceFlags;

    CDocument* active = theApp() ? theApp()->GetActiveDocument() : nullptr;
    m_trayPage.InitDialog(desktop::AutostartFolder(), desktop::DocumentsFolder(),
                          active ? active->GetPathName() : std::string());
    m_modeButtons[TrayIconPageModel::ButtonOfMode(m_trayPage.m_nShowTrayIcon)]->setChecked(true);
    m_startupHidden->setChecked(m_trayPage.m_bStartupHidden);
    m_scriptPath->setText(QString::fromStdString(m_trayPage.m_strScriptPath));
    // Without a tray on the desktop the icon cannot be shown: only "never" is offered.
    const bool tray = CqVanduTrayIcon::IsTrayAvailable();
    for (int i = 0; i < 3; ++i)
        m_modeButtons[i]->setEnabled(tray);
    m_trayNote->setText(tray ? QString()
                             : QStringLiteral("This desktop has no system tray: the tray icon "
                                              "cannot be shown."));
}

void CqVanduCustomizeManager::FillButtonList() {
    m_buttonList->clear();
    if (CustomizeModel::Bar* bar = m_model.FindBar(SelectedBar()))
        for (unsigned id : bar->buttons) {
            auto* item = new QListWidgetItem(commandText(id), m_buttonList);
            if (id) item->setIcon(CommandIcon(id));
        }
}

void CqVanduCustomizeManager::FillKeyList() {
    const unsigned selected = SelectedCommand();
    m_keyList->clear();
    for (const auto& [id, key] : m_model.m_keys) {
        auto* item =
            new QTreeWidgetItem(m_keyList, {KeyCommandText(id), QString::fromStdString(key)});
        item->setData(0, Qt::UserRole, id);
        if (id == selected) m_keyList->setCurrentItem(item);
    }
}

QString CqVanduCustomizeManager::KeyCommandText(unsigned id) const {
    if (id < ID_MACRO_FIRST || id > ID_MACRO_LAST) return commandText(id);
    const int slot = int(id - ID_MACRO_FIRST);
    CqVanduMacroCommands* macros = m_frame ? m_frame->GetMacroCommands() : nullptr;
    const std::string entry = macros ? macros->List().GetAt(slot) : std::string();
    const QString name = QStringLiteral("Macro ") + QString::number(slot + 1);
    return entry.empty() ? name + QStringLiteral(" (empty)")
                         : name + QStringLiteral(": ") + QString::fromStdString(entry);
}

unsigned CqVanduCustomizeManager::SelectedBar() const {
    return m_commandsBar ? m_commandsBar->currentData().toUInt() : 0;
}

unsigned CqVanduCustomizeManager::SelectedCommand() const {
    const QTreeWidgetItem* item = m_keyList ? m_keyList->currentItem() : nullptr;
    return item ? item->data(0, Qt::UserRole).toUInt() : 0;
}

void CqVanduCustomizeManager::OpenCustomize(int page) {
    if (!m_built) BuildPages();
    FillPages();
    for (size_t i = 0; i < std::size(kPageOrder); ++i)
        if (kPageOrder[i] == page) m_pageList->setCurrentRow(int(i));
    show();
    activateWindow();
}

int CqVanduCustomizeManager::CurrentPage() const {
    const int row = m_pageList ? m_pageList->currentRow() : -1;
    return row >= 0 ? kPageOrder[row] : 0;
}

void CqVanduCustomizeManager::ReadTrayPage(int& mode, bool& startupHidden,
                                           std::string& script) const {
    mode = trayNever;
    for (int i = 0; i < 4; ++i)
        if (m_modeButtons[i]->isChecked()) {
            mode = i;
            break;
        }
    startupHidden = m_startupHidden->isChecked();
    script = m_scriptPath->text().toStdString();
}

void CqVanduCustomizeManager::ApplyModel() {
    CCommandTable& table = CCommandTable::Instance();
    for (const CustomizeModel::Bar& bar : m_model.m_bars)
        if (COXCoolToolBar* tb = m_frame->GetToolBar(bar.id)) {
            if (tb->GetButtonIds() != bar.buttons) tb->LoadToolBar(bar.buttons);
            m_frame->ShowControlBar(tb, bar.visible);
        }
    for (const auto& [id, key] : m_model.m_keys)
        if (keyText(table.Accelerator(id)) != key)
            table.SetAccelerator(id, QKeySequence::fromString(QString::fromStdString(key)));
    m_workspaceFlags = m_model.m_workspace;
}

bool CqVanduCustomizeManager::OnCloseManager(bool ok) {
    CProfile* p = profile();
    int mode = trayNever;
    bool startupHidden = false;
    std::string script;
    if (m_built) ReadTrayPage(mode, startupHidden, script);
    if (!ok) {
        if (p) m_trayPage.OnCloseManager(false, *p, mode, startupHidden, script, {});
        UpdateTrayIcon(true);
        return true;
    }
    if (!m_built) return true;
    if (p && !m_trayPage.OnCloseManager(true, *p, mode, startupHidden, script, qfnGetAppPath()))
        return false;
    UpdateTrayIcon(true);
    ApplyModel();
    if (p) {
        SaveToolbarButtons(*p, m_model.ChangedBars());
        SaveShortcuts(*p, m_model.ChangedKeys());
        if (!m_workspaceProfile.empty())
            SaveWorkspaceFlags(*p, m_workspaceProfile, m_workspaceFlags);
    }
    return true;
}
