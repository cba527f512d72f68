// The obstacle's choices in its activity zone's "This Place" menu: the boundary switch, the drop
// time left and its refills, and a lot's real-estate choices, each confirmed by a system message.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"
#include "ZoneApi/PixThisPlaceManager.h"

class Obstacle;
class PixActivityZone;

class ObstacleZoneMenu final : public PixThisPlaceUser, public PixGuiMenuUser
{
public:
    explicit ObstacleZoneMenu(Obstacle* o) : o_(o) {}
    ObstacleZoneMenu(const ObstacleZoneMenu&) = delete;
    ObstacleZoneMenu& operator=(const ObstacleZoneMenu&) = delete;
    // Leaves the this-place manager.
    ~ObstacleZoneMenu();

    // The activity zone of the obstacle's activity-zone root (null while it has none); the menu is
    // filled only for that zone.
    void setRootZone(PixActivityZone* zone) { rootZone_ = zone; }
    PixActivityZone* rootZone() const { return rootZone_; }
    // Once: registers with the this-place manager (kind 3, the root's zone) when both exist.
    void registerZoneMenu();
    bool registered() const { return registered_; }
    // Leaves the this-place manager.
    void unregister();

    // --- PixThisPlaceUser: filling the menu ---
    void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool isPrimary) override;
    PixGuiMenuUser* thisPlaceMenuUser() override { return this; }
    bool claimsThisPlace(bool* exclusive) override;

    // --- PixGuiMenuUser ---
    void onMenuOpening(PixGuiMenu* menu) override;
    void activateChoice(PixGuiMenu* menu, u32 entryId) override;
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu* menu) override;
    void onMenuClosed(PixGuiMenu*) override {}

    // The entries of the menu filled last (0: none).
    PixGuiMenu* menu() const { return menu_; }
    u32 boundaryChoice() const { return boundary_; }
    u32 timeLeftChoice() const { return timeLeft_; }
    u32 refillChoice(u32 index) const { return index < 4 ? refills_[index] : 0; }
    u32 evictChoice() const { return evict_; }
    u32 relinquishChoice() const { return relinquish_; }

private:
    void forgetChoices();
    void refreshTimeLeft();
    void confirmRealEstate(int message, const WChar* what);

    Obstacle* o_;
    PixActivityZone* rootZone_ = nullptr;
    PixThisPlaceManager* manager_ = nullptr;
    bool registered_ = false;
    PixGuiMenu* menu_ = nullptr;
    u32 boundary_ = 0;
    u32 timeLeft_ = 0;
    u32 refills_[4] = {};
    u32 evict_ = 0;
    u32 relinquish_ = 0;
};
