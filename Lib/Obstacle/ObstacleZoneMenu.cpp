/*
 * Turns the obstacle's state and the current pilot's rights into menu entries, and a picked entry
 * back into a call on the obstacle. Filling the menu stores the id of every entry added, and
 * activation compares the picked id with those stored, so the ids belong to the menu filled last.
 * They are dropped when that menu is destroyed or another one is filled. The entries must
 * therefore be filled before a pick can match. Evicting and relinquishing are not carried out
 * here: those picks send a system message and log it.
 */
#include "Obstacle/ObstacleZoneMenu.h"

#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "LogApi/PixSysMesgSender.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleTexts.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "UnicodeApi/StdlibU.h"

namespace {

// The registered confirmations of the real-estate choices.
constexpr int kConfirmEviction = 0;
constexpr int kConfirmRelinquish = 1;
constexpr int kZoneMenuKind = 3;
constexpr u32 kChoiceTextSize = 64;
// The time-left line, its end included.
constexpr u32 kTimeLeftSize = 101;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

// May be called repeatedly: while the zone, the content viewport or the manager is absent it
// returns with registered_ still false, so a later call can succeed. The manager is kept because
// unregister must leave the same one.
void ObstacleZoneMenu::registerZoneMenu()
{
    if (registered_ || rootZone_ == nullptr || o_->contentVp() == nullptr)
        return;
    PixThisPlaceManager* manager = o_->contentVp()->thisPlaceManager();
    if (manager == nullptr)
        return;
    registered_ = true;
    manager_ = manager;
    manager->addThisPlaceUser(this, kZoneMenuKind, rootZone_);
}

void ObstacleZoneMenu::unregister()
{
    if (manager_ != nullptr)
        manager_->removeThisPlaceUser(this);
    manager_ = nullptr;
    registered_ = false;
}

bool ObstacleZoneMenu::claimsThisPlace(bool* exclusive)
{
    if (exclusive != nullptr)
        *exclusive = false;
    return false;
}

// Id 0 stands for "no such entry", which is why activateChoice turns away 0 before comparing;
// otherwise it would match the first choice that was not added.
void ObstacleZoneMenu::forgetChoices()
{
    boundary_ = timeLeft_ = evict_ = relinquish_ = 0;
    for (u32& r : refills_)
        r = 0;
}

// A fun spot's line reads the paid time left ("1 hour 0 minutes left"), none before it is paid;
// an obstacle that is no longer a fun spot loses the line.
void ObstacleZoneMenu::refreshTimeLeft()
{
    if (menu_ == nullptr || timeLeft_ == 0)
        return;
    if (!o_->carrying()->dropTimeLimited()) {
        menu_->removeWidget(timeLeft_);
        timeLeft_ = 0;
        return;
    }
    // Unpaid, the line keeps the text it already has, which is empty just after filling.
    if (o_->warehouse().activobExtras.dropPaidThrough == 0)
        return;
    WChar left[kTimeLeftSize];
    o_->formatTimeLeft(left, kTimeLeftSize);
    WChar text[kTimeLeftSize];
    SnprintfU(text, kTimeLeftSize, u"%s left", left);
    menu_->setWidgetText(timeLeft_, text);
}

// The menu is remembered and the old ids dropped before the zone is checked, so a menu for another
// zone ends up with no entries of ours instead of stale ones.
void ObstacleZoneMenu::addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool)
{
    FidInnerScope inside(o_);
    menu_ = menu;
    forgetChoices();
    if (menu == nullptr || zone == nullptr || zone != rootZone_)
        return;
    ContentVp1* cvp = o_->contentVp();
    const u64 pilot = cvp != nullptr ? cvp->pilotDoid() : 0;
    const int type = o_->zoneType();
    // The boundary; a lab zone's shows always.
    if (o_->mayToggleBoundary(0))
        boundary_ = menu->addChoice(o_->boundaryChoiceText());
    else if (ObstacleIsLabZone(type) && o_->warehouse().activobExtras.showActivobBoundary == 0)
        o_->setShowActivobBoundary(true);
    // A fun spot's drop time and its refills.
    if (o_->carrying()->dropTimeLimited()) {
        timeLeft_ = menu->addChoice(u"");
        // Needs timeLeft_ set first, since refreshTimeLeft returns at once when the id is 0.
        refreshTimeLeft();
        for (u32 i = 0; i < 4; ++i) {
            WChar text[kChoiceTextSize];
            // The slot keeps the refill's own index. If refills 0 and 1 give no label, refill 2 is
            // still stored in refills_[2], and activateChoice passes 2 on.
            if (o_->refillChoiceLabel(i, pilot, text, kChoiceTextSize))
                refills_[i] = menu->addChoice(text);
        }
    }
    // A lot's landlord evicts, its tenant relinquishes; an administrator may do both.
    if ((type == 11 || type == 13) && pilot != 0) {
        const bool administrator = DoidIsAdministrator(pilot);
        if (administrator || pilot == o_->landlordDoid())
            evict_ = menu->addChoice(u"Evict Tenant");
        if (administrator || pilot == o_->warehouse().dStatic.ownerDoid)
            relinquish_ = menu->addChoice(u"Relinquish Rental");
    }
}

