/*
 * Answers the vis layer's zone queries by passing each one to the zone manager and turning the
 * zone it finds into its PixVisZone interface. Vis listeners are kept in a list here, and this
 * object stays registered with the manager just while that list has entries. One notification from
 * the manager is then handed on to each of them.
 */
#include "Zone/ZoneVisZoneMan.h"

#include "ZoneApi/PixZone.h"

#include <algorithm>

namespace {

PixVisZone* VisFace(PixZone* zone)
{
    return zone != nullptr ? static_cast<PixVisZone*>(zone->getInterface("PixVisZone", 0)) : nullptr;
}

}  // namespace

ZoneVisZoneMan::~ZoneVisZoneMan()
{
    if (!listeners_.empty())
        zoneMan_->removeZoneManListener(this);
}

void ZoneVisZoneMan::zoneAndPlace(const Triple& position, PixVisZone** zone, u64* place)
{
    *zone = nullptr;
    *place = 0;
    interiorZone(position, zone);
}

bool ZoneVisZoneMan::interiorZone(const Triple& position, PixVisZone** zone)
{
    PixZone* found = nullptr;
    *zone = zoneMan_->interiorZoneAt(position, &found) ? VisFace(found) : nullptr;
    return *zone != nullptr;
}

bool ZoneVisZoneMan::oneWayZone(const Triple& position, PixVisZone** zone)
{
    PixZone* found = nullptr;
    *zone = zoneMan_->onewayZoneAt(position, &found) ? VisFace(found) : nullptr;
    return *zone != nullptr;
}

bool ZoneVisZoneMan::zoneVisible(const Triple& viewerPosition, const Triple& objectPosition, u64 objectDoid)
{
    return zoneMan_->sameInteriorOrOwner(viewerPosition, objectPosition, objectDoid);
}

void ZoneVisZoneMan::addZoneListener(PixVisZoneListener* listener)
{
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    if (listeners_.empty())
        zoneMan_->addZoneManListener(this);
    listeners_.push_back(listener);
}

void ZoneVisZoneMan::removeZoneListener(PixVisZoneListener* listener)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return;
    listeners_.erase(it);
    if (listeners_.empty())
        zoneMan_->removeZoneManListener(this);
}

void ZoneVisZoneMan::onZoneManChanged(PixZoneMan*)
{
    // The loop runs over a copy because a listener may add or remove listeners while it is being
    // told, which would break iteration over listeners_. One removed during the round but not yet
    // reached is still called.
    const std::vector<PixVisZoneListener*> copy = listeners_;
    for (PixVisZoneListener* l : copy)
        l->onZonesChanged();
}
