// The services the GUI command handler drives, each writing one line per call into one shared
// list: places, avatar groups, calls, system messages, the satellite camera, voice, annotations,
// owned items, the organizer, sounds, the pilot and its camera, and the GUI manager's own faces.
#pragma once

#include "AppApi/PixAvAnnotClient.h"
#include "AvCust/PixAvCustManager.h"
#include "CallClient/PixCallManager.h"
#include "Env/EnvAccessors.h"
#include "GuiMan/GuiManCommandTargets.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "Zamta/InterfaceStringId.h"
#include "NarrowText.h"
#include "NullSoundManager3.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "TextSysMesgSender.h"
#include "UiWin32/PixGuiManFlashHelper.h"
#include "Voice/PixVoiceControl.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZoneApi/PixSatCam.h"

#include <string>
#include <vector>

// Replaces the services behind the GUI commands with doubles that turn calls into text lines. The
// doubles hold a reference to one GuiCommandLog, so the order of lines is the order of calls
// across services, and the log must outlive them. Queries are answered from public fields that a
// test sets beforehand, or from fixed values. Some setters change a field without logging, and
// several operations do nothing, so a missing line does not prove that a call was not made.
struct GuiCommandLog
{
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    // Null becomes "<null>", so a test can tell a missing text from an empty one.
    static std::string text(const WChar* t) { return t != nullptr ? NarrowText(t) : std::string("<null>"); }
    static std::string text(const StringId& t) { return text(t.chars()); }
};

// Only teleports, summons, undo and new favourites are logged. The favourite list itself is not
// modelled: it is empty, and changes to it are ignored.
struct RecordingPlaces final : PixPlacesManager
{
    explicit RecordingPlaces(GuiCommandLog& l) : log(l) {}
    void gotoFavoritePlace(u64) override {}
    void deleteFavoritePlace(u64) override {}
    int numFavoritePlaces() override { return 0; }
    u64 nthFavoritePlace(int) override { return 0; }
    const WChar* favoritePlaceName(u64) override { return nullptr; }
    void setFavoritePlaceName(u64, const WChar*) override {}
    int favoritePlaceCreator(u64) override { return 0; }
    void addFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) override { users.push_back(user); }
    // Removes each entry equal to `user`, so one call undoes repeated registrations; an unknown
    // user changes nothing.
    void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) override { std::erase(users, user); }
    void gotoDoid(u64 doid) override { log.add("places goto " + std::to_string(doid)); }
    void summon(u64 doid, const StringId& requester) override
    {
        log.add("places summon " + std::to_string(doid) + " " + GuiCommandLog::text(requester));
    }
    void newFavoritePlace() override { log.add("places new favourite"); }
    void undoLastTeleport() override { log.add("places undo teleport"); }
    // The counts follow the vectors, so a test adds a house by filling `houses`. For
    // neighbourhoods there is only a number to set.
    u32 numHousesOwnedByPilot() override { return static_cast<u32>(houses.size()); }
    u32 numFunZonesOwnedByPilot() override { return static_cast<u32>(funZones.size()); }
    u32 numNeighborhoodREOwnedByPilot() override { return neighbourhoods; }
    // Null from the end of the list on. The pointer leads into the vector, so adding houses
    // afterwards can invalidate it.
    const PlaceInformation* nthHousePlaceInformation(u32 i) override { return i < houses.size() ? &houses[i] : nullptr; }
    const PlaceInformation* nthFunZonePlaceInformation(u32 i) override
    {
        return i < funZones.size() ? &funZones[i] : nullptr;
    }
    std::vector<PlaceInformation> houses;
    std::vector<PlaceInformation> funZones;
    u32 neighbourhoods = 0;
    std::vector<PixPlacesFavoritePlacesUser*> users;
    GuiCommandLog& log;
};

