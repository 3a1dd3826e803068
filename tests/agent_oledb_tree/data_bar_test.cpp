// The Data bar and its File page with the real OLE DB agent loaded: the pages (File, then the
// agent's data source tree), the Agents root with one node per file type of the agent, the
// folder filter, folders filled on expansion, opening files and agent file types, the command
// table, Tab cycling, a malformed agent filter, and a screenshot of the File page.
#include "app/CqVanduDataBar.h"
#include "app/agent_file_browser.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduState.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/message_box.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"
#include "tests/oledb/temp_folder.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using Browser = CqVanduAgentFileTreeCtrl;

namespace {

fw::PluginModule& oledbModule() {
    static fw::PluginModule module(KELVO_AGENT_OLEDB);
    return module;
}

// An agent whose file filter the test chooses.
class FilterAgent : public CqVanduAgent {
public:
    explicit FilterAgent(std::string filter) : m_filter(std::move(filter)) {}
    std::string GetName() override { return "Filter"; }
    std::string GetFileFilter() override { return m_filter; }
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return false;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }

private:
    std::string m_filter;
};

class DataBarTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        dbprov::setNoUi(true);
        ASSERT_TRUE(oledbModule().Load()) << oledbModule().ErrorString();
        const CRuntimeClass* cls = CRuntimeClass::FromName("CqVanduAgentOleDb");
        ASSERT_NE(cls, nullptr);
        m_object.reset(cls->CreateObject());
        agent = dynamic_cast<CqVanduAgent*>(m_object.get());
        ASSERT_NE(agent, nullptr);
        agent->hAgentModule = &oledbModule();
        for (const char* name : {"orders.db", "notes.txt", "link.UDL", "sub/data.xml"}) {
            std::filesystem::create_directories(
                std::filesystem::path(folder.file(name)).parent_path());
            std::ofstream(folder.file(name)) << "x";
        }
        std::filesystem::create_directory(folder.file("empty"));
    }

    // A bar over the agent with the temporary folder as Desktop, populated again.
    std::unique_ptr<CqVanduDataBar> makeBar() {
        std::vector<CqVanduAgent*> agents{agent};
        auto bar =
            std::make_unique<CqVanduDataBar>(nullptr, QStringLiteral("Data"), 0xE883, &agents);
        bar->FileBrowser()->desktopFolder = folder.file("");
        EXPECT_TRUE(bar->FileBrowser()->Populate());
        return bar;
    }

    enginetest::TempFolder folder;
    std::unique_ptr<CObject> m_object;
    CqVanduAgent* agent = nullptr;
};

QStringList childTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

} // namespace

