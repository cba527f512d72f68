#include "GuiMan/GuiManGuiCommands.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "CallClient/PixCallManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Settings/ClientPreferencesManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"GuiMan");

_dataDrivenSprintfHandle* MaxImText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"System Message: Sorry, you have the maximum number of IM windows open. You will need to close one of "
        u"these windows to send or receive another IM.",
        u"");
    return text;
}

[[maybe_unused]] const bool sTextsRegistered = MaxImText() != nullptr;

// From outside the client nothing may switch on the user's microphone: the talk command, and the
// preferences that keep the microphone open.
constexpr const WChar* kMicrophonePreferences[] = {u"VoiceHandsFree", u"VoiceToggle"};

// Commands that open a page by its URL tag: action, tag, window (null: a new browser window),
// whether the "av" doid goes into the URL.
struct UrlCommand
{
    const WChar* action;
    const WChar* tag;
    const WChar* window;
    bool withDoid;
};

constexpr UrlCommand kUrlCommands[] = {
    {u"zamtaCentral", u"ZamtaCentralUrl", u"Zamta_Central", false},
    {u"happeningNow", u"HappeningNowUrl", u"Zamta_Happening_Now", false},
    {u"map", u"MapUrl", u"Zamta_Map", false},
    {u"shop", u"CatalogUrl", u"Zamta_Catalog", false},
    {u"help", u"HelpTopicsUrl", u"Zamta_Help", false},
    {u"clubs", u"ClubDirectory", u"Zamta_Clubs", false},
    {u"conversations", u"Conversations", u"Zamta_Happening_Now", false},
    {u"activities", u"FindActivitiesUrl", u"Zamta_Activities", false},
    {u"places", u"FindAPlaceUrl", u"Zamta_Places", false},
    {u"auctions", u"AuctionsUrl", u"Zamta_Auctions", false},
    {u"profile", u"ProfilesViewUrl", u"Zamta_People", true},
    {u"leaveMessage", u"LeaveAMessage", nullptr, true},
};

// Commands of the table whose services this client does not have yet.
constexpr const WChar* kNotAvailable[] = {
    u"funFinder",  u"shortcutBar",  u"email",          u"summon",          u"gotoAvatar",    u"addBuddy",
    u"removeBuddy", u"addIgnore",   u"removeIgnore",   u"emotions",        u"chatHistory",   u"forcefield",
    u"autoChatGroup", u"voiceTalk", u"changeMe",       u"setView",         u"organizer",     u"thisPlaceInfo",
    u"thisPlaceExit", u"restoreLastWindow", u"activePobAction", u"moderate", u"addavannot", u"editviewavannot",
};

bool Is(std::u16string_view a, const WChar* b) { return a == std::u16string_view(b); }

class GuiManGuiCommands final : public PoxGuiManGuiCommands, private PixGuiManActionFacilitator
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixGuiManActionFacilitator* actionFacilitator() override { return this; }

protected:
    void startOperating() override
    {
        if (environment_ != nullptr && GetGuiManActionFacilitator(environment_) == nullptr)
            SetGuiManActionFacilitator(environment_, this);
    }
    void stopOperating() override
    {
        if (environment_ != nullptr && GetGuiManActionFacilitator(environment_) == this)
            SetGuiManActionFacilitator(environment_, nullptr);
    }
    void clearConfiguredState() override { environment_ = nullptr; }

private:
    void performQuery(const PoxHttpQuery* query) override { performQueryFrom(query, GuiCommandOriginClient); }
    void performQueryFrom(const PoxHttpQuery* query, const WChar* origin) override;

    PixOutZamtaWindowSpawner* spawner()
    {
        return static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
    }
    void requestBrowserFocus()
    {
        if (auto* transitions = static_cast<PixOutZamtaTransitionManager*>(
                environment_->variable(OutZamtaTransitionManagerEnvName)))
            transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    }

    void launchUrlWithTargetName(const WChar* url, const WChar* window)
    {
        PixOutZamtaWindowSpawner* windows = spawner();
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
        requestBrowserFocus();
    }

    void launchUrlTag(const WChar* tag, const WChar* window, u64 doid)
    {
        StringId url;
        if (tag != nullptr)
            url = doid != 0 ? GenerateUrlWithDoid(tag, doid) : GenerateGenericUrl(tag);
        launchUrlWithTargetName(url.isNull() ? nullptr : url.chars(), window);
    }

    void startInstantMessage(const PoxHttpQuery& query)
    {
        PixCallManager* calls = GetCallManager(environment_);
        if (calls == nullptr)
            return;
        u64 doids[GuiManMaxCallees] = {};
        u32 count = GuiManMaxCallees;
        if (!query.multiNumericValues(u"av", doids, &count))
            count = 0;
        if (count > 0) {
            StringId details(query.value(u"factDetails"));
            calls->startCall(count, doids, details, false, true, nullptr, nullptr);
            return;
        }
        if (calls->newUserCallAllowed()) {
            ZLOG(sLog, 3, u"handleGuiCommand im: the avatar picker is not available\n");
            return;
        }
        if (PixSysMesgSender* sender = GetSysMesgSender(environment_)) {
            WChar text[256] = {};
            DataDrivenSnprintfU(text, 256, MaxImText(), PoxHttpQuery());
            sender->sendSysMesg(0, 0, text);
        }
    }

    PixEnvironment* environment_ = nullptr;
};

