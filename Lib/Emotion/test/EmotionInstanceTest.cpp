// The emotion instance on a virtual step clock: the table of 18 slots, the commands, queueing and
// replacing, repetitions, the event clock and the refused requests, with recording requesters, an
// in-memory emotion asset manager and part players that play for a set number of frames.
#include "Emotion/EmotionFile.h"
#include "Emotion/EmotionInstance.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "TestLogCapture.h"

#include "Fid/Fid.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Utf8(const WChar* text)
{
    return EmotionTestUtf8(text);
}

using Names = EmotionTestNames;

// Plays a part for frames[name] frames of the event clock (looping while ready when loops[name]);
// a part whose emotion has no frames given is done at once.
class FramePlayer final : public PixEmotionPartPlayer
{
public:
    // The member pointer chooses which part of an event this player drives, so one class serves as
    // expression player and as gesture player.
    FramePlayer(int EmotionEvent::*part) : part_(part) {}
    // Takes the part from to-start to playing and then to done. The event's clock is read only
    // once the event is ready or finishing; before that the part waits in the playing state.
    void updatePart(EmotionInstance* instance, EmotionEvent* e) override
    {
        // A reference, so assigning to it changes the event.
        int& state = e->*part_;
        const std::string name = Utf8(e->name);
        // Only the presence of the name counts here. This also means that a playing part has an
        // entry in frames, so the lookup further down adds none.
        if (state == EmotionPartToStart)
            state = frames.count(name) ? EmotionPartPlaying : EmotionPartDone;
        if (state != EmotionPartPlaying || (e->state != EmotionEventReady && e->state != EmotionEventFinishing))
            return;
        const float clock = instance->eventClock(e);
        clocks.push_back(clock);
        // Finishing switches the loop off, and the part then ends as soon as its clock has reached
        // its frames.
        const bool looping = loops.count(name) && e->state == EmotionEventReady;
        // The clock is 0 in the step an emotion starts, so 10 frames started at step 21 are done
        // at step 31.
        if (!looping && clock >= frames[name])
            state = EmotionPartDone;
    }
    // A part that has not finished goes back to its beginning and can be started again; a finished
    // one stays done.
    void releasePart(EmotionInstance*, EmotionEvent* e) override
    {
        if (e->*part_ != EmotionPartDone)
            e->*part_ = EmotionPartToStart;
    }

    std::map<std::string, float> frames;
    // Only the key matters; the number stored with it is not read.
    std::map<std::string, int> loops;
    // The clock of each playing update in order, for all events this player serves.
    std::vector<float> clocks;

private:
    int EmotionEvent::*part_;
};

using Requester = LoggingRequester;

// Builds an emotion file whose groups each hold one expression and one gesture. autoReplay makes
// the emotion repeat, and canReplay tells whether a group may follow itself.
std::vector<u8> Emotion(bool autoReplay = false, int groups = 1, bool canReplay = true)
{
    EmotionFileWriter w;
    w.header(6).groups(static_cast<u32>(groups), autoReplay);
    for (int g = 0; g < groups; ++g) {
        EmotionGroupData d{};
        d.groupName = EmotionTestName(u"g" + std::u16string(1, static_cast<char16_t>(u'0' + g)));
        // The groups share the probability equally: two groups get 0.5 each.
        d.probPlaying = 1.0f / static_cast<float>(groups);
        d.canImmediatelyReplay = canReplay ? 1 : 0;
        d.gazeEnabled = 1;
        d.maxTimeoutSteps = 4095;
        // With both ends at 1 the clock advances by exactly one frame a step, which the step
        // numbers in the tests rely on.
        d.minPlayBackSpeed = 1.0f;
        d.maxPlayBackSpeed = 1.0f;
        // These two counts have to agree with the one expression and one gesture written after the
        // record.
        d.numExpressions = 1;
        d.numGestures = 1;
        w.put(d, EmotionGroupDataMarshal).expression(u"smile", u"head").gesture(u"wave");
    }
    return w.bytes;
}

