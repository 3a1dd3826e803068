' Forms that scripts written for the Windows script host use: numbers starting with a point,
' & before a name starting with h, the reversed comparison operators, one-line If, Sub and
' Class forms, procedures declared inside blocks or twice, words that are keywords only in
' some places used as names, Me outside classes, and calls through parenthesized names.
Dim hi, x, y, a
hi = "i"
WScript.Echo .5, .5e1, Abs(.25), "x" &hi
WScript.Echo 1 => 1, 2 =< 1, 1 >< 2
If x Then :
If 1 = 1 Then x = 1 : y = 2
If 1 = 2 Then
    WScript.Echo "wrong"
ElseIf 2 = 2 Then WScript.Echo "elseif on its line"
Else WScript.Echo "wrong"
End If
If 1 = 2 Then
    WScript.Echo "wrong"
Else WScript.Echo "else on its line"
End If
Sub OneLine() WScript.Echo "one-line sub" End Sub
Function OneF() OneF = "one-line function" End Function
OneLine
WScript.Echo OneF
If True Then
    Sub Nested()
        WScript.Echo "nested sub", NestedConst
    End Sub
    Const NestedConst = 7
End If
Nested
Sub Twice() WScript.Echo "first" End Sub
Sub Twice() WScript.Echo "second" End Sub
Twice
Dim property, error, step
property = 1 : error = 3 : step = 5
WScript.Echo property + error + step
For step = 1 To 3 Step 2 : WScript.Echo "step", step : Next
Function Explicit(Error) Explicit = Error * 2 End Function
WScript.Echo Explicit(21)
Class Default
    Public Property
    Public Property Get Step() Step = "class Default" End Property
End Class
Set x = New Default
WScript.Echo x.Step
WScript.Echo TypeName(Me)
Me.OneLine
Function Twice2(v) Twice2 = v * 2 End Function
Call (Twice2) (4)
y = (Twice2)(5)
a = Array(7, 8)
WScript.Echo y, ((a))(1)
Class OneLineClass : Public Sub Hi() WScript.Echo "one-line class" End Sub End Class
Set x = New OneLineClass : x.Hi
Sub UsesSoftLocals(default)
    Dim explicit
    explicit = 4
    WScript.Echo "soft locals", default * explicit
End Sub
UsesSoftLocals 2
Class Holder
    Public Sub Error() WScript.Echo "a Sub named Error" End Sub
End Class
Set x = New Holder : x.Error
