// The framework's start-up: slots from the model's seat nodes, the script and its controller, the
// notifications at installation, the load failures, and the replicated configuration.
#include "ExperienceRig.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// The rows differ in their number of seats (4, 5, 2, 0), so the size streamed with a failed check
// tells which row broke.
TEST(ExperienceFrameworkTest, SlotsFollowTheSeatNodesUpToTheFirstMissingOne)
{
    struct Case
    {
        std::vector<int> seats;
        int slots;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 4},
        {{0, 1, 2, 3, 5}, 4},  // no "slot04": the loop ends there
        {{1, 2}, 0},           // no "slot00": no slot at all
        {{}, 0},
    };
    // Every row gets a fresh host, world and copy, because the nodes are put into the model before
    // the start and must not carry over to the next row.
    for (const Case& c : cases) {
        TwoCopyHost host;
        ExperienceTestWorld world(&host.clock().currentStepNumber);
        ExperienceCopy copy(&host, true, 0, &world);
        for (int s : c.seats) {
            // The name is "slot0" plus the number, so seat 5 gives "slot05". A seat of 10 or more
            // would give three digits and miss the two-digit pattern.
            std::string name = "slot0" + std::to_string(s);
            copy.model.nodes[std::u16string(name.begin(), name.end())] = s;
        }
        // The nodes have to be in the model by now: the count is read straight after the start,
        // with no step in between.
        copy.start(ExperienceSob, 0);
        EXPECT_EQ(copy.framework->numSlots(), c.slots) << c.seats.size();
    }
}

// Slot 1 is seated by writing its member, then the framework is switched off. The source of truth
// must show the emptied member at once, the clone after a few steps.
TEST(ExperienceFrameworkTest, DisablingRemovesTheSlotsAndEmptiesTheirMembersAtTheCurrentStep)
{
    ExperienceTwoCopies two;
    two.steps(2);
    two.sob.framework->setWarehouseSlot(1, ExperiencePilotA, 1010);
    two.steps(1);
    two.sob.framework->setEnabled(false);
    EXPECT_EQ(two.sob.framework->numSlots(), 0);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    // The empty member carries the step of the disabling, not the 1010 it was seated with, so the
    // other copy can tell when the seat became free.
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].step, static_cast<u64>(two.now()));
    two.steps(4);
    EXPECT_EQ(two.clone.framework->warehouse().slot[1].who, 0u);
}

// The rig hands over a framework that is already enabled with four slots. A second enable must
// leave that count alone and do no more than write the log line.
TEST(ExperienceFrameworkTest, EnablingTwiceOnlyLogs)
{
    ExperienceTwoCopies two;
    TestLogCapture log(u"Experience");
    two.sob.framework->setEnabled(true);
    EXPECT_TRUE(log.has(u"Experience framework enabled... was already enabled.. huh?"));
    EXPECT_EQ(two.sob.framework->numSlots(), 4);
}

TEST(ExperienceFrameworkTest, ReadyToGoOperatingWaitsForTheAutoChatMember)
{
    TwoCopyHost host;
    ExperienceTestWorld world(&host.clock().currentStepNumber);
    ExperienceCopy copy(&host, false, 0, &world);
    // This copy starts as a clone, with no source of truth beside it, so the member it waits for
    // can come from nothing but the record fed in below.
    copy.start(ExperienceClob, 2);
    EXPECT_FALSE(copy.framework->subthob()->readyToGoOperating());
    // Everything but the code is zero. The arrival of the record makes the framework ready,
    // whatever value it brings.
    ExperienceFrameworkDasp r{};
    r.code = ExperienceCodeAutoChat;
    copy.framework->daspSink(r);
    EXPECT_TRUE(copy.framework->subthob()->readyToGoOperating());
}

