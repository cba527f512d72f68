// A bench piece on the source of truth and on a clone of one kit, each hosting the real framework in
// a domain of its own: an avatar asking a seat on the clone is seated by the source of truth, its
// membership reaches the clone under the kit's experience record, and an experience made again on
// the clone gets the membership back from what the host keeps.
#include "GameKit/test/GameKitPiecesFixture.h"
#include "GamePiece/GamePiece1.h"
#include "GamePieceExperience/GamePieceExperience1.h"
#include "Fid/StdFidImpl.h"
#include "Script/FidSafeScriptFactory.h"
#include "ZamtaCore/Heap.h"

#include "ExperienceTestRider.h"
#include "JournalObstaclettes.h"
#include "RecordingCameraAdvisors.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

// The fixture's recording pieces (the fixture installs them before this test puts real pieces in).
std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

constexpr u64 kAvatar = 42;  // the clone's pilot
constexpr u32 kSlot = 3;     // the bench's component slot: component 19, experience code 144 + 3

// The experiences the pieces make, newest last (kept outside their domains: no allocation).
GamePieceExperience1* gMade[8] = {};
unsigned gMadeFid[8] = {};
int gMadeCount = 0;

PixGamePieceExperience* MakeRecorded()
{
    PixGamePieceExperience* made = NewGamePieceExperience1();
    if (gMadeCount < 8) {
        gMadeFid[gMadeCount] = FidActiveFidId();
        gMade[gMadeCount++] = dynamic_cast<GamePieceExperience1*>(made);
    }
    return made;
}

// The host's helper as the kit asks it: its view's camera advisor manager (null: no view).
class ViewHelper final : public PixObstacleHelper
{
public:
    explicit ViewHelper(PixCameraAdvisorManager* view) : advisors(view) {}
    void helperInfo(u32 values[15]) override { std::fill(values, values + 15, 0u); }
    PixCameraAdvisorManager* cameraAdvisors() override { return advisors; }
    PixCameraAdvisorManager* advisors;
};

class GamePieceExperienceTwoKits : public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // Allocations inside a domain land in its heap.
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        GameKitPiecesTest::SetUp();
        SetGamePieceFactory(&NewGamePiece1);
        previousExperiences_ = SetGamePieceExperienceFactory(&MakeRecorded);
        gMadeCount = 0;
        models.files.putFile(u"/Resources/bench.model",
                             SomWrittenJointModel({u"slot00", u"slot01"}, {Triple(1, 0, 0), Triple(-1, 0, 0)}));
        // The experiences register with the views from inside their domains: room made here.
        sobView.advisors.reserve(4);
        cloneView.advisors.reserve(4);
        kits.sob.obstaclettes = &sobModels;
        kits.clone.obstaclettes = &cloneModels;
        for (GameKitTestHost* host : {&kits.sob, &kits.clone}) {
            SetSomAssetManager(models.manager->somFactory(), host->env);
            host->faces[{kAvatar, u"PiWobRider"}] = static_cast<PiWobRider*>(host == &kits.sob ? &sobRider : &cloneRider);
        }
    }
    void TearDown() override
    {
        // The pieces go with their kits' configuration, their experiences with them.
        GameKitPiecesTest::TearDown();
        models.settle();
        for (GameKitTestHost* host : {&kits.sob, &kits.clone})
            SetSomAssetManager(nullptr, host->env);
        SetGamePieceExperienceFactory(previousExperiences_);
        SetDefaultStore(previousStore_);
    }
    static GamePiece1* Bench(GameKitFramework1* kit) { return static_cast<GamePiece1*>(kit->piece(kSlot)); }
    // Steps (the models load meanwhile) until both benches host an experience.
    void benchesHostExperiences()
    {
        for (int i = 0; i < 20 && !(Bench(sob()) && Bench(sob())->hasExperience() && Bench(clone()) &&
                                    Bench(clone())->hasExperience());
             ++i) {
            steps(1);
            models.settle();
        }
        ASSERT_TRUE(Bench(sob()) && Bench(sob())->hasExperience());
        ASSERT_TRUE(Bench(clone()) && Bench(clone())->hasExperience());
    }
    // The bench placed on the source of truth, both copies' experiences made (onSob, onClone).
    void benchOnBothCopies()
    {
        scriptLoaded();
        place(kSlot, u"bench", Triple(1, 0, 2));
        ASSERT_NO_FATAL_FAILURE(benchesHostExperiences());
        onSob = MadeLast(GameKitSob);
        onClone = MadeLast(GameKitClob);
        ASSERT_NE(onSob, nullptr);
        ASSERT_NE(onClone, nullptr);
    }
    // The framework made last on a copy (dira type 1 the source of truth, 2 the clone).
    static ExperienceFramework1* MadeLast(u32 dira)
    {
        for (int i = gMadeCount - 1; i >= 0; --i)
            if (gMade[i] && gMade[i]->framework()->diraType() == dira)
                return gMade[i]->framework();
        return nullptr;
    }
    // The experience records (kit member 130) among a copy's records of a kind, each as (code
    // bytes after the host's, experience member code).
    static std::vector<std::vector<u8>> ExperienceRecords(const std::vector<std::vector<u8>>& records)
    {
        std::vector<std::vector<u8>> out;
        for (const std::vector<u8>& r : records)
            if (r.size() >= 4 && r[0] == 134 && r[1] == 130)
                out.push_back({r[1], r[2], r[3]});
        return out;
    }

    ExperienceFramework1* onSob = nullptr;
    ExperienceFramework1* onClone = nullptr;
    SomLoadRig models;
    JournalObstacletteHost sobModels, cloneModels;
    ExperienceTestRider sobRider{kAvatar, &kits.loop.clock().currentStepNumber};
    ExperienceTestRider cloneRider{kAvatar, &kits.loop.clock().currentStepNumber};
    // The hosts' views (the kits' pieces end in TearDown, before these go).
    RecordingCameraAdvisors sobView, cloneView;
    ViewHelper sobHelper{&sobView}, cloneHelper{&cloneView};

