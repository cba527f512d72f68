// The kit's entries of the pilot's "This Place" menu and the choices made in them.
#include "GameKit/GameKitFramework1.h"

#include "Broadcast/PoxBroadcaster1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitPieceClasses.h"
#include "GameKit/GameKitText.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "LogApi/PixSysMesgSender.h"
#include "Pob/EpobManager.h"
#include "Script/PixScriptEngine.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"


#include <algorithm>

// Fills the kit's part of the place menu and turns an activated entry back into an action.
// Building stores the id of each added widget in menu_, and activateChoice compares the chosen id
// with those, so the ids must always belong to the menu now on screen; 0 stands for an entry that
// was not added. The gear, load and save submenus are filled with the menu and again whenever they
// open, and their records are dropped when the menu is destroyed. Clearing the layout and setting
// the entry point first ask a question in the message bar, whose answer comes back through
// answerMenuQuestion.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// The value of carriedSlot() when no piece is carried; a real slot is used as an index into
// pieces_, so test for this first.
constexpr u32 kNoSlot = 255;
constexpr u32 kMessageBarQuestion = 3;
constexpr int kLabZoneType = 15;
constexpr size_t kLayoutLabelUnits = 38;
constexpr const WChar* kShowTags = u"Show Decorate Tags";
constexpr const WChar* kHideTags = u"Hide Decorate Tags";
constexpr const WChar* kReloadAllAssets = u"Reload All Assets";
constexpr const WChar* kRovivOn = u"Turn Roviv On";
constexpr const WChar* kRovivOff = u"Turn Roviv Off";
constexpr const WChar* kOverrideScript = u"../Resources/gamekit/LabZoneGameKit.zs";
constexpr const WChar* kNoMoreItems = u"You do not own any more items of this kind.";

// Environment integers of the menu, interned once and kept for the process.
const StringId& DecoratorMode()
{
    // Never freed, so the returned reference stays valid until the process ends, even during
    // static destruction.
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"decoratorMode"));
    return *n;
}
const StringId& RovivOn()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"labZoneRovivOn"));
    return *n;
}

// Compares the shown text, exactly and by case, because an entry added by someone else has an id
// this kit does not know. Widgets without text are passed over.
bool MenuHasChoice(PixGuiMenu* menu, const WChar* text)
{
    const std::u16string wanted(text);
    const int n = menu->numWidgets();
    for (int i = 0; i < n; ++i) {
        const WChar* t = menu->widgetText(menu->nthWidget(i));
        if (t && wanted == t)
            return true;
    }
    return false;
}

// A layout slot's label, "n: name", cut to 38 characters.
std::u16string LayoutLabel(u32 slot, const std::u16string& name)
{
    WChar text[96];
    SnprintfU(text, std::size(text), u"%d: %s", static_cast<int>(slot), name.c_str());
    std::u16string label(text);
    // The cut counts the number prefix: slot 3 puts "3: " in front, which leaves 35 characters for
    // the name.
    if (label.size() > kLayoutLabelUnits)
        label.resize(kLayoutLabelUnits);
    return label;
}

// Does nothing without an environment or a broadcaster, so callers need not check for either.
void Broadcast(PixEnvironment* env, const WChar* message)
{
    if (auto* b = env ? static_cast<PoxBroadcaster1*>(env->variable(BroadcasterEnvName)) : nullptr)
        FidGuardedCall(b, [&] { b->broadcastMessage(BroadcastTextWord(message), 0); });
}

}  // namespace

