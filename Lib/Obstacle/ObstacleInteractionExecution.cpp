// What the obstacle does when one of its interactions is chosen, by index or by name: pages opened
// in browser windows through the window spawner, the megaphone's call, carrying, the kill list,
// recharging, the boundary, teleports and the hosted helpers.
#include "Obstacle/Obstacle.h"

#include "CallClient/PixCallManager.h"
#include "ActivityFlag/ActivityFlagTexts.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "TimeApi/PiTimeClock.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "ZoneApi/PixActivityZone.h"
#include "Url/PoxUrlGenerator.h"

#include <memory>
#include <string_view>
#include <vector>

namespace {

// Stands in pendingGroup_ for a call asked for but not yet answered. That field is 0 with nothing
// under way, this value while waiting, and the group's id once callCreated has reported it.
constexpr u64 kPendingCall = ~0ull;
// The help topic of activity flags.
constexpr u64 kActivityFlagHelpTopic = 190;
constexpr int kBoundaryHelperTagFormat = 21;

// A null text begins with nothing. substr clamps the length, so a text shorter than the prefix
// compares unequal: "/cat" does not begin with "/catalog".
bool BeginsWith(const WChar* text, std::u16string_view prefix)
{
    return text != nullptr && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// Turns a null text into an empty one, so callers can read the first character without a null
// test. The pointer is borrowed from the argument and lasts no longer than its text.
const WChar* TextOr(const StringIdLeaky& text)
{
    return text.chars() != nullptr ? text.chars() : u"";
}

// The largest u64 has 20 digits, so 24 characters hold any id with its terminator.
std::u16string DoidText(u64 doid)
{
    WChar text[24] = {};
    SnprintfU(text, 24, u"%llu", static_cast<unsigned long long>(doid));
    return text;
}

// Null without an environment, so a non-null result also proves that the environment exists; case
// 18 of executeInteraction relies on that. The cast is unchecked: whatever is stored under this
// name must be a PixUrlGenerate.
PixUrlGenerate* UrlGenerator(PixEnvironment* environment)
{
    return environment != nullptr ? static_cast<PixUrlGenerate*>(environment->variable(StringId(u"urlGenerator")))
                                  : nullptr;
}

}  // namespace

// The megaphone's call user: told the new call's group, or that none was made. One the obstacle
// left while its call was pending stays for the call manager, deaf.
class Obstacle::CallUser final : public PixCallUser
{
public:
    explicit CallUser(Obstacle* o) : o_(o) {}
    void callCreated(u64 groupId) override
    {
        if (o_ != nullptr)
            o_->megaphoneCallCreated(groupId);
    }
    void callRemoved() override
    {
        if (o_ != nullptr)
            o_->megaphoneCallRemoved();
    }
    void inviteAccepted(u64) override {}
    void inviteRejected(u64, u8) override {}
    void inviteFailed(u64, const WChar*, CallInviteFailureType) override {}
    void participantAdded(u64) override {}
    void participantRemoved(u64) override {}
    // After this the two callbacks that reach the obstacle do nothing, so the object can outlive
    // it.
    void orphan() { o_ = nullptr; }

private:
    Obstacle* o_;
};

namespace {

// Holds the call users that releaseInteractions could not delete. Entries are only added, so each
// lives until static destruction. The deleter is a plain function pointer because CallUser is
// nested in Obstacle; the lambda that casts back to it is supplied where the entry is added.
std::vector<std::unique_ptr<PixCallUser, void (*)(PixCallUser*)>>& OrphanedCallUsers()
{
    static std::vector<std::unique_ptr<PixCallUser, void (*)(PixCallUser*)>> users;
    return users;
}

}  // namespace

// Runs when the call manager reports the new group. It replaces the waiting mark with the real id
// and announces that id in an event; group_.megaphoneGroupId is not set here.
void Obstacle::megaphoneCallCreated(u64 group)
{
    FidInnerScope inside(this);
    pendingGroup_ = group;
    ObstacleDeve event{};
    event.code = 21;
    event.megaphoneGroupId = group;
    // With no sender the event cannot go out, so the pending id is dropped again. Left in place,
    // it would make cases 0 and 1 of executeInteraction refuse every later call.
    if (cvp1_ == nullptr || cvp1_->deveSender() == nullptr) {
        pendingGroup_ = 0;
        return;
    }
    sendEvent(event);
}

// Clears the pending mark, whether it was still waiting or already held an id, so that a new call
// may be started.
void Obstacle::megaphoneCallRemoved()
{
    FidInnerScope inside(this);
    pendingGroup_ = 0;
}

// --- The menu as the pilot's inventory asks it ---------------------------------------------------

// The inventory names no avatar: the pilot asks, through instance 0.
class Obstacle::PossessionMenu final : public PixPossessionInteractable
{
public:
    explicit PossessionMenu(Obstacle* o) : o_(o) {}
    u32 numInteractions(PixPossessionAvatar*) override
    {
        return o_->instance(0) != nullptr ? static_cast<u32>(ObstacleNumInteractions) : 0;
    }
    std::u16string interactionName(u32 set, u32 key, PixPossessionAvatar*, bool* found) override
    {
        // Stays false when instance 0 is missing, so the caller is told that nothing was found.
        bool shown = false;
        StringId name;
        if (o_->instance(0) != nullptr)
            name = o_->interactionName(0, static_cast<int>(set), static_cast<int>(key), pilot(), &shown);
        if (found != nullptr)
            *found = shown;
        // An empty string can mean a hidden entry or a shown one with a null name; only the found
        // flag tells them apart.
        return shown && !name.isNull() ? std::u16string(name.chars()) : std::u16string();
    }
    void executeNthInteraction(u32 key, PixPossessionAvatar*) override
    {
        // Goes through the trampoline of instance 0 instead of calling executeInteraction
        // directly. Without that instance the choice is ignored.
        if (ObstacleTrampoline* t = o_->instance(0))
            t->executeNthInteraction(static_cast<int>(key), pilot());
    }
    bool executeNamedInteraction(const StringId& name, PixPossessionAvatar*) override
    {
        return o_->instance(0) != nullptr && o_->executeNamedInteraction(0, name, pilot());
    }

private:
    // Looked up anew on each request rather than stored; it may be null when there is no pilot to
    // be had.
    PiWobAvatar* pilot() { return o_->pilotAvatar(); }
    Obstacle* o_;
};

PiWobAvatar* Obstacle::pilotAvatar()
{
    return cvp1_ != nullptr ? avatarFace(cvp1_->pilotDoid()) : nullptr;
}

// Created on first request and owned by the obstacle. The pointer is valid until
// releaseInteractions deletes the menu; a request after that builds a new one.
PixPossessionInteractable* Obstacle::possessionMenu()
{
    if (possessionMenu_ == nullptr)
        possessionMenu_ = new PossessionMenu(this);
    return possessionMenu_;
}

// Lets go of everything made or held for interactions. Each pointer is nulled as it is released,
// so a second call finds nothing left to do.
void Obstacle::releaseInteractions()
{
    if (callUser_ != nullptr) {
        // The call manager may still answer a pending call.
        if (pendingGroup_ == kPendingCall) {
            // The link back is cut before the handover, so a late answer cannot reach this
            // obstacle through the stored user.
            callUser_->orphan();
            OrphanedCallUsers().emplace_back(callUser_, [](PixCallUser* u) { delete static_cast<CallUser*>(u); });
        } else {
            delete callUser_;
        }
        callUser_ = nullptr;
    }
    // The helpers are only forgotten, not deleted. The loop takes each slot by reference so that
    // the array itself is cleared.
    for (PixObstacleInteractionHelper*& h : interactionHelpers_)
        h = nullptr;
    delete possessionMenu_;
    possessionMenu_ = nullptr;
}

PixActivityZone* Obstacle::activityZone()
{
    return static_cast<PixActivityZone*>(getInterface(InterfaceStringId<PixActivityZone>(), 0));
}

// Opens an already complete address in the named window, with this obstacle's doid in decimal as
// the window id. Does nothing for a null url or when a needed service is absent.
void Obstacle::openPage(const StringId& url, const WChar* window)
{
    if (environment_ == nullptr || url.isNull())
        return;
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
    auto* transitions =
        static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    // The generator is tested only for presence, since the url is already built. The test comes
    // before the state change, so the client is not switched over when no window can follow.
    if (spawner == nullptr || transitions == nullptr || UrlGenerator(environment_) == nullptr)
        return;
    FidGuardedCall(transitions, [&] { transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta); });
    const std::u16string id = DoidText(doid_);
    FidGuardedCall(spawner,
                   [&] { spawner->createOrReuseOutZamtaWindowWithId(id.c_str(), window, url.chars(), true); });
}

