/*
 * Turns a GUI command, a query whose "action" value names it, into calls on managers looked up in
 * the environment and on helpers set on the object. Queries enter through performQueryFrom, which
 * applies the origin rule; dispatch then tries its own actions and hands the rest to
 * dispatchPeople and last to dispatchWorld. Their result says whether the action was recognised,
 * not whether it had an effect, so a known command with missing values ends quietly. Most page
 * commands go through GuiManLaunchUrlWithTargetName. The environment has to be set before the
 * object starts operating, because that is when it publishes itself there.
 */
#include "GuiMan/GuiManGuiCommands.h"

#include "AppApi/PixAvAnnotClient.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "AvCust/PixAvCustManager.h"
#include "CallClient/PixCallManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManCommandTargets.h"
#include "GuiMan/GuiManGuiCommandWords.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Pob/FidSafePtr.h"
#include "Settings/ClientPreferencesManager.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UiWin32/PixGuiManFlashHelper.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "Voice/PixVoiceControl.h"
#include "Zamta/InterfaceStringId.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZoneApi/PixSatCam.h"

#include <list>
#include <string>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// Avatar groups: 0 the ignores, 1 the buddies.
constexpr int kIgnoreGroup = 0;
constexpr int kBuddyGroup = 1;

// Menu rows whose select-avatar dialog a command opens when it names no avatar.
constexpr int kMenuItemEmail = 62;
constexpr int kMenuItemIgnoreSomeone = 65;
constexpr int kMenuItemNewIm = 74;
constexpr int kMenuItemAddBuddy = 77;

constexpr double kCameraSoundVolume = 0.35;

// The handle is a function-local static: the text is registered on the first call and later calls
// answer the same handle, whatever order start-up code runs in.
_dataDrivenSprintfHandle* MaxImText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"System Message: Sorry, you have the maximum number of IM windows open. You will need to close one of "
        u"these windows to send or receive another IM.",
        u"");
    return text;
}

_dataDrivenSprintfHandle* ListsNotReadyText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"System Message: Buddy/Ignore list not yet ready.", u"");
    return text;
}

// Calls both functions during start-up, so the texts are registered then and not when a message is
// first shown. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool sTextsRegistered = MaxImText() != nullptr && ListsNotReadyText() != nullptr;

// From outside the client nothing may switch on the user's microphone: the talk command, and the
// preferences that keep the microphone open.
constexpr const WChar* kMicrophonePreferences[] = {u"VoiceHandsFree", u"VoiceToggle"};

// Commands that open a page by its URL tag in a named window.
struct UrlCommand
{
    // The row holds the address of the word, not a copy, so the table does not depend on the word
    // having been interned first.
    const StringId* action;
    const WChar* tag;
    const WChar* window;
};

// Rows are compared in turn and the first match wins. These pages take no avatar: dispatch passes
// 0 as the id, which gives the generic URL for the tag.
const UrlCommand kFirstUrlCommands[] = {
    {&GuiActionZamtaCentral, u"ZamtaCentralUrl", GuiWindowZamtaCentral},
    {&GuiActionHappeningNow, u"HappeningNowUrl", GuiWindowZamtaHappeningNow},
    {&GuiActionMap, u"MapUrl", GuiWindowZamtaMap},
    {&GuiActionShop, u"CatalogUrl", GuiWindowZamtaCatalog},
    {&GuiActionHelp, u"HelpTopicsUrl", GuiWindowZamtaHelp},
};

const UrlCommand kSecondUrlCommands[] = {
    {&GuiActionClubs, u"ClubDirectory", GuiWindowZamtaClubs},
    {&GuiActionConversations, u"Conversations", GuiWindowZamtaHappeningNow},
    {&GuiActionActivities, u"FindActivitiesUrl", GuiWindowZamtaActivities},
    {&GuiActionPlaces, u"FindAPlaceUrl", GuiWindowZamtaPlaces},
    {&GuiActionAuctions, u"AuctionsUrl", GuiWindowZamtaAuctions},
};

// Camera views of "setView" that follow the pilot's avatar.
struct AvatarViewRow
{
    const StringId* id;
    AvatarView view;
};

// The standard view has to stay the first row: setView recognises it by its address, and only that
// row switches the satellite camera off.
const AvatarViewRow kAvatarViews[] = {
    {&GuiActionStandard, AvatarViewStandard},
    {&GuiActionBody, AvatarViewBodyMirror},
    {&GuiActionFace, AvatarViewFaceMirror},
    {&GuiActionFirstPerson, AvatarViewFirstPerson},
};

