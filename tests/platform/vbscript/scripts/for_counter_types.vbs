' For loops over a local counter: the counter's subtype as it passes the Integer and Long
' limits, a body that changes the counter, negative steps, and plain arithmetic bodies.
Sub T
    Dim i, s, n
    For i = 32765 To 32768
        s = s & TypeName(i) & " "
    Next
    WScript.Echo s, TypeName(i), i
    s = ""
    For i = 2147483645 To 2147483647
        s = s & i & " "
    Next
    WScript.Echo s, TypeName(i), i
    s = ""
    For i = 1 To 10
        If i = 3 Then i = 7.5
        s = s & i & " "
    Next
    WScript.Echo s, TypeName(i)
    For i = 10 To 1 Step -3
        n = n + i
    Next
    WScript.Echo n, i
    For i = 1 To 3
        n = n * i
    Next
    WScript.Echo n, i, TypeName(n)
    n = 2147483647
    For i = 1 To 2
        n = n + i
    Next
    WScript.Echo n, TypeName(n)
    n = 1 : i = "x"
    For i = 1 To 5 Step 2 : n = n - i : Next
    WScript.Echo n, i
End Sub
T
