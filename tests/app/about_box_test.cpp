// The About box: its texts without agents, one line per loaded agent with or without a legal
// notice in its metadata, the details an agent's double-click shows, the About command, and a
// screenshot with agents loaded (<build>/screenshots/about-box.png).
#include "tests/app/app_harness.h"

#include "app/CqVanduAboutDlg.h"
#include "app/app_ids.h"
#include "core/services/CqVanduAgent.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AboutBox, WithoutAgentsOnlyTheProgramsTextsAreShown) {
    CqVanduAboutModel m;
    m.Init({}, {"Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)"});
    EXPECT_EQ(m.m_strCaption, "About Data Kelvo");
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Data Kelvo Version 1\\.0 \\(\\d{4}-\\d\\d-\\d\\d\\) using "
                                   "Agent API version 1\\.0\\.$"))
                    .match(QString::fromStdString(m.m_strVersion))
                    .hasMatch())
        << m.m_strVersion;
    EXPECT_EQ(m.m_strSystem, "Running on Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm)).");
    EXPECT_FALSE(m.m_strLegalNotice.empty());
    EXPECT_TRUE(m.m_lines.empty());
}

TEST(AboutBox, AgentLinesAndDetailsComeFromTheirMetadata) {
    for (const auto& [folder, line] : std::vector<std::pair<std::string, std::string>>{
             {"accepted", "Test -  - Test agents."}, // a legal notice in the metadata
             {"order", "Test - ."}}) {               // none
        AppHarness h({}, TestAgentFolder(folder.c_str()));
        ASSERT_TRUE(h.Init());
        CqVanduAboutModel m;
        m.Init(h.app->Agents(), CurrentSystemInfo());
        ASSERT_EQ(m.m_lines.size(), 2u) << folder;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(m.m_lines[i].text, line) << folder;
            EXPECT_EQ(m.m_lines[i].agent, h.app->Agents()[i].get());
        }
    }

    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    CqVanduAgent& alpha = *h.app->Agents()[0];
    EXPECT_EQ(CqVanduAboutModel::AgentInfoText(alpha),
              "Test -  Agent.\n\nVersion:\t1.0.0.1 (DEBUG)\nFile:\t" + TestAgentFolder("accepted") +
                  "accepted.zub\nSupport:\t" + alpha.GetSupportPath() +
                  "\nClass:\tTestAgentAlpha\nApi:\t1.0\n\nTest agents\nhttps://example.org/agents");
}

TEST(AboutBox, TheCommandShowsTheBoxAndADoubleClickTheAgentsDetails) {
    AppHarness h({}, TestAgentFolder("accepted"));
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CqVanduAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_EQ(box->windowTitle(), "About Data Kelvo");
        auto* list = box->findChild<QListWidget*>("1262");
        ASSERT_EQ(list->count(), 2);
        box->OnAgentInfo(); // nothing selected: nothing shown
        EXPECT_TRUE(h.boxes.empty());
        list->setCurrentRow(1);
        emit list->itemDoubleClicked(list->item(1));
        ASSERT_EQ(h.boxes.size(), 1u);
        EXPECT_EQ(h.boxes[0].rfind("Test -  Agent.\n\nVersion:\t1.0.0.1 (DEBUG)", 0), 0u);
        EXPECT_NE(h.boxes[0].find("Class:\tTestAgentBeta"), std::string::npos);

        box->resize(560, 340);
        const QImage image = box->grab().toImage();
        const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        ASSERT_TRUE(QDir().mkpath(shots));
        EXPECT_TRUE(image.save(shots + "/about-box.png", "PNG"));
        box->accept();
    });
    h.Frame()->OnCommand(ID_APP_ABOUT_CMD);
    EXPECT_TRUE(shown);
}
