// Scripts from the less travelled corners of the language, one per line: each leaves what it
// found in the global r, or ends with a run-time or compile error whose number is expected.
// Scripts that could loop for ever on a wrong resume point carry their own counter guard. The
// engine has the host's named item Fso (a FileSystemObject), as a VBScript document's has.
#include "platform/vbscript/vbscript.h"

#include "platform/com/class_registry.h"

#include <gtest/gtest.h>

namespace {

struct Probe {
    const char16_t* script;
    const char* expected; // the text of r, "error N" or "compile error N"
};

std::string Outcome(const char16_t* script) {
    vbs::Engine engine;
    engine.setItemResolver([](std::u16string_view name) {
        com::ComPtr<IDispatch> fso;
        if (name == u"Fso")
            com::CreateObjectByName("Scripting.FileSystemObject", IID_IDispatch, fso.put_void());
        return fso;
    });
    engine.addNamedItem(u"Fso");
    vbs::ScriptError error;
    if (!engine.execute(script, &error))
        return (error.compile ? "compile error " : "error ") + std::to_string(error.number);
    com::Variant r;
    if (!engine.evaluate(u"r", r, &error)) return "r unreadable: " + std::to_string(error.number);
    std::u16string text;
    if (r.isNull()) return "Null";
    if (!vbs::ValueText(r, text)) return "no text (type " + std::to_string(r.vt) + ")";
    return com::Utf16ToUtf8(text);
}

// A failing case names its script, not the bytes of the struct.
void PrintTo(const Probe& probe, std::ostream* out) {
    *out << com::Utf16ToUtf8(probe.script);
}

class LanguageCornerTest : public ::testing::TestWithParam<Probe> {};

TEST_P(LanguageCornerTest, EndsTheWayTheLanguageDoes) {
    EXPECT_EQ(Outcome(GetParam().script), GetParam().expected)
        << com::Utf16ToUtf8(GetParam().script);
}

// How statements are read and what is fixed before the code runs.
const Probe kParsing[] = {
    // A blank before an index list still makes an assignment when "=" follows the list.
    {u"Dim a(2) : a (1) = 7 : r = a(1)", "7"},
    {u"Dim a(2) : a (0) = 3 Or 4 : r = a(0)", "7"},
    {u"Dim a(2, 2) : a (1, 2) = \"x\" : r = a(1, 2)", "x"},
    {u"Set d = CreateObject(\"Scripting.Dictionary\") : d.Item (\"k\") = 5 : r = d(\"k\")", "5"},
    // ... while a call keeps its parenthesized first argument.
    {u"Dim r\nSub S(x) : r = x : End Sub\nS (1) + 2", "3"},
    {u"Dim r\nSub S(x, y) : r = x & y : End Sub\nS (1), (2) = 2", "1True"},
    // Constants are fixed when the code is compiled, wherever they stand.
    {u"If False Then Const K = \"k\"\nr = K", "k"},
    {u"r = K\nConst K = 2", "2"},
    {u"Dim r\nSub P\n If False Then\n  Const L = 2\n End If\n r = L\nEnd Sub\nP", "2"},
    {u"Dim r\nSub P\n Do While False\n  Const L = \"in loop\"\n Loop\n r = L\nEnd Sub\nP",
     "in loop"},
    // Randomize is a statement: as a value it compiles and fails when it runs.
    {u"v = Randomize(1)", "error 13"},
    {u"On Error Resume Next\nv = Randomize(1)\nr = Err.Number & \" \" & Err.Description",
     "13 Type mismatch: 'Randomize'"},
};
INSTANTIATE_TEST_SUITE_P(Parsing, LanguageCornerTest, ::testing::ValuesIn(kParsing));

// Where On Error Resume Next goes on after a statement's header fails.
const Probe kHeaderErrors[] = {
    // A For whose start, end or step fails runs its body once.
    {u"On Error Resume Next\nc = 0 : For i = 1 / 0 To 3 : c = c + 1 : Next : r = c", "1"},
    {u"On Error Resume Next\nc = 0 : For i = 1 To 1 / 0 : c = c + 1 : Next : r = c", "1"},
    {u"On Error Resume Next\nc = 0 : For i = 1 To 3 Step 1 / 0 : c = c + 1 : Next\n"
     u"r = c & \" \" & Err.Number",
     "1 11"},
    // A failing Select Case value runs no arm, not even one matching Empty or True.
    {u"On Error Resume Next\nr = \"no arm\"\nSelect Case 1 / 0\nCase True : r = \"True arm\"\n"
     u"Case Empty : r = \"Empty arm\"\nCase Else : r = \"Else arm\"\nEnd Select\nr = r & \" "
     u"after\"",
     "no arm after"},
    // A failing Case expression runs that arm.
    {u"On Error Resume Next\nSelect Case 1\nCase 1 / 0 : r = \"failing arm\"\n"
     u"Case 1 : r = \"matching arm\"\nEnd Select",
     "failing arm"},
    {u"On Error Resume Next\nSelect Case 1\nCase 2\nr = \"wrong\"\nCase 3, CLng(\"x\")\n"
     u"r = \"failing arm \" & Err.Number\nCase Else\nr = \"Else arm\"\nEnd Select",
     "failing arm 13"},
    {u"On Error Resume Next\nSelect Case 1\nCase 0 To 1 / 0 : r = \"failing range\"\nEnd Select",
     "failing range"},
    // A failing test at the bottom of a loop leaves it.
    {u"On Error Resume Next\nn = 0\nDo\n n = n + 1\n If n > 3 Then Exit Do\nLoop While 1 / 0\n"
     u"r = n & \" \" & Err.Number",
     "1 11"},
    {u"On Error Resume Next\nn = 0\nDo\n n = n + 1\n If n > 3 Then Exit Do\nLoop Until 1 / 0\n"
     u"r = n",
     "1"},
    // A failing test at the top runs the body, round after round while it keeps failing.
    {u"On Error Resume Next\nn = 0\nDo While 1 / 0\n n = n + 1\n If n > 3 Then Exit Do\nLoop\n"
     u"r = n & \" after\"",
     "4 after"},
    {u"On Error Resume Next\nn = 0\nDo Until 1 / 0\n n = n + 1\n If n > 3 Then Exit Do\nLoop\n"
     u"r = n",
     "4"},
    // (While has no Exit: from n = 4 on the condition stops failing and is False.)
    {u"On Error Resume Next\nn = 0\nWhile 0 / (n \\ 4)\n n = n + 1\nWend\nr = n", "4"},
    // A condition that fails only in a later round runs the body once more.
    {u"On Error Resume Next\nn = 0\nDo While 1 / (3 - n) > 0\n n = n + 1\n"
     u" If n > 5 Then Exit Do\nLoop\nr = n",
     "4"},
    {u"Dim r\nSub P\n On Error Resume Next\n n = 0\n Do\n  n = n + 1\n  If n > 3 Then Exit Do\n"
     u" Loop Until CLng(\"x\")\n r = n\nEnd Sub\nP",
     "1"},
};
INSTANTIATE_TEST_SUITE_P(HeaderErrors, LanguageCornerTest, ::testing::ValuesIn(kHeaderErrors));

// The Err object and the texts of its errors.
const Probe kErrObject[] = {
    // A Raise keeps the source, text, help file and context it is not given.
    {u"On Error Resume Next\nErr.Raise 1, \"src\", \"mine\", \"help.chm\", 7\nErr.Raise 5\n"
     u"r = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description & \"|\" & Err.HelpFile & "
     u"\"|\" & Err.HelpContext",
     "5|src|mine|help.chm|7"},
    {u"On Error Resume Next\nx = 1 / 0\nErr.Raise 6, \"mine\"\n"
     u"r = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
     "6|mine|Division by zero"},
    {u"On Error Resume Next\nErr.Raise 1, \"src\", \"mine\"\nErr.Clear\nErr.Raise 6\n"
     u"r = Err.Source & \"|\" & Err.Description",
     "Microsoft VBScript runtime error|Overflow"},
    {u"Err.Raise", "error 450"},
    {u"On Error Resume Next\nErr.Raise\nr = Err.Number", "450"},
    // 438 says what it says, without the member's name.
    {u"On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Foo\n"
     u"r = Err.Number & \" \" & Err.Description",
     "438 Object doesn't support this property or method"},
    {u"On Error Resume Next\nClass C : End Class\nSet o = New C\nx = o.Foo\n"
     u"r = Err.Number & \" \" & Err.Description",
     "438 Object doesn't support this property or method"},
    {u"On Error Resume Next\nClass C : Private p : End Class\nSet o = New C\nx = o.p\n"
     u"r = Err.Description",
     "Object doesn't support this property or method"},
};
INSTANTIATE_TEST_SUITE_P(ErrObject, LanguageCornerTest, ::testing::ValuesIn(kErrObject));

// Built-in functions at their edges.
const Probe kBuiltins[] = {
    // The conversions to numbers and dates give values a statement cannot drop.
    {u"Call CInt(1)", "error 458"},
    {u"CDbl 2", "error 458"},
    {u"CByte 1", "error 458"},
    {u"Call CCur(1)", "error 458"},
    {u"CDate 1", "error 458"},
    {u"CLng(1)", "error 458"},
    {u"Call CSng(1)", "error 458"},
    {u"r = CInt(1) + CDbl(\"2\")", "3"},
    // Null wins over a type mismatch of another argument; the Format functions refuse it.
    {u"r = Mid(\"abc\", \"a\", Null)", "error 94"},
    {u"r = MonthName(\"a\", Null)", "error 94"},
    {u"r = InStrRev(Null, \"a\")", "error 94"},
    {u"r = FormatNumber(Null)", "error 13"},
    {u"r = FormatCurrency(Null)", "error 13"},
    {u"r = FormatPercent(Null)", "error 13"},
    {u"r = FormatDateTime(Null)", "error 13"},
    // Join of something that is no array.
    {u"r = Join(1)", "error 13"},
    {u"r = Join(\"a\")", "error 13"},
    {u"Class C : End Class\nr = Join(New C)", "error 438"},
    {u"r = TypeName(Round(True)) & \" \" & Round(True)", "Boolean True"},
    // A Single meets a Double as a Single.
    {u"r = (CSng(0.1) = 0.1) & \" \" & (0.1 = CSng(0.1)) & \" \" & (CSng(0.1) < 0.1)",
     "True True False"},
    {u"r = (CSng(0.1) <> 0.1) & \" \" & (CSng(0.5) = 0.5) & \" \" & (CSng(0.1) = 0.1000001)",
     "False True False"},
    {u"Select Case CSng(0.1)\nCase 0.1 : r = \"match\"\nCase Else : r = \"none\"\nEnd Select",
     "match"},
    // IsNumeric reads an object's default property.
    {u"Class C : Public Default Property Get V : V = 5 : End Property : End Class\n"
     u"r = IsNumeric(New C)",
     "True"},
    {u"Class C : Public Default Property Get V : V = \"x\" : End Property : End Class\n"
     u"r = IsNumeric(New C)",
     "False"},
    {u"Class C : End Class\nr = IsNumeric(New C)", "False"},
    {u"r = VarType(vbMsgBoxHelpButton) & \" \" & vbMsgBoxHelpButton", "3 16384"},
    // A fixed array refuses ReDim before its bounds are looked at.
    {u"Dim f(4) : ReDim f(\"x\")", "error 10"},
};
INSTANTIATE_TEST_SUITE_P(Builtins, LanguageCornerTest, ::testing::ValuesIn(kBuiltins));

// Loop tests at the top that fail once, no arm of a failing Select Case, the body of a
// failing With, Null and ReDim Preserve refusals in their order, and a script's own variable
// named like the host's named item Fso.
const Probe kResumePointsAndNames[] = {
    // A test at the top that fails resumes in the body: it runs, then the test passes.
    {u"On Error Resume Next\nn = 0\nDo While 1 \\ n > 5\n n = n + 1\n If n > 3 Then Exit Do\n"
     u"Loop\nr = n & \" \" & Err.Number",
     "1 11"},
    {u"On Error Resume Next\nn = 0\nDo Until 1 \\ n < 5\n n = n + 1\n If n > 3 Then Exit Do\n"
     u"Loop\nr = n & \" \" & Err.Number",
     "1 11"},
    {u"On Error Resume Next\nn = 0\nWhile 1 \\ n > 5\n n = n + 1\nWend\nr = n & \" \" & Err.Number",
     "1 11"},
    {u"Dim r\nSub P\n On Error Resume Next\n n = 0\n Do While CLng(Mid(\"x0\", n + 1)) = 1\n"
     u"  n = n + 1\n  If n > 3 Then Exit Do\n Loop\n r = n & \" \" & Err.Number\nEnd Sub\nP",
     "1 13"},
    {u"On Error Resume Next\nr = \"no arm\"\nSelect Case 1 / 0\nCase 5 : r = \"first arm\"\n"
     u"Case Else : r = \"Else arm\"\nEnd Select\nr = r & \" \" & Err.Number",
     "no arm 11"},
    {u"r = InStrRev(\"abc\", Null)", "error 94"},
    {u"r = InStrRev(\"abc\", Null, 2)", "error 94"},
    {u"Dim f(4) : ReDim Preserve f(\"x\")", "error 13"},
    {u"Dim f(4) : ReDim Preserve f(6)", "error 10"},
    {u"Set fso = CreateObject(\"Scripting.FileSystemObject\")\nr = fso.GetFileName(\"/a/b.txt\")",
     "b.txt"},
    {u"fso = 5 : r = fso + 1", "6"},
    {u"Dim fso\nr = IsEmpty(fso)", "True"},
    {u"Sub P : Set fso = Nothing : End Sub\nP\nr = fso Is Nothing", "True"},
    {u"r = Fso.GetExtensionName(\"b.txt\")", "txt"},
    // A For counter or a ReDim named like the item makes it the script's variable too.
    {u"For fso = 1 To 3 : Next : r = fso", "4"},
    {u"For Each fso In Array(1, 2) : r = r & fso : Next", "12"},
    {u"ReDim fso(2) : fso(1) = 3 : r = fso(1) & UBound(fso)", "32"},
    {u"ReDim Preserve fso(1) : r = UBound(fso)", "1"},
    {u"Option Explicit\nDim r\nFor fso = 1 To 2 : Next : r = fso", "3"},
    {u"Option Explicit\nDim r\nfso = 5 : r = fso", "5"},
    {u"Option Explicit\nDim r\nFor other = 1 To 2 : Next", "error 500"},
    // A For Each over an object that has no items to give, or a loop whose counter is not
    // declared, runs its body once, as a For Each over a number does.
    {u"For Each x In Fso : Next", "error 451"},
    {u"On Error Resume Next\nc = 0\nFor Each x In Fso\n c = c + 1\nNext\nr = c & \" \" & "
     u"Err.Number",
     "1 451"},
    {u"Class K : End Class\nOn Error Resume Next\nc = 0\nFor Each x In New K\n c = c + 1\nNext\n"
     u"r = c & \" \" & Err.Number",
     "1 451"},
    {u"Option Explicit\nDim r, c\nOn Error Resume Next\nFor Each nowhere In Array(1, 2)\n"
     u" c = c + 1\nNext\nr = c & \" \" & Err.Number",
     "1 500"},
    {u"Option Explicit\nDim r, c\nOn Error Resume Next\nFor nowhere = 1 To 3\n c = c + 1\nNext\n"
     u"r = c & \" \" & Err.Number",
     "1 500"},
    // A failing With object resumes in the body, which then has no object to use.
    {u"On Error Resume Next\nWith Nothing.Foo\n r = \"body \" & Err.Number\n .Bar = 1\n"
     u" r = r & \" \" & Err.Number\nEnd With\nr = r & \" after\"",
     "body 424 424 after"},
    {u"Set d = CreateObject(\"Scripting.Dictionary\")\nOn Error Resume Next\nWith d\n"
     u" .Add \"a\", 1\n With CLng(\"x\")\n  .Add \"b\", 2\n End With\n .Add \"c\", 3\n"
     u"End With\nr = Join(d.Keys, \",\") & \" \" & Err.Number",
     "a,c 424"},
};
INSTANTIATE_TEST_SUITE_P(ResumePointsAndNames, LanguageCornerTest,
                         ::testing::ValuesIn(kResumePointsAndNames));

} // namespace
