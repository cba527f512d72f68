// Transition requests: a clone's request reaches the source of truth, which decides the step and
// sends the record that both copies apply; legality refusals with their texts, late requests and
// requests without a step.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "Dob/DobFunctions.h"
#include "DswobToggleOwner.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "TwoCopyHost.h"
#include "SysMesgMessage/SysMesgServerSender.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Where a machine's records go: requests to a queue for the source of truth, decided records to
// the host (and, on the source of truth, to itself at once, as its record sender does).
class Wire final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8* bytes, u32 length) override { deves.emplace_back(bytes, bytes + length); }
    void sendDanim(const u8* bytes, u32 length) override
    {
        danims.emplace_back(bytes, bytes + length);
        if (host)
            host->send(TwoCopyRecordKind::Danim, 0, std::vector<u8>(bytes, bytes + length));
        if (self) {
            DswobStateMachineDanim d{};
            unsigned used = 0;
            // The owner's code byte comes first.
            ASSERT_EQ(DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &d, &used), Ok);
            self->receiveDanim(d);
        }
    }

    TwoCopyHost* host = nullptr;
    DswobStateMachine* self = nullptr;
    std::deque<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
};

class DswobTransitionTest : public ::testing::Test
{
protected:
    DswobTransitionTest()
    {
        host.clock().currentStepNumber = 5000;
        for (DswobStateMachine* m : {&sob, &clone}) {
            m->setCodeBase(0x44);
            m->setOperating(true);
        }
        sob.setPresenceLookup(&sobOwner);
        clone.setPresenceLookup(&cloneOwner);
        sob.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        sob.setSender(&sobWire);
        clone.setSender(&cloneWire);
        clone.setLatency(3);
        sobWire.host = &host;
        sobWire.self = &sob;
        host.setSob([this](s64 now) { sob.stepState(now, nullptr, nullptr); });
        host.setClone([this](s64 now) { clone.stepState(now, nullptr, nullptr); },
                      [this](const TwoCopyRecord& r) {
                          DswobStateMachineDanim d{};
                          unsigned used = 0;
                          ASSERT_EQ(DswobStateMachineDanimDemarshal(r.bytes.data() + 1,
                                                                    static_cast<unsigned>(r.bytes.size() - 1), &d, &used),
                                    Ok);
                          clone.receiveDanim(d);
                      });
    }

