// The focus ring: sequences of joins, claims, passes, releases and removals with the gained and
// lost calls they produce, in order.
#include "InZamta/InZamtaFocusRing.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The users share one recorder, so the calls of different users are kept in the order in which the
// ring made them.
struct Recorder
{
    std::vector<std::string> calls;
};

class NamedUser final : public PixInZamtaFocusUser
{
public:
    // The recorder is held by reference and has to outlive the user.
    NamedUser(std::u16string name, Recorder& recorder) : name_(std::move(name)), recorder_(recorder) {}
    void focusUserName(WChar* buffer) override
    {
        // At most 127 characters are copied, which leaves the last of the 128 places for the
        // closing zero.
        std::u16string n = name_.substr(0, InZamtaFocusUserNameLength - 1);
        std::copy(n.begin(), n.end(), buffer);
        buffer[n.size()] = 0;
    }
    // In recorded calls "A+" means that A gained the focus and "A-" that A lost it. In the scripts
    // given to run, the sign comes first and means join or remove.
    void onFocusGained() override { recorder_.calls.push_back(NarrowText(name_.c_str()) + "+"); }
    void onFocusLost() override { recorder_.calls.push_back(NarrowText(name_.c_str()) + "-"); }

private:
    std::u16string name_;
    Recorder& recorder_;
};

class RingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The users are members of the fixture and the ring is deleted in TearDown, so the entries
        // of the ring never outlive the users they point to.
        ring_ = NewInZamtaFocusRing();
        ring_->setRunMode(RunModeOperating);
        face_ = ring_->focusRing();
    }
    void TearDown() override { ring_->deleteMe(); }

    // Runs a script of steps: "+X" join, "-X" remove, "cX" claim, "pX" pass, "rX" release,
    // "hX" make home, "R" releaseHeadFocusUser. Users are A, B, C and Z (Z never joins).
    void run(const std::string& script)
    {
        // Steps are split at white space, so an empty script does nothing. A failed assertion in
        // here ends only this function, and the calling test goes on with what the ring holds by
        // then.
        std::istringstream in(script);
        std::string step;
        while (in >> step) {
            if (step == "R") {
                ring_->releaseHeadFocusUser();
                continue;
            }
            ASSERT_EQ(step.size(), 2u) << step;
            PixInZamtaFocusUser* u = user(step[1]);
            switch (step[0]) {
            // Only joins add to returns, so its indexes count joins and not steps. clearCalls
            // leaves it as it is.
            case '+': returns.push_back(face_->addFocusUser(u)); break;
            case '-': face_->removeFocusUser(u); break;
            case 'c': face_->claimFocus(u); break;
            case 'p': face_->passFocus(u); break;
            case 'r': face_->releaseFocus(u); break;
            case 'h': face_->setHomeFocusUser(u); break;
            default: FAIL() << "bad step " << step;
            }
        }
    }
    NamedUser* user(char c)
    {
        switch (c) {
        case 'A': return &a_;
        case 'B': return &b_;
        case 'C': return &c_;
        // A letter other than A, B or C gives Z, so a mistyped user in a script acts as one that
        // has not joined.
        default: return &z_;
        }
    }
    std::string calls() const
    {
        std::string out;
        for (const std::string& c : recorder_.calls)
            out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void clearCalls() { recorder_.calls.clear(); }

    Recorder recorder_;
    NamedUser a_{u"A", recorder_}, b_{u"B", recorder_}, c_{u"C", recorder_}, z_{u"Z", recorder_};
    InZamtaFocusRing* ring_ = nullptr;
    PixInZamtaFocusRing* face_ = nullptr;
    std::vector<int> returns;
};

struct SequenceCase
{
    const char* name;
    const char* setup;   // run first; its calls are not checked
    const char* steps;   // run second
    const char* calls;   // gained (+) and lost (-) calls of the steps, in order
    char holder;         // the user at focus distance 0 afterwards, '.' for none
};

// Entries stand in the order of joining and the last to join holds the focus. After "+A +B +C" the
// order is A, B, C with C holding, so "pC" wraps to the head and gives "C- A+". After a further
// "cA" the holder is A, and "pA" gives "A- B+".
const SequenceCase kSequences[] = {
    {"second join takes the focus", "", "+A +B", "A+ A- B+", 'B'},
    {"release by holder goes home", "+A +B hA", "rB", "B- A+", 'A'},
    {"release without home goes to head", "+A +B +C", "rC", "C- A+", 'A'},
    {"pass by last entry wraps to head", "+A +B +C", "pC", "C- A+", 'A'},
    {"pass by holder goes to next", "+A +B +C cA", "pA", "A- B+", 'B'},
    {"pass by non-holder only tells it lost", "+A +B", "pA", "A- B+", 'B'},
    {"release by non-holder only tells it lost", "+A +B +C hA", "rB", "B- C+", 'C'},
    {"claim by holder: lost, no gained", "+A +B", "cB", "B-", 'B'},
    {"claim moves holder without gained", "+A +B +C", "cA", "C-", 'A'},
    {"removing holder passes first", "+A +B +C cA", "-A", "A- B+", 'B'},
    {"removing last holder wraps to head", "+A +B +C", "-C", "C- A+", 'A'},
    {"removing non-holder tells nobody", "+A +B", "-A", "", 'B'},
    {"removing the only entry leaves no holder", "+A", "-A", "A- A+", '.'},
    {"removing home: release then goes to head", "+A +B +C hB", "-B rC", "C- A+", 'A'},
    {"release head user: a head without focus is told lost", "+A +B +C hB", "R", "A- C+", 'C'},
    {"release head user when head holds: nothing", "+A +B cA", "R", "", 'A'},
    {"claim by a user that never joined: nothing", "+A +B", "cZ", "", 'B'},
    {"remove a user that never joined: nothing", "+A +B", "-Z", "", 'B'},
    {"claim on an empty ring: nothing", "", "cZ", "", '.'},
    {"pass on an empty ring tells the caller lost", "", "pZ", "Z-", '.'},
};

