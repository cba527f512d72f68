// The avatar object's three record sinks fed arbitrary member codes and bodies: the first byte
// chooses the sink and whether the avatar is the source of truth; a record that does not decode is
// refused, one that does is routed, and the avatar's step runs after each. A local record carrying
// a body state is left out: a state the body cannot read restarts the avatar's fault-isolation
// domain (the host then makes the object again), which this avatar, made outside any domain, cannot
// survive; the body's state log has a fuzz target of its own.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Dasp.h"

#include "Tbuf/PoTbuf.h"

#include <cstring>

namespace {

Avatar3* Avatar()
{
    static Avatar3* avatar = [] {
        auto* a = new Avatar3();
        a->setScriptEngine(nullptr);
        a->setRunMode(RunModeOperating);
        a->setDoid(0x5150);
        return a;
    }();
    return avatar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    Avatar3* avatar = Avatar();
    avatar->setDiraType((data[0] & 4) != 0 ? 1 : 2);
    PoTbuf* tbuf = NewTbuf();
    if (size > 1)
        std::memcpy(tbuf->extend(static_cast<u32>(size - 1), TBUF_HERE), data + 1, size - 1);
    const u32 length = static_cast<u32>(size - 1);
    bool taken = false;
    switch (data[0] & 3) {
    case 0: {
        Avatar3Dasp record{};
        unsigned used = 0;
        if (Avatar3DaspDemarshal(tbuf, 0, length, &record, &used) == Ok && record.code == 2 &&
            record.local.rovivState.count > 0)
            break;
        taken = avatar->daspSink()->takeDasp(tbuf, 0, length);
        break;
    }
    case 1:
        taken = avatar->deveSink()->takeDeve(7, tbuf, 0, length);
        break;
    default:
        taken = avatar->danimSink()->takeDanim(tbuf, 0, length);
        break;
    }
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
    avatar->step();
    if ((data[0] & 8) != 0) {
        avatar->setRunMode(RunModeFrozen);
        avatar->setRunMode(RunModeOperating);
        avatar->setDoid(0x5150);
    }
    return 0;
}
