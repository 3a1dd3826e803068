// The agent manager's wrappers with empty slots and with a fake host, the default command
// target, the agent folder, and the base behaviour of an agent.
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "core/values/QRbl.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_listsFreed = 0;
struct CountedList : QRbl {
    ~CountedList() override { ++g_listsFreed; }
};

class TestAgent : public CqVanduAgent {
    KV_DECLARE_DYNAMIC(TestAgent)

public:
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return true;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return true; }
    std::string GetDescription() override { return "Test"; }
};
KV_IMPLEMENT_DYNAMIC(TestAgent, CqVanduAgent)

struct Host {
    static inline std::vector<std::string> lines;
    static inline int stateInNewDocument = -1;
    static inline std::vector<std::unique_ptr<QRbl>> idleQueue;
    static inline CDocument* const fakeDoc = reinterpret_cast<CDocument*>(0x1000);

    static void command(const char* line) { lines.push_back(line); }
    static CDocument* newDocument(CqVanduAgent*, const char*, const char*, const char*) {
        stateInNewDocument = CqVanduState::m_fState;
        return fakeDoc;
    }
    static bool documentData(CDocument*, CqVanduAgent** agent, QRbl**, QRbl**, QRbl**) {
        *agent = nullptr;
        return true;
    }
    static CDocument* active() { return fakeDoc; }
    static void idleDelete(QRbl* list) { idleQueue.emplace_back(list); }
};

struct AgentManagerTest : ::testing::Test {
    CqVanduAgentManager& m = CqVanduAgentManager::Instance();
    void TearDown() override {
        m.pfnCommand = nullptr;
        m.pfnNewDocument = nullptr;
        m.pfnGetDocumentData = nullptr;
        m.pfnGetActiveDocument = nullptr;
        m.pfnIdleDelete = nullptr;
        m.SetDefaultCmdTarget(nullptr);
        CqVanduState::m_fState = 0;
    }
};

} // namespace

TEST_F(AgentManagerTest, EmptySlotsGiveNeutralResults) {
    EXPECT_EQ(CqVanduAgent::GetManager(), &m);
    m.Results("text", true, true, true, true);
    m.Command("Grid.Sort 1");
    EXPECT_EQ(m.NewDocument(nullptr, "a", "b", "c"), nullptr);
    CqVanduAgent* agent = reinterpret_cast<CqVanduAgent*>(1);
    QRbl *link = nullptr, *columns = nullptr, *rows = nullptr;
    EXPECT_FALSE(m.GetDocumentData(nullptr, &agent, &link, &columns, &rows));
    EXPECT_EQ(m.GetActiveDocument(), nullptr);
    EXPECT_EQ(m.GetGridCtrl(nullptr), nullptr);
    EXPECT_EQ(CqVanduState::m_fState, 0);

    // With no host to queue it, a list handed over is freed at once.
    g_listsFreed = 0;
    m.IdleDelete(std::make_unique<CountedList>());
    EXPECT_EQ(g_listsFreed, 1);
    m.IdleDelete(nullptr);
}

TEST_F(AgentManagerTest, FilledSlotsReachTheHost) {
    m.pfnCommand = Host::command;
    m.pfnNewDocument = Host::newDocument;
    m.pfnGetDocumentData = Host::documentData;
    m.pfnGetActiveDocument = Host::active;
    m.pfnIdleDelete = Host::idleDelete;

    m.Command("App.ActiveDocument.Save");
    EXPECT_EQ(Host::lines, std::vector<std::string>{"App.ActiveDocument.Save"});

    CqVanduState::m_fState = CqVanduState::esNoRecord;
    EXPECT_EQ(m.NewDocument(nullptr, "a", "b", "c"), Host::fakeDoc);
    EXPECT_EQ(Host::stateInNewDocument,
              CqVanduState::esNoRecord | CqVanduState::esAgentNewDocument);
    EXPECT_EQ(CqVanduState::m_fState, CqVanduState::esNoRecord);

    CqVanduAgent* agent = nullptr;
    QRbl *link = nullptr, *columns = nullptr, *rows = nullptr;
    EXPECT_TRUE(m.GetDocumentData(Host::fakeDoc, &agent, &link, &columns, &rows));
    EXPECT_EQ(m.GetActiveDocument(), Host::fakeDoc);

    g_listsFreed = 0;
    m.IdleDelete(std::make_unique<CountedList>());
    EXPECT_EQ(g_listsFreed, 0); // queued, owned by the host now
    ASSERT_EQ(Host::idleQueue.size(), 1u);
    Host::idleQueue.clear();
    EXPECT_EQ(g_listsFreed, 1);
}

