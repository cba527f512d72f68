/*
 * Runs chat commands through a whole dog step and checks what they do to mode, mood, kept mode,
 * ticks, focus and jumps. Each table row puts a fresh dog into a known state, scripts the random
 * draws, queues one command with chat and lets a single step apply it. Counting the draws matters
 * as much as the resulting state, because one draw more or less would shift the values that later
 * decisions get. The last test queues two commands before one step to fix their order.
 */
#include "DogTestDog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One command with the state before it and the state expected after it. Personality is part of the
// input because the same words can lead elsewhere: "go away" makes a sitting shy dog flee without
// a draw, while the friendly one first draws 0.4.
struct ChatRow
{
    const char16_t* personality;
    u32 mode, resumeMode, mood;
    u32 command;
    double intensity;
    // Random values handed out in order. A row lists exactly as many as the command should take,
    // so its length equals expectDraws.
    std::vector<double> draws;
    // expectResume is the mode kept for later while an interruption runs, with 0 meaning that
    // nothing is kept.
    u32 expectMode, expectResume, expectMood;
    // Not the same as a changed mode. A scolded idle dog can stay idle and still have its ticks
    // set back to 0, whereas "down" to a lying dog leaves them running.
    bool modeRestarted;
    size_t expectDraws;
    int expectJumps;
};