// An instance with a player for each of the two parts and a requester that logs its notices with
// their step. Slots 0 to 8 are the tracks; slot 9 + t holds what waits behind track t.
class EmotionInstanceTest : public ::testing::Test
{
protected:
    // The two players differ only in the part they drive.
    EmotionInstanceTest() : expressions(&EmotionEvent::expressionPart), gestures(&EmotionEvent::gesturePart)
    {
        FidEnableFidsInThread();
        for (const char* name : {"wave", "nod", "bow", "shrug", "cheer"})
            assets.add(std::string(name) + ".emotion", Emotion());
        // "dance" repeats itself, "twice" has two groups that may not follow themselves, and
        // "solo" has a single group of that kind.
        assets.add("dance.emotion", Emotion(true));
        assets.add("twice.emotion", Emotion(true, 2, false));
        assets.add("solo.emotion", Emotion(true, 1, false));
        instance.setEmotionAssetManager(&assets);
        instance.setAssetNameProvider(&names);
        instance.setPartPlayers(&expressions, &gestures);
    }
    // Makes a request as of the current step, so it has to be built after any change of the step
    // that should count. Command 0 plays, 1 queues behind the emotion with the same key and 2
    // replaces it.
    EmotionStartInfo info(const char16_t* name, u32 key = 0, s32 command = 0)
    {
        EmotionStartInfo i;
        i.emotionName = StringId(name);
        i.requester = &requester;
        i.key = key;
        i.command = command;
        i.startStep = step;
        return i;
    }
    // Gives both parts the same length, so the emotion ends when its clock gets there. An emotion
    // never passed to play() has both parts done at once.
    void play(const char* name, float frames, bool loop = false)
    {
        gestures.frames[name] = frames;
        expressions.frames[name] = frames;
        if (loop) {
            gestures.loops[name] = 1;
            expressions.loops[name] = 1;
        }
    }
    // The counter is raised first: after run(3) from the start, the last step was 3.
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            instance.step(++step);
    }
    std::string slotName(int i) { return Utf8(instance.slot(i)->name); }
    int slotState(int i) { return instance.slot(i)->state; }

    u64 step = 0;
    std::vector<std::string> log;
    Requester requester{&log, &step};
    MemoryEmotionAssets assets;
    Names names;
    FramePlayer expressions;
    FramePlayer gestures;
    // Declared last and so destroyed first, while the requester, the assets and the players it
    // points to still exist.
    EmotionInstance instance;
};

TEST_F(EmotionInstanceTest, TenPlaysFillNineSlotsAndTheTenthIsRefused)
{
    // Each play has its own key, so none of them queues behind or replaces another.
    for (int i = 0; i < 10; ++i)
        instance.emotionCommand(info(u"wave", static_cast<u32>(i)));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(slotState(i), EmotionEventPendingLoad) << i;
    // Slot 9 is the waiting slot of track 0. A tenth play does not spill into it but is refused,
    // and its requester is told that it stopped.
    EXPECT_EQ(slotState(9), EmotionEventFree);
    EXPECT_EQ(log, std::vector<std::string>({"stopped wave @0"}));
}

TEST_F(EmotionInstanceTest, TracksStayOrderedByStartStep)
{
    const std::pair<const char16_t*, u64> plays[] = {{u"wave", 10}, {u"nod", 20}, {u"bow", 30}, {u"shrug", 40}};
    for (const auto& [name, start] : plays) {
        EmotionStartInfo i = info(name);
        i.startStep = start;
        instance.emotionCommand(i);
    }
    EmotionStartInfo early = info(u"cheer");
    // 25 lies between nod at 20 and bow at 30, so bow and shrug have to move up one track.
    early.startStep = 25;
    instance.emotionCommand(early);
    const char* order[] = {"wave", "nod", "cheer", "bow", "shrug"};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(slotName(t), order[t]) << t;
    // An equal start step keeps the older one first.
    EmotionStartInfo same = info(u"dance");
    same.startStep = 40;
    instance.emotionCommand(same);
    EXPECT_EQ(slotName(4), "shrug");
    EXPECT_EQ(slotName(5), "dance");
}

