/*
 * Carries one flag through the state log: whether the root's configuration is in use. marshalState
 * asks the root at the moment of writing and demarshalState compares the received flag with the
 * root's present answer, so neither uses the state pointer it is given.
 */
#include "Animob/AnimobRootStateShare.h"

#include "Animob/AnimobRootDasp.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Animal");

// The log keeps no bytes of its own for the share: the bit is the root's at the time of writing.
constexpr u32 kShareStateSize = 8;

}  // namespace

bool AnimobRootStateShare::registerWith(PixRovivStateMan* log)
{
    handle_ = log != nullptr ? log->registerUser(this, kShareStateSize) : RovivStateManNoUser;
    return handle_ != RovivStateManNoUser;
}

int AnimobRootStateShare::marshalState(s64, const void*, u8* buffer, u32 maximum, u32* length)
{
    AnimobRootRovivState share{};
    share.aconfUsed = root_->aconfInUse() ? 1 : 0;
    const unsigned n = AnimobRootRovivStateMarshal(share, buffer, maximum);
    *length = n;
    // The callbacks report 0 for success; a marshal that wrote no bytes counts as failure.
    return n != 0 ? 0 : 1;
}

int AnimobRootStateShare::demarshalState(s64, void*, const u8* buffer, u32 remaining, u32* used)
{
    AnimobRootRovivState share{};
    unsigned consumed = 0;
    if (AnimobRootRovivStateDemarshal(buffer, remaining, &share, &consumed) != Ok) {
        *used = 0;
        return 1;
    }
    *used = consumed;
    // Only one mismatch restarts: in use here, 0 received, and this side not the source of truth.
    if (!root_->shareSourceOfTruth() && root_->aconfInUse() && share.aconfUsed == 0) {
        ZLOG(sLog, 4, u"Animob: %llu, received local dasp without aconf loaded.  We have loaded the aconf.  Restarting\n",
             static_cast<unsigned long long>(root_->shareDoid()));
        root_->restartConfiguration();
    }
    return 0;
}
