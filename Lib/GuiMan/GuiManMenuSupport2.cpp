/*
 * Runs the in-world menu bar from the table of rows: it makes a widget or submenu for a row, keeps
 * marks, grey states and texts in step with the client, and carries out what the user chooses.
 * Arrays indexed by row number tie rows to widgets and submenus, and a widget id coming from a
 * menu is turned back into its row first. A choice is then handled by the row's kind, or by its
 * number for the special rows, while submenus are refreshed or filled as they open. Managers are
 * looked up in the environment when needed and may be absent, in which case the step is mostly
 * skipped. The row table has to be filled before the menu is populated, and a parent row must come
 * before its children.
 */
#include "GuiMan/GuiManMenuSupport2.h"

#include "AppApi/PiClientPostcardSender.h"
#include "AppApi/PixActivityFlagClientManager.h"
#include "AppApi/PixClientFullscreenManager.h"
#include "AppApi/PixClientScreenGrabber.h"
#include "AppApi/PixControlPanelVolumeSliders.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "CallClient/PixCallManager.h"
#include "Client/ClientViewportSize.h"
#include "ControlPanel/SpeedControlPanelManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "LogApi/PixSysMesgSender.h"
#include "UnicodeApi/StdlibU.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManCommandTargets.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManMenuWindows.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HostApi/PiWobAvatar.h"
#include "Av3/PixAvatarLooks.h"
#include "Zamta/InterfaceStringId.h"
#include "HostApi/PixAvatarViewControls.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelManager.h"
#include "Movie/MovieManager.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOrganizerFolderLoadProgress.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "Pob/PobBriefcase.h"
#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"
#include "GuiMan/GuiManCursorPreferenceManager.h"
#include "Settings/ClientPreferencesManager.h"
#include "Settings/SettingsManager.h"
#include "Viewer/PoxWeatherRenderer.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "World/PixWorld.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZoneApi/PixSatCam.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// U+221A is the square root sign, used here as the tick. Written as an escape, it does not depend
// on the encoding of the source file.
constexpr const WChar* kMarkOn = u"\u221A";
constexpr const WChar* kMarkOff = u"";
// Rows referred to by number.
constexpr int kRowInterface = 6;
constexpr int kRowAutoLaunchEmotions = 11;
// Rows 15 and 73 are two entries for the same chat history window, so refreshChatHistoryMarks
// marks both and a choice of either runs the same command.
constexpr int kRowShowChatHistory = 15;
constexpr int kRowChatColours = 16;
constexpr int kRowSpeedometer = 33;
constexpr int kRowNametags = 35;
constexpr int kRowVolumeSliders = 37;
constexpr int kRowConnection = 48;
constexpr int kRowTakePhoto = 55;
constexpr int kRowPhotoSize = 56;
constexpr int kRowPhotoAlbum = 57;
constexpr int kRowCommunicate = 61;
constexpr int kRowShowChatHistoryToo = 73;
constexpr int kRowListActivity = 83;
constexpr int kRowThisPlace = 102;
constexpr int kRowShop = 103;
constexpr int kRowShopZamtabucks = 104;
constexpr int kRowOrganizeThings = 109;
constexpr int kRowThingsZamtabucks = 112;
constexpr int kRowLogout = 59;
constexpr int kRowExit = 60;
constexpr int kRowSummon = 69;
constexpr int kRowGotoAvatar = 70;
constexpr int kRowJobs = 84;
constexpr int kRowModerationTools = 85;
constexpr int kRowPlaces = 90;
// Rows 96 to 98 have to stay consecutive and in this order: ownedDoids_ and the list page tags are
// indexed by the row minus kRowHouses, so row 97 uses index 1.
constexpr int kRowHouses = 96;
constexpr int kRowFunZones = 97;
constexpr int kRowLots = 98;
constexpr int kRowFavorites = 99;
constexpr int kRowMyThings = 108;
constexpr int kRowFetching = 110;
constexpr int kRowChangeMe = 111;
constexpr int kRowAerialView = 115;
// Rows 116 to 124 are indexed into kViewIds by their distance from this one, and the first five of
// them are the zoom steps that refreshZoomMarks marks.
constexpr int kRowFirstZoom = 116;
constexpr int kRowStandardView = 121;
constexpr int kRowBodyMirror = 122;
constexpr int kRowFaceMirror = 123;
constexpr int kRowFirstPerson = 124;
constexpr int kRowWindows = 130;
constexpr int kRowAvailability = 131;
// Rows 132 to 135 stand for the availability values 0 to 3: the value is the row minus
// kRowAvailable, both for the icon and for what is sent when the row is chosen.
constexpr int kRowAvailable = 132;
constexpr int kRowBuddiesOnly = 135;
// The lazily filled submenus, by their slot in filled_.
constexpr int kFilledMyThings = 0;
constexpr int kFilledShop = 1;
constexpr int kFilledFavorites = 2;
constexpr int kFilledWindows = 3;
// Photo sizes the screen grabber offers.
constexpr int kPhotoSizeCount = 5;
// The organizer's folders behind "My Things" and "Go To Favorite".
constexpr int kThingsFolder = 0;
constexpr int kPlacesFolder = 3;
// The "My Things" menu is at most 450 pixels high.
constexpr int kMyThingsMaxHeight = 450;
// Download rates outside this range become the middle rate; caps are kept inside theirs.
constexpr int kTcpRateMin = 1000;
constexpr int kTcpRateMax = 1000000;
// An out-of-range rate does not go to the nearer limit: 999 and 1000001 both become 15000, while
// 1000 and 1000000 themselves are accepted.
constexpr int kTcpRateSnapped = 15000;
constexpr int kVisCapMin = 2000;
constexpr int kVisCapMax = 20000;
// The per-user store of the connection settings.
constexpr const WChar* kConnectionResource = u"Net.conf";

// Makes the connection settings for a new pilot. While it is null no settings are made, so no
// speed row is marked and the bandwidth setters only log.
GuiManConnectionSettingsFactory sConnectionSettingsFactory = nullptr;

// The cursor mode that is Action Mode.
constexpr int kCursorActionMode = 2;
// The reason of a preference change made by the user.
constexpr int kPreferenceChangedByUser = 2;
// The bar's menus are 23 pixels high.
constexpr int kBarWidgetHeight = 23;
// A place name longer than this shows its first 20 characters and "...".
constexpr size_t kPlaceNameShown = 24;
constexpr size_t kPlaceNameCut = 20;

// The first two are shown, greyed, when the pilot owns no such place; the next two, also greyed,
// while the pilot owns exactly one whose name is not known yet.
GuiConstantsCommonWord kWordHousesNone(u"CommonWord: Houses");
GuiConstantsCommonWord kWordFunZonesNone(u"CommonWord: FunZones");
GuiConstantsCommonWord kWordGettingHouseName(u"CommonWord: Getting House Name...");
GuiConstantsCommonWord kWordGettingZoneName(u"CommonWord: Getting Zone Name...");
// Status text of the aerial view row while the satellite camera cannot be used.
GuiConstantsCommonWord kWordNotPermittedHere(u"CommonWord: Not Permitted Here");

// The static inside is set on the first call, so the text is registered once and a caller gets a
// valid handle whatever the order of static initialisation. The same holds for the two functions
// below.
_dataDrivenSprintfHandle* HousesText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"Menu Item: Houses ($numHouses)", u"numHouses=%d");
    return text;
}
_dataDrivenSprintfHandle* FunZonesText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"Menu Item: FunZones ($numZones)", u"numZones=%d");
    return text;
}
_dataDrivenSprintfHandle* LotsText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"Menu Item: Lots / Zones ($numNeighs)", u"numNeighs=%d");
    return text;
}
// Registered with the other data-driven texts at start-up.
[[maybe_unused]] _dataDrivenSprintfHandle* const kRegisteredTexts[] = {HousesText(), FunZonesText(), LotsText()};

// The "setView" ids of rows 116 to 124.
constexpr const WChar* kViewIds[] = {u"aerialLow", u"aerialMedium", u"aerialHigh", u"aerialSuper", u"aerialWorld",
                                     u"standard",  u"body",         u"face",       u"1stPerson"};

// Tests one bit of a 64-bit set held in two 32-bit words: bit 37 is bit 5 of word 1. The bit must
// lie in 0 to 63, and without a pilot the answer is no.
bool HasPrivilege(PiWobAvatar* pilot, int bit)
{
    if (pilot == nullptr)
        return false;
    // Zeroed first, so a word that the call leaves unwritten counts as holding no privilege.
    u32 words[2] = {0, 0};
    pilot->privileges(words);
    return (words[bit / 32] & (1u << (bit % 32))) != 0;
}

// The notice interfaces are inherited privately, so outside code cannot convert to them by itself;
// menuSupport, pageWindows, menuUser and menuMarks hand out the ones that others need, and
// registrations made inside the class pass this.
class GuiManMenuSupport2 final : public PoxGuiManMenuSupport,
                                 private PixGuiManMenuSupport,
                                 private PixGuiMenuUser,
                                 private PixGuiManMainMenuUser,
                                 private PixGuiManMenuMarks,
                                 private PixWobLocatarUser,
                                 private PiClientLoginNotify,
                                 private PiEventHandler,
                                 private PixSatCamNotify,
                                 private PixPlacesFavoritePlacesUser,
                                 private PixAvatarDirectoryUser,
                                 private PixClientPreferencesNotify,
                                 private PixClientFullscreenNotify,
                                 private PixMyThingsItemUser,
                                 private PixGuiManPageWindows,
                                 private PixPobNotificationSink
{
public:
    // The links set here and below are borrowed: nothing in the class deletes them, and
    // clearConfiguredState only forgets them.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setAvatarChoice(PixGuiManAvatarChoice* choice) override { choice_ = choice; }
    void setCurrentPlace(PixGuiManCurrentPlace* place) override { place_ = place; }
    void setZamtabucksMenuFiller(PixGuiManZamtabucksMenuFiller* filler) override { zamtabucks_ = filler; }
    void setChatColorMenu(PixGuiManChatColorMenu* colours) override { colours_ = colours; }
    void setChatHistory(PixGuiManChatHistory* history) override { history_ = history; }
    void setPageWindows(PixGuiManPageWindows* pages) override { pages_ = pages; }
    void setPageMaker(PixGuiManPageMaker* maker) override { pageMaker_ = maker; }
    // May come before or after startOperating. If the windows exist they are told at once;
    // otherwise startOperating passes mainMenu_ on when it makes them.
    void setMainMenu(PixGuiManMainMenu* menu) override
    {
        mainMenu_ = menu;
        if (windows_ != nullptr)
            windows_->setMainMenu(menu);
        if (mainMenu_ != nullptr) {
            mainMenu_->addMainMenuUser(this);
            // Notices report later changes only, so the present state is read once at
            // registration.
            mainMenuShown_ = mainMenu_->mainMenuOpen();
        }
    }
    PixGuiManMenuSupport* menuSupport() override { return this; }
    PixGuiManPageWindows* pageWindows() override { return this; }
    PixGuiMenuUser* menuUser() override { return this; }
    PixGuiManMenuMarks* menuMarks() override { return this; }
    int configurationChecksRun() override { return configurationChecks_; }

    u32 buildItem(int item) override;
    // Null for a number outside the table, for a row that is not a submenu, and for a submenu not
    // built or already destroyed.
    PixGuiMenu* itemSubmenu(int item) override { return ValidRow(item) ? submenu_[item] : nullptr; }
    void activateChoiceSpecial(int item, u32 widget, PixGuiMenu* menu) override;
    void refreshRealEstate() override;
    void showFetchingProgress(int percent) override;
    void refreshThisPlace() override;
    void setTcpBandwidth(int bytesPerSecond) override;
    void setVisBandwidthCap(int bytesPerSecond) override;
    void onPilotChanged(PiWobAvatar* pilot) override;
    void onLoginDoidChange(u64 doid) override
    {
        FidInnerScope scope(this);
        loginDoid_ = doid;
        // A doid of 0 means nobody is logged in, and then there is nothing to log out of.
        setItemGrayed(kRowLogout, doid == 0);
        // The looks of a login that ended are not the next one's to change.
        if (changeMeWindowOpen())
            toggleChangeMeWindow();
    }

protected:
    void startOperating() override;
    void stopOperating() override;
    // Drops pointers, flags and counters without telling anyone. Unregistering and cancelling are
    // done in stopOperating, which needs environment_ for its lookups and so has to run before
    // this.
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        choice_ = nullptr;
        place_ = nullptr;
        zamtabucks_ = nullptr;
        colours_ = nullptr;
        history_ = nullptr;
        pages_ = nullptr;
        pageMaker_ = nullptr;
        windows_.reset();
        funFinderLayoutDue_ = false;
        // Not released here; releaseConnectionSettings does that and is called from stopOperating.
        connection_ = nullptr;
        mainMenu_ = nullptr;
        forgetItems();
        bar_ = nullptr;
        pilot_ = nullptr;
        pilotDoid_ = 0;
        loginDoid_ = 0;
        steps_ = 0;
        configurationCheckDue_ = false;
        configurationChecks_ = 0;
        privilegeEvent_ = 0;
        nameRequest_ = nullptr;
        satCamZoom_ = 0.0;
        satCamUsable_ = false;
        for (u64& doid : ownedDoids_)
            doid = 0;
    }