TEST_F(EmotionInstanceTest, QueueBehindFinishesThePlayingOneAndTakesOver)
{
    // The loop would keep wave playing for ever, so it can end only because nod makes it finish.
    play("wave", 20, true);
    play("nod", 10);
    instance.emotionCommand(info(u"wave", 5));
    run(3);
    EXPECT_EQ(log, std::vector<std::string>({"started wave @1"}));
    instance.emotionCommand(info(u"nod", 5, 1));
    // Key 5 plays on track 0, so its successor waits in slot 0 + 9.
    EXPECT_EQ(slotName(9), "nod");
    EXPECT_EQ(slotState(9), EmotionEventPendingLoad);
    run(1);  // step 4: nod waits (after wave's slot was looked at)
    EXPECT_EQ(slotState(9), EmotionEventWaiting);
    EXPECT_EQ(slotState(0), EmotionEventReady);
    run(1);  // step 5: wave is finishing
    EXPECT_EQ(slotState(0), EmotionEventFinishing);
    // Finishing stops the loop: wave runs to its 20th frame (clock 20 at step 21).
    run(15);
    // This is step 20 with clock 19, one short of the 20 frames.
    EXPECT_EQ(slotName(0), "wave");
    run(1);
    EXPECT_EQ(slotName(0), "nod");
    EXPECT_EQ(slotState(0), EmotionEventReady);
    EXPECT_EQ(slotState(9), EmotionEventFree);
    // Wave leaves without a stop notice, as nod takes its track over in the same step.
    EXPECT_EQ(log, std::vector<std::string>({"started wave @1", "started nod @21"}));
    // Runs to step 32. Nod started at 21 and reaches its 10 frames at 31.
    run(11);
    EXPECT_EQ(log.back(), "stopped nod @31");
}

TEST_F(EmotionInstanceTest, ReplaceSwitchesWithoutWaitingOrAStopNotice)
{
    // 100 looping frames: a switch at step 5 cannot come from wave ending by itself.
    play("wave", 100, true);
    play("nod", 10);
    instance.emotionCommand(info(u"wave", 5));
    run(3);
    instance.emotionCommand(info(u"nod", 5, 2));
    run(1);  // step 4: nod waits (after wave's slot was looked at)
    EXPECT_EQ(slotName(0), "wave");
    EXPECT_EQ(slotState(9), EmotionEventWaiting);
    // Step 5: nod takes over in the step in which a queued emotion would only have set wave to
    // finishing.
    run(1);
    EXPECT_EQ(slotName(0), "nod");
    EXPECT_EQ(slotState(0), EmotionEventReady);
    EXPECT_EQ(slotState(9), EmotionEventFree);
    EXPECT_EQ(log, std::vector<std::string>({"started wave @1", "started nod @5"}));
}

TEST_F(EmotionInstanceTest, RepetitionsQueueAtOnceAndAnnounceOnce)
{
    play("dance", 5);
    instance.emotionCommand(info(u"dance", 1));
    run(1);
    // The repetition is queued in the very step in which the first play starts, so there is no gap
    // between them.
    EXPECT_EQ(slotName(9), "dance");
    // The waiting repetition remembers the group now playing, so the choice of the next one can
    // avoid it.
    EXPECT_EQ(instance.slot(9)->previousGroup, 0);
    run(20);
    // Five frames fit several times into these steps, yet only the first start is announced.
    EXPECT_EQ(log, std::vector<std::string>({"started dance @1"}));
    EXPECT_EQ(slotState(0), EmotionEventReady);
    EXPECT_EQ(slotName(9), "dance");
    // A single group that may not repeat at once still repeats.
    instance.emotionCommandForAll(4, 7, true);
    // Removes what was logged so far, so that the expected list speaks of solo alone.
    log.clear();
    play("solo", 3);
    instance.emotionCommand(info(u"solo", 2));
    run(12);
    EXPECT_EQ(log, std::vector<std::string>({"started solo @22"}));
    EXPECT_EQ(slotName(0), "solo");
    // Leaving out the group just played would leave none to choose, so group 0 plays again.
    EXPECT_EQ(instance.slot(0)->group, 0);
}