    // The clone's pending requests reach the source of truth.
    void deliverDeves()
    {
        while (!cloneWire.deves.empty()) {
            const std::vector<u8> bytes = cloneWire.deves.front();
            cloneWire.deves.pop_front();
            DswobStateMachineDeve d{};
            unsigned used = 0;
            ASSERT_EQ(bytes[0], 0x44);
            ASSERT_EQ(DswobStateMachineDeveDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &d, &used),
                      Ok);
            sob.receiveDeve(7, d);
        }
    }

    DswobStateMachineDeve request(u8 state, u64 who, u32 step, u32 latency = 3)
    {
        DswobStateMachineDeve d{};
        d.code = 16;
        d.transitionRequest = {latency, step, state, who};
        return d;
    }

    s64 decidedStep(size_t i)
    {
        DswobStateMachineDanim d{};
        unsigned used = 0;
        EXPECT_EQ(DswobStateMachineDanimDemarshal(sobWire.danims.at(i).data() + 1,
                                                  static_cast<unsigned>(sobWire.danims[i].size() - 1), &d, &used),
                  Ok);
        return static_cast<s64>(DobExpandStepNumber(d.transition.step, static_cast<u64>(host.clock().currentStepNumber)));
    }

    // The clone asks for the target two steps ahead; its request reaches the source of truth a
    // step after that, which takes it at its next step. Once that decision has reached the clone,
    // the clone's history equals the source of truth's at every step.
    void expectLateRequestEndsInTheSameHistory(bool startOn, u8 target)
    {
        if (startOn)
            sob.requestTransitionToStep(1, 7, 5001);
        while (host.clock().currentStepNumber < 5010)
            host.step();
        ASSERT_EQ(clone.stateAtStep(5010).currentState, startOn ? 1 : 0);
        clone.requestTransitionToStep(target, 7, 5012);
        ASSERT_EQ(cloneWire.deves.size(), 1u);
        // Predicted for 5012.
        EXPECT_NE(clone.stateAtStep(5012).currentState, startOn ? 1 : 0);
        while (host.clock().currentStepNumber < 5013)
            host.step();
        const size_t decided = sobWire.danims.size();
        deliverDeves();
        ASSERT_EQ(sobWire.danims.size(), decided + 1);
        EXPECT_EQ(decidedStep(decided), 5014);
        for (int i = 0; i < 8; ++i)
            host.step();
        ASSERT_EQ(host.pending(), 0u);
        EXPECT_EQ(sob.stateAtStep(5013).currentState, startOn ? 1 : 0);
        EXPECT_NE(sob.stateAtStep(5014).currentState, startOn ? 1 : 0);
        for (s64 s = 5000; s <= host.clock().currentStepNumber; ++s) {
            EXPECT_EQ(clone.stateAtStep(s).currentState, sob.stateAtStep(s).currentState) << s;
            EXPECT_EQ(clone.stateAtStep(s).presenceDoid, sob.stateAtStep(s).presenceDoid) << s;
            EXPECT_EQ(clone.stateAtStep(s).startStep, sob.stateAtStep(s).startStep) << s;
        }
    }

    TwoCopyHost host{2};
    DswobToggleOwner sobOwner;
    DswobToggleOwner cloneOwner;
    DswobStateMachine sob{&sobOwner, &host.clock()};
    DswobStateMachine clone{&cloneOwner, &host.clock()};
    Wire sobWire;
    Wire cloneWire;
};

TEST_F(DswobTransitionTest, ClonesRequestIsDecidedAndBothTimelinesAgree)
{
    clone.requestTransitionToStep(1, 7, 0);
    ASSERT_EQ(cloneWire.deves.size(), 1u);
    // No step: the request carries 8191 and the clone's latency.
    DswobStateMachineDeve sent{};
    unsigned used = 0;
    ASSERT_EQ(DswobStateMachineDeveDemarshal(cloneWire.deves[0].data() + 1, 13, &sent, &used), Ok);
    EXPECT_EQ(sent.transitionRequest.step, 8191u);
    EXPECT_EQ(sent.transitionRequest.latency, 3u);
    EXPECT_EQ(sent.transitionRequest.who, 7u);

    deliverDeves();
    ASSERT_EQ(sobWire.danims.size(), 1u);
    EXPECT_EQ(sobWire.danims[0][0], 0x44);
    // Now + 2 x latency.
    EXPECT_EQ(decidedStep(0), 5006);
    for (int i = 0; i < 12; ++i)
        host.step();
    for (s64 s = 5000; s < 5015; ++s) {
        EXPECT_EQ(sob.stateAtStep(s).currentState, clone.stateAtStep(s).currentState) << s;
        EXPECT_EQ(sob.stateAtStep(s).presenceDoid, clone.stateAtStep(s).presenceDoid) << s;
    }
    EXPECT_EQ(clone.stateAtStep(5006).currentState, 2);
    EXPECT_EQ(clone.stateAtStep(5009).currentState, 1);
    ASSERT_EQ(cloneOwner.changes.size(), 2u);
    EXPECT_EQ(cloneOwner.changes[0].step, 5006);
    EXPECT_EQ(cloneOwner.changes[1].step, 5009);
    EXPECT_EQ(sobOwner.changes.size(), 2u);
}

TEST_F(DswobTransitionTest, ClonePredictsARequestWithAStep)
{
    clone.requestTransitionToStep(1, 7, 5010);
    EXPECT_EQ(clone.stateAtStep(5010).currentState, 2);
    deliverDeves();
    EXPECT_EQ(decidedStep(0), 5010);
    EXPECT_EQ(sob.stateAtStep(5013).currentState, 1);
}