private:
    // Row 0 is the bar and not an item, so it fails the test like any number outside 1 to 135.
    // That is why populateMenu can start its loop at 0 without harm.
    static bool ValidRow(int item) { return item > 0 && item < GuiManMenuItemCount; }

    // PixGuiManMenuSupport
    void setMainMenuBar(PixGuiMenu* bar) override { bar_ = bar; }
    void populateMenu() override;
    u32 itemWidget(int item) override { return ValidRow(item) ? widget_[item] : 0; }
    void clearMenu() override;
    void step() override;
    bool shortcutBarOpen() override { return windows_ != nullptr && windows_->shortcutBarOpen(); }
    bool funFinderOpen() override { return windows_ != nullptr && windows_->funFinderOpen(); }
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) override;

    // PixGuiMenuUser
    void activateChoice(PixGuiMenu* menu, u32 widget) override;
    // Clears the row's submenu so that parentMenu no longer returns the dead menu; the mark, grey
    // and text setters then do nothing for the rows that were in it.
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        // A null menu matches only slots that are null already, so the loop below changes nothing
        // in that case.
        if (menu != nullptr)
            menu->removeGuiMenuUser(this);
        for (int i = 1; i < GuiManMenuItemCount; ++i)
            if (submenu_[i] == menu)
                submenu_[i] = nullptr;
    }
    void onMenuClosed(PixGuiMenu*) override {}

    // PixGuiManMainMenuUser
    void onMainMenuOpenChanged(bool open) override
    {
        FidInnerScope scope(this);
        mainMenuShown_ = open;
        // The movie manager's HUDs show with the bar.
        if (auto* movies = dynamic_cast<MovieManager*>(variable<PixTexMovieManager>(StringId(u"MovieManager"))))
            movies->setHudsVisible(open);
        if (open)
            refreshThisPlace();
        if (windows_ != nullptr)
            windows_->setMainMenuBarShown(open);
        // Only noted here and done in the next step, so several changes between two steps cost one
        // layout.
        funFinderLayoutDue_ = true;
    }
    void onMainMenuChanged() override { funFinderLayoutDue_ = true; }

    // PixGuiManMenuMarks
    void refreshChatHistoryMarks() override
    {
        FidInnerScope scope(this);
        if (history_ == nullptr)
            return;
        // An id of -1 means that no chat history window exists.
        const bool shown = history_->chatHistoryWindowId() != -1;
        for (int row : {kRowShowChatHistory, kRowShowChatHistoryToo})
            setItemMark(row, shown);
    }
    void refreshViewMarks() override;

    // PixWobLocatarUser
    void onLocatarChanged(PiWobAvatar* locatar, bool) override { onPilotChanged(locatar); }

    // PiClientLoginNotify
    void onLoginDoidChange(u64 doid, const WChar*, u64) override { onLoginDoidChange(doid); }

    // PiEventHandler
    void onEvent(unsigned id) override
    {
        FidInnerScope scope(this);
        // An event other than the pending one is ignored; otherwise a leftover event would start a
        // second chain of checks beside the first.
        if (id != privilegeEvent_)
            return;
        // The event has fired, so its id is given up before anything else. schedulePrivilegeCheck
        // may find no queue, and a stale id would then be passed to removeEvent in stopOperating.
        privilegeEvent_ = 0;
        refreshPrivilegeItems();
        schedulePrivilegeCheck();
    }
    Name name() override { return Name(u"GuiManMenuSupport2"); }

    // PixPlacesFavoritePlacesUser: the owned places' notices refresh "Houses", "FunZones" and
    // "Lots / Zones"; the favourites' are the organizer's.
    void onHouseAdded(u64) override { refreshRealEstate(); }
    void onHouseRemoved(u64) override { refreshRealEstate(); }
    void onHousesCleared() override { refreshRealEstate(); }
    void onHouseUpdated(u64) override { refreshRealEstate(); }
    void onFunZoneAdded(u64) override { refreshRealEstate(); }
    void onFunZoneRemoved(u64) override { refreshRealEstate(); }
    void onFunZonesCleared() override { refreshRealEstate(); }
    void onFunZoneUpdated(u64) override { refreshRealEstate(); }
    void onNeighborhoodREAdded(u64) override { refreshRealEstate(); }
    void onNeighborhoodRERemoved(u64) override { refreshRealEstate(); }
    void onNeighborhoodREsCleared() override { refreshRealEstate(); }
    void onNeighborhoodREUpdated(u64) override { refreshRealEstate(); }

    // PixSatCamNotify
    void onSatCamChanged(double zoom, bool usable) override
    {
        FidInnerScope scope(this);
        satCamZoom_ = zoom;
        satCamUsable_ = usable;
        // This ends in refreshZoomMarks, which also asks for a configuration check when the menu
        // is built, so the shortcut bar learns whether the aerial view is allowed.
        refreshViewMarks();
    }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;

    // PixClientPreferencesNotify
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool) override
    {
        FidInnerScope scope(this);
        // The rows may have been built before the preferences were ready, so the preference rows
        // are all marked afresh.
        for (int i = 1; i < GuiManMenuItemCount; ++i)
            if (GuiManMenuItemDefs[i].kind == GuiManMenuItemKindPreference)
                markPreferenceRow(i, preferenceOn(GuiManMenuItemDefs[i].preferences));
    }
    // A preference row shows its preference, or its forced value while the client is full screen.
    void markPreferenceRow(int item, bool on)
    {
        const GuiManMenuItemDef& def = GuiManMenuItemDefs[item];
        // For a forced row with fullscreenValue false, the mark stays off in full screen even when
        // on is true.
        setItemMark(item, def.fullscreenForced && fullscreen() ? def.fullscreenValue : on);
    }
    bool fullscreen()
    {
        PixClientFullscreenManager* screen =
            environment_ != nullptr ? GetClientFullscreenManager(environment_) : nullptr;
        return screen != nullptr && screen->isFullscreen();
    }

    // PixClientFullscreenNotify
    void onFullscreenChanged(bool on) override
    {
        FidInnerScope scope(this);
        for (int i = 1; i < GuiManMenuItemCount; ++i) {
            const GuiManMenuItemDef& def = GuiManMenuItemDefs[i];
            if (!def.fullscreenForced)
                continue;
            // Full screen only overrides the mark and not the stored preference, so on leaving it
            // the mark can be read back from there.
            setItemMark(i, on ? def.fullscreenValue : preferenceOn(def.preferences));
            // Grey while full screen forces the value, and usable again afterwards.
            setItemGrayed(i, on);
        }
    }

    // PixGuiManPageWindows: a command's opening or closing is remembered.
    void setFunFinderOpen(bool open) override
    {
        FidInnerScope scope(this);
        // A page handler given through setPageWindows takes the whole call, and the class's own
        // windows are used only without one. The other methods of this interface choose in the
        // same order.
        if (pages_ != nullptr)
            pages_->setFunFinderOpen(open);
        else if (windows_ != nullptr)
            windows_->setFunFinderOpen(open, true);
    }
    void setShortcutBarOpen(bool open) override
    {
        FidInnerScope scope(this);
        if (pages_ != nullptr)
            pages_->setShortcutBarOpen(open);
        else if (windows_ != nullptr)
            windows_->setShortcutBarOpen(open, true);
    }
    void openEmotionsWindow() override
    {
        FidInnerScope scope(this);
        if (pages_ != nullptr)
            pages_->openEmotionsWindow();
        else if (PixGuiManEmotionsGui* emotions = environment_ != nullptr ? GetGuiManEmotionsGui(environment_) : nullptr)
            emotions->setEmotionsBarShown(true);
    }
    void openModerationHistory(u64 doid) override
    {
        FidInnerScope scope(this);
        if (pages_ != nullptr)
            pages_->openModerationHistory(doid);
        else
            OpenModerationHistoryWindow(environment_, doid);
    }

    // PixMyThingsItemUser
    void myThingsItemChosen(u32 widget) override
    {
        FidInnerScope scope(this);
        // A row that is not built has widget 0, so a zero argument has to be refused first or it
        // would match such a row.
        if (widget != 0 && widget == widget_[kRowOrganizeThings])
            runCommand(u"organizer", u"folder", u"gear");
        else if (widget != 0 && widget == widget_[kRowChangeMe])
            toggleChangeMeWindow();
    }
    void followPreferences(bool follow)
    {
        PixClientPreferencesManager* preferences =
            environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        if (preferences == nullptr)
            return;
        // Taken off before it is added again, so repeated calls with true leave one registration
        // and not several. Without a preferences manager the method returns before the flag is
        // touched.
        if (followingPreferences_)
            preferences->removeClientPreferencesNotify(this);
        followingPreferences_ = follow;
        if (follow)
            preferences->addClientPreferencesNotify(this);
    }

    // Looks up a published object by name and returns null without an environment. The cast is not
    // checked, so T must be the type the object is published as; a more derived type needs a
    // dynamic_cast on the result.
    template <typename T>
    T* variable(const StringId& name)
    {
        return environment_ != nullptr ? static_cast<T*>(environment_->variable(name)) : nullptr;
    }
    // Gives the menu that holds the row: the bar for parent 0, else the parent's submenu. It is
    // null when that submenu was not built or has been destroyed, and the helpers below take this
    // as a reason to do nothing.
    PixGuiMenu* parentMenu(int item)
    {
        const int parent = GuiManMenuItemDefs[item].parent;
        return parent == 0 ? bar_ : submenu_[parent];
    }
    // Rows without a widget or a parent menu are skipped, so callers can refresh a row without
    // asking whether it is built, for instance one held back for lack of a privilege.
    void setItemMark(int item, bool on)
    {
        if (PixGuiMenu* parent = parentMenu(item); parent != nullptr && widget_[item] != 0)
            parent->setWidgetMark(widget_[item], on ? kMarkOn : kMarkOff);
    }
    void setItemGrayed(int item, bool on)
    {
        if (PixGuiMenu* parent = parentMenu(item); parent != nullptr && widget_[item] != 0)
            parent->setTextGrayedOut(widget_[item], on);
    }
    void setItemText(int item, const WChar* text)
    {
        if (PixGuiMenu* parent = parentMenu(item); parent != nullptr && widget_[item] != 0)
            parent->setWidgetText(widget_[item], text);
    }
    // Takes the widget out of its menu and clears the row, so that buildItem can make it again
    // later. Other rows are not touched, so rows that live in a removed submenu have to be removed
    // by the caller first.
    void removeItem(int item)
    {
        if (PixGuiMenu* parent = parentMenu(item); parent != nullptr && widget_[item] != 0)
            parent->removeWidget(widget_[item]);
        built_[item] = false;
        widget_[item] = 0;
        submenu_[item] = nullptr;
    }
    // Forgets the widgets without removing them from their menus. Zeroing the name-tag and
    // photo-size ids also makes those choices be added again when a new menu is built.
    void forgetItems()
    {
        for (int i = 0; i < GuiManMenuItemCount; ++i) {
            built_[i] = false;
            widget_[i] = 0;
            submenu_[i] = nullptr;
        }
        for (bool& filled : filled_)
            filled = false;
        for (u32& widget : nameTagWidgets_)
            widget = 0;
        for (u32& widget : photoSizeWidgets_)
            widget = 0;
    }
    // Finds the row by searching the widgets of all menus at once, so it relies on ids that do not
    // repeat between menus. It returns 0 for an unknown widget, which activateChoice takes to be a
    // choice without a row.
    int itemOfWidget(u32 widget)
    {
        if (widget == 0)
            return 0;
        for (int i = 1; i < GuiManMenuItemCount; ++i)
            if (widget_[i] == widget)
                return i;
        return 0;
    }
    // A missing manager and a null preference name both count as off; any integer other than 0
    // counts as on.
    bool preferenceOn(const StringId& name)
    {
        PixClientPreferencesManager* preferences =
            environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        return preferences != nullptr && !name.isNull() && preferences->integerPreference(name) != 0;
    }
    void runCommand(const PoxHttpQuery& query)
    {
        if (PixGuiManActionFacilitator* commands = environment_ != nullptr ? GetGuiManActionFacilitator(environment_) : nullptr)
            commands->performQuery(&query);
    }
    // Builds the query from an action and at most one argument: "organizer", "folder", "gear"
    // becomes action=organizer with folder=gear. With a null key the action goes alone.
    void runCommand(const WChar* action, const WChar* key = nullptr, const WChar* value = nullptr)
    {
        // The query lives only until this method returns, so the receiver must be done with the
        // pointer by then.
        PoxHttpQuery query;
        query.setValue(u"action", action, true);
        if (key != nullptr)
            query.setValue(key, value, true);
        runCommand(query);
    }
    void requestBrowserFocus()
    {
        if (auto* transitions = variable<PixOutZamtaTransitionManager>(OutZamtaTransitionManagerEnvName))
            transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    }
    // Pages opened under the same window name share one window. The focus is requested even when
    // no spawner is published.
    void openInWindow(const WChar* window, const StringId& url)
    {
        if (auto* windows = variable<PixOutZamtaWindowSpawner>(OutZamtaWindowSpawnerEnvName))
            windows->createOrReuseOutZamtaWindow(window, url.chars(), true);
        requestBrowserFocus();
    }
    // Asks the directory first and uses the doid remembered by onPilotChanged only when there is
    // no directory. A result of 0 means no pilot.
    u64 directoryPilotDoid()
    {
        PixWobLocatarDirectory* directory = environment_ != nullptr ? GetWobLocatarDirectory(environment_) : nullptr;
        return directory != nullptr ? directory->pilotDoid() : pilotDoid_;
    }
    // Sets a single delayed event; onEvent calls this again after each check, which makes the
    // checks repeat. Without an event queue none is set and the chain ends.
    void schedulePrivilegeCheck()
    {
        if (PiEventQueue* queue = variable<PiEventQueue>(EventQueueEnvName))
            privilegeEvent_ = queue->addEventWithDelay(this, GuiManPrivilegeCheckInterval);
    }
    void refreshPrivilegeItems();
    // One of the settings manager's switches, turned over and saved; the row shows it.
    void toggleSetting(SettingsManager* settings, int item, bool (SettingsManager::*get)(),
                       void (SettingsManager::*set)(bool, bool))
    {
        if (settings == nullptr)
            return;
        (settings->*set)(!(settings->*get)(), true);
        // Read back after the change and not assumed, so the row shows what the settings really
        // hold.
        setItemMark(item, (settings->*get)());
    }
    // Rows 18 to 21 and 23 from the call manager, then the chat colour's mark.
    void refreshImMarks()
    {
        if (PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr) {
            setItemMark(23, calls->displayCallIndicator());
            // At most one of rows 18 to 20 is marked: the row is 18 plus the preference, so a
            // preference of 1 marks row 19.
            for (int accept = 0; accept < 3; ++accept)
                setItemMark(18 + accept, calls->autoAcceptPref() == accept);
            setItemMark(21, calls->profanityFilterPref());
        }
        // The colour rows are not in the row table, so their mark is left to the chat colour link.
        if (colours_ != nullptr)
            colours_->fixMarkInColorPickerSubmenu();
    }
    // The movie manager plays movies only while the settings say so.
    void tellMovieManager(SettingsManager* settings)
    {
        // Without settings the lookup is skipped and the movie manager keeps its state. It is
        // published as PixTexMovieManager, hence the dynamic_cast to the type that has
        // toggleMovie; a null or another type ends the method.
        auto* published = settings != nullptr ? variable<PixTexMovieManager>(StringId(u"MovieManager")) : nullptr;
        if (auto* movies = dynamic_cast<MovieManager*>(published))
            movies->toggleMovie(settings->getMovieOn());
    }
    // Row 28: marked while the forcefield is on, grey while it is off and cannot be used.
    void refreshForcefieldMark()
    {
        if (pilot_ == nullptr)
            return;
        const bool on = pilot_->forcefield();
        setItemMark(28, on);
        // A forcefield that is on is not greyed even if it could not be turned on now, so the user
        // can still turn it off.
        setItemGrayed(28, !on && !pilot_->canUseForcefield(static_cast<s64>(pilot_->visibleStepNumber())));
    }
    void refreshOwnedPlace(int item, u32 count, const PlaceInformation* only, const WChar* none,
                           const WChar* gettingName, _dataDrivenSprintfHandle* several, const WChar* countName);
    void refreshZoomMarks(PixAvatarViewControls* camera);
    void refreshNameTagMarks();
    void refreshPhotoSizes();
    void refreshConnectionMarks();
    void refreshFetchingProgress();
    void fillMyThings(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget);
    void fillFavorites(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget);
    void takePhoto();
    // Opens or closes the ChangeMe window; the row is marked while it is open.
    void toggleChangeMeWindow() override
    {
        FidInnerScope scope(this);
        if (pages_ != nullptr) {
            pages_->toggleChangeMeWindow();
            // The state is read back, so the mark is right even if the window did not open or
            // close.
            setItemMark(kRowChangeMe, pages_->changeMeWindowOpen());
        } else if (windows_ != nullptr) {
            windows_->toggleChangeMeWindow();
            setItemMark(kRowChangeMe, windows_->changeMeWindowOpen());
        }
    }
    bool changeMeWindowOpen() override
    {
        return pages_ != nullptr ? pages_->changeMeWindowOpen() : windows_ != nullptr && windows_->changeMeWindowOpen();
    }
    // PixPobNotificationSink: a piece of clothing, a look set or an outfit the channel just added
    // to the pilot's items (not one the directory loaded) points at My Things with the ChangeMe
    // tip.
    void onPobNotification(PobMessage* message, bool fromDirectory) override;
    // Listens to the published briefcase's items once it has a directory.
    void followBriefcase();
    void unfollowBriefcase();
    // Places the shortcut bar and tells its movie what changed in the client.
    void runConfigurationCheck();
    GuiManShortcutBarState shortcutBarState();
    PixOrganizerFolder* organizerFolder(int kind)
    {
        PixOrganizer* organizer = environment_ != nullptr ? GetOrganizer(environment_) : nullptr;
        return organizer != nullptr ? organizer->folder(kind) : nullptr;
    }
    // The link given, else the organizer's filler the environment publishes.
    PixGuiManZamtabucksMenuFiller* zamtabucksFiller()
    {
        return zamtabucks_ != nullptr ? zamtabucks_
                                      : variable<PixGuiManZamtabucksMenuFiller>(StringId(GuiManZamtabucksMenuFillerEnvName));
    }
    // Can be called again without harm, since the pointer is cleared after the release. Both a
    // change of pilot and stopOperating rely on that.
    void releaseConnectionSettings()
    {
        if (connection_ != nullptr)
            connection_->release();
        connection_ = nullptr;
    }
    // The pilot avatar's looks, or null.
    PixAvatarLooks* pilotLooks()
    {
        // Starts as null, which is therefore the answer without a pilot or when the guarded call
        // does not reach the assignment.
        PixAvatarLooks* looks = nullptr;
        if (PiWobAvatar* pilot = pilot_)
            FidGuardedCall(pilot, [&] {
                looks = static_cast<PixAvatarLooks*>(
                    pilot->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarLooks)), 0));
            });
        return looks;
    }
    // Asked of the pilot on each use and not kept, so no pointer to the controls has to be cleared
    // when the pilot changes.
    PixAvatarViewControls* cameraView()
    {
        return pilot_ != nullptr ? static_cast<PixAvatarViewControls*>(pilot_->getInterface(
                                       InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0))
                                 : nullptr;
    }

    PixEnvironment* environment_ = nullptr;
    PixGuiManAvatarChoice* choice_ = nullptr;
    PixGuiManCurrentPlace* place_ = nullptr;
    PixGuiManZamtabucksMenuFiller* zamtabucks_ = nullptr;
    PixGuiManChatColorMenu* colours_ = nullptr;
    PixGuiManChatHistory* history_ = nullptr;
    PixGuiManPageWindows* pages_ = nullptr;
    PixGuiManPageMaker* pageMaker_ = nullptr;
    // The shortcut bar, fun finder and ChangeMe windows, while operating.
    std::unique_ptr<GuiManMenuWindows> windows_;
    bool funFinderLayoutDue_ = false;
    // The pilot's connection settings, while a pilot is logged in.
    PixGuiManConnectionSettings* connection_ = nullptr;
    PixGuiManMainMenu* mainMenu_ = nullptr;
    bool mainMenuShown_ = false;
    PixGuiMenu* bar_ = nullptr;
    // True once buildItem got past its checks for the row. refreshPrivilegeItems compares it with
    // the pilot's privileges to see whether a row has to be added or removed.
    bool built_[GuiManMenuItemCount] = {};
    // The widget of each row in its parent's menu; 0 while the row is not built.
    u32 widget_[GuiManMenuItemCount] = {};
    // Set only for rows of the submenu kind, and null again once the menu reports that it is
    // destroyed.
    PixGuiMenu* submenu_[GuiManMenuItemCount] = {};
    // The lazily filled submenus of rows 108, 103, 99 and 130.
    bool filled_[4] = {};
    // The choices added to "Nametags" (modes 0 to 3) and "Photo Size" (sizes 0 to 4).
    u32 nameTagWidgets_[LabelNameTagModeCount] = {};
    u32 photoSizeWidgets_[kPhotoSizeCount] = {};
    bool followingFullscreen_ = false;
    // Borrowed, and replaced whenever the directory reports another avatar object.
    PiWobAvatar* pilot_ = nullptr;
    // Kept beside pilot_ because the avatar object can change while the doid stays the same; the
    // connection settings follow the doid, the looks follow the object.
    u64 pilotDoid_ = 0;
    u64 loginDoid_ = 0;
    int steps_ = 0;
    // Set by whoever needs a check and cleared by step, so several requests before a step lead to
    // one check.
    bool configurationCheckDue_ = false;
    int configurationChecks_ = 0;
    // The id of the pending privilege check, or 0 when none is set.
    unsigned privilegeEvent_ = 0;
    unsigned loginRegistration_ = 0;
    // Kept apart from the number above, so that no value of the registration has to be reserved
    // for "not registered".
    bool loginRegistered_ = false;
    // Not null while a name lookup is running, which holds off a second one.
    PixRequest* nameRequest_ = nullptr;
    // What to open once the name arrives. There is room for one row's page tag and window only, so
    // just one lookup may run at a time.
    StringId nameUrlTag_;
    StringId nameWindow_;
    double satCamZoom_ = 0.0;
    bool satCamUsable_ = false;
    // The places manager whose owned-place notices this hears.
    PixPlacesManager* placesFollowed_ = nullptr;
    // The briefcase whose item notices this hears, and their source.
    PoPobBriefcase* briefcaseFollowed_ = nullptr;
    PixPobNotificationSource* briefcaseNotices_ = nullptr;
    bool followingPreferences_ = false;
    // The one house, fun zone and lot the pilot owns (0: none or several).
    u64 ownedDoids_[3] = {};
};