// The pointer refers to an element of entries; groups are cleared at every rebuild of the gear
// menu, so it must not be kept.
GameKitPlacementEntry* GameKitPlacementGroup::entry(const std::u16string& name)
{
    for (GameKitPlacementEntry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Creates the group on first use, so groups appear in the menu in the order in which their labels
// first turn up.
GameKitPlacementGroup& GameKitThisPlaceMenu::group(const std::u16string& label)
{
    for (GameKitPlacementGroup& g : groups)
        if (g.label == label)
            return g;
    groups.emplace_back();
    groups.back().label = label;
    return groups.back();
}

// Zeroes the ids along with the pointer, so that an id of the destroyed menu cannot match a later
// choice. The load and save submenus have their own functions for this.
void GameKitThisPlaceMenu::forgetLayoutOptions()
{
    layoutMenu = nullptr;
    layoutId = clearLayoutId = freezeLayoutId = removeForeignId = setEntryPointId = 0;
}

void GameKitThisPlaceMenu::forgetLoadLayout()
{
    loadMenu = nullptr;
    loadId = 0;
    std::fill(std::begin(loadLayoutIds), std::end(loadLayoutIds), 0u);
}

void GameKitThisPlaceMenu::forgetSaveLayout()
{
    saveMenu = nullptr;
    saveId = 0;
    std::fill(std::begin(saveLayoutIds), std::end(saveLayoutIds), 0u);
}

void GameKitFramework1::resetDropLimitMenuEntries()
{
    // Replaces the whole menu record, not just the drop limit entries, so no id or submenu pointer
    // of an earlier menu is carried into the next build.
    menu_ = GameKitThisPlaceMenu{};
}

bool GameKitFramework1::claimsThisPlace(bool* exclusive)
{
    FidObjectScope inKit(this);
    // Written before the first exit, so the caller reads false, not an old value, when the kit
    // makes no claim.
    if (exclusive)
        *exclusive = false;
    if (disableDecorateMenu_)
        return false;
    if (exclusive)
        *exclusive = thisPlaceZoneIsKitZone();
    return true;
}

void GameKitFramework1::rebuildThisPlaceMenu()
{
    PixThisPlaceManager* places = environment_ ? GetThisPlaceManager(environment_) : nullptr;
    // A kit that is not registered, or whose zone is not the one the menu is for, leaves the menu
    // alone.
    if (!thisPlaceRegistered_ || !places || !thisPlaceZoneIsKitZone())
        return;
    ZLOG(sLog, 4, u"%llu Gamekit is calling thisPlaceManager rebuildMenu()\n", GameKitUll(doid_));
    FidGuardedCall(places, [places] { places->rebuildMenu(); });
}

void GameKitFramework1::addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool chosen)
{
    FidObjectScope inKit(this);
    menuZone_ = zone;
    // The old ids are dropped before the zone is checked, so a call for another zone or without a
    // menu also leaves no entry that could be activated.
    resetDropLimitMenuEntries();
    const bool may = pilotCanManipulate();
    if (!menu || !activityZone_ || zone != activityZone_)
        return;
    menuBuilt_ = true;
    // The three lab entries are added together, so finding the reload text is enough to know that
    // they are there already.
    if (zone->zoneType() == kLabZoneType && !MenuHasChoice(menu, kReloadAllAssets) && chosen && may) {
        menu_.reloadAllAssetsId = menu->addChoice(kReloadAllAssets);
        menu_.resetAllOverridesId = menu->addChoice(u"Reset All Overrides");
        // The label names what the choice will do, not the present state: a nonzero variable gives
        // "Turn Roviv Off".
        const bool rovivOn = environment_ && environment_->integerVariable(RovivOn()) != 0;
        menu_.rovivToggleId = menu->addChoice(rovivOn ? kRovivOff : kRovivOn);
    }
    const std::u16string show = decorateTagLabel(false);
    const std::u16string hide = decorateTagLabel(true);
    // Both labels are looked for, since an entry already in the menu may show either one,
    // depending on the mode when it was added.
    if (!MenuHasChoice(menu, show.c_str()) && !MenuHasChoice(menu, hide.c_str()) && chosen && may &&
        !disableDecorateMenu_) {
        // The variable holds the doid of the kit being decorated, so with another kit's doid in it
        // this kit still offers the show label.
        const bool decorating = environment_ && environment_->integerVariable(DecoratorMode()) == doid_;
        menu_.decorateTagsId = menu->addChoice(decorating ? hide.c_str() : show.c_str());
    }
    // The gear and layout submenus below depend on the pilot's permission but not on chosen.
    if (!may)
        return;
    PixThisPlaceManager* places = GetThisPlaceManager(environment_);
    PixGuiMenuUser* placesUser = places ? places->menuUser() : nullptr;
    if (!disableGearMenu_) {
        PixEpobManager* epob = GetEpobManager(environment_);
        const bool ready = epob && epob->isSynced();
        // addSubmenu fills in gearId, which onSubMenuOpening later compares. While the manager is
        // missing or not synced only the label differs; the submenu is filled anyway and again on
        // opening, which picks up contents that arrived in between.
        menu_.gearMenu = menu->addSubmenu(ready ? u"Gear" : u"Gear (loading...)", menu_.gearId, false, 0, 3, 0);
        if (menu_.gearMenu) {
            if (placesUser)
                menu_.gearMenu->addGuiMenuUser(placesUser);
            buildPlacementMenu(menu_.gearMenu);
            const s32 limit = houseDropLimit();
            WChar status[100];
            SnprintfU(status, std::size(status), u"Drop limit: %d", static_cast<int>(limit));
            menu->setWidgetStatusText(menu_.gearId, status);
            // A limit of 0 shows "Drop limit: 0" and grays the Gear entry out; from 1 upwards it
            // stays active.
            if (limit < 1)
                menu->setTextGrayedOut(menu_.gearId, true);
        }
    }
    if (!disableLayoutMenu_) {
        PixGuiMenu* layout = menu->addSubmenu(u"Layout Options", menu_.layoutId, false, 0, 3, 0);
        menu_.layoutMenu = layout;
        if (layout) {
            if (placesUser)
                layout->addGuiMenuUser(placesUser);
            menu_.clearLayoutId = layout->addChoice(u"Clear Layout");
            menu_.freezeLayoutId = layout->addChoice(u"Freeze Layout");
            layout->setWidgetMark(menu_.freezeLayoutId, freezeLayout_ ? u"\u221A" : nullptr);
            menu_.removeForeignId = layout->addChoice(u"Remove Foreign Objects");
            if (entryPointSettable())
                menu_.setEntryPointId = layout->addChoice(u"Set Entry Point");
            // This flag governs the save submenu as well as the load submenu.
            if (allowLayoutLoading_) {
                menu_.loadMenu = layout->addSubmenu(u"Load Layout", menu_.loadId, false, 0, 3, 0);
                if (menu_.loadMenu) {
                    if (placesUser)
                        menu_.loadMenu->addGuiMenuUser(placesUser);
                    buildLoadLayoutMenu(menu_.loadMenu);
                    // layoutCount is set by buildLoadLayoutMenu, so this test has to come after
                    // that call. With no named layout the entry is grayed out.
                    if (menu_.layoutCount < 1)
                        layout->setTextGrayedOut(menu_.loadId, true);
                }
                menu_.saveMenu = layout->addSubmenu(u"Save Layout", menu_.saveId, false, 0, 3, 0);
                if (menu_.saveMenu) {
                    if (placesUser)
                        menu_.saveMenu->addGuiMenuUser(placesUser);
                    buildSaveLayoutMenu(menu_.saveMenu);
                }
            }
        }
    }
}

std::u16string GameKitFramework1::decorateTagLabel(bool hide)
{
    // A label from the logic unit wins over the built-in one. If the guarded call faults before
    // assigning, text stays null and the built-in label is used.
    if (PixGameLogicUnit* logic = logic_) {
        StringId text;
        FidGuardedCall(logic, [&] { text = hide ? logic->hideTagsLabel() : logic->showTagsLabel(); });
        if (!text.isNull())
            return GameKitText(text);
    }
    return hide ? kHideTags : kShowTags;
}

// False without a host, without an entry helper, or when the helper faults, and then the menu does
// not offer the entry.
bool GameKitFramework1::entryPointSettable()
{
    PiZoneEntryHelper* entry = hostWob_ ? hostWob_->zoneEntryHelper() : nullptr;
    bool may = false;
    if (entry)
        FidGuardedCall(entry, [&] { may = entry->mayEntryPointBeSet(); });
    return may;
}

void GameKitFramework1::addPlacementEntry(const std::u16string& name, const std::u16string& pieceClass,
                                          const std::u16string& layoutClass)
{
    const std::u16string label = GameKitText(className(layoutClass.c_str(), true));
    GameKitPlacementGroup& group = menu_.group(label);
    // Names are unique within a group and the first one wins. If the script contents and the
    // extension contents both have a "Lamp" in the same layout class, the script's piece class is
    // kept, because buildPlacementMenu adds those first.
    if (!group.entry(name))
        group.entries.push_back(GameKitPlacementEntry{name, pieceClass});
}

void GameKitFramework1::buildPlacementMenu(PixGuiMenu* menu)
{
    if (!menu) {
        ZLOG(sLog, 3, u"%llu buildPlacementMenu called with null menu pointer!\n", GameKitUll(doid_));
        return;
    }
    // Empties the menu and its records first, because this also runs on a submenu that is already
    // filled when it opens; otherwise the entries would double.
    placementMenuDestroyed(menu);
    PixThisPlaceManager* places = environment_ ? GetThisPlaceManager(environment_) : nullptr;
    PixActivityZone* placeZone = places ? places->zoneOfPilot() : nullptr;
    const bool labZone = placeZone && placeZone->zoneType() == kLabZoneType;
    // Pieces of layout class "nobject" are offered only while the pilot's zone is a lab zone, even
    // if that class is droppable.
    const auto offered = [&](const std::u16string& layoutClass) {
        return layoutClassDroppable(layoutClass.c_str()) && (layoutClass != u"nobject" || labZone);
    };
    const ScriptValue contents = scriptGlobal("KIT_CONTENTS");
    if (contents.isTable()) {
        const int n = scriptEngine_->tableLength(contents);
        // Script tables count from 1, so the last index is n itself. Malformed items are skipped
        // one by one and do not end the list.
        for (int i = 1; i <= n; ++i) {
            const ScriptValue item = scriptEngine_->getTableIndex(contents, static_cast<unsigned>(i));
            if (!item.isTable())
                continue;
            const ScriptValue first = scriptEngine_->getTableIndex(item, 1u);
            if (!first.isString())
                continue;
            const std::u16string pieceClass = GameKitText(first);
            const ScriptValue table = pieceClassTable(pieceClass.c_str());
            const ScriptValue name = table.isTable() ? scriptEngine_->getTableValue(table, ScriptValue("name"))
                                                     : ScriptValue();
            if (!name.isString())
                continue;
            const std::u16string layoutClass =
                GameKitText(scriptEngine_->getTableValue(table, ScriptValue("layoutClass")));
            u32 stock = 0;
            // Only the return value decides here; the count written to stock is not used.
            if (freeStockOfPieceClass(pieceClass.c_str(), &stock) && offered(layoutClass))
                addPlacementEntry(GameKitText(name), pieceClass, layoutClass);
        }
    }
    if (PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr) {
        const u32 n = epob->numKitContents();
        for (u32 i = 0; i < n; ++i) {
            PobExtensionDescriptor item;
            // For an extension item its id takes the place of the piece class, and no free stock
            // is asked for here.
            if (epob->kitContent(i, &item) && offered(item.layoutClass))
                addPlacementEntry(item.name, item.id, item.layoutClass);
        }
    }
    ZLOG(sLog, 4, u"%llu Placement Menu displaying %d layout classes\n", GameKitUll(doid_),
         static_cast<int>(menu_.groups.size()));
    PixGuiMenuUser* placesUser = places ? places->menuUser() : nullptr;
    // Iterates by reference because the submenu pointers and ids are stored in the records
    // themselves, where activatePlacementChoice looks them up. The groups must be complete by now.
    for (GameKitPlacementGroup& group : menu_.groups) {
        if (group.entries.empty())
            continue;
        group.submenu = menu->addSubmenu(group.label.c_str(), group.submenuId, false, 0, 3, 2);
        if (!group.submenu)
            continue;
        if (placesUser)
            group.submenu->addGuiMenuUser(placesUser);
        for (GameKitPlacementEntry& e : group.entries) {
            WChar label[128];
            SnprintfU(label, std::size(label), u"%s", e.name.c_str());
            e.submenu = group.submenu->addSubmenu(label, e.submenuId, false, 0, 3, 2);
            if (!e.submenu)
                continue;
            if (placesUser)
                e.submenu->addGuiMenuUser(placesUser);
            e.dropId = e.submenu->addChoice(u"Drop");
            e.takeOutId = e.submenu->addChoice(u"Take One Out");
            e.pickUpId = e.submenu->addChoice(u"Pick Up");
        }
    }
    // The "Current" entries act on the carried piece and so exist only while there is one; putting
    // back is offered only for a piece that was picked up from where it already stood.
    if (carriedSlot() != kNoSlot) {
        menu_.dropCurrentId = menu->addChoice(u"Drop Current");
        menu_.putAwayCurrentId = menu->addChoice(u"Put Away Current");
        if (pickedUpExisting_)
            menu_.putBackCurrentId = menu->addChoice(u"Put Back Current");
    }
}

// Takes null when the menu itself is going away: then only the records are cleared and no widget
// is touched. Given a menu, it also removes the widgets, ready for refilling.
void GameKitFramework1::placementMenuDestroyed(PixGuiMenu* menu)
{
    menu_.groups.clear();
    if (menu)
        menu->removeAllWidgets();
    menu_.dropCurrentId = menu_.putAwayCurrentId = menu_.putBackCurrentId = 0;
}

void GameKitFramework1::buildSaveLayoutMenu(PixGuiMenu* menu)
{
    if (!menu) {
        ZLOG(sLog, 3, u"%llu buildSaveLayoutMenu called with null menu pointer!\n", GameKitUll(doid_));
        return;
    }
    menu->removeAllWidgets();
    // Slots count from 1 in the label and in layoutName, while the id array counts from 0. Empty
    // slots are listed too, since a layout can be saved into them.
    for (u32 n = 1; n <= GameKitLayoutMenuSlots; ++n) {
        const std::u16string& name = layoutName(n);
        const std::u16string label = LayoutLabel(n, name.empty() ? u"<Empty>" : name);
        menu_.saveLayoutIds[n - 1] = menu->addChoice(label.c_str());
    }
}

void GameKitFramework1::buildLoadLayoutMenu(PixGuiMenu* menu)
{
    if (!menu) {
        ZLOG(sLog, 3, u"%llu buildLoadLayoutMenu called with null menu pointer!\n", GameKitUll(doid_));
        return;
    }
    menu->removeAllWidgets();
    menu_.layoutCount = 0;
    for (u32 n = 1; n <= GameKitLayoutMenuSlots; ++n) {
        const std::u16string& name = layoutName(n);
        // Zeroed before the empty check, so a slot whose name has gone does not keep the id of its
        // former entry.
        menu_.loadLayoutIds[n - 1] = 0;
        if (name.empty())
            continue;
        menu_.loadLayoutIds[n - 1] = menu->addChoice(LayoutLabel(n, name).c_str());
        ++menu_.layoutCount;
    }
}

void GameKitFramework1::onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu*, u32 submenuId)
{
    FidObjectScope inKit(this);
    if (!submenu || submenuId == 0)
        return;
    // Pointer and id must both match the records, so a submenu of another menu user is left as it
    // is.
    if (submenu == menu_.gearMenu && submenuId == menu_.gearId)
        buildPlacementMenu(submenu);
    else if (submenu == menu_.loadMenu && submenuId == menu_.loadId)
        buildLoadLayoutMenu(submenu);
    else if (submenu == menu_.saveMenu && submenuId == menu_.saveId)
        buildSaveLayoutMenu(submenu);
}

