// The text parser and the module model: which lines are headers and end lines, how a text is
// cut into objects and procedures (with My_Long_Name truncation, header and footer forms,
// declarations gathered from anywhere, duplicates kept), joined back, and found again.
#include "script/host/CJxModuleArray.h"
#include "script/host/CJxTextParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextParser, HeaderLines) {
    struct Case {
        const char* line;
        bool header;
        const char* object;
        const char* procedure;
        bool function;
    };
    const Case cases[] = {
        {"Sub Main\r\n", true, "", "Main", false},
        {"  sub\tMain()\r\n", true, "", "Main", false},
        {"Function Calc(nCol, nRow)\r\n", true, "", "Calc", true},
        {"Sub Grid_Click()\r\n", true, "Grid", "Click", false},
        {"Sub My_Long_Name\r\n", true, "My", "Long", false},
        {"FUNCTION F_1x(a)\r\n", true, "F", "1x", true},
        {"Sub App_Exit 'comment\r\n", true, "App", "Exit", false},
        {"Sub X_(a)\r\n", false, "", "", false},
        {"Sub 1abc\r\n", false, "", "", false},
        {"Subroutine\r\n", false, "", "", false},
        {"Sub\r\n", false, "", "", false},
        {"Private Sub A\r\n", false, "", "", false},
        {"Public Function B\r\n", false, "", "", false},
        {"Property Get C\r\n", false, "", "", false},
        {"' Sub Main\r\n", false, "", "", false},
    };
    CJxVBScriptTextParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string object = "x", procedure = "y";
        bool function = !c.function;
        EXPECT_EQ(parser.ParseProcedureHeader(c.line, object, procedure, &function), c.header);
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(procedure, c.procedure);
        if (c.header) {
            EXPECT_EQ(function, c.function);
        }
    }
}

TEST(TextParser, EndLines) {
    struct Case {
        const char* line;
        bool function;
        bool end;
    };
    const Case cases[] = {
        {"End Sub\r\n", false, true},        {"  end \t sub\r\n", false, true},
        {"End Sub ' done\r\n", false, true}, {"End Sub", false, true},
        {"End Subx\r\n", false, false},      {"EndSub\r\n", false, false},
        {"End Function\r\n", false, false},  {"End Function\r\n", true, true},
        {"End Sub\r\n", true, false},        {"x = 1 ' End Sub\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CJxVBScriptTextParser::IsEndLine(c.line, c.function), c.end);
    }
    CJxVBScriptTextParser parser;
    EXPECT_EQ(parser.GetFooterText(true), "End Function");
    EXPECT_EQ(parser.GetFooterText(false), "End Sub");
}

struct Piece {
    std::string object, procedure, header, body, footer;
    bool operator==(const Piece&) const = default;
};

std::vector<Piece> piecesOf(const CJxModuleArray& model) {
    std::vector<Piece> out;
    for (const CJxModuleObject& o : model.objects)
        for (const CJxModuleProcedure& p : o.procedures)
            out.push_back({o.name, p.name, p.header, p.body, p.footer});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "{" << p.object << "/" << p.procedure << " [" << p.header << "][" << p.body << "]["
              << p.footer << "]}";
}

TEST(ModuleModel, CuttingTextsIntoObjectsAndProcedures) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"a Sub with a tab body",
         "Sub Main\r\n\tx = 1\r\nEnd Sub\r\n",
         {{"(General)", "Main", "Sub Main\r\n", "\tx = 1\r\n", "End Sub\r\n\r\n"}}},
        {"an event procedure and a truncated name",
         "Sub Grid_Click()\r\nEnd Sub\r\nSub My_Long_Name\r\nEnd Sub\r\n",
         {{"Grid", "Click", "Sub Grid_Click()\r\n", "", "End Sub\r\n\r\n"},
          {"My", "Long", "Sub My_Long_Name\r\n", "", "End Sub\r\n\r\n"}}},
        {"a header ending in an underscore is a declaration",
         "Sub X_(a)\r\n",
         {{"(General)", "(Declarations)", "", "Sub X_(a)\r\n", ""}}},
        {"a missing end line gets its footer",
         "Sub A\r\n  x\r\n",
         {{"(General)", "A", "Sub A\r\n", "  x\r\n", "End Sub\r\n\r\n"}}},
        {"a lower-case end line without line end is kept as written",
         "Function F\r\n  F = 1\r\nend function",
         {{"(General)", "F", "Function F\r\n", "  F = 1\r\n", "end function\r\n\r\n"}}},
        {"End Sub does not close a Function",
         "Function F\r\nEnd Sub\r\nEnd Function\r\n",
         {{"(General)", "F", "Function F\r\n", "End Sub\r\n", "End Function\r\n\r\n"}}},
        {"lines between procedures move to the declarations in text order",
         "' top\r\nSub B\r\nEnd Sub\r\n\r\nDim x\r\nSub A\r\nEnd Sub\r\n\r\n\r\n' tail",
         {{"(General)", "(Declarations)", "", "' top\r\nDim x\r\n' tail\r\n", ""},
          {"(General)", "A", "Sub A\r\n", "", "End Sub\r\n\r\n"},
          {"(General)", "B", "Sub B\r\n", "", "End Sub\r\n\r\n"}}},
        {"line feeds become CR LF",
         "Sub Main\n\tx = 1\nEnd Sub\n",
         {{"(General)", "Main", "Sub Main\r\n", "\tx = 1\r\n", "End Sub\r\n\r\n"}}},
        {"an empty text", "", {{"(General)", "(Declarations)", "", "\r\n", ""}}},
        {"a class keeps its own procedures",
         "Class Counter\r\n  Sub Add\r\n  End Sub\r\nend class\r\nSub Main\r\nEnd Sub\r\n",
         {{"(General)", "(Declarations)", "",
           "Class Counter\r\n  Sub Add\r\n  End Sub\r\nend class\r\n", ""},
          {"(General)", "Main", "Sub Main\r\n", "", "End Sub\r\n\r\n"}}},
        {"objects sort by name ignoring case",
         "Sub zeta_Go\r\nEnd Sub\r\nSub Alpha_Go\r\nEnd Sub\r\nSub Main\r\nEnd Sub\r\n",
         {{"(General)", "Main", "Sub Main\r\n", "", "End Sub\r\n\r\n"},
          {"Alpha", "Go", "Sub Alpha_Go\r\n", "", "End Sub\r\n\r\n"},
          {"zeta", "Go", "Sub zeta_Go\r\n", "", "End Sub\r\n\r\n"}}},
    };
    CJxVBScriptTextParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJxModuleArray model;
        EXPECT_TRUE(model.ParseModuleText(c.text, parser));
        EXPECT_EQ(piecesOf(model), c.pieces);
        // Totals follow the texts.
        for (const CJxModuleObject& o : model.objects) {
            std::uint32_t body = 0, headerFooter = 0;
            for (const CJxModuleProcedure& p : o.procedures) {
                body += std::uint32_t(p.body.size());
                headerFooter += std::uint32_t(p.header.size() + p.footer.size());
            }
            EXPECT_EQ(o.bodyTotal, body);
            EXPECT_EQ(o.headerFooterTotal, headerFooter);
        }
    }
}