private:
    PixStore* previousStore_ = nullptr;
    GamePieceExperienceFactory previousExperiences_ = nullptr;
};

}  // namespace

TEST_F(GamePieceExperienceTwoKits, TheSourceOfTruthSeatsTheClonesAvatarAndTheCloneSeesIt)
{
    scriptLoaded();
    place(kSlot, u"bench", Triple(1, 0, 2));
    benchesHostExperiences();
    ASSERT_EQ(gMadeCount, 2);
    onSob = MadeLast(GameKitSob);
    onClone = MadeLast(GameKitClob);
    ASSERT_NE(onSob, nullptr);
    ASSERT_NE(onClone, nullptr);
    ASSERT_NE(onSob, onClone);
    EXPECT_TRUE(onSob->isServer());
    EXPECT_FALSE(onClone->isServer());
    ASSERT_EQ(onSob->numSlots(), 2u);
    ASSERT_EQ(onClone->numSlots(), 2u);
    // Its world is the kit's: the host's clock and the kit's pilot.
    EXPECT_EQ(onClone->services().clock, static_cast<WobClock*>(&kits.loop.clock()));
    EXPECT_EQ(onClone->services().pilotDoid, kAvatar);
    EXPECT_EQ(onSob->warehouse().slot[0].who, 0u);

    // The clone's avatar asks for seat 0: the request leaves through the clone's host under the
    // kit's experience request code (member 130, the bench's 144 + 3, join 16).
    onClone->slot(0)->requestJoin(&cloneRider);
    ASSERT_EQ(ExperienceRecords(kits.clone.events.records), (std::vector<std::vector<u8>>{{130, 147, 16}}));
    for (int i = 0; i < 4; ++i)
        steps(1);

    // The source of truth seated it, and its state record reached the clone's experience.
    EXPECT_EQ(onSob->warehouse().slot[0].who, kAvatar);
    EXPECT_EQ(onSob->warehouse().slot[1].who, 0u);
    bool sentMember = false;
    for (const std::vector<u8>& r : ExperienceRecords(kits.sob.state.records))
        sentMember = sentMember || (r[0] == 130 && r[1] == 147);
    EXPECT_TRUE(sentMember) << "the membership leaves under the bench's experience code";
    EXPECT_EQ(onClone->warehouse().slot[0].who, kAvatar);
    EXPECT_EQ(onClone->warehouse().slot[1].who, 0u);
    for (int i = 0; i < 8; ++i)
        steps(1);
    EXPECT_EQ(onClone->slot(0)->occupant(), kAvatar);
    EXPECT_EQ(onSob->slot(0)->occupant(), kAvatar);
    // A kit's controller finds the avatar in the bench's seat on either copy.
    for (GameKitFramework1* kit : {sob(), clone()}) {
        auto* controls = static_cast<PixGameKitControls*>(kit);
        EXPECT_EQ(controls->avoidInSlot(static_cast<int>(kSlot), 0), static_cast<s64>(kAvatar));
        EXPECT_EQ(controls->avoidInSlot(static_cast<int>(kSlot), 1), 0);
        EXPECT_EQ(controls->avoidInSlot(static_cast<int>(kSlot), 2), 0) << "the bench has two seats";
    }

    // The clone's experience is made again (its effects destroyed and allowed back): the host
    // replays what it keeps of the bench's experience, once, and the new one knows the member.
    const size_t replaysBefore = kits.clone.replays.size();
    for (GamePieceExperience1*& made : gMade)
        if (made && made->framework() == onClone)
            made = nullptr;
    Bench(clone())->destroyEffects();
    Bench(clone())->setSuspended(false);
    steps(1);
    ASSERT_TRUE(Bench(clone())->hasExperience());
    ASSERT_EQ(gMadeCount, 3);
    ExperienceFramework1* again = MadeLast(GameKitClob);
    ASSERT_NE(again, nullptr);
    steps(1);
    ASSERT_EQ(kits.clone.replays.size(), replaysBefore + 1);
    EXPECT_EQ(kits.clone.replays.back(), (std::pair<u32, u32>{0xFFFF00, (130 * 256 + 144 + kSlot) * 256}));
    EXPECT_EQ(again->warehouse().slot[0].who, kAvatar);
    steps(2);
    EXPECT_EQ(kits.clone.replays.size(), replaysBefore + 1);
}

