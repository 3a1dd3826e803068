// The agent loader against real plug-ins built for the tests: the version and flavour checks of
// the metadata (read before any code of a file runs), the refusal messages, the class-registry
// check after each load, the order and module handles of the agents, FindAgent, Initialize on
// the first idle pass, and deletion with slot clearing at exit.
#include "tests/app/app_harness.h"

#include "app/CqVanduHistoryBar.h"
#include "core/services/CqVanduAgent.h"
#include "core/values/QRb.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <link.h>

namespace {

AgentVersionInfo versionInfo(const char* apiVersion, const std::string& abi) {
    AgentVersionInfo v;
    v.agentApiVersion = apiVersion;
    v.abiTag = abi;
    return v;
}

std::vector<std::string> resultsLines(const AppHarness& h) {
    std::vector<std::string> lines;
    CqVanduHistoryCtrl* page = h.Frame()->GetHistoryBar()->ResultsPage();
    for (int i = 0; i < page->GetLineCount(); ++i)
        lines.push_back(page->GetLineText(i).toStdString());
    return lines;
}

// Whether the dynamic loader holds a library whose file is named `fileName`. Agent libraries
// stay loaded once loaded, so the run-time classes of an agent an earlier test loaded cannot
// tell whether this test loaded it; the loader's own list of objects can, for a file no other
// test loads.
bool IsLoadedLibrary(const std::string& fileName) {
    struct Search {
        std::string name;
        bool found = false;
    } search{fileName};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const char* path = info->dlpi_name ? info->dlpi_name : "";
            if (std::filesystem::path(path).filename() == s->name) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

TEST(AgentVersion, AcceptedWhenTheLeadingIntegerIsOneAndTheFlavourMatches) {
    const std::string host = HostAgentAbiTag();
    struct Case {
        const char* version;
        std::string abi;
        size_t messages;
        const char* firstStart;
    };
    const Case cases[] = {
        {"1.0", host, 0, nullptr},
        {"1", host, 0, nullptr},
        {"1.5", host, 0, nullptr},
        {"2.0", host, 1, "Incompatible Agent API version.\nf.zub is version 2.0."},
        {"", host, 1, "Incompatible Agent API version.\nf.zub is version <unknown>."},
        {"1.0", "agent-api-1 qt5", 1, "Incompatible debug CRT usage.\nf.zub is a agent-api-1 qt5"},
        {"1.0", "", 1, "Incompatible debug CRT usage.\nf.zub is a <unknown> version."},
        {"0", "agent-api-1 qt5", 2, "Incompatible Agent API version.\nf.zub is version 0."},
    };
    for (const Case& c : cases) {
        const auto messages = AgentRefusalMessages("f.zub", versionInfo(c.version, c.abi));
        ASSERT_EQ(messages.size(), c.messages) << c.version << " " << c.abi;
        if (c.firstStart) {
            EXPECT_EQ(messages[0].rfind(c.firstStart, 0), 0u) << messages[0];
        }
    }
    EXPECT_EQ(AgentRefusalMessages("f.zub", versionInfo("x", host))[0],
              "Incompatible Agent API version.\nf.zub is version x.\nThe current Agent API "
              "version is 1.0.");
}

TEST(AgentVersion, MetadataIsReadWithoutLoadingTheLibrary) {
    // A copy under a name of its own, which nothing else in the process loads.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "kelvo-agent-metadata";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "metadata-only.zub").string();
    std::filesystem::copy_file(TestAgentFolder("accepted") + "accepted.zub", path,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(IsLoadedLibrary("libVanduPlatform.so")) << "the loader's list names libraries";
    AgentVersionInfo info;
    ASSERT_TRUE(CqVanduApp::GetAgentVersionInfo(path, info));
    EXPECT_EQ(info.agentApiVersion, "1.0");
    EXPECT_EQ(info.fileVersion, "1.0.0.1");
    EXPECT_EQ(info.legalCopyright, "Test agents");
    EXPECT_EQ(info.webPage, "https://example.org/agents");
    EXPECT_EQ(info.abiTag, HostAgentAbiTag());
    EXPECT_TRUE(info.debug);
    EXPECT_FALSE(IsLoadedLibrary("metadata-only.zub"));
    EXPECT_FALSE(CqVanduApp::GetAgentVersionInfo(TestAgentFolder("refused") + "nometa.zub", info));
    EXPECT_FALSE(CqVanduApp::GetAgentVersionInfo(TestAgentFolder("refused") + "missing.zub", info));
}

TEST(AgentLoading, AcceptedLibraryGivesOneAgentPerClassWithItsModule) {
    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    EXPECT_TRUE(h.boxes.empty());
    const auto& agents = h.app->Agents();
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_STREQ(agents[0]->GetRuntimeClass()->m_lpszClassName, "TestAgentAlpha");
    EXPECT_STREQ(agents[1]->GetRuntimeClass()->m_lpszClassName, "TestAgentBeta");
    ASSERT_NE(agents[0]->hAgentModule, nullptr);
    EXPECT_EQ(agents[0]->hAgentModule, agents[1]->hAgentModule);
    EXPECT_EQ(agents[0]->hAgentModule->Path(), TestAgentFolder("accepted") + "accepted.zub");

    // Both are named "Test": by name the later one wins; class names are exact.
    EXPECT_EQ(h.app->FindAgent("Test", true), agents[1].get());
    EXPECT_EQ(h.app->FindAgent("Test", false), nullptr);
    EXPECT_EQ(h.app->FindAgent("TestAgentAlpha", false), agents[0].get());
    EXPECT_EQ(h.app->FindAgent("testagentalpha", true), nullptr);
}

TEST(AgentLoading, InitializeRunsOnTheFirstIdlePassThenExitDeletesAndClearsSlots) {
    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    CqVanduAgentManager* mgr = CqVanduAgent::GetManager();
    EXPECT_NE(mgr->pfnResults, nullptr);
    EXPECT_EQ(resultsLines(h).size(), 1u); // only "Kelvo 1.0 loaded."
    EXPECT_TRUE(h.app->IsBusy(false));

    EXPECT_TRUE(h.app->OnIdle(0));
    const auto lines = resultsLines(h);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "TestAgentAlpha initialized");
    EXPECT_EQ(lines[2], "TestAgentBeta initialized");
    h.RunIdle();
    EXPECT_EQ(resultsLines(h).size(), 3u); // once only

    h.Exit();
    EXPECT_TRUE(h.app->Agents().empty());
    EXPECT_EQ(mgr->pfnResults, nullptr);
    EXPECT_EQ(mgr->pfnCommand, nullptr);
    EXPECT_EQ(mgr->pfnIdleDelete, nullptr);
    EXPECT_NE(mgr->pfnNewDocument, nullptr);
    EXPECT_NE(mgr->pfnGetActiveDocument, nullptr);
}

TEST(AgentLoading, RefusedFilesShowTheirMessageAndAddNoAgent) {
    AppHarness h({}, TestAgentFolder("refused"));
    ASSERT_TRUE(h.Init());
    EXPECT_TRUE(h.app->Agents().empty());
    const std::string dir = TestAgentFolder("refused");
    ASSERT_EQ(h.boxes.size(), 3u); // in name order: flavour, nometa, version2
    EXPECT_EQ(h.boxes[0], "Incompatible debug CRT usage.\n" + dir +
                              "flavour.zub is a agent-api-1 qt5 "
                              "version.\nVandu is currently running in " +
                              HostAgentAbiTag() + " mode.");
    EXPECT_EQ(h.boxes[1],
              "Cannot load " + dir +
                  "nometa.zub.\nThe file may be locked, corrupted, "
                  "or is missing the required resource:\n\n\tVERSIONINFO: "
                  "\"StringFileInfo\\040904b0\\AgentApiVersion\"\n\nThe agent will not be "
                  "loaded.");
    EXPECT_EQ(h.boxes[2], "Incompatible Agent API version.\n" + dir +
                              "version2.zub is version "
                              "2.0.\nThe current Agent API version is 1.0.");
}

TEST(AgentLoading, MissingFolderGivesNoAgentsAndNoMessage) {
    AppHarness h({}, "/nonexistent/kelvo/Agent/");
    ASSERT_TRUE(h.Init());
    EXPECT_TRUE(h.app->Agents().empty());
    EXPECT_TRUE(h.boxes.empty());
}

TEST(AgentLoading, LibraryThatBreaksTheClassRegistryStopsTheProgram) {
    AppHarness h({}, TestAgentFolder("corrupt"));
    int fatal = 0;
    h.app->m_onFatalError = [&fatal] { ++fatal; };
    h.app->LoadAgents();
    EXPECT_EQ(fatal, 1);
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0], "FATAL ERROR: " + TestAgentFolder("corrupt") +
                              "corrupt.zub corrupted the class list.\nPlease remove the agent and "
                              "reload Kelvo.");
    runtime_classes::add(RUNTIME_CLASS(QRb)); // mend the registry for the tests that follow
    EXPECT_NE(CRuntimeClass::FromName("QRb"), nullptr);
}

