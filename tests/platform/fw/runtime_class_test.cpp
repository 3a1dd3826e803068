// Run-time classes: names, schemas, creation by name, IsKindOf along the base chain, and the
// module each record belongs to.
#include "platform/fw/runtime_class.h"

#include "core/values/QRb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Shape : public CObject {
    KV_DECLARE_DYNCREATE(Shape)
};
class Circle : public Shape {
    KV_DECLARE_SERIAL(Circle)
};
class Abstract : public CObject {
    KV_DECLARE_DYNAMIC(Abstract)
};

} // namespace

KV_IMPLEMENT_DYNCREATE(Shape, CObject)
KV_IMPLEMENT_SERIAL(Circle, Shape, 3)
KV_IMPLEMENT_DYNAMIC(Abstract, CObject)

TEST(RuntimeClass, CreateByNameAndKinds) {
    const CRuntimeClass* circle = CRuntimeClass::FromName("Circle");
    ASSERT_EQ(circle, RUNTIME_CLASS(Circle));
    EXPECT_EQ(circle->m_wSchema, 3u);
    std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject("Circle"));
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(obj->IsSerializable());
    std::unique_ptr<CObject> shape(RUNTIME_CLASS(Shape)->CreateObject());
    ASSERT_TRUE(shape);
    EXPECT_FALSE(shape->IsKindOf(RUNTIME_CLASS(Circle)));
    EXPECT_FALSE(shape->IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(Abstract)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("circle"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject(nullptr), nullptr);
    std::string dump;
    obj->Dump(dump);
    EXPECT_EQ(dump, "Circle");

    // The value classes of the shared library are registered under their names.
    EXPECT_TRUE(QRb(1).IsKindOf(RUNTIME_CLASS(QRb))); // also keeps the library loaded
    const CRuntimeClass* qrb = CRuntimeClass::FromName("QRb");
    ASSERT_NE(qrb, nullptr);
    EXPECT_EQ(qrb->m_wSchema, 1u);
    std::unique_ptr<CObject> list(CRuntimeClass::CreateObject("QRbl"));
    EXPECT_TRUE(list);
}

TEST(RuntimeClass, ModulesHoldTheirRecords) {
    std::string own = runtime_classes::moduleOf(RUNTIME_CLASS(Circle));
    std::string lib = runtime_classes::moduleOf(CRuntimeClass::FromName("QRb"));
    EXPECT_FALSE(own.empty());
    EXPECT_NE(lib.find("libVanduLib"), std::string::npos);
    EXPECT_NE(own, lib);
    auto mine = runtime_classes::ofModule(own);
    EXPECT_NE(std::find(mine.begin(), mine.end(), RUNTIME_CLASS(Circle)), mine.end());
    EXPECT_EQ(std::find(mine.begin(), mine.end(), CRuntimeClass::FromName("QRb")), mine.end());
    auto derived = runtime_classes::derivedFrom(RUNTIME_CLASS(Shape));
    EXPECT_EQ(derived, (std::vector<const CRuntimeClass*>{RUNTIME_CLASS(Circle)}));
    auto mods = runtime_classes::modules();
    EXPECT_NE(std::find(mods.begin(), mods.end(), lib), mods.end());

    {
        static const CRuntimeClass temporary = {"Temporary", 8, 1, nullptr, nullptr};
        runtime_classes::Registrar reg(&temporary); // as a plug-in's records while it is loaded
        EXPECT_EQ(CRuntimeClass::FromName("Temporary"), &temporary);
    }
    EXPECT_EQ(CRuntimeClass::FromName("Temporary"), nullptr);
}
