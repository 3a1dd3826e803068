// The Command page of the History bar: it comes first, a recorded line reaches the command
// window (and only then counts as recorded), and a line typed there runs through the
// application's command engine.
#include "app_harness.h"

#include "app/CqVanduHistoryBar.h"
#include "script/command/CqVanduCommandCtrlEx.h"
#include "script/editor/CJxEditWidget.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandPage, RecordedLinesReachTheCommandWindowAndTypedLinesRun) {
    AppHarness h;
    ASSERT_TRUE(h.Init());
    CqVanduHistoryBar* bar = h.Frame()->GetHistoryBar();
    ASSERT_NE(bar->CommandWindow(), nullptr);
    EXPECT_EQ(bar->Tabs()->indexOf(bar->CommandPage()), int(CqVanduHistoryBar::pageCommand));
    EXPECT_EQ(bar->Tabs()->indexOf(bar->ResultsPage()), int(CqVanduHistoryBar::pageResults));

    EXPECT_TRUE(h.app->RecordScriptLine("x = 1"));
    EXPECT_EQ(bar->CommandWindow()->GetText(), "x = 1\r\n");
    h.app->m_bRecordScript = false;
    EXPECT_FALSE(h.app->RecordScriptLine("y = 2")) << "a dropped line is not reported recorded";
    EXPECT_EQ(bar->CommandWindow()->PromptLine(), 1);

    for (char c : std::string("App.StatusBar = \"typed\"\r"))
        bar->CommandWindow()->OnChar(char32_t(c));
    EXPECT_EQ(bar->CommandWindow()->PromptLine(), 2) << "the typed line ran";
}

} // namespace