// Fills the row table even without an environment, since the notices and the building of the menu
// read it. Everything that registers with the client comes after the environment test and has its
// counterpart in stopOperating.
void GuiManMenuSupport2::startOperating()
{
    fillGuiManMenuItemDefs();
    if (environment_ == nullptr)
        return;
    windows_ = std::make_unique<GuiManMenuWindows>(environment_, pageMaker_);
    // The main menu and the pilot may have been set before the windows existed, so both are passed
    // on now.
    windows_->setMainMenu(mainMenu_);
    windows_->makeStrips();
    if (pilotDoid_ != 0)
        windows_->onPilotDoid(pilotDoid_);
    windows_->setPilotLooks(pilotLooks());
    // The controller published here comes from windows_, so stopOperating takes the variable back
    // before the windows are destroyed.
    environment_->setVariable(ExperienceSpaLeaveControllerEnvName, windows_->spaLeaveController());
    // Makes the first check run in the next step instead of after a full interval.
    configurationCheckDue_ = true;
    if (PixWobLocatarDirectory* directory = GetWobLocatarDirectory(environment_))
        directory->addLocatarUser(this);
    if (auto* satCam = variable<PixSatCam>(SatCamEnvName))
        satCam->addSatCamNotify(this);
    // The pointer is kept so that stopOperating can tell whether the same manager is still
    // published.
    placesFollowed_ = variable<PixPlacesManager>(PlacesManagerEnvName);
    if (placesFollowed_ != nullptr)
        placesFollowed_->addFavoritePlaceUser(this);
    // May find no briefcase yet; step tries again until there is one to listen to.
    followBriefcase();
    if (PixClientLoginManager* login = GetClientLoginManager(environment_)) {
        loginRegistration_ = login->addClientLoginNotify(this);
        loginRegistered_ = true;
    }
    schedulePrivilegeCheck();
    if (PixClientFullscreenManager* screen = GetClientFullscreenManager(environment_)) {
        screen->addFullscreenNotify(this);
        followingFullscreen_ = true;
    }
    if (PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_)) {
        // Values for users who have not set these preferences themselves. They are defaults only,
        // so a stored choice is not overwritten here.
        static const struct
        {
            const WChar* name;
            bool value;
        } kDefaults[] = {{u"ShowTips", true},           {u"LaunchBrowsersInZamta", true},
                         {u"ShowWhenImBusy", true},     {u"ShowBuddiesLogin", true},
                         {u"AcceptZFromAnyone", true},  {u"HideEventInfo", false},
                         {u"HideEventSummons", false},  {u"HideZoneOwnerInfo", false},
                         {u"HideZoneParticipantInfo", false}, {u"HideRizurizevInfo", false},
                         {u"SysMessageSoundOff", false}, {u"AskBeforeBuddying", true},
                         {u"VoiceToggle", true},        {u"VoiceHandsFree", false}};
        // Preferences are integers, so the switches are stored as 1 and 0, which preferenceOn
        // reads as on and off.
        for (const auto& d : kDefaults)
            preferences->setIntegerPreferenceDefault(StringId(d.name), d.value ? 1 : 0);
    }
}