struct AerialView
{
    const StringId* id;
    double zoom;
};

const AerialView kAerialViews[] = {
    {&GuiActionAerialLow, 0.0},     {&GuiActionAerialMedium, 0.0045}, {&GuiActionAerialHigh, 0.009},
    {&GuiActionAerialSuper, 0.0135}, {&GuiActionAerialWorld, 1.0},
};

struct OrganizerFolder
{
    const StringId* name;
    int folder;
};

// The number is what showWindow is given. The order of the rows does not matter, but the numbers
// do: "gear" opens 0, "people" 1, "places" 3 and "wardrobe" 4.
const OrganizerFolder kOrganizerFolders[] = {
    {&GuiActionPeople, 1},
    {&GuiActionPlaces, 3},
    {&GuiActionGear, 0},
    {&GuiActionWardrobe, 4},
};

// A message waiting for its button. The responder is a plain pointer that is called when the
// answer arrives, so a responder has to call cancelPendingFlashResponses before it goes away.
struct PendingFlashResponse
{
    StringId id;
    PixGuiManFlashResponder* responder;
    StringId tag;
};

// The new value of a toggling command: the negation of the current one when "toggle" is true,
// else on.
bool ToggledValue(const PoxHttpQuery& query, bool current) { return query.boolValue(u"toggle") ? !current : true; }

// One object with two faces. The facilitator base is private, so holders of the commands object
// get that face from actionFacilitator, while other code finds it in the environment.
class GuiManGuiCommands final : public PoxGuiManGuiCommands, private PixGuiManActionFacilitator
{
public:
    // Set this before the object starts and leave it until it has stopped: startOperating
    // publishes the object in this environment and stopOperating withdraws it from the same field.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixGuiManActionFacilitator* actionFacilitator() override { return this; }
    void setPilotAvatar(PiWobAvatar* pilot) override { pilot_ = pilot; }
    void setAvatarChoice(PixGuiManAvatarChoice* choice) override { choice_ = choice; }
    void setPageWindows(PixGuiManPageWindows* windows) override { pages_ = windows; }
    void setCurrentPlace(PixGuiManCurrentPlace* place) override { place_ = place; }
    void setChatHistory(PixGuiManChatHistory* history) override { chatHistory_ = history; }
    void setMenuMarks(PixGuiManMenuMarks* marks) override { marks_ = marks; }
    void addPendingFlashResponse(const StringId& id, PixGuiManFlashResponder* responder, const StringId& tag) override
    {
        // Ids are not checked for duplicates. If one id is added twice, the first answer goes to
        // the older entry and the next answer to the newer one.
        pendingFlash_.push_back(PendingFlashResponse{id, responder, tag});
    }
    void cancelPendingFlashResponses(PixGuiManFlashResponder* responder) override
    {
        pendingFlash_.remove_if([responder](const PendingFlashResponse& p) { return p.responder == responder; });
    }

protected:
    void startOperating() override
    {
        // The first facilitator published keeps its place; a second commands object starts without
        // replacing it.
        if (environment_ != nullptr && GetGuiManActionFacilitator(environment_) == nullptr)
            SetGuiManActionFacilitator(environment_, this);
    }
    void stopOperating() override
    {
        // Withdraws only its own entry, so stopping an object that was never published leaves the
        // other facilitator in place.
        if (environment_ != nullptr && GetGuiManActionFacilitator(environment_) == this)
            SetGuiManActionFacilitator(environment_, nullptr);
        // Waiting responders are dropped without being told; an answer that comes later finds no
        // entry and is ignored.
        pendingFlash_.clear();
        voice_ = nullptr;
    }
    void clearConfiguredState() override
    {
        // Undoes the setters only. The pending answers and the voice control are gathered while
        // running and are cleared in stopOperating.
        environment_ = nullptr;
        pilot_ = nullptr;
        choice_ = nullptr;
        pages_ = nullptr;
        place_ = nullptr;
        chatHistory_ = nullptr;
        marks_ = nullptr;
    }

private:
    // Queries that come this way count as the client's own, so the limits on outside commands do
    // not apply. Code that passes on a command from elsewhere has to use performQueryFrom with the
    // real origin.
    void performQuery(const PoxHttpQuery* query) override { performQueryFrom(query, GuiCommandOriginClient); }
    void performQueryFrom(const PoxHttpQuery* query, const WChar* origin) override;
    bool dispatch(const StringId& action, const PoxHttpQuery& query, u64 doid);
    bool dispatchPeople(const StringId& action, const PoxHttpQuery& query, u64 doid);
    bool dispatchWorld(const StringId& action, const PoxHttpQuery& query, u64 doid);

