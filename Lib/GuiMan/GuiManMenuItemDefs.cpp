/*
 * Builds the static description of the main menu: which rows exist, under which submenu they sit,
 * and what label, page, command, preference or person-choosing dialog belongs to each. The data is
 * written as a compact table of literals, with dialog settings kept apart and referred to by
 * pointer. A fill pass then turns the texts into string ids and writes them to a global array
 * indexed by row number. That pass must run before the array is read, and after the global word
 * objects have been constructed. The notice for switched-off helper tags is registered at startup,
 * independently of the fill.
 */
#include "GuiMan/GuiManMenuItemDefs.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

namespace {

// The common words of the menu rows, then the words registered for pages that no row uses.
GuiConstantsCommonWord kWordZamtaCentral(u"CommonWord: Zamta Central");
// Labels row 5, the root of the settings tree: rows 6, 14, 24, 38 and 48 hang below it as submenus
// of their own.
GuiConstantsCommonWord kWordPreferences(u"CommonWord: Preferences");
GuiConstantsCommonWord kWordInterface(u"CommonWord: Interface");
GuiConstantsCommonWord kWordMessageBar(u"CommonWord: Message Bar");
GuiConstantsCommonWord kWordShortcutBar(u"CommonWord: Shortcut Bar");
GuiConstantsCommonWord kWordFunFinder(u"CommonWord: Fun Finder");
// Row 10, which this word labels, is the one row that also carries a notice for its preference
// being unset.
GuiConstantsCommonWord kWordShowHelperTags(u"CommonWord: Show Helper Tags");
GuiConstantsCommonWord kWordAutoLaunchEmotions(u"CommonWord: Auto Launch Emotions");
// Shared by rows 15 and 73, so a change to this word relabels the entry in the chat preferences
// and the one in the communicate menu together.
GuiConstantsCommonWord kWordShowChatHistory(u"CommonWord: Show Chat History");
// Row 16 is a submenu without child rows in the table. Its colour choices are added by
// fillChatColorMenu of the chat colour hook.
GuiConstantsCommonWord kWordChatTextColor(u"CommonWord: Chat Text Color");
GuiConstantsCommonWord kWordAcceptingIMs(u"CommonWord: Accepting IMs");
// This word and the next two label rows 18 to 20, the alternatives below row 17. They are special
// rows without a preference name, unlike the language filter row that follows them in the same
// chat submenu.
GuiConstantsCommonWord kWordOnlyAcceptIMsIApprove(u"CommonWord: Only accept IMs I approve");
GuiConstantsCommonWord kWordAlwaysAcceptIMsFromBuddies(u"CommonWord: Always accept IMs from Buddies");
GuiConstantsCommonWord kWordAlwaysAcceptIMsFromEveryone(u"CommonWord: Always accept IMs from everyone");
GuiConstantsCommonWord kWordUseLanguageFilter(u"CommonWord: Use Language Filter");
GuiConstantsCommonWord kWordAskBeforeBuddying(u"CommonWord: Ask Before Buddying");
GuiConstantsCommonWord kWordShowHeadsetWhenIMOnAnIM(u"CommonWord: Show headset when I'm on an IM");
GuiConstantsCommonWord kWordDefaultToActionMode(u"CommonWord: Default to Action Mode");
// Shared by rows 26 and 94. Both also name the preference "Compass", so the two entries stand for
// one setting shown in two menus.
GuiConstantsCommonWord kWordCompass(u"CommonWord: Compass");
GuiConstantsCommonWord kWordCruiseControl(u"CommonWord: Cruise Control");
GuiConstantsCommonWord kWordSetForcefield(u"CommonWord: Set Forcefield");
GuiConstantsCommonWord kWordSetAutoChatGroup(u"CommonWord: Set AutoChatGroup");
GuiConstantsCommonWord kWordMoviesPlaying(u"CommonWord: Movies Playing");
GuiConstantsCommonWord kWordWeatherOn(u"CommonWord: Weather On");
GuiConstantsCommonWord kWordWaterOn(u"CommonWord: Water On");
GuiConstantsCommonWord kWordShowSpeedometer(u"CommonWord: Show Speedometer");
GuiConstantsCommonWord kWordShowWhenIMBusy(u"CommonWord: Show When I'm Busy");
// Row 35 is a submenu to which the table gives no children.
GuiConstantsCommonWord kWordNametags(u"CommonWord: Nametags");
GuiConstantsCommonWord kWordLaunchBrowsersInZamta(u"CommonWord: Launch Browsers In Zamta");
GuiConstantsCommonWord kWordShowPermissionsMessages(u"CommonWord: Show Permissions Messages");
GuiConstantsCommonWord kWordShowBuddiesLoginLogout(u"CommonWord: Show Buddies Login/Logout");
GuiConstantsCommonWord kWordAcceptZFromAnyone(u"CommonWord: Accept Z from anyone");
GuiConstantsCommonWord kWordHideEventSystemMessages(u"CommonWord: Hide event system messages");
GuiConstantsCommonWord kWordHideEventSummons(u"CommonWord: Hide event summons");
GuiConstantsCommonWord kWordHideZoneOwnerSystemMessages(u"CommonWord: Hide zone owner system messages");
GuiConstantsCommonWord kWordHideZoneParticipantSystemMessages(u"CommonWord: Hide zone participant system messages");
GuiConstantsCommonWord kWordHideRizurizevSystemMessages(u"CommonWord: Hide Rizurizev system messages");
GuiConstantsCommonWord kWordTurnOffSystemMessagesSound(u"CommonWord: Turn off system messages sound");
GuiConstantsCommonWord kWordConnection(u"CommonWord: Connection");
// Labels row 49. The rate does not come from this text: GuiManConnectionSpeeds pairs row 49 with
// 1000 bytes per second and a world-traffic cap of 3000. The same holds for rows 50 to 52, so
// those row numbers and that list must change together.
GuiConstantsCommonWord kWordModem56Kbps(u"CommonWord: Modem (56 kbps)");
GuiConstantsCommonWord kWordISDN128Kbps(u"CommonWord: ISDN (128 kbps)");
GuiConstantsCommonWord kWordCableDSL384Kbps(u"CommonWord: Cable/DSL (384 kbps)");
GuiConstantsCommonWord kWordT11536Kbps(u"CommonWord: T1 (1536 kbps)");
// Row 53 opens its page with the kind that involves the pilot's doid, where the other page rows,
// apart from the live help row, use the plain url kind.
GuiConstantsCommonWord kWordMyProfile(u"CommonWord: My Profile");
GuiConstantsCommonWord kWordZamtaCam(u"CommonWord: ZamtaCam");
GuiConstantsCommonWord kWordTakePhotoNow(u"CommonWord: Take Photo Now");
GuiConstantsCommonWord kWordPhotoSize(u"CommonWord: Photo Size");
GuiConstantsCommonWord kWordPhotoAlbumLocation(u"CommonWord: Photo Album Location...");
GuiConstantsCommonWord kWordSystemStatus(u"CommonWord: System Status");
GuiConstantsCommonWord kWordCommunicate(u"CommonWord: Communicate");
GuiConstantsCommonWord kWordForums(u"CommonWord: Forums");
GuiConstantsCommonWord kWordIgnoreSomeone(u"CommonWord: Ignore Someone");
GuiConstantsCommonWord kWordStopIgnoring(u"CommonWord: Stop Ignoring");
GuiConstantsCommonWord kWordShowIgnores(u"CommonWord: Show Ignores");
// Shared by rows 68, 80, 91 and 109, one each in the ignore, buddies, places and "My Things"
// menus. The label therefore cannot tell these rows apart; their numbers and parents do.
GuiConstantsCommonWord kWordOrganize(u"CommonWord: Organize...");
GuiConstantsCommonWord kWordFindPeople(u"CommonWord: Find People");
GuiConstantsCommonWord kWordFindAClub(u"CommonWord: Find A Club");
GuiConstantsCommonWord kWordEmotions(u"CommonWord: Emotions");
GuiConstantsCommonWord kWordAddABuddy(u"CommonWord: Add A Buddy");
GuiConstantsCommonWord kWordRemoveABuddy(u"CommonWord: Remove A Buddy");
GuiConstantsCommonWord kWordShowBuddies(u"CommonWord: Show Buddies");
GuiConstantsCommonWord kWordListActivity(u"CommonWord: List Activity");
GuiConstantsCommonWord kWordModerationTools(u"CommonWord: Moderation Tools");
GuiConstantsCommonWord kWordFindActivities(u"CommonWord: Find Activities");
GuiConstantsCommonWord kWordScheduleEvent(u"CommonWord: Schedule Event");
GuiConstantsCommonWord kWordHappeningNow(u"CommonWord: Happening Now");
GuiConstantsCommonWord kWordMySchedule(u"CommonWord: My Schedule");
GuiConstantsCommonWord kWordFindAPlace(u"CommonWord: Find A Place");
GuiConstantsCommonWord kWordMyRealEstate(u"CommonWord: My Real Estate");
GuiConstantsCommonWord kWordHouses(u"CommonWord: Houses");
GuiConstantsCommonWord kWordFunzones(u"CommonWord: Funzones");
GuiConstantsCommonWord kWordLotsNeighborhoodZones(u"CommonWord: Lots/Neighborhood Zones");
GuiConstantsCommonWord kWordGoToFavorite(u"CommonWord: Go To Favorite");
GuiConstantsCommonWord kWordAddFavorite(u"CommonWord: Add Favorite...");
GuiConstantsCommonWord kWordUndoLastTeleport(u"CommonWord: Undo Last Teleport");
GuiConstantsCommonWord kWordThisPlace(u"CommonWord: This Place");
GuiConstantsCommonWord kWordBuyMoreZamtabucks(u"CommonWord: Buy More Zamtabucks");
// This word and the next four label rows 116 to 120, the zoom steps of the aerial view submenu, in
// the order of the rows.
GuiConstantsCommonWord kWordLowZoom(u"CommonWord: Low Zoom");
GuiConstantsCommonWord kWordMediumZoom(u"CommonWord: Medium Zoom");
GuiConstantsCommonWord kWordHighZoom(u"CommonWord: High Zoom");
GuiConstantsCommonWord kWordSuperZoom(u"CommonWord: Super Zoom");
GuiConstantsCommonWord kWordWorldZoom(u"CommonWord: World Zoom");
GuiConstantsCommonWord kWordStandardView(u"CommonWord: Standard View");
GuiConstantsCommonWord kWordBodyMirror(u"CommonWord: Body Mirror");
GuiConstantsCommonWord kWordFaceMirror(u"CommonWord: Face Mirror");
GuiConstantsCommonWord kWordFirstPerson(u"CommonWord: First Person");
GuiConstantsCommonWord kWordQuickGuide(u"CommonWord: QuickGuide");
GuiConstantsCommonWord kWordHelpTopics(u"CommonWord: Help Topics");
// Row 129 uses the url kind that involves the pilot's name. It shares the target "Zamta_Help" with
// the two help topic rows before it.
GuiConstantsCommonWord kWordZamtaLiveHelp(u"CommonWord: Zamta Live Help");
GuiConstantsCommonWord kWordBuddiesOnly(u"CommonWord: Buddies Only");
// No row points at this word: row 13 spells "Settings Manager" as a fixed label instead. The words
// from here to the end of the list are there for their registration, so the table gives no hint of
// who relies on them.
GuiConstantsCommonWord kWordSettingsManager(u"CommonWord: Settings Manager");
GuiConstantsCommonWord kWordMyEvents(u"CommonWord: My Events");
GuiConstantsCommonWord kWordNoNameTags(u"CommonWord: No Name Tags");
GuiConstantsCommonWord kWordMyHopscotch(u"CommonWord: My Hopscotch");
GuiConstantsCommonWord kWordMe(u"CommonWord: Me");
GuiConstantsCommonWord kWordMySkills(u"CommonWord: My Skills");
GuiConstantsCommonWord kWordMyPhotoAlbum(u"CommonWord: My Photo Album");
GuiConstantsCommonWord kWordMyAppearance(u"CommonWord: My Appearance");
GuiConstantsCommonWord kWordMyBody(u"CommonWord: My Body");
GuiConstantsCommonWord kWordMyCloset(u"CommonWord: My Closet");
GuiConstantsCommonWord kWordMyWallet(u"CommonWord: My Wallet");
GuiConstantsCommonWord kWordPeopleNearby(u"CommonWord: People Nearby");
GuiConstantsCommonWord kWordChatHistory(u"CommonWord: Chat History");
GuiConstantsCommonWord kWordVoiceChat(u"CommonWord: Voice Chat");
GuiConstantsCommonWord kWordFind(u"CommonWord: Find");
GuiConstantsCommonWord kWordFindEvents(u"CommonWord: Find Events");
GuiConstantsCommonWord kWordFindShops(u"CommonWord: Find Shops");
GuiConstantsCommonWord kWordFindGames(u"CommonWord: Find Games");
GuiConstantsCommonWord kWordBuyCurrency(u"CommonWord: Buy Currency");
GuiConstantsCommonWord kWordEarnCurrency(u"CommonWord: Earn Currency");
GuiConstantsCommonWord kWordHotItems(u"CommonWord: Hot Items");
GuiConstantsCommonWord kWordHopscotchMall(u"CommonWord: Hopscotch Mall");
GuiConstantsCommonWord kWordMedia(u"CommonWord: Media");
GuiConstantsCommonWord kWordMusic(u"CommonWord: Music");
GuiConstantsCommonWord kWordVideo(u"CommonWord: Video");
GuiConstantsCommonWord kWordMessageBoards(u"CommonWord: Message Boards");
GuiConstantsCommonWord kWordCurrencyDisplay(u"CommonWord: Currency Display");
GuiConstantsCommonWord kWordSnapshot(u"CommonWord: Snapshot");
GuiConstantsCommonWord kWordGestures(u"CommonWord: Gestures");
GuiConstantsCommonWord kWordSafety(u"CommonWord: Safety");
GuiConstantsCommonWord kWordWarn(u"CommonWord: Warn");
GuiConstantsCommonWord kWordFilter(u"CommonWord: Filter");
GuiConstantsCommonWord kWordFileComplaint(u"CommonWord: File Complaint");
GuiConstantsCommonWord kWordEjection(u"CommonWord: Ejection");
GuiConstantsCommonWord kWordQuickStart(u"CommonWord: Quick Start");
GuiConstantsCommonWord kWordGoodbye(u"CommonWord: Goodbye");
// Registered a second time, as the pages' word lists have it.
GuiConstantsCommonWord kWordFindPeopleAgain(u"CommonWord: Find People");

// The fields of a select-avatar row; booleans not listed keep their defaults.
struct DialogSetup
{
    // The order of these fields matters, because the setups below are written by position. A field
    // inserted in the middle would shift the values after it, and two neighbouring booleans could
    // swap meaning without a compile error.
    const WChar* title;
    // One of the GuiManDialogAction constants; it is what separates dialogs that otherwise list
    // the same people, such as the summon and go-to dialogs.
    s32 action;
    const WChar* prompt;
    const WChar* firstButton;  // null: the dialog's own text
    // Independent of the type-in prompt: the summon dialog has a prompt but no "more people"
    // button, while the email dialog has both.
    bool showMorePeople;
    const WChar* typeInPrompt;  // null: no type-in button
    // Copied as it stands to the row. The setups use 2, except the plain ignore list, which has no
    // button text of its own and uses 0.
    s32 selectionMode;
    // The list flags add groups of people and can be combined; the email dialog, for example, sets
    // this one and the online buddies. With the defaults no group is asked for, so a setup must
    // turn on at least one to offer people.
    bool listLocals = false;
    bool listOnlineBuddies = false;
    bool listOfflineBuddies = false;
    // The exclude flags take people out of the groups asked for above. The add-buddy dialog asks
    // for locals and excludes buddies, so those already on the list are not offered again.
    bool excludeBuddies = false;
    bool excludeIgnores = false;
    // Asks for the ignore list itself. The two setups that set it turn on none of the other
    // groups, so they show ignored people alone.
    bool listIgnores = false;
};

// Offers people nearby and buddies who are online; offline buddies are not asked for. The type-in
// prompt is specific to this dialog rather than the default one.
constexpr DialogSetup kDialogEmail{u"Email", GuiManDialogActionEmail, u"Choose person(s) to Email: ", u"Email", true,
                                   u"Enter the name of the person you would like to Email:", 2,
                                   /*listLocals*/ true, /*listOnlineBuddies*/ true};
// The widest list of the setups: locals and buddies whether online or not, minus those already
// ignored. Buddies are deliberately left in by the explicit false, so a buddy can be put on the
// ignore list.
constexpr DialogSetup kDialogAddIgnore{u"Add Ignore", GuiManDialogActionIgnore, u"Add to Ignore List", u"Add", true,
                                       GuiManDefaultTypeInPrompt, 2, /*listLocals*/ true,
                                       /*listOnlineBuddies*/ true, /*listOfflineBuddies*/ true,
                                       /*excludeBuddies*/ false, /*excludeIgnores*/ true};
// Five false values stand before the last one to reach listIgnores by position. A null type-in
// prompt means that no name can be typed, so a choice is made from the people listed.
constexpr DialogSetup kDialogRemoveIgnore{u"Remove Ignore", GuiManDialogActionStopIgnoring, u"Remove from Ignore List",
                                          u"Remove", false, nullptr, 2, false, false, false, false, false,
                                          /*listIgnores*/ true};
// Asks for the same people as the dialog for removing ignores, but serves for looking: the null
// button text leaves the dialog's own, and the selection mode is 0 instead of 2.
constexpr DialogSetup kDialogIgnoreList{u"Ignore List", GuiManDialogActionShowIgnores, u"My Ignore List", nullptr,
                                        false, nullptr, 0, false, false, false, false, false, /*listIgnores*/ true};
// Lists online buddies alone, yet keeps the type-in prompt, so the dialog still has a way to name
// somebody who is not in the list.
constexpr DialogSetup kDialogSummonBuddy{u"Summon Buddy", GuiManDialogActionSummon, u"Summon Buddy", u"Summon", false,
                                         GuiManDefaultTypeInPrompt, 2, false, /*listOnlineBuddies*/ true};
// Matches the summon dialog field by field except for title, action, prompt and button text; a
// change to who can be chosen in one probably belongs in the other.
constexpr DialogSetup kDialogGotoAvatar{u"Go to Avatar", GuiManDialogActionGotoAvatar, u"Go to Avatar", u"Go to",
                                        false, GuiManDefaultTypeInPrompt, 2, false, /*listOnlineBuddies*/ true};
// Asks for the same groups as the email dialog, locals and online buddies, with its own action and
// its own wording for the prompts.
constexpr DialogSetup kDialogNewIm{u"New IM", GuiManDialogActionIm, u"Choose a person to IM: ", u"IM", true,
                                   u"Enter the name of the person you would like to IM:", 2, /*listLocals*/ true,
                                   /*listOnlineBuddies*/ true};
// The two plain false values skip the online and offline buddies to reach excludeBuddies. Locals
// are therefore the only group listed, with those who are already buddies left out.
constexpr DialogSetup kDialogAddBuddy{u"Add Buddy", GuiManDialogActionAddBuddy, u"Add to Buddy List", u"Add", true,
                                      GuiManDefaultTypeInPrompt, 2, /*listLocals*/ true, false, false,
                                      /*excludeBuddies*/ true};
// Buddies are listed whether online or offline, since either can be removed. There is no type-in
// prompt because only people on the buddy list make sense here.
constexpr DialogSetup kDialogRemoveBuddy{u"Remove Buddy", GuiManDialogActionRemoveBuddy, u"Remove from Buddy List",
                                         u"Remove", false, nullptr, 2, false, /*listOnlineBuddies*/ true,
                                         /*listOfflineBuddies*/ true};

// One row as written in the table; fields not named keep the row's defaults.
struct RowSource
{
    // Index of the row in GuiManMenuItemDefs, not its position in the table. Entries may be moved
    // freely, but a new number also has to reach the children's parent fields and lists such as
    // GuiManConnectionSpeeds. Numbers must be unique: with a duplicate, the later entry would
    // replace the earlier one. Initializers must name the fields in the order declared here, as
    // C++ designated initializers require.
    int row = 0;
    // Row number of the submenu that holds this row; 0 stands for the bar itself, as no entry has
    // row 0. The entries with parent 0 are all submenus.
    int parent = 0;
    // Points to a global word object and is read only when the table is filled, so the table can
    // refer to words defined in other source files whatever the order of their construction.
    GuiConstantsCommonWord* word = nullptr;  // the label's common word, or
    // Used when word is null. Rows 13, 110, 128 and 131 take this way.
    const WChar* text = nullptr;             // a fixed label
    // Tells which of the fields below are meaningful. A special row names no page, command,
    // preference or dialog, so its number is what identifies its action.
    GuiManMenuItemKind kind = GuiManMenuItemKindNone;
    // Name of a page such as "MapUrl", kept as an id and not the address itself. Rows 3, 93 and
    // 114 use the same name and so stand for the same page.
    const WChar* url = nullptr;
    // Name of the window the page is meant for. Rows can share it with different pages: rows 87
    // and 89 both use "Zamta_My_Events", one for scheduling and one for the pilot's schedule.
    const WChar* target = nullptr;
    const WChar* command = nullptr;
    // Not owned: points at one of the constant setups above, which live as long as the program.
    // Null for rows that open no dialog.
    const DialogSetup* dialog = nullptr;
    // This and the next two fields reach the result for submenu rows only; on a row of another
    // kind they would be ignored by the fill.
    bool asButton = false;
    s32 minWidth = 0;
    // The default of 3 applies to nested submenus, which name no alignment. The submenus on the
    // bar give theirs explicitly: 2, or 3 for the windows row.
    s32 alignment = 3;
    // Rows naming the same preference act on one setting. Rows 12 and 81 both name "Communicator",
    // for example.
    const WChar* preference = nullptr;
    // Asks for the helper tags notice and no other: the flag cannot select a message, so a second
    // row with its own notice would need more than a boolean here.
    bool unsetMessage = false;
    // Kept apart from the value below so that "not forced" and "forced to false" stay different.
    // Row 36 sets both, which makes its preference forced to true in fullscreen.
    bool fullscreenForced = false;
    bool fullscreenValue = false;
};

// Every dialog row hides the pilot.
const RowSource kRows[] = {
    {.row = 1, .parent = 0, .word = &GuiConstantsCommonWordZamta, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 2, .parent = 1, .word = &kWordZamtaCentral, .kind = GuiManMenuItemKindUrl, .url = u"ZamtaCentralUrl", .target = u"Zamta_Central"},
    {.row = 3, .parent = 1, .word = &GuiConstantsCommonWordMap, .kind = GuiManMenuItemKindUrl, .url = u"MapUrl", .target = u"Zamta_Map"},
    {.row = 4, .parent = 1, .word = &GuiConstantsCommonWordBrowser, .kind = GuiManMenuItemKindGuiCommand, .command = u"browse"},
    {.row = 5, .parent = 1, .word = &kWordPreferences, .kind = GuiManMenuItemKindSubmenu},
    {.row = 6, .parent = 5, .word = &kWordInterface, .kind = GuiManMenuItemKindSubmenu},
    {.row = 7, .parent = 6, .word = &kWordMessageBar, .kind = GuiManMenuItemKindGuiCommand, .command = u"messageBar"},
    {.row = 8, .parent = 6, .word = &kWordShortcutBar, .kind = GuiManMenuItemKindGuiCommand, .command = u"shortcutBar"},
    {.row = 9, .parent = 6, .word = &kWordFunFinder, .kind = GuiManMenuItemKindGuiCommand, .command = u"funFinder"},
    {.row = 10, .parent = 6, .word = &kWordShowHelperTags, .kind = GuiManMenuItemKindPreference, .preference = u"ShowTips", .unsetMessage = true},
    {.row = 11, .parent = 6, .word = &kWordAutoLaunchEmotions, .kind = GuiManMenuItemKindSpecial},
    {.row = 12, .parent = 6, .word = &GuiConstantsCommonWordCommunicator, .kind = GuiManMenuItemKindPreference, .preference = u"Communicator"},
    {.row = 13, .parent = 6, .text = u"Settings Manager", .kind = GuiManMenuItemKindSpecial},
    {.row = 14, .parent = 5, .word = &GuiConstantsCommonWordChat, .kind = GuiManMenuItemKindSubmenu},
    {.row = 15, .parent = 14, .word = &kWordShowChatHistory, .kind = GuiManMenuItemKindSpecial},
    {.row = 16, .parent = 14, .word = &kWordChatTextColor, .kind = GuiManMenuItemKindSubmenu},
    {.row = 17, .parent = 14, .word = &kWordAcceptingIMs, .kind = GuiManMenuItemKindSubmenu},
    {.row = 18, .parent = 17, .word = &kWordOnlyAcceptIMsIApprove, .kind = GuiManMenuItemKindSpecial},
    {.row = 19, .parent = 17, .word = &kWordAlwaysAcceptIMsFromBuddies, .kind = GuiManMenuItemKindSpecial},
    {.row = 20, .parent = 17, .word = &kWordAlwaysAcceptIMsFromEveryone, .kind = GuiManMenuItemKindSpecial},
    {.row = 21, .parent = 14, .word = &kWordUseLanguageFilter, .kind = GuiManMenuItemKindPreference, .preference = u"AccProfanityFilter"},
    {.row = 22, .parent = 14, .word = &kWordAskBeforeBuddying, .kind = GuiManMenuItemKindPreference, .preference = u"AskBeforeBuddying"},
    {.row = 23, .parent = 14, .word = &kWordShowHeadsetWhenIMOnAnIM, .kind = GuiManMenuItemKindSpecial},
    {.row = 24, .parent = 5, .word = &GuiConstantsCommonWordWorld, .kind = GuiManMenuItemKindSubmenu},
    {.row = 25, .parent = 24, .word = &kWordDefaultToActionMode, .kind = GuiManMenuItemKindSpecial},
    {.row = 26, .parent = 24, .word = &kWordCompass, .kind = GuiManMenuItemKindPreference, .preference = u"Compass"},
    {.row = 27, .parent = 24, .word = &kWordCruiseControl, .kind = GuiManMenuItemKindPreference, .preference = u"CruiseControl"},
    {.row = 28, .parent = 24, .word = &kWordSetForcefield, .kind = GuiManMenuItemKindSpecial},
    {.row = 29, .parent = 24, .word = &kWordSetAutoChatGroup, .kind = GuiManMenuItemKindSpecial},
    {.row = 30, .parent = 24, .word = &kWordMoviesPlaying, .kind = GuiManMenuItemKindSpecial},
    {.row = 31, .parent = 24, .word = &kWordWeatherOn, .kind = GuiManMenuItemKindSpecial},
    {.row = 32, .parent = 24, .word = &kWordWaterOn, .kind = GuiManMenuItemKindSpecial},
    {.row = 33, .parent = 24, .word = &kWordShowSpeedometer, .kind = GuiManMenuItemKindSpecial},
    {.row = 34, .parent = 24, .word = &kWordShowWhenIMBusy, .kind = GuiManMenuItemKindPreference, .preference = u"ShowWhenImBusy"},
    {.row = 35, .parent = 24, .word = &kWordNametags, .kind = GuiManMenuItemKindSubmenu},
    {.row = 36, .parent = 24, .word = &kWordLaunchBrowsersInZamta, .kind = GuiManMenuItemKindPreference, .preference = u"LaunchBrowsersInZamta", .fullscreenForced = true, .fullscreenValue = true},
    {.row = 37, .parent = 24, .word = &GuiConstantsCommonWordVolumeSliders, .kind = GuiManMenuItemKindSpecial},
    {.row = 38, .parent = 5, .word = &GuiConstantsCommonWordMessages, .kind = GuiManMenuItemKindSubmenu},
    {.row = 39, .parent = 38, .word = &kWordShowPermissionsMessages, .kind = GuiManMenuItemKindPreference, .preference = u"ShowPermissions"},
    {.row = 40, .parent = 38, .word = &kWordShowBuddiesLoginLogout, .kind = GuiManMenuItemKindPreference, .preference = u"ShowBuddiesLogin"},
    {.row = 41, .parent = 38, .word = &kWordAcceptZFromAnyone, .kind = GuiManMenuItemKindPreference, .preference = u"AcceptZFromAnyone"},
    {.row = 42, .parent = 38, .word = &kWordHideEventSystemMessages, .kind = GuiManMenuItemKindPreference, .preference = u"HideEventInfo"},
    {.row = 43, .parent = 38, .word = &kWordHideEventSummons, .kind = GuiManMenuItemKindPreference, .preference = u"HideEventSummons"},
    {.row = 44, .parent = 38, .word = &kWordHideZoneOwnerSystemMessages, .kind = GuiManMenuItemKindPreference, .preference = u"HideZoneOwnerInfo"},
    {.row = 45, .parent = 38, .word = &kWordHideZoneParticipantSystemMessages, .kind = GuiManMenuItemKindPreference, .preference = u"HideZoneParticipantInfo"},
    {.row = 46, .parent = 38, .word = &kWordHideRizurizevSystemMessages, .kind = GuiManMenuItemKindPreference, .preference = u"HideRizurizevInfo"},
    {.row = 47, .parent = 38, .word = &kWordTurnOffSystemMessagesSound, .kind = GuiManMenuItemKindPreference, .preference = u"SysMessageSoundOff"},
    {.row = 48, .parent = 5, .word = &kWordConnection, .kind = GuiManMenuItemKindSubmenu},
    {.row = 49, .parent = 48, .word = &kWordModem56Kbps, .kind = GuiManMenuItemKindSpecial},
    {.row = 50, .parent = 48, .word = &kWordISDN128Kbps, .kind = GuiManMenuItemKindSpecial},
    {.row = 51, .parent = 48, .word = &kWordCableDSL384Kbps, .kind = GuiManMenuItemKindSpecial},
    {.row = 52, .parent = 48, .word = &kWordT11536Kbps, .kind = GuiManMenuItemKindSpecial},
    {.row = 53, .parent = 1, .word = &kWordMyProfile, .kind = GuiManMenuItemKindUrlWithPilotDoid, .url = u"ProfilesEditUrl", .target = u"Zamta_People"},
    {.row = 54, .parent = 1, .word = &kWordZamtaCam, .kind = GuiManMenuItemKindSubmenu},
    {.row = 55, .parent = 54, .word = &kWordTakePhotoNow, .kind = GuiManMenuItemKindSpecial},
    {.row = 56, .parent = 54, .word = &kWordPhotoSize, .kind = GuiManMenuItemKindSubmenu},
    {.row = 57, .parent = 54, .word = &kWordPhotoAlbumLocation, .kind = GuiManMenuItemKindSpecial},
    {.row = 58, .parent = 1, .word = &kWordSystemStatus, .kind = GuiManMenuItemKindUrl, .url = u"SystemStatusUrl", .target = u"Zamta_SystemStatus_Url"},
    {.row = 59, .parent = 1, .word = &GuiConstantsCommonWordLogout, .kind = GuiManMenuItemKindSpecial},
    {.row = 60, .parent = 1, .word = &GuiConstantsCommonWordExit, .kind = GuiManMenuItemKindSpecial},
    {.row = 61, .parent = 0, .word = &kWordCommunicate, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 62, .parent = 61, .word = &GuiConstantsCommonWordEmail, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogEmail},
    {.row = 63, .parent = 61, .word = &kWordForums, .kind = GuiManMenuItemKindUrl, .url = u"PeopleForumUrl", .target = u"Zamta_Bulletin_Boards"},
    {.row = 64, .parent = 61, .word = &GuiConstantsCommonWordIgnore, .kind = GuiManMenuItemKindSubmenu},
    {.row = 65, .parent = 64, .word = &kWordIgnoreSomeone, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogAddIgnore},
    {.row = 66, .parent = 64, .word = &kWordStopIgnoring, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogRemoveIgnore},
    {.row = 67, .parent = 64, .word = &kWordShowIgnores, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogIgnoreList},
    {.row = 68, .parent = 64, .word = &kWordOrganize, .kind = GuiManMenuItemKindSpecial},
    {.row = 69, .parent = 61, .word = &GuiConstantsCommonWordSummon, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogSummonBuddy},
    {.row = 70, .parent = 61, .word = &GuiConstantsCommonWordGotoAvatar, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogGotoAvatar},
    {.row = 71, .parent = 61, .word = &kWordFindPeople, .kind = GuiManMenuItemKindUrl, .url = u"FindPersonUrl", .target = u"Zamta_People"},
    {.row = 72, .parent = 61, .word = &kWordFindAClub, .kind = GuiManMenuItemKindUrl, .url = u"FindAClubUrl", .target = u"Zamta_Clubs"},
    {.row = 73, .parent = 61, .word = &kWordShowChatHistory, .kind = GuiManMenuItemKindSpecial},
    {.row = 74, .parent = 61, .word = &GuiConstantsCommonWordIM, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogNewIm},
    {.row = 75, .parent = 61, .word = &kWordEmotions, .kind = GuiManMenuItemKindSpecial},
    {.row = 76, .parent = 61, .word = &GuiConstantsCommonWordBuddies, .kind = GuiManMenuItemKindSubmenu},
    {.row = 77, .parent = 76, .word = &kWordAddABuddy, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogAddBuddy},
    {.row = 78, .parent = 76, .word = &kWordRemoveABuddy, .kind = GuiManMenuItemKindSelectAvatar, .dialog = &kDialogRemoveBuddy},
    {.row = 79, .parent = 76, .word = &kWordShowBuddies, .kind = GuiManMenuItemKindSpecial},
    {.row = 80, .parent = 76, .word = &kWordOrganize, .kind = GuiManMenuItemKindSpecial},
    {.row = 81, .parent = 61, .word = &GuiConstantsCommonWordCommunicator, .kind = GuiManMenuItemKindPreference, .preference = u"Communicator"},
    {.row = 82, .parent = 0, .word = &GuiConstantsCommonWordActivities, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 83, .parent = 82, .word = &kWordListActivity, .kind = GuiManMenuItemKindSpecial},
    {.row = 84, .parent = 82, .word = &GuiConstantsCommonWordJobs, .kind = GuiManMenuItemKindSubmenu},
    {.row = 85, .parent = 84, .word = &kWordModerationTools, .kind = GuiManMenuItemKindUrl, .url = u"ModerateUrl", .target = u"Zamta_Moderation_Tools"},
    {.row = 86, .parent = 82, .word = &kWordFindActivities, .kind = GuiManMenuItemKindUrl, .url = u"FindActivitiesUrl", .target = u"Zamta_Activities"},
    {.row = 87, .parent = 82, .word = &kWordScheduleEvent, .kind = GuiManMenuItemKindUrl, .url = u"ScheduleEventUrl", .target = u"Zamta_My_Events"},
    {.row = 88, .parent = 82, .word = &kWordHappeningNow, .kind = GuiManMenuItemKindUrl, .url = u"HappeningNowUrl", .target = u"Zamta_Happening_Now"},
    {.row = 89, .parent = 82, .word = &kWordMySchedule, .kind = GuiManMenuItemKindUrl, .url = u"MyScheduleUrl", .target = u"Zamta_My_Events"},
    {.row = 90, .parent = 0, .word = &GuiConstantsCommonWordPlaces, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 91, .parent = 90, .word = &kWordOrganize, .kind = GuiManMenuItemKindSpecial},
    {.row = 92, .parent = 90, .word = &kWordFindAPlace, .kind = GuiManMenuItemKindUrl, .url = u"FindAPlaceUrl", .target = u"Zamta_Places"},
    {.row = 93, .parent = 90, .word = &GuiConstantsCommonWordMap, .kind = GuiManMenuItemKindUrl, .url = u"MapUrl", .target = u"Zamta_Map"},
    {.row = 94, .parent = 90, .word = &kWordCompass, .kind = GuiManMenuItemKindPreference, .preference = u"Compass"},
    {.row = 95, .parent = 90, .word = &kWordMyRealEstate, .kind = GuiManMenuItemKindSubmenu},
    {.row = 96, .parent = 95, .word = &kWordHouses, .kind = GuiManMenuItemKindSpecial},
    {.row = 97, .parent = 95, .word = &kWordFunzones, .kind = GuiManMenuItemKindSpecial},
    {.row = 98, .parent = 95, .word = &kWordLotsNeighborhoodZones, .kind = GuiManMenuItemKindSpecial},
    {.row = 99, .parent = 90, .word = &kWordGoToFavorite, .kind = GuiManMenuItemKindSubmenu},
    {.row = 100, .parent = 90, .word = &kWordAddFavorite, .kind = GuiManMenuItemKindSpecial},
    {.row = 101, .parent = 90, .word = &kWordUndoLastTeleport, .kind = GuiManMenuItemKindSpecial},
    {.row = 102, .parent = 0, .word = &kWordThisPlace, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 103, .parent = 0, .word = &GuiConstantsCommonWordShop, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 104, .parent = 103, .word = &GuiConstantsCommonWordZamtabucks, .kind = GuiManMenuItemKindSubmenu},
    {.row = 105, .parent = 103, .word = &GuiConstantsCommonWordCatalog, .kind = GuiManMenuItemKindUrl, .url = u"CatalogUrl", .target = u"Zamta_Catalog"},
    {.row = 106, .parent = 103, .word = &GuiConstantsCommonWordAuctions, .kind = GuiManMenuItemKindUrl, .url = u"AuctionsUrl", .target = u"Zamta_Auctions"},
    {.row = 107, .parent = 103, .word = &kWordBuyMoreZamtabucks, .kind = GuiManMenuItemKindUrl, .url = u"BuyZamtabucksUrl", .target = u"Zamta_Banker"},
    {.row = 108, .parent = 0, .word = &GuiConstantsCommonWordMyThings, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 109, .parent = 108, .word = &kWordOrganize, .kind = GuiManMenuItemKindSpecial},
    {.row = 110, .parent = 108, .text = u"Fetching...", .kind = GuiManMenuItemKindSpecial},
    {.row = 111, .parent = 108, .word = &GuiConstantsCommonWordChangeMe, .kind = GuiManMenuItemKindSpecial},
    {.row = 112, .parent = 108, .word = &GuiConstantsCommonWordZamtabucks, .kind = GuiManMenuItemKindSubmenu},
    {.row = 113, .parent = 0, .word = &GuiConstantsCommonWordViews, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 114, .parent = 113, .word = &GuiConstantsCommonWordMap, .kind = GuiManMenuItemKindUrl, .url = u"MapUrl", .target = u"Zamta_Map"},
    {.row = 115, .parent = 113, .word = &GuiConstantsCommonWordAerialView, .kind = GuiManMenuItemKindSubmenu},
    {.row = 116, .parent = 115, .word = &kWordLowZoom, .kind = GuiManMenuItemKindSpecial},
    {.row = 117, .parent = 115, .word = &kWordMediumZoom, .kind = GuiManMenuItemKindSpecial},
    {.row = 118, .parent = 115, .word = &kWordHighZoom, .kind = GuiManMenuItemKindSpecial},
    {.row = 119, .parent = 115, .word = &kWordSuperZoom, .kind = GuiManMenuItemKindSpecial},
    {.row = 120, .parent = 115, .word = &kWordWorldZoom, .kind = GuiManMenuItemKindSpecial},
    {.row = 121, .parent = 113, .word = &kWordStandardView, .kind = GuiManMenuItemKindSpecial},
    {.row = 122, .parent = 113, .word = &kWordBodyMirror, .kind = GuiManMenuItemKindSpecial},
    {.row = 123, .parent = 113, .word = &kWordFaceMirror, .kind = GuiManMenuItemKindSpecial},
    {.row = 124, .parent = 113, .word = &kWordFirstPerson, .kind = GuiManMenuItemKindSpecial},
    {.row = 125, .parent = 0, .word = &GuiConstantsCommonWordHelp, .kind = GuiManMenuItemKindSubmenu, .minWidth = 68, .alignment = 2},
    {.row = 126, .parent = 125, .word = &kWordQuickGuide, .kind = GuiManMenuItemKindGuiCommand, .command = u"guide"},
    {.row = 127, .parent = 125, .word = &kWordHelpTopics, .kind = GuiManMenuItemKindUrl, .url = u"HelpTopicsUrl", .target = u"Zamta_Help"},
    {.row = 128, .parent = 125, .text = u"ZamtaCare", .kind = GuiManMenuItemKindUrl, .url = u"HelpTopicsUrl", .target = u"Zamta_Help"},
    {.row = 129, .parent = 125, .word = &kWordZamtaLiveHelp, .kind = GuiManMenuItemKindUrlWithPilotName, .url = u"ZamtaLiveHelp", .target = u"Zamta_Help"},
    {.row = 130, .parent = 0, .word = &GuiConstantsCommonWordWindows, .kind = GuiManMenuItemKindSubmenu, .minWidth = 143, .alignment = 3},
    {.row = 131, .parent = 0, .text = u"", .kind = GuiManMenuItemKindSubmenu, .asButton = true, .minWidth = 45, .alignment = 2},
    {.row = 132, .parent = 131, .word = &GuiConstantsCommonWordAvailable, .kind = GuiManMenuItemKindSpecial},
    {.row = 133, .parent = 131, .word = &GuiConstantsCommonWordAway, .kind = GuiManMenuItemKindSpecial},
    {.row = 134, .parent = 131, .word = &GuiConstantsCommonWordDoNotDisturb, .kind = GuiManMenuItemKindSpecial},
    {.row = 135, .parent = 131, .word = &kWordBuddiesOnly, .kind = GuiManMenuItemKindSpecial},
};

// Turns a missing text into a default StringId instead of passing null to the constructor. The
// fill depends on this because a row leaves most of its texts null: row 2 names a page and a
// target, so its command and preference ids come out as the default.
StringId Id(const WChar* text) { return text != nullptr ? StringId(text) : StringId(); }

// Returns the notice's handle, registering it on the first call. Startup, the fill and the public
// accessor all go through here, so whichever comes first does the registration and the others
// receive the same handle.
_dataDrivenSysMesgHandle* HelperTagsUnset()
{
    // The function-local static makes the registration happen once, even if several threads arrive
    // together. The sprintf handle for the text is registered first, as an argument, because the
    // message registration takes it in its portable form.
    static _dataDrivenSysMesgHandle* const message = RegisterDataDrivenSysMesg(
        u"GuiManOnHelperTagsUnset", u"Hiding Tips.  You can turn them on again under Zamta > Customize.",
        PortableDataDrivenSprintfHandle(RegisterDataDrivenSprintfHandle(
            u"System Message: Hiding Tips.  You can turn them on again under Zamta > Customize", u"")));
    return message;
}

// Nothing reads this pointer; its initializer is what counts. It registers the message during
// static initialization, so the message exists even if the menu table is never filled. The
// attribute silences the warning about an unread variable.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sHelperTagsUnset = HelperTagsUnset();

} // namespace

