#include "ImLocalWorld/ImChatScene.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Host final : PixImSceneHost
{
    struct Object
    {
        std::u16string objectClass;
        Triple position;
        std::u16string edprops;
    };
    bool addObject(const WChar* objectClass, u64 doid, const Triple& position, const std::u16string& edprops) override
    {
        if (refuse.count(doid) != 0)
            return false;
        objects[doid] = {objectClass, position, edprops};
        added.push_back(doid);
        return true;
    }
    void removeObject(u64 doid) override
    {
        objects.erase(doid);
        removed.push_back(doid);
    }
    std::map<u64, Object> objects;
    std::vector<u64> added, removed;
    std::set<u64> refuse;
};

struct Objects final : PixImSceneObjects
{
    explicit Objects(VirtualClock& c) : clock(c) {}
    bool seatEverybody(u64 prop, const std::vector<u64>& doids) override
    {
        seatings.push_back({clock.time(), prop, doids});
        return accept;
    }
    void leaveProp(u64 prop, u64 doid) override { leaves.push_back({prop, doid}); }
    void checkLook(u64 pilot) override { lookChecks.push_back({clock.time(), pilot}); }
    std::vector<std::pair<u64, u64>> leaves;
    struct Seating
    {
        double time;
        u64 prop;
        std::vector<u64> doids;
    };
    VirtualClock& clock;
    std::vector<Seating> seatings;
    std::vector<std::pair<double, u64>> lookChecks;
    bool accept = false;
};

struct SceneRig
{
    VirtualQueue vq{0.0};
    Host host;
    Objects objects{vq.clock};
    ImChatScene scene{&host, &objects, vq.queue(), 11};
};

bool Contains(const std::u16string& text, const std::u16string& needle)
{
    return text.find(needle) != std::u16string::npos;
}

TEST(ImChatScene, PlacesAvatarsAtTheirSeatsFromTheDoid)
{
    struct Case
    {
        u64 doid;
        double z;
    };
    for (const Case& c : {Case{123456789, 17.89}, Case{10000, -50.0}, Case{9999, 49.99}, Case{42, -49.58}}) {
        const Triple p = ImChatScene::avatarPosition(c.doid);
        EXPECT_EQ(p.x(), 0.0);
        EXPECT_EQ(p.y(), 6000000.0);
        EXPECT_NEAR(p.z(), c.z, 1e-9) << c.doid;
    }
    SceneRig rig;
    rig.scene.begin();
    ASSERT_EQ(rig.scene.placeAvatar(123456789, nullptr), ImChatScene::Placed);
    const Host::Object& avatar = rig.host.objects.at(123456789);
    EXPECT_EQ(avatar.objectClass, u"Avatar3");
    EXPECT_EQ(avatar.edprops, u"<edprops><WAVP><WA>/dummyEdprop</><WAT>EdpropTypeString</><WV>blah</></></>");
    const std::u16string look = u"<edprops><WAVP><WA>/hair</><WAT>N</><WV>red</></></>";
    ASSERT_EQ(rig.scene.placeAvatar(12, &look), ImChatScene::Placed);
    EXPECT_EQ(rig.host.objects.at(12).edprops, look);
    // A second arrival of the same participant is left to the caller.
    EXPECT_EQ(rig.scene.placeAvatar(12, &look), ImChatScene::AlreadyPlaced);
    rig.host.refuse.insert(13);
    EXPECT_EQ(rig.scene.placeAvatar(13, nullptr), ImChatScene::NotPlaced);
    EXPECT_FALSE(rig.scene.hasAvatar(13));
}

