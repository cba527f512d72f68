// The obstacle's model group values and its kill list: instances removed from a group by its
// owner, a bit each in a 17-byte list that the source of truth keeps in its configuration.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleDispersionListing.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "Obstacle/ObstacleTexts.h"
#include "Tbuf/PoTbuf.h"
#include "Zamta/InterfaceStringId.h"

#include <cstring>

// Rebuilds group_, a digest of the configuration, and passes its modes on to the light, the torch
// and the dispersion listing. Code that changes the kill list must digest again, as setKilled()
// does, or isKilled() and the live count could answer from the old list.
void Obstacle::digestGroup()
{
    group_ = ObstacleDigestGroup(warehouse_.config);
    setLightSourceMode(group_.lightSourceMode);
    setTorchMode(group_.torchMode);
    // Only the source of truth lists a dispersion point.
    if (isSob() && (group_.dispersionMode || dispersion_)) {
        if (!dispersion_)
            dispersion_ = std::make_unique<ObstacleDispersionListing>(this);
        dispersion_->setDispersionMode(group_.dispersionMode);
    }
    // A group with no live instance left gets every instance back.
    if (isSob() && group_.isGroup() && group_.instanceCount() > 0 && liveInstanceCount() == 0) {
        ObstacleDaspStockGroup* stock = ObstacleStockGroupOf(&warehouse_.config);
        stock->killList = DaspcBytes<ObstacleKillListBytes>{};
        stock->killList.count = ObstacleKillListBytes;
        // Digested a second time so that group_ agrees with the list just emptied.
        group_ = ObstacleDigestGroup(warehouse_.config);
        markConfig();
    }
}

// Works only in kill mode, and refuses a kill that would leave no live instance. The source of
// truth changes the list itself; a copy sends a message that ends up in killMsg() there.
void Obstacle::setKilled(u32 index, bool kill)
{
    FidInnerScope inside(this);
    if (!group_.killMode)
        return;
    if (kill && liveInstanceCount() < 2)
        return;
    if (!isSob()) {
        // The flag on the wire is inverted: 0 kills and 1 restores. killMsg() turns it back with
        // killFlag == 0.
        sendKillMsg(index, kill ? 0 : 1);
        return;
    }
    if (ObstacleSetKillBit(&warehouse_.config, index, kill)) {
        group_ = ObstacleDigestGroup(warehouse_.config);
        markConfig();
    }
}

// Ends kill mode and leaves the list of killed instances as it is. A copy asks for this with the
// reserved number ObstacleKillMsgLeave.
void Obstacle::resetKillList()
{
    FidInnerScope inside(this);
    if (!isSob()) {
        sendKillMsg(ObstacleKillMsgLeave, 0);
        return;
    }
    if (ObstacleDaspStockGroup* stock = ObstacleStockGroupOf(&warehouse_.config))
        stock->inKillMode = 0;
    markConfig();
}

void Obstacle::sendKillMsg(u32 num, u32 killFlag)
{
    ObstacleDeve event{};
    event.code = 16;
    event.killMsg.num = num;
    event.killMsg.killFlag = killFlag;
    sendEvent(event);
}

// The event is dropped silently when there is no sender or when marshalling into the 64 bytes
// gives no length.
void Obstacle::sendEvent(const ObstacleDeve& event)
{
    PiDobDeveSink* sink = cvp1_ != nullptr ? cvp1_->deveSender() : nullptr;
    if (sink == nullptr)
        return;
    u8 bytes[64];
    const unsigned n = ObstacleDeveMarshal(event, bytes, sizeof bytes);
    if (n == 0)
        return;
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(n, TBUF_HERE), bytes, n);
    // A refused buffer still belongs to this method and must be deleted here; an accepted one is
    // the sink's.
    if (!sink->takeDeve(doid_, t, 0, n))
        t->deleteMe(TBUF_HERE);
}

// An owner of 0 matches no sender. Anyone but the owner must resolve to an avatar whose privileges
// can be read, so an unknown sender or a faulting avatar is refused.
bool Obstacle::ownerOrPrivileged(u64 sender)
{
    const u64 owner = warehouse_.dStatic.ownerDoid;
    if (owner != 0 && owner == sender)
        return true;
    auto* avatar = cvp1_ != nullptr
                       ? static_cast<PiWobAvatar*>(cvp1_->interfaceOfDoid(sender, InterfaceStringId<PiWobAvatar>(), -1))
                       : nullptr;
    if (avatar == nullptr)
        return false;
    u32 words[2] = {0, 0};
    if (!FidGuardedCall(avatar, [&] { avatar->privileges(words); }))
        return false;
    return (words[0] & 0x3u) != 0;
}

void Obstacle::killMsg(u64 sender, u32 num, u32 killFlag)
{
    if (!isSob())
        return;
    if (!ownerOrPrivileged(sender)) {
        ObstacleLog(3, u"Obstacle %llu: kill message from %llu, who is neither owner nor privileged, ignored\n",
                    static_cast<unsigned long long>(doid_), static_cast<unsigned long long>(sender));
        return;
    }
    // The reserved number is tested before the range of instances, and any other number out of
    // range is ignored. Since this is the source of truth, the calls below change the
    // configuration and do not send another message.
    if (num == ObstacleKillMsgLeave)
        resetKillList();
    else if (num < ObstacleMaxInstances)
        setKilled(num, killFlag == 0);
}
