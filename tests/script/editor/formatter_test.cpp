// The VBScript formatter: colour classes of every token kind, word-table precedence, case
// correction, type names, procedure and parameter texts, quick info and the expression parse
// the member lists use.
#include "script/editor/CJxVBScriptFormater.h"

#include "platform/com/error_info.h"

#include <gtest/gtest.h>

namespace {

// One letter per class, so a line's colouring reads like the line: K keyword, C comment,
// O operator, N number, S string, T constant, F function, "." plain.
std::string classLetters(const std::vector<std::uint16_t>& classes) {
    std::string out;
    for (std::uint16_t c : classes) {
        switch (c) {
        case jxcPlain:
            out += '.';
            break;
        case jxcKeyword:
            out += 'K';
            break;
        case jxcComment:
            out += 'C';
            break;
        case jxcOperator:
            out += 'O';
            break;
        case jxcNumber:
            out += 'N';
            break;
        case jxcString:
            out += 'S';
            break;
        case jxcConstant:
            out += 'T';
            break;
        case jxcFunction:
            out += 'F';
            break;
        default:
            out += '?';
        }
    }
    return out;
}

struct ColourCase {
    const char* text;
    const char* classes;
};

TEST(VBScriptFormaterTest, ColoursEveryTokenKind) {
    const ColourCase cases[] = {
        {"Dim x", "KKK.."},
        {"dim X", "KKK.."},
        {"REM note", "CCCCCCCC"},
        {"rem", "CCC"},
        {"REMARK = 1", ".......O.N"},
        {"x = 1 ' note", "..O.N.CCCCCC"},
        {"' a\r\nDim", "CCC..KKK"},
        {"s = \"a\"\"b\"", "..O.SSSSSS"},
        {"s = \"open\r\nx", "..O.SSSSS..."},
        {"&H1F& + 2", "NNNNN.O.N"},
        {"&h1f", "NNNN"},
        {"a & b", "..O.."},
        {"1E-5 1.5e3", "NNNN.NNNNN"},
        {"10-3", "NNNN"},
        {"1.2.3", "NNN.N"},
        {"x=a+b*c/d^e\\f<g>h", ".O.O.O.O.O.O.O.O."},
        {"True Nothing vbCrLf", "TTTT.TTTTTTT.TTTTTT"},
        {"Left(s, 2)", "FFFF....N."},
        {"string String STRING", "FFFFFF.FFFFFF.FFFFFF"},
        {"a And Not b", "..OOO.OOO.."},
        {"Sub Main()", "KKK......."},
        {"End Function", "KKK.KKKKKKKK"},
        {"x_1 = y", "....O.."},
        {"\t@ #", "...."},
    };
    CJxVBScriptFormater formater;
    for (const ColourCase& c : cases)
        EXPECT_EQ(classLetters(formater.ColorizeUtf8(c.text)), c.classes) << c.text;
}

TEST(VBScriptFormaterTest, NonAsciiTextKeepsOneClassPerByte) {
    CJxVBScriptFormater formater;
    // "é" is two bytes and "€" three; each byte takes its character's class.
    EXPECT_EQ(classLetters(formater.ColorizeUtf8("s = \"é€\" ' ü")), "..O.SSSSSSS.CCCC");
    EXPECT_EQ(classLetters(formater.ColorizeUtf8("é Dim")), "...KKK");
}

TEST(VBScriptFormaterTest, ColorizeOnWideTextGivesOneClassPerUnit) {
    CJxVBScriptFormater formater;
    std::u16string text = u"If x Then 'c";
    std::vector<std::uint16_t> classes(text.size(), 0xFFFF);
    formater.Colorize(text.data(), int(text.size()), classes.data());
    EXPECT_EQ(classLetters(classes), "KK...KKKK.CC");
}

TEST(VBScriptFormaterTest, WordsOfMaxLengthAreNotLookedUp) {
    CJxVBScriptFormater formater;
    std::string longWord = "DIM" + std::string(CJxGenericFormater::kMaxWord - 3, 'x');
    auto classes = formater.ColorizeUtf8(longWord);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), 0), long(longWord.size()));
    std::string shortWord(CJxGenericFormater::kMaxWord - 1, 'x');
    formater.AddWord(shortWord, jxcUser);
    EXPECT_EQ(formater.ColorizeUtf8(shortWord).front(), jxcUser);
}