void GuiManMenuSupport2::stopOperating()
{
    // Cancelled before the pointer is dropped; an answer arriving later would otherwise open a
    // page for an object that no longer operates.
    if (nameRequest_ != nullptr)
        nameRequest_->cancelRequest();
    nameRequest_ = nullptr;
    releaseConnectionSettings();
    // The variable is cleared only if it still holds this object's controller, so one published by
    // somebody else in the meantime is left alone. This has to happen before the reset below ends
    // the life of the controller.
    if (windows_ != nullptr && environment_ != nullptr &&
        environment_->variable(ExperienceSpaLeaveControllerEnvName) == windows_->spaLeaveController())
        environment_->setVariable(ExperienceSpaLeaveControllerEnvName, nullptr);
    windows_.reset();
    // The work above needs no environment; the lookups from here on do.
    if (environment_ == nullptr)
        return;
    // The flag is tested so that only a registration really made at the start is taken back, even
    // if a manager has appeared since.
    if (PixClientFullscreenManager* screen = GetClientFullscreenManager(environment_);
        screen != nullptr && followingFullscreen_)
        screen->removeFullscreenNotify(this);
    followingFullscreen_ = false;
    followPreferences(false);
    // The pending event would otherwise reach this object after it stopped. The id is 0 if no
    // check is waiting.
    if (privilegeEvent_ != 0)
        if (PiEventQueue* queue = variable<PiEventQueue>(EventQueueEnvName))
            queue->removeEvent(privilegeEvent_);
    privilegeEvent_ = 0;
    // Only while the manager followed is still the published one: the client may have freed it.
    if (placesFollowed_ != nullptr && variable<PixPlacesManager>(PlacesManagerEnvName) == placesFollowed_)
        placesFollowed_->removeFavoritePlaceUser(this);
    placesFollowed_ = nullptr;
    unfollowBriefcase();
    if (PixClientLoginManager* login = GetClientLoginManager(environment_); login != nullptr && loginRegistered_)
        login->removeClientLoginNotify(loginRegistration_);
    loginRegistered_ = false;
    if (auto* satCam = variable<PixSatCam>(SatCamEnvName))
        satCam->removeSatCamNotify(this);
    if (PixWobLocatarDirectory* directory = GetWobLocatarDirectory(environment_))
        directory->removeLocatarUser(this);
    if (mainMenu_ != nullptr)
        mainMenu_->removeMainMenuUser(this);
}

// Works in two stages: a new avatar object always brings new looks to the windows, while the
// connection settings, dialogs and preference notices are renewed only if the doid changed too.
// The same object again does nothing.
void GuiManMenuSupport2::onPilotChanged(PiWobAvatar* pilot)
{
    FidInnerScope scope(this);
    if (pilot == pilot_)
        return;
    pilot_ = pilot;
    if (windows_ != nullptr)
        windows_->setPilotLooks(pilotLooks());
    PixWobLocatarDirectory* directory = environment_ != nullptr ? GetWobLocatarDirectory(environment_) : nullptr;
    // The directory's doid is preferred; without a directory the avatar's own is used, and without
    // either it is 0.
    const u64 doid = directory != nullptr ? directory->pilotDoid() : pilot != nullptr ? pilot->doid() : 0;
    if (doid == pilotDoid_)
        return;
    // The old settings belong to the previous pilot and are released before the new ones are made.
    // After a logout, with doid 0, none are made and the speed rows stay unmarked.
    releaseConnectionSettings();
    if (doid != 0 && sConnectionSettingsFactory != nullptr)
        connection_ = sConnectionSettingsFactory(environment_, kConnectionResource);
    pilotDoid_ = doid;
    if (windows_ != nullptr)
        windows_->onPilotDoid(doid);
    // Without a pilot the dialogs go with their purpose and chosen avatars.
    if (doid == 0 && choice_ != nullptr)
        choice_->closeSelectAvatarDialog();
    refreshViewMarks();
    if (mainMenu_ != nullptr)
        mainMenu_->relayoutMainMenu();
    // Listening goes on only while there is a pilot. If it was on already, the registration is
    // renewed and not doubled.
    followPreferences(pilot_ != nullptr);
}

// Called repeatedly while the menu runs, and does the work that the notices only flag, so that it
// happens once however many notices came.
void GuiManMenuSupport2::step()
{
    FidInnerScope scope(this);
    // A check falls due on every step whose count is a multiple of the interval; an interval of
    // 100 would give steps 100, 200 and so on.
    if (++steps_ % GuiManConfigurationCheckSteps == 0)
        configurationCheckDue_ = true;
    if (configurationCheckDue_) {
        // Cleared before the check runs, so a request made during it is kept for the next step.
        configurationCheckDue_ = false;
        runConfigurationCheck();
    }
    // The flag stays set while there are no windows, so the layout is made up for once they exist.
    if (funFinderLayoutDue_ && windows_ != nullptr) {
        funFinderLayoutDue_ = false;
        windows_->layOutFunFinder();
    }
    // The progress is polled only while the "Fetching" row exists. showFetchingProgress removes
    // that row when loading is done, which also ends the polling.
    if (widget_[kRowFetching] != 0 && submenu_[kRowMyThings] != nullptr)
        refreshFetchingProgress();
    // The briefcase or its directory may appear later than this object, so each step tries again
    // until the notices are being heard.
    if (briefcaseNotices_ == nullptr)
        followBriefcase();
}

void GuiManMenuSupport2::followBriefcase()
{
    if (briefcaseNotices_ != nullptr || environment_ == nullptr)
        return;
    briefcaseFollowed_ = GetPobBriefcase(environment_);
    // A briefcase without a directory gives no source. The pointer then stays null, which step
    // reads as "try again".
    briefcaseNotices_ = briefcaseFollowed_ != nullptr ? briefcaseFollowed_->notificationSource() : nullptr;
    if (briefcaseNotices_ != nullptr)
        briefcaseNotices_->addPobNotificationSink(this);
}

