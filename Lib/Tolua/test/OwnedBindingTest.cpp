// Generated bindings of objects a script owns (destroyed by the collector), of texts a structure
// owns, and of preconditions that refuse with their own reason.
#include <gtest/gtest.h>

#include "OwnedSamples.h"
#include "ToluaTestSupport.h"

int tolua_SampleOwned_open(lua_State* tolua_S);
int tolua_SampleOwned_close(lua_State* tolua_S);

namespace {

struct OwnedBindings : ::testing::Test
{
    void SetUp() override
    {
        SampleWatcher::alive = 0;
        EXPECT_EQ(tolua_SampleOwned_open(s.L), 1);
    }
    ToluaState s;
};

TEST_F(OwnedBindings, TheCollectorRunsTheDestructorOfObjectsTheScriptOwns)
{
    ASSERT_EQ(s.Run("local a = SampleWatcher:new(1); local b = SampleWatcher:new(); KEPT = SampleWatcher:new(7)"), 0)
        << s.error;
    EXPECT_EQ(SampleWatcher::alive, 3);
    ASSERT_EQ(s.Run("collectgarbage()"), 0) << s.error;
    EXPECT_EQ(SampleWatcher::alive, 1);
    EXPECT_EQ(s.Eval("KEPT:id()"), "7");
    ASSERT_EQ(s.Run("KEPT = nil; collectgarbage()"), 0) << s.error;
    EXPECT_EQ(SampleWatcher::alive, 0);
}

TEST_F(OwnedBindings, OwnedTextFieldsHoldCopiesAndReplaceThem)
{
    ASSERT_EQ(s.Run("L = newSampleLabel(); L.name = 'first'; L.name = 'sécond'; L.note = 12; L.weight = 3"), 0)
        << s.error;
    EXPECT_EQ(s.Eval("L.name"), "sécond");
    EXPECT_EQ(s.Eval("L.note"), "12") << "a number is stored as its text";
    ASSERT_EQ(s.Run("L.note = nil"), 0) << s.error;
    EXPECT_EQ(s.Eval("L.note"), "nil");
    EXPECT_EQ(s.Run("L.name = {}"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "invalid type in variable assignment. in func toluaI_set_SampleOwned_SampleLabel_name\n"
                       "     value is 'table'; 'string' expected.\n");
    EXPECT_EQ(s.Eval("L.name"), "sécond") << "a refused assignment keeps the text";
    // The structure's delete frees the node and the texts it owns.
    ASSERT_EQ(s.Run("deleteSampleLabel(L)"), 0) << s.error;
}

TEST_F(OwnedBindings, APreconditionRefusesWithItsReason)
{
    EXPECT_EQ(s.Eval("SampleSquare(4)"), "16");
    EXPECT_EQ(s.Run("SampleSquare(-4)"), LUA_ERRRUN);
    EXPECT_EQ(s.error, "a positive number is needed in function 'SampleSquare' in func toluaI_SampleOwned_SampleSquare00");
}

}  // namespace
