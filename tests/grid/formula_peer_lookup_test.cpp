// How a grid finds its peer script in the running program (offscreen): the script of the same
// folder and base name, refused when only one of the two has a file or when it belongs to
// another grid, a new hidden one made when there is none, one from an untrusted folder opened
// only when the user trusts the folder, and the peer saved beside the grid on Save As (asking
// before it replaces another file).
#include "tests/app/program_fixture.h"
#include "tests/app/window_input.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduHistoryBar.h"
#include "app/app_ids.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/dialogs/script_edit_request.h"
#include "grid/grid_formula.h"
#include "grid/grid_registration.h"
#include "grid/peer_script_trust.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_doc_registration.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class FormulaPeerLookup : public ProgramTest<kAllTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        SetTrustQuestion([this](const std::string&, const std::string&) {
            ++trustAsked;
            return trustAnswer;
        });
        ForgetTrustAnswers();
    }
    void TearDown() override {
        SetTrustQuestion(nullptr);
        ForgetTrustAnswers();
    }
    CqVanduGridDoc* newGrid() { return dynamic_cast<CqVanduGridDoc*>(newDocument("QVG")); }
    CqVanduScriptEditorDoc* newScript() {
        return dynamic_cast<CqVanduScriptEditorDoc*>(newDocument("Basic"));
    }
    // A script file, written and closed again.
    void writeScript(const std::string& file) {
        CqVanduScriptEditorDoc* script = newScript();
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(script->OnSaveDocument(file));
        script->OnCloseDocument();
    }
    bool said(const std::string& text) const {
        const auto* page = h.Frame()->GetHistoryBar()->ResultsPage();
        for (int i = 0; i < page->GetLineCount(); ++i)
            if (page->GetLineText(i).toStdString() == text) return true;
        return std::find(h.boxes.begin(), h.boxes.end(), text) != h.boxes.end();
    }

    int trustAsked = 0;
    bool trustAnswer = false;
};

TEST_F(FormulaPeerLookup, AMissingPeerIsMadeHiddenOnceAndBoundBothWays) {
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
    EXPECT_EQ(grid->GetFormulaDocument(false), nullptr);
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetPathName(), path("sales.qvb"));
    EXPECT_FALSE(std::filesystem::exists(path("sales.qvb"))) << "made, not written";
    EXPECT_FALSE(script->GetFirstView() && script->GetFirstView()->isVisible()) << "hidden";
    EXPECT_EQ(script->GetPeerDocument(), grid);
    EXPECT_EQ(grid->GetFormulaDocument(true), script);
    EXPECT_EQ(grid->GetFormulaDocument(false), script);
    // Closing the script leaves the grid without formulas until it finds a script again.
    script->OnCloseDocument();
    EXPECT_EQ(grid->GetFormulaDocument(false), nullptr);
    EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
}

// Opening a grid's script redraws the open grid: results its formulas gave without the
// script are computed again.
TEST_F(FormulaPeerLookup, OpeningTheScriptOfAnOpenGridRedrawsTheGrid) {
    writeScript(path("sales.qvb"));
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
    grid->m_formulaResults.Store(0, 0, "#NAME?");
    auto* script = dynamic_cast<CqVanduScriptEditorDoc*>(mgr->OpenDocumentFile(path("sales.qvb")));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetPeerDocument(), grid);
    EXPECT_EQ(grid->m_formulaResults.Find(0, 0), nullptr);
}