TEST_F(EmotionInstanceTest, TwoGroupsAlternateWhenNeitherMayRepeat)
{
    play("twice", 2);
    instance.emotionCommand(info(u"twice", 3));
    std::vector<int> groups;
    for (int i = 0; i < 40; ++i) {
        run(1);
        // A repetition that takes the track over in this step has it as its actual start step,
        // which counts each play once. The first play is taken whenever it is seen ready.
        if (slotState(0) == EmotionEventReady && (groups.empty() || instance.slot(0)->actualStartStep == step))
            groups.push_back(instance.slot(0)->group);
    }
    // Enough plays for the comparison of neighbours to mean something; an empty list would pass it
    // too.
    ASSERT_GE(groups.size(), 4u);
    for (size_t i = 1; i < groups.size(); ++i)
        EXPECT_NE(groups[i], groups[i - 1]) << i;
}

TEST_F(EmotionInstanceTest, AJumpOfTheStepCounterIsLoggedOnceAndCountsOneStep)
{
    TestLogCapture capture(u"Emotion");
    play("wave", 1000);
    instance.emotionCommand(info(u"wave"));
    // The emotion starts at step 100 with clock 0, so step 101 has clock 1.
    step = 99;
    run(1);  // 100: ready
    run(1);  // 101
    // Leaves the clocks read after the jump alone in the list.
    gestures.clocks.clear();
    step = 199;
    run(2);  // 200, 201
    ASSERT_EQ(gestures.clocks.size(), 2u);
    // The way from 101 to 200 counts as one step, so the clock goes from 1 to 2 and not to 100.
    EXPECT_EQ(gestures.clocks[0], 2.0f);
    EXPECT_EQ(gestures.clocks[1], 3.0f);
    int adjusted = 0;
    // The comparison adds 0 or 1, which counts the matching lines.
    for (const auto& line : capture.lines)
        adjusted += line.message.find(u"adjusted since vsn went from from 101 to 200") != std::u16string::npos;
    // Logged by the clock of the event once (both part players read the same clock).
    EXPECT_EQ(adjusted, 1);
}

TEST_F(EmotionInstanceTest, StopGesturesForAllLetsTheRestPlayOn)
{
    play("wave", 50);
    play("nod", 50);
    play("bow", 50);
    instance.emotionCommand(info(u"wave", 1));
    EmotionStartInfo kept = info(u"bow", 3);
    // Keeps bow out of a command for all that is given with false as its last argument.
    kept.protectedFromAll = true;
    instance.emotionCommand(kept);
    // Puts nod into the waiting slot of track 0, which is slot 9.
    instance.emotionCommandAtSlot(info(u"nod", 2), 0);
    run(2);
    ASSERT_EQ(slotName(9), "nod");
    // Command 4 stops, and parts 2 limits it to gestures.
    instance.emotionCommandForAll(4, 2, false);
    EXPECT_EQ(instance.fadeCounter(), 10);
    // A waiting emotion is dropped as a whole, though only gestures were stopped, and its
    // requester gets no notice.
    EXPECT_EQ(slotState(9), EmotionEventFree);
    EXPECT_EQ(instance.slot(0)->gesturePart, EmotionPartDone);
    // The expression plays on, which is why the slot is still ready five steps later.
    EXPECT_EQ(instance.slot(0)->expressionPart, EmotionPartPlaying);
    EXPECT_EQ(instance.slot(1)->gesturePart, EmotionPartPlaying);
    run(5);
    EXPECT_EQ(slotState(0), EmotionEventReady);
    // The counter falls by one a step: 10 - 5 = 5.
    EXPECT_EQ(instance.fadeCounter(), 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "stopped nod @2"), 0);
}