TEST(VBScriptFormaterTest, ColorizeWordsOnlyFillsPlainIdentifiers) {
    CJxVBScriptFormater formater;
    std::u16string text = u"Dim Len 'Left";
    std::vector<std::uint16_t> classes(text.size(), 0);
    classes[0] = jxcUser; // already coloured: left alone
    formater.ColorizeWords(text.data(), int(text.size()), classes.data());
    EXPECT_EQ(classes[1], 0);
    EXPECT_EQ(classes[4], jxcFunction);
    EXPECT_EQ(classes[6], jxcFunction);
    EXPECT_EQ(classes[9], jxcFunction); // no comment knowledge here: the caller decides
}

TEST(VBScriptFormaterTest, LookupAndWordTables) {
    CJxVBScriptFormater formater;
    EXPECT_EQ(formater.LookupWord(u"ELSEIF"), jxcKeyword);
    EXPECT_EQ(formater.LookupWord(u"VBOKONLY"), jxcConstant);
    EXPECT_EQ(formater.LookupWord(u"XOR"), jxcOperator);
    EXPECT_EQ(formater.LookupWord(u"STRING"), jxcFunction);
    EXPECT_EQ(formater.LookupWord(u"NOSUCH"), 0);
    std::vector<std::string> names;
    formater.GetWordList(names);
    ASSERT_EQ(names.size(), 90u);
    EXPECT_EQ(names.front(), "Abs");
    EXPECT_EQ(names[13], "CreateObject");
    EXPECT_EQ(names.back(), "Year");
    for (const std::string& name : names) {
        std::string info = formater.GetQuickInfo(name);
        std::string upperInfo, upperName;
        for (char c : info)
            upperInfo += char(std::toupper(static_cast<unsigned char>(c)));
        for (char c : name)
            upperName += char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upperInfo.find(upperName), std::string::npos) << name << ": " << info;
    }
}

TEST(VBScriptFormaterTest, QuickInfoIgnoresCase) {
    CJxVBScriptFormater formater;
    EXPECT_EQ(formater.GetQuickInfo("asc"), "Function Asc(String As String) As Integer");
    EXPECT_EQ(formater.GetQuickInfo("NOW"), "Function Now()");
    EXPECT_EQ(formater.GetQuickInfo("Split"),
              "Split(Expression[, Delimiter As String [, Count As Number[, Compare As "
              "Number]]])");
    EXPECT_EQ(formater.GetQuickInfo("ScriptEngineBuildVersion"),
              "Function ScriptEngineBuildVersion As Number");
    EXPECT_EQ(formater.GetQuickInfo("Unknown"), "");
}

TEST(VBScriptFormaterTest, CorrectCase) {
    struct Case {
        const char* word;
        std::uint16_t cls;
        const char* corrected;
        bool changed;
    };
    const Case cases[] = {
        {"DIM", jxcKeyword, "Dim", true},        {"dim", jxcKeyword, "Dim", true},
        {"Dim", jxcKeyword, "Dim", false},       {"elseif", jxcKeyword, "Elseif", true},
        {"and", jxcOperator, "And", true},       {"true", jxcConstant, "True", true},
        {"vbcrlf", jxcConstant, "vbCrlf", true}, {"VBCRLF", jxcConstant, "Vbcrlf", true},
        {"VbCrLf", jxcConstant, "Vbcrlf", true}, {"vb", jxcConstant, "Vb", true},
        {"LEFT", jxcFunction, "LEFT", false},    {"xyz", jxcPlain, "xyz", false},
    };
    CJxVBScriptFormater formater;
    for (const Case& c : cases) {
        std::string word = c.word;
        EXPECT_EQ(formater.CorrectCase(word, c.cls), c.changed) << c.word;
        EXPECT_EQ(word, c.corrected) << c.word;
    }
}