void GuiManMenuSupport2::unfollowBriefcase()
{
    // Only while that briefcase is still the published one with the same directory: the client
    // may have freed it.
    if (briefcaseNotices_ != nullptr && environment_ != nullptr && GetPobBriefcase(environment_) == briefcaseFollowed_ &&
        briefcaseFollowed_->notificationSource() == briefcaseNotices_)
        briefcaseNotices_->removePobNotificationSink(this);
    briefcaseFollowed_ = nullptr;
    briefcaseNotices_ = nullptr;
}

void GuiManMenuSupport2::onPobNotification(PobMessage* message, bool fromDirectory)
{
    FidInnerScope scope(this);
    // Items loaded from the directory were owned before, so only a fresh addition goes on to show
    // the tip.
    if (message == nullptr || fromDirectory || message->type != PobMessageTypeAdd)
        return;
    const u64 type = message->pobType;
    if (type != PobTypeAvAccoutrement && type != PobTypeAvLookset && type != PobTypeAvOutfit)
        return;
    if (bar_ == nullptr || windows_ == nullptr)
        return;
    // Above the middle of the My Things entry.
    const u32 myThings = widget_[kRowMyThings];
    // The x of the entry's centre: a bar at 100 with the entry at 250 and 80 wide gives 100 + 250
    // + 40 = 390. Dividing as float keeps the half pixel of an odd width.
    const float x = static_cast<float>(bar_->windowX() + bar_->widgetXPos(myThings)) +
                    static_cast<float>(bar_->widgetWidth(myThings)) / 2.0f;
    windows_->showUseChangeMeTag(x, static_cast<float>(ViewportClientAreaHeight()) - GuiManMenuHelperTagRise);
}

void GuiManMenuSupport2::runConfigurationCheck()
{
    // Counted even when there are no windows to check, so configurationChecksRun tells how often a
    // check was started and not how often it did something.
    ++configurationChecks_;
    if (windows_ == nullptr)
        return;
    // A strip whose URL was missing at the start may be made now.
    windows_->makeStrips();
    // makeStrips may still not have made a shortcut bar, and then there is nothing to send the
    // state to.
    if (windows_->hasShortcutBar())
        windows_->checkConfiguration(shortcutBarState());
}

GuiManShortcutBarState GuiManMenuSupport2::shortcutBarState()
{
    GuiManShortcutBarState state;
    if (place_ != nullptr)
        state.thisPlaceEnabled = place_->offersPlace();
    auto* satCam = variable<PixSatCam>(SatCamEnvName);
    const bool satCamActive = satCam != nullptr && satCam->active();
    // Both view flags keep their starting values if there is no camera or it does not follow the
    // avatar, since the view mode is read only while it follows.
    if (PixAvatarViewControls* camera = cameraView(); camera != nullptr && camera->cameraFollows()) {
        const u32 mode = camera->avatarView();
        // An active satellite camera hides the avatar's own view, so neither view button counts as
        // current even though the mode beneath it still has a value.
        state.inStandardView = !satCamActive && mode == AvatarViewStandard;
        state.inBodyView = !satCamActive && mode == AvatarViewBodyMirror;
    }
    state.aerialViewAllowed = satCamUsable_;
    if (PixGuiManEmotionsGui* emotions = GetGuiManEmotionsGui(environment_))
        state.emotionsFlashing = emotions->emotionsRecentlyAdded();
    if (PiGuiWindowManager* windows = GetGuiWindowManager(environment_))
        if (PiGuiWindow* last = windows->lastMinimizedWindow()) {
            // The window counts as available even without a title; the title then stays empty.
            state.lastWindowAvailable = true;
            PiGuiWindowBasicAttributes* attributes = last->guiWindowBasicAttributes();
            const WChar* title = attributes != nullptr ? attributes->titleBarText() : nullptr;
            state.lastWindowTitle = title != nullptr ? title : u"";
        }
    return state;
}

void GuiManMenuSupport2::refreshFetchingProgress()
{
    // If the folder or its progress interface is missing, the row keeps the text it has.
    if (PixOrganizerFolder* things = organizerFolder(kThingsFolder))
        if (auto* progress = static_cast<PixOrganizerFolderLoadProgress*>(
                things->getInterface(StringId(OrganizerFolderLoadProgressName), 1)))
            showFetchingProgress(progress->loadPercentage());
}

// Makes the widget of one row and returns its id, or 0 if the row is not made: a number outside
// the table, a missing privilege or a parent menu that does not exist. populateMenu calls it for
// the whole table, refreshPrivilegeItems for single rows.
u32 GuiManMenuSupport2::buildItem(int item)
{
    FidInnerScope scope(this);
    if (!ValidRow(item))
        return 0;
    if (item == kRowGotoAvatar && !HasPrivilege(pilot_, GuiManGotoAvatarPrivilege))
        return 0;
    // Either of privilege bits 0 and 1 is enough for the two job rows; refreshPrivilegeItems uses
    // the same test and has to stay in step with it.
    if ((item == kRowJobs || item == kRowModerationTools) && !HasPrivilege(pilot_, 0) && !HasPrivilege(pilot_, 1))
        return 0;
    const GuiManMenuItemDef& def = GuiManMenuItemDefs[item];
    // Null if the parent row was not built, so the rows under a withheld submenu stay out as well.
    // It also means a parent has to be built before its children.
    PixGuiMenu* parent = parentMenu(item);
    if (parent == nullptr)
        return 0;
    built_[item] = true;
    const WChar* label = def.label.isNull() ? u"" : def.label.chars();
    u32 widget = 0;
    if (def.kind == GuiManMenuItemKindSubmenu) {
        // addSubmenu returns the menu and writes the id of its entry into widget. The two are kept
        // apart: the id serves to mark or grey the entry, the menu to add rows to it.
        PixGuiMenu* submenu = parent->addSubmenu(label, widget, def.submenuAsButton, def.submenuMinWidth,
                                                 def.submenuAlignment, 0);
        submenu_[item] = submenu;
        // As a user of the submenu this object hears its choices and its destruction.
        if (submenu != nullptr)
            submenu->addGuiMenuUser(this);
        // Submenus sitting directly on the bar get the bar's height; "Availability" keeps the
        // height it was made with.
        if (def.parent == 0 && item != kRowAvailability)
            parent->setWidgetHeight(widget, kBarWidgetHeight);
    } else {
        widget = def.submenuAsButton ? parent->addButton(label) : parent->addChoice(label, 0);
    }
    widget_[item] = widget;
    if (def.kind == GuiManMenuItemKindGreyed)
        parent->setTextGrayedOut(widget, true);
    // The window manager has to know where the windows menu hangs. clearMenu takes this back
    // before the widgets are forgotten.
    if (item == kRowWindows && environment_ != nullptr)
        if (PiGuiWindowManager* windows = GetGuiWindowManager(environment_))
            windows->setWindowsMenu(parent, widget);
    if (def.kind == GuiManMenuItemKindPreference) {
        markPreferenceRow(item, preferenceOn(def.preferences));
        // A row built while the client is already in full screen gets no notice of it, so the grey
        // state is set here as onFullscreenChanged would set it.
        if (def.fullscreenForced && fullscreen())
            parent->setTextGrayedOut(widget, true);
    }
    return widget;
}

// Builds the rows in ascending order, which makes a submenu exist before its children are added to
// it, and then sets the states that buildItem does not know. The bar must have been set with
// setMainMenuBar, or no row finds a parent.
void GuiManMenuSupport2::populateMenu()
{
    FidInnerScope scope(this);
    // The new submenus are empty, so the lazily filled ones have to be filled again when they next
    // open.
    for (bool& filled : filled_)
        filled = false;
    for (int i = 0; i < GuiManMenuItemCount; ++i)
        buildItem(i);
    // Greyed only if neither the login notices nor the directory know of a pilot, because the
    // notice may have come before this object was registered.
    setItemGrayed(kRowLogout, loginDoid_ == 0 && directoryPilotDoid() == 0);
    if (auto* online = variable<PixWhosOnlineClient>(WhosOnlineClientEnvName))
        if (PixGuiMenu* choices = submenu_[kRowAvailability])
            for (int row = kRowAvailable; row <= kRowBuddiesOnly; ++row) {
                // The icon's number is the row's distance from kRowAvailable, so row 134 asks for
                // icon 2.
                const StringId icon = online->availabilityIconFileName(row - kRowAvailable);
                if (widget_[row] != 0 && !icon.isNull())
                    choices->setWidgetIconName(widget_[row], icon.chars());
            }
    if (auto* settings = variable<SettingsManager>(StringId(u"SettingsManager"))) {
        // The saved setting has to reach the movie manager even if the user never touches the row.
        tellMovieManager(settings);
        setItemMark(30, settings->getMovieOn());
        setItemMark(31, settings->getWeatherOn());
        setItemMark(32, settings->getWaterOn());
    }
    if (PixGuiMenu* colours = submenu_[kRowChatColours]; colours != nullptr && colours_ != nullptr) {
        colours_->fillChatColorMenu(colours);
        // Once the colours are in, this object stops being a user of that submenu, so choices made
        // in it do not come to activateChoice.
        colours->removeGuiMenuUser(this);
    }
    setItemMark(kRowChangeMe, changeMeWindowOpen());
    refreshNameTagMarks();
    refreshViewMarks();
}

// Lets go of everything that points into the menu before the bar is dropped: the window manager
// and the folders first, then the stored widgets.
void GuiManMenuSupport2::clearMenu()
{
    FidInnerScope scope(this);
    if (PiGuiWindowManager* windows = environment_ != nullptr ? GetGuiWindowManager(environment_) : nullptr)
        windows->setWindowsMenu(nullptr, 0);
    // The folders that were given a menu let it go.
    for (const auto& [kind, filled] : {std::pair{kPlacesFolder, kFilledFavorites}, std::pair{kThingsFolder, kFilledMyThings}})
        if (PixOrganizerFolder* folder = filled_[filled] ? organizerFolder(kind) : nullptr)
            folder->detachMenu();
    // Has to come after the loop above, since it clears the filled_ flags that tell which folders
    // were given a menu.
    forgetItems();
    if (colours_ != nullptr)
        colours_->resetChatColorMenu();
    bar_ = nullptr;
}