class FocusRingSequence : public RingFixture, public ::testing::WithParamInterface<SequenceCase>
{
};

TEST_P(FocusRingSequence, ProducesGainedAndLostCalls)
{
    const SequenceCase& c = GetParam();
    run(c.setup);
    // The joins of the setup make calls of their own, which would otherwise stand in front of the
    // expected ones.
    clearCalls();
    run(c.steps);
    EXPECT_EQ(calls(), c.calls);
    // Without a holder the ring is empty, so A, B and C must each report that they have not
    // joined. Z is not asked because no row joins it.
    if (c.holder == '.') {
        for (char u : std::string("ABC"))
            EXPECT_EQ(face_->focusDistance(user(u)), InZamtaFocusDistanceNone) << u;
    } else {
        EXPECT_EQ(face_->focusDistance(user(c.holder)), 0);
    }
}

// The test framework accepts only letters, digits and underscores in a parameter name, so "claim
// by holder: lost, no gained" becomes "claim_by_holder__lost__no_gained". Names of rows must stay
// distinct after this change.
INSTANTIATE_TEST_SUITE_P(Table, FocusRingSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(RingFixture, JoinsReturnTheCountAddedBeforeEvenAfterRemovals)
{
    // C is the second entry in the ring when it joins, yet it gets 2, because A still counts after
    // its removal.
    run("+A +B -A +C");
    EXPECT_EQ(returns, (std::vector<int>{0, 1, 2}));
}

TEST_F(RingFixture, FocusDistanceWrapsForwardFromTheHolder)
{
    // The order is A, B, C and B holds. One step leads to C, and the second wraps past the end to
    // A.
    run("+A +B +C cB");
    EXPECT_EQ(face_->focusDistance(&b_), 0);
    EXPECT_EQ(face_->focusDistance(&c_), 1);
    EXPECT_EQ(face_->focusDistance(&a_), 2);
    EXPECT_EQ(face_->focusDistance(&z_), InZamtaFocusDistanceNone);
    EXPECT_EQ(face_->nextFocusUserName(), u"C");
    run("cC");
    EXPECT_EQ(face_->nextFocusUserName(), u"A");
}

TEST_F(RingFixture, TransitionsAreLoggedOnTheInZamtaFacility)
{
    TestLogCapture log(u"InZamta");
    // B's join takes the focus from A, and "cA" takes it back from B. "pB" then comes from a user
    // that does not hold it, which has a log text of its own.
    run("+A +B cA pB");
    EXPECT_TRUE(log.has(u"Notifying A gaining focus\n", 4));
    EXPECT_TRUE(log.has(u"Notifying A losing focus\n", 4));
    EXPECT_TRUE(log.has(u"A claiming focus\n", 4));
    EXPECT_TRUE(log.has(u"Notifying B losing focus even thought he didn't have focus\n", 4));
}

TEST_F(RingFixture, OpenCasesChangeNothingAndLogOneLine)
{
    {
        // This capture ends with its block, and the next one starts after A has joined, so the
        // lines of the join are not counted below.
        TestLogCapture log(u"InZamta");
        EXPECT_EQ(face_->nextFocusUserName(), u"");
        EXPECT_EQ(log.lines.size(), 1u);
    }
    run("+A");
    TestLogCapture log(u"InZamta");
    face_->claimFocus(&z_);
    EXPECT_EQ(log.lines.size(), 1u);
    face_->removeFocusUser(&z_);
    // The capture goes on collecting, so 2 means one line for the claim and one for the removal.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(face_->focusDistance(&a_), 0);
}

TEST_F(RingFixture, LeavingOperatingFreesEntriesAndRebootZeroesTheCount)
{
    run("+A +B hA");
    ring_->setRunMode(RunModeFrozen);
    EXPECT_EQ(face_->focusDistance(&a_), InZamtaFocusDistanceNone);
    ring_->setRunMode(RunModeOperating);
    run("+C");
    // A and B were freed on leaving Operating but still count, so C gets 2. Only the reboot below
    // brings the count back to 0.
    EXPECT_EQ(returns.back(), 2);
    ring_->setRunMode(RunModeReboot);
    ring_->setRunMode(RunModeOperating);
    run("+A");
    EXPECT_EQ(returns.back(), 0);
}

} // namespace