    // The cast is unchecked: T has to be the type that is published under this name. The
    // environment is not tested either, which holds because performQueryFrom turns queries away
    // while it is null.
    template <typename T>
    T* variable(const StringId& name)
    {
        return static_cast<T*>(environment_->variable(name));
    }
    void launchUrlWithTargetName(const WChar* url, const WChar* window)
    {
        GuiManLaunchUrlWithTargetName(environment_, url, window);
    }

    // A doid of 0 means no avatar and gives the generic URL; another value is built into the URL.
    // When no URL results, null is passed on, and for a named window the launch function logs that
    // and opens nothing.
    void launchUrlTag(const WChar* tag, const WChar* window, u64 doid)
    {
        StringId url;
        if (tag != nullptr)
            url = doid != 0 ? GenerateUrlWithDoid(tag, doid) : GenerateGenericUrl(tag);
        launchUrlWithTargetName(url.isNull() ? nullptr : url.chars(), window);
    }

    void sendSystemMessage(_dataDrivenSprintfHandle* text)
    {
        if (PixSysMesgSender* sender = GetSysMesgSender(environment_)) {
            // Room for 255 characters and the terminator. The two texts take no arguments, so an
            // empty query is enough to format them.
            WChar message[256] = {};
            DataDrivenSnprintfU(message, 256, text, PoxHttpQuery());
            sender->sendSysMesg(0, 0, message);
        }
    }

    void openSelectAvatarDialog(int menuItem)
    {
        if (choice_ != nullptr)
            choice_->openSelectAvatarDialog(menuItem);
    }

    void startInstantMessage(const PoxHttpQuery& query)
    {
        PixCallManager* calls = GetCallManager(environment_);
        if (calls == nullptr)
            return;
        u64 doids[GuiManMaxCallees] = {};
        // The count goes in as the capacity of the array and comes back as the number of ids read.
        // It is reset to 0 on failure, so it can be relied on below.
        u32 count = GuiManMaxCallees;
        if (!query.multiNumericValues(u"av", doids, &count))
            count = 0;
        if (count > 0) {
            const WChar* factDetails = query.value(u"factDetails");
            StringId details = factDetails != nullptr ? StringId(factDetails) : StringId();
            // The name belongs to a choice made in the select-avatar dialog. It is null when there
            // is no such name, and the call then starts without one.
            const StringId name = choice_ != nullptr ? choice_->takeChosenName() : StringId();
            calls->startCall(count, doids, details, false, true, nullptr, name.isNull() ? nullptr : name.chars());
            return;
        }
        // Asked before the dialog opens, so a user who has no room for another window gets the
        // message at once and does not pick an avatar in vain.
        if (calls->newUserCallAllowed())
            openSelectAvatarDialog(kMenuItemNewIm);
        else
            sendSystemMessage(MaxImText());
    }

    void startEmail(const PoxHttpQuery& query)
    {
        u64 doids[GuiManMaxEmails] = {};
        u32 count = GuiManMaxEmails;
        if (!query.multiNumericValues(u"av", doids, &count))
            count = 0;
        if (count == 0) {
            openSelectAvatarDialog(kMenuItemEmail);
            return;
        }
        u64 originCode = 0;
        if (!query.numericValue(u"originCode", &originCode))
            originCode = 0;
        std::u16string list;
        // Builds a list with a comma after each id: 12 and 345 give "12,345,". An entry that would
        // bring the list to GuiManEmailListSize ends the loop, so ids are left out whole and never
        // cut. The longest 64-bit id has 20 digits, so an entry with its comma and terminator fits
        // in 32 characters.
        for (u32 i = 0; i < count; ++i) {
            WChar entry[32];
            const int n = SnprintfU(entry, 32, u"%llu,", static_cast<unsigned long long>(doids[i]));
            if (n <= 0 || list.size() + static_cast<size_t>(n) >= GuiManEmailListSize)
                break;
            list.append(entry, static_cast<size_t>(n));
        }
        StringId url;
        DefaultUrlGenerator()->urlGenerate()->getUrl(&url, u"EmailVariableUrl", list.c_str(),
                                                     static_cast<unsigned long long>(originCode));
        launchUrlWithTargetName(url.isNull() ? nullptr : url.chars(), GuiWindowZamtaEmail);
    }