TEST_F(GamePieceExperienceTwoKits, AFlushWritesThePendingMembershipIntoTheSinkGivenAndNotAgain)
{
    scriptLoaded();
    place(kSlot, u"bench", Triple(1, 0, 2));
    benchesHostExperiences();
    onSob = MadeLast(GameKitSob);
    ASSERT_NE(onSob, nullptr);
    steps(2);
    // The source of truth's records of slot 1's member (state code 18 + 1).
    auto slotOneRecords = [&] {
        int n = 0;
        for (const std::vector<u8>& r : ExperienceRecords(kits.sob.state.records))
            n += r[2] == 19;
        return n;
    };
    const int sent = slotOneRecords();
    // A member set on the source of truth (slot 1, state code 18 + 1) goes to the sink at once.
    onSob->setWarehouseSlot(1, kAvatar, static_cast<u64>(kits.loop.clock().currentStepNumber));
    GameKitBytesSink sink;
    Bench(sob())->flushExperienceState(&sink);
    ASSERT_EQ(sink.records.size(), 1u);
    ASSERT_GE(sink.records[0].size(), 4u);
    EXPECT_EQ(std::vector<u8>(sink.records[0].begin(), sink.records[0].begin() + 4),
              (std::vector<u8>{134, 130, 144 + kSlot, 19}));
    steps(2);
    EXPECT_EQ(slotOneRecords(), sent) << "the member is not sent again at its step";
    EXPECT_EQ(MadeLast(GameKitClob)->warehouse().slot[1].who, 0u) << "the sink given is not the host's";
}

TEST_F(GamePieceExperienceTwoKits, TheExperienceScriptRunsInTheEngineOfTheExperiencesOwnDomain)
{
    // The source of truth's environment serves the bench's script; the clone's lacks it.
    MemScriptAssets benchScripts(kits.sob.env, vq.queue());
    benchScripts.put(u"exp/bench.zs", "BenchSeats = { 2, 3 }\n");
    MemScriptAssets noScripts(kits.clone.env, vq.queue());
    DefaultScriptFactory(kits.sob.env)->eventQueue = vq.queue();
    DefaultScriptFactory(kits.clone.env)->eventQueue = vq.queue();
    ASSERT_NO_FATAL_FAILURE(benchOnBothCopies());
    for (int i = 0; i < 8; ++i)
        steps(1);
    unsigned sobFid = 0;
    for (int i = 0; i < gMadeCount; ++i)
        if (gMade[i] && gMade[i]->framework() == onSob)
            sobFid = gMadeFid[i];
    ASSERT_NE(sobFid, 0u);
    EXPECT_NE(DefaultScriptFactory(kits.sob.env)->engineOfFid(sobFid), nullptr) << "an engine of the experience's domain";
    double seats[2] = {};
    EXPECT_EQ(onSob->services().scripts->numberGlobal("BenchSeats", seats, 2), 2);
    EXPECT_EQ(seats[1], 3.0);
    EXPECT_EQ(onSob->scriptFailures(), 0);
    EXPECT_EQ(onClone->services().scripts->numberGlobal("BenchSeats", seats, 2), 0);
    EXPECT_GE(onClone->scriptFailures(), 1) << "no such script on the clone";
}

