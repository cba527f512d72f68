// An admin of one object for tests: every operation answers nothing (null, 0, false) and does
// nothing; a test overrides what it looks at.
#pragma once

#include "Dira/PixDiraAdmin.h"

// Gives each call a fixed answer and keeps no state, so what one call sets no later call can see:
// after setRetrieveStep(7), which returns false, retrieveStep() still gives 0. An instance
// registered in a StubDiraMan under doid 5 is found there by that key, yet its own doid() stays 0
// unless a double overrides it.
class StubDiraAdmin : public PixDiraAdmin
{
public:
    bool setVisClass(u32) override { return false; }
    u32 visClass() override { return 0; }
    bool setProductId(u64) override { return false; }
    bool setOwnerDoid(u64) override { return false; }
    bool isAvatar() override { return false; }
    bool returnToInventory() override { return false; }
    bool setIsUuDob(bool) override { return false; }
    bool isUuDob() override { return false; }
    bool noPersistence() override { return false; }
    bool isServerHost() override { return false; }
    bool isOperating() override { return false; }
    u32 sectorHostId() override { return 0; }
    void setPhysicsRadius(double) override {}
    bool setRetrieveStep(u64) override { return false; }
    u64 retrieveStep() override { return 0; }
    bool setRetain(bool) override { return false; }
    u64 droppedStep() override { return 0; }
    bool setDroppedStep(u64) override { return false; }
    void setDaspDistType(u32, u32) override {}
    void checkpointSob() override {}
    void setViewRadius(double) override {}
    // Writes through the pointer without a check, so callers must pass a real one. Both the radius
    // and the result are 0.
    int viewRadius(double* radius) override
    {
        *radius = 0;
        return 0;
    }
    u32 staticUploadVersion() override { return 0; }
    void setHidden(bool) override {}
    void setLabel(const StringId&) override {}
    void* hostInterface(const StringId&, u64) override { return nullptr; }
    bool doidLowBitsEqual(u32) override { return false; }
    int reserved27() override { return 0; }
    bool addInterestingSubthob(u32, u32) override { return false; }
    PiDobDaspSink* daspSink() override { return nullptr; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    u64 sobHostAddress() override { return 0; }
    StringId clide() override { return StringId(); }
    // An empty literal, not null, so callers may read it as text straight away.
    const WChar* clideText() override { return u""; }
    PiDira* dira() override { return nullptr; }
    int kind() override { return 0; }
    const WChar* adminName() override { return u""; }
    u64 doid() override { return 0; }
    bool addDoidLink(u32, u64) override { return false; }
    bool removeDoidLink(u32, u64) override { return false; }
    void wakeUp(bool, bool) override {}
    void startHibernateTimer() override {}
    // The flag behind the pointer is left as it was; only the result says no. A caller that reads
    // the flag must set it first.
    bool hibernating(bool*) override { return false; }
    void idleStep() override {}
    bool carrierDoid(u64*) override { return false; }
    // Answers 1, not 0, and leaves the position unwritten, so a test that reads the position has
    // to override this.
    int determinePosition(DiraPosition*) override { return 1; }
    // False comes with the doid untouched, as in carrierDoid; a caller may use the value only
    // after true.
    bool ownerDoid(u64*) override { return false; }
    void resendDasps(u32, u32) override {}
};
