' The runtime's own objects through CreateObject and New, and an unknown class name.
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1
d("b") = 2
WScript.Echo d.Count, d("a"), d.Exists("b")
For Each k In d : WScript.Echo "key " & k : Next
Set r = New RegExp
r.Pattern = "b+"
WScript.Echo r.Test("abbc"), r.Replace("abbc", "X")
' TypeName names each by its own type.
Set fso = CreateObject("Scripting.FileSystemObject")
Set m = r.Execute("abbc")
WScript.Echo TypeName(d), TypeName(r), TypeName(fso), TypeName(m), TypeName(m(0)), TypeName(m(0).SubMatches)
WScript.Echo TypeName(fso.GetFolder(".")), TypeName(fso.GetFolder(".").Files), TypeName(fso.GetFolder(".").SubFolders)
On Error Resume Next
Set x = CreateObject("No.Such")
WScript.Echo Err.Number, Err.Description
