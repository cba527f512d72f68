// The prop's viewable as the framework makes it: over the viewable facade and the part links it
// binds the kept node definitions to the holding avatar's humanoid points (its skeleton face found
// by the holder's doid), places the bound joints through the framework's pose hook record, and
// makes its effects bank only with effect definitions, starting "backgroundFx".
#include "Prop/PropRoot.h"

#include "Av3/PixAv3AnimatableSkeleton.h"

#include "AnsweringDoidDiraMap.h"
#include "ExpectTriple.h"
#include "RecordingAnimobPartLinks.h"
#include "RecordingViewableHelper.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr u64 kHolder = 0x1000700;

// An avatar's skeleton face: humanoid points by name at fixed world places.
struct AvatarSkeleton final : PixAv3AnimatableSkeleton
{
    u64 ownerDoid() override { return kHolder; }
    int humanoidPointIndex(const WChar* name) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (name != nullptr && names[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    bool humanoidPointWorld(int point, Triple* position, FastOri* orientation) override
    {
        if (point < 0 || static_cast<size_t>(point) >= names.size())
            return false;
        *position = places[static_cast<size_t>(point)];
        *orientation = FastOri::identity();
        return true;
    }
    bool stateAtStep(s64, Triple*, FastOri*) override { return false; }

    std::vector<std::u16string> names{u"Head", u"LeftHand", u"RightHand"};
    std::vector<Triple> places{Triple(0, 1.8, 0), Triple(-0.3, 1.0, 0.2), Triple(0.3, 1.0, 0.2)};
};

PropNodeDefs Defs()
{
    PropNodeDefs d;
    d.nodes[0].valid = 1;
    d.nodes[0].modelJoint = StringIdToStringIdLeaky(GetStringId(u"handle"));
    d.nodes[0].controlPoint = StringIdToStringIdLeaky(GetStringId(u"LeftHand"));
    return d;
}

struct PropPart : ::testing::Test
{
    PropPart()
    {
        helper.joints = {{u"root", Triple(0, 0, 0)}, {u"handle", Triple(0, 0.5, 0)}};
        helper.bodyPosition = Triple(0.3, 1.0, 0.2);
        helper.directory = &directory;
        directory.offer<PixAv3AnimatableSkeleton>(kHolder, &avatar);
        links.holder = kHolder;
        links.fxMaker = &bank;
        bank.effects = {u"sparkle", u"backgroundFx"};
    }
    ~PropPart() override { helper.config = ScriptValue(); }
    PropViewableT* make()
    {
        auto* part = new PropViewableT();
        part->setLinks(&links);
        part->setHelper(&helper);
        part->initialize();
        return part;
    }

    ScriptConfigTable script;
    RecordingViewableHelper helper;
    RecordingAnimobPartLinks links;
    AnsweringDoidDiraMap directory;
    AvatarSkeleton avatar;
    RecordingAnimobFxBank bank;
};

TEST_F(PropPart, TheHandleJointSitsAtTheHoldersLeftHand)
{
    helper.keep(Defs());
    PropViewableT* part = make();
    ASSERT_TRUE(part->viewable().binding(0).bound);
    EXPECT_EQ(part->viewable().binding(0).modelJoint, 1);
    EXPECT_EQ(part->viewable().binding(0).controlPoint, 1);

    FastOri orientations[2] = {FastOri::identity(), FastOri::identity()};
    FastTriple offsets[2] = {FastTriple(0, 0, 0), FastTriple(0, 0.5f, 0)};
    float translation[3] = {0, 0, 0};
    AnimobPoseHookRecord record;
    record.jointOrientations = orientations;
    record.translation = translation;
    record.jointCount = 2;
    record.jointPositions = offsets;
    part->viewableNotice(&record);
    EXPECT_TRUE(record.jointPositionsSet);
    // The left hand, 0.6 to the left of the prop held in the right hand.
    ExpectTriple(Triple(offsets[1].x, offsets[1].y, offsets[1].z), -0.6, 0.0, 0.0, 1e-6);
    EXPECT_EQ(offsets[0].y, 0.0f);

    // Once the avatar lets go, the hook leaves the pose as the animation made it.
    links.holder = 0;
    offsets[1] = FastTriple(0, 0.5f, 0);
    record.jointPositionsSet = false;
    part->viewableNotice(&record);
    EXPECT_FALSE(record.jointPositionsSet);
    EXPECT_EQ(offsets[1].y, 0.5f);
    part->release();
}

TEST_F(PropPart, WithoutTheHoldersSkeletonFaceNothingIsBound)
{
    helper.keep(Defs());
    helper.directory = nullptr;
    PropViewableT* part = make();
    EXPECT_FALSE(part->viewable().binding(0).bound);
    part->release();

    helper.directory = &directory;
    links.holder = 0x1000999;  // held by an object that offers no skeleton face
    part = make();
    EXPECT_FALSE(part->viewable().binding(0).bound);
    part->release();
}

TEST_F(PropPart, TheViewableStartsOnceTheNodeDefinitionsAreKept)
{
    PropViewableT* part = make();
    EXPECT_FALSE(part->viewable().binding(0).bound);
    part->step();
    EXPECT_FALSE(part->viewable().binding(0).bound);
    helper.keep(Defs());
    part->step();
    EXPECT_TRUE(part->viewable().binding(0).bound);
    part->release();
}

TEST_F(PropPart, EffectDefinitionsMakeTheBankAndStartTheBackgroundEffect)
{
    helper.keep(Defs());
    helper.config = script.make("{ fxDefs = { { name = 'backgroundFx', type = 'flames' } } }");
    PropViewableT* part = make();
    ASSERT_EQ(bank.hosts, std::vector<ViewableHelper*>{&helper});
    EXPECT_FALSE(bank.isEffectActive(0));
    EXPECT_TRUE(bank.isEffectActive(1));
    part->step();
    part->step();
    EXPECT_EQ(bank.updates, 2);
    part->release();
    EXPECT_EQ(bank.releases, 1);

    // Without effect definitions no bank is asked for.
    helper.config = script.make("{ }");
    RecordingAnimobPartLinks quiet;
    quiet.fxMaker = &bank;
    auto* plain = new PropViewableT();
    plain->setLinks(&quiet);
    plain->setHelper(&helper);
    plain->initialize();
    plain->step();
    EXPECT_EQ(quiet.banksAsked, 0);
    plain->release();
}

}  // namespace