TEST(VBScriptFormaterTest, TypeNames) {
    struct Case {
        VARTYPE type;
        const char* name;
    };
    const Case cases[] = {
        {VT_I2, "Integer"},         {VT_UINT, "Integer"},    {VT_I4, "Long"},
        {VT_UI4, "Long"},           {VT_R4, "Single"},       {VT_R8, "Double"},
        {VT_CY, "Currency"},        {VT_BSTR, "String"},     {VT_LPSTR, "String"},
        {VT_BOOL, "Boolean"},       {VT_UI1, "Boolean"},     {VT_I1, "Boolean"},
        {VT_VARIANT, "Variant"},    {VT_DISPATCH, "Object"}, {VT_UNKNOWN, "Object"},
        {VT_USERDEFINED, "Object"}, {VT_DATE, "Unknown"},    {VT_I8, "Unknown"},
    };
    CJxVBScriptFormater formater;
    for (const Case& c : cases)
        EXPECT_EQ(formater.TypeName(c.type, GUID_NULL), c.name) << c.type;

    const GUID known{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID unknown{0x12345679, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    com::RegisterInterfaceName(known, "IGridSheet");
    EXPECT_EQ(formater.TypeName(VT_DISPATCH, known), "IGridSheet");
    EXPECT_EQ(formater.TypeName(VT_DISPATCH, unknown), "Object");
    EXPECT_EQ(formater.TypeName(VT_BSTR, known), "String");
}

TEST(VBScriptFormaterTest, ProcedureTexts) {
    CJxVBScriptFormater formater;
    EXPECT_EQ(formater.FormatProcedureHeader("Main", "", VT_EMPTY, GUID_NULL), "Sub Main()");
    EXPECT_EQ(formater.FormatProcedureHeader("Go", "a, b", VT_VOID, GUID_NULL), "Sub Go(a, b)");
    EXPECT_EQ(formater.FormatProcedureHeader("Sum", "a", VT_I4, GUID_NULL), "Function Sum(a) Long");
    EXPECT_EQ(formater.FormatEventProcedureHeader("App", "Timer", "", VT_EMPTY), "Sub App_Timer()");
    EXPECT_EQ(formater.FormatEventProcedureHeader("App", "Ask", "q", VT_BOOL),
              "Function App_Ask(q)");
    EXPECT_EQ(formater.FormatProcedureFooter("Main", "", VT_VOID), "End Sub");
    EXPECT_EQ(formater.FormatProcedureFooter("Sum", "", VT_R8), "End Function");
    EXPECT_EQ(formater.FormatDeclaration("n", "", VT_I2, GUID_NULL), "n As Integer");
    EXPECT_EQ(formater.FormatDeclaration("m", "3, 4", VT_R8, GUID_NULL), "m(3, 4) As Double");
}

TEST(VBScriptFormaterTest, Parameters) {
    struct Case {
        VARTYPE type;
        bool byValue, optional, typed;
        const char* text;
    };
    const Case cases[] = {
        {VT_I4, false, false, false, "count"},
        {VT_I4, true, false, false, "ByVal count"},
        {VT_VARIANT, false, true, false, "Optional count"},
        {VT_I4, false, true, false, "count"}, // only a Variant is written Optional
        {VT_BSTR, true, false, true, "ByVal count As String"},
        {VT_VARIANT, true, true, true, "ByVal Optional count As Variant"},
    };
    CJxVBScriptFormater formater;
    for (const Case& c : cases)
        EXPECT_EQ(
            formater.FormatParameter("count", c.type, c.byValue, c.optional, c.typed, GUID_NULL),
            c.text);
    formater.SetAlwaysTyped(true);
    EXPECT_EQ(formater.FormatParameter("n", VT_R4, false, false, false, GUID_NULL), "n As Single");
}

TEST(VBScriptFormaterTest, TemplatesNeverReadPastTheirArguments) {
    EXPECT_EQ(CJxGenericFormater::FillTemplate("%s %d %s %s %%", {"a", "b"}), "a %d b  %");
}

TEST(VBScriptFormaterTest, ParseExpression) {
    struct Case {
        const char* line;
        int position; // -1: the end
        bool found;
        const char* object;
        int objectStart;
        const char* member;
        int memberStart;
    };
    const Case cases[] = {
        {"Set x = App.Documents(1).Na", -1, true, "App.Documents", 8, "Na", 25},
        {"Set x = App.Documents(1).Name", 26, true, "App.Documents", 8, "Name", 25},
        {"x = App.", -1, true, "App", 4, "", -1},
        {"MsgBox(App.Na", -1, true, "App", 7, "Na", 11},
        {"Grid.Cells(\"a)b\", 2).Va", -1, true, "Grid.Cells", 0, "Va", 21},
        {"x = a(1)).b", -1, true, "", 0, "b", 10},
        {"x = (1.b", -1, true, "1", 5, "b", 7},
        {"x = 1)).b", -1, true, "", 0, "b", 8},
        {"x = 1 ' App.Na", -1, false, "", -1, "", -1},
        {"", 0, false, "", -1, "", -1},
        {"x = \"é\" & Trim", -1, true, "", -1, "Trim", 11},
    };
    CJxVBScriptFormater formater;
    for (const Case& c : cases) {
        CJxExpression e;
        int pos = c.position < 0 ? int(std::string_view(c.line).size()) : c.position;
        EXPECT_EQ(formater.ParseExpression(c.line, pos, e), c.found) << c.line;
        EXPECT_EQ(e.object, c.object) << c.line;
        EXPECT_EQ(e.objectStart, c.objectStart) << c.line;
        EXPECT_EQ(e.member, c.member) << c.line;
        EXPECT_EQ(e.memberStart, c.memberStart) << c.line;
        EXPECT_EQ(e.reserved, -1);
    }
}

// A small C-like language built on the generic formatter: block comments, an escape
// character, two line comments, and extra identifier characters.
TEST(GenericFormaterTest, BlockCommentsEscapesAndCaseSensitivity) {
    CJxGenericFormater f;
    f.SetCaseSensitive(true);
    f.SetLineComment("//");
    f.SetLineComment2("#");
    f.SetBlockComment("/*", "*/");
    f.SetStringDelimiters(u"\"'");
    f.SetEscapeCharacter(u'\\');
    f.SetOperators(u"+=;");
    f.SetIdentifierCharacters(u"$");
    f.AddWord("if", jxcKeyword);
    f.AddWord("$x", jxcUser);
    EXPECT_EQ(classLetters(f.ColorizeUtf8("if IF")), "KK...");
    EXPECT_EQ(classLetters(f.ColorizeUtf8("a /* b */ c")), "..CCCCCCC..");
    EXPECT_EQ(classLetters(f.ColorizeUtf8("/* open")), "CCCCCCC");
    EXPECT_EQ(classLetters(f.ColorizeUtf8("\"a\\\"b\";")), "SSSSSSO");
    EXPECT_EQ(classLetters(f.ColorizeUtf8("'q' # x")), "SSS.CCC");
    EXPECT_EQ(f.ColorizeUtf8("$x")[0], jxcUser);

    std::u16string text = u"/* a */ // /* no\r\n\"*/\" */";
    std::vector<CJxBlockComment> records;
    f.ScanBlockComments(text.data(), int(text.size()), records);
    const std::vector<CJxBlockComment> expected = {
        {0, 2, true, 0}, {5, 2, false, 0}, {23, 2, false, 0}};
    EXPECT_EQ(records, expected);

    CJxVBScriptFormater vb;
    records.clear();
    vb.ScanBlockComments(text.data(), int(text.size()), records);
    EXPECT_TRUE(records.empty());
}

// A language hook sees every pass start and end, and takes tokens only while enabled.
class HookFormater : public CJxGenericFormater {
public:
    int starts = 0, finishes = 0;
    bool LanguageHook(const char16_t* text, int length, std::uint16_t*, bool atLineStart, int start,
                      int& position, std::uint16_t& cls, int&) override {
        if (text == nullptr) {
            (atLineStart ? starts : finishes)++;
            return false;
        }
        if (text[start] != '@') return false;
        position = std::min(length, start + 2);
        cls = jxcPreprocessor;
        return true;
    }
};

TEST(GenericFormaterTest, LanguageHookTakesTokensOnlyWhenEnabled) {
    HookFormater f;
    f.SetOperators(u"@");
    EXPECT_EQ(classLetters(f.ColorizeUtf8("@ab")), "O..");
    f.SetHookEnabled(true);
    EXPECT_EQ(f.ColorizeUtf8("@ab"),
              (std::vector<std::uint16_t>{jxcPreprocessor, jxcPreprocessor, 0}));
    EXPECT_EQ(f.starts, 2);
    EXPECT_EQ(f.finishes, 2);
}

TEST(GenericFormaterTest, CreatedByClassName) {
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CJxVBScriptFormater"));
    auto* formater = dynamic_cast<CJxFormater*>(made.get());
    ASSERT_NE(formater, nullptr);
    EXPECT_FALSE(formater->IsCaseSensitive());
    EXPECT_EQ(formater->GetLineComment(), "'");
    EXPECT_EQ(formater->GetLineComment2(), "REM");
    EXPECT_EQ(formater->GetBlockCommentStart(), "");
    EXPECT_TRUE(formater->IsKindOf(RUNTIME_CLASS(CJxGenericFormater)));
}

} // namespace