TEST_F(DswobTransitionTest, ALateGetOnIsTakenAtTheSourceOfTruthsStepOnTheClone)
{
    expectLateRequestEndsInTheSameHistory(false, 1);
}

TEST_F(DswobTransitionTest, ALateGetOffIsTakenAtTheSourceOfTruthsStepOnTheClone)
{
    expectLateRequestEndsInTheSameHistory(true, 0);
}

// A prediction that the source of truth confirmed for its own step stays: a later late request of
// the same transition takes back only its own prediction.
TEST_F(DswobTransitionTest, AConfirmedPredictionStaysWhenALaterOneIsTakenBack)
{
    const auto stepTo = [&](s64 step) {
        while (host.clock().currentStepNumber < step)
            host.step();
    };
    sob.requestTransitionToStep(1, 7, 5001);
    stepTo(5010);
    // In time: decided for the step the clone predicted.
    clone.requestTransitionToStep(0, 7, 5012);
    deliverDeves();
    ASSERT_EQ(sobWire.danims.size(), 2u);
    EXPECT_EQ(decidedStep(1), 5012);
    sob.requestTransitionToStep(1, 7, 5015);
    stepTo(5020);
    ASSERT_EQ(clone.stateAtStep(5020).currentState, 1);
    // Late: decided a step after the clone's prediction, with the first still in the window.
    clone.requestTransitionToStep(0, 7, 5022);
    stepTo(5023);
    deliverDeves();
    ASSERT_EQ(sobWire.danims.size(), 4u);
    EXPECT_EQ(decidedStep(3), 5024);
    stepTo(5028);
    EXPECT_EQ(sob.stateAtStep(5013).currentState, 0);
    EXPECT_EQ(sob.stateAtStep(5023).currentState, 1);
    for (s64 s = 5000; s <= 5028; ++s) {
        EXPECT_EQ(clone.stateAtStep(s).currentState, sob.stateAtStep(s).currentState) << s;
        EXPECT_EQ(clone.stateAtStep(s).presenceDoid, sob.stateAtStep(s).presenceDoid) << s;
    }
}

TEST_F(DswobTransitionTest, SourceOfTruthDecidesItsOwnRequestWithAStepForEveryCopy)
{
    sob.requestTransitionToStep(1, 7, 5010);
    ASSERT_EQ(sobWire.danims.size(), 1u);
    EXPECT_EQ(decidedStep(0), 5010);
    for (int i = 0; i < 14; ++i)
        host.step();
    EXPECT_EQ(sob.stateAtStep(5013).currentState, 1);
    EXPECT_EQ(clone.stateAtStep(5013).currentState, 1);
    EXPECT_EQ(clone.stateAtStep(5013).presenceDoid, 7u);
}

TEST_F(DswobTransitionTest, IllegalRequestsAreRefusedWithTheirTexts)
{
    TestLogCapture log(u"Dswob");
    sob.receiveDeve(7, request(0, 7, 8191));
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Cannot transition from idle to idle.")));
    EXPECT_TRUE(log.contains(std::string("Rejected Deve: Not legal transition")));

    sob.receiveDeve(7, request(1, 7, 8191));
    ASSERT_EQ(sobWire.danims.size(), 1u);
    sob.receiveDeve(7, request(1, 7, 5020 & 0xFFF));
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Cannot transition from same state to same state 1.")));
    sob.receiveDeve(8, request(0, 8, 5020 & 0xFFF));
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Cannot transition from old doid 7 to new 8.")));
    sob.receiveDeve(9, request(0, 7, 5020 & 0xFFF));
    EXPECT_TRUE(log.contains(std::string("Received Deve from unauthoritative doid. Authdoid: 9, PresDoid 7")));
    sobOwner.veto = true;
    sob.receiveDeve(7, request(0, 7, 5020 & 0xFFF));
    EXPECT_TRUE(log.contains(std::string("Illegal transition: User refused transition from 1 to 0")));
    EXPECT_EQ(sobWire.danims.size(), 1u);

    // Once the presence ends at 5030 its last state (the idle one it ends in) is no longer open.
    sobOwner.veto = false;
    sob.receiveDeve(7, request(0, 7, 5030 & 0xFFF));
    ASSERT_EQ(sobWire.danims.size(), 2u);
    sob.receiveDeve(7, request(2, 7, 5015 & 0xFFF));
    EXPECT_TRUE(log.contains(std::string("Illegal transition: Not in infinite state. State is 0")));
    EXPECT_EQ(sobWire.danims.size(), 2u);
}

