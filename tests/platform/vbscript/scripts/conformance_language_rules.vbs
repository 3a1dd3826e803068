' Expression and conversion rules: unary minus before ^, the subtype of &H..& literals,
' conversions of #TRUE#/#FALSE# texts, True and numeric texts, property arguments applied to
' the property's value, Err.Raise defaults, the engine functions and constants, error numbers
' of built-ins, failing conditions and loop tests under On Error Resume Next, and New RegExp
' beside a script class of that name.
Dim calls, x
WScript.Echo -3^2, TypeName(&h10&), TypeName(&hffFF&), &hffFF&, TypeName(&hffffffff&), &hffffffff&
WScript.Echo CBool("#TRUE#"), CBool("#FALSE#"), Not "#FALSE#", CByte(True), Year(CDate("1")), Month(CDate("1")), Day(CDate("1")), TypeName(Round(True)), Round(True)
Dim re, m, d
Set re = New RegExp
re.Pattern = "(a)(b)"
Set m = re.Execute("xab")
WScript.Echo m(0).SubMatches(0), m(0).SubMatches(1)
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", "v"
WScript.Echo d.Items()(0), d.Keys()(0)
WScript.Echo RGB(1, 2, 3), ScriptEngine, ScriptEngineMajorVersion, ScriptEngineMinorVersion, ScriptEngineBuildVersion, vbDatabaseCompare
Randomize
Randomize 5
On Error Resume Next
Err.Raise 5
WScript.Echo Err.Number, Err.Source, Err.Description, "[" & Err.HelpFile & "]", Err.HelpContext, Err
Err.Raise 7, "src", "own text", "help.chm", 12
WScript.Echo Err.Number, Err.Source, Err.Description, Err.HelpFile, Err.HelpContext
Err.Raise 9
WScript.Echo Err.Number, Err.Description, "[" & Err.HelpFile & "]", Err.HelpContext
Err.Clear
Err.Raise 11, "src"
WScript.Echo Err.Number, Err.Source, Err.Description
Err.Clear
Err.Raise 1234
WScript.Echo Err.Number, Err.Source, Err.Description
Err.Clear
x = Mid("abc", 2, )
WScript.Echo "mid", Err.Number, Err.Description : Err.Clear
x = Join(5)
WScript.Echo "join5", Err.Number, Err.Description : Err.Clear
x = Join(Array(1, Null))
WScript.Echo "joinnull", Err.Number, Err.Description : Err.Clear
Dim a2(1, 1)
x = Join(a2)
WScript.Echo "join2", Err.Number, Err.Description : Err.Clear
x = UBound(5)
WScript.Echo "ubound5", Err.Number, Err.Description : Err.Clear
x = UBound()
WScript.Echo "ubound", Err.Number, Err.Description : Err.Clear
x = LBound(Array(1), 2)
WScript.Echo "lbound", Err.Number, Err.Description : Err.Clear
Randomize()
Call Randomize
Call Randomize(3)
On Error GoTo 0
Function FailsOnce()
    calls = calls + 1
    If calls = 1 Then Err.Raise 6
    FailsOnce = False
End Function
On Error Resume Next
Err.Clear
calls = 0
If False Then
    WScript.Echo "wrong"
ElseIf 1 / 0 Then
    WScript.Echo "ElseIf branch taken", Err.Number
End If
Err.Clear
calls = 0
Do While FailsOnce()
    WScript.Echo "Do While body", Err.Number
    Err.Clear
Loop
WScript.Echo "after Do While", Err.Number, calls
Err.Clear
calls = 0
Do Until Not FailsOnce()
    WScript.Echo "Do Until body", Err.Number
    Err.Clear
Loop
WScript.Echo "after Do Until", Err.Number, calls
Err.Clear
calls = 0
Do
    WScript.Echo "Loop While body", calls
Loop While FailsOnce()
WScript.Echo "after Loop While", Err.Number, calls
Err.Clear
calls = 0
While FailsOnce()
    WScript.Echo "While body", Err.Number
    Err.Clear
Wend
WScript.Echo "after While", Err.Number, calls
Select Case 1 / 0
Case 5
    WScript.Echo "first Case", Err.Number
Case Else
    WScript.Echo "wrong"
End Select
WScript.Echo "after Select", Err.Number
Err.Clear
For Each v In 1 / 0
    WScript.Echo "For Each body", Err.Number, IsEmpty(v)
Next
Err.Clear
For Each v In Nothing
    WScript.Echo "For Each Nothing", Err.Number
Next
On Error GoTo 0
Class RegExp
    Public Pattern
End Class
Set r = New RegExp
r.Pattern = "b+"
WScript.Echo "built-in RegExp", r.Test("abbc")
