// The automation argument helpers: defaults for missing and unconvertible arguments, the rule
// that a text must start with a digit to count as a number, and the document an argument names.
#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"

#include "app/automation_args.h"
#include "core/values/QRb.h"

#include <gtest/gtest.h>

using com::Variant;

TEST(AutomationArguments, ConversionsWithDefaults) {
    struct LongCase {
        Variant v;
        std::int32_t expected;
    };
    LongCase longs[] = {
        {Variant::fromUtf8("12"), 12},
        {Variant::fromUtf8("x"), -7},
        {Variant::fromUtf8("-3"), -7},
        {Variant::fromUtf8(""), -7},
        {Variant::missing(), -7},
        {Variant(std::int16_t(5)), 5},
        {Variant(std::int32_t(70000)), 70000},
        {Variant(2.5), 2}, // rounds to even
        {Variant(true), -1},
        {Variant::fromUtf8("12abc"), -7},
    };
    for (const LongCase& c : longs)
        EXPECT_EQ(VariantToLong(&c.v, -7), c.expected) << com::VarTypeName(c.v.vt);
    EXPECT_EQ(VariantToLong(nullptr, 4), 4);

    const Variant missing = Variant::missing(), yes = Variant(true), one = Variant(std::int32_t(1)),
                  word = Variant::fromUtf8("maybe");
    EXPECT_TRUE(VariantToBool(&missing, true));
    EXPECT_TRUE(VariantToBool(&yes, false));
    EXPECT_TRUE(VariantToBool(&one, false));
    EXPECT_FALSE(VariantToBool(&word, false)); // does not convert: the default

    std::string s;
    VariantToString(s, &missing, "dflt");
    EXPECT_EQ(s, "dflt");
    const Variant text = Variant::fromUtf8("Grüße"), number = Variant(std::int32_t(42));
    VariantToString(s, &text, "dflt");
    EXPECT_EQ(s, "Grüße");
    VariantToString(s, &number, nullptr);
    EXPECT_EQ(s, "42");

    const Variant null = Variant::null();
    EXPECT_TRUE(VariantIsMissing(&missing));
    EXPECT_TRUE(VariantIsMissing(&null));
    EXPECT_FALSE(VariantIsMissing(&number));
    EXPECT_EQ(VariantToQRb(&number).length(), 0);
}

TEST(AutomationArguments, DocumentNamedByAnArgument) {
    ScopedDocumentTypes types({{204, "Text", ".qvt", "text-x-generic"}});
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    CqVanduDocManager* mgr = CqVanduApp::GetDocManager();
    mgr->m_strDocType = "Text";
    mgr->m_bOpenHidden = true;
    mgr->OnFileNew();
    CDocument* hidden = mgr->m_pLastDocument;
    mgr->ResetRequest();
    mgr->m_strDocType = "Text";
    mgr->OnFileNew();
    CDocument* shown = mgr->m_pLastDocument;
    mgr->ResetRequest();
    ASSERT_TRUE(hidden && shown);
    const Variant zero(std::int32_t(0)), minusOne(std::int32_t(-1)), far(std::int32_t(9)),
        byName = Variant::fromUtf8("text2.qvt"), unknown = Variant::fromUtf8("Sales"),
        missing = Variant::missing();
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&zero), hidden); // hidden ones count
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&byName), shown);
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&unknown), nullptr); // not the active one
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&far), nullptr);
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&minusOne), h.app->GetActiveDocument());
    EXPECT_EQ(CqVanduApp::GetDocumentFromVariant(&missing), h.app->GetActiveDocument());
}