// Logs membership changes without applying them: isMember stays false even after addMember. A test
// controls readiness and the group ids through the fields.
struct RecordingGroups final : PixAvCustGroups
{
    explicit RecordingGroups(GuiCommandLog& l) : log(l) {}
    bool ready() override { return isReady; }
    bool isMember(int, u64) override { return false; }
    void addMember(int type, u64 doid) override { log.add("group " + std::to_string(type) + " add " + std::to_string(doid)); }
    void removeMember(int type, u64 doid) override
    {
        log.add("group " + std::to_string(type) + " remove " + std::to_string(doid));
    }
    PixGroup* group(int) override { return nullptr; }
    // The range check protects the two-element array: with ids {5, 9}, type 1 gives 9, while types
    // 2 and -1 give 0.
    u64 groupId(int type) override { return type >= 0 && type < 2 ? ids[type] : 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    bool isReady = true;
    // Of the ignores (0) and the buddies (1).
    u64 ids[2] = {0, 0};
    GuiCommandLog& log;
};

// Only startCall writes to the log. The preference setters just store their value, so a test
// checks those through the fields or the getters.
struct RecordingCalls final : PixCallManager
{
    explicit RecordingCalls(GuiCommandLog& l) : log(l) {}
    bool newUserCallAllowed() override { return allowed; }
    // Reports success whatever `allowed` says; that field only feeds newUserCallAllowed.
    int startCall(u32 count, u64* invitees, StringId& details, bool onlyCreator, bool leave, PixCallUser* user,
                  const WChar* name) override
    {
        std::string line = "call start " + std::to_string(count) + " [";
        // The comma goes before each entry but the first, so 11 and 12 give "[11,12]". A count of
        // 0 gives "[]" and leaves `invitees` unread.
        for (u32 i = 0; i < count; ++i)
            line += (i ? "," : "") + std::to_string(invitees[i]);
        // The two flags are printed as digits without a space: onlyCreator true and leave false
        // give "10". The user shows only as present or absent.
        line += "] " + GuiCommandLog::text(details) + " " + std::to_string(onlyCreator) + std::to_string(leave) +
                (user ? " user " : " nouser ") + GuiCommandLog::text(name);
        log.add(line);
        return CallStartOk;
    }
    u32 numNonZoneCalls() override { return 0; }
    void addPersonToCall(u64, u64, StringId&) override {}
    void removePersonFromCall(u64, u64) override {}
    bool onUserEnteredMessage(u64, const WChar*) override { return false; }
    void systemMessage(u64, const WChar*) override {}
    void endCall(u64, bool) override {}
    const WChar* callDescription(u64) override { return nullptr; }
    u64 callOwner(u64) override { return 0; }
    u64 nthCallIdentifier(u32) override { return 0; }
    CallClientNotifyId addCallClientNotify(PixCallClientNotify*) override { return CallClientNotifyId{}; }
    void removeCallClientNotify(CallClientNotifyId) override {}
    void setPilotChatColor(u32 colour) override { chatColor = colour; }
    void setDisplayCallIndicator(bool on) override { indicator = on; }
    bool displayCallIndicator() override { return indicator; }
    void setAutoAcceptPref(int value) override { autoAccept = value; }
    int autoAcceptPref() override { return autoAccept; }
    void setProfanityFilterPref(bool on) override { profanityFilter = on; }
    bool profanityFilterPref() override { return profanityFilter; }
    bool allowed = true;
    bool indicator = false;
    u32 chatColor = 0xffffffffu;
    int autoAccept = 0;
    bool profanityFilter = false;
    GuiCommandLog& log;
};

// Immediate and data-driven messages are logged. A delayed message leaves no trace.
struct RecordingSysMesgs final : TextSysMesgSender
{
    explicit RecordingSysMesgs(GuiCommandLog& l) : log(l) {}
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        log.add("sysmesg " + std::to_string(target) + " " + std::to_string(type) + " " + GuiCommandLog::text(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64 initiator,
                               int type) override
    {
        // The line cannot show which message was meant, so the handle is kept here; the n-th
        // handle belongs to the n-th "data-driven" line. The formatter is ignored.
        dataDriven.push_back(handle);
        log.add("sysmesg data-driven " + std::to_string(target) + " " + std::to_string(initiator) + " " +
                std::to_string(type));
    }
    std::vector<_dataDrivenSysMesgHandle*> dataDriven;
    GuiCommandLog& log;
};

// Keeps state as well as logging it, so the handler reads back what it set. A line is written even
// when the value does not change.
struct RecordingSatCam final : PixSatCam
{
    explicit RecordingSatCam(GuiCommandLog& l) : log(l) {}
    bool active() override { return isActive; }
    void setActive(bool a) override
    {
        isActive = a;
        log.add(std::string("satcam active ") + (a ? "1" : "0"));
    }
    double zoom() override { return zoomValue; }
    void setZoom(double z) override
    {
        zoomValue = z;
        // std::to_string prints six decimals, so a zoom of 0.5 is logged as "satcam zoom
        // 0.500000".
        log.add("satcam zoom " + std::to_string(z));
    }
    // There is one slot, so a second listener replaces the first.
    void addSatCamNotify(PixSatCamNotify* n) override { notify = n; }
    void removeSatCamNotify(PixSatCamNotify* n) override
    {
        // Clears the slot only for its current holder, so a replaced listener that signs off late
        // does not remove its successor.
        if (notify == n)
            notify = nullptr;
    }
    PixSatCamNotify* notify = nullptr;
    bool isActive = false;
    double zoomValue = 0.0;
    GuiCommandLog& log;
};

struct RecordingVoiceControl final : PixVoiceControl
{
    explicit RecordingVoiceControl(GuiCommandLog& l) : log(l) {}
    void init(PoxSpeexVoiceSender*, PixVoiceControlListener*) override {}
    void addTarget(PoxSpeexVoiceSender*, PixVoiceControlListener*) override {}
    void removeTarget(PixVoiceControlListener*) override {}
    void setTalkReleased(bool r) override
    {
        released = r;
        // The line tells whether the pilot talks, the reverse of the argument: released true is
        // logged as "voice talk 0".
        log.add(std::string("voice talk ") + (r ? "0" : "1"));
    }
    bool talkReleased() override { return released; }
    void setVoiceFocus(bool) override {}
    void setVoiceDouble(double) override {}
    void setHandsFree(bool) override {}
    void selectTarget(PixVoiceControlListener*) override {}
    void selectDefaultTarget() override {}
    void clipCheck() override {}
    bool hasOtherTarget() override { return false; }
    bool checkVoiceUse() override { return true; }
    // Starts as released, so the pilot is not talking until the handler says so.
    bool released = true;
    GuiCommandLog& log;
};

struct RecordingAnnotations final : PixAvAnnotClient
{
    explicit RecordingAnnotations(GuiCommandLog& l) : log(l) {}
    void addAnnotation(u64 doid) override { log.add("annotation add " + std::to_string(doid)); }
    void editOrViewAnnotation(u64 doid) override { log.add("annotation edit " + std::to_string(doid)); }
    GuiCommandLog& log;
};

// Logs the menu actions applied to owned items; the other item operations are ignored.
struct RecordingInventoryAggregator final : PixOrganizerInventoryAggregator
{
    explicit RecordingInventoryAggregator(GuiCommandLog& l) : log(l) {}
    int applyActivePobMenuAction(u64 poid, const StringId& verb) override
    {
        log.add("item " + std::to_string(poid) + " " + GuiCommandLog::text(verb));
        // A test sets `result` beforehand to choose what the handler gets back; it does not depend
        // on the item or the verb.
        return result;
    }
    PoXmlDocument* inventoryAsXml(u64, int) override { return nullptr; }
    void handleGive(u64) override {}
    void handleTrade(u64) override {}
    void handleAuction(u64) override {}
    void handleReturn(u64) override {}
    void handleAbout(u64) override {}
    void notifyActivatablePobChanged(PiPob*) override {}
    void updateMenuItems() override {}
    int result = 0;
    GuiCommandLog& log;
};

struct RecordingOrganizer final : PixOrganizer
{
    explicit RecordingOrganizer(GuiCommandLog& l) : log(l) {}
    PixOrganizerFolder* folder(int kind) override
    {
        // The check keeps an out-of-range kind from reading past the array; such a kind gets null,
        // like a folder that has not been set.
        return kind >= 0 && kind < OrganizerFolderTypeCount ? folders[kind] : nullptr;
    }
    PixOrganizerWindow* window() override { return nullptr; }
    void addUser(PixOrganizerUser*) override {}
    void removeUser(PixOrganizerUser*) override {}
    void showWindow(int kind) override { log.add("organizer folder " + std::to_string(kind)); }
    PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator*) override { return nullptr; }
    bool isReadyFor(u64) override { return true; }
    int shownCategory() override { return 4; }
    PixAvCustResource* folderResource() override { return nullptr; }
    // The root folders by kind (none by default).
    PixOrganizerFolder* folders[OrganizerFolderTypeCount] = {};
    GuiCommandLog& log;
};

// Overrides only the direct one-shot call and leaves the rest to NullSoundManager3.
struct RecordingOneShotSounds final : NullSoundManager3
{
    explicit RecordingOneShotSounds(GuiCommandLog& l) : log(l) {}
    void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
    {
        // Only name and volume are logged, the volume with six decimals (1.0 as "1.000000"); the
        // other three arguments are dropped.
        log.add("sound " + GuiCommandLog::text(name) + " " + std::to_string(volume));
    }
    GuiCommandLog& log;
};

// Stores the chosen view so that avatarView returns it, which lets toggling code be tested over
// several steps.
struct RecordingViewControls final : PixAvatarViewControls
{
    explicit RecordingViewControls(GuiCommandLog& l) : log(l) {}
    void setAvatarView(u32 v) override
    {
        view = v;
        log.add("avatar view " + std::to_string(v));
    }
    u32 avatarView() override { return view; }
    void setAvatarViewObject(PixAvatarViewObject*) override {}
    bool cameraFollows() override { return true; }
    u32 view = AvatarViewStandard;
    GuiCommandLog& log;
};

// The pilot with its camera-view component.
struct RecordingPilot final : PiWobAvatar
{
    // The camera gets the same log as the pilot, so view changes and pilot switches appear in one
    // sequence.
    explicit RecordingPilot(GuiCommandLog& l) : log(l), camera(l) {}
    // A fixed id; other avatars in a test need different ones to be told apart from the pilot.
    u64 doid() override { return 1000; }
    void* getInterface(const StringId& name, int) override
    {
        // The cast to the interface must come before the conversion to void*, because a caller
        // that turns the void* back into PixAvatarViewControls needs the address of exactly that
        // base. Other interface names get null, and the second argument is ignored.
        return name == InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)) ? static_cast<PixAvatarViewControls*>(&camera)
                                                                                     : nullptr;
    }
    void setForcefield(bool on) override
    {
        field = on;
        log.add(std::string("pilot forcefield ") + (on ? "1" : "0"));
    }
    bool forcefield() override { return field; }
    void setAutoChatGroup(bool on) override
    {
        chatGroup = on;
        log.add(std::string("pilot autoChatGroup ") + (on ? "1" : "0"));
    }
    bool autoChatGroup() override { return chatGroup; }
    // The two switches start out differently, forcefield off and chat group on, so the first
    // toggle of each logs "1" for the former and "0" for the latter.
    bool field = false;
    bool chatGroup = true;
    GuiCommandLog& log;
    RecordingViewControls camera;
};