TEST(ImChatScene, EachNewAvatarReplacesThePropWhoseModelFollowsTheCount)
{
    SceneRig rig;
    rig.scene.begin();
    ASSERT_EQ(rig.scene.currentProp(), 7777u);
    const Host::Object& first = rig.host.objects.at(7777);
    EXPECT_EQ(first.objectClass, u"Obstacle");
    EXPECT_EQ(first.position.y(), 6000000.0);
    EXPECT_EQ(first.position.z(), 0.0);
    EXPECT_TRUE(Contains(first.edprops, u"chatprop/m000ch_auto4p.model"));
    EXPECT_TRUE(Contains(first.edprops, u"experience/imautoprop.zs"));
    std::vector<u64> props;
    std::vector<bool> sevenSeats;
    for (u64 doid = 1; doid <= 6; ++doid) {
        rig.scene.placeAvatar(100 + doid, nullptr);
        props.push_back(rig.scene.currentProp());
        sevenSeats.push_back(Contains(rig.host.objects.at(rig.scene.currentProp()).edprops, u"auto7p"));
        // The one before stays until the next replacement.
        EXPECT_EQ(rig.host.objects.size(), doid + 2);
    }
    EXPECT_EQ(props, (std::vector<u64>{7778, 7777, 7778, 7777, 7778, 7777}));
    // Four avatars in the scene keep four seats; the fifth switches to seven.
    EXPECT_EQ(sevenSeats, (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(rig.scene.previousProp(), 7778u);
}

TEST(ImChatScene, SeatingIsRetriedEvery033SecondsUntilThePropTakesEverybody)
{
    SceneRig rig;
    TestLogCapture log(u"ImChat");
    rig.scene.begin();
    rig.scene.placeAvatar(30, nullptr);
    // Alone: the retry runs but nobody is seated.
    rig.vq.advance(0.33);
    rig.vq.advance(0.33);
    EXPECT_TRUE(rig.objects.seatings.empty());
    rig.scene.placeAvatar(20, nullptr);
    rig.vq.advance(0.33);
    rig.vq.advance(0.33);
    rig.objects.accept = true;
    rig.vq.advance(0.33);
    rig.vq.advance(0.33);
    ASSERT_EQ(rig.objects.seatings.size(), 3u);
    EXPECT_NEAR(rig.objects.seatings[0].time, 0.99, 1e-9);
    EXPECT_NEAR(rig.objects.seatings[1].time, 1.32, 1e-9);
    EXPECT_NEAR(rig.objects.seatings[2].time, 1.65, 1e-9);
    EXPECT_EQ(rig.objects.seatings[0].prop, 7777u);
    EXPECT_EQ(rig.objects.seatings[0].doids, (std::vector<u64>{20, 30}));
    EXPECT_TRUE(rig.scene.seated());
    bool logged = false;
    for (const auto& l : log.lines)
        logged |= l.priority == 4 &&
                  l.message.rfind(u"ImChat::maybeScheduleInitializeChatgroup initializeChatgroupEventId_ ", 0) == 0;
    EXPECT_TRUE(logged);
    // A new avatar asks for seating again at the new prop.
    rig.scene.placeAvatar(10, nullptr);
    EXPECT_FALSE(rig.scene.seated());
    rig.vq.advance(0.33);
    ASSERT_EQ(rig.objects.seatings.size(), 4u);
    EXPECT_EQ(rig.objects.seatings[3].prop, 7778u);
    EXPECT_EQ(rig.objects.seatings[3].doids, (std::vector<u64>{10, 20, 30}));
}

TEST(ImChatScene, AFailedPropSeatsNobodyUntilTheNextReplacement)
{
    SceneRig rig;
    rig.objects.accept = true;
    rig.scene.begin();
    rig.scene.placeAvatar(30, nullptr);
    rig.host.refuse.insert(7777);
    rig.scene.placeAvatar(20, nullptr);
    EXPECT_EQ(rig.scene.currentProp(), 0u);
    rig.vq.advance(0.33);
    rig.vq.advance(0.33);
    EXPECT_TRUE(rig.objects.seatings.empty());
    // With no prop before it the next one takes the first doid again.
    rig.host.refuse.clear();
    rig.scene.placeAvatar(40, nullptr);
    EXPECT_EQ(rig.scene.previousProp(), 0u);
    EXPECT_EQ(rig.scene.currentProp(), 7777u);
    rig.vq.advance(0.33);
    ASSERT_EQ(rig.objects.seatings.size(), 1u);
    EXPECT_EQ(rig.objects.seatings[0].prop, 7777u);
}

TEST(ImChatScene, TheUsersLookIsCheckedFiveSecondsAfterItsAvatarIsPlaced)
{
    SceneRig rig;
    rig.scene.begin();
    rig.scene.placeAvatar(11, nullptr);
    rig.vq.advance(3.0);
    // Placed again (after it left): the check starts over.
    rig.scene.removeParticipant(11);
    rig.scene.placeAvatar(11, nullptr);
    rig.scene.placeAvatar(12, nullptr);
    rig.vq.advance(4.9);
    EXPECT_TRUE(rig.objects.lookChecks.empty());
    rig.vq.advance(0.1);
    ASSERT_EQ(rig.objects.lookChecks.size(), 1u);
    EXPECT_NEAR(rig.objects.lookChecks[0].first, 8.0, 1e-9);
    EXPECT_EQ(rig.objects.lookChecks[0].second, 11u);
}

// A participant who leaves gives up its seat at the current prop, then its avatar goes; one
// without an avatar has no seat to give up.
TEST(ImChatScene, ALeavingParticipantGivesUpItsSeatBeforeItsAvatarGoes)
{
    SceneRig rig;
    rig.scene.begin();
    rig.scene.placeAvatar(11, nullptr);
    rig.scene.placeAvatar(12, nullptr);
    ASSERT_EQ(rig.scene.currentProp(), 7777u);
    rig.host.removed.clear();
    rig.scene.removeParticipant(12);
    EXPECT_EQ(rig.objects.leaves, (std::vector<std::pair<u64, u64>>{{7777, 12}}));
    EXPECT_EQ(rig.host.removed, std::vector<u64>{12});
    EXPECT_FALSE(rig.scene.hasAvatar(12));
    rig.scene.removeParticipant(13);
    EXPECT_EQ(rig.objects.leaves.size(), 1u);
}

TEST(ImChatScene, StopRemovesAvatarsAndPropsAndPendingEvents)
{
    SceneRig rig;
    rig.scene.begin();
    rig.scene.placeAvatar(11, nullptr);
    rig.scene.placeAvatar(12, nullptr);
    rig.scene.stop();
    EXPECT_TRUE(rig.host.objects.empty());
    EXPECT_EQ(rig.scene.avatarCount(), 0u);
    EXPECT_TRUE(rig.vq.scheduler->eventQueue()->isEmpty());
}

}  // namespace