void GameKitFramework1::onMenuDestroyed(PixGuiMenu* menu)
{
    FidObjectScope inKit(this);
    if (!menu)
        return;
    // Each submenu is forgotten on its own, so destroying one leaves the ids of the others usable.
    if (menu == menu_.gearMenu) {
        placementMenuDestroyed(nullptr);
        menu_.gearMenu = nullptr;
        menu_.gearId = 0;
    } else if (menu == menu_.layoutMenu) {
        menu_.forgetLayoutOptions();
    } else if (menu == menu_.loadMenu) {
        menu_.forgetLoadLayout();
    } else if (menu == menu_.saveMenu) {
        menu_.forgetSaveLayout();
    }
}

void GameKitFramework1::activateChoice(PixGuiMenu* menu, u32 choice)
{
    FidObjectScope inKit(this);
    // Entries that were not added have id 0, so choice 0 would match the first of them in the
    // tests below.
    if (choice == 0 || !environment_)
        return;
    const u64 pilot = pilotDoid();
    Triple pilotAt;
    FastOri pilotOri;
    double pilotHeading = 45.0;
    // Without a pose for the pilot no choice is carried out, including those that need no
    // position.
    if (!pilotRelativePose(Triple(0, 15, -10), &pilotAt, &pilotOri, &pilotHeading))
        return;
    pilotHeading = NormalizeGameKitHeading(pilotHeading + 180.0);

    if (choice == menu_.decorateTagsId) {
        const bool wasDecorating = environment_->integerVariable(DecoratorMode()) == doid_;
        // Stores this kit's doid to start decorating and 0 to stop. The label is then set for the
        // new state: after starting, decorateTagLabel(true) gives the hide text.
        environment_->setIntegerVariable(DecoratorMode(), wasDecorating ? 0 : doid_);
        if (menu)
            menu->setWidgetText(choice, decorateTagLabel(!wasDecorating).c_str());
        requestDecorate(!wasDecorating);
        decorateChanged_ = true;
        return;
    }
    if (choice == menu_.reloadAllAssetsId) {
        ZLOG(sLog, 4, u"%llu Pilot reloading all assets", GameKitUll(doid_));
        reloadAllAssets();
        return;
    }
    if (choice == menu_.rovivToggleId) {
        const bool nowOn = environment_->integerVariable(RovivOn()) == 0;
        environment_->setIntegerVariable(RovivOn(), nowOn ? 1 : 0);
        ZLOG(sLog, 4, nowOn ? u"%llu Pilot toggled roviv On" : u"%llu Pilot toggled roviv Off", GameKitUll(doid_));
        if (menu)
            menu->setWidgetText(choice, nowOn ? kRovivOff : kRovivOn);
        return;
    }
    if (choice == menu_.resetAllOverridesId) {
        ZLOG(sLog, 4, u"%llu Pilot resetting overrides", GameKitUll(doid_));
        PiTfsFileSystem* fs = GetLocalUserDataFileSystem(environment_);
        // The reload below follows whether or not a file was removed; the result only decides the
        // log line.
        if (fs && fs->removeFile(kOverrideScript))
            ZLOG(sLog, 4, u"file (%s) delete successful", kOverrideScript);
        ZLOG(sLog, 4, u"Reloading all assets as part of Reset All Overrides");
        reloadAllAssets();
        return;
    }
    if (choice == menu_.clearLayoutId) {
        ZLOG(sLog, 4, u"%llu Pilot clearing layout", GameKitUll(doid_));
        // Only asks the question; the layout is cleared when answerMenuQuestion receives the first
        // button.
        confirmPickUpAll();
        return;
    }
    if (choice == menu_.freezeLayoutId) {
        ZLOG(sLog, 4, u"%llu Pilot changeing freeze layout state", GameKitUll(doid_));
        requestFreezeLayout();
        return;
    }
    if (choice == menu_.removeForeignId) {
        ZLOG(sLog, 4, u"%llu Pilot putting away foreign crap", GameKitUll(doid_));
        requestPutAwayCrap();
        return;
    }
    if (choice == menu_.setEntryPointId) {
        ZLOG(sLog, 4, u"%llu Pilot setting entry point for zone", GameKitUll(doid_));
        confirmSetEntryPoint();
        return;
    }
    for (u32 n = 1; n <= GameKitLayoutMenuSlots; ++n) {
        // The menu number counts from 1 but the layout functions called here take a slot from 0:
        // the entry labelled "3: ..." reads or saves slot 2.
        if (menu_.loadLayoutIds[n - 1] == choice) {
            ZLOG(sLog, 4, u"%llu Pilot loading piece layout #%u", GameKitUll(doid_), n);
            readPieceLayoutFile(n - 1);
            return;
        }
        if (menu_.saveLayoutIds[n - 1] == choice) {
            ZLOG(sLog, 4, u"%llu Pilot saving piece layout #%u", GameKitUll(doid_), n);
            saveLayoutToSlot(n - 1);
            return;
        }
    }
    // Reached by ids that match none of the fixed entries: those of the gear menu, or ids the kit
    // does not know, which do nothing there.
    activatePlacementChoice(choice, pilot);
}

