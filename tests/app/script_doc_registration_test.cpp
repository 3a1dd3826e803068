// The program's Basic script, VBScript and text document types as the program registers them:
// File New makes each by its type name, and its saved file opens again through the document
// manager as the same document class with its text.
#include "tests/app/program_fixture.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "grid/CqVanduEditDoc.h"
#include "platform/desktop/shell_request.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_doc_registration.h"
#include "script/host/CJxModuleArray.h"

#include <QTabBar>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class ScriptDocRegistration : public ProgramTest<kScriptAndTextTypes> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    // Gives a new document the text `marker` (a statement for the scripts).
    static bool putText(CDocument* doc, const std::string& procedure, const std::string& marker) {
        if (auto* text = dynamic_cast<CqVanduEditDoc*>(doc)) {
            text->SetValue(marker);
            return true;
        }
        auto* script = dynamic_cast<CJxScriptDoc*>(doc);
        return script && script->GetView() &&
               script->GetView()->SetProcedureText(kGeneralObject, procedure, "\t" + marker,
                                                   nullptr, 0, false);
    }
    // The text a document shows, whatever its kind.
    static std::string shownText(CDocument* doc) {
        if (auto* text = dynamic_cast<CqVanduEditDoc*>(doc)) return text->GetValue();
        if (auto* script = dynamic_cast<CJxScriptDoc*>(doc))
            return script->GetView() ? script->GetView()->GetModuleText() : std::string();
        return {};
    }
};

struct Kind {
    const char* fileName;
    const char* typeName;
    const char* procedure; // the script procedure the text goes into
    bool (*isClass)(CDocument*);
};

template <class T> bool is(CDocument* doc) {
    return dynamic_cast<T*>(doc) != nullptr;
}

const Kind kKinds[] = {
    {"m.qvb", "Basic", "Main", &is<CqVanduScriptEditorDoc>},
    {"w.vbs", "VBScript", "VBS", &is<CqVanduVbsEditorDoc>},
    {"t.qvt", "Text", "", &is<CqVanduEditDoc>},
};

} // namespace

// Each type is made by File New, saved, closed and opened again through the document manager.
TEST_F(ScriptDocRegistration, FileNewByTypeNameAndFileOpenMakeEachDocumentClass) {
    for (const Kind& k : kKinds) {
        const std::string marker = std::string("x_") + k.typeName + " = 1";
        mgr->m_strDocType = k.typeName;
        mgr->OnFileNew();
        CDocument* made = mgr->m_pLastDocument;
        mgr->ResetRequest();
        ASSERT_TRUE(k.isClass(made)) << k.typeName;
        ASSERT_TRUE(putText(made, k.procedure, marker)) << k.typeName;
        ASSERT_TRUE(made->OnSaveDocument(path(k.fileName))) << k.typeName;
        made->OnCloseDocument();

        CDocument* opened = mgr->OpenDocumentFile(path(k.fileName));
        ASSERT_NE(opened, nullptr) << k.fileName;
        EXPECT_TRUE(k.isClass(opened)) << k.fileName;
        EXPECT_EQ(opened->GetDocTemplate()->GetDocString(CDocTemplate::docName), k.typeName);
        EXPECT_NE(shownText(opened).find(marker), std::string::npos) << shownText(opened);
        mgr->ResetRequest();
    }
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 3);
}

// Hide Window hides the active Basic script window and takes its tab away; Show Hidden brings
// both back. Other views (a text document) cannot be hidden so.
TEST_F(ScriptDocRegistration, HideWindowHidesABasicScriptWindowOnly) {
    CqVanduMainFrame* frame = h.Frame();
    auto hideEnabled = [&] {
        CCmdUI ui(ID_HIDE_WINDOW);
        ui.DoUpdate(frame, false);
        return ui.IsEnabled();
    };
    mgr->m_strDocType = "Text";
    mgr->OnFileNew();
    mgr->ResetRequest();
    h.RunIdle();
    EXPECT_FALSE(hideEnabled());

    mgr->m_strDocType = "Basic";
    mgr->OnFileNew();
    CDocument* script = mgr->m_pLastDocument;
    mgr->ResetRequest();
    h.RunIdle();
    ASSERT_TRUE(is<CqVanduScriptEditorDoc>(script));
    ASSERT_TRUE(hideEnabled());
    frame->TabClient().UpdateTabs();
    ASSERT_EQ(frame->TabClient().GetTabBar()->count(), 2);
    frame->OnCommand(ID_HIDE_WINDOW);
    h.RunIdle();
    EXPECT_FALSE(script->GetFirstView()->isVisible());
    frame->TabClient().UpdateTabs();
    EXPECT_EQ(frame->TabClient().GetTabBar()->count(), 1);
    EXPECT_FALSE(hideEnabled()); // the text window is the active one now

    frame->OnCommand(ID_SHOW_HIDDEN);
    h.RunIdle();
    EXPECT_TRUE(script->GetFirstView()->isVisible());
    frame->TabClient().UpdateTabs();
    EXPECT_EQ(frame->TabClient().GetTabBar()->count(), 2);
}

// A script run hidden is one no one sees: its boxes answer themselves instead of waiting for
// someone to click them, while the same script run in its window shows its box.
TEST_F(ScriptDocRegistration, AScriptRunHiddenDoesNotWaitOnItsBoxes) {
    QTemporaryDir dir;
    const std::string hidden = dir.path().toStdString() + "/hidden.vbs";
    const std::string shown = dir.path().toStdString() + "/shown.vbs";
    std::ofstream(hidden) << "MsgBox \"from the hidden script\"\r\n";
    std::ofstream(shown) << "MsgBox \"from the shown script\"\r\n";
    h.RunIdle();
    h.boxes.clear();
    h.app->QueueShellRequest({desktop::ShellVerb::RunHidden, hidden});
    h.RunIdle();
    EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
    h.app->QueueShellRequest({desktop::ShellVerb::Run, shown});
    h.RunIdle();
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0], "from the shown script");
}
