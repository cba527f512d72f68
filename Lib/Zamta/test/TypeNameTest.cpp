/*
 * Checks the names TypeNameOf gives to static and runtime types, and that RaiseAccessFault ends
 * the process with SIGSEGV.
 */
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/TypeName.h"

#include <gtest/gtest.h>

namespace {
class Widget
{
public:
    // A virtual member makes typeid(w) below yield the object's real type, Gadget.
    virtual ~Widget() = default;
};
class Gadget : public Widget
{
};
struct Plain
{
};
}  // namespace

TEST(TypeName, ClassAndStructNames)
{
    EXPECT_STREQ("class (anonymous namespace)::Widget", TypeNameOf<Widget>());
    Gadget g;
    Widget& w = g;
    EXPECT_STREQ("class (anonymous namespace)::Gadget", TypeNameOf(typeid(w)));
    // Registered before the lookup, which then says "struct".
    RegisterStructTypeName(typeid(Plain));
    EXPECT_STREQ("struct (anonymous namespace)::Plain", TypeNameOf<Plain>());
    EXPECT_EQ(TypeNameOf<Widget>(), TypeNameOf<Widget>());  // cached
}

TEST(FatalDeathTest, RaiseAccessFaultEndsWithSegv)
{
    EXPECT_EXIT(RaiseAccessFault(), ::testing::KilledBySignal(SIGSEGV), "");
}