TEST_F(EmotionInstanceTest, RefusedRequests)
{
    play("wave", 50);
    instance.emotionCommand(info(u"wave", 1));
    // Only tracks 0 to 8 can be addressed; 9 is already a waiting slot. The next two are refused
    // for a negative track and an unknown command.
    EXPECT_FALSE(instance.emotionCommandAtSlot(info(u"nod"), 9));
    EXPECT_FALSE(instance.emotionCommandAtSlot(info(u"nod"), -1));
    EXPECT_FALSE(instance.emotionCommandAtSlot(info(u"nod", 0, 7), 0));
    const StringId pair[2] = {StringId(u"_b"), StringId()};
    EXPECT_FALSE(instance.changeEmotionAssetNames(9, pair));
    // There are two blend parameters, so index 2 is out of range.
    EXPECT_FALSE(instance.setEmotionBlendParameter(StringId(u"wave"), 2, 0.5f));
    EXPECT_FALSE(instance.setEmotionBlendParameter(StringId(u"wave"), 1, 0.5f));
    // The value for index 1 was stored although the call returned false, so that result does not
    // mean that nothing changed.
    EXPECT_EQ(instance.slot(0)->info.blendParameters[1], 0.5f);
    // No slot plays nod, and the call returns true.
    EXPECT_TRUE(instance.setEmotionBlendParameter(StringId(u"nod"), 0, 0.5f));
    // A name without a file is refused and its requester told.
    instance.emotionCommand(info(u"unknown"));
    EXPECT_EQ(slotState(1), EmotionEventFree);
    EXPECT_EQ(log, std::vector<std::string>({"stopped unknown @0"}));
    TestLogCapture capture(u"Emotion");
    instance.emotionCommand(info(u"wave", 0, 9));
    EXPECT_TRUE(capture.has(u"Invalid emotion instance command!\n"));
}

