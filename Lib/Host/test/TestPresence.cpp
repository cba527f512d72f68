/*
 * Makes heap-allocated presences with a fixed doid and position, handed out as untyped pointers
 * that the caller gives back to DeleteTestPresence.
 */
#include "TestPresence.h"

#include "HostApi/PiWobPresence.h"

namespace {

class TestPresence final : public PiWobPresence
{
public:
    TestPresence(u64 doid, const Triple& at, bool knows) : doid_(doid), at_(at), knows_(knows) {}
    Triple presencePosition() override { return knows_ ? at_ : Triple(0, 0, 0); }
    u64 presenceDoid() override { return doid_; }
    ~TestPresence() = default;

private:
    u64 doid_;
    Triple at_;
    bool knows_;
};

}  // namespace

void* NewTestPresence(u64 doid, const Triple& at, bool knowsPosition)
{
    return static_cast<PiWobPresence*>(new TestPresence(doid, at, knowsPosition));
}

// Casts back through PiWobPresence first, because NewTestPresence made the void* from that base
// pointer, whose address may differ from the object's.
void DeleteTestPresence(void* presence) { delete static_cast<TestPresence*>(static_cast<PiWobPresence*>(presence)); }
