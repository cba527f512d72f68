/*
 * Adapts a PixWorld to the host's interface by forwarding calls through two borrowed pointers, so
 * the world and any given manager must outlive the face.
 */
#include "World/WorldHostFace.h"

#include "Dira/PiDira.h"
#include "Fid/Fid.h"
#include "World/PixWorld.h"

namespace {

class WorldHostFace final : public PixHostWorld
{
public:
    WorldHostFace(PixWorld* world, PixFidManager* fids) : world_(world), fids_(fids) {}

    u64 currentStepNumber() override
    {
        WobClock* clock = world_->wobClock();
        // A missing clock or a count of zero or less reads as 0; cast unchecked, -1 would become
        // the largest u64.
        return clock != nullptr && clock->currentStepNumber > 0 ? static_cast<u64>(clock->currentStepNumber) : 0;
    }

    PiDira* newDira(const StringId& clide, const WChar* fidName) override
    {
        PixDiraFactoryManager* factories = world_->diraFactoryManager();
        PiDira* dira = factories != nullptr ? factories->newDira(clide) : nullptr;
        PixFidManager* fids = fids_ != nullptr ? fids_ : DefaultFidManager_;
        if (dira != nullptr && fidName != nullptr && fids != nullptr) {
            const unsigned fid = FidManagerFidIdFromAddress(dira);
            // An object placed in the system domain has none of its own, and naming it would
            // rename the shared one.
            if (fid != FidIdSystem) {
                FidSystemScope system;
                fids->setFidName(fid, fidName);
            }
        }
        return dira;
    }

    void addDira(PiDira* dira) override { world_->addDira(dira); }
    void removeDira(PiDira* dira) override { world_->removeDira(dira); }

private:
    PixWorld* world_;
    PixFidManager* fids_;
};

}  // namespace

PixHostWorld* NewWorldHostFace(PixWorld* world, PixFidManager* fidManager)
{
    return world != nullptr ? new WorldHostFace(world, fidManager) : nullptr;
}

// The cast holds only for faces made by NewWorldHostFace; null deletes nothing.
void DeleteWorldHostFace(PixHostWorld* face) { delete static_cast<WorldHostFace*>(face); }