void Obstacle::openModerationHistory(u64 avatar)
{
    OpenModerationHistoryWindow(environment_, avatar);
}

void Obstacle::showRepossessHelperTag()
{
    PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr;
    const StringId& text = RepossessHelperTagText();
    if (tags != nullptr && !text.isNull())
        FidGuardedCall(tags, [&] { tags->addHelperTag(text.chars()); });
}

// Runs in three stages: the kill-mode mark, then the helper blocks, then the switch over the
// obstacle's own indices. The mark is made first and stands even if the chosen interaction then
// returns early; choosing twice restores the earlier mark.
void Obstacle::executeInteraction(u32 instance, int n, PiWobAvatar* avatar)
{
    // Any interaction on an instance in kill mode also marks it in or out.
    if (group_.killMode)
        setKilled(instance, !isKilled(instance));

    // Stays 0 when there is no avatar; several cases below take 0 to mean nobody is acting and
    // return.
    u64 actor = 0;
    u32 privileges[2] = {0, 0};
    if (avatar != nullptr)
        FidGuardedCall(avatar, [&] {
            actor = avatar->doid();
            avatar->privileges(privileges);
        });
    // Either of the two low bits is enough: a first word of 2 gives 2 & 3 = 2, which counts, while
    // 4 gives 0.
    const bool privileged = (privileges[0] & 3u) != 0;
    const ObstacleDaspConfig& c = warehouse_.config;
    // 0 when the static part has not been filled in, so comparisons with the actor then run
    // against 0.
    const u64 owner = warehouse_.dStaticPresent ? warehouse_.dStatic.ownerDoid : 0;
    const WChar* viewUrl = TextOr(c.viewUrlText);
    PixUrlGenerate* urls = UrlGenerator(environment_);
    const unsigned long long doid = doid_;
    StringId url;

    ObstacleHelperKind kind;
    int local = 0;
    StringId entry;
    // An index inside a helper's block is translated to that helper's own numbering and ends here,
    // even if no such helper is hosted. It never reaches the switch.
    if (helperBlock(n, &kind, &local, &entry)) {
        if (PixObstacleInteractionHelper* helper = hostedHelper(kind))
            FidGuardedCall(helper, [&] { helper->executeHelperInteraction(local, avatar, entry); });
        return;
    }

    switch (n) {
    case 0:
    case 1: {
        PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr;
        // One call at a time: refused while a group is active, while an answer is awaited, or
        // while a reported id is still pending.
        if (calls == nullptr || group_.megaphoneGroupId != 0 || pendingGroup_ != 0)
            return;
        if (callUser_ == nullptr)
            callUser_ = new CallUser(this);
        StringId details;
        // Set before startCall, because an answer arriving during that call overwrites it with the
        // group id or 0. Setting it afterwards would wipe out that answer.
        pendingGroup_ = kPendingCall;
        FidGuardedCall(calls, [&] { calls->startCall(0, nullptr, details, n == 0, true, callUser_, nullptr); });
        return;
    }
    case 2: {
        PixCallManager* calls = environment_ != nullptr ? GetCallManager(environment_) : nullptr;
        if (calls == nullptr || group_.megaphoneGroupId == 0)
            return;
        const u64 group = group_.megaphoneGroupId;
        FidGuardedCall(calls, [&] { calls->endCall(group, true); });
        group_.megaphoneGroupId = 0;
        return;
    }
    case 3: {
        // Here the configured text is itself the name looked up by the generator. Unlike the rest
        // of case 3, this branch also runs without an actor.
        if (BeginsWith(viewUrl, u"ZamtaDocUrl")) {
            if (urls != nullptr)
                urls->getUrl(&url, viewUrl, u"editStart", u"doid", doid);
            if (actor != owner)
                openModerationHistory(owner);
            openPage(url, u"Zamta_Sign");
            return;
        }
        if (actor == 0)
            return;
        // For an activity flag the host is considered in place of the owner. A considered id of 1
        // opens no history, nor does the actor's own: with owner 7, actor 9 opens the history of 7
        // and actor 7 opens none.
        const u64 considered = activityFlag_.isActivityFlag() ? activityFlag_.hostDoid() : owner;
        if (considered != 1 && considered != actor)
            openModerationHistory(considered);
        if (urls == nullptr)
            return;
        const bool zone = hostsActivityZone();
        const Result r = zone ? urls->getUrl(&url, u"ConfigMyZoneUrl", doid)
                              : urls->getUrl(&url, u"SignEdit", doid, u"OZ");
        if (r == Ok)
            openPage(url, zone ? u"Zamta_Zone" : u"Zamta_Sign");
        return;
    }
    case 4: {
        if (actor == 0 || urls == nullptr)
            return;
        Result r = Ok;
        // A configured text decides the address by its form: a full http address is used as it
        // stands, a catalog path is reduced to its id, and anything else is a name for the
        // generator. With no text, the zone or sign page is used.
        if (viewUrl[0] != 0) {
            if (BeginsWith(viewUrl, u"http://")) {
                url = StringId(viewUrl);
            } else if (BeginsWith(viewUrl, u"/catalog")) {
                const WChar* equals = viewUrl;
                while (*equals != 0 && *equals != u'=')
                    ++equals;
                // The id is everything after the first equals sign: "/catalog?id=42" gives "42".
                // With no sign the pointer rests on the terminator, which must not be stepped
                // over, and the id comes out empty.
                const WChar* id = *equals != 0 ? equals + 1 : equals;
                if (*id != 0) {
                    r = urls->getUrl(&url, u"CatalogViewProductUrl", id);
                } else {
                    ObstacleLog(3,
                                u"ObstacleTrampoline::executeNthInteraction - error finding id=x argument in catalog "
                                u"address: %s.\n",
                                viewUrl);
                    // Keeps the check below from opening a page for an address without an id.
                    r = Error;
                }
            } else {
                r = urls->getUrl(&url, viewUrl, u"view", u"doid", doid);
            }
        } else if (hostsActivityZone()) {
            r = urls->getUrl(&url, u"ZoneDetailsUrl", doid);
        } else {
            r = urls->getUrl(&url, u"SignView", doid, u"OZ");
        }
        // No page without an address: a failed lookup opens nothing.
        if (r == Ok)
            openPage(url, u"Zamta_Sign");
        return;
    }
    case 5: {
        if (actor == 0 || viewUrl[0] == 0 || BeginsWith(viewUrl, u"http://") || urls == nullptr)
            return;
        if (urls->getUrl(&url, viewUrl, u"getLinkPob", u"doid", doid) != Ok || url.isNull())
            return;
        PiTimeClock* clock = environment_ != nullptr ? GetEventTimeClock(environment_) : nullptr;
        // The time makes the address differ from one request to a later one: at time 12,
        // "page?a=1" becomes "page?a=1&uniqueId=12". Without a clock the number is 0.
        const int now = clock != nullptr ? static_cast<int>(clock->time()) : 0;
        WChar unique[2048] = {};
        SnprintfU(unique, 2048, u"%s&uniqueId=%d", url.chars(), now);
        openPage(StringId(unique), u"Zamta_Sign");
        return;
    }
    case 6:
        requestDrop(actor, false);
        showRepossessHelperTag();
        return;
    case 7:
        requestPickUp(actor);
        // Someone privileged who picks up an obstacle they do not own is also shown the owner's
        // history; the pick-up request has already been made by then.
        if (actor != owner && privileged)
            openModerationHistory(owner);
        return;
    case 17:
        resetKillList();
        return;
    case 18: {
        if (viewUrl[0] == 0 || urls == nullptr || urls->getUrl(&url, viewUrl, u"view", u"Doid", doid) != Ok) {
            ObstacleLog(3, u"ObstacleTrampoline::executeNthInteraction - unable to execute browse - application is "
                           u"either currently unready or the myObstacle_->warehouse_.config.viewUrlText has become "
                           u"empty.");
            return;
        }
        // environment_ needs no test here, as a non-null urls is possible only with an
        // environment. Unlike openPage, this case gives the window no id and uses whichever of the
        // two services is present.
        auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
        auto* transitions =
            static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
        if (transitions != nullptr)
            FidGuardedCall(transitions,
                           [&] { transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta); });
        if (spawner != nullptr)
            FidGuardedCall(spawner, [&] { spawner->createOrReuseOutZamtaWindow(u"Zamta_Sign", url.chars(), true); });
        return;
    }
    case 19: {
        PixClientAboutProductAssistant* about =
            environment_ != nullptr ? GetClientAboutProductAssistant(environment_) : nullptr;
        if (about == nullptr)
            return;
        if (activityFlag_.isActivityFlag())
            FidGuardedCall(about, [&] { about->displayHelpTopic(kActivityFlagHelpTopic); });
        else
            FidGuardedCall(about, [&] { about->displayInfoAboutDoid(doid_); });
        return;
    }
    case 21:
    case 22:
    case 23:
    case 24:
        // Maps indices 21 to 24 onto choices 0 to 3, so 23 activates choice 2.
        activateRefillChoice(static_cast<u32>(n - 21));
        return;
    case 25: {
        // The boundary is showing now, so this choice hides it. The event asks for the opposite
        // state; the stored flag is not changed here. The helper tag goes up only on hiding.
        const bool hide = warehouse_.activobExtras.showActivobBoundary != 0;
        ObstacleDeve event{};
        event.code = 23;
        event.showHideActivobBoundary = hide ? 0 : 1;
        sendEvent(event);
        if (hide)
            if (PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_)
                                                                         : nullptr) {
                DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(kBoundaryHelperTagFormat)));
                WChar text[256];
                // A negative result means the text could not be formatted, and no tag is added.
                if (f.format(text, 256) >= 0)
                    FidGuardedCall(tags, [&] { tags->addHelperTag(text); });
            }
        return;
    }
    case 26:
        requestTeleportFunZone(actor);
        return;
    case 27:
        if (actor != 0 && urls != nullptr && urls->getUrl(&url, u"PortaZoneDetailsUrl", doid) == Ok)
            openPage(url, u"Zamta_Zone");
        return;
    case 28:
        requestTeleportGeneric(actor);
        return;
    case 29:
    case 30:
        if (n == 29)
            requestDrop(actor, true);
        else
            toggleLotPreview(actor);
        showRepossessHelperTag();
        return;
    case 47:
        if (actor != 0 && urls != nullptr && urls->getUrl(&url, u"MannequinGetUrl", doid) == Ok)
            openPage(url, u"Zamta_Sign");
        return;
    default:
        // 15 and 16 only mark (above); 20 waits for the end-activity answer's handling.
        return;
    }
}

// The result tells whether the name was taken, not whether the action took effect: "use" returns
// true for a carriable obstacle even if the instance is missing.
bool Obstacle::executeNamedInteraction(u32 instance, const StringId& name, PiWobAvatar* avatar)
{
    if (!name.isNull() && std::u16string_view(name.chars()) == u"use") {
        if (!warehouse_.config.carriable)
            return false;
        // "use" is the drop interaction, index 6, sent through the trampoline as a menu choice
        // would be.
        if (ObstacleTrampoline* t = this->instance(instance))
            t->executeNthInteraction(6, avatar);
        return true;
    }
    // Shows the information on this doid even for an activity flag, where case 19 opens a help
    // topic instead.
    if (!name.isNull() && name == GuiConstantsCommonWordAbout.stringId()) {
        if (PixClientAboutProductAssistant* about =
                environment_ != nullptr ? GetClientAboutProductAssistant(environment_) : nullptr)
            FidGuardedCall(about, [&] { about->displayInfoAboutDoid(doid_); });
        return true;
    }
    ObstacleLog(3, u"ObstacleTrampoline::executeNamedInteraction does not take interaction %s\n",
                name.isNull() ? u"" : name.chars());
    return false;
}