void GameKitFramework1::activatePlacementChoice(u32 choice, u64 pilot)
{
    Triple at;
    FastOri ori;
    double heading = 0.0;
    placementPose(pilot, &at, &ori, &heading);
    const u32 carried = carriedSlot();
    // The carried piece's entries come first and use its own poid and script. Choice 0 is excluded
    // because putBackCurrentId can be 0 while a piece is carried.
    if (carried != kNoSlot && choice != 0) {
        PixGamePiece* piece = pieces_[carried];
        const std::u16string pieceClass = GameKitText(piece->pieceClass());
        const std::u16string script = GameKitText(piece->scriptName());
        if (choice == menu_.dropCurrentId) {
            dropPieceCommon(at, heading, pieceClass.c_str(), script.c_str(), piece->poid(), false, 2,
                            u"TakeDropSoundFromClass", false);
            return;
        }
        if (choice == menu_.putAwayCurrentId) {
            requestMagicPickup(at, heading, pieceClass.c_str(), script.c_str(), piece->poid());
            return;
        }
        if (choice == menu_.putBackCurrentId) {
            // putBackPiece takes a block id, not a slot, so the slot is offset by the first piece
            // block id.
            putBackPiece(static_cast<u8>(GameKitFirstPieceBlockId + carried));
            return;
        }
    }
    for (const GameKitPlacementGroup& group : menu_.groups) {
        for (const GameKitPlacementEntry& e : group.entries) {
            const bool takeOut = choice == e.takeOutId;
            const bool drop = choice == e.dropId;
            if (choice == e.pickUpId) {
                // No particular piece is meant here, hence the empty script and poid 0, unlike
                // putting away the carried piece above.
                requestMagicPickup(at, heading, e.pieceClass.c_str(), u"", 0);
                return;
            }
            if (!takeOut && !drop)
                continue;
            u64 poid = 0;
            // Fails when no piece of this class can be supplied; the pilot is then told, or the
            // log if there is no message sender, and nothing is dropped.
            if (!pickBestPoid(e.pieceClass.c_str(), kNoSlot, &poid)) {
                if (PixSysMesgSender* sender = GetSysMesgSender(environment_))
                    sender->sendSysMesg(pilot, 2, kNoMoreItems);
                else
                    ZLOG(sLog, 3,
                         takeOut ? u"%llu, could not inform user that they have no more pieces to drop\n"
                                 : u"%llu could not inform user that they have no more pieces to drop\n",
                         GameKitUll(doid_));
                return;
            }
            const std::u16string script = GameKitText(scriptForPoid(poid, e.pieceClass.c_str(), kNoSlot));
            Triple own;
            FastOri ownOri;
            double ownHeading = 0.0;
            // A zero offset gives the pilot's own position, so these pieces do not go to the
            // placement pose that the carried piece uses.
            pilotRelativePose(Triple(0, 0, 0), &own, &ownOri, &ownHeading);
            dropPieceCommon(own, ownHeading, e.pieceClass.c_str(), script.c_str(), poid, true, takeOut ? 1 : 2,
                            takeOut ? u"GameKit/DropSounds/take_out_piece.ogg" : u"TakeDropSoundFromClass", false);
            return;
        }
    }
}

