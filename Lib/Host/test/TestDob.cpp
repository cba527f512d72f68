// Registers TestDob under its clide, and under the avatar's.
#include "TestDob.h"

namespace {

struct TestDobFactory final : PiDiraFactory
{
    StringId typeName() override { return StringId(TestDob::Clide); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 0; }
    // Made in the active domain's heap, so that it ends with its domain.
    PiDira* createDira() override
    {
        return new (FidProcessManager()->allocateIn(FidActiveFidId(), sizeof(TestDob))) TestDob();
    }
};

DiraFactoryRegistrant sTestDob([]() -> PiDiraFactory* {
    static TestDobFactory factory;
    return &factory;
});

// The same object under the avatar's clide, for the host's avatar rules.
struct AvatarTestDobFactory final : PiDiraFactory
{
    StringId typeName() override { return StringId(u"Avatar3"); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override
    {
        return new (FidProcessManager()->allocateIn(FidActiveFidId(), sizeof(TestDob))) TestDob();
    }
};

DiraFactoryRegistrant sAvatarTestDob([]() -> PiDiraFactory* {
    static AvatarTestDobFactory factory;
    return &factory;
});

}  // namespace