TEST_F(DswobTransitionTest, LateRequests)
{
    TestLogCapture log(u"Dswob");
    struct Case
    {
        s64 step;
        bool accepted;
    };
    // 10 late: now + 1; 5 late again, not after the first: refused; 90 late: refused; after the
    // clock moved on by 10, 15 late but after the first late one: now + 1.
    const Case cases[] = {{4990, true}, {4985, false}, {4910, false}, {4995, true}};
    size_t sent = 0;
    u8 state = 1;
    for (const Case& c : cases) {
        sob.receiveDeve(7, request(state, 7, static_cast<u32>(c.step & 0xFFF)));
        if (c.accepted) {
            ASSERT_EQ(sobWire.danims.size(), ++sent) << c.step;
            EXPECT_EQ(decidedStep(sent - 1), host.clock().currentStepNumber + 1) << c.step;
            // The next request leaves "on" again.
            host.clock().currentStepNumber += 10;
            state = 0;
        } else {
            EXPECT_EQ(sobWire.danims.size(), sent) << c.step;
        }
    }
    EXPECT_EQ(log.count(u"is too late"), 2);
}

}  // namespace

namespace {

class MessageRecorder final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override { sent.push_back({target, type, text}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }

    struct Sent
    {
        u64 target;
        int type;
        std::u16string text;
    };
    std::vector<Sent> sent;
};

class SoundRecorder final : public PixSysMesgSoundSender
{
public:
    void sendSoundMessage(u64 target, const StringId& fileName, double volume) override
    {
        played.push_back({target, std::u16string(fileName.chars()), volume});
    }

    struct Played
    {
        u64 target;
        std::u16string file;
        double volume;
    };
    std::vector<Played> played;
};

} // namespace

TEST_F(DswobTransitionTest, RefusedRequesterGetsTheOwnersMessageAndSoundOncePerSixtySteps)
{
    MessageRecorder messages;
    SoundRecorder sounds;
    sob.setFeedbackSenders(&messages, &sounds);
    sobOwner.veto = true;

    // A refusal without the owner's message: no feedback.
    sob.receiveDeve(7, request(1, 7, 8191));
    EXPECT_TRUE(messages.sent.empty());
    EXPECT_TRUE(sounds.played.empty());

    sobOwner.vetoMessage = u"That is not yours to use.";
    sob.receiveDeve(7, request(1, 7, 8191));
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0].target, 7u);
    EXPECT_EQ(messages.sent[0].type, 0);
    EXPECT_EQ(messages.sent[0].text, u"That is not yours to use.");
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].target, 7u);
    EXPECT_EQ(sounds.played[0].file, u"UiEffects/enddrag_noaccept.wav");
    EXPECT_EQ(sounds.played[0].volume, 1.0);

    // 60 steps later is not yet more than 60: silent; 61 steps later: again.
    host.clock().currentStepNumber = 5060;
    sob.receiveDeve(7, request(1, 7, 8191));
    EXPECT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(sounds.played.size(), 1u);
    host.clock().currentStepNumber = 5061;
    sob.receiveDeve(7, request(1, 7, 8191));
    EXPECT_EQ(messages.sent.size(), 2u);
    EXPECT_EQ(sounds.played.size(), 2u);
    EXPECT_TRUE(sobWire.danims.empty());
}
