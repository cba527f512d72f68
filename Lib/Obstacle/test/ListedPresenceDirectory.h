// A presence directory that answers every sphere with the test's presences in their order, each
// at its own position; it keeps the radius asked and counts the walks released.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "World/PixWobPresenceDirectory.h"

#include <cstddef>
#include <memory>

// Stands in for a real directory by walking a list that a subclass supplies through presenceCount
// and presenceAt. A sphere query records its radius and hands out a Walk, which reads the list
// through its back pointer, so the directory must outlive it. The remaining overrides keep
// nothing.
class ListedPresenceDirectory : public PixWobPresenceDirectory
{
public:
    class Walk final : public PixWobPresenceIterator
    {
    public:
        explicit Walk(ListedPresenceDirectory* d) : d_(d) {}
        PiWobPresence* nextPresence() override
        {
            Triple at;
            double r = 0;
            return nextPresenceWithPosition(&at, &r);
        }
        PiWobPresence* nextPresenceWithPosition(Triple* at, double* radius) override
        {
            // The count is read on each call, so presences appended during a walk are still
            // reached.
            if (i_ >= d_->presenceCount())
                return nullptr;
            PiWobPresence* p = d_->presenceAt(i_++);
            *at = p->presencePosition();
            *radius = 0.5;
            return p;
        }
        // Only counts; the directory's walk member keeps ownership of the object.
        void releaseIterator() override { ++d_->released; }

    private:
        ListedPresenceDirectory* d_;
        size_t i_ = 0;
    };

    virtual size_t presenceCount() = 0;
    virtual PiWobPresence* presenceAt(size_t i) = 0;

    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple&, double radius) override
    {
        asked = radius;
        // Replaces and destroys the previous Walk, so an iterator from an earlier query must no
        // longer be used.
        walk = std::make_unique<Walk>(this);
        return walk.get();
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    std::unique_ptr<Walk> walk;
    // Holds the radius of the latest query only.
    double asked = 0;
    int released = 0;
};