// Updates the remaining time on an already filled menu; the other entries stay as they were when
// filled.
void ObstacleZoneMenu::onMenuOpening(PixGuiMenu*)
{
    FidInnerScope inside(o_);
    refreshTimeLeft();
}

void ObstacleZoneMenu::activateChoice(PixGuiMenu*, u32 entryId)
{
    FidInnerScope inside(o_);
    if (entryId == 0)
        return;
    ContentVp1* cvp = o_->contentVp();
    const u64 pilot = cvp != nullptr ? cvp->pilotDoid() : 0;
    if (entryId == boundary_) {
        o_->toggleBoundary();
        return;
    }
    if (entryId == timeLeft_) {
        o_->sendDropTimeMessage(pilot == o_->warehouse().dStatic.ownerDoid, 0);
        return;
    }
    for (u32 i = 0; i < 4; ++i)
        if (entryId == refills_[i]) {
            o_->activateRefillChoice(i);
            return;
        }
    if (entryId == evict_)
        confirmRealEstate(kConfirmEviction, u"evictTenant confirmation");
    else if (entryId == relinquish_)
        confirmRealEstate(kConfirmRelinquish, u"relinquish confirmation");
}

// Sends the pilot the registered message with its arguments filled in. The lot's id goes under two
// argument names, and nothing is sent or logged if the sender, viewport or formatter is missing.
void ObstacleZoneMenu::confirmRealEstate(int message, const WChar* what)
{
    PixEnvironment* env = o_->environment();
    ContentVp1* cvp = o_->contentVp();
    PixSysMesgSender* sender = env != nullptr ? GetSysMesgSender(env) : nullptr;
    if (sender == nullptr || cvp == nullptr)
        return;
    _dataDrivenSysMesgHandle* handle = ObstacleSysMesg(message);
    DataDrivenFormatter* f = sender->messageBodyFormatter(handle);
    if (f == nullptr)
        return;
    const u64 pilot = cvp->pilotDoid();
    const u64 lot = o_->doid();
    f->setArg(u"avoid", pilot);
    f->setArg(u"lotdoid", lot);
    f->setArg(u"homeavmandoid", lot);
    sender->sendDataDrivenSysMesg(handle, f, pilot, 0, SysMesgMessageTypeInformation);
    ObstacleLog(3, u"activateChoice invoking RealEstate %s dialog for lot %llu, pilot %llu\n", what, Ull(lot),
                Ull(pilot));
}

// A menu filled later may already have replaced this one, and its ids must survive the old menu's
// end.
void ObstacleZoneMenu::onMenuDestroyed(PixGuiMenu* menu)
{
    if (menu != menu_)
        return;
    menu_ = nullptr;
    forgetChoices();
}

ObstacleZoneMenu::~ObstacleZoneMenu()
{
    unregister();
}

ObstacleZoneMenu* Obstacle::zoneMenu()
{
    if (!zoneMenu_)
        zoneMenu_ = std::make_unique<ObstacleZoneMenu>(this);
    return zoneMenu_.get();
}
