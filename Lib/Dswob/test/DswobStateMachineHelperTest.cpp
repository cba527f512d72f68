// The machine as its owner's helper: given an environment it finds its clock, its presences
// through the doid map, its record senders through the host's record of the object, and the
// permission, message, sound and fact services; a clone's request leaves through the event sender
// and the source of truth's decision through the per-step record sender.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "Dira/PiDobDaspSink.h"
#include "Dswob/DswobActionHelper.h"
#include "DswobActionOwner.h"
#include "DswobToggleOwner.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "DirectDoidDiraMap.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "SysMesgMessage/SysMesgServerSender.h"
#include "Tbuf/PoTbuf.h"
#include "TestWobClock.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The object's record in the host: what the machine sends lands here.
class Record final : public StubDiraAdmin, public PiDobDeveSink, public PiDobDanimSink
{
public:
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back({sender, bytes(buffer, offset, length)});
        return false;  // the caller keeps and releases it
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back({0, bytes(buffer, offset, length)});
        buffer->deleteMe(TBUF_HERE);
        return true;
    }

    struct Sent
    {
        u64 sender;
        std::vector<u8> bytes;
    };
    std::vector<Sent> deves;
    std::vector<Sent> danims;

private:
    static std::vector<u8> bytes(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> out(length);
        const u8* data = buffer->getData(offset, out.data(), length);
        std::copy(data, data + length, out.begin());
        return out;
    }
};

class Presences final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        asked.push_back(doid);
        return doid == 7 && index == -1 && name == InterfaceStringId<PiWobPresence>() ? presence : nullptr;
    }
    PiWobPresence* presence = nullptr;
    std::vector<u64> asked;
};

class Messages final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int, const WChar*) override { targets.push_back(target); }
    void sendSysMesgWithDelay(u64 target, int, const WChar*, double) override { targets.push_back(target); }
    std::vector<u64> targets;
};

class Sounds final : public PixSysMesgSoundSender
{
public:
    void sendSoundMessage(u64 target, const StringId&, double) override { targets.push_back(target); }
    std::vector<u64> targets;
};

// One copy of the object: an environment, the host's record and a machine made as helpers make it.
struct Copy
{
    explicit Copy(TestWobClock* clock)
    {
        store = NewHashingEnvironment();
        PixEnvironment* env = store->environment();
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(clock));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&presences));
        SetSysMesgSender(env, &messages);
        env->setVariable(SysMesgSoundSenderEnvName, static_cast<PixSysMesgSoundSender*>(&sounds));
        host.admins[0x500] = &record;
        presences.presence = owner.presence;
        machine = NewDswobStateMachine(&owner);
        machine->setCodeBase(0x44);
        PixSubthob* part = machine->subthob();
        part->setEnvironment(env);
        part->setDoid(0x500);
    }
    ~Copy()
    {
        machine->subthob()->releaseSubthob();
        store->deleteMe();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    PoxHashingEnvironment* store;
    StubDiraMan host;
    Record record;
    Presences presences;
    Messages messages;
    Sounds sounds;
    DswobToggleOwner owner;
    DswobStateMachine* machine;
};

TEST(DswobStateMachineHelper, RequestAndDecisionTravelThroughTheObjectsRecords)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    Copy sob(&clock);
    Copy clone(&clock);
    sob.machine->subthob()->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    for (Copy* c : {&sob, &clone}) {
        c->machine->subthob()->setRunMode(3);
        EXPECT_EQ(c->machine->subthob()->runMode(), 3);
    }
    clone.machine->setLatency(3);

    clone.machine->requestTransitionToStep(1, 7, 0);
    ASSERT_EQ(clone.record.deves.size(), 1u);
    const Record::Sent& deve = clone.record.deves[0];
    EXPECT_EQ(deve.sender, 7u);
    ASSERT_EQ(deve.bytes.size(), 14u);  // the owner's code, then the 13-byte request
    EXPECT_EQ(deve.bytes[0], 0x44);

    // The owner's dispatch hands the request to the source of truth, from its arm byte on.
    ASSERT_TRUE(sob.machine->receiveDeveRecord(deve.sender, deve.bytes.data() + 1, 13));
    ASSERT_EQ(sob.record.danims.size(), 1u);
    const std::vector<u8>& danim = sob.record.danims[0].bytes;
    EXPECT_EQ(danim[0], 0x44);
    for (Copy* c : {&sob, &clone})
        ASSERT_TRUE(c->machine->receiveDanimRecord(danim.data() + 1, static_cast<u32>(danim.size() - 1)));
    EXPECT_FALSE(sob.machine->receiveDanimRecord(danim.data() + 1, 2));

    for (int i = 0; i < 12; ++i) {
        clock.advance();
        for (Copy* c : {&sob, &clone}) {
            c->machine->subthob()->step();
            c->machine->stepState(clock.currentStepNumber, nullptr, nullptr);
        }
    }
    // Decided at now + 2 x latency; the presence was found through the doid map.
    for (Copy* c : {&sob, &clone}) {
        EXPECT_EQ(c->machine->stateAtStep(5006).currentState, 2);
        EXPECT_EQ(c->machine->stateAtStep(5009).currentState, 1);
        EXPECT_EQ(c->machine->stateAtStep(5009).presence, c->owner.presence);
        EXPECT_FALSE(c->presences.asked.empty());
        ASSERT_EQ(c->owner.changes.size(), 2u);
        EXPECT_EQ(c->owner.changes[0].step, 5006);
    }
}