TEST(ModuleModel, ASecondProcedureOfTheSameNameIsKeptAndReported) {
    const std::string text = "Sub My_Long_Name\r\n\ta = 1\r\nEnd Sub\r\n"
                             "Sub My_Long_Other\r\n\tb = 2\r\nEnd Sub\r\n"
                             "Sub Main\r\nEnd Sub\r\nSub MAIN\r\n\tc = 3\r\nEnd Sub\r\n";
    CJxVBScriptTextParser parser;
    CJxModuleArray model;
    std::vector<CJxDuplicateProcedure> duplicates;
    model.ParseModuleText(text, parser, &duplicates);
    ASSERT_EQ(duplicates.size(), 2u);
    EXPECT_EQ(duplicates[0].object, "My");
    EXPECT_EQ(duplicates[0].keptAs, "Long (2)");
    EXPECT_EQ(duplicates[0].message, "Duplicate procedure My_Long kept as Long (2).");
    EXPECT_EQ(duplicates[1].message, "Duplicate procedure MAIN kept as MAIN (2).");
    // No line of the text is lost.
    const std::string back = model.GetText();
    for (const char* line : {"\ta = 1", "\tb = 2", "\tc = 3", "Sub My_Long_Other", "Sub MAIN"})
        EXPECT_NE(back.find(line), std::string::npos) << line;
}

TEST(ModuleModel, TextToModelToTextIsAFixedPoint) {
    const std::string text = "Option Explicit\r\nDim total\r\n"
                             "Sub App_Exit()\r\n\tMsgBox \"bye\"\r\nEnd Sub\r\n\r\n\r\n"
                             "Function Formula(nCol, nRow)\r\n\tFormula = nCol + nRow\r\n"
                             "End Function\r\n"
                             "Sub Main\n\ttotal = 0\nend sub";
    CJxVBScriptTextParser parser;
    CJxModuleArray first;
    first.ParseModuleText(text, parser);
    const std::string sorted = first.GetText();
    EXPECT_EQ(sorted, "Option Explicit\r\nDim total\r\n"
                      "Function Formula(nCol, nRow)\r\n\tFormula = nCol + nRow\r\n"
                      "End Function\r\n\r\n"
                      "Sub Main\r\n\ttotal = 0\r\nend sub\r\n\r\n"
                      "Sub App_Exit()\r\n\tMsgBox \"bye\"\r\nEnd Sub\r\n\r\n");
    CJxModuleArray second;
    second.ParseModuleText(sorted, parser);
    EXPECT_EQ(piecesOf(second), piecesOf(first));
    EXPECT_EQ(second.GetText(), sorted);
}

