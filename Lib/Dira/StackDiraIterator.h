// Iteration over the diras of a dira manager, by a record on the caller's stack.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDira;
class PixDiraAdmin;
struct StackDiraIterator;

// A host's records by doid, as the world, the iterators and other parts reach them. The manager
// moves an iterator by setting its current dira admin (null at the end) and position, and fills in
// its current dira.
class PixDiraMan
{
public:
    // The admin of the doid's record, or null.
    virtual PixDiraAdmin* diraAdmin(u64 doid) = 0;
    // With the sector host known: the host serving that layer in that host's sector is this one.
    virtual bool isLayerHostHere(u32 hostId, int layer) = 0;
    // Seconds since the last dup of the pilot; 0 without a clock.
    virtual double timeSinceLastPilotDup() = 0;
    virtual void setNoStartSpacing(bool on) = 0;
    virtual void registerIterator(StackDiraIterator* iterator) = 0;
    virtual void unregisterIterator(StackDiraIterator* iterator) = 0;
    virtual void moveToFirstDira(StackDiraIterator* iterator) = 0;
    virtual void moveToNextDira(StackDiraIterator* iterator) = 0;
    virtual void fillCurrentDira(StackDiraIterator* iterator) = 0;
    // The viewer's readiness: above 3.0 it counts no frame ready to lift the veil.
    virtual double readinessLoad() = 0;
    // Told when the viewer's view override starts or ends.
    virtual void setViewOverride(bool on) = 0;
    // Whether this host serves the position at the layer in its own sector. A manager that keeps
    // no sectors serves every position.
    virtual bool posInPrimarySector(const Triple& position, int layer)
    {
        (void)position;
        (void)layer;
        return true;
    }

protected:
    ~PixDiraMan() = default;
};

struct ZAMTA_NETCLIENT_API StackDiraIterator
{
    explicit StackDiraIterator(PixDiraMan* manager);
    ~StackDiraIterator();
    StackDiraIterator(const StackDiraIterator&) = delete;
    StackDiraIterator& operator=(const StackDiraIterator&) = delete;

    PixDiraAdmin* firstDiraAdmin();
    PixDiraAdmin* nextDiraAdmin();
    PixDiraAdmin* currentDiraAdmin() const { return currentDiraAdmin_; }
    // Asks the manager only when no dira of this position is known yet.
    PiDira* currentDira();

    PixDiraMan* manager_ = nullptr;
    PiDira* currentDira_ = nullptr;
    PixDiraAdmin* currentDiraAdmin_ = nullptr;
    u32 position_ = 0;
};