// The GUI manager's own faces the handler drives.
struct RecordingGuiManTargets final : PixGuiManAvatarChoice,
                                      PixGuiManPageWindows,
                                      PixGuiManCurrentPlace,
                                      PixGuiManChatHistory,
                                      PixGuiManMenuMarks,
                                      PixGuiManFlashResponder
{
    explicit RecordingGuiManTargets(GuiCommandLog& l) : log(l) {}
    void openSelectAvatarDialog(int item) override { log.add("dialog " + std::to_string(item)); }
    void makeIgnoreQuery(u64 doid, const WChar* name) override
    {
        log.add("ignore query " + std::to_string(doid) + " " + GuiCommandLog::text(name));
    }
    void closeSelectAvatarDialog() override { log.add("dialog close"); }
    StringId takeChosenName() override
    {
        // Taking the name also empties it, so a second call without a new choice returns a default
        // StringId.
        StringId n = chosenName;
        chosenName = StringId();
        return n;
    }
    // Only the request is logged; no open state is kept for this window or the shortcut bar.
    void setFunFinderOpen(bool open) override { log.add(std::string("funFinder ") + (open ? "1" : "0")); }
    void setShortcutBarOpen(bool open) override { log.add(std::string("shortcutBar ") + (open ? "1" : "0")); }
    bool changeMeWindowOpen() override { return changeMeOpen; }
    // Does not flip `changeMeOpen`; a test sets that field itself when the window should count as
    // open.
    void toggleChangeMeWindow() override { log.add("changeMe toggle"); }
    void openEmotionsWindow() override { log.add("emotions open"); }
    void openModerationHistory(u64 doid) override { log.add("moderation " + std::to_string(doid)); }
    void showPlaceInformation(bool show) override { log.add(std::string("place info ") + (show ? "1" : "0")); }
    void leavePlace() override { log.add("place leave"); }
    // Having choices is what counts as a place: a label with an empty `placeChoices` still answers
    // false.
    bool offersPlace() override { return !placeChoices.empty(); }
    // Points into `placeLabel`, so the text is valid only until a test changes the label.
    const WChar* placeText() override { return placeLabel.c_str(); }
    void fillPlaceMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId) override
    {
        log.add("place fill");
        // The parent menu and the entry id are kept for the test to inspect; neither goes into the
        // log.
        placeParent = parent;
        placeEntry = entryId;
        // Choices are added in list order, and the c_str() pointers lead into `placeChoices`.
        for (const std::u16string& choice : placeChoices)
            menu->addChoice(choice.c_str());
    }
    int chatHistoryWindowId() override { return historyId; }
    void showChatHistory() override
    {
        // The id is 7 while the history is shown and -1 otherwise, so code that asks
        // chatHistoryWindowId sees the effect of the last show or hide.
        historyId = 7;
        log.add("chat history show");
    }
    void hideChatHistory() override
    {
        historyId = -1;
        log.add("chat history hide");
    }
    // Refreshing marks leaves just a line, which lets a test check that it came after the state
    // change it should reflect.
    void refreshChatHistoryMarks() override { log.add("marks chat history"); }
    void refreshViewMarks() override { log.add("marks view"); }
    void onFlashSystemMessageAnswer(const StringId& tag, const StringId& button) override
    {
        log.add("flash answer " + GuiCommandLog::text(tag) + " " + GuiCommandLog::text(button));
    }
    StringId chosenName;
    // The place the pilot is in: its label and choices (none: no place).
    std::u16string placeLabel;
    PixGuiMenu* placeParent = nullptr;
    u32 placeEntry = 0;
    std::vector<std::u16string> placeChoices;
    bool changeMeOpen = false;
    int historyId = -1;
    GuiCommandLog& log;
};
