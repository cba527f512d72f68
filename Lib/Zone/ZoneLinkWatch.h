// Watches the domain of an object that a zone or the zone manager calls (a zone user, client or
// change listener, a manager listener); when that domain ends the notice is logged and the owner
// forgets the object, so that nothing calls into it again.
#pragma once

#include "Fid/Fid.h"

#include <functional>
#include <utility>

class ZoneLinkWatch final : private FidTerminationWatch::Context
{
public:
    explicit ZoneLinkWatch(std::function<void()> onEnded) : onEnded_(std::move(onEnded)) { watch_.setContext(this); }
    ~ZoneLinkWatch() { watch_.watch(nullptr); }
    ZoneLinkWatch(const ZoneLinkWatch&) = delete;
    ZoneLinkWatch& operator=(const ZoneLinkWatch&) = delete;

    // Watches object's domain from now on (null: nothing).
    void watch(const void* object) { watch_.watch(object); }
    const void* watched() const { return watch_.watched(); }

private:
    void onWatchedFidTerminated() override;

    FidTerminationWatch watch_;
    std::function<void()> onEnded_;
};