TEST(ModuleModel, FindProcedureGivesOffsetsAndInsertsInOrder) {
    CJxVBScriptTextParser parser;
    CJxModuleArray model;
    model.ParseModuleText("Sub A\r\nEnd Sub\r\nSub Grid_Click\r\n\tx\r\nEnd Sub\r\n", parser);
    // (General): A = "Sub A\r\n" + "End Sub\r\n\r\n" = 18 bytes.
    CJxModuleObject* object = nullptr;
    CJxModuleProcedure* procedure = nullptr;
    std::uint32_t objectOffset = 99, procedureOffset = 99;
    EXPECT_TRUE(model.FindProcedure(false, false, "grid", "CLICK", &object, &procedure,
                                    &objectOffset, &procedureOffset));
    EXPECT_EQ(object->name, "Grid");
    EXPECT_EQ(objectOffset, 18u);
    EXPECT_EQ(procedureOffset, 0u);
    EXPECT_EQ(model.GetText().substr(objectOffset, 15), "Sub Grid_Click\r");

    EXPECT_FALSE(model.FindProcedure(false, false, "Grid", "DblClick", &object, &procedure,
                                     &objectOffset, &procedureOffset));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(model.objects.size(), 2u);
    EXPECT_FALSE(model.FindProcedure(true, false, "Grid", "Begin", &object, &procedure,
                                     &objectOffset, &procedureOffset));
    EXPECT_EQ(model.objects[1].procedures.front().name, "Begin");
    EXPECT_FALSE(model.AddProcedure("GRID", "click", "Sub X\r\n", "", "End Sub\r\n"));
    EXPECT_TRUE(model.AddProcedure("App", "Exit", "Sub App_Exit\r\n", "", "End Sub\r\n"));
    EXPECT_EQ(model.objects[1].name, "App");
    EXPECT_EQ(model.objects[1].procedures[0].footer, "End Sub\r\n\r\n");
}

TEST(ModuleModel, BreakpointPositionsAreModuleOffsets) {
    CJxVBScriptTextParser parser;
    CJxModuleArray model;
    model.ParseModuleText("Sub A\r\n\tx\r\nEnd Sub\r\nSub B\r\n\ty\r\nEnd Sub\r\n", parser);
    model.objects[0].procedures[0].marks.push_back({1, 7, 1});
    model.objects[0].procedures[1].marks.push_back({1, 7, 1});
    model.objects[0].procedures[1].marks.push_back({0, 0, 0}); // not set
    std::vector<std::uint32_t> positions{42};
    model.GetBreakpointPositions(positions);
    const std::uint32_t first = model.objects[0].procedures[0].TextLength();
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{7, first + 7}));
    EXPECT_EQ(model.GetText().substr(positions[1], 2), "\ty");
}

} // namespace

#include "script/host/CqVanduScriptEngine.h"

namespace {

TEST(ModuleModel, TheJoinedTextOfAScriptWithAClassStillRuns) {
    const std::string text = "Class Counter\r\n"
                             "  Public Total\r\n"
                             "  Sub Add(n)\r\n"
                             "    Total = Total + n\r\n"
                             "  End Sub\r\n"
                             "End Class\r\n"
                             "Function Formula(a, b)\r\n"
                             "  Dim c: Set c = New Counter\r\n"
                             "  c.Add a: c.Add b\r\n"
                             "  Formula = c.Total\r\n"
                             "End Function\r\n";
    CJxVBScriptTextParser parser;
    CJxModuleArray model;
    model.ParseModuleText(text, parser);
    CqVanduScriptEngine engine(true, nullptr);
    ASSERT_EQ(engine.Create(nullptr, "Module", nullptr, false), S_OK);
    ASSERT_EQ(engine.ParseText(model.GetText(), nullptr, nullptr, false), S_OK);
    ASSERT_EQ(engine.Start(false), S_OK);
    com::Variant result;
    EXPECT_EQ(
        engine.CallFunctionWith(u"Formula", VT_VARIANT, &result, std::int32_t(2), std::int32_t(5)),
        S_OK);
    EXPECT_EQ(result.lVal, 7);
}

} // namespace
