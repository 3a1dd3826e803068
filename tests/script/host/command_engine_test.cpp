// The command engine: lines run one by one in one engine that keeps what earlier lines
// defined; a failing line is reported with its text and the error, and its column handed
// back; Fso and the program's constants are there; a stop starts it afresh.
#include "host_fixture.h"

#include "script/host/command_engine.h"

#include <gtest/gtest.h>

namespace {

using hosttest::Boxes;

TEST(CommandEngine, LinesRunInOneEngineAndFailuresAreReported) {
    CqVanduCommandEngine commands;
    Boxes boxes;
    int column = -1;
    EXPECT_TRUE(commands.RunCommandLine("", &column));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(commands.Engine().GetState(), SCRIPTSTATE_DISCONNECTED);
    EXPECT_TRUE(commands.RunCommandLine("Function Twice(n): Twice = 2 * n: End Function"));
    EXPECT_TRUE(commands.RunCommandLine("x = Twice(21)"));
    com::Variant value;
    EXPECT_EQ(commands.Engine().Evaluate(u"x", value), S_OK);
    EXPECT_EQ(value.lVal, 42);
    // The program's library and the file system object are at hand.
    EXPECT_EQ(commands.Engine().Evaluate(u"[_wVerMajor]", value), S_OK);
    EXPECT_EQ(value.lVal, 1);
    EXPECT_EQ(commands.Engine().Evaluate(u"Fso.GetFileName(\"a/b.txt\")", value), S_OK);
    EXPECT_EQ(value.bstrView(), u"b.txt");
    EXPECT_TRUE(boxes.texts.empty());

    EXPECT_FALSE(commands.RunCommandLine("y = (1 +", &column));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind("Command: y = (1 +\nError: ", 0), 0u);
    EXPECT_GT(boxes.texts[0].size(), std::string("Command: y = (1 +\nError: ").size());
    EXPECT_EQ(column, commands.Engine().m_nLastErrorColumn);
    EXPECT_EQ(column, 8);

    // After a stop the engine starts afresh: earlier definitions are gone.
    commands.Stop();
    EXPECT_TRUE(commands.RunCommandLine("z = IsEmpty(x)"));
    EXPECT_EQ(commands.Engine().Evaluate(u"z", value), S_OK);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(commands.Close());
    EXPECT_FALSE(commands.Engine().IsCreated());
}

} // namespace
