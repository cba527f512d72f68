// The pilot-information package on the real engine over an avatar's face: the looks it gives are
// the avatar's own. Only the logged-in user's avatar offers the face.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Av3PlainAvatar.h"
#include "Dira/PoxSubthobMan.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds one operating avatar, names it as the pilot in its own environment, and hands its pilot
// face to the script engine as the global P. Both info and P borrow from the avatar and hold only
// while it lives.
class PilotAvatarInfoBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        avatar = std::make_unique<Av3PlainAvatar>();
        avatar->operateAs(2);
        // Must come before getInterface, which gives null while the environment names no pilot or
        // a different one.
        avatar->env->setIntegerVariable(StringId(u"pilotDoid"), Av3RigDoid, true);
        info = static_cast<PixZsPilotAvatarInfo*>(
            avatar->avatar->getInterface(InterfaceStringId<PixZsPilotAvatarInfo>(), 0));
        ASSERT_NE(info, nullptr);
        system->setGlobalUserType("P", info, "PixZsPilotAvatarInfo");
    }
    void TearDown() override
    {
        // The avatar goes while the base fixture is still up; after this no script may use P.
        avatar.reset();
        SharedStatesFixture::TearDown();
    }
    std::unique_ptr<Av3PlainAvatar> avatar;
    PixZsPilotAvatarInfo* info = nullptr;
};

}  // namespace

TEST(PilotAvatarInfoPackage, IsFiledAtLevelOne)
{
    ExpectPackageFiled("PiZsPilotAvatarInfo", 1);
}

TEST_F(PilotAvatarInfoBindings, GivesTheAvatarsLooks)
{
    EXPECT_EQ(info->avatarLooks(), static_cast<PixAvatarLooks*>(&avatar->looks()));
    EXPECT_EQ(Eval(system, "P:avatarLooks():skeletonName()"), "ft0");
    // Writing through the script and reading back in C++ shows that avatarLooks hands out the
    // avatar's own object and not a copy.
    RunOk(system, "P:avatarLooks():setSpaDoid(91)");
    EXPECT_EQ(avatar->looks().spaDoid(), 91u);
    EXPECT_EQ(Eval(system, "castToPixZsPilotAvatarInfo(P):avatarLooks():spaDoid()"), "91");
    // A Lua call with a dot passes no self, so the method has no object to work on and must report
    // an error.
    EXPECT_NE(ErrorOf(system, "P.avatarLooks()"), "");
}

TEST(PilotAvatarInfoFace, OnlyTheLoginPilotsAvatarAnswers)
{
    struct Case
    {
        const char* what;
        u64 pilotDoid;  // 0: the environment names no pilot
        bool answers;
    };
    const Case cases[] = {
        {"no pilot logged in", 0, false},
        {"another avatar is the pilot", Av3RigDoid + 1, false},
        {"this avatar is the pilot", Av3RigDoid, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Av3PlainAvatar avatar;
        avatar.operateAs(2);
        // For 0 the variable is not set at all, so the first case covers a missing pilotDoid and
        // not one that holds zero.
        if (c.pilotDoid != 0)
            avatar.env->setIntegerVariable(StringId(u"pilotDoid"), c.pilotDoid, true);
        void* face = avatar.avatar->getInterface(InterfaceStringId<PixZsPilotAvatarInfo>(), 0);
        if (c.answers)
            EXPECT_EQ(face, static_cast<PixZsPilotAvatarInfo*>(&avatar.looks()));
        else
            EXPECT_EQ(face, nullptr);
        // The looks face itself stays with every avatar.
        EXPECT_NE(avatar.avatar->getInterface(InterfaceStringId<PixAvatarLooks>(), 0), nullptr);
    }
}
