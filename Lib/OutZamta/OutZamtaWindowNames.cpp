/*
 * Holds the fixed tables of window names, playlist content types and known suffixes, and the few
 * actions that go with them. The tables are compile-time constants handed out as bare pointers, so
 * callers neither free nor change them. The refusal message is registered once as a data-driven
 * text and filled in at the moment of sending. The moderation window is reached through the
 * environment: the spawner and transition manager are looked up, the address is built, and the
 * client state is requested before the window.
 */
#include "OutZamta/OutZamtaWindowNames.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PiUiManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"

#include <string_view>

namespace {

// A missing entry would still compile and leave a null pointer at the end, because the array size
// comes from the header's constant.
constexpr const WChar* kWindowNames[OutZamtaNumWindowNames] = {
    u"Zamta_Activities",    u"Zamta_ActivityFlagConfig", u"Zamta_Auctions",          u"Zamta_Banker",
    u"Zamta_Bulletin_Boards", u"Zamta_Catalog",          u"Zamta_ChangeMe",          u"Zamta_Clubs",
    u"Zamta_ChatHistory",   u"Zamta_Communicator",       u"Zamta_CompassWindow",     u"Zamta_Confirm_Purchase",
    u"Zamta_Email",         u"Zamta_Farp",               u"Zamta_Find_An_Avatar",    u"Zamta_GameKit",
    u"Zamta_Happening_Now", u"Zamta_Help",               u"Zamta_IM",                u"Zamta_Map",
    u"Zamta_Moderation_Tools", u"Zamta_My_Events",       u"Zamta_Organizer",         u"Zamta_PaintGunCounter",
    u"Zamta_People",        u"Zamta_Places",             u"Zamta_Who_Is_This",       u"Zamta_Quickguide2",
    u"Zamta_Return_It_Grid", u"Zamta_Shoutcast",         u"Zamta_Sign",              u"Zamta_speedGauge",
    u"Zamta_Story",         u"Zamta_SystemMessage",      u"Zamta_Central",           u"Zamta_ZamtaDoc",
    u"Zamta_Trade",         u"Zamta_VolumeSlidersWindow", u"Zamta_Zone",             u"Zamta_AvAnnot",
};

constexpr const WChar* kPlaylistTypes[2] = {u"audio/scpls", u"audio/x-scpls"};

// Kept apart from kWindowNames, and the two differ: Jobs and Login have no window name above, and
// Story has no suffix here.
constexpr const WChar* kKnownSuffixes[] = {
    u"Activities",  u"ActivityFlagConfig", u"Administer_Avatar", u"Auctions",       u"Banker",
    u"Bulletin_Boards", u"Catalog",        u"ChangeMe",          u"ChatHistory",    u"Check_Mail",
    u"Clubs",       u"Communicator",       u"CompassWindow",     u"Confirm_Purchase", u"Email",
    u"Farp",        u"Find_An_Avatar",     u"GameKit",           u"Happening_Now",  u"Help",
    u"IM",          u"Jobs",               u"Login",             u"Map",            u"Moderation_Tools",
    u"My_Events",   u"ORGANIZER",          u"People",            u"Personals",      u"Places",
    u"Return_It_Grid", u"Shoutcast",       u"StationInfo",       u"SystemMessage",  u"Trade",
    u"ZamtaDoc",    u"VendingMachine",     u"Who_Is_This",       u"Zone",
};
// The array takes its size from its entries, so this stops the build when one is added or dropped
// without the count.
static_assert(sizeof(kKnownSuffixes) / sizeof(kKnownSuffixes[0]) == 39);

_dataDrivenSprintfHandle* MaxBrowsersText()
{
    // The local static registers the text on the first call, whichever caller comes first, so
    // start-up order does not matter.
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"System Message: Sorry, there is a maximum of $numbrowsers browsers.", u"numbrowsers=%d");
    return text;
}

// Registered at program start, as every data-driven text.
[[maybe_unused]] const bool sTextRegistered = MaxBrowsersText() != nullptr;

// Supplies the number in the message; nothing here counts windows.
constexpr int kMaxWindowsAllowed = 10;

} // namespace

const WChar* const* OutZamtaWindowNames() { return kWindowNames; }

const WChar* const* OutZamtaPlaylistContentTypes() { return kPlaylistTypes; }

bool OutZamtaKnownSuffix(const WChar* text)
{
    if (text == nullptr)
        return false;
    // Comparing views checks length and content, so "Ma" does not match "Map".
    const std::u16string_view view(text);
    for (const WChar* suffix : kKnownSuffixes)
        if (view == suffix)
            return true;
    return false;
}

StringId OutZamtaFullName(const WChar* suffix)
{
    // The prefix takes 6 of the 63 usable units, leaving 57 for the suffix; a null suffix yields
    // just "Zamta_".
    WChar name[OutZamtaWindowIdNameLength] = {};
    SnprintfU(name, OutZamtaWindowIdNameLength, u"%s%s", u"Zamta_", suffix != nullptr ? suffix : u"");
    return StringId(name);
}

void OutZamtaSendMaxBrowsersMessage(PixEnvironment* environment)
{
    PixSysMesgSender* sender = environment != nullptr ? GetSysMesgSender(environment) : nullptr;
    if (sender == nullptr)
        return;
    PoxHttpQuery args;
    // The argument name must match $numbrowsers in the registered text.
    args.setSignedNumericValue(u"numbrowsers", kMaxWindowsAllowed, true);
    WChar text[256] = {};
    DataDrivenSnprintfU(text, 256, MaxBrowsersText(), args);
    sender->sendSysMesg(0, 0, text);
    if (PiUiManager* ui = PlatformDefaultUiManager())
        ui->playDesktopSound(UiDesktopSoundIdBeep);
}

void OpenModerationHistoryWindow(PixEnvironment* environment, u64 doid)
{
    if (environment == nullptr)
        return;
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(environment->variable(OutZamtaWindowSpawnerEnvName));
    auto* focus =
        static_cast<PixOutZamtaTransitionManager*>(environment->variable(OutZamtaTransitionManagerEnvName));
    if (spawner == nullptr || focus == nullptr)
        return;
    const StringId base = GenerateGenericUrl(u"ModerationHistoryUrl");
    // Tested before the state request below, so an unconfigured address leaves the client state
    // alone.
    if (base.isNull() || base.chars()[0] == 0)
        return;
    WChar url[1024] = {};
    SnprintfU(url, 1024, u"%s?avDoid=%llu", base.chars(), static_cast<unsigned long long>(doid));
    // The largest u64 has 20 digits, so it fits with its terminator.
    WChar name[32] = {};
    SnprintfU(name, 32, u"%llu", static_cast<unsigned long long>(doid));
    focus->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    spawner->createOrReuseOutZamtaWindowWithId(u"Zamta_Moderation_Tools", name, url, true);
}