TEST_F(GamePieceExperienceTwoKits, ThePieceAnswersWithItsExperiencesPartFaceAndControls)
{
    scriptLoaded();
    place(kSlot, u"bench", Triple(1, 0, 2));
    // Before its model has loaded the bench hosts nothing: no faces.
    for (int i = 0; i < 8 && !Bench(clone()); ++i)
        steps(1);
    ASSERT_NE(Bench(clone()), nullptr);
    ASSERT_FALSE(Bench(clone())->hasExperience());
    EXPECT_EQ(Bench(clone())->experienceInfo(), nullptr);
    EXPECT_EQ(Bench(clone())->experienceControls(), nullptr);
    benchesHostExperiences();
    for (GameKitFramework1* kit : {sob(), clone()}) {
        ExperienceFramework1* f = MadeLast(kit == sob() ? GameKitSob : GameKitClob);
        ASSERT_NE(f, nullptr);
        PixGamePiece* bench = kit->piece(kSlot);
        EXPECT_EQ(bench->experienceInfo(), f->subthob());
        EXPECT_EQ(bench->experienceControls(), f->experienceControls());
    }
    // The controls drive the experience: a generic value set on the source of truth reaches the
    // clone's experience.
    PixExperienceControls* sobControls = Bench(sob())->experienceControls();
    PixExperienceControls* cloneControls = Bench(clone())->experienceControls();
    ASSERT_NE(sobControls, nullptr);
    ASSERT_NE(cloneControls, nullptr);
    sobControls->setExperienceGenericData(2, 37);
    steps(4);
    EXPECT_EQ(cloneControls->experienceGenericData(2), 37u);
    // Ended, the bench answers with none again.
    Bench(clone())->destroyEffects();
    EXPECT_EQ(Bench(clone())->experienceInfo(), nullptr);
    EXPECT_EQ(Bench(clone())->experienceControls(), nullptr);
}

TEST_F(GamePieceExperienceTwoKits, APilotSeatedOnTheCloneGivesItsViewToTheExperiencesCamera)
{
    // Both hosts have a view; only the clone's pilot is in the kit's zone.
    sob()->setHostHelper(&sobHelper);
    clone()->setHostHelper(&cloneHelper);
    kits.clone.pilotIn = true;
    ASSERT_NO_FATAL_FAILURE(benchOnBothCopies());
    EXPECT_EQ(onClone->services().cameraAdvisors, &cloneView);
    EXPECT_EQ(onSob->services().cameraAdvisors, nullptr) << "no pilot of the source of truth is in the zone";

    // The controller's camera is cut to while nobody sits: the view stays where it is.
    PixExperienceControls* controls = Bench(clone())->experienceControls();
    ASSERT_NE(controls, nullptr);
    const u64 camera = controls->newFixedCamera();
    ASSERT_NE(camera, 0u);
    controls->cutTo(camera);
    steps(2);
    EXPECT_TRUE(cloneView.advisors.empty());

    // The pilot sits down (its join ends after the join blur): the experience's camera advisor
    // takes the view (priority 2, one view).
    onClone->slot(0)->requestJoin(&cloneRider);
    for (int i = 0; i < 60 && onClone->pilotSlotIndex() < 0; ++i) {
        EXPECT_TRUE(cloneView.advisors.empty()) << "not before the pilot is seated";
        steps(1);
    }
    ASSERT_EQ(onClone->slot(0)->occupant(), kAvatar);
    ASSERT_EQ(onClone->pilotSlotIndex(), 0);
    ASSERT_EQ(cloneView.advisors.size(), 1u);
    EXPECT_EQ(cloneView.advisors[0].advisor, onClone->cameraAdvisor());
    EXPECT_EQ(cloneView.advisors[0].priority, 2);
    EXPECT_EQ(cloneView.advisors[0].views, 1);
    EXPECT_TRUE(sobView.advisors.empty());

    // The experience ends with the bench's effects: it gives the view back.
    Bench(clone())->destroyEffects();
    EXPECT_TRUE(cloneView.advisors.empty());
    EXPECT_GE(cloneView.removals, 1);
}