TEST(DswobStateMachineHelper, ServicesComeFromTheEnvironmentAndLeaveWithOperating)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    Copy sob(&clock);
    sob.machine->subthob()->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    sob.machine->subthob()->setRunMode(3);
    sob.owner.veto = true;
    sob.owner.vetoMessage = u"Not yours.";
    sob.machine->requestTransitionToStep(1, 7, 0);
    EXPECT_EQ(sob.messages.targets, (std::vector<u64>{7}));
    EXPECT_EQ(sob.sounds.targets, (std::vector<u64>{7}));

    // Leaving Operating forgets them.
    sob.machine->subthob()->setRunMode(1);
    EXPECT_EQ(sob.machine->subthob()->runMode(), 1);
    clock.currentStepNumber = 5100;
    sob.machine->requestTransitionToStep(1, 7, 0);
    EXPECT_EQ(sob.messages.targets.size(), 1u);
}

// The action helper made as owners make it: its environment gives it and its machine the clock,
// the presences and the object's records; its helper face runs and steps both.
TEST(DswobStateMachineHelper, ActionHelperRunsAsItsOwnersPart)
{
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    StubDiraMan host;
    Record record;
    Presences presences;
    env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
    env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&presences));
    host.admins[0x600] = &record;
    DswobActionOwner owner;
    owner.clock = &clock;
    presences.presence = &owner.first;

    DswobActionHelper* helper = NewDswobActionHelper(&owner);
    ASSERT_NE(helper, nullptr);
    PixSubthob* part = helper->subthob();
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PixSubthob>(), 0), part);
    EXPECT_EQ(part->runMode(), 1);
    helper->setCodeBase(0x45);
    helper->stateMachine().setLatency(2);
    part->setEnvironment(env);
    part->setDoid(0x600);
    part->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    part->setRunMode(3);
    EXPECT_EQ(part->runMode(), 3);
    EXPECT_EQ(helper->presenceByDoid(7), &owner.first);
    EXPECT_EQ(helper->presenceByDoid(0), nullptr);

    // The decision leaves through the object's danim sender and comes back as the host delivers it.
    helper->requestStart(0, &owner.first);
    ASSERT_EQ(record.danims.size(), 1u);
    const std::vector<u8>& danim = record.danims[0].bytes;
    EXPECT_EQ(danim[0], 0x45);
    ASSERT_TRUE(helper->stateMachine().receiveDanimRecord(danim.data() + 1, static_cast<u32>(danim.size() - 1)));
    for (int i = 0; i < 15; ++i) {
        clock.advance();
        helper->stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
        EXPECT_EQ(part->step(), 1);
    }
    // No approach: idle, starting at now + 2 x latency for 5 steps, then performing.
    using Transition = DswobActionOwner::Transition;
    using Local = DswobActionOwner::Local;
    EXPECT_EQ(owner.transitions, (std::vector<Transition>{{5004, 0, 2, 7}, {5009, 2, 3, 7}}));
    EXPECT_EQ(owner.locals, (std::vector<Local>{{2, 7, false}, {3, 7, false}}));
    EXPECT_EQ(helper->localState(), 3);

    // Leaving Operating clears the helper.
    part->setRunMode(1);
    EXPECT_EQ(part->runMode(), 1);
    EXPECT_EQ(helper->localState(), 0);
    EXPECT_EQ(helper->localActor(), nullptr);
    part->releaseSubthob();
    store->deleteMe();
}

} // namespace

// Made by the factory, the machine ends through its primary face's destroy.
TEST(DswobStateMachineFactory, DestroyEndsAMachineMadeByTheFactory)
{
    DswobToggleOwner owner;
    PixDswobStateMachine* face = NewDswobStateMachine(&owner);
    ASSERT_NE(face, nullptr);
    face->setCodeBase(0x44);
    face->subthob()->setRunMode(3);
    EXPECT_EQ(face->subthob()->runMode(), 3);
    face->destroy();
}