// Turns the widget into a row and handles it by the row's kind. Kinds without a case here, such as
// the special ones, go on to activateChoiceSpecial.
void GuiManMenuSupport2::activateChoice(PixGuiMenu* menu, u32 widget)
{
    FidInnerScope scope(this);
    const int item = itemOfWidget(widget);
    // Widgets without a row are the choices that refreshNameTagMarks and refreshPhotoSizes added;
    // they are told apart by widget, so it is passed along with row 0.
    if (item == 0) {
        activateChoiceSpecial(0, widget, menu);
        return;
    }
    // "Organize..." shares the "My Things" menu with the organizer folder's entries.
    if (item == kRowOrganizeThings) {
        myThingsItemChosen(widget);
        return;
    }
    const GuiManMenuItemDef& def = GuiManMenuItemDefs[item];
    switch (def.kind) {
    case GuiManMenuItemKindUrl: {
        const StringId url = GenerateGenericUrl(def.spawnedWindowUrlId.chars());
        if (url.isNull()) {
            ZLOG(sLog, 2, u"tag=e73c0893 GuiManMenuSupport2::activateChoice - GenerateGenericUrl returned StringIdNull.\n");
            return;
        }
        auto* windows = variable<PixOutZamtaWindowSpawner>(OutZamtaWindowSpawnerEnvName);
        if (windows != nullptr) {
            // Such rows open a browser of their own; the others reuse the window named by the row.
            if (def.useBrowser)
                windows->spawnBrowser(url.chars());
            else
                windows->createOrReuseOutZamtaWindow(def.spawnedWindowTargetId.chars(), url.chars(), true);
        }
        requestBrowserFocus();
        return;
    }
    case GuiManMenuItemKindUrlWithPilotDoid: {
        const u64 pilot = directoryPilotDoid();
        // A page about the pilot makes no sense without one, so nothing is opened.
        if (pilot == 0)
            return;
        const StringId url = GenerateUrlWithDoid(def.spawnedWindowUrlId.chars(), pilot);
        if (url.isNull()) {
            ZLOG(sLog, 2, u"tag=a3782d5b GuiManMenuSupport2::activateChoice - GenerateUrlWithDoid returned StringIdNull.\n");
            return;
        }
        openInWindow(def.spawnedWindowTargetId.chars(), url);
        return;
    }
    case GuiManMenuItemKindUrlWithPilotName: {
        const u64 pilot = directoryPilotDoid();
        if (pilot == 0)
            return;
        // A second lookup would overwrite nameUrlTag_ and nameWindow_, and the first answer would
        // then open the wrong page. The choice is therefore logged and dropped.
        if (nameRequest_ != nullptr) {
            ZLOG(sLog, 4, u"GuiManMenuSupport2::activateChoice - already looking up avName for %llu\n",
                 static_cast<unsigned long long>(pilot));
            return;
        }
        PixAvatarDirectory* directory = environment_ != nullptr ? GetAvatarDirectory(environment_) : nullptr;
        if (directory == nullptr)
            return;
        // Stored before the request is started, so that an answer given during startRequest
        // already finds the page and window to use.
        nameUrlTag_ = def.spawnedWindowUrlId;
        nameWindow_ = def.spawnedWindowTargetId;
        nameRequest_ = directory->asynchronousGetName(pilot, this);
        if (nameRequest_ != nullptr)
            nameRequest_->startRequest();
        return;
    }
    case GuiManMenuItemKindSelectAvatar:
        if (choice_ != nullptr)
            choice_->openSelectAvatarDialog(item);
        return;
    case GuiManMenuItemKindGuiCommand:
        runCommand(def.guiCommand.chars());
        return;
    case GuiManMenuItemKindPreference:
        // The mark is not changed here; it follows when the preferences manager reports the change
        // to onPreferenceChanged.
        runCommand(u"togglepreference", u"pref", def.preferences.chars());
        return;
    default:
        activateChoiceSpecial(item, widget, menu);
        return;
    }
}

void GuiManMenuSupport2::nameAndDoidResponse(PixRequest*, const WChar* name, u64)
{
    FidInnerScope scope(this);
    // Cleared before the URL is tested, so that a failure below does not block later lookups.
    nameRequest_ = nullptr;
    const StringId url = GenerateUrlWithString(nameUrlTag_.chars(), name != nullptr ? name : u"");
    if (url.isNull()) {
        ZLOG(sLog, 2,
             u"tag=66a764f8 GuiManMenuSupport2::nameAndDoidResponse - GenerateUrlWithString returned StringIdNull.\n");
        return;
    }
    openInWindow(nameWindow_.chars(), url);
}

// Handles the rows that need code of their own. Fixed rows come first in the switch, then the
// ranges for availability and view, then the connection speeds; a row found nowhere is logged.
// Switches read their state back after the change and set the mark from that.
void GuiManMenuSupport2::activateChoiceSpecial(int item, u32 widget, PixGuiMenu*)
{
    FidInnerScope scope(this);
    PixPlacesManager* places = variable<PixPlacesManager>(PlacesManagerEnvName);
    PixClientLoginManager* login = environment_ != nullptr ? GetClientLoginManager(environment_) : nullptr;
    auto* settings = variable<SettingsManager>(StringId(u"SettingsManager"));
    if (environment_ == nullptr)
        return;
    switch (item) {
    // Widgets are compared only when not 0, since the ids of choices not yet added are 0 too.
    case 0:
        // The name-tag and photo-size choices are added as they open and have no row.
        for (int mode = 0; mode < LabelNameTagModeCount; ++mode)
            if (widget != 0 && widget == nameTagWidgets_[mode])
                if (PixLabelManager* labels = GetLabelManager(environment_)) {
                    labels->setNameTagMode(mode);
                    // All the modes are marked again, because choosing one also has to clear the
                    // mark of the mode before it.
                    refreshNameTagMarks();
                }
        for (int size = 0; size < kPhotoSizeCount; ++size)
            if (widget != 0 && widget == photoSizeWidgets_[size])
                if (PixClientScreenGrabber* grabber = GetClientScreenGrabber(environment_)) {
                    grabber->setPhotoSizeIndex(static_cast<u32>(size));
                    refreshPhotoSizes();
                }
        return;
    case kRowAutoLaunchEmotions:
        if (PixGuiManEmotionsGui* emotions = GetGuiManEmotionsGui(environment_)) {
            emotions->setEmotionsAutoLaunch(!emotions->emotionsAutoLaunch());
            setItemMark(kRowAutoLaunchEmotions, emotions->emotionsAutoLaunch());
        }
        return;
    case kRowSpeedometer:
        if (auto* speed = variable<PixSpeedControlPanelManager>(SpeedControlPanelManagerEnvName)) {
            speed->setSpeedometerVisible(!speed->speedometerVisible());
            setItemMark(kRowSpeedometer, speed->speedometerVisible());
        }
        return;
    case kRowVolumeSliders:
        if (PixControlPanelVolumeSliders* sliders = GetControlPanelVolumeSliders(environment_))
            sliders->showVolumeSliders(true);
        return;
    case kRowTakePhoto:
        takePhoto();
        return;
    case kRowPhotoAlbum:
        if (PixClientScreenGrabber* grabber = GetClientScreenGrabber(environment_))
            grabber->choosePhotoAlbumFolder();
        return;
    case kRowListActivity:
        if (PixActivityFlagClientManager* flags = GetActivityFlagClientManager(environment_))
            flags->onPilotRequestsActivityFlag();
        return;
    case 15:
    case 73:
        runCommand(u"chatHistory", u"toggle", u"true");
        return;
    case 18:
    case 19:
    case 20:
        if (PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr) {
            // Rows 18, 19 and 20 set the auto-accept preference to 0, 1 and 2, the reverse of how
            // refreshImMarks finds the row.
            calls->setAutoAcceptPref(item - 18);
            refreshImMarks();
        }
        return;
    case 21:
        if (PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr) {
            calls->setProfanityFilterPref(!calls->profanityFilterPref());
            refreshImMarks();
        }
        return;
    case 23:
        if (PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr) {
            calls->setDisplayCallIndicator(!calls->displayCallIndicator());
            refreshImMarks();
        }
        return;
    case 28:
        if (pilot_ != nullptr) {
            runCommand(u"forcefield", u"toggle", u"true");
            // The command is run first, so that the mark shows the forcefield as the command left
            // it.
            refreshForcefieldMark();
        }
        return;
    case 29:
        if (pilot_ != nullptr) {
            runCommand(u"autoChatGroup", u"toggle", u"true");
            setItemMark(29, pilot_->autoChatGroup());
        }
        return;
    case 13:
        if (settings != nullptr)
            settings->showSettingsDialog(true);
        return;
    case 25:
        if (auto* cursor = environment_ != nullptr ? GetGuiManCursorPreferenceManager(environment_) : nullptr) {
            // Switches between Action Mode (2) and mode 1; any mode other than 2 turns into 2. The
            // row is marked while Action Mode is not the default, the opposite of the test in this
            // line.
            cursor->setDefaultCursorMode(cursor->defaultCursorMode() == kCursorActionMode ? 1 : kCursorActionMode);
            setItemMark(25, cursor->defaultCursorMode() != kCursorActionMode);
        }
        return;
    case 30:
        toggleSetting(settings, 30, &SettingsManager::getMovieOn, &SettingsManager::setMovieOn);
        // Changing the setting does not by itself reach the movie manager, so it is told
        // afterwards with the new value.
        tellMovieManager(settings);
        return;
    case 31:
        toggleSetting(settings, 31, &SettingsManager::getWeatherOn, &SettingsManager::setWeatherOn);
        // The renderer gets the value read back from the settings, so the two agree. It is looked
        // up only if there are settings to read.
        if (PoxWeatherRenderer* weather = settings != nullptr ? GetWeatherRenderer(environment_) : nullptr)
            weather->setWeatherOn(settings->getWeatherOn());
        return;
    case 32:
        toggleSetting(settings, 32, &SettingsManager::getWaterOn, &SettingsManager::setWaterOn);
        if (PoxWeatherRenderer* weather = settings != nullptr ? GetWeatherRenderer(environment_) : nullptr)
            weather->setWaterOn(settings->getWaterOn());
        return;
    case kRowLogout:
        if (login != nullptr)
            login->doLogout();
        requestBrowserFocus();
        return;
    case kRowExit:
        requestBrowserFocus();
        if (login != nullptr)
            login->showExitDialog();
        return;
    case 68:
    case 80:
        runCommand(u"organizer", u"folder", u"people");
        return;
    case 75:
        runCommand(u"emotions");
        return;
    case 79:
        runCommand(u"communicator");
        return;
    case 91:
        runCommand(u"organizer", u"folder", u"places");
        return;
    case kRowHouses:
    case kRowFunZones:
    case kRowLots: {
        static constexpr const WChar* kListTags[] = {u"ListMyHousesUrl", u"ListMyZonesUrl", u"ListMyNeighsUrl"};
        // With exactly one owned place its doid is here and the row opens that place's page. With
        // 0, the row opens the list page for the pilot: row 97 then uses index 1, ListMyZonesUrl.
        const u64 owned = ownedDoids_[item - kRowHouses];
        const StringId url = owned != 0 ? GenerateUrlWithDoid(u"ZoneDetailsUrl", owned)
                                        : GenerateUrlWithDoid(kListTags[item - kRowHouses], directoryPilotDoid());
        if (url.isNull()) {
            ZLOG(sLog, 2,
                 u"tag=45ecfd8e GuiManMenuSupport2::activateChoiceSpecial - GenerateUrlWithDoid returned StringIdNull.\n");
            return;
        }
        openInWindow(u"Zamta_Places", url);
        return;
    }
    // This row is a submenu filled by fillFavorites, so choosing the row itself does nothing and
    // must not be logged as unknown.
    case kRowFavorites:
        return;
    case 100:
        if (places != nullptr)
            places->newFavoritePlace();
        return;
    case 101:
        if (places != nullptr)
            places->undoLastTeleport();
        return;
    case kRowChangeMe:
        toggleChangeMeWindow();
        return;
    default:
        break;
    }
    if (item >= kRowAvailable && item <= kRowBuddiesOnly) {
        if (auto* online = variable<PixWhosOnlineClient>(WhosOnlineClientEnvName))
            online->setPilotAvailability(item - kRowAvailable);
        return;
    }
    if (item >= kRowFirstZoom && item <= kRowFirstPerson) {
        // Row 118 is two past the first zoom row and so sends aerialHigh; row 124 is the last one
        // and sends 1stPerson.
        runCommand(u"setView", u"viewId", kViewIds[item - kRowFirstZoom]);
        return;
    }
    // The speed rows come from a table and not from cases, so a new speed needs no change here.
    // One row sets both the download rate and its cap.
    for (const GuiManConnectionSpeed& speed : GuiManConnectionSpeeds)
        if (speed.item == item) {
            setTcpBandwidth(speed.tcpBytesPerSecond);
            setVisBandwidthCap(speed.visBytesPerSecondCap);
            return;
        }
    ZLOG(sLog, 2, u"tag=b1870fa8 Unknown menu item %d passed to GuiManMenuSupport2::activateChoiceSpecial()\n", item);
}