TEST(ExperienceFrameworkTest, TheScriptNameReplicatesAndEachCopyInstallsItsController)
{
    ExperienceTwoCopies two;
    two.steps(1);
    // A step without a script name must not ask the loader for anything, so the loads counted
    // below all come from the name set next.
    EXPECT_TRUE(two.sob.scripts.loads.empty());
    ASSERT_TRUE(two.sob.framework->setScriptFileName(u"exp/chat.lua"));
    // Five steps leave time for the name to reach the clone and for both copies to load it. The
    // sizes are asserted first because the entries are read by index.
    two.steps(5);
    ASSERT_EQ(two.sob.scripts.loads.size(), 1u);
    EXPECT_EQ(two.sob.scripts.loads[0], u"exp/chat.lua");
    ASSERT_EQ(two.clone.scripts.loads.size(), 1u);
    EXPECT_EQ(two.clone.scripts.loads[0], u"exp/chat.lua");
    // Each controller must be given the controls of its own copy. Handing over the other copy's
    // would also turn the isServer answers below around.
    EXPECT_EQ(two.sob.controller.controls, two.sob.framework->experienceControls());
    EXPECT_EQ(two.clone.controller.controls, two.clone.framework->experienceControls());
    EXPECT_TRUE(two.sob.controller.controls->isServer());
    EXPECT_FALSE(two.clone.controller.controls->isServer());
}

// A failing loader is tried on three steps and then left alone, so ten steps give three loads and
// no controller. The reset has to clear the count before a load is tried again.
TEST(ExperienceFrameworkTest, ThreeFailedLoadsStopTheRetriesUntilReset)
{
    ExperienceTwoCopies two;
    two.sob.scripts.fail = true;
    two.sob.framework->setScriptFileName(u"exp/broken.lua");
    two.steps(10);
    EXPECT_EQ(two.sob.scripts.loads.size(), 3u);
    EXPECT_EQ(two.sob.framework->scriptFailures(), 3);
    EXPECT_EQ(two.sob.framework->controller(), nullptr);

    // Entering the reboot mode clears the failures at once, without a step.
    two.sob.framework->setRunMode(RunModeReboot);
    EXPECT_EQ(two.sob.framework->scriptFailures(), 0);
    two.sob.scripts.fail = false;
    two.sob.framework->setRunMode(RunModeOperating);
    two.sob.framework->setEnabled(true);
    // The same name is used again, so the earlier failures must not be held against it. The total
    // becomes 3 + 1 = 4, and the second of the two steps adds no load because the first attempt
    // succeeded.
    two.sob.framework->setScriptFileName(u"exp/broken.lua");
    two.steps(2);
    EXPECT_EQ(two.sob.scripts.loads.size(), 4u);
    EXPECT_NE(two.sob.framework->controller(), nullptr);
}

TEST(ExperienceFrameworkTest, ScriptNamesOutsideTheScriptRootAreNeverLoaded)
{
    // An absolute path, a parent at the start, a climb above the root after one folder,
    // backslashes as separators, and a drive letter. The backslash name would resolve to x.lua
    // inside the root, yet it is refused as well.
    const std::u16string refused[] = {u"/etc/passwd", u"../outside.lua", u"exp/../../x.lua", u"exp\\..\\x.lua",
                                      u"C:/x.lua"};
    for (const std::u16string& name : refused) {
        ExperienceTwoCopies two;
        TestLogCapture log(u"Experience");
        two.sob.framework->setScriptFileName(name.c_str());
        // A null name is refused through the return value. The names in the table are judged by
        // what is loaded and logged.
        EXPECT_FALSE(two.sob.framework->setScriptFileName(nullptr));
        two.steps(6);
        EXPECT_TRUE(two.sob.scripts.loads.empty()) << std::string(name.begin(), name.end());
        // The clone is checked too: a refused name must not reach its loader by way of replication
        // either.
        EXPECT_TRUE(two.clone.scripts.loads.empty()) << std::string(name.begin(), name.end());
        EXPECT_TRUE(log.contains(u"outside the script root"));
    }
}

