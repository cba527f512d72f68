// The out-of-world transition manager: the client's out-of-world state and whether the client is
// idle. Published in the environment under OutZamtaTransitionManagerEnvName.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The client's out-of-world state.
constexpr u32 OutZamtaClientStateNull = 0;
constexpr u32 OutZamtaClientStateOutZamta = 1;
constexpr u32 OutZamtaClientStateInZamta = 2;

class PixOutZamtaTransitionManager
{
public:
    virtual u32 outZamtaClientState() = 0;
    virtual void requestSetOutZamtaClientState(u32 state) = 0;
    // True while a native window covers the centre of the view or the frame window is in the
    // background; the 3-D painter then lets the main loop wait.
    virtual bool clientIdle() = 0;

protected:
    ~PixOutZamtaTransitionManager() = default;
};