// Brings a submenu up to date just before it is seen. This covers states that can change without a
// notice to this object, and it lets costly menus be filled only when they are first opened.
void GuiManMenuSupport2::onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget)
{
    FidInnerScope scope(this);
    const int item = itemOfWidget(widget);
    switch (item) {
    case kRowInterface:
        if (PixGuiManEmotionsGui* emotions = environment_ != nullptr ? GetGuiManEmotionsGui(environment_) : nullptr)
            setItemMark(kRowAutoLaunchEmotions, emotions->emotionsAutoLaunch());
        return;
    case 14:
        refreshImMarks();
        return;
    case kRowNametags:
        refreshNameTagMarks();
        return;
    case kRowCommunicate:
        refreshChatHistoryMarks();
        return;
    case kRowConnection:
        refreshConnectionMarks();
        return;
    case kRowPhotoSize:
        refreshPhotoSizes();
        return;
    case kRowFavorites:
        fillFavorites(submenu, menu, widget);
        return;
    case kRowThisPlace:
        refreshThisPlace();
        return;
    case kRowShop:
        // The flag is set only when a filler is at hand, so without one the next opening tries
        // again.
        if (PixGuiManZamtabucksMenuFiller* filler = zamtabucksFiller(); !filled_[kFilledShop] && filler != nullptr) {
            filled_[kFilledShop] = true;
            if (PixGuiMenu* bucks = submenu_[kRowShopZamtabucks]) {
                // The filler takes over this submenu, so this object stops hearing its choices.
                bucks->removeGuiMenuUser(this);
                filler->fillZamtabucksMenu(bucks, submenu, widget_[kRowShopZamtabucks]);
            }
        }
        return;
    case kRowMyThings:
        fillMyThings(submenu, menu, widget);
        return;
    case 24:
        if (auto* cursor = environment_ != nullptr ? GetGuiManCursorPreferenceManager(environment_) : nullptr)
            setItemMark(25, cursor->defaultCursorMode() != kCursorActionMode);
        refreshForcefieldMark();
        if (pilot_ != nullptr)
            setItemMark(29, pilot_->autoChatGroup());
        return;
    case kRowPlaces:
        refreshRealEstate();
        return;
    case kRowWindows:
        // The window manager fills this menu once; after that the menu is its own and this object
        // is no longer a user of it.
        if (!filled_[kFilledWindows]) {
            filled_[kFilledWindows] = true;
            if (PiGuiWindowManager* windows = environment_ != nullptr ? GetGuiWindowManager(environment_) : nullptr) {
                if (submenu != nullptr)
                    submenu->removeGuiMenuUser(this);
                windows->populateMenu(menu, submenu, 0);
            }
        }
        return;
    default:
        return;
    }
}

// Shows one kind of owned place in its row. None gives the plain word, greyed; one gives its name;
// several give the count. If there is one but no information about it, the counted text is used as
// well.
void GuiManMenuSupport2::refreshOwnedPlace(int item, u32 count, const PlaceInformation* only, const WChar* none,
                                           const WChar* gettingName, _dataDrivenSprintfHandle* several,
                                           const WChar* countName)
{
    if (count == 0) {
        setItemText(item, none);
        setItemGrayed(item, true);
        return;
    }
    if (count == 1 && only != nullptr) {
        // The doid is kept even if the name is still missing; the row stays greyed until a later
        // notice brings the name.
        ownedDoids_[item - kRowHouses] = only->doid;
        if (only->name.isNull() || only->name.chars()[0] == 0) {
            setItemText(item, gettingName);
            setItemGrayed(item, true);
            return;
        }
        std::u16string name(only->name.chars());
        // A name of 24 characters is shown whole; one of 25 is cut to 20 and gets three dots, 23
        // in all. The length counts UTF-16 units.
        if (name.size() > kPlaceNameShown)
            name = name.substr(0, kPlaceNameCut) + u"...";
        setItemText(item, name.c_str());
        setItemGrayed(item, false);
        return;
    }
    // For three houses this passes numHouses=3, which takes the place of $numHouses in the text.
    // The argument's name therefore has to match the one in the registered text.
    PoxHttpQuery arguments;
    arguments.setNumericValue(countName, count, true);
    setItemText(item, StringIdDataDrivenSprintf(several, arguments).chars());
    setItemGrayed(item, false);
}

// Runs on each notice about owned places and whenever the places menu opens. All the rows are
// worked out anew from the manager's counts, so it does not matter which notice came.
void GuiManMenuSupport2::refreshRealEstate()
{
    FidInnerScope scope(this);
    PixPlacesManager* places = variable<PixPlacesManager>(PlacesManagerEnvName);
    if (places == nullptr || submenu_[kRowPlaces] == nullptr)
        return;
    // Cleared first, because refreshOwnedPlace writes a doid only when there is exactly one place.
    // A house given up would otherwise still be opened by its row.
    for (u64& doid : ownedDoids_)
        doid = 0;
    // The information is asked for only with a count of exactly one, since that is the only case
    // in which the row shows a name.
    const u32 houses = places->numHousesOwnedByPilot();
    refreshOwnedPlace(kRowHouses, houses, houses == 1 ? places->nthHousePlaceInformation(0) : nullptr,
                      kWordHousesNone.text(), kWordGettingHouseName.text(), HousesText(), u"numHouses");
    const u32 zones = places->numFunZonesOwnedByPilot();
    refreshOwnedPlace(kRowFunZones, zones, zones == 1 ? places->nthFunZonePlaceInformation(0) : nullptr,
                      kWordFunZonesNone.text(), kWordGettingZoneName.text(), FunZonesText(), u"numZones");
    PoxHttpQuery arguments;
    arguments.setNumericValue(u"numNeighs", places->numNeighborhoodREOwnedByPilot(), true);
    setItemText(kRowLots, StringIdDataDrivenSprintf(LotsText(), arguments).chars());
    refreshThisPlace();
    // The new texts can be longer or shorter than the old ones, so the menu is laid out again.
    if (PixGuiMenu* submenu = submenu_[GuiManMenuItemDefs[kRowHouses].parent])
        submenu->updateLayout();
}

// Brings the rows of one preference in line with its new value, whoever changed it. In full screen
// a forced row keeps its forced mark through markPreferenceRow.
void GuiManMenuSupport2::onPreferenceChanged(const StringId& name, const StringId& value, int reason)
{
    FidInnerScope scope(this);
    // The value comes as text and is read as a decimal number; null, or text that does not start
    // with a number, gives 0 and so means off.
    const u64 number = value.isNull() ? 0 : StrtoullU(value.chars(), nullptr, 10);
    PixSysMesgSender* messages = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    for (int i = 1; i < GuiManMenuItemCount; ++i) {
        const GuiManMenuItemDef& def = GuiManMenuItemDefs[i];
        // The loop goes on after a match, so several rows may share one preference.
        if (def.kind != GuiManMenuItemKindPreference || def.preferences != name)
            continue;
        markPreferenceRow(i, number != 0);
        // The call manager holds a setting of its own for the filter, so the preference is passed
        // on to it.
        if (name == StringId(u"AccProfanityFilter"))
            if (PixCallManager* calls = GetCallManager(environment_))
                calls->setProfanityFilterPref(number != 0);
        // Changes with another reason still update the mark but send no message.
        if (reason != kPreferenceChangedByUser || messages == nullptr)
            continue;
        // Turning a preference on or off may tell the user what it does.
        if (_dataDrivenSysMesgHandle* message = number != 0 ? def.prefSetMessage : def.prefUnsetMessage)
            messages->sendDataDrivenSysMesg(message, messages->messageBodyFormatter(message), 0, 1, 0);
    }
}

// Shows the share loaded in the "Fetching" row, or takes the row away once loading is complete.
// When the row is gone, further calls do nothing.
void GuiManMenuSupport2::showFetchingProgress(int percent)
{
    FidInnerScope scope(this);
    if (widget_[kRowFetching] == 0)
        return;
    if (percent > 99) {
        removeItem(kRowFetching);
        return;
    }
    PoxHttpQuery arguments;
    // Negative values are shown as 0: the number is passed on unsigned, and -1 would turn into a
    // huge one.
    arguments.setNumericValue(u"percent", static_cast<u64>(percent < 0 ? 0 : percent), true);
    WChar text[64];
    DataDrivenSubstitute(text, 64, u"Fetching... $percent", arguments);
    setItemText(kRowFetching, text);
}

// Adds or removes the rows that depend on privileges, at each privilege check. Nothing is touched
// while built_ agrees with the privileges, so the repeated checks do not disturb an open menu.
void GuiManMenuSupport2::refreshPrivilegeItems()
{
    const bool jobs = HasPrivilege(pilot_, 0) || HasPrivilege(pilot_, 1);
    // Here and below, the row is built only if it is allowed and missing, and removed only if it
    // is present and no longer allowed.
    if (jobs && !built_[kRowJobs]) {
        const u32 widget = buildItem(kRowJobs);
        buildItem(kRowModerationTools);
        if (PixGuiMenu* parent = parentMenu(kRowJobs); parent != nullptr && widget != 0)
            parent->reorderWidgetRelative(widget, 0);
    } else if (!jobs && built_[kRowJobs]) {
        // Removed in the reverse order of building, the moderation tools before the jobs row.
        removeItem(kRowModerationTools);
        removeItem(kRowJobs);
    }
    const bool gotoAvatar = HasPrivilege(pilot_, GuiManGotoAvatarPrivilege);
    if (gotoAvatar && !built_[kRowGotoAvatar]) {
        const u32 widget = buildItem(kRowGotoAvatar);
        // The row is made after the menu was populated, so it has to be moved to its place by
        // "Summon".
        if (PixGuiMenu* parent = parentMenu(kRowGotoAvatar); parent != nullptr && widget != 0)
            parent->reorderWidgetRelative(widget, widget_[kRowSummon]);
    } else if (!gotoAvatar && built_[kRowGotoAvatar]) {
        removeItem(kRowGotoAvatar);
    }
}

// Marks the current view from the pilot's camera and the satellite camera. Without camera controls
// the avatar view rows keep their marks, and only the zoom rows are refreshed.
void GuiManMenuSupport2::refreshViewMarks()
{
    PixAvatarViewControls* camera = cameraView();
    auto* satCam = variable<PixSatCam>(SatCamEnvName);
    const bool satCamActive = satCam != nullptr && satCam->active();
    if (camera != nullptr) {
        // The view mode has meaning only while the camera follows the avatar; otherwise 0 stands
        // in for it and the tests below do not rely on it.
        const bool valid = camera->cameraFollows();
        const u32 mode = valid ? camera->avatarView() : 0;
        // The aerial row itself is not marked; the mark goes to the zoom row in use.
        setItemMark(kRowAerialView, false);
        // While the camera does not follow, the standard view counts as current unless the
        // satellite camera is active.
        setItemMark(kRowStandardView, valid ? mode == AvatarViewStandard && !satCamActive : !satCamActive);
        setItemMark(kRowBodyMirror, valid && mode == AvatarViewBodyMirror);
        setItemMark(kRowFaceMirror, valid && mode == AvatarViewFaceMirror);
        setItemMark(kRowFirstPerson, valid && mode == AvatarViewFirstPerson);
        // The mirror and first-person views need a camera that follows, so they are greyed without
        // one. The standard view stays available.
        for (int row : {kRowBodyMirror, kRowFaceMirror, kRowFirstPerson})
            setItemGrayed(row, !valid);
    }
    refreshZoomMarks(camera);
}

