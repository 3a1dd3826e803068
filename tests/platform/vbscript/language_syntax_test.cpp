// Statement forms the parser must accept, and the compile errors (with their numbers) of
// malformed ones; nothing here runs.
#include "platform/vbscript/vbscript.h"

#include <gtest/gtest.h>

namespace {

struct SyntaxCase {
    const char16_t* code;
    std::int32_t error; // 0: compiles
};

class SyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxTest, CompilesOrGivesItsError) {
    vbs::Engine engine;
    vbs::ScriptError error;
    auto program = engine.compile(GetParam().code, &error);
    if (GetParam().error == 0) {
        EXPECT_TRUE(program) << com::Utf16ToUtf8(GetParam().code) << ": " << error.number << " "
                             << com::Utf16ToUtf8(error.description);
    } else {
        ASSERT_FALSE(program) << com::Utf16ToUtf8(GetParam().code);
        EXPECT_TRUE(error.compile);
        EXPECT_EQ(error.number, GetParam().error) << com::Utf16ToUtf8(GetParam().code);
    }
}

const SyntaxCase kAccepted[] = {
    {u"a.b(1).c = 2", 0},
    {u"Call a.b(1, 2)", 0},
    {u"x = a(1)(2)", 0},
    {u"f (1), 2", 0},
    {u"f (1) + 2, 3", 0},
    {u"f , 2", 0},
    {u"If a Then b = 1 : c = 2 Else d = 3", 0},
    {u"If a Then\nEnd If", 0},
    {u"Do : Loop", 0},
    {u"x = - - 1", 0},
    {u"x = Not Not True", 0},
    {u"Sub S() : End Sub", 0},
    {u"Class C : End Class", 0},
    {u"x = obj.End + obj.Type", 0},
    {u"x = 1 ' comment\nREM another\ny = 2 : rem third", 0},
    {u"x = 1 + _\n    2", 0},
    {u"Select Case x\nCase 1, 2 : y = 1\nCase Is > 3\nCase 4 To 5\nCase Else\nEnd Select", 0},
    {u"Public Const A = 1, B = \"b\"", 0},
    {u"Private Function F(ByVal a, ByRef b, c())\nEnd Function", 0},
    {u"Class C\n Public Default Property Get Item(i) : End Property\n"
     u" Public Property Let Item(i, v) : End Property\nEnd Class",
     0},
    {u"With x\n .a = 1\n .b.c 2\nEnd With", 0},
    {u"On Error Resume Next\nOn Error GoTo 0", 0},
    {u"For Each v In list : Next", 0},
    {u"For i = 10 To 1 Step -2 : Next i", 0},
    {u"x = #1/2/2003# + &H1F& + &O17 + 1.5E-3", 0},
    {u"Sub S : End Sub\nFunction S : End Function", 0}, // the later one replaces the first
    {u"Sub S() x = 1 End Sub", 0},
    {u"x = .5 + f(.5e1) & h", 0},
    {u"If a Then :", 0},
    {u"Dim step, error\nFor step = 1 To 2 Step 1 : Next step\nerror = step", 0},
};
INSTANTIATE_TEST_SUITE_P(Accepted, SyntaxTest, ::testing::ValuesIn(kAccepted));

const SyntaxCase kRefused[] = {
    {u"x = (1", 1006},
    {u"If x\nEnd If", 1017},
    {u"For i = 1\nNext", 1013},
    {u"Sub\nEnd Sub", 1010},
    {u"End If", 1024},
    {u"Next", 1055},
    {u"Loop", 1038},
    {u"Wend", 1024},
    {u"x = ", 1023},
    {u"f(1, 2)", 1044},
    {u"Sub S\nEnd Function", 1016},
    {u"Do\nLoop Until", 1023},
    {u"Do While x\nLoop While y", 1025},
    {u"Select Case x\nx = 1\nEnd Select", 1021},
    {u"Class C\nPublic Sub Class_Initialize(a) : End Sub\nEnd Class", 1053},
    {u"Class C\nPublic Default Property Let P(v) : End Property\nEnd Class", 1058},
    {u"Class C\nPublic Default Function A : End Function\nPublic Default Function B : End "
     u"Function\nEnd Class",
     1052},
    {u"Class C\nProperty Let P : End Property\nEnd Class", 1054},
    {u"Sub S(a, a) : End Sub", 1041},
    {u"Property Get P : End Property", 1048},
    {u"x = 1 1", 1025},
    {u"x = 12abc", 1025},
    {u"x = &HFFFFFFFFF", 1031},
    {u"x = #not a date#", 1002},
    {u"x = [open", 1007},
    {u"For Each v list : Next", 1046},
    {u"For i = 1 To 2 : Next j", 1040},
    {u"Dim a(n + 1)", 1026},
    {u"Dim Box\nClass Box : End Class", 1041},
    {u"Sub S : End Sub\nConst S = 1", 1041},
    {u"x = 1 End Sub", 1024},
    {u"Sub S() x = 1 End If", 1025},
    {u"Sub A()\nIf x Then\nSub B\nEnd Sub\nEnd If\nEnd Sub", 1014}, // only the top level nests
};
INSTANTIATE_TEST_SUITE_P(Refused, SyntaxTest, ::testing::ValuesIn(kRefused));

} // namespace