// Each row runs one command in a step in which the dog sits in a doghouse, so that only the
// command changes the state (no behaviour runs); the starting mode has 50 ticks.
TEST(DogChatCommand, RowsChangeModeAndMood)
{
    const char16_t* F = u"friendly";
    const char16_t* S = u"shy";
    const char16_t* A = u"aggressive";
    // Some outcomes hang on a draw alone: told to sleep while asleep, the dog wakes into lying
    // down on 0.3 and sleeps on with 0.7. Rows that differ in one input, such as these two, pin
    // down which side of a threshold a draw falls on, so changing a value may move the row to
    // another branch.
    const ChatRow rows[] = {
        // A sleeping dog only wakes for anything but "sleep"; its mood stays.
        {F, DogModeSleep, 0, 5, ChatSit, 1, {}, DogModeLieDown, 0, 5, true, 0, 0},
        {F, DogModeSleep, 0, 5, ChatSleep, 1, {0.3}, DogModeLieDown, 0, 6, true, 1, 0},
        {F, DogModeSleep, 0, 5, ChatSleep, 1, {0.7}, DogModeSleep, 0, 6, false, 1, 0},
        {F, DogModeLieDown, 0, 5, ChatSleep, 1, {}, DogModeSleep, 0, 4, true, 0, 0},
        {F, DogModeIdle, 0, 5, ChatSleep, 1, {}, DogModeLieDown, 0, 6, true, 0, 0},
        // "down" to a lying dog keeps mode and ticks but sets the mood.
        {F, DogModeLieDown, 0, 5, ChatDown, 1, {}, DogModeLieDown, 0, 6, false, 0, 0},
        {S, DogModeSit, 0, 5, ChatDown, 1, {0.5}, DogModeLieDown, 0, 3, true, 1, 0},
        {A, DogModeIdle, 0, 5, ChatDown, 1, {0.5}, DogModeSit, 0, 7, true, 1, 0},
        // "come" stops backing away or fleeing instead of calling.
        {F, DogModeFlee, 0, 5, ChatCome, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeBackAway, 3, 5, ChatComeHere, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeIdle, 0, 5, ChatCome, 1, {}, DogModeCome, 0, 8, true, 0, 0},
        {S, DogModeIdle, 0, 5, ChatComeHere, 1, {}, DogModeCome, 0, 7, true, 0, 0},
        // "jump" stands a sitting dog up without jumping; an idle dog jumps at once.
        {F, DogModeSit, 0, 5, ChatJump, 1, {0.1}, DogModeIdle, 0, 8, true, 1, 0},
        {F, DogModeIdle, 0, 5, ChatJump, 1, {0.5}, DogModeIdle, 0, 6, false, 1, 1},
        // "heel" takes its side offset from the intensity.
        {F, DogModeIdle, 0, 5, ChatHeel, 0.0, {}, DogModeHeel, 0, 6, true, 0, 0},
        // Values without a row: logged, then the fallback.
        {F, DogModeIdle, 0, 5, ChatChase, 1, {0.4, 0.8}, DogModeIdle, 0, 7, true, 2, 0},
        {F, DogModeSit, 0, 5, ChatDisobey, 1, {0.9}, DogModeSit, 0, 7, false, 1, 0},
        {F, DogModeWander, 0, 5, 0, 1, {0.6, 0.1}, DogModeWander, 0, 6, false, 2, 0},
        // Interruptions keep the interrupted mode only when nothing is kept yet.
        {F, DogModeSit, 0, 5, ChatRun, 1, {0.2}, DogModeRun, DogModeSit, 6, true, 1, 0},
        {F, DogModeHold, DogModeWander, 5, ChatBack, 1, {0.9}, DogModeBackAway, DogModeWander, 8, true, 1, 0},
        {A, DogModeIdle, 0, 5, ChatScold, 1, {0.3, 0.3}, DogModeSit, 0, 7, true, 2, 0},
        {F, DogModeIdle, 0, 5, ChatScold, 1, {0.6, 0.1}, DogModeIdle, 0, 6, true, 2, 0},
        {S, DogModeIdle, 0, 5, ChatScold, 1, {0.6}, DogModeIdle, 0, 3, true, 1, 0},
        {F, DogModeIdle, 0, 5, ChatYes, 1, {0.6}, DogModeIdle, 0, 8, false, 1, 0},
        {F, DogModeHeel, 0, 5, ChatPraise, 1, {}, DogModeHeel, 0, 8, false, 0, 0},
        {F, DogModeIdle, 0, 5, ChatPraise, 1, {0.4}, DogModeCome, 0, 8, true, 1, 0},
        {F, DogModeIdle, 0, 5, ChatPraise, 1, {0.6}, DogModeIdle, 0, 8, false, 1, 0},
        {F, DogModeCome, 0, 8, ChatBad, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {A, DogModeTrot, 0, 4, ChatBad, 1, {0.4}, DogModeIdle, 0, 1, true, 1, 0},
        {F, DogModeSit, 0, 4, ChatBad, 1, {0.8}, DogModeSit, 0, 6, false, 1, 0},
        {F, DogModeIdle, 0, 5, ChatName, 1, {0.3}, DogModeCome, 0, 7, true, 1, 0},
        {F, DogModeIdle, 0, 5, ChatSit, 1, {}, DogModeSit, 0, 6, true, 0, 0},
        {S, DogModeIdle, 0, 5, ChatStay, 1, {0.5, 0.7}, DogModeLieDown, 0, 7, true, 2, 0},
        {A, DogModeIdle, 0, 5, ChatStay, 1, {0.1, 0.1}, DogModeSit, 0, 1, true, 2, 0},
        {F, DogModeIdle, 0, 5, ChatStay, 1, {0.9}, DogModeIdle, 0, 7, true, 1, 0},
        {F, DogModeSit, 0, 5, ChatStand, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeLieDown, 0, 5, ChatStand, 1, {}, DogModeSit, 0, 6, true, 0, 0},
        {F, DogModeWander, 0, 5, ChatStand, 1, {}, DogModeWander, 0, 6, false, 0, 0},
        {F, DogModeSit, 0, 5, ChatSpeak, 1, {}, DogModeIdle, 0, 8, true, 0, 0},
        {F, DogModeSit, 0, 5, ChatBark, 1, {}, DogModeIdle, 0, 8, true, 0, 0},
        {F, DogModeIdle, 0, 5, ChatLieDown, 1, {}, DogModeLieDown, 0, 6, true, 0, 0},
        {S, DogModeSit, 0, 5, ChatShutUp, 1, {}, DogModeIdle, 0, 3, true, 0, 0},
        {F, DogModeSit, 0, 5, ChatSettle, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeWander, 0, 5, ChatGoAway, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeSit, 0, 5, ChatGoAway, 1, {0.4}, DogModeFlee, 0, 3, true, 1, 0},
        {S, DogModeSit, 0, 5, ChatGoAway, 1, {}, DogModeFlee, 0, 3, true, 0, 0},
        {A, DogModeSit, 0, 5, ChatStop, 1, {0.3}, DogModeSit, 0, 1, false, 1, 0},
        {F, DogModeCome, 0, 5, ChatStop, 1, {}, DogModeIdle, 0, 6, true, 0, 0},
        {F, DogModeIdle, 0, 5, ChatShake, 1, {0.1}, DogModeSit, 0, 8, true, 1, 0},
        {A, DogModeIdle, 0, 5, ChatShake, 1, {0.5}, DogModeShake, 0, 1, true, 1, 0},
        {F, DogModeIdle, 0, 5, ChatAttack, 1, {}, DogModeAttack, 0, 1, true, 0, 0},
        {S, DogModeIdle, 0, 5, ChatBall, 1, {}, DogModeFetch, 0, 7, true, 0, 0},
        {F, DogModeIdle, 0, 5, ChatFetch, 1, {}, DogModeFetch, 0, 8, true, 0, 0},
        {A, DogModeIdle, 0, 5, ChatBeg, 1, {}, DogModeBeg, 0, 1, true, 0, 0},
    };
    int index = 0;
    for (const ChatRow& row : rows) {
        // The trace number is the row's position from 0, the one way to tell which row failed,
        // since rows carry no name.
        SCOPED_TRACE(index++);
        // A new dog for each row keeps leftover draws, jumps, focus calls and kept modes from
        // leaking into the next.
        DogTestDog dog(row.personality);
        dog.start();
        dog.h.doghouse = 3;
        // The mode starts with 50 ticks and the mood with 20. Both are non-zero so that a restart
        // can be told from ticks that merely ran on.
        dog.put(row.mode, 50, row.mood, 20);
        dog.s().resumeMode = row.resumeMode;
        dog.h.scriptedDraws = row.draws;
        dog.h.fixedDraw = 0.5;
        // The command only waits here; the step below applies it. The chatter is 7, which the
        // focus check at the end looks for.
        dog.chat(row.command, 7, row.intensity);
        dog.step();
        EXPECT_EQ(dog.s().mode, row.expectMode);
        EXPECT_EQ(dog.s().resumeMode, row.expectResume);
        EXPECT_EQ(dog.s().mood, row.expectMood);
        // A mode left alone gains the tick of this one step, 50 + 1 = 51. A restarted one reads 0,
        // so the restart comes without a tick added in the same step.
        EXPECT_EQ(dog.s().modeTicks, row.modeRestarted ? 0u : 51u);
        // Only the wake-up leaves the mood's ticks running.
        const bool wakeUp = row.mode == DogModeSleep && row.command != ChatSleep;
        // On a wake-up the mood is not set at all, so its ticks run from 20 to 21. Elsewhere
        // setting the mood puts them back to 0.
        EXPECT_EQ(dog.s().moodTicks, wakeUp ? 21u : 0u);
        // Catches a branch that draws when it should not, or skips a draw, even when mode and mood
        // come out right.
        EXPECT_EQ(dog.h.draws, row.expectDraws);
        EXPECT_EQ(static_cast<int>(dog.h.controls.jumps.size()), row.expectJumps);
        if (row.expectJumps) {
            EXPECT_EQ(dog.h.controls.jumps[0], 1.0);
        }
        if (row.command == ChatHeel) {
            // The heel row uses intensity 0.0, unlike the 1 of the other rows, so an offset that
            // ignored the intensity would show.
            EXPECT_EQ(dog.s().heelOffset, row.intensity);
        }
        // The chatter becomes the focus.
        ASSERT_FALSE(dog.h.focusCalls.empty());
        EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(7, 1)));
    }
}

// Both commands wait for the same step. Sit is applied first, then down acts on the dog as sit
// left it, so the mode read after the step is the one from the later command.
TEST(DogChatCommand, SeveralInOneStepApplyInOrder)
{
    DogTestDog dog;
    dog.start();
    dog.h.doghouse = 3;
    dog.put(DogModeIdle, 50);
    dog.chat(ChatSit);
    dog.chat(ChatDown);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeLieDown);
}

} // namespace
