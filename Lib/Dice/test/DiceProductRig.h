// What the tests of the registered dice share: a source of truth's doid map that knows one avatar
// (the roller), a request the clone sends for a user, and the source of truth's state.
#pragma once

#include "Dice/DiceRoot.h"

#include "AnimobProductRig.h"
#include "DirectDoidDiraMap.h"
#include "HostApi/PiWobAvatar.h"

#include <gtest/gtest.h>

template <u64 Avatar>
struct DiceKnownAvatar final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == Avatar && name == InterfaceStringId<PiWobAvatar>() ? static_cast<void*>(this) : nullptr;
    }
};

// The clone asks for an interaction for a user, delivered from the sender the host names; 30
// steps run.
inline void DiceRequest(AnimobProductPair<DiceAnimob>& dice, u32 code, u64 user, u64 sender)
{
    DiceInteractRecord r;
    r.interaction = code;
    r.user = user;
    dice.request(DiceInteract, &r, sender);
}

// The source of truth's dice state three steps back (what both copies agree on by then).
inline DiceState DiceSourceState(AnimobProductPair<DiceAnimob>& dice)
{
    DiceState s;
    EXPECT_TRUE(dice.sob.state(dice.now() - 3, &s, u"privateState"));
    return s;
}