void GuiManGuiCommands::performQueryFrom(const PoxHttpQuery* query, const WChar* origin)
{
    if (query == nullptr || environment_ == nullptr)
        return;
    FidInnerScope scope(this);
    const WChar* actionText = query->value(u"action");
    const std::u16string_view action = actionText != nullptr ? actionText : u"";
    u64 doid = 0;
    if (!query->numericValue(u"av", &doid))
        doid = 0;
    ZLOG(sLog, 5, u"handleGuiCommand called action:%s querystring:%s\n", actionText != nullptr ? actionText : u"",
         query->queryString());
    if (!GuiManGuiCommandAllowedFrom(actionText, query->value(u"pref"), origin)) {
        ZLOG(sLog, 2, u"handleGuiCommand: action '%s' from %s refused\n", actionText != nullptr ? actionText : u"",
             origin != nullptr ? origin : u"");
        return;
    }

    if (Is(action, u"browse")) {
        const WChar* url = query->value(u"url");
        if (url == nullptr) {
            launchUrlWithTargetName(nullptr, nullptr);
            return;
        }
        const size_t length = std::u16string_view(url).size();
        std::u16string decoded(length + 1, u'\0');
        const size_t n = UrlDecode(decoded.data(), length + 1, url, length);
        decoded.resize(n < length + 1 ? n : length);
        launchUrlWithTargetName(decoded.c_str(), nullptr);
        return;
    }
    if (Is(action, u"Url")) {
        launchUrlTag(query->value(u"url"), u"Zamta_Central", 0);
        return;
    }
    if (Is(action, u"outZamtaWindow")) {
        const WChar* tag = query->value(u"urlTag");
        const WChar* target = query->value(u"targetName");
        if (tag == nullptr || *tag == 0 || target == nullptr || *target == 0) {
            ZLOG(sLog, 3,
                 u"Gui command GuiActionOutZamtaWindow called with empty or NULL arguments for urlTag or "
                 u"targetName.\n");
            return;
        }
        launchUrlTag(tag, target, 0);
        return;
    }
    if (Is(action, u"helptopic")) {
        u64 topic = 0;
        if (query->numericValue(u"topic", &topic)) {
            const StringId url = GenerateUrlWithDoid(u"HelpForTopic", topic);
            launchUrlWithTargetName(url.isNull() ? nullptr : url.chars(), u"Zamta_Help");
        } else {
            launchUrlTag(u"HelpTopicsUrl", u"Zamta_Help", 0);
        }
        return;
    }
    if (Is(action, u"setpreference")) {
        const WChar* pref = query->value(u"pref");
        const WChar* value = query->value(u"value");
        PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_);
        if (pref != nullptr && value != nullptr && preferences != nullptr) {
            ZLOG(sLog, 5, u"handleGuiCommand settingPreference pref:%s value:%s\n", pref, value);
            preferences->setPreference(StringId(pref), StringId(value));
        }
        return;
    }
    if (Is(action, u"togglepreference")) {
        const WChar* pref = query->value(u"pref");
        PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_);
        if (pref != nullptr && preferences != nullptr)
            preferences->setIntegerPreference(StringId(pref), preferences->integerPreference(StringId(pref)) != 0 ? 0 : 1);
        return;
    }
    if (Is(action, u"guide")) {
        const StringId url = GenerateGenericUrl(u"quickstart");
        if (url.isNull()) {
            ZLOG(sLog, 2, u"tag=7d3890fb No URL could be found for quickstart guide\n");
            return;
        }
        if (PixOutZamtaWindowSpawner* windows = spawner())
            windows->createOrReuseOutZamtaWindow(u"Zamta_Quickguide2", url.chars(), false);
        return;
    }
    if (Is(action, u"messageBar")) {
        if (PixGuiManMessageManager* messages = GetGuiManMessageManager(environment_))
            messages->setMessageBarVisible(true);
        return;
    }
    if (Is(action, u"im")) {
        startInstantMessage(*query);
        return;
    }
    if (Is(action, u"communicator")) {
        if (PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_))
            preferences->setIntegerPreference(StringId(u"Communicator"), 1);
        return;
    }
    if (Is(action, u"helperHighlights")) {
        if (PixClientPreferencesManager* preferences = GetClientPreferencesManager(environment_)) {
            const StringId name(u"ShowTips");
            const bool value = query->boolValue(u"toggle") ? preferences->integerPreference(name) == 0 : true;
            preferences->setIntegerPreference(name, value ? 1 : 0);
        }
        return;
    }
    if (Is(action, u"flashresponse"))
        return;  // no Flash system message is pending here
    for (const UrlCommand& command : kUrlCommands) {
        if (Is(action, command.action)) {
            launchUrlTag(command.tag, command.window, command.withDoid ? doid : 0);
            return;
        }
    }
    for (const WChar* name : kNotAvailable) {
        if (Is(action, name)) {
            ZLOG(sLog, 3, u"handleGuiCommand: action '%s' is not available in this client\n", name);
            return;
        }
    }
    ZLOG(sLog, 2, u"tag=7cb16596 Invalid action '%s' passed to GuiManMenuSupport2::handleGuiCommand\n",
         actionText != nullptr ? actionText : u"");
}

} // namespace

PoxGuiManGuiCommands* NewGuiManGuiCommands()
{
    GuiManGuiCommands* commands = new GuiManGuiCommands();
    commands->setRunMode(RunModeFrozen);
    return commands;
}

bool GuiManGuiCommandAllowedFrom(const WChar* action, const WChar* pref, const WChar* origin)
{
    if (origin == nullptr || std::u16string_view(origin) != std::u16string_view(GuiCommandOriginOutside))
        return true;
    if (action == nullptr)
        return true;
    const std::u16string_view a(action);
    if (a == u"voiceTalk")
        return false;
    if ((a == u"setpreference" || a == u"togglepreference") && pref != nullptr)
        for (const WChar* name : kMicrophonePreferences)
            if (std::u16string_view(pref) == name)
                return false;
    return true;
}