TEST_F(DataBarTest, PagesAgentNodesFilterAndFolders) {
    auto bar = makeBar();
    COXTabViewContainer* tabs = bar->Tabs();
    ASSERT_EQ(tabs->GetPageCount(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("File"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("OleDb"));
    EXPECT_EQ(tabs->GetPage(1)->objectName(), QStringLiteral("CqVanduSourceTreeCtrl"));
    EXPECT_EQ(tabs->currentIndex(), 0);

    Browser* browser = bar->FileBrowser();
    ASSERT_EQ(browser->topLevelItemCount(), 2);
    QTreeWidgetItem* desktop = browser->topLevelItem(0);
    QTreeWidgetItem* agentsRoot = browser->topLevelItem(1);
    EXPECT_EQ(desktop->text(0), QStringLiteral("Desktop"));
    EXPECT_EQ(agentsRoot->text(0), QStringLiteral("Agents"));
    // One node per description-pattern pair, titled with the agent's name.
    const std::string filter = agent->GetFileFilter();
    const int pairs = static_cast<int>(std::count(filter.begin(), filter.end(), '|') + 1) / 2;
    EXPECT_EQ(agentsRoot->childCount(), pairs);
    EXPECT_EQ(agentsRoot->child(0)->text(0), QStringLiteral("SQLite Database (*.db) (OleDb)"));
    EXPECT_EQ(browser->Filter().substr(0, 10), "db|sqlite|");
    EXPECT_NE(browser->Filter().find("|udl"), std::string::npos);
    // Refreshing gives the same tree and filter.
    const std::string before = browser->Filter();
    ASSERT_TRUE(browser->Populate());
    EXPECT_EQ(browser->Filter(), before);
    EXPECT_EQ(browser->topLevelItem(1)->childCount(), pairs);

    // Folders are filled when expanded, showing subfolders and the files the agents open.
    desktop = browser->topLevelItem(0);
    browser->setCurrentItem(desktop);
    EXPECT_TRUE(browser->IsEnabled(Browser::cmdExpand, true));
    EXPECT_TRUE(browser->IsDefault(Browser::cmdExpand));
    EXPECT_TRUE(browser->IsEnabled(Browser::cmdRefresh, true));
    browser->RunCommand(Browser::cmdExpand);
    EXPECT_EQ(childTexts(desktop), (QStringList{"empty", "sub", "link.UDL", "orders.db"}));
    EXPECT_FALSE(browser->IsEnabled(Browser::cmdExpand, true)) << "already expanded";
    QTreeWidgetItem* empty = desktop->child(0);
    empty->setExpanded(true);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    desktop->child(1)->setExpanded(true);
    EXPECT_EQ(childTexts(desktop->child(1)), QStringList{"data.xml"});

    // The command table on a file and on an agent node.
    browser->setCurrentItem(browser->itemOfPath(folder.file("orders.db")));
    std::string path;
    bool isFile = false;
    ASSERT_TRUE(browser->GetSelectedPath(&path, nullptr, &isFile));
    EXPECT_EQ(path, folder.file("orders.db"));
    EXPECT_TRUE(isFile);
    EXPECT_FALSE(browser->GetSelectedItemData(nullptr));
    for (unsigned c : {Browser::cmdOpen, Browser::cmdOpenWithProperties, Browser::cmdProperties,
                       Browser::cmdShellOpen})
        EXPECT_TRUE(browser->IsEnabled(c, true)) << c;
    EXPECT_TRUE(browser->IsDefault(Browser::cmdOpen));
    EXPECT_FALSE(browser->IsEnabled(Browser::cmdRefresh, true)) << "only on Desktop in a menu";
    EXPECT_TRUE(browser->IsEnabled(Browser::cmdRefresh, false)) << "F5 always";
    browser->setCurrentItem(desktop->child(1));
    EXPECT_FALSE(browser->IsEnabled(Browser::cmdOpen, true)) << "a folder";
    EXPECT_TRUE(browser->IsEnabled(Browser::cmdShellOpen, true));
    browser->setCurrentItem(browser->topLevelItem(1)->child(0));
    QRb values;
    ASSERT_TRUE(browser->GetSelectedItemData(&values));
    EXPECT_EQ(static_cast<int>(values.find(Browser::kKind)), Browser::kindAgentFileType);
    EXPECT_EQ(static_cast<std::string>(values.find(Browser::kPattern)), "*.db");
    EXPECT_EQ(static_cast<std::string>(values.find(Browser::kClassName)), "CqVanduAgentOleDb");
    EXPECT_TRUE(browser->IsEnabled(Browser::cmdOpen, true));
    EXPECT_FALSE(browser->IsEnabled(Browser::cmdShellOpen, true));

    bar->resize(300, 420);
    bar->show();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(bar->grab().toImage().save(dir + "/data-bar-file-page.png", "PNG"));
}

// Files open through their agent, other files as documents, agent nodes through their dialog.
TEST_F(DataBarTest, OpeningFilesAndAgentFileTypes) {
    auto bar = makeBar();
    Browser* browser = bar->FileBrowser();
    struct Opened {
        CqVanduAgent* agent;
        std::string path, type;
    };
    std::vector<Opened> opened;
    std::vector<std::string> documents;
    std::string dialogPattern, dialogFilter, chosen;
    browser->openWithAgent = [&](CqVanduAgent* a, const std::string& p, const std::string& t) {
        opened.push_back({a, p, t});
        return true;
    };
    browser->openDocument = [&](const std::string& p) {
        documents.push_back(p);
        return true;
    };
    browser->agentForFile = [this](std::string* p) {
        return p->ends_with(".db") ? agent : nullptr;
    };
    browser->chooseFile = [&](const std::string& pattern, const std::string& filter) {
        dialogPattern = pattern;
        dialogFilter = filter;
        return chosen;
    };
    browser->topLevelItem(0)->setExpanded(true);
    browser->setCurrentItem(browser->itemOfPath(folder.file("orders.db")));
    EXPECT_TRUE(browser->OpenSelected(false));
    browser->setCurrentItem(browser->itemOfPath(folder.file("link.UDL")));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].agent, agent);
    EXPECT_EQ(opened[0].path, folder.file("orders.db"));
    EXPECT_EQ(opened[0].type, "");
    EXPECT_EQ(documents, std::vector<std::string>{folder.file("link.UDL")});

    browser->setCurrentItem(browser->topLevelItem(1)->child(0));
    EXPECT_FALSE(browser->OpenSelected(false)) << "the dialog was cancelled";
    EXPECT_EQ(dialogPattern, "*.db");
    EXPECT_EQ(dialogFilter, "SQLite Database (*.db) (*.db)|*.db|All Files (*.*)|*.*||");
    chosen = folder.file("orders.db");
    EXPECT_TRUE(browser->OpenSelected(false));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].path, chosen);
    EXPECT_EQ(opened[1].type, "*.db");

    // Enter on a folder toggles it; Tab moves to the next page.
    QTreeWidgetItem* sub = browser->itemOfPath(folder.file("sub"));
    browser->setCurrentItem(sub);
    QApplication::sendEvent(browser, &enter);
    EXPECT_TRUE(sub->isExpanded());
    QApplication::sendEvent(browser, &enter);
    EXPECT_FALSE(sub->isExpanded());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(browser, &tab);
    EXPECT_EQ(bar->Tabs()->currentIndex(), 1);
    bar->CyclePage(1);
    EXPECT_EQ(bar->Tabs()->currentIndex(), 0);
    bar->CyclePage(-1);
    EXPECT_EQ(bar->Tabs()->currentIndex(), 1);
}