    void setView(const PoxHttpQuery& query)
    {
        const StringId view(query.value(u"viewId") != nullptr ? query.value(u"viewId") : u"");
        auto* satCam = variable<PixSatCam>(SatCamEnvName);
        for (const AvatarViewRow& v : kAvatarViews) {
            if (view != *v.id)
                continue;
            // Compares addresses, not ids: only the first row leaves the satellite view. The body,
            // face and first-person views do not touch the satellite camera.
            if (&v == &kAvatarViews[0] && satCam != nullptr && satCam->active())
                satCam->setActive(false);
            if (PixAvatarViewControls* camera = cameraView())
                FidGuardedCall(this, [&] { camera->setAvatarView(v.view); });
            // Played for each avatar view that matches, even when the pilot has no camera
            // controls. The aerial views below play nothing here.
            if (PixSoundManager3* sounds = GetSoundManager3(environment_))
                sounds->playOneShotDirect(StringId(u"guiman/camera_pov.ogg"), kCameraSoundVolume, 0.0, 0.0, 0);
        }
        // An aerial view needs the satellite camera and is skipped without it. For example,
        // "aerialHigh" switches the camera on and sets its zoom to 0.009.
        for (const AerialView& v : kAerialViews) {
            if (view == *v.id && satCam != nullptr) {
                satCam->setActive(true);
                satCam->setZoom(v.zoom);
            }
        }
        // Runs for unknown views too, so the menu marks are brought up to date whatever was asked.
        if (marks_ != nullptr)
            marks_->refreshViewMarks();
    }

    // Answers null when the pilot's domain has ended or the avatar offers no such interface, so
    // callers have to test it. The interface is asked for by the type's own id, and the cast
    // relies on the avatar answering with that type.
    PixAvatarViewControls* cameraView()
    {
        PiWobAvatar* pilot = pilot_.get();
        if (pilot == nullptr)
            return nullptr;
        return static_cast<PixAvatarViewControls*>(
            pilot->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0));
    }

    void answerFlashResponse(const PoxHttpQuery& query)
    {
        const WChar* id = query.value(u"id");
        if (id == nullptr)
            return;
        const StringId key(id);
        for (auto it = pendingFlash_.begin(); it != pendingFlash_.end(); ++it) {
            if (it->id != key)
                continue;
            // Copied and erased before the responder is called. The responder may add or cancel
            // pending answers during the call, which could leave the iterator pointing at a
            // removed entry; it also means one entry is answered once only.
            const PendingFlashResponse pending = *it;
            pendingFlash_.erase(it);
            const WChar* button = query.value(u"button");
            // A missing "button" reaches the responder as a null id, so the responder has to be
            // ready for an answer that names no button.
            if (pending.responder != nullptr)
                pending.responder->onFlashSystemMessageAnswer(pending.tag, button != nullptr ? StringId(button) : StringId());
            return;
        }
    }

    PixEnvironment* environment_ = nullptr;
    // Reads null once the avatar's domain ends.
    FidSafePtr<PiWobAvatar> pilot_;
    // This helper and the next four may stay null: each use tests the pointer and skips its part
    // of the command. Unlike the pilot they are plain pointers that do not turn null by
    // themselves, so the owner has to reset them before the helper goes away.
    PixGuiManAvatarChoice* choice_ = nullptr;
    PixGuiManPageWindows* pages_ = nullptr;
    PixGuiManCurrentPlace* place_ = nullptr;
    PixGuiManChatHistory* chatHistory_ = nullptr;
    PixGuiManMenuMarks* marks_ = nullptr;
    // Looked up by the first talk command and kept until the object stops.
    PixVoiceControl* voice_ = nullptr;
    std::list<PendingFlashResponse> pendingFlash_;
};

