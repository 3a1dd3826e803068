' Errors: On Error Resume Next per procedure, the Err object, Raise, propagation to callers.
Dim x
On Error Resume Next
x = 1 / 0
WScript.Echo Err.Number & " " & Err.Description & " | " & Err.Source
Err.Clear
WScript.Echo "cleared: " & Err.Number & " [" & Err.Description & "]"
Err.Raise vbObjectError + 1, "MySource", "My message"
WScript.Echo (Err.Number - vbObjectError) & " " & Err.Source & " " & Err.Description
Err.Raise 13
WScript.Echo "kept text: " & Err.Description & " | " & Err.Source
Err.Clear
Err.Raise 13
WScript.Echo "standard text: " & Err.Description
Err.Number = 7
WScript.Echo "set number: " & Err
On Error GoTo 0
WScript.Echo "goto 0 clears: " & Err.Number

Sub Fails()
    WScript.Echo "before"
    x = CLng("nope")
    WScript.Echo "not reached in Fails"
End Sub
Sub Guarded()
    On Error Resume Next
    Fails
    WScript.Echo "guarded caller continues: " & Err.Number
End Sub
Guarded
Sub Handles()
    On Error Resume Next
    x = Nothing.Value
    WScript.Echo "own handler: " & Err.Number
End Sub
Handles
Sub Unguarded()
    x = 1 / 0
End Sub
On Error Resume Next
Unguarded
WScript.Echo "from callee: " & Err.Number
Err.Clear
y = Undefined1(1)
WScript.Echo "unknown function: " & Err.Number
On Error GoTo 0
WScript.Echo "end"