// A desktop link file to a data file is listed in its folder and opens, with Enter, the file
// it leads to through that file's agent; links to a program or to a file no agent opens are
// not listed.
TEST_F(DataBarTest, DesktopLinksToDataFilesAreListedAndOpenTheirTarget) {
    ASSERT_TRUE(desktop::WriteDesktopShortcut(folder.file("Orders.desktop"),
                                              {folder.file("orders.db"), "The orders", ""}));
    ASSERT_TRUE(desktop::WriteDesktopShortcut(folder.file("Notes.desktop"),
                                              {folder.file("notes.txt"), "", ""}));
    ASSERT_TRUE(
        desktop::WriteDesktopShortcut(folder.file("Shell.desktop"), {"/bin/sh", "", "-c true"}));
    auto bar = makeBar();
    Browser* browser = bar->FileBrowser();
    std::vector<std::pair<CqVanduAgent*, std::string>> opened;
    browser->openWithAgent = [&](CqVanduAgent* a, const std::string& p, const std::string&) {
        opened.emplace_back(a, p);
        return true;
    };
    // The program's own following of the link, and this test's agent for .db files.
    browser->agentForFile = [this, follow = browser->agentForFile](std::string* p) {
        CqVanduAgent* none = follow(p);
        return p->ends_with(".db") ? agent : none;
    };
    QTreeWidgetItem* desktop = browser->topLevelItem(0);
    browser->setCurrentItem(desktop);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter); // Enter on a folder expands it
    ASSERT_TRUE(desktop->isExpanded());
    EXPECT_EQ(childTexts(desktop),
              (QStringList{"empty", "sub", "link.UDL", "orders.db", "Orders.desktop"}));

    browser->setCurrentItem(browser->itemOfPath(folder.file("Orders.desktop")));
    QApplication::sendEvent(browser, &enter);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, agent);
    EXPECT_EQ(opened[0].second, folder.file("orders.db"));
}

