// The avatar's script functions on the real engine: an editable property read by its path.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Av3/Avatar3Edprops.h"

#include "Av3PlainAvatar.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a script system in which the global A is a fresh avatar.
class Av3FunctionsBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the script system it prepares is needed below to register
        // the avatar.
        SharedStatesFixture::SetUp();
        avatar = std::make_unique<Av3PlainAvatar>();
        avatar->operateAs(2);
        // The pointer is cast to the very class named in the string, so that the address and the
        // type name given to the script agree.
        system->setGlobalUserType("A", static_cast<PiWobAvatar*>(avatar->avatar), "PiWobAvatar");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the avatar goes while the script system still exists.
        avatar.reset();
        SharedStatesFixture::TearDown();
    }
    std::unique_ptr<Av3PlainAvatar> avatar;
};

}  // namespace

TEST(Av3FunctionsPackage, IsFiledAtLevelZero)
{
    const ScriptExtensionEntry* o = DefaultExtensionMan()->find(u"tolua_Av3Functions_open");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->level, 0);
}

TEST_F(Av3FunctionsBindings, AnEditablePropertyReadByItsPath)
{
    EdpropValue name;
    // The type is taken from the property's own descriptor, so the value matches what the setter
    // expects.
    name.type = Avatar3EdpropDescriptors()[Avatar3EdpropObjectName].type;
    name.string = StringIdToStringIdLeaky(GetStringId(u"Zed"));
    ASSERT_EQ(avatar->avatar->edprops().setEdpropValue(Avatar3EdpropObjectName, name), EdpropSetResultOk);
    EXPECT_EQ(Eval(system, "Av3EdpropValueAsScriptValue(A, 'objectName')"), "Zed");
    EXPECT_EQ(Eval(system, "Av3EdpropValueAsScriptValue(A, 'skeletonName')"), "ft0");
    // An unknown path gives nil rather than a script error.
    EXPECT_EQ(Eval(system, "Av3EdpropValueAsScriptValue(A, 'noSuchProperty')"), "nil");
}

TEST_F(Av3FunctionsBindings, AnItemActionOnACloneGoesToTheSourceOfTruth)
{
    RunOk(system, "A:onActivePobRequestsAction('putOn', {}, 6001)");
    // The clone sends one message with the verb and the item's id instead of acting itself.
    auto deves = avatar->admin.decodedDeves();
    ASSERT_EQ(deves.size(), 1u);
    EXPECT_EQ(deves[0].code, 102u);
    EXPECT_EQ(deves[0].activatablePob.poid, 6001u);
    EXPECT_EQ(std::u16string(deves[0].activatablePob.verb.verb.chars()), u"putOn");
    // Only a source of truth acts on the item's own form of the verb.
    RunOk(system, "A:onActivePobRequestsActionSobHack('putOn', nil, 6001)");
    // Still the one message from the first call, so the second added nothing.
    EXPECT_EQ(avatar->admin.decodedDeves().size(), 1u);
}
