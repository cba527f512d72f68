/*
 * Keeps the list of monitors and passes shots, hits and trigger questions to them. All three go
 * through forEach, which calls each live monitor by a guarded call and drops dead nodes on the
 * same walk, so even a trigger question can shorten the list.
 */
#include "PaintgunWeaponMonitors.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Paintgun");

}  // namespace

void PaintgunWeaponMonitors::add(PixGameKitWeaponMonitor* monitor)
{
    if (monitor == nullptr)
        return;
    for (const auto& node : nodes_)
        if (node.get() == monitor)
            return;
    nodes_.emplace_back(monitor);
}

void PaintgunWeaponMonitors::remove(PixGameKitWeaponMonitor* monitor)
{
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
        if (it->get() == monitor) {
            nodes_.erase(it);
            return;
        }
}

void PaintgunWeaponMonitors::forEach(const std::function<void(PixGameKitWeaponMonitor*)>& call)
{
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (PixGameKitWeaponMonitor* monitor = it->get()) {
            // A false result means the guarded call did not complete; emptying the node sends it
            // down the same removal path as one that was already null.
            if (!FidGuardedCall(monitor, [&] { call(monitor); }))
                *it = nullptr;
        }
        if (it->get() != nullptr) {
            ++it;
            continue;
        }
        ZLOG(sLog, 4, u"Removing NULL safepointer from doid %llu's weaponMonitors list\n",
             static_cast<unsigned long long>(controls_->doid()));
        it = nodes_.erase(it);
    }
}

void PaintgunWeaponMonitors::notifyShot()
{
    forEach([&](PixGameKitWeaponMonitor* monitor) { monitor->notifyWeaponFired(controls_); });
}

void PaintgunWeaponMonitors::notifyHit(const GameKitWeaponHit& hit, void* victim)
{
    forEach([&](PixGameKitWeaponMonitor* monitor) { monitor->notifyTargetHit(controls_, hit, victim); });
}

bool PaintgunWeaponMonitors::weaponTriggerLocked(u64 step)
{
    bool locked = false;
    forEach([&](PixGameKitWeaponMonitor* monitor) {
        // The answer is gathered instead of ending the walk, so later monitors are still asked;
        // with an empty list the trigger stays free.
        if (monitor->isTriggerLocked(controls_, step))
            locked = true;
    });
    return locked;
}