TEST_F(AgentManagerTest, DefaultCommandTargetIsClearedOnlyByItsOwner) {
    struct Window : CCmdTarget {};
    Window browser, commandWindow;
    // Without a main window no window takes the edit commands: nothing is stored.
    ASSERT_EQ(AfxGetMainWnd(), nullptr);
    m.SetDefaultCmdTarget(&browser);
    EXPECT_EQ(m.GetDefaultCmdTarget(), nullptr);

    EnsureQApp();
    CWinApp app("AgentTest");
    CFrameWnd frame;
    app.m_pMainWnd = &frame;
    m.SetDefaultCmdTarget(&browser);
    EXPECT_EQ(m.GetDefaultCmdTarget(), &browser);
    m.SetDefaultCmdTarget(&commandWindow);
    m.ReleaseDefaultCmdTarget(&browser); // the browser lost the focus after the other took it
    EXPECT_EQ(m.GetDefaultCmdTarget(), &commandWindow);
    m.ReleaseDefaultCmdTarget(&commandWindow);
    EXPECT_EQ(m.GetDefaultCmdTarget(), nullptr);
    // A window that goes after the main window still clears its target.
    m.SetDefaultCmdTarget(&browser);
    app.m_pMainWnd = nullptr;
    m.SetDefaultCmdTarget(nullptr);
    EXPECT_EQ(m.GetDefaultCmdTarget(), nullptr);
}

TEST_F(AgentManagerTest, AgentFolderAndSupportPath) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(CqVanduAgentManager::GetAgentZubPath(), self + "/Agent/");
    EXPECT_EQ(CqVanduAgentManager::AgentZubPathOf("/opt/kelvo"), "/opt/kelvo/Agent/");
    EXPECT_EQ(CqVanduAgentManager::AgentZubPathOf("/opt/kelvo/"), "/opt/kelvo/Agent/");

    struct Case {
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/kelvo/Agent/", "/opt/kelvo/Agent/CqVanduAgentOleDb/"},
        {"/opt/kelvo/_VanduRelease/Agent/", "/opt/kelvo/Agent/CqVanduAgentOleDb/"},
        {"/opt/kelvo/_vandurelease/Agent/", "/opt/kelvo/Agent/CqVanduAgentOleDb/"},
        {"C:\\App\\_VanduRelease\\Agent\\", "C:\\App\\Agent\\CqVanduAgentOleDb/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CqVanduAgent::SupportPathOf(c.folder, "CqVanduAgentOleDb"), c.expected)
            << c.folder;
    TestAgent agent;
    EXPECT_EQ(agent.GetSupportPath(), self + "/Agent/TestAgent/");
}

TEST(Agent, BaseBehaviour) {
    TestAgent agent;
    EXPECT_EQ(agent.GetName(), "TestAgent");
    EXPECT_TRUE(agent.IsKindOf(RUNTIME_CLASS(CqVanduAgent)));
    EXPECT_TRUE(agent.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_EQ(agent.pGridCtrlClass, nullptr);
    EXPECT_EQ(agent.hAgentModule, nullptr);

    const CqVanduPropDesc* link = Vandu::apdGrid;
    const CqVanduPropDesc* table = Vandu::apdGrid;
    agent.GetPropDesc(&link, &table);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(agent.GetFileFilter(), "");
    QRbl a, b;
    EXPECT_FALSE(agent.DataLoad(nullptr, &a, &a, &a));
    EXPECT_TRUE(agent.OnModifyColumns(nullptr, a, b));
    EXPECT_TRUE(agent.ApplyColumnsToLink(&a, b));
    EXPECT_TRUE(agent.Automation("Execute", QRb(1), QRb(2)).isempty());
    EXPECT_EQ(agent.CreateDataWindow(nullptr, 7), nullptr);
    EXPECT_FALSE(agent.OnDataLinkProperties(&a, &a, &a));

    std::vector<fw::MessageBoxRequest> boxes;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    EXPECT_TRUE(agent.OnFileLinkProperties("/data/sales.mdb", nullptr, nullptr));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "/data/sales.mdb\n\nSupported by TestAgent - Test agent.");
    EXPECT_EQ(boxes[0].type, unsigned(MB_OK | MB_ICONINFORMATION));
}