TEST(AgentLoading, FileThatFailsToLoadIsReportedAndStillChecksTheClassRegistry) {
    AppHarness h({}, TestAgentFolder("unloadable"));
    int fatal = 0;
    h.app->m_onFatalError = [&fatal] { ++fatal; };
    const std::string file = TestAgentFolder("unloadable") + "unloadable.zub";

    h.app->LoadAgents();
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0], "ERROR: Failed to load " + file + ".");
    EXPECT_EQ(fatal, 0);
    EXPECT_TRUE(h.app->Agents().empty());

    // The check runs after the failed attempt too: a registry already broken is noticed there.
    h.boxes.clear();
    runtime_classes::remove(RUNTIME_CLASS(QRb));
    h.app->LoadAgents();
    runtime_classes::add(RUNTIME_CLASS(QRb));
    ASSERT_EQ(h.boxes.size(), 2u);
    EXPECT_EQ(h.boxes[1], "FATAL ERROR: " + file +
                              " corrupted the class list.\nPlease remove the agent and reload "
                              "Kelvo.");
    EXPECT_EQ(fatal, 1);
}

TEST(AgentLoading, NewestLibraryFirstAndALibraryWithoutAgentClassesAddsNone) {
    AppHarness h({}, TestAgentFolder("order")); // loaded as first, noclass, second
    ASSERT_TRUE(h.Init());
    EXPECT_TRUE(h.boxes.empty());
    const auto& agents = h.app->Agents();
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_STREQ(agents[0]->GetRuntimeClass()->m_lpszClassName, "TestAgentSecond");
    EXPECT_STREQ(agents[1]->GetRuntimeClass()->m_lpszClassName, "TestAgentFirst");
    EXPECT_EQ(agents[0]->hAgentModule->Path(), TestAgentFolder("order") + "second.zub");
    EXPECT_EQ(agents[1]->hAgentModule->Path(), TestAgentFolder("order") + "first.zub");
}
