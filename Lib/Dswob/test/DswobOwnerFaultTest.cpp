// An owner that faults inside a call from the machine ends alone: the call counts as refused, the
// owner is not asked again and the machine, the process and other machines go on.
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "DswobToggleOwner.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CountingSender final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override { ++deves; }
    void sendDanim(const u8*, u32) override
    {
        ++danims;
        danimDomain = FidActiveFidId();
    }
    int deves = 0;
    int danims = 0;
    unsigned danimDomain = 0;  // the domain active when the last danim left
};

// A toggle owner made inside a domain of its own, as the host makes objects.
DswobToggleOwner* OwnerInItsOwnDomain()
{
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
        FidProcessManager()->setFidName(fid, u"toggle owner");
    }
    // Made in the domain's own heap, so that it ends with its domain.
    return new (FidProcessManager()->allocateIn(fid, sizeof(DswobToggleOwner))) DswobToggleOwner;
}

DswobStateMachineDeve Request(u8 state, u64 who)
{
    DswobStateMachineDeve d{};
    d.code = 16;
    d.transitionRequest = {3, 8191, state, who};
    return d;
}

void SetUpSourceOfTruth(DswobStateMachine* m, DswobToggleOwner* owner, CountingSender* sender)
{
    m->setCodeBase(0x44);
    m->setOperating(true);
    m->setPresenceLookup(owner);
    m->setDiraType(DswobStateMachine::DiraSourceOfTruth);
    m->setSender(sender);
}

} // namespace

TEST(DswobOwnerFaultTest, FaultingOwnerRefusesTheRequestAndIsNotAskedAgain)
{
    FidEnableFidsInThread();
    struct Case
    {
        const char* what;
        DswobToggleOwner::Fault fault;
        int faultOnConfigCall;
        const char* refusal;
    };
    const Case cases[] = {
        {"bad memory access", DswobToggleOwner::Fault::Access, 0,
         "Illegal transition: User refused transition from 0 to 1"},
        {"escaping C++ exception", DswobToggleOwner::Fault::Exception, 0,
         "Illegal transition: User refused transition from 0 to 1"},
        // Idle toward "on" asks about idle, then "turning" while the request's step is worked out:
        // the second question faults.
        {"bad access inside the configuration walk", DswobToggleOwner::Fault::None, 2,
         "Rejected Deve: Transition step NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCopyHost host{2};
        host.clock().currentStepNumber = 5000;

        // A healthy machine beside the faulting one.
        DswobToggleOwner healthyOwner;
        CountingSender healthySender;
        DswobStateMachine healthy{&healthyOwner, &host.clock()};
        SetUpSourceOfTruth(&healthy, &healthyOwner, &healthySender);

        DswobToggleOwner* owner = OwnerInItsOwnDomain();
        ASSERT_NE(owner, nullptr);
        CountingSender sender;
        DswobStateMachine machine{owner, &host.clock()};
        SetUpSourceOfTruth(&machine, owner, &sender);
        owner->fault = c.fault;
        owner->faultOnConfigCall = c.faultOnConfigCall;

        TestLogCapture log(u"Dswob");
        machine.receiveDeve(7, Request(1, 7));
        EXPECT_TRUE(machine.userGone());
        EXPECT_EQ(sender.danims, 0);
        EXPECT_TRUE(log.contains(std::string(c.refusal)));
        EXPECT_EQ(log.count(u"the owner faulted; it is not asked again"), 1);

        // The owner's domain has ended: a second request is refused without calling it.
        machine.receiveDeve(7, Request(1, 7));
        EXPECT_EQ(sender.danims, 0);
        EXPECT_EQ(log.count(u"the owner faulted; it is not asked again"), 1);
        EXPECT_EQ(machine.stateAtStep(5010).currentState, 0);

        // The other machine still decides.
        healthy.receiveDeve(7, Request(1, 7));
        EXPECT_FALSE(healthy.userGone());
        EXPECT_EQ(healthySender.danims, 1);
        EXPECT_EQ(healthyOwner.canTransitionCalls, 1);
    }
}

TEST(DswobOwnerFaultTest, HealthyOwnerInItsOwnDomainDecides)
{
    FidEnableFidsInThread();
    TwoCopyHost host{2};
    host.clock().currentStepNumber = 5000;
    DswobToggleOwner* owner = OwnerInItsOwnDomain();
    ASSERT_NE(owner, nullptr);
    CountingSender sender;
    DswobStateMachine machine{owner, &host.clock()};
    SetUpSourceOfTruth(&machine, owner, &sender);
    machine.receiveDeve(7, Request(1, 7));
    EXPECT_FALSE(machine.userGone());
    EXPECT_EQ(sender.danims, 1);
    EXPECT_EQ(owner->canTransitionCalls, 1);
    owner->~DswobToggleOwner();
}

// Records reaching a machine made in a domain of its own are taken inside that domain: what it
// decides leaves from there, whoever handed the record on.
TEST(DswobMachineDomain, RecordsAreTakenInTheMachinesOwnDomain)
{
    FidEnableFidsInThread();
    for (bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "record bytes" : "record");
        TwoCopyHost host{2};
        host.clock().currentStepNumber = 5000;
        DswobToggleOwner owner;
        CountingSender sender;
        unsigned fid = 0;
        {
            FidSystemScope system;
            fid = FidProcessManager()->newFid(0x100000);
        }
        auto* machine = new (FidProcessManager()->allocateIn(fid, sizeof(DswobStateMachine)))
            DswobStateMachine{&owner, &host.clock()};
        SetUpSourceOfTruth(machine, &owner, &sender);
        ASSERT_NE(FidActiveFidId(), fid);
        if (asBytes) {
            u8 bytes[64];
            const unsigned length = DswobStateMachineDeveMarshal(Request(1, 7), bytes, sizeof bytes);
            ASSERT_GT(length, 0u);
            EXPECT_TRUE(machine->receiveDeveRecord(7, bytes, length));
        } else {
            machine->receiveDeve(7, Request(1, 7));
        }
        EXPECT_EQ(sender.danims, 1);
        EXPECT_EQ(sender.danimDomain, fid);
        machine->~DswobStateMachine();
    }
}