void GuiManGuiCommands::performQueryFrom(const PoxHttpQuery* query, const WChar* origin)
{
    if (query == nullptr || environment_ == nullptr)
        return;
    FidInnerScope scope(this);
    const WChar* actionText = query->value(u"action") != nullptr ? query->value(u"action") : u"";
    const StringId action(actionText);
    // From here on 0 stands for "no avatar named", whether "av" is missing or is no number. Each
    // command decides what that means: "addBuddy" opens a dialog, "profile" the generic page, and
    // "summon" does nothing.
    u64 doid = 0;
    if (!query->numericValue(u"av", &doid))
        doid = 0;
    const WChar* queryString = query->queryString() != nullptr ? query->queryString() : u"";
    // Only the logged copy is shortened; the command still works on the whole query. The copy is
    // needed because a cut view has no terminator, which the log format requires.
    const std::u16string logged(std::u16string_view(queryString).substr(0, GuiManLoggedQueryLength));
    ZLOG(sLog, 5, u"handleGuiCommand called action:%s querystring:%s\n", actionText, logged.c_str());
    // Comes before dispatch, so a refused command leaves a log line and no other trace.
    if (!GuiManGuiCommandAllowedFrom(actionText, query->value(u"pref"), origin)) {
        ZLOG(sLog, 2, u"handleGuiCommand: action '%s' from %s refused\n", actionText,
             origin != nullptr ? origin : u"");
        return;
    }
    if (!dispatch(action, *query, doid))
        ZLOG(sLog, 2, u"tag=7cb16596 Invalid action '%s' passed to GuiManMenuSupport2::handleGuiCommand\n", actionText);
}

bool GuiManGuiCommands::dispatch(const StringId& action, const PoxHttpQuery& query, u64 doid)
{
    static const StringId urlAction(u"Url");
    if (action == GuiActionBrowse) {
        const WChar* url = query.value(u"url");
        if (url == nullptr) {
            launchUrlWithTargetName(nullptr, nullptr);
            return true;
        }
        const size_t length = std::u16string_view(url).size();
        // Decoding does not lengthen the text, so its length plus a terminator is enough. "a%20b"
        // has 5 characters, gets room for 6 and is cut to the 3 of "a b". A result of 6 or more
        // falls back to 5, which keeps the size within the buffer.
        std::u16string decoded(length + 1, u'\0');
        const size_t n = UrlDecode(decoded.data(), length + 1, url, length);
        decoded.resize(n < length + 1 ? n : length);
        launchUrlWithTargetName(decoded.c_str(), nullptr);
        return true;
    }
    if (action == urlAction) {
        // Here "url" holds a tag for the URL generator, not an address as in "browse".
        launchUrlTag(query.value(u"url"), GuiWindowZamtaCentral, 0);
        return true;
    }
    if (action == GuiActionOutZamtaWindow) {
        const WChar* tag = query.value(u"urlTag");
        const WChar* target = query.value(u"targetName");
        // The action itself is known, so missing values still answer true; false would make the
        // caller log it as an invalid action.
        if (tag == nullptr || *tag == 0 || target == nullptr || *target == 0) {
            ZLOG(sLog, 3,
                 u"Gui command GuiActionOutZamtaWindow called with empty or NULL arguments for urlTag or "
                 u"targetName.\n");
            return true;
        }
        launchUrlTag(tag, target, 0);
        return true;
    }
    for (const UrlCommand& command : kFirstUrlCommands) {
        if (action == *command.action) {
            launchUrlTag(command.tag, command.window, 0);
            return true;
        }
    }
    if (action == GuiActionHelpTopic) {
        u64 topic = 0;
        // A topic of 0 is accepted and built into the URL; only a missing or non-numeric one falls
        // back to the list of topics.
        if (query.numericValue(u"topic", &topic)) {
            const StringId url = GenerateUrlWithDoid(u"HelpForTopic", topic);
            launchUrlWithTargetName(url.isNull() ? nullptr : url.chars(), GuiWindowZamtaHelp);
        } else {
            launchUrlTag(u"HelpTopicsUrl", GuiWindowZamtaHelp, 0);
        }
        return true;
    }
    if (action == GuiActionSetPreference) {
        const WChar* pref = query.value(u"pref");
        const WChar* value = query.value(u"value");
        PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_);
        // Both values are needed, and the value is stored as text. The rule about microphone
        // preferences has already been applied in performQueryFrom, so code that calls dispatch
        // directly would skip it.
        if (pref != nullptr && value != nullptr && preferences != nullptr) {
            ZLOG(sLog, 5, u"handleGuiCommand settingPreference pref:%s value:%s\n", pref, value);
            preferences->setPreference(StringId(pref), StringId(value));
        }
        return true;
    }
    if (action == GuiActionTogglePreference) {
        const WChar* pref = query.value(u"pref");
        PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_);
        // Any value other than 0 counts as on: 0 becomes 1, while 1 and 5 both become 0.
        if (pref != nullptr && preferences != nullptr)
            preferences->setIntegerPreference(StringId(pref), preferences->integerPreference(StringId(pref)) != 0 ? 0 : 1);
        return true;
    }
    for (const UrlCommand& command : kSecondUrlCommands) {
        if (action == *command.action) {
            launchUrlTag(command.tag, command.window, 0);
            return true;
        }
    }
    if (action == GuiActionGuide) {
        const StringId url = GenerateGenericUrl(u"quickstart");
        if (url.isNull()) {
            ZLOG(sLog, 2, u"tag=7d3890fb No URL could be found for quickstart guide\n");
            return true;
        }
        // Goes to the spawner directly and passes false as its last argument where
        // GuiManLaunchUrlWithTargetName passes true. No change of client state is requested
        // either.
        if (auto* windows = variable<PixOutZamtaWindowSpawner>(OutZamtaWindowSpawnerEnvName))
            windows->createOrReuseOutZamtaWindow(GuiWindowZamtaQuickguide, url.chars(), false);
        return true;
    }
    if (action == GuiActionProfile) {
        launchUrlTag(u"ProfilesViewUrl", GuiWindowZamtaPeople, doid);
        return true;
    }
    if (action == GuiActionMessageBar) {
        if (PixGuiManMessageManager* messages = GetGuiManMessageManager(environment_))
            messages->setMessageBarVisible(true);
        return true;
    }
    if (action == GuiActionFunFinder) {
        if (pages_ != nullptr)
            pages_->setFunFinderOpen(true);
        return true;
    }
    if (action == GuiActionShortcutBar) {
        if (pages_ != nullptr)
            pages_->setShortcutBarOpen(true);
        return true;
    }
    // The second function runs only when the first does not know the action, so an action handled
    // in both would be taken by dispatchPeople.
    return dispatchPeople(action, query, doid) || dispatchWorld(action, query, doid);
}

