// CLSID text helpers against the process-local class registry.
#include "core/text/clsid_text.h"

#include "platform/com/class_registry.h"

#include <gtest/gtest.h>

TEST(ClsidText, TextProgIdAndRegistry) {
    const char* text = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    CLSID clsid = clsidfromstr(text);
    EXPECT_EQ(strfromclsid(clsid), text);
    EXPECT_EQ(clsidfromstr("{6b29fc40-ca47-1067-b31d-00dd010662da}"), clsid);
    EXPECT_EQ(clsidfromstr("{not a clsid}"), CLSID_NULL);
    EXPECT_EQ(clsidfromstr("Nobody.Registered"), CLSID_NULL);
    EXPECT_EQ(clsidfromstr(nullptr), CLSID_NULL);
    EXPECT_EQ(progidfromclsid(clsid), "");

    com::ClassRegistration reg;
    reg.clsid = clsid;
    reg.progId = "Kelvo.TestClass.1";
    reg.versionIndependentProgId = "Kelvo.TestClass";
    reg.create = [](REFIID, void**) { return E_NOTIMPL; };
    ASSERT_EQ(com::RegisterClassObject(reg), S_OK);
    EXPECT_EQ(clsidfromstr("kelvo.testclass"), clsid);
    EXPECT_EQ(progidfromclsid(clsid), "Kelvo.TestClass.1");
    com::RevokeClassObject(clsid);
}