// The context menu as the keyboard opens it on the selected item: Properties of an agent node
// tells the agent, its data file, the library it was loaded from and its class; while the
// program starts no menu opens.
TEST_F(DataBarTest, ContextMenuPropertiesOfAnAgentNodeAndNoMenuDuringStartUp) {
    auto bar = makeBar();
    Browser* browser = bar->FileBrowser();
    bar->show();
    QTreeWidgetItem* node = browser->topLevelItem(1)->child(0);
    browser->setCurrentItem(node);
    std::vector<std::string> boxes;
    fw::ScopedMessageBoxHook hook([&boxes](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    int menus = 0;
    const auto openMenuAndChoose = [&](const QString& item) {
        QTimer::singleShot(0, [&menus, item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            ++menus;
            for (QAction* a : menu->actions())
                if (a->text() == item) a->trigger();
            menu->close();
        });
        const QPoint at =
            browser->viewport()->mapTo(browser, browser->visualItemRect(node).center());
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, browser->mapToGlobal(at));
        QApplication::sendEvent(browser, &event);
        QApplication::processEvents();
    };

    {
        CqVanduState starting(CqVanduState::esStartup);
        openMenuAndChoose("&Properties...");
    }
    EXPECT_EQ(menus, 0);
    EXPECT_TRUE(boxes.empty());

    openMenuAndChoose("&Properties...");
    EXPECT_EQ(menus, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], agent->GetName() + " - " + agent->GetDescription() +
                            " Agent.\n\nData file: SQLite Database (*.db) (*.db).\nAgent file: " +
                            oledbModule().Path() + ".\nAgent class: CqVanduAgentOleDb.");
}

// A description without a pattern stops the population after the nodes built so far and keeps
// the previous filter.
TEST_F(DataBarTest, MalformedAgentFilterStopsPopulation) {
    FilterAgent good("Good (*.good)|*.good");
    FilterAgent bad("Bad (*.bad)|*.bad|Orphan");
    Browser browser;
    browser.desktopFolder = folder.file("");
    std::vector<CqVanduAgent*> agents{&good};
    browser.agents = [&agents] { return agents; };
    ASSERT_TRUE(browser.Populate());
    EXPECT_EQ(browser.Filter(), "good");
    agents = {&good, &bad, agent};
    EXPECT_FALSE(browser.Populate());
    EXPECT_EQ(browser.Filter(), "good");
    EXPECT_EQ(childTexts(browser.topLevelItem(1)),
              (QStringList{"Good (*.good) (Filter)", "Bad (*.bad) (Filter)"}));
}

// The data source tree in a bar narrower than its provider names: each node's tooltip gives its
// whole name.
TEST_F(DataBarTest, CutNamesOfTheDataSourceTreeHaveTheirWholeNameAsTooltip) {
    auto bar = makeBar();
    bar->resize(180, 420);
    bar->show();
    bar->Tabs()->SetActivePageIndex(1);
    auto* tree = qobject_cast<QTreeWidget*>(bar->Tabs()->GetPage(1));
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    tree->expandItem(tree->topLevelItem(0));
    QApplication::processEvents();
    int seen = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++seen)
        EXPECT_TRUE((*it)->toolTip(0).startsWith((*it)->text(0))) << (*it)->text(0).toStdString();
    EXPECT_GT(seen, 1);
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(bar->grab().toImage().save(dir + "/data-bar-providers.png", "PNG"));
}