// Each copy reads the globals of its own script, so the two rigs are given different ones before
// the load. A value that turned up on the other copy would mean the parameters were replicated.
TEST(ExperienceFrameworkTest, GazeParametersComeFromTheScriptGlobals)
{
    ExperienceTwoCopies two;
    two.sob.scripts.globals["MinHeadPitch"] = {-30};
    two.sob.scripts.globals["AvatarGazeSensitivityX"] = {2.5};
    two.sob.scripts.globals["AvatarGravityWellOffsetRightUpBack"] = {1, 2};  // two numbers: zero offset
    two.sob.scripts.globals["SlotMappingIgnoresPos"] = {1};
    two.clone.scripts.globals["AvatarGravityWellOffsetRightUpBack"] = {0.5, 0.25, -1};
    two.sob.framework->setScriptFileName(u"exp/chat.lua");
    two.steps(5);
    const ExperienceGaze& g = two.sob.framework->gaze();
    EXPECT_EQ(g.minHeadPitch, -30);
    // MaxHeadPitch is not among the globals, so the default of 50 stays, as does 0.75 for the
    // closest distance below.
    EXPECT_EQ(g.maxHeadPitch, 50);
    EXPECT_EQ(g.sensitivityX, 2.5);
    EXPECT_EQ(g.wellClosest, 0.75);
    // The offset needs three numbers. With {1, 2} neither is used, and the result is zero instead
    // of a half-filled vector.
    EXPECT_EQ(g.wellOffset[0], 0.0);
    EXPECT_EQ(g.wellOffset[1], 0.0);
    EXPECT_TRUE(g.slotMappingIgnoresPos);
    const ExperienceGaze& c = two.clone.framework->gaze();
    EXPECT_EQ(c.wellOffset[0], 0.5);
    EXPECT_EQ(c.wellOffset[1], 0.25);
    EXPECT_EQ(c.wellOffset[2], -1.0);
    // The flag was set in the script of the source of truth alone, so here it keeps its default.
    EXPECT_FALSE(c.slotMappingIgnoresPos);
}

// A controller installed late must be brought up to date in a fixed order: its controls first,
// then the data, then the avatars. Otherwise it would hear of an avatar before it could ask
// anything about the experience.
TEST(ExperienceFrameworkTest, InstallationTellsTheControllerTheSetValuesThenTheSeatedAvatars)
{
    ExperienceTwoCopies two;
    // Index 2 is set before index 0, yet the controller is told of 0 first: the values are
    // reported by index, not in the order they were set. The unset indexes are not reported.
    two.sob.framework->setExperienceGenericData(2, 17);
    two.sob.framework->setExperienceGenericData(0, 5);
    two.steps(2);
    two.sob.framework->setWarehouseSlot(1, ExperiencePilotA, static_cast<u64>(two.now() + 1));
    // Thirty steps bring the member to the clone and take the avatar through its join, so the
    // controller finds it already seated.
    two.steps(30);
    ASSERT_EQ(two.clone.framework->avInSlot(1), ExperiencePilotA);
    RecordingExperienceController late;
    two.clone.framework->setController(&late);
    const std::vector<std::string> expected = {"setControls", "expData 0 5", "expData 2 17",
                                               "startJoin 1 161 pilot"};
    // The whole list is compared, so an extra event fails the test as surely as a missing one. An
    // avatar that is already seated is announced as startJoin, not as join.
    EXPECT_EQ(late.events, expected);
}

TEST(ExperienceFrameworkTest, EditablePropertiesReplicate)
{
    ExperienceTwoCopies two;
    two.sob.framework->setExcludeOutsiders(true);
    two.sob.framework->setAutoChatGroup(false);
    two.steps(4);
    EXPECT_TRUE(two.clone.framework->warehouse().excludeOutsiders);
    EXPECT_FALSE(two.clone.framework->warehouse().isAutoChatGroup);
    // The replicated value is false and the clone is ready all the same: having received the
    // member is what counts.
    EXPECT_TRUE(two.clone.framework->subthob()->readyToGoOperating());
}

TEST(ExperienceFrameworkTest, ControlsIgnoreSlotsOutOfRange)
{
    ExperienceTwoCopies two;
    PixExperienceControls* c = two.sob.framework->experienceControls();
    EXPECT_EQ(c->numSlots(), 4);
    // With four slots the valid numbers are 0 to 3, so 4 is the first one beyond. The generic data
    // has indexes 0 to 5, which makes 6 the first bad one there.
    EXPECT_EQ(c->avInSlot(4), 0u);
    EXPECT_EQ(c->avInSlot(-1), 0u);
    EXPECT_EQ(c->avatarGenericData(9, 0), 0);
    EXPECT_EQ(c->avatarGenericData(0, 6), 0);
    EXPECT_EQ(c->experienceGenericData(6), 0);
    EXPECT_EQ(c->pilotSlot(), -1);
    // These two calls have no result to check. They must return without touching memory beyond the
    // slots.
    c->setTimer(7, 1.0);
    c->setJoinText(7, u"x");
    // The text has 39 characters and the slot keeps the first 31, which end with "please".
    c->setJoinText(0, u"Take a seat on the sofa, please, thanks");
    EXPECT_EQ(two.sob.framework->slot(0)->joinText(), u"Take a seat on the sofa, please");
}