TEST_F(FormulaPeerLookup, OnlyOneOfTheTwoWithAFileOrAScriptOfAnotherGridIsRefused) {
    // An untitled grid and a saved script of its name.
    CqVanduGridDoc* untitled = newGrid();
    ASSERT_NE(untitled, nullptr);
    CqVanduScriptEditorDoc* saved = newScript();
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->DoSave(path(untitled->GetTitle() + ".qvb")));
    EXPECT_EQ(untitled->GetFormulaDocument(true), nullptr);
    EXPECT_TRUE(
        said("Cannot activate Formulas.  One document has a filename, the other does not."));
    EXPECT_EQ(saved->GetPeerDocument(), nullptr);

    // A saved grid whose script is bound to another grid already.
    CqVanduGridDoc* grid = newGrid();
    ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
    CqVanduScriptEditorDoc* script = newScript();
    ASSERT_TRUE(script->DoSave(path("sales.qvb")));
    CqVanduGridDoc* other = newGrid();
    script->SetPeerDocument(other);
    EXPECT_EQ(grid->GetFormulaDocument(true), nullptr);
    EXPECT_TRUE(said("Error: " + path("sales.qvb") + " is already assigned as formula document."));
    script->ClearPeerDocument();
    EXPECT_EQ(grid->GetFormulaDocument(false), script);
}

TEST_F(FormulaPeerLookup, APeerScriptFileOpensOnlyFromAFolderTheUserTrusts) {
    writeScript(path("sales.qvb"));
    struct Case {
        bool trust;
        bool bound;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trust);
        ForgetTrustAnswers();
        trustAnswer = c.trust;
        trustAsked = 0;
        CqVanduGridDoc* grid = newGrid();
        ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
        EXPECT_EQ(trustAsked, 1);
        EXPECT_EQ(script != nullptr, c.bound);
        if (!c.bound) {
            EXPECT_TRUE(said("Ignoring Peer script in unsafe folder (" + path("sales.qvb") + ")."));
        }
        grid->OnCloseDocument();
    }
}

// Work no one watches (an outside call, a hidden script) cannot trust a folder for the user: the
// question answers No, the script is not opened and the folder stays untrusted.
TEST_F(FormulaPeerLookup, UnattendedWorkTrustsNoFolder) {
    writeScript(path("sales.qvb"));
    SetTrustQuestion(nullptr); // the program's own question, through the message box
    const std::vector<std::string> trusted = TrustedFolders();
    CqVanduGridDoc* grid = newGrid();
    ASSERT_TRUE(grid->DoSave(path("sales.qvg")));
    {
        fw::UnattendedScope unattended;
        EXPECT_EQ(grid->GetFormulaDocument(true), nullptr);
    }
    EXPECT_TRUE(said("Ignoring Peer script in unsafe folder (" + path("sales.qvb") + ")."));
    EXPECT_EQ(TrustedFolders(), trusted);
    grid->OnCloseDocument();
}

TEST_F(FormulaPeerLookup, SaveAsOverAnotherScriptFileAsksOnceAndNoDetachesThePeer) {
    writeScript(path("taken.qvb"));
    struct Case {
        int answer;
        bool detached;
    } cases[] = {{IDNO, true}, {IDYES, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CqVanduGridDoc* grid = newGrid();
        const std::string first = path("first" + std::to_string(c.answer) + ".qvg");
        ASSERT_TRUE(grid->DoSave(first));
        CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
        ASSERT_NE(script, nullptr);
        std::vector<std::string> asked;
        h.answer = [&](const fw::MessageBoxRequest& r) {
            asked.push_back(r.text);
            return c.answer;
        };
        ASSERT_TRUE(grid->DoSave(path("taken.qvg"))) << "the grid is saved either way";
        h.answer = nullptr;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Overwrite existing formula file (" + path("taken.qvb") + ")?");
        if (c.detached) {
            EXPECT_EQ(grid->GetFormulaDocument(false), nullptr);
            EXPECT_EQ(script->GetPeerDocument(), nullptr);
            EXPECT_EQ(grid->GetFormulaState(), kFormulasOff);
            EXPECT_NE(script->GetPathName(), path("taken.qvb"));
            script->OnCloseDocument();
        } else {
            EXPECT_EQ(grid->GetFormulaDocument(false), script);
            EXPECT_EQ(script->GetPathName(), path("taken.qvb"));
        }
        grid->OnCloseDocument();
    }
}

TEST_F(FormulaPeerLookup, ExpressionsOfAGridFromAnUntrustedFolderStayUnevaluated) {
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    grid->m_rblColumns.empty();
    grid->m_rblRows.empty();
    grid->m_rblColumns.append(QRb(colcode::Label, "A"));
    grid->m_rblRows.append(QRb(colcode::Formula, "1 + 2"));
    grid->NormaliseDimensions(false);
    grid->RefreshGrid(false, true, true, false);
    ASSERT_TRUE(grid->DoSave(path("calc.qvg")));
    CqVanduScriptEditorDoc* script = grid->GetFormulaDocument(true);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->Run(true, true, false));
    const auto shown = [grid] {
        grid->InvalidateGrid(false);
        return static_cast<std::string>(grid->GetCellValue(0, 0, true));
    };
    EXPECT_EQ(shown(), "...") << "expressions are off";
    h.app->m_bFormulaExpression = true;
    EXPECT_EQ(shown(), "...") << "the grid's folder is not trusted";
    trustAnswer = true;
    ASSERT_TRUE(PeerScriptTrusted(path("calc.qvg")));
    EXPECT_EQ(shown(), "3");
    EXPECT_EQ(grid->GetFormulaState(), kFormulasActive);
}