bool GuiManGuiCommands::dispatchPeople(const StringId& action, const PoxHttpQuery& query, u64 doid)
{
    if (action == GuiActionIm) {
        startInstantMessage(query);
        return true;
    }
    if (action == GuiActionEmail) {
        startEmail(query);
        return true;
    }
    if (action == GuiActionSummon || action == GuiActionGotoAvatar) {
        auto* places = variable<PixPlacesManager>(PlacesManagerEnvName);
        // There is no dialog to fall back on: without an avatar or a places manager the command
        // ends here, still as handled.
        if (doid != 0 && places != nullptr) {
            if (action == GuiActionSummon)
                places->summon(doid, StringId());
            else
                places->gotoDoid(doid);
        }
        return true;
    }
    if (action == GuiActionLeaveMessage) {
        // Without a window name the page goes to the browser spawner and does not reuse a named
        // window.
        launchUrlTag(u"LeaveAMessage", nullptr, doid);
        return true;
    }
    if (action == GuiActionAddBuddy) {
        // With no avatar named, the dialog opens even if the lists are not ready. Otherwise
        // GuiManReadyAvatarGroups tells the user when they are not, so nothing more is reported
        // here.
        if (doid == 0)
            openSelectAvatarDialog(kMenuItemAddBuddy);
        else if (PixAvCustGroups* groups = GuiManReadyAvatarGroups(environment_))
            groups->addMember(kBuddyGroup, doid);
        return true;
    }
    if (action == GuiActionRemoveBuddy || action == GuiActionRemoveIgnore) {
        if (PixAvCustGroups* groups = GuiManReadyAvatarGroups(environment_))
            groups->removeMember(action == GuiActionRemoveBuddy ? kBuddyGroup : kIgnoreGroup, doid);
        return true;
    }
    if (action == GuiActionAddIgnore) {
        const WChar* name = query.value(u"avName");
        // An ignore is not added here as a buddy is: makeIgnoreQuery gets the id and the name. An
        // avatar without "avName" therefore has no effect.
        if (doid == 0)
            openSelectAvatarDialog(kMenuItemIgnoreSomeone);
        else if (name != nullptr && choice_ != nullptr)
            choice_->makeIgnoreQuery(doid, name);
        return true;
    }
    if (action == GuiActionEmotions) {
        if (pages_ != nullptr)
            pages_->openEmotionsWindow();
        return true;
    }
    if (action == GuiActionCommunicator) {
        // Works through the preference alone: it writes 1 and calls no window.
        if (PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_))
            preferences->setIntegerPreference(StringId(u"Communicator"), 1);
        return true;
    }
    if (action == GuiActionChatHistory) {
        if (chatHistory_ != nullptr) {
            // A window id of -1 means the history is closed. With "toggle" an open window is
            // hidden and a closed one shown; without it showChatHistory is called in both cases,
            // also for a window that is already open.
            const bool shown = chatHistory_->chatHistoryWindowId() != -1;
            if (query.boolValue(u"toggle") && shown)
                chatHistory_->hideChatHistory();
            else if (!shown || !query.boolValue(u"toggle"))
                chatHistory_->showChatHistory();
        }
        if (marks_ != nullptr)
            marks_->refreshChatHistoryMarks();
        return true;
    }
    if (action == GuiActionHelperHighlights) {
        if (PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_)) {
            const StringId name(u"ShowTips");
            preferences->setIntegerPreference(name, ToggledValue(query, preferences->integerPreference(name) != 0) ? 1 : 0);
        }
        return true;
    }
    return false;
}

