// The document base inside the program's frame (offscreen): a document made by name takes it,
// the window geometry read and written back leaves the frame where it is, Visible hides and
// shows it, Close discards a modified document without a question, and the closed document's
// automation object answers as disconnected.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "app/CqVanduDocManager.h"
#include "grid/CqVanduDoc.h"
#include "platform/com/dispatch_object.h"
#include "platform/fw/view.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class FrameDoc : public CqVanduDoc {};

class DocumentFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
    }
    FrameDoc* NewDoc(const std::string& title) {
        mgr->m_strDocType = "Sheet";
        mgr->m_strDocTitle = title;
        mgr->OnFileNew();
        auto* doc = dynamic_cast<FrameDoc*>(mgr->m_pLastDocument);
        mgr->ResetRequest();
        return doc;
    }
    long Get(IDispatch* d, const char16_t* name) {
        com::Variant r;
        EXPECT_EQ(com::InvokeByName(d, name, DISPATCH_PROPERTYGET, {}, &r), S_OK);
        return r.convertedTo(VT_I4).lVal;
    }
    HRESULT Put(IDispatch* d, const char16_t* name, const com::Variant& v) {
        return com::InvokeByName(d, name, DISPATCH_PROPERTYPUT, {&v, 1}, nullptr);
    }

    struct Types {
        Types() {
            RegisterDocumentType({231, TestDocStrings("Sheet", ".qvs"), [] { return new FrameDoc; },
                                  [] { return new NoteView; }, "text-x-generic"});
        }
        ~Types() { UnregisterDocumentType(231); }
    } types;
    AppHarness h;
    CqVanduDocManager* mgr = nullptr;
};

} // namespace

TEST_F(DocumentFrame, ADocumentMadeByNameTakesItsBaseName) {
    FrameDoc* doc = NewDoc("/some/folder/Budget.qvs");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Budget");
    EXPECT_EQ(doc->GetDocName(), "Budget.QVS");
    EXPECT_NE(doc->GetDocFrame(), nullptr);
}

TEST_F(DocumentFrame, GeometryWrittenBackAsReadLeavesTheFrameAndVisibleHidesIt) {
    FrameDoc* doc = NewDoc("");
    ASSERT_NE(doc, nullptr);
    IDispatch* d = doc->GetIDispatch(false);
    doc->GetDocFrame()->showNormal();
    doc->GetDocFrame()->setGeometry(30, 40, 300, 200);
    const QRect before = doc->GetDocFrame()->geometry();
    for (const char16_t* member : {u"Left", u"Top", u"Width", u"Height"})
        EXPECT_EQ(Put(d, member, com::Variant(std::int32_t(Get(d, member)))), S_OK);
    EXPECT_EQ(doc->GetDocFrame()->geometry(), before);
    const long left = Get(d, u"Left");
    EXPECT_EQ(Put(d, u"Left", com::Variant(std::int32_t(left + 25))), S_OK);
    EXPECT_EQ(doc->GetDocFrame()->geometry().left(), before.left() + 25);
    EXPECT_EQ(doc->GetDocFrame()->geometry().width(), before.width());

    EXPECT_EQ(Put(d, u"Visible", com::Variant(false)), S_OK);
    EXPECT_FALSE(doc->GetDocFrame()->isVisible());
    EXPECT_EQ(Put(d, u"Visible", com::Variant(true)), S_OK);
    EXPECT_TRUE(doc->GetDocFrame()->isVisible());
}

// A script's Close of a modified document with a file discards the changes without asking; one
// without a file has nowhere to save them: the call fails and the document stays open.
TEST_F(DocumentFrame, CloseDiscardsAModifiedDocumentWithoutAskingAndCutsOffItsObject) {
    FrameDoc* doc = NewDoc("");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    com::ComPtr<IDispatch> held(doc->GetIDispatch(false));
    const size_t boxes = h.boxes.size();
    EXPECT_NE(com::InvokeByName(held.get(), u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 1) << "no file: the changes are kept";
    EXPECT_TRUE(doc->IsModified());

    doc->SetPathName(::testing::TempDir() + "kelvo_unsaved.qvs", false);
    EXPECT_EQ(com::InvokeByName(held.get(), u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(h.boxes.size(), boxes);
    EXPECT_EQ(mgr->GetOpenDocumentCount(), 0);
    com::Variant r;
    EXPECT_EQ(com::InvokeByName(held.get(), u"Name", DISPATCH_PROPERTYGET, {}, &r),
              RPC_E_DISCONNECTED);
}