void GameKitFramework1::reloadAllAssets()
{
    // The order matters: the cached assets are to be purged before the reload is asked for.
    for (const WChar* message : {u"hostManTerminateAllFids", u"purgeCachedAssets", u"reloadAssets"})
        Broadcast(environment_, message);
}

void GameKitFramework1::confirmPickUpAll()
{
    PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    if (!bar)
        return;
    static const WChar* const buttons[] = {u"Yes", u"No"};
    // The returned id is kept to recognise the answer, which arrives as an index into buttons: 0
    // is "Yes". Changing the button order means changing answerMenuQuestion too.
    pickUpAllQuestion_ = bar->showMessage(
        kMessageBarQuestion,
        u"System Message: Are you sure you want to pick up all the dropped gamekit pieces in this funzone?", buttons,
        2, 0.0, this);
}

void GameKitFramework1::confirmSetEntryPoint()
{
    PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    if (!bar)
        return;
    // "Default" is button 2, which answerMenuQuestion turns into requestSetEntryPoint(true), while
    // "Yes" passes false.
    static const WChar* const buttons[] = {u"Yes", u"No", u"Default"};
    entryPointQuestion_ = bar->showMessage(
        kMessageBarQuestion,
        u"System Message: Are you sure you want to set this zone's arrival location to where you are standing now?",
        buttons, 3, 0.0, this);
}

