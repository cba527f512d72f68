// An experience's source of truth fed events from fuzzed senders: the input is a run of chunks,
// each one byte choosing the sender (a seated avatar, another one, the host or nobody), one byte
// of length and the event as it comes from the wire. The experience has four seats, a controller,
// two seated avatars and a host; a step after each event lets what arrived take effect, and the
// clone takes every state record sent.
#include "ExperienceRig.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    ExperienceTwoCopies two;
    two.world.addAvatar(0xC3, u"Cyd");
    two.sob.framework->setScriptFileName(u"exp/chat.lua");
    two.sob.framework->setExperienceIsHosted(true);
    two.sob.framework->setWarehouseSlot(0, 0xC3, static_cast<u64>(two.now() + 1));
    two.sob.framework->setWarehouseSlot(2, ExperiencePilotA, static_cast<u64>(two.now() + 2));
    two.steps(25);
    const u64 senders[4] = {ExperiencePilotA, ExperiencePilotB, 0xC3, 0};
    size_t at = 0;
    while (at + 2 <= size) {
        const u64 sender = senders[data[at] & 3];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        // An exact copy, so that the sanitizer sees any read past the event.
        const std::vector<u8> event(data + at + 2, data + at + 2 + length);
        two.sob.framework->receiveEventBytes(sender, event.data(), static_cast<u32>(event.size()));
        two.steps(1);
        at += 2 + length;
    }
    two.steps(30);
    return 0;
}
