/*
 * Keeps the registered users in priority order together with the pilot's current zone, and builds
 * one menu out of both. fillMenu() remembers the menu, its parent and the entry id it is given;
 * rebuildMenu() later empties and refills that same menu when the zone or the users change. Menu
 * events come back through the menu user interface, where the zone's own choices are acted on and
 * events are forwarded to the users. Users and zone are held through pointers that read null once
 * the object has gone, and calls into them go through FidGuardedCall, whose result tells whether
 * the call succeeded.
 */
#include "Places/ThisPlaceManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Pob/FidSafePtr.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "ZoneApi/PixActivityZone.h"

#include <iterator>
#include <list>
#include <memory>
#include <string>

static LogFacilityHandle sLog(u"Places");

namespace {

// Characters of a zone's name with the terminator.
constexpr u32 ZoneNameUnits = 192;

// One object plays all the roles: menuContents() and menuUser() return this object itself, and it
// is also the context told when the flashing user terminates.
class ThisPlaceManager final : public PoxThisPlaceManager,
                               public PixThisPlaceManager,
                               private PixThisPlaceMenuContents,
                               private PixGuiMenuUser,
                               private FidTerminationWatch::Context
{
public:
    ThisPlaceManager() { flashWatch_.setContext(this); }
    // Ends the flash watch and unregisters from the menu, so that neither keeps a pointer to a
    // destroyed object.
    ~ThisPlaceManager() override
    {
        flashWatch_.watch(nullptr);
        if (menu_ != nullptr)
            menu_->removeGuiMenuUser(this);
    }
    ThisPlaceManager(const ThisPlaceManager&) = delete;
    ThisPlaceManager& operator=(const ThisPlaceManager&) = delete;

    void clearConfiguredState() override
    {
        places_ = nullptr;
        environment_ = nullptr;
        users_.clear();
        zone_.watch(nullptr);
        flashWatch_.watch(nullptr);
        // The registration is removed while menu_ still names the menu; once the pointer is
        // cleared there is no way back to it.
        if (menu_ != nullptr)
            menu_->removeGuiMenuUser(this);
        menu_ = nullptr;
        parent_ = nullptr;
        entryId_ = 0;
        infoChoice_ = 0;
        exitChoice_ = 0;
    }

    void setPlacesManager(PixPlacesManager* places) override { places_ = places; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixThisPlaceManager* thisPlaceManager() override { return this; }

    // --- PixThisPlaceManager ---
    void addThisPlaceUser(PixThisPlaceUser* user, int priority, PixActivityZone* zone) override
    {
        FidInnerScope scope(this);
        if (user == nullptr)
            return;
        // Skips every node of equal or higher priority, so the list runs from high to low and
        // equals keep their order of arrival. With 9, 5, 5, 1 in the list, a new 5 goes just
        // before the 1.
        auto at = users_.begin();
        while (at != users_.end() && (*at)->priority >= priority)
            ++at;
        auto node = std::make_unique<UserNode>();
        node->user.watch(user);
        node->priority = priority;
        users_.insert(at, std::move(node));
        // Only a user that names the current zone triggers a rebuild; one added with null or
        // another zone shows up at the next fill.
        if (zone != nullptr && zone == zone_.get()) {
            ZLOG(sLog, 4, u"thisPlaceManager::addThisPlaceUser invoking rebuildMenu()");
            rebuildMenu();
        }
    }
    void removeThisPlaceUser(PixThisPlaceUser* user) override
    {
        FidInnerScope scope(this);
        // Removes the first match only, so a user added twice keeps one node. The null test
        // matters because nodes of vanished users also read null and would otherwise match a null
        // argument.
        for (auto it = users_.begin(); it != users_.end(); ++it)
            if ((*it)->user.get() == user && user != nullptr) {
                users_.erase(it);
                ZLOG(sLog, 4, u"thisPlaceManager::removeThisPlaceUser invoking rebuildMenu()");
                rebuildMenu();
                return;
            }
    }
    void setZoneOfPilot(PixActivityZone* zone) override
    {
        FidInnerScope scope(this);
        if (zone == zone_.get())
            return;
        zone_.watch(zone);
        ZLOG(sLog, 4, u"thisPlaceManager::setZoneOfPilot invoking rebuildMenu()");
        rebuildMenu();
    }
    PixActivityZone* zoneOfPilot() override { return zone_.get(); }
    void rebuildMenu() override
    {
        FidInnerScope scope(this);
        // There is nothing to rebuild until fillMenu() has supplied a menu, or after that menu has
        // been destroyed.
        if (menu_ == nullptr)
            return;
        // Goes from the last index down, so a removal does not shift the widgets still to be
        // visited.
        for (int i = menu_->numWidgets() - 1; i >= 0; --i)
            menu_->removeWidget(menu_->nthWidget(i));
        fillMenu(menu_, parent_, entryId_);
        // Both pointers are tested after the fill because the users called during it may cause
        // onMenuDestroyed(), which clears them. The parent's entry is grayed out when the menu
        // ended up empty.
        if (parent_ != nullptr && menu_ != nullptr)
            parent_->setTextGrayedOut(entryId_, menu_->numWidgets() == 0);
    }
    PixThisPlaceMenuContents* menuContents() override { return this; }
    PixGuiMenuUser* menuUser() override { return this; }
    void showZoneInfo(int kind) override;
    void exitZone() override
    {
        FidInnerScope scope(this);
        if (PixActivityZone* zone = zone_.get())
            FidGuardedCall(zone, [&] { zone->leave(); });
    }
    PixGuiMenu* menu() override { return menu_; }
    void setThisPlaceFlashing(PixThisPlaceUser* user, bool on) override
    {
        FidInnerScope scope(this);
        if (on) {
            // One user at a time holds the flashing. If A starts it and B starts it next, B is
            // watched, and a later request by A to stop has no effect.
            flashWatch_.watch(user);
            if (parent_ != nullptr) {
                parent_->setWidgetFlashingColor(entryId_, ThisPlaceFlashingColor);
                parent_->setWidgetFlashingRate(entryId_, ThisPlaceFlashingRate);
            }
        } else if (user != nullptr && user == flashWatch_.watched()) {
            stopFlashing();
        }
    }

private:
    struct UserNode
    {
        FidSafePtr<PixThisPlaceUser> user;
        int priority = 0;
    };

    // --- PixThisPlaceMenuContents ---
    void fillMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId) override;
    bool hasContents() override { return true; }
    const WChar* title() override { return u"This Place"; }

    // --- PixGuiMenuUser ---
    void onMenuOpening(PixGuiMenu* menu) override
    {
        forward([&](PixGuiMenuUser* u) { u->onMenuOpening(menu); });
    }
    void activateChoice(PixGuiMenu* menu, u32 entryId) override
    {
        FidInnerScope scope(this);
        // An id of 0 means the last fill did not offer that choice, so an entry id of 0 must not
        // match it.
        if (entryId != 0 && entryId == infoChoice_) {
            int kind = 0;
            if (PixActivityZone* zone = zone_.get())
                FidGuardedCall(zone, [&] { kind = zone->informationKind(); });
            showZoneInfo(kind);
        } else if (entryId != 0 && entryId == exitChoice_) {
            // Leaving the zone ends the handling here. The information choice, and an exit choice
            // whose zone has gone, go on to the users below.
            if (zone_.get() != nullptr) {
                exitZone();
                return;
            }
        }
        forward([&](PixGuiMenuUser* u) { u->activateChoice(menu, entryId); });
    }
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) override
    {
        forward([&](PixGuiMenuUser* u) { u->onSubMenuOpening(submenu, menu, entryId); });
    }
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        FidInnerScope scope(this);
        // The users hear of it while menu_ and parent_ are still set. Losing either menu then
        // clears both, since the entry id has meaning only together with the parent.
        forward([&](PixGuiMenuUser* u) { u->onMenuDestroyed(menu); });
        if (menu != nullptr && (menu == menu_ || menu == parent_)) {
            menu_ = nullptr;
            parent_ = nullptr;
            entryId_ = 0;
        }
        if (menu != nullptr)
            menu->removeGuiMenuUser(this);
    }
    void onMenuClosed(PixGuiMenu*) override
    {
        // Closing the menu ends the flashing, whichever user asked for it.
        FidInnerScope scope(this);
        stopFlashing();
    }

    // --- Flashing user's end ---
    void onWatchedFidTerminated() override { stopFlashing(); }
    void stopFlashing()
    {
        // With nobody watched there is no flashing to end, so repeated calls do nothing.
        if (flashWatch_.watched() == nullptr)
            return;
        flashWatch_.watch(nullptr);
        // A rate of 0 turns the flashing off; the colour stays as it was set.
        if (parent_ != nullptr)
            parent_->setWidgetFlashingRate(entryId_, 0);
    }

    // Drops the nodes whose user has gone.
    void prune()
    {
        for (auto it = users_.begin(); it != users_.end();)
            if ((*it)->user.get() == nullptr) {
                ZLOG(sLog, 4, u"Removing NULL safepointer from thisPlaceUsers_ list\n");
                // erase() returns the following node, so the iterator is advanced only in the
                // other branch.
                it = users_.erase(it);
            } else {
                ++it;
            }
    }
    // Calls each living user's menu user, in list order.
    template <class F>
    void forward(F&& call)
    {
        FidInnerScope scope(this);
        prune();
        // The calls run over a copy, because a user may add or remove users while it is being
        // called and so change users_.
        std::list<PixThisPlaceUser*> living;
        for (const auto& node : users_)
            living.push_back(node->user.get());
        for (PixThisPlaceUser* user : living)
            FidGuardedCall(user, [&] {
                // A user may have no menu user, in which case it is passed over.
                if (PixGuiMenuUser* u = user->thisPlaceMenuUser())
                    call(u);
            });
    }

    PixPlacesManager* places_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    std::list<std::unique_ptr<UserNode>> users_;
    FidSafePtr<PixActivityZone> zone_;
    FidTerminationWatch flashWatch_;
    PixGuiMenu* menu_ = nullptr;
    PixGuiMenu* parent_ = nullptr;
    // The id of this menu's entry within parent_, needed for graying it out and for flashing it.
    u32 entryId_ = 0;
    // Ids handed out by the last fill for the two zone choices; 0 where the choice was not
    // offered.
    u32 infoChoice_ = 0;
    u32 exitChoice_ = 0;
};