void GameKitFramework1::sendSysMessageToPilot(const WChar* text, const WChar* answer1, const WChar* answer2,
                                              const WChar* answer3)
{
    FidObjectScope inKit(this);
    PixGuiManMessageManager* bar = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    if (diraType_ != GameKitClob || !bar)
        return;
    const WChar* answers[3] = {};
    int n = 0;
    // Null and empty answers are left out and the rest move up, so the button index counts only
    // those shown: with "Yes", "" and "Later", "Later" is button 1.
    for (const WChar* a : {answer1, answer2, answer3})
        if (a && *a)
            answers[n++] = a;
    controllerMessage_ = bar->showMessage(kMessageBarQuestion, text ? text : u"", answers, n, 0.0, this);
}

bool GameKitFramework1::answerMenuQuestion(u64 id, int button)
{
    // An id of 0 means that no question is open and must not match. The stored id is cleared
    // before acting, so a repeated answer to the same question is not taken twice.
    if (id != 0 && id == pickUpAllQuestion_) {
        pickUpAllQuestion_ = 0;
        if (button == 0)
            requestClearLayout();
        return true;
    }
    if (id != 0 && id == entryPointQuestion_) {
        entryPointQuestion_ = 0;
        if (button == 0)
            requestSetEntryPoint(false);
        else if (button == 2)
            requestSetEntryPoint(true);
        return true;
    }
    if (id != 0 && id == controllerMessage_) {
        notifyPilotGuiId(static_cast<u32>(button));
        return true;
    }
    // Tells the caller that the id belongs to none of the three questions kept here.
    return false;
}
