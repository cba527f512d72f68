// A dog driven through 1800 steps by a scripted sequence of messages, traced per step: its shared
// state and the controls it set. The trace equals the committed one, and a second host that takes
// the state over half way computes the same steps.
#include "DogTestDog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Posts the message for a step number, if it has one, and must run just before that step. Both
// hosts are given the same script, so a difference between them cannot come from their input.
void Script(DogTestDog& dog, s64 step)
{
    switch (step) {
    case 1: dog.attend(DogModeGreet, 12); break;
    case 150: dog.chat(ChatSit, 12); break;
    case 300: dog.petAccepted(12); break;
    case 600: dog.moveAway(Triple(0.6, 0, 0.8)); break;
    case 700: dog.chat(ChatHeel, 12, 2.5); break;
    case 900: dog.catchTreat(DogModeTreatCatch7, 12); break;
    case 1100: dog.chat(ChatRun, 12); break;
    case 1300: dog.chat(ChatLieDown, 12); break;
    case 1301: dog.chat(ChatSleep, 12); break;
    case 1500: dog.petDeclined(12); break;
    case 1600: dog.chat(ChatChase, 12); break;
    case 1700: dog.attend(DogModeSettle, 0); break;
    default: break;
    }
}

// State fractions are printed with one decimal and controls with six; a smaller difference does
// not show in the trace. Changing this format changes every line and makes the committed trace
// unequal.
std::string Line(const DogTestDog& dog)
{
    const DogSimState& s = dog.h.state;
    const auto& c = dog.h.controls;
    char text[256];
    std::snprintf(text, sizeof text, "%lld %u %u %u %u %u %u %d %.1f %.1f %.1f %u %.1f | %.6f %.6f %.6f %zu\n",
                  static_cast<long long>(dog.h.stepNumber), s.mode, s.resumeMode, s.modeTicks, s.mood, s.shyLevel,
                  s.moodTicks, s.moveAwayValid ? 1 : 0, s.moveAwayDirection.x(), s.moveAwayDirection.y(),
                  s.moveAwayDirection.z(), s.moveAwaySteps, s.heelOffset, c.forward, c.turn, c.sideways,
                  c.jumps.size());
    return text;
}

std::unique_ptr<DogTestDog> NewDog()
{
    auto dog = std::make_unique<DogTestDog>();
    // Set before start because the tuning is read there. The default is 200.
    dog->h.ints[u"maxDurationGoToGetPettedModeTicks"] = 400;
    dog->start();
    dog->h.focusPos = Triple(2, 0, -6);
    dog->h.focusDir = Triple(0, 0, -1);
    return dog;
}

std::string TracePath() { return std::string(ZAMTA_TEST_DATA_DIR) + "/dog_sim_trace.txt"; }

TEST(DogTrace, EqualsTheCommittedTraceAndATakeOverHostFollows)
{
    auto dog = NewDog();
    std::unique_ptr<DogTestDog> other;
    std::string trace;
    int differing = 0;
    for (s64 step = 1; step <= 1800; ++step) {
        // The copy is taken before this step's message is posted, so both dogs handle the message
        // of step 900 and the comparison covers steps 900 to 1800.
        if (step == 900) {
            // A second host takes over the replicated state and the world it sees.
            other = NewDog();
            other->h.state = dog->h.state;
            other->h.stepNumber = dog->h.stepNumber;
            other->h.bodyPos = dog->h.bodyPos;
            other->h.headingDegrees = dog->h.headingDegrees;
            other->h.focus = dog->h.focus;
            other->h.focusKind = dog->h.focusKind;
        }
        Script(*dog, step);
        dog->step();
        const std::string line = Line(*dog);
        trace += line;
        if (other) {
            Script(*other, step);
            other->step();
            if (Line(*other) != line)
                ++differing;
        }
    }
    // Checked before the branch that writes the trace, so the second host is tested even in a run
    // that only renews the file.
    EXPECT_EQ(differing, 0);
    if (std::getenv("ZAMTA_WRITE_DOG_TRACE")) {
        std::ofstream(TracePath(), std::ios::binary) << trace;
        GTEST_SKIP() << "trace written";
    }
    // Binary mode, as in writing, keeps line ends unchanged, so the comparison is byte for byte.
    std::ifstream in(TracePath(), std::ios::binary);
    std::stringstream committed;
    committed << in.rdbuf();
    // A file that cannot be opened reads as empty, and stops here with its own failure instead of
    // looking like a changed trace.
    ASSERT_FALSE(committed.str().empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both traces of 1800 lines.
    EXPECT_TRUE(trace == committed.str()) << "the dog's steps differ from the committed trace";
}

} // namespace
