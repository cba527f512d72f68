// A presence directory that records its entries: made (or refused), placed (the last sphere given)
// and removed.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "Math/Triple.h"
#include "World/PixWobPresenceDirectory.h"

#include <cstddef>
#include <vector>

// Nodes are only numbers dressed as pointers and must not be dereferenced. Searches return null
// instead of an iterator, so this suits code that registers presences, not code that looks for
// them.
class RecordingDirectory final : public PixWobPresenceDirectory
{
public:
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence* presence) override
    {
        if (refuse) {
            ++refused;
            return nullptr;
        }
        live.push_back(presence);
        // The node is the entry's position counted from 1, so the first is not null and cannot be
        // mistaken for a refusal.
        return reinterpret_cast<WobPresenceNode*>(live.size());
    }
    void updatePresence(WobPresenceNode*, const Triple& centre, double radius) override
    {
        ++updates;
        lastCentre = centre;
        lastRadius = radius;
    }
    // Only the number is noted and live keeps its entry, so later nodes stay unique and node n
    // still means live[n - 1].
    void removePresence(WobPresenceNode* node) override { removed.push_back(reinterpret_cast<std::size_t>(node)); }
    PixWobPresenceIterator* presencesInSphere(const Triple&, double) override { return nullptr; }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    std::vector<PiWobPresence*> live;
    std::vector<std::size_t> removed;
    int updates = 0;
    // While set, entries are refused (and counted).
    bool refuse = false;
    int refused = 0;
    Triple lastCentre{0, 0, 0};
    double lastRadius = 0.0;
};
