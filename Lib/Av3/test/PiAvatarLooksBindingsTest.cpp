// The looks package on the real engine over an avatar's looks face: two results for the named
// weights, the optional shade colour, a change request filled and started from a script.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Av3PlainAvatar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AvatarLooksBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        avatar = std::make_unique<Av3PlainAvatar>();
        avatar->operateAs(2);
        system->setGlobalUserType("L", static_cast<PixAvatarLooks*>(&avatar->looks()), "PixAvatarLooks");
    }
    void TearDown() override
    {
        avatar.reset();
        SharedStatesFixture::TearDown();
    }
    std::unique_ptr<Av3PlainAvatar> avatar;
};

}  // namespace

TEST(AvatarLooksPackage, IsFiledAtLevelOne)
{
    ExpectPackageFiled("PiAvatarLooks", 1);
}

TEST_F(AvatarLooksBindings, ReadingTheLooks)
{
    EXPECT_EQ(Eval(system, "L:skeletonName()"), "ft0");
    RunOk(system, "W, N = L:siblingWeight('Heavy')");
    EXPECT_EQ(Eval(system, "W"), "0");  // no skin configuration here
    EXPECT_EQ(Eval(system, "N"), "Heavy");
    // The completed default skin b1825e is nearest shade 5; a colour given is used instead.
    EXPECT_EQ(Eval(system, "L:nearestSkinShade()"), "5");
    EXPECT_EQ(Eval(system, "L:nearestSkinShade(14598055)"), "1");  // 0xdebfa7
    const std::string shadeError =
        "error in function 'nearestSkinShade'. in func toluaI_PiAvatarLooks_PixAvatarLooks_nearestSkinShade00";
    for (const char* call : {"L:nearestSkinShade({})", "L:nearestSkinShade('pale')"})
        EXPECT_EQ(ErrorOf(system, call).rfind(shadeError, 0), 0u) << call << ": " << ErrorOf(system, call);
    // A caller keeping one result gets the weight.
    RunOk(system, "P = L:phenomorphWeight('Skin0Pheno3')");
    EXPECT_EQ(Eval(system, "P"), "0");
    RunOk(system, "P, Q = L:phenomorphWeight('Skin0Pheno3')");
    EXPECT_EQ(Eval(system, "Q"), "Skin0Pheno3");
    EXPECT_EQ(Eval(system, "L:looksAsXml()"), "nil");
}

TEST_F(AvatarLooksBindings, AChangeRequestFilledAndStartedFromAScript)
{
    RunOk(system, "R = L:newAvatarLooksChangeRequest(); L:setSkinShade(R, 3); L:setFactCode(R, 61); R:startRequest()");
    const auto deves = avatar->admin.decodedDeves();
    ASSERT_EQ(deves.size(), 1u);
    EXPECT_EQ(deves[0].code, 127u);
    EXPECT_EQ(deves[0].looks.factColorIndex, 3u);
    EXPECT_EQ(deves[0].looks.factCode, 61u);
    // The spa and the body focus take no request.
    EXPECT_NE(ErrorOf(system, "L:setSpaDoid(L:newAvatarLooksChangeRequest())"), "");
    EXPECT_NE(ErrorOf(system, "L:setBodyFocus(L:newAvatarLooksChangeRequest())"), "");
    RunOk(system, "L:setSpaDoid(77)");
    EXPECT_EQ(Eval(system, "L:spaDoid()"), "77");
}