void ThisPlaceManager::fillMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId)
{
    FidInnerScope scope(this);
    // The registration as menu user follows the menu: refilling the same one must not register a
    // second time, and a different one takes it over from the old.
    if (menu != menu_) {
        if (menu_ != nullptr)
            menu_->removeGuiMenuUser(this);
        if (menu != nullptr)
            menu->addGuiMenuUser(this);
    }
    menu_ = menu;
    parent_ = parent;
    entryId_ = entryId;
    // Ids from an earlier fill no longer apply, so both are reset even when the new menu is null.
    infoChoice_ = 0;
    exitChoice_ = 0;
    if (menu == nullptr)
        return;

    PixActivityZone* zone = zone_.get();
    if (zone != nullptr) {
        WChar name[ZoneNameUnits] = {0};
        bool info = false;
        bool leave = false;
        // All the zone's answers are collected in one guarded call, and the menu is touched only
        // if it succeeded. A failing zone thus adds neither choice.
        const bool answered = FidGuardedCall(zone, [&] {
            zone->name(name, ZoneNameUnits);
            static_cast<void>(zone->doid());
            info = zone->offersInformation();
            leave = zone->canBeLeft();
        });
        // Guarantees a terminated name even if the zone filled the whole buffer.
        name[ZoneNameUnits - 1] = 0;
        if (answered) {
            // The longer text adds 13 characters around the name. With a name of at most 191 and
            // the terminator that makes 205 units, within the 208 here.
            WChar text[ZoneNameUnits + 16];
            if (info) {
                SnprintfU(text, std::size(text), u"Info about '%s'", static_cast<const WChar*>(name));
                infoChoice_ = menu->addChoice(text);
            }
            if (leave) {
                SnprintfU(text, std::size(text), u"Exit '%s'", static_cast<const WChar*>(name));
                exitChoice_ = menu->addChoice(text);
            }
        }
    }

    // The primary user: the first exclusive claim, else the last plain one.
    prune();
    // The list is in priority order, so among plain claims the lowest priority wins. Claims of
    // plain, none, plain choose the third user; plain, exclusive, plain stop at the second.
    PixThisPlaceUser* primary = nullptr;
    for (const auto& node : users_) {
        PixThisPlaceUser* user = node->user.get();
        if (user == nullptr)
            continue;
        bool claims = false;
        bool exclusive = false;
        if (!FidGuardedCall(user, [&] { claims = user->claimsThisPlace(&exclusive); })) {
            // A user whose call failed is marked as gone, and the prune() after the loop drops its
            // node; erasing it here would invalidate the running iterator.
            node->user.watch(nullptr);
            continue;
        }
        if (claims) {
            primary = user;
            if (exclusive)
                break;
        }
    }
    prune();
    std::list<PixThisPlaceUser*> living;
    for (const auto& node : users_)
        living.push_back(node->user.get());
    // Every remaining user adds its items, primary or not; the last argument tells it whether it
    // is the primary. The zone passed along may be null.
    for (PixThisPlaceUser* user : living)
        FidGuardedCall(user, [&] { user->addThisPlaceMenuItems(menu, zone, user == primary); });
}

