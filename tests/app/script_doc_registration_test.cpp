// The program's Basic script, VBScript and text document types as the program registers them:
// files open through the document manager as their own document classes with their text, and
// File New makes each by its type name.
#include "tests/app/app_harness.h"

#include "app/CqVanduDocManager.h"
#include "app/app_ids.h"
#include "grid/CqVanduEditDoc.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/docs/script_doc_registration.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class ScriptDocRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The text a document shows, whatever its kind.
    static std::string shownText(CDocument* doc) {
        if (auto* text = dynamic_cast<CqVanduEditDoc*>(doc)) return text->GetValue();
        if (auto* script = dynamic_cast<CJxScriptDoc*>(doc))
            return script->GetView() ? script->GetView()->GetModuleText() : std::string();
        return {};
    }

    struct Registered {
        Registered() { RegisterScriptAndTextDocumentTypes(); }
        ~Registered() {
            for (unsigned id : {IDR_BASICTYPE, IDR_VBSTYPE, IDR_TEXTTYPE})
                UnregisterDocumentType(id);
        }
    } registered; // before the harness, so that start-up makes the templates
    QTemporaryDir dir;
    AppHarness h;
    CqVanduDocManager* mgr = nullptr;
};

struct Kind {
    const char* fileName;
    const char* typeName;
    const char* content;
    bool (*isClass)(CDocument*);
};

template <class T> bool is(CDocument* doc) {
    return dynamic_cast<T*>(doc) != nullptr;
}

const Kind kKinds[] = {
    {"m.qvb", "Basic", "Sub Main\r\n  x = 1\r\nEnd Sub\r\n", &is<CqVanduScriptEditorDoc>},
    {"w.vbs", "VBScript", "y = 2\r\n", &is<CqVanduVbsEditorDoc>},
    {"t.qvt", "Text", "plain words\r\n", &is<CqVanduEditDoc>},
};

} // namespace

TEST_F(ScriptDocRegistration, FilesOpenAsTheirOwnDocumentClasses) {
    for (const Kind& k : kKinds) {
        CDocument* doc = mgr->OpenDocumentFile(file(k.fileName, k.content));
        ASSERT_NE(doc, nullptr) << k.fileName;
        EXPECT_TRUE(k.isClass(doc)) << k.fileName;
        EXPECT_EQ(doc->GetDocTemplate()->GetDocString(CDocTemplate::docName), k.typeName);
        const std::string firstLine = std::string(k.content).substr(0, 5);
        EXPECT_NE(shownText(doc).find(firstLine), std::string::npos) << k.fileName;
        mgr->ResetRequest();
    }
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 3);
}

TEST_F(ScriptDocRegistration, FileNewMakesEachTypeByName) {
    for (const Kind& k : kKinds) {
        mgr->m_strDocType = k.typeName;
        mgr->OnFileNew();
        EXPECT_TRUE(k.isClass(mgr->m_pLastDocument)) << k.typeName;
        mgr->ResetRequest();
    }
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 3);
}
