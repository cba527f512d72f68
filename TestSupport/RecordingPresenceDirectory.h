// A world presence directory that records what is added to, moved in and removed from it.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "World/PixWobPresenceDirectory.h"

#include <vector>

// Presences go into one growing list, and the node returned by addPresence is not an address but
// the entry's one-based place in that list, which updatePresence and removePresence turn back into
// an index. Removal only marks the entry, so the other nodes keep their meaning and the history
// stays readable.
class RecordingPresenceDirectory final : public PixWobPresenceDirectory
{
public:
    struct Entry
    {
        PiWobPresence* presence;
        Triple position;
        double radius = 0;
        bool removed = false;
    };
    std::vector<Entry> entries;

    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence* presence) override
    {
        entries.push_back({presence, Triple(0, 0, 0)});
        // Taken after the push, so the first entry gives 1 and later resolves to entries[0]; a
        // node is thus never null.
        return reinterpret_cast<WobPresenceNode*>(entries.size());
    }
    void updatePresence(WobPresenceNode* node, const Triple& position, double radius) override
    {
        Entry& e = entries[reinterpret_cast<size_t>(node) - 1];
        e.position = position;
        e.radius = radius;
    }
    void removePresence(WobPresenceNode* node) override { entries[reinterpret_cast<size_t>(node) - 1].removed = true; }
    PixWobPresenceIterator* presencesInSphere(const Triple&, double) override { return nullptr; }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
};