// A saved grid opened again (its formulas not started: Activate Automatically is off) shows its
// expressions as "..." rather than their source; adding an expression in a grid of a folder
// not trusted asks about the grid's expressions, naming the grid, not a script beside it.
TEST_F(FormulaPeerLookup, AReopenedGridShowsNoExpressionSourceAndTheQuestionNamesTheGrid) {
    h.app->m_bAutoRunGridScript = false;
    CqVanduGridDoc* grid = newGrid();
    ASSERT_NE(grid, nullptr);
    grid->m_rblColumns.empty();
    grid->m_rblRows.empty();
    grid->m_rblColumns.append(QRb(colcode::Label, "A"));
    grid->m_rblRows.append(QRb(colcode::Formula, "UCase(\"tea\")"));
    grid->m_rblRows.append(QRb(colcode::Label, "plain"));
    grid->NormaliseDimensions(false);
    grid->RefreshGrid(false, true, true, false);
    ASSERT_TRUE(grid->DoSave(path("calc.qvg")));
    // Closed as the user closes it, by File > Close on its window.
    auto* window = dynamic_cast<QMdiSubWindow*>(grid->GetFirstView()->GetParentFrame());
    ASSERT_NE(window, nullptr);
    h.Frame()->GetMDIClient()->setActiveSubWindow(window);
    QApplication::processEvents();
    QAction* close = input::MenuItem(h.Frame()->menuBar(), {"&File"}, ID_FILE_CLOSE_DOCUMENT);
    ASSERT_NE(close, nullptr);
    close->trigger();
    QApplication::processEvents();
    for (CDocument* doc : mgr->GetDocuments())
        ASSERT_NE(doc, grid) << "File > Close left the grid open";
    for (CDocument* doc : mgr->GetDocuments())
        doc->OnCloseDocument(); // the hidden peer script, which has no window to close

    auto* again = dynamic_cast<CqVanduGridDoc*>(mgr->OpenDocumentFile(path("calc.qvg")));
    ASSERT_NE(again, nullptr);
    h.RunIdle();
    EXPECT_NE(again->GetFormulaState(), kFormulasActive);
    again->InvalidateGrid(false);
    EXPECT_EQ(static_cast<std::string>(again->GetCellValue(0, 0, true)), "...");

    SetTrustQuestion(nullptr);
    h.answer = [](const fw::MessageBoxRequest&) { return IDNO; };
    const ScriptEditAsk previous = SetScriptEditAsk([](CqVanduScriptEditRequest& r, QWidget*) {
        r.body = "1 + 2";
        return true;
    });
    again->GotoCell(0, 1, false, false);
    h.boxes.clear();
    again->RouteCommand(formulacmd::Expression);
    SetScriptEditAsk(previous);
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_NE(h.boxes[0].find("The grid " + path("calc.qvg") + " has expressions"),
              std::string::npos)
        << h.boxes[0];
    EXPECT_EQ(h.boxes[0].find("script beside it"), std::string::npos) << h.boxes[0];
}

} // namespace