void GuiManMenuSupport2::refreshZoomMarks(PixAvatarViewControls*)
{
    auto* satCam = variable<PixSatCam>(SatCamEnvName);
    if (satCam == nullptr || submenu_[GuiManMenuItemDefs[kRowAerialView].parent] == nullptr)
        return;
    PixGuiMenu* views = submenu_[GuiManMenuItemDefs[kRowAerialView].parent];
    for (int row = kRowFirstZoom; row < kRowFirstZoom + 5; ++row)
        setItemGrayed(row, !satCamUsable_);
    setItemGrayed(kRowAerialView, !satCamUsable_);
    // The row's status text tells why it is grey, and is taken away when the aerial view can be
    // used again.
    if (widget_[kRowAerialView] != 0)
        views->setWidgetStatusText(widget_[kRowAerialView], satCamUsable_ ? nullptr : kWordNotPermittedHere.text());
    // With -1 no row matches in the loop below, so all five marks are cleared when the aerial view
    // is not in use.
    int marked = -1;
    if (satCamUsable_ && satCam->active()) {
        const double z = satCam->zoom();
        // Each limit belongs to the next step up: a zoom of 0.005 gives 1 and marks row 117,
        // exactly 0.006 gives 2, and anything from 0.02 on gives 4.
        marked = z < 0.002 ? 0 : z < 0.006 ? 1 : z < 0.01 ? 2 : z < 0.02 ? 3 : 4;
    }
    for (int i = 0; i < 5; ++i)
        setItemMark(kRowFirstZoom + i, i == marked);
    // The shortcut bar shows the view and whether the aerial view is allowed, so it is brought up
    // to date in the next step.
    configurationCheckDue_ = true;
}

// Rebuilds the submenu for the present place from nothing. It runs when the bar opens, when the
// submenu opens and after changes to the owned places.
void GuiManMenuSupport2::refreshThisPlace()
{
    FidInnerScope scope(this);
    PixGuiMenu* placeMenu = submenu_[kRowThisPlace];
    if (bar_ == nullptr || placeMenu == nullptr)
        return;
    // The old entries belong to the place shown before, and filling adds to what is there, so the
    // menu is emptied first.
    placeMenu->removeAllWidgets();
    if (place_ != nullptr && place_->offersPlace()) {
        place_->fillPlaceMenu(placeMenu, bar_, widget_[kRowThisPlace]);
        if (const WChar* text = place_->placeText())
            setItemText(kRowThisPlace, text);
    }
    // With no place, or a place that adds no entries, the menu is empty and its row is greyed.
    setItemGrayed(kRowThisPlace, placeMenu->numWidgets() == 0);
}

// The organizer's places folder fills "Go To Favorite" the first time it opens and refreshes it
// every time.
void GuiManMenuSupport2::fillFavorites(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget)
{
    PixOrganizerFolder* places = organizerFolder(kPlacesFolder);
    if (places == nullptr)
        return;
    // The flag keeps the folder from being given the menu twice, and tells clearMenu that the
    // folder has to let it go.
    if (!filled_[kFilledFavorites]) {
        filled_[kFilledFavorites] = true;
        if (submenu != nullptr)
            submenu->removeGuiMenuUser(this);
        places->attachMenu(submenu, menu, widget);
    }
    places->announceMenu();
}

// "My Things" holds the organizer's things folder after the rows of its own: the folder's
// entries follow the Zamtabucks row. The menu support stays a user of the menu, so that
// "Organize..." and "ChangeMe" reach it by their widgets: the folder reads every entry's data as
// one of its own entries and cannot carry anything else.
void GuiManMenuSupport2::fillMyThings(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget)
{
    // Without the folder the flag stays unset, so the next opening tries again.
    PixOrganizerFolder* things = organizerFolder(kThingsFolder);
    if (things == nullptr)
        return;
    if (!filled_[kFilledMyThings]) {
        filled_[kFilledMyThings] = true;
        // Brings the progress text up to date before the menu is seen, or removes the row at once
        // if loading has finished already.
        refreshFetchingProgress();
        if (PixGuiManZamtabucksMenuFiller* filler = zamtabucksFiller();
            submenu_[kRowThingsZamtabucks] != nullptr && filler != nullptr)
            filler->fillZamtabucksMenu(submenu_[kRowThingsZamtabucks], submenu, widget_[kRowThingsZamtabucks]);
        // Set before the menu is attached, so the folder already knows the place for its entries
        // when it gets the menu.
        things->setMenuAnchor(widget_[kRowThingsZamtabucks]);
        things->attachMenu(submenu, menu, widget);
        if (submenu != nullptr)
            submenu->setMaxClientSize(0, kMyThingsMaxHeight);
    }
    things->announceMenu();
}

// Takes a picture with the default settings and offers it as a postcard. Without a postcard sender
// the picture is still taken.
void GuiManMenuSupport2::takePhoto()
{
    PixClientScreenGrabber* grabber = GetClientScreenGrabber(environment_);
    if (grabber == nullptr)
        return;
    // The grabber writes an array into this pointer and leaves it to this method, which frees it
    // below with delete[].
    WChar* photo = nullptr;
    if (grabber->captureScreenToFileUsingAllDefaults(&photo) && photo != nullptr)
        if (PiClientPostcardSender* postcards = GetClientPostcardSender(environment_))
            postcards->sendImageAsPostcard(photo);
    // Reached on failure too; deleting a null pointer does nothing.
    delete[] photo;
}

void GuiManMenuSupport2::refreshNameTagMarks()
{
    PixLabelManager* labels = environment_ != nullptr ? GetLabelManager(environment_) : nullptr;
    PixGuiMenu* tags = submenu_[kRowNametags];
    if (labels == nullptr || tags == nullptr)
        return;
    // The first id stands for all of them: while it is 0 the choices have not been added. They are
    // added once per menu, and later calls only move the mark.
    if (nameTagWidgets_[0] == 0)
        for (int mode = 0; mode < LabelNameTagModeCount; ++mode)
            nameTagWidgets_[mode] = tags->addChoice(labels->nameTagModeName(mode), 0);
    const int current = labels->nameTagMode();
    for (int mode = 0; mode < LabelNameTagModeCount; ++mode)
        tags->setWidgetMark(nameTagWidgets_[mode], mode == current ? kMarkOn : kMarkOff);
}

void GuiManMenuSupport2::refreshPhotoSizes()
{
    PixClientScreenGrabber* grabber = environment_ != nullptr ? GetClientScreenGrabber(environment_) : nullptr;
    PixGuiMenu* sizes = submenu_[kRowPhotoSize];
    if (grabber == nullptr || sizes == nullptr)
        return;
    // As with the name tags, the sizes are added on the first opening only. They have no row, so
    // their ids are kept for activateChoiceSpecial to compare.
    if (photoSizeWidgets_[0] == 0)
        for (int size = 0; size < kPhotoSizeCount; ++size)
            photoSizeWidgets_[size] = sizes->addChoice(grabber->photoSizeName(static_cast<u32>(size)), 0);
    const u32 current = grabber->photoSizeIndex();
    for (int size = 0; size < kPhotoSizeCount; ++size)
        sizes->setWidgetMark(photoSizeWidgets_[size], static_cast<u32>(size) == current ? kMarkOn : kMarkOff);
}

// The fastest row whose rate the settings reach is marked; the slowest when none is.
void GuiManMenuSupport2::refreshConnectionMarks()
{
    // All marks are cleared first, so none is left over from the previous pilot when there are no
    // settings now.
    for (const GuiManConnectionSpeed& speed : GuiManConnectionSpeeds)
        setItemMark(speed.item, false);
    if (connection_ == nullptr)
        return;
    int marked = GuiManConnectionSpeeds[0].item;
    // The last row that fits wins, so the table has to be in ascending order of speed. With rates
    // of 3000, 6000 and 12000, a setting of 7000 would mark the row for 6000.
    for (const GuiManConnectionSpeed& speed : GuiManConnectionSpeeds)
        if (speed.tcpBytesPerSecond <= connection_->tcpBandwidth())
            marked = speed.item;
    setItemMark(marked, true);
}

void GuiManMenuSupport2::setTcpBandwidth(int bytesPerSecond)
{
    FidInnerScope scope(this);
    // A value out of range is taken as a mistake and replaced by the middle rate, not by the
    // nearer limit: both 500 and 2000000 end up as 15000.
    if (bytesPerSecond < kTcpRateMin || bytesPerSecond > kTcpRateMax) {
        ZLOG(sLog, 2, u"tag=e08aaacc Snapping ludicrous tcpBytesPerSecond of %d to %d\n", bytesPerSecond,
             kTcpRateSnapped);
        bytesPerSecond = kTcpRateSnapped;
    }
    // There are settings only while a pilot is known, so without one the rate is logged and
    // dropped, not kept for later.
    if (connection_ == nullptr) {
        ZLOG(sLog, 2, u"tag=d6edc7f9 GuiManMenuSupport2::setTcpBandwidth( %d ) called when no netAvCust_ available\n",
             bytesPerSecond);
        return;
    }
    connection_->setTcpBandwidth(bytesPerSecond);
}

void GuiManMenuSupport2::setVisBandwidthCap(int bytesPerSecond)
{
    FidInnerScope scope(this);
    // Unlike the download rate, the cap goes to the nearer limit: 1500 becomes 2000 and 25000
    // becomes 20000, while values in between stay as they are.
    const int snapped = bytesPerSecond < kVisCapMin ? kVisCapMin : bytesPerSecond > kVisCapMax ? kVisCapMax : bytesPerSecond;
    if (snapped != bytesPerSecond) {
        ZLOG(sLog, 2, u"Snapping invalid visBytesPerSecond of %d to %d\n", bytesPerSecond, snapped);
        bytesPerSecond = snapped;
    }
    if (connection_ == nullptr) {
        ZLOG(sLog, 2, u"GuiManMenuSupport2::setVisBandwidthCap( %d ) called when no netAvCust_ available\n",
             bytesPerSecond);
        return;
    }
    connection_->setVisBandwidthCap(bytesPerSecond);
}

} // namespace

// Takes effect at the next change of pilot; settings already made by an earlier factory stay in
// use until then. Null turns the making of settings off.
void SetGuiManConnectionSettingsFactory(GuiManConnectionSettingsFactory factory)
{
    sConnectionSettingsFactory = factory;
}

GuiManConnectionSettingsFactory GetGuiManConnectionSettingsFactory() { return sConnectionSettingsFactory; }

PoxGuiManMenuSupport* NewGuiManMenuSupport2()
{
    // Handed over in the frozen run mode and not started here. Nothing in this code deletes it, so
    // its lifetime is in the hands of the caller.
    GuiManMenuSupport2* support = new GuiManMenuSupport2();
    support->setRunMode(RunModeFrozen);
    return support;
}
