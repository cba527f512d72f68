// The asset managers' link to the environment's broadcaster (messages named by
// BroadcastTextWord).
#pragma once

#include "Broadcast/PoxBroadcaster1.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// One listener's registration with the broadcaster found in an environment.
class ZAMTA_KERNEL_API AssetBroadcastRegistration
{
public:
    AssetBroadcastRegistration() = default;
    AssetBroadcastRegistration(const AssetBroadcastRegistration&) = delete;
    AssetBroadcastRegistration& operator=(const AssetBroadcastRegistration&) = delete;
    ~AssetBroadcastRegistration() { remove(); }

    // Registers the listener when the environment has a broadcaster; a previous registration
    // ends first.
    void add(PixEnvironment* env, PixBroadcastListener* listener);
    void remove();
    bool registered() const { return node_ != nullptr; }

private:
    PoxBroadcaster1* broadcaster_ = nullptr;
    ListenerInfoNode* node_ = nullptr;
};