// Three timers are set: one too short to be accepted, one that must fire, and one cancelled before
// its time. Whatever reaches the controller can therefore be traced to its slot by number.
TEST(ExperienceFrameworkTest, SlotTimersFireOnceAfterTheirTimeAndShortOnesAreIgnored)
{
    ExperienceTwoCopies two;
    // The controller is installed directly, without a script, so that the timers have someone to
    // report to.
    two.sob.framework->setController(&two.sob.controller);
    PixExperienceControls* c = two.sob.framework->experienceControls();
    c->setTimer(0, 0.05);
    c->setTimer(2, 0.5);
    c->setTimer(3, 0.5);
    c->cancelTimer(3);
    two.steps(15);
    // Nothing has fired after 15 steps. That covers slot 0 as well, whose 0.05 seconds would have
    // run out long before the 0.5 of slot 2.
    EXPECT_TRUE(two.sob.controller.only("timer").empty());
    two.steps(3);
    ASSERT_EQ(two.sob.controller.only("timer").size(), 1u);
    // The first seven characters name the event and the slot. The rest of the text is left open.
    EXPECT_EQ(two.sob.controller.only("timer")[0].substr(0, 7), "timer 2");
    // Thirty more steps show that the timer does not repeat and that the cancelled one stays
    // silent.
    two.steps(30);
    EXPECT_EQ(two.sob.controller.only("timer").size(), 1u);
}

}  // namespace

namespace {

TEST(ExperienceEditableTest, ThreeEdpropsReadSetCheckAndReset)
{
    ExperienceTwoCopies two;
    PixEditableObject* e = two.sob.framework->editableObject();
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"ExperienceFramework1");
    // The count is asserted because the descriptions are read by index below.
    ASSERT_EQ(e->numEdprops(), 3u);
    const EdpropTypeDesc* d = e->edpropTypeDescs();
    EXPECT_EQ(std::u16string(d[0].editableId), u"ExperienceScript");
    EXPECT_EQ(std::u16string(d[1].editableId), u"isAutoChatGroup");
    EXPECT_EQ(std::u16string(d[2].editableId), u"excludeOutsiders");
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(d[i].category), u"Experience");
    EXPECT_EQ(e->numChildren(), 0u);

    EdpropValue script;
    script.type = EdpropTypeString;
    script.string = StringIdToStringIdLeaky(GetStringId(u"exp/first.lua"));
    EXPECT_EQ(e->setEdpropValue(0, script), EdpropSetResultOk);
    // A file name is taken as well: the one the reads below see.
    EdpropValue file;
    file.type = EdpropTypeFilename;
    file.filename = StringIdToStringIdLeaky(GetStringId(u"exp/chat.lua"));
    EXPECT_EQ(e->setEdpropValue(0, file), EdpropSetResultOk);
    // The two flags are edited as integers, with 0 and 1 as the usable values. The copy with 2 has
    // the right type and fails on its value alone.
    EdpropValue on;
    on.type = EdpropTypeIntegerRange;
    on.integerRange = 1;
    EXPECT_EQ(e->setEdpropValue(2, on), EdpropSetResultOk);
    EdpropValue two2 = on;
    two2.integerRange = 2;
    EXPECT_EQ(e->setEdpropValue(1, two2), EdpropSetResultUnusableValue);
    // Here the type is wrong: a string for a flag, then an integer for the script name. Index 3,
    // one past the last property, gets a different result.
    EXPECT_EQ(e->setEdpropValue(1, script), EdpropSetResultUnusableValue);
    EXPECT_EQ(e->setEdpropValue(0, on), EdpropSetResultUnusableValue);
    EXPECT_EQ(e->setEdpropValue(3, on), EdpropSetResultUnidentifiableEdprop);
    const std::u16string tooLong(256, u'a');
    // The copy keeps the string type that was accepted above, so its 256 characters are the sole
    // reason for the refusal.
    EdpropValue longName = script;
    longName.string = StringIdToStringIdLeaky(GetStringId(tooLong.c_str()));
    EXPECT_EQ(e->setEdpropValue(0, longName), EdpropSetResultUnusableValue);

    EdpropValue read;
    ASSERT_TRUE(e->getEdpropValue(0, &read));
    // The name is still the last one accepted, so none of the refused values above has replaced
    // it.
    EXPECT_EQ(std::u16string(read.string.chars()), u"exp/chat.lua");
    ASSERT_TRUE(e->getEdpropValue(2, &read));
    EXPECT_EQ(read.integerRange, 1);
    // Set through the edprops, replicated like any other change.
    two.steps(4);
    EXPECT_EQ(two.clone.framework->warehouse().script, u"exp/chat.lua");
    EXPECT_TRUE(two.clone.framework->warehouse().excludeOutsiders);

    // The reset must undo what was accepted: the name goes back to empty and the flag from 1 to 0.
    e->resetToDefaults(nullptr);
    ASSERT_TRUE(e->getEdpropValue(0, &read));
    EXPECT_EQ(std::u16string(read.string.chars()), u"");
    ASSERT_TRUE(e->getEdpropValue(2, &read));
    EXPECT_EQ(read.integerRange, 0);
}

}  // namespace