bool GuiManGuiCommands::dispatchWorld(const StringId& action, const PoxHttpQuery& query, u64 doid)
{
    if (action == GuiActionForcefield) {
        if (PiWobAvatar* pilot = pilot_.get())
            pilot->setForcefield(ToggledValue(query, pilot->forcefield()));
        return true;
    }
    if (action == GuiActionAutoChatGroup) {
        if (PiWobAvatar* pilot = pilot_.get())
            pilot->setAutoChatGroup(ToggledValue(query, pilot->autoChatGroup()));
        return true;
    }
    if (action == GuiActionVoiceTalk) {
        // A lookup that finds nothing is tried again at the next talk command, so a voice control
        // published later is still picked up.
        if (voice_ == nullptr)
            voice_ = GetVoiceControl(environment_);
        // The control stores the opposite of talking, so the value is negated on the way in and
        // out. With "toggle" and talk released, the current value is false, the new one true, and
        // setTalkReleased gets false: talking starts. Without "toggle" the command starts talking
        // whatever the state.
        if (voice_ != nullptr)
            voice_->setTalkReleased(!ToggledValue(query, !voice_->talkReleased()));
        return true;
    }
    if (action == GuiActionChangeMe) {
        // The window offers only a toggle, so it is called just when the window is closed; a
        // repeated command would otherwise close it again.
        if (pages_ != nullptr && !pages_->changeMeWindowOpen())
            pages_->toggleChangeMeWindow();
        return true;
    }
    if (action == GuiActionSetView) {
        setView(query);
        return true;
    }
    if (action == GuiActionOrganizer) {
        const StringId folder(query.value(u"folder") != nullptr ? query.value(u"folder") : u"");
        PixOrganizer* organizer = GetOrganizer(environment_);
        for (const OrganizerFolder& f : kOrganizerFolders)
            if (folder == *f.name && organizer != nullptr)
                organizer->showWindow(f.folder);
        return true;
    }
    if (action == GuiActionThisPlaceInfo || action == GuiActionThisPlaceExit) {
        if (place_ != nullptr) {
            if (action == GuiActionThisPlaceInfo)
                place_->showPlaceInformation(true);
            else
                place_->leavePlace();
        }
        return true;
    }
    if (action == GuiActionRestoreLastWindow) {
        if (PiGuiWindowManager* windows = GetGuiWindowManager(environment_))
            windows->activateLastMinimizedWindow();
        return true;
    }
    if (action == GuiActionActivePobAction) {
        const WChar* verb = query.value(u"verb");
        u64 poid = 0;
        auto* items = variable<PixOrganizerInventoryAggregator>(OrganizerInventoryAggregatorEnvName);
        // The order matters: numericValue fills poid before applyActivePobMenuAction uses it, and
        // the action runs only when all the earlier tests hold. A result other than 0 means the
        // action was not accepted and is logged.
        if (pilot_.get() != nullptr && verb != nullptr && query.numericValue(u"poid", &poid) && items != nullptr &&
            items->applyActivePobMenuAction(poid, StringId(verb)) != 0)
            ZLOG(sLog, 2, u"tag=59594b93 handleGuiCommand %s called for invalid poid/action combination: %llu/%s\n",
                 u"activePobAction", static_cast<unsigned long long>(poid), verb);
        return true;
    }
    if (action == GuiActionModerate) {
        // Reads "av" again instead of using doid, because doid is 0 both for a missing value and
        // for a given 0; here only a missing or non-numeric one is skipped.
        u64 avatar = 0;
        if (query.numericValue(u"av", &avatar) && pages_ != nullptr)
            pages_->openModerationHistory(avatar);
        return true;
    }
    if (action == GuiActionFlashResponse) {
        answerFlashResponse(query);
        return true;
    }
    if (action == GuiActionAddAvAnnot || action == GuiActionEditViewAvAnnot) {
        if (PixAvAnnotClient* annotations = GetAvAnnotClient(environment_)) {
            if (action == GuiActionAddAvAnnot)
                annotations->addAnnotation(doid);
            else
                annotations->editOrViewAnnotation(doid);
        }
        return true;
    }
    return false;
}

} // namespace

