// The zone manager as the vis layer sees it: the interior and one-way zones of a position, the
// interior visibility rule, and vis listeners told whenever the manager's listeners are.
//
//     ZoneVisZoneMan vis(zoneMan);     // lives as long as the vis clients that hold it
//     visDb->setZoneMan(&vis);
#pragma once

#include "Vis/PixVisZoneMan.h"
#include "ZoneApi/PixZoneMan.h"

#include <vector>

class ZoneVisZoneMan final : public PixVisZoneMan, private PixZoneManListener
{
public:
    explicit ZoneVisZoneMan(PixZoneMan* zoneMan) : zoneMan_(zoneMan) {}
    ~ZoneVisZoneMan();
    ZoneVisZoneMan(const ZoneVisZoneMan&) = delete;
    ZoneVisZoneMan& operator=(const ZoneVisZoneMan&) = delete;

    // The zone is the interior zone at the position; zones carry no place (0).
    void zoneAndPlace(const Triple& position, PixVisZone** zone, u64* place) override;
    bool interiorZone(const Triple& position, PixVisZone** zone) override;
    bool oneWayZone(const Triple& position, PixVisZone** zone) override;
    bool zoneVisible(const Triple& viewerPosition, const Triple& objectPosition, u64 objectDoid) override;
    void addZoneListener(PixVisZoneListener* listener) override;
    void removeZoneListener(PixVisZoneListener* listener) override;

private:
    void onZoneManChanged(PixZoneMan* zoneMan) override;

    PixZoneMan* zoneMan_;
    std::vector<PixVisZoneListener*> listeners_;
};
