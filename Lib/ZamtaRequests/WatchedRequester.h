// A requester pointer that forgets itself when the requester's domain ends, and then tells its
// context. Adapters hold their requester this way so a report never reaches a dead domain.
#pragma once

#include "Fid/Fid.h"
#include "ZamtaRequestApi/Request.h"

class WatchedRequester
{
public:
    explicit WatchedRequester(FidTerminationWatch::Context* context) { watch_.setContext(context); }
    ~WatchedRequester() { unwatch(); }
    WatchedRequester(const WatchedRequester&) = delete;
    WatchedRequester& operator=(const WatchedRequester&) = delete;

    void watch(PixRequester* requester)
    {
        requester_ = requester;
        watch_.watch(requester);
    }
    void unwatch()
    {
        requester_ = nullptr;
        if (watch_.watched() != nullptr)
            watch_.watch(nullptr);
    }
    // Ends the watch and gives the requester that was watched.
    PixRequester* take()
    {
        PixRequester* requester = requester_;
        unwatch();
        return requester;
    }
    PixRequester* get() const { return requester_; }

private:
    FidTerminationWatch watch_;
    PixRequester* requester_ = nullptr;
};
