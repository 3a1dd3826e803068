// The VBScript formatter: its construction (markers, templates, word tables in the order that
// decides a word found in two tables) and its case correction, type names, parameter text and
// hexadecimal literals.
#include "script/editor/CJxVBScriptFormater.h"

#include "platform/com/error_info.h"

#include <array>
#include <cctype>

KV_IMPLEMENT_DYNCREATE(CJxVBScriptFormater, CJxGenericFormater)

namespace {

constexpr std::array kKeywords = {
    "CALL",   "CONST",     "DIM",     "DO",    "LOOP",    "ERASE",    "EXIT",     "FOR",
    "TO",     "STEP",      "NEXT",    "EACH",  "IN",      "FUNCTION", "IF",       "THEN",
    "ELSE",   "ELSEIF",    "ON",      "ERROR", "RESUME",  "OPTION",   "EXPLICIT", "PRIVATE",
    "PUBLIC", "RANDOMIZE", "REDIM",   "REM",   "SELECT",  "CASE",     "SET",      "SUB",
    "END",    "WHILE",     "WEND",    "AS",    "INTEGER", "LONG",     "SINGLE",   "DOUBLE",
    "STRING", "OBJECT",    "VARIANT", "CVAR",  "BYVAL"};
static_assert(kKeywords.size() == 45);

constexpr std::array kConstants = {"EMPTY",
                                   "FALSE",
                                   "TRUE",
                                   "NOTHING",
                                   "NULL",
                                   "VBBLACK",
                                   "VBRED",
                                   "VBGREEN",
                                   "VBYELLOW",
                                   "VBBLUE",
                                   "VBMAGENTA",
                                   "VBCYAN",
                                   "VBWHITE",
                                   "VBBINARYCOMPARE",
                                   "VBTEXTCOMPARE",
                                   "VBDATABASECOMPARE",
                                   "VBGENERALDATE",
                                   "VBLONGDATE",
                                   "VBSHORTDATE",
                                   "VBLONGTIME",
                                   "VBSHORTTIME",
                                   "VBSUNDAY",
                                   "VBMONDAY",
                                   "VBTUESDAY",
                                   "VBWEDNESDAY",
                                   "VBTHURSDAY",
                                   "VBFRIDAY",
                                   "VBSATURDAY",
                                   "VBFIRSTJAN1",
                                   "VBFIRSTFOURDAYS",
                                   "VBFIRSTFULLWEEK",
                                   "VBUSESYSTEM",
                                   "VBUSESYSTEMDAYOFWEEK",
                                   "VBOBJECTERROR",
                                   "VBOKONLY",
                                   "VBOKCANCEL",
                                   "VBABORTRETRYIGNORE",
                                   "VBYESNOCANCEL",
                                   "VBYESNO",
                                   "VBRETRYCANCEL",
                                   "VBCRITICAL",
                                   "VBQUESTION",
                                   "VBEXCLAMATION",
                                   "VBINFORMATION",
                                   "VBDEFAULTBUTTON1",
                                   "VBDEFAULTBUTTON2",
                                   "VBDEFAULTBUTTON3",
                                   "VBDEFAULTBUTTON4",
                                   "VBAPPLICATIONMODAL",
                                   "VBSYSTEMMODAL",
                                   "VBCR",
                                   "VBCRLF",
                                   "VBFORMFEED",
                                   "VBLF",
                                   "VBNEWLINE",
                                   "VBNULLCHAR",
                                   "VBNULLSTRING",
                                   "VBTAB",
                                   "VBVERTICALTAB",
                                   "VBEMPTY",
                                   "VBNULL",
                                   "VBINTEGER",
                                   "VBLONG",
                                   "VBSINGLE",
                                   "VBDOUBLE",
                                   "VBCURRENCY",
                                   "VBDATE",
                                   "VBSTRING",
                                   "VBOBJECT",
                                   "VBERROR",
                                   "VBBOOLEAN",
                                   "VBVARIANT",
                                   "VBDATAOBJECT",
                                   "VBDECIMAL",
                                   "VBBYTE",
                                   "VBARRAY"};
static_assert(kConstants.size() == 76);

constexpr std::array kOperatorWords = {"AND", "EQV", "IMP", "IS", "MOD", "NOT", "OR", "XOR"};

struct FunctionRow {
    const char* name;
    const char* signature;
};

// One line each, as the language reference writes them: optional parameters in brackets,
// defaults after "=", the result type after "As" where the reference gives one.
constexpr FunctionRow kFunctions[] = {
    {"Abs", "Function Abs(Number)"},
    {"Array", "Function Array(ParamArray ArgList())"},
    {"Asc", "Function Asc(String As String) As Integer"},
    {"Atn", "Function Atn(Number As Double) As Double"},
    {"CBool", "Function CBool(Expression) As Boolean"},
    {"CByte", "Function CByte(Expression) As Byte"},
    {"CCur", "Function CCur(Expression) As Currency"},
    {"CDate", "Function CDate(Expression) As Date"},
    {"CDbl", "Function CDbl(Expression) As Double"},
    {"Chr", "Function Chr(CharCode As Long)"},
    {"CInt", "Function CInt(Expression) As Integer"},
    {"CLng", "Function CLng(Expression) As Long"},
    {"Cos", "Function Cos(Number As Double) As Double"},
    {"CreateObject", "Function CreateObject(Class As String, [ServerName As String])"},
    {"CSng", "Function CSng(Expression) As Single"},
    {"CStr", "Function CStr(Expression) As String"},
    {"Date", "Function Date() As Date"},
    {"DateAdd", "Function DateAdd(Interval As String, Number As Double, Date)"},
    {"DateDiff", "Function DateDiff(Interval As String, Date1, Date2, [FirstDayOfWeek As "
                 "VbDayOfWeek = vbSunday], [FirstWeekOfYear As VbFirstWeekOfYear = "
                 "vbFirstJan1])"},
    {"DatePart", "Function DatePart(Interval As String, Date, [FirstDayOfWeek As VbDayOfWeek "
                 "= vbSunday], [FirstWeekOfYear As VbFirstWeekOfYear = vbFirstJan1])"},
    {"DateSerial", "Function DateSerial(Year As Integer, Month As Integer, Day As Integer) As "
                   "Date"},
    {"DateValue", "Function DateValue(Date As String) As Date"},
    {"Day", "Function Day(Date) As Integer"},
    {"Eval", "Function Eval(Expression As String)"},
    {"Exp", "Function Exp(Number As Double) As Double"},
    {"Filter", "Function Filter(InputStrings, Value As String, [Include As Boolean = True], "
               "[Compare As VbCompareMethod = vbBinaryCompare])"},
    {"Fix", "Function Fix(Number)"},
    {"FormatCurrency", "Function FormatCurrency(Expression [,NumDigitsAfterDecimal "
                       "[,IncludeLeadingDigit [,UseParensForNegativeNumbers [,GroupDigits]]]])"},
    {"FormatDateTime", "Function FormatDateTime(Date [,NamedFormat As VbDateTimeFormat = "
                       "vbGeneralDate]) As String"},
    {"FormatNumber", "Function FormatNumber(Expression [,NumDigitsAfterDecimal "
                     "[,IncludeLeadingDigit [,UseParensForNegativeNumbers [,GroupDigits]]]])"},
    {"FormatPercent", "Function FormatPercent(Expression [,NumDigitsAfterDecimal "
                      "[,IncludeLeadingDigit [,UseParensForNegativeNumbers [,GroupDigits]]]])"},
    {"GetObject", "Function GetObject([PathName As String], [Class As String])"},
    {"Hex", "Function Hex(Number) As String"},
    {"Hour", "Function Hour(Time) As Integer"},
    {"InputBox", "Function InputBox(Prompt, [Title], [Default], [XPos], [YPos], [HelpFile], "
                 "[Context]) As String"},
    {"InStr", "Function InStr([Start], String1, String2, [Compare As VbCompareMethod = "
              "vbBinaryCompare])"},
    {"InStrRev", "Function InStrRev(StringCheck As String, StringMatch As String, [Start As "
                 "Long = -1], [Compare As VbCompareMethod = vbBinaryCompare]) As Long"},
    {"Int", "Function Int(Number)"},
    {"IsArray", "Function IsArray(VarName) As Boolean"},
    {"IsDate", "Function IsDate(Expression) As Boolean"},
    {"IsEmpty", "Function IsEmpty(Expression) As Boolean"},
    {"IsNull", "Function IsNull(Expression) As Boolean"},
    {"IsNumeric", "Function IsNumeric(Expression) As Boolean"},
    {"IsObject", "Function IsObject(Expression) As Boolean"},
    {"Join", "Function Join(SourceArray, [Delimiter]) As String"},
    {"LBound", "Function LBound(ArrayName, [Dimension As Long = 1]) As Long"},
    {"LCase", "Function LCase(String)"},
    {"Left", "Function Left(String, Length As Long)"},
    {"Len", "Function Len(Expression)"},
    {"LoadPicture", "Function LoadPicture([filename], [widthDesired As Long], [heightDesired "
                    "As Long], [flags As LoadPictureConstants = Default]) As IPictureDisp"},
    {"Log", "Function Log(Number As Double) As Double"},
    {"LTrim", "Function LTrim(String)"},
    {"Mid", "Function Mid(String, Start As Long, [Length])"},
    {"Minute", "Function Minute(Time) As Integer"},
    {"Month", "Function Month(Date) As Integer"},
    {"MonthName", "Function MonthName(Month As Long, [Abbreviate As Boolean = False]) As "
                  "String"},
    {"MsgBox", "Function MsgBox(Prompt, [Buttons As VbMsgBoxStyle = vbOKOnly], [Title], "
               "[HelpFile], [Context]) As VbMsgBoxResult"},
    {"Now", "Function Now()"},
    {"Oct", "Function Oct(Number) As String"},
    {"Replace", "Function Replace(Expression As String, Find As String, Replace As String, "
                "[Start As Long = 1], [Count As Long = -1], [Compare As VbCompareMethod = "
                "vbBinaryCompare]) As String"},
    {"Right", "Function Right(String, Length As Long)"},
    {"Rnd", "Function Rnd([Number]) As Single"},
    {"RGB", "Function RGB(Red As Integer, Green As Integer, Blue As Integer) As Long"},
    {"Round", "Function Round(Number, [NumDigitsAfterDecimal As Long = 0])"},
    {"RTrim", "Function RTrim(String)"},
    {"ScriptEngine", "Function ScriptEngine As String"},
    {"ScriptEngineBuildVersion", "Function ScriptEngineBuildVersion As Number"},
    {"ScriptEngineMajorVersion", "Function ScriptEngineMajorVersion As Number"},
    {"ScriptEngineMinorVersion", "Function ScriptEngineMinorVersion As Number"},
    {"Second", "Function Second(Time) As Integer"},
    {"Sgn", "Function Sgn(Number) As Integer"},
    {"Sin", "Function Sin(Number As Double) As Double"},
    {"Space", "Function Space(Number As Long)"},
    {"Split", "Split(Expression[, Delimiter As String [, Count As Number[, Compare As "
              "Number]]])"},
    {"Sqr", "Function Sqr(Number As Double) As Double"},
    {"StrComp", "Function StrComp(String1, String2, [Compare As VbCompareMethod = "
                "vbBinaryCompare])"},
    {"String", "Function String(Number As Long, Character)"},
    {"StrReverse", "Function StrReverse(Expression As String) As String"},
    {"Tan", "Function Tan(Number As Double) As Double"},
    {"Time", "Function Time() As Date"},
    {"TimeSerial", "Function TimeSerial(Hour As Integer, Minute As Integer, Second As Integer) "
                   "As Date"},
    {"TimeValue", "Function TimeValue(Time As String) As Date"},
    {"Trim", "Function Trim(String)"},
    {"TypeName", "Function TypeName(VarName) As String"},
    {"UBound", "Function UBound(ArrayName, [Dimension As Long = 1]) As Long"},
    {"UCase", "Function UCase(String)"},
    {"VarType", "Function VarType(VarName) As VbVarType"},
    {"Weekday", "Function WeekDay(Date, [FirstDayOfWeek As VbDayOfWeek = vbSunday])"},
    {"WeekdayName", "Function WeekdayName(Weekday As Long, [Abbreviate As Boolean = False], "
                    "[FirstDayOfWeek As VbDayOfWeek = vbUseSystemDayOfWeek]) As String"},
    {"Year", "Function Year(Date) As Integer"},
};
static_assert(std::size(kFunctions) == 90);

bool isHexDigit(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

CJxVBScriptFormater::CJxVBScriptFormater() {
    SetCaseSensitive(false);
    SetLineComment("'");
    SetLineComment2("REM");
    SetStringDelimiters(u"\"");
    SetOperators(u"+-*/&^\\<>=");
    SetNumberPrefix(u"&");
    SetSubTemplate("Sub %s(%s)");
    SetFunctionTemplate("Function %s(%s) %s");
    SetEventSubTemplate("Sub %s_%s(%s)");
    SetEndSubText("End Sub");
    SetEventFunctionTemplate("Function %s_%s(%s)");
    SetEndFunctionText("End Function");
    SetDeclarationTemplate("%s As %s");
    SetArrayDeclarationTemplate("%s(%s) As %s");
    AddWordTables();
}

// Later tables win for a word in two of them: STRING ends as a function.
void CJxVBScriptFormater::AddWordTables() {
    for (const char* word : kKeywords)
        AddWord(word, jxcKeyword);
    for (const char* word : kConstants)
        AddWord(word, jxcConstant);
    for (const char* word : kOperatorWords)
        AddWord(word, jxcOperator);
    for (const FunctionRow& row : kFunctions) {
        AddWord(row.name, jxcFunction);
        AddFunction(row.name, row.signature);
    }
}

// Keywords, operator words and constants read with one capital: Dim, And, True; a "vb"
// constant typed in lower case keeps its prefix small (vbCrlf).
bool CJxVBScriptFormater::CorrectCase(std::string& word, std::uint16_t cls) {
    if ((cls & (jxcKeyword | jxcOperator | jxcConstant)) == 0 || word.empty()) return false;
    std::size_t capital = 0;
    if ((cls & jxcConstant) && word.size() > 2 && word.compare(0, 2, "vb") == 0) capital = 2;
    bool changed = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto c = static_cast<unsigned char>(word[i]);
        if (c >= 0x80) continue;
        char wanted = char(i == capital ? std::toupper(c) : std::tolower(c));
        if (wanted != word[i]) {
            word[i] = wanted;
            changed = true;
        }
    }
    return changed;
}

std::string CJxVBScriptFormater::TypeName(VARTYPE type, const GUID& typeGuid) {
    switch (type) {
    case VT_I2:
    case VT_UI2:
    case VT_INT:
    case VT_UINT:
        return "Integer";
    case VT_I4:
    case VT_UI4:
        return "Long";
    case VT_R4:
        return "Single";
    case VT_R8:
        return "Double";
    case VT_CY:
        return "Currency";
    case VT_BSTR:
    case VT_LPSTR:
        return "String";
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
        return "Boolean";
    case VT_VARIANT:
        return "Variant";
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_USERDEFINED:
        if (typeGuid != GUID_NULL) {
            if (auto name = com::InterfaceName(typeGuid); name && !name->empty()) return *name;
        }
        return "Object";
    default:
        return "Unknown";
    }
}

std::string CJxVBScriptFormater::FormatParameter(const std::string& name, VARTYPE type,
                                                 bool byValue, bool optional, bool typed,
                                                 const GUID& typeGuid) {
    std::string text;
    if (byValue) text += "ByVal ";
    if (optional && type == VT_VARIANT) text += "Optional ";
    text += name;
    if (typed || alwaysTyped_) text += " As " + TypeName(type, typeGuid);
    return text;
}

// "&H1F&" is one number; a lone "&" is the concatenation operator.
std::uint16_t CJxVBScriptFormater::ScanNumber(const char16_t* text, int length, int start,
                                              int& position) {
    if (text[start] != '&') return CJxGenericFormater::ScanNumber(text, length, start, position);
    if (start + 1 < length && (text[start + 1] == 'h' || text[start + 1] == 'H')) {
        int i = start + 2;
        while (i < length && isHexDigit(text[i]))
            ++i;
        if (i < length && text[i] == '&') ++i;
        position = i;
        return jxcNumber;
    }
    position = start + 1;
    return jxcOperator;
}