TEST_F(EmotionInstanceTest, ARequesterThatCommandsFromItsNotificationIsRefused)
{
    play("wave", 2);
    instance.emotionCommand(info(u"wave", 1));
    // The requester gives a command from inside its notice, while the instance is still in the
    // middle of a step.
    requester.reenter = [&](const EmotionStartInfo&) { instance.emotionCommand(info(u"nod", 2)); };
    TestLogCapture capture(u"Emotion");
    run(4);
    // There is no line about nod: the refused command brings neither a start nor a stop notice.
    EXPECT_EQ(log, std::vector<std::string>({"started wave @1", "stopped wave @3"}));
    // Also shows that the refused command left nothing behind in a waiting slot.
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        EXPECT_EQ(slotState(i), EmotionEventFree) << i;
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST_F(EmotionInstanceTest, QueuedOnAWaitingSlotsKeyGoesToItsTrack)
{
    play("wave", 50, true);
    play("nod", 50);
    play("bow", 5);
    instance.emotionCommand(info(u"wave", 1));
    instance.emotionCommand(info(u"shrug", 2));
    instance.emotionCommandAtSlot(info(u"nod", 7), 0);
    // Key 7 lives only in the waiting slot of track 0.
    instance.emotionCommand(info(u"bow", 7, 1));
    // The key is looked up in the waiting slots as well. Bow takes nod's place in slot 9, and
    // nod's requester is told that it stopped.
    EXPECT_EQ(slotName(9), "bow");
    EXPECT_EQ(slotName(1), "shrug");
    // The waiting slot of track 1 stays empty: bow did not go to shrug, the latest track.
    EXPECT_EQ(slotState(10), EmotionEventFree);
    EXPECT_EQ(log, std::vector<std::string>({"stopped nod @0"}));
}

TEST_F(EmotionInstanceTest, LoadDeadlineEndsAPendingEmotion)
{
    assets.neverLoads["cheer.emotion"] = 1;
    EmotionStartInfo i = info(u"cheer", 4);
    // Step 5 itself still counts as in time; the emotion is given up at step 6.
    i.loadDeadlineStep = 5;
    instance.emotionCommand(i);
    run(5);
    EXPECT_EQ(slotState(0), EmotionEventPendingLoad);
    run(1);
    EXPECT_EQ(slotState(0), EmotionEventFree);
    EXPECT_EQ(log, std::vector<std::string>({"stopped cheer @6"}));
}

TEST_F(EmotionInstanceTest, NewNamesRestartThePlayingEmotions)
{
    play("wave", 50);
    play("nod", 50);
    instance.emotionCommand(info(u"wave", 1));
    instance.emotionCommand(info(u"nod", 2));
    run(3);
    // Counted before the change, so the difference is what the change itself asked for.
    const size_t requests = assets.requests.size();
    instance.onSkuteAssetNameInfoChanged(&names, 0);
    // Each of the two emotions has its file requested again, as the new names may lead to another
    // one.
    EXPECT_EQ(assets.requests.size(), requests + 2);
    EXPECT_EQ(slotName(0), "wave");
    EXPECT_EQ(slotName(1), "nod");
    EXPECT_EQ(slotState(0), EmotionEventPendingLoad);
    // The restarted emotion starts as of the step of the change, not of its first request.
    EXPECT_EQ(instance.slot(0)->info.startStep, 3u);
    run(1);
    // Both restarts report a stop at step 3, and the new starts come with the next step.
    EXPECT_EQ(log, std::vector<std::string>({"started wave @1", "started nod @1", "stopped wave @3",
                                             "stopped nod @3", "started wave @4", "started nod @4"}));
}

TEST_F(EmotionInstanceTest, TheNameProviderKeepsTheInstanceUnderTheValueGivenWithIt)
{
    EXPECT_EQ(names.registrations, std::vector<std::string>({"add 0"}));
    Names avatar;
    instance.setAssetNameProvider(&avatar, 1);
    // Taking a new provider removes the instance from the old one.
    EXPECT_EQ(names.registrations, std::vector<std::string>({"add 0", "remove"}));
    EXPECT_EQ(avatar.registrations, std::vector<std::string>({"add 1"}));
    // The local provider is destroyed before the fixture's instance, so the instance has to let go
    // of it here.
    instance.setAssetNameProvider(nullptr);
    EXPECT_EQ(avatar.registrations, std::vector<std::string>({"add 1", "remove"}));
}

TEST_F(EmotionInstanceTest, VariantNamesFallBackToThePlainFile)
{
    EmotionStartInfo i = info(u"wave");
    i.assetNamePair[0] = StringId(u"_big");
    instance.emotionCommand(i);
    // There is no "wave_big.emotion", so the plain file is the one requested.
    EXPECT_EQ(assets.requests, std::vector<std::string>({"wave.emotion"}));
    assets.add("nod_big.emotion", Emotion());
    EmotionStartInfo j = info(u"nod");
    j.assetNamePair[0] = StringId(u"_big");
    instance.emotionCommand(j);
    // Once a file with the suffix exists, it is preferred to the plain one.
    EXPECT_EQ(assets.requests.back(), "nod_big.emotion");
}

// The start record's skeleton names the library its emotion file is asked in; without one the
// name provider chooses.
TEST_F(EmotionInstanceTest, TheRecordsSkeletonIsTheLibraryOfItsEmotionFile)
{
    EmotionStartInfo i = info(u"wave");
    i.skeletonName = StringId(u"hp");
    instance.emotionCommand(i);
    instance.emotionCommand(info(u"nod"));
    EXPECT_EQ(names.libraries, (std::vector<std::string>{"hp", "-"}));
    // The library does not become part of the file name.
    EXPECT_EQ(assets.requests, (std::vector<std::string>{"wave.emotion", "nod.emotion"}));
}

}  // namespace
