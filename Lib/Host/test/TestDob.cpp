// Registers TestDob under its clide.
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

}  // namespace