PoxGuiManGuiCommands* NewGuiManGuiCommands()
{
    // Handed out frozen and with no environment. Until setEnvironment is called, performQueryFrom
    // returns without doing anything, not even logging.
    GuiManGuiCommands* commands = new GuiManGuiCommands();
    commands->setRunMode(RunModeFrozen);
    return commands;
}

// The environment must not be null. With a window name a URL is required, and a null one returns
// early with a log line. Without a name the URL goes to the spawner as it is, even when null, as
// "browse" without "url" does.
void GuiManLaunchUrlWithTargetName(PixEnvironment* environment, const WChar* url, const WChar* window)
{
    auto* windows = static_cast<PixOutZamtaWindowSpawner*>(environment->variable(OutZamtaWindowSpawnerEnvName));
    if (window != nullptr) {
        if (url == nullptr) {
            ZLOG(sLog, 3,
                 u"GuiManMenuSupport2::launchUrlWithTargetName called with url == NULL and windowName = %s, "
                 u"can't do anything with that.\n",
                 window);
            return;
        }
        if (windows != nullptr)
            windows->createOrReuseOutZamtaWindow(window, url, true);
    } else if (windows != nullptr) {
        windows->spawnBrowser(url);
    }
    // Reached after both kinds of launch, also when there was no spawner to open anything; only
    // the early return above skips it.
    if (auto* transitions =
            static_cast<PixOutZamtaTransitionManager*>(environment->variable(OutZamtaTransitionManagerEnvName)))
        transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
}

// Answers the groups only when they are ready, so callers need to test just for null and must not
// report the failure again. Ask anew for each command: readiness is checked at the time of the
// call.
PixAvCustGroups* GuiManReadyAvatarGroups(PixEnvironment* environment)
{
    auto* groups = static_cast<PixAvCustGroups*>(environment->variable(AvCustGroupsEnvName));
    if (groups != nullptr && groups->ready())
        return groups;
    if (PixSysMesgSender* sender = GetSysMesgSender(environment)) {
        WChar message[256] = {};
        DataDrivenSnprintfU(message, 256, ListsNotReadyText(), PoxHttpQuery());
        sender->sendSysMesg(0, 0, message);
    }
    return nullptr;
}

bool GuiManGuiCommandAllowedFrom(const WChar* action, const WChar* pref, const WChar* origin)
{
    // Only the exact outside origin is limited; a null origin or another word passes. A new origin
    // that needs the same limits has to be added here.
    if (origin == nullptr || std::u16string_view(origin) != std::u16string_view(GuiCommandOriginOutside))
        return true;
    if (action == nullptr)
        return true;
    const std::u16string_view a(action);
    if (a == u"voiceTalk")
        return false;
    // The preference decides, not the value, so from outside these two cannot be switched off
    // either: "setpreference" with "VoiceToggle" is refused, with "ShowTips" allowed. A null name
    // passes because the handlers do nothing without one.
    if ((a == u"setpreference" || a == u"togglepreference") && pref != nullptr)
        for (const WChar* name : kMicrophonePreferences)
            if (std::u16string_view(pref) == name)
                return false;
    return true;
}