namespace {

// A game piece's script holder, living in a domain of its own.
class DomainHolder final : public PixExperienceScriptHolder
{
public:
    // The answers are constants, because the tests below care about when the holder's memory ends
    // and not about what it says.
    const WChar* experienceScriptFileName() override { return u""; }
    bool isAutoChatGroup() override { return false; }
    u8 partIdForNewSlot() override { return 0; }
    u64 hostDoid() override { return 0; }
};

// Notes the end of a watched domain.
struct EndSeen final : public FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override { ended = true; }
    // Nothing here sets the flag back to false, so every watch needs a new object.
    bool ended = false;
};

// The framework and the object it refers to live in two domains. Ending the second must end the
// first, once for a script holder and once for a user.
TEST(ExperienceFrameworkDomains, TheEndOfTheHoldersOrTheUsersDomainEndsTheFrameworksOwn)
{
    FidEnableFidsInThread();
    StdFidImpl* fids = FidProcessManager();
    for (const bool endUser : {false, true}) {
        unsigned watchedFid = 0;
        unsigned ownFid = 0;
        void* watchedMemory = nullptr;
        void* ownMemory = nullptr;
        {
            // The domains and their memory are made inside the system scope, which closes before
            // any object is built in them.
            FidSystemScope system;
            watchedFid = fids->newFid(0x1000);
            ownFid = fids->newFid(0x100000);
            watchedMemory = fids->allocateIn(watchedFid, 64);
            ownMemory = fids->allocateIn(ownFid, sizeof(ExperienceFramework1));
        }
        auto* holder = new (watchedMemory) DomainHolder;
        // The constructor runs inside the framework's own domain. The token pairs this entry with
        // the exit below.
        void* token = FidPushEntry(ownFid);
        ExperienceFramework1* f = new (ownMemory) ExperienceFramework1();
        FidPopEntry(token);
        // Without this the test could prove nothing: the framework has to be found in its own
        // domain by its address.
        ASSERT_EQ(fids->fidIdFromAddress(f), ownFid);
        EXPECT_TRUE(FidGuardedCall(f, [&] {
            if (endUser)
                f->setUser(static_cast<PixSubthobUser*>(watchedMemory));
            else
                f->setScriptHolder(holder);
        }));
        EndSeen seen;
        FidTerminationWatch own;
        own.setContext(&seen);
        // The watch must be in place before the other domain ends, or the framework's end would go
        // unnoticed.
        own.watch(f);
        // The test ends the watched domain alone. If the framework's domain ends too, that is the
        // framework's own doing.
        fids->terminateFid(watchedFid);
        EXPECT_TRUE(seen.ended) << endUser;
        own.watch(nullptr);
    }
}

// The order is the reverse of the test above: the framework goes first and the holder's domain
// afterwards. There is no expectation to fail; the test passes by getting through the last call.
TEST(ExperienceFrameworkDomains, AReleasedFrameworkWatchesNothing)
{
    FidEnableFidsInThread();
    StdFidImpl* fids = FidProcessManager();
    unsigned watchedFid = 0;
    void* watchedMemory = nullptr;
    {
        FidSystemScope system;
        watchedFid = fids->newFid(0x1000);
        watchedMemory = fids->allocateIn(watchedFid, 64);
    }
    auto* holder = new (watchedMemory) DomainHolder;
    ExperienceFramework1* f = NewExperienceFramework1();
    f->setScriptHolder(holder);
    // The release has to drop the watch on the holder, since the holder's domain is still alive
    // here and will end later.
    f->releaseSubthob();
    // The end of the holder's domain reaches no freed framework (ASan would report it).
    fids->terminateFid(watchedFid);
}

}  // namespace