// Holds no menu data until the fill has run. Row 0 is not written by the fill, since the numbering
// starts at 1 and 0 means "no parent". GuiManMenuItemCount has to be greater than 135, the highest
// row number in the table.
GuiManMenuItemDef GuiManMenuItemDefs[GuiManMenuItemCount];

// Does not depend on the fill, so it can be called before it. The handle equals the
// prefUnsetMessage of row 10 and can be compared with it.
_dataDrivenSysMesgHandle* GuiManOnHelperTagsUnsetMessage() { return HelperTagsUnset(); }

// Writes each listed row completely from constant data, so calling it again restores the same
// contents and drops changes made to those rows in between. Call it from running code rather than
// from another global's initializer: the labels are read from word objects that must already be
// constructed.
void fillGuiManMenuItemDefs()
{
    // The order of the entries has no effect on the result, because a parent is stored as a number
    // and is not looked up here.
    for (const RowSource& source : kRows) {
        GuiManMenuItemDef& row = GuiManMenuItemDefs[source.row];
        // Resetting first gives the fields that are set conditionally below, the submenu and
        // dialog ones, their defaults. Without it a second fill would keep whatever had been put
        // there since the first.
        row = GuiManMenuItemDef{};
        // The word wins if an entry gives both. Its id is asked for here and not when the table is
        // built, which is why the words must exist by the time of the fill.
        row.label = source.word != nullptr ? source.word->stringId() : Id(source.text);
        row.kind = source.kind;
        // Following this number upwards gives the path of a row: the modem row 49 leads to 48,
        // then 5, then 1, then 0, which is the bar.
        row.parent = source.parent;
        row.spawnedWindowUrlId = Id(source.url);
        row.spawnedWindowTargetId = Id(source.target);
        row.guiCommand = Id(source.command);
        // RowSource has defaults of its own for these fields, such as alignment 3. Copying them
        // for every kind would overwrite the defaults of GuiManMenuItemDef in rows that open no
        // submenu.
        if (source.kind == GuiManMenuItemKindSubmenu) {
            row.submenuAsButton = source.asButton;
            // The bar's own submenus get 68, except 143 for the windows row and 45 for the
            // availability button. Nested ones such as row 5 name no width and get 0.
            row.submenuMinWidth = source.minWidth;
            row.submenuAlignment = source.alignment;
        }
        row.preferences = Id(source.preference);
        // Set for row 10 alone; null marks the rows that have no notice to give. The call returns
        // the handle registered earlier instead of registering again.
        row.prefUnsetMessage = source.unsetMessage ? HelperTagsUnset() : nullptr;
        row.fullscreenForced = source.fullscreenForced;
        row.fullscreenValue = source.fullscreenValue;
        // The pointer decides, not the kind, so a select-avatar entry written without a setup
        // would keep the default dialog fields. In the table the nine select-avatar rows each have
        // their own setup.
        if (const DialogSetup* dialog = source.dialog) {
            row.dialogTitleBarText = Id(dialog->title);
            row.dialogAction = dialog->action;
            row.dialogPromptText = Id(dialog->prompt);
            // A null button text becomes the default id, which stands for the dialog's own text.
            // The ignore list of row 67 is the case that uses it.
            row.dialogFirstButtonText = Id(dialog->firstButton);
            row.dialogShowMorePeopleButton = dialog->showMorePeople;
            // The default id stands here for "no type-in button", as in the dialogs that remove an
            // ignore, show the ignores or remove a buddy.
            row.dialogTypeInPromptText = Id(dialog->typeInPrompt);
            row.dialogSelectionMode = dialog->selectionMode;
            // A constant instead of a DialogSetup field, since the pilot is not a choice in any of
            // these dialogs. A dialog that should list the pilot would need a field of its own for
            // this.
            row.dialogHidePilot = true;
            // The group flags are copied one by one and not combined or checked here. Row 77 ends
            // up with locals listed and buddies excluded, the other four false.
            row.dialogListLocals = dialog->listLocals;
            row.dialogListOnlineBuddies = dialog->listOnlineBuddies;
            row.dialogListOfflineBuddies = dialog->listOfflineBuddies;
            row.dialogExcludeBuddies = dialog->excludeBuddies;
            row.dialogExcludeIgnores = dialog->excludeIgnores;
            row.dialogListIgnores = dialog->listIgnores;
        }
    }
}
