// A drink on two copies: sips asked from the clone reach the source of truth as requests, its
// brain lets only the holder's through, and both copies' simulators count the same sips.
#include "Drink/DrinkBrain.h"
#include "Drink/DrinkSimulator.h"

#include "Marshal/PixMarshaller.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u64 kHolder = 7;
constexpr u64 kOther = 8;

// One copy: the simulator over a scripted helper holding the persistent sip count, and the brain
// over a link that reads that count.
struct Copy final : PixDrinkBrainLink
{
    explicit Copy(const ScriptValue& config)
    {
        helper.doid = 500;
        helper.config = config;
        sim.setHelper(&helper);
        sim.preinitialize();
        sim.initialize();
        brain.initialize();
    }
    ~Copy() { helper.config = ScriptValue(); }

    // PixDrinkBrainLink
    u32 messageCount() override { return static_cast<u32>(kinds.size()); }
    u32 messageKind(u32 index) override { return kinds[index]; }
    u64 objectDoid() override { return 500; }
    u64 ownerDoid() override { return 9; }
    u64 userDoid() override { return kHolder; }
    const WChar* objectName() override { return u"Cola"; }
    void setObjectName(const WChar*) override {}
    u32 displayState() override { return DrinkInHand; }
    u32 numSips() override { return helper.privateAs<DrinkSipState>().numSips; }
    const DrinkParameters* parameters() override { return sim.parameters(); }
    bool mayAct(u64) override { return true; }
    void sendMessage(u32) override {}
    void requestDeletion() override {}
    Triple position() override { return Triple(0, 0, 0); }
    double currentTime() override { return 0.0; }
    PixEnvironment* environment() override { return nullptr; }

    void step(std::vector<u32> next)
    {
        kinds = std::move(next);
        sim.step();
        brain.step();
        kinds.clear();
    }

    ScriptedSimulatorHelper helper;
    std::vector<u32> kinds;
    DrinkSimulator sim{this};
    DrinkBrain brain{this};
};

}  // namespace

TEST(DrinkTwoCopyTest, OnlyTheHoldersSipsCountOnBothCopies)
{
    ScriptConfigTable script;
    const ScriptValue config = script.make("{ maxNumSips = 5 }");
    Copy sob(config);
    Copy clone(config);
    TwoCopyHost host(2);
    std::vector<u32> sobQueue, cloneQueue;
    // The source of truth validates each request and steps with the allowed messages, which its
    // record carries to the clone.
    host.setSobReceiver([&](const TwoCopyRecord& r) {
        AnimobObjectMessage m;
        m.type = r.bytes.at(0);
        m.sender = r.requester;
        if (sob.brain.validateMessage(m) == AnimobMessageVerdict::Allowed)
            sobQueue.push_back(m.type);
    });
    host.setSob([&](s64 now) {
        const std::vector<u8> record(sobQueue.begin(), sobQueue.end());
        sob.step(sobQueue);
        sobQueue.clear();
        host.send(TwoCopyRecordKind::Dasp, now, record);
    });
    host.setClone(
        [&](s64) {
            clone.step(cloneQueue);
            cloneQueue.clear();
        },
        [&](const TwoCopyRecord& r) { cloneQueue.assign(r.bytes.begin(), r.bytes.end()); });

    host.step();
    EXPECT_EQ(sob.helper.privateAs<DrinkSipState>().numSips, 5u);
    TestLogCapture log(u"Drink");
    for (int i = 0; i < 3; ++i) {
        host.sendToSob(TwoCopyRecordKind::Deve, kHolder, host.clock().currentStepNumber, {DrinkSipMessage});
        host.step();
    }
    host.sendToSob(TwoCopyRecordKind::Deve, kOther, host.clock().currentStepNumber, {DrinkSipMessage});
    host.sendToSob(TwoCopyRecordKind::Deve, kHolder, host.clock().currentStepNumber, {DrinkEmptySipMessage});
    for (int i = 0; i < 6; ++i)
        host.step();
    EXPECT_EQ(sob.helper.privateAs<DrinkSipState>().numSips, 2u);
    EXPECT_EQ(clone.helper.privateAs<DrinkSipState>().numSips, 2u);
    EXPECT_TRUE(log.has(u"DrinkBrain::validateMessage drink 500: sip from 8 refused, the drink is held by 7\n"));

    // The holder drinks it empty; a further sip is refused, an empty sip allowed.
    for (int i = 0; i < 3; ++i) {
        host.sendToSob(TwoCopyRecordKind::Deve, kHolder, host.clock().currentStepNumber, {DrinkSipMessage});
        host.step();
    }
    for (int i = 0; i < 6; ++i)
        host.step();
    EXPECT_EQ(sob.helper.privateAs<DrinkSipState>().numSips, 0u);
    EXPECT_EQ(clone.helper.privateAs<DrinkSipState>().numSips, 0u);
}