// Opens the details page of the current zone in an out-of-Zamta window. Without a zone, an
// environment or any of the three services it returns before anything is changed.
void ThisPlaceManager::showZoneInfo(int)
{
    FidInnerScope scope(this);
    PixActivityZone* zone = zone_.get();
    if (zone == nullptr)
        return;
    u64 doid = 0;
    int kind = 0;
    // Doid and kind come from the same guarded call, so a failure leaves no half-read pair to
    // build a page from.
    if (!FidGuardedCall(zone, [&] {
            doid = zone->doid();
            kind = zone->informationKind();
        }))
        return;
    if (environment_ == nullptr)
        return;
    // The services are looked up anew on each call, so a replaced or withdrawn one is noticed.
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
    auto* transitions =
        static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    auto* urls = static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")));
    if (spawner == nullptr || transitions == nullptr || urls == nullptr)
        return;
    StringId url;
    // Kind 2 has a page of its own; every other kind uses the general one.
    urls->getUrl(&url, kind == 2 ? u"PortaZoneDetailsUrl" : u"ZoneDetailsUrl", static_cast<unsigned long long>(doid));
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    // The decimal doid serves as the window's id, so asking again for the same zone can reuse its
    // window. The largest u64 has 20 digits, which fits with the terminator.
    WChar id[24];
    SnprintfU(id, std::size(id), u"%llu", static_cast<unsigned long long>(doid));
    spawner->createOrReuseOutZamtaWindowWithId(id, u"Zamta_Zone", url.isNull() ? u"" : url.chars(), true);
}

}  // namespace

PoxThisPlaceManager* NewThisPlaceManager()
{
    return new ThisPlaceManager();
}
