// The game-kit monitors that watch one paintgun. Each monitor is listed once and called inside its
// own fault-isolation domain; a monitor whose domain has ended (in a call or at any other time) is
// dropped, with a log line, the next time the list is walked.
#pragma once

#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKitApi/PixGameKitWeaponMonitor.h"
#include "Pob/FidSafePtr.h"

#include <functional>
#include <list>

class PaintgunWeaponMonitors
{
public:
    // controls: the paintgun's weapon-controls part, passed to every monitor call and asked for
    // the doid the log line names.
    explicit PaintgunWeaponMonitors(PixGameKitWeaponControls* controls) : controls_(controls) {}
    PaintgunWeaponMonitors(const PaintgunWeaponMonitors&) = delete;
    PaintgunWeaponMonitors& operator=(const PaintgunWeaponMonitors&) = delete;

    // A monitor already listed is not added again; null is ignored.
    void add(PixGameKitWeaponMonitor* monitor);
    // Drops the first node that watches monitor.
    void remove(PixGameKitWeaponMonitor* monitor);
    void clear() { nodes_.clear(); }

    // The gun fired.
    void notifyShot();
    // A hit was decided: hitDoid is the victim's doid, step the decided hit step, victim the
    // victim's presence.
    void notifyHit(const GameKitWeaponHit& hit, void* victim);
    // Every monitor is asked; true when any of them locks the trigger at step.
    bool weaponTriggerLocked(u64 step);

    // Listed nodes, dead ones not yet dropped included.
    size_t size() const { return nodes_.size(); }

private:
    void forEach(const std::function<void(PixGameKitWeaponMonitor*)>& call);

    PixGameKitWeaponControls* controls_;
    std::list<FidSafePtr<PixGameKitWeaponMonitor>> nodes_;
};
