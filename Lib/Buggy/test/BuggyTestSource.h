// A buggy made for a test as the host makes a source of truth on the vehicle rig: its environment,
// doid and presence directory, its owner and the seven tuning members (each as the test adjusts
// it), operating on the ground at the rig's step and stepped by the rig's source; and the scope
// that sends allocations to the active domain's store, as in the program.
#pragma once

#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestMember.h"

#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Heap.h"

#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <functional>

inline void BuggyTestGive(Buggy& buggy, const BuggyDasp& member)
{
    PoTbuf* t = BuggyDaspMarshal(member);
    EXPECT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
}

inline void BuggyTestStartSource(Buggy& buggy, VehicleRig& rig, PixEnvironment* env, u64 doid, u64 owner,
                                 const std::function<void(BuggyDasp&)>& adjust)
{
    buggy.setEnvironment(env);
    buggy.setDoid(doid);
    buggy.setDiraType(1);
    buggy.setPresenceDirectory(rig.directory());
    BuggyDasp statics{};
    statics.dStatic.ownerDoid = owner;
    BuggyTestGive(buggy, statics);
    for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
        BuggyDasp member = BuggyTestMember(code, u"bg/m001bg.model");
        adjust(member);
        BuggyTestGive(buggy, member);
    }
    buggy.step();
    buggy.setRunMode(BuggyOperating);
    buggy.physics().resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    rig.host().setSob([&buggy](s64) { buggy.step(); });
}

struct BuggyTestDomainStore
{
    BuggyTestDomainStore() : previous(DefaultStore()) { SetDefaultStore(PlatformDefaultStore()); }
    ~BuggyTestDomainStore() { SetDefaultStore(previous); }
    BuggyTestDomainStore(const BuggyTestDomainStore&) = delete;
    BuggyTestDomainStore& operator=(const BuggyTestDomainStore&) = delete;
    PixStore* previous;
};
