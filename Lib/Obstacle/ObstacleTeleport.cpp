// Teleports to an obstacle: the avatar's client asks with an event, the source of truth asks the
// teleport service to move the avatar to the obstacle. Also the zone's details page and the
// obstacle's reaction to a changed zone.
#include "Obstacle/Obstacle.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/ObstacleTexts.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "Zone/Zone.h"

#include <cstdint>
#include <iterator>

namespace {

// Used in two roles: the one sender that may move somebody else, and the identity under which the
// teleport request is authenticated.
constexpr u64 kSystemDoid = 1;
// The text of slot 41 is the command itself. Slot 42 works as a switch: only whether it is empty
// matters, not what it says.
constexpr u32 kTeleportCommandSlot = 41;
constexpr u32 kLayerSwitchSlot = 42;
constexpr size_t kMaxCommandLength = 64;

// Gives the logged doids exactly the type that %llu expects, however u64 is defined.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

void Obstacle::requestTeleportFunZone(u64 avatar)
{
    // Value-initialised, so the fields this event does not use go out as zero. The code must match
    // the field filled in: 24 here, 25 for the generic teleport.
    ObstacleDeve event{};
    event.code = 24;
    event.teleportFunZoneAvDoid = avatar;
    sendEvent(event);
}

void Obstacle::requestTeleportGeneric(u64 avatar)
{
    ObstacleDeve event{};
    event.code = 25;
    event.teleportGenericAvDoid = avatar;
    sendEvent(event);
}

// Accepts ASCII letters, digits and underscores only: "goto_2" passes, while "goto?x=1" fails at
// the question mark. Null and empty text fail too.
bool ObstacleIsPlainCommandName(const WChar* text)
{
    if (text == nullptr || text[0] == 0)
        return false;
    size_t n = 0;
    for (; text[n] != 0; ++n) {
        const WChar c = text[n];
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        // The length test runs only while a character is still there, so a name of 64 characters
        // passes and the 65th character refuses it. That also bounds the scan of an overlong text.
        if (!plain || n == kMaxCommandLength)
            return false;
    }
    return true;
}

// Returns -1 when no global record is present, and teleportGeneric takes -1 to mean there is no
// layer to send.
int Obstacle::layerValue() const
{
    return warehouse_.globalPresent ? static_cast<int>(warehouse_.global.globalLayer) : -1;
}

// Acts only on the source of truth. For example, sender 500 asking for avatar 700 is logged and
// ignored, while sender 500 asking for itself, or sender 1 asking for 700, goes on.
void Obstacle::teleportMsg(u64 sender, u64 avatar, bool generic)
{
    if (!isSob())
        return;
    // Only the avatar itself, or the system, asks to move an avatar.
    if (avatar != sender && sender != kSystemDoid) {
        ObstacleLog(2, u"Obstacle-%llu: teleport of av %llu asked by %llu ignored\n", Ull(doid_), Ull(avatar),
                    Ull(sender));
        return;
    }
    if (generic)
        teleportGeneric(avatar);
    else
        teleportToFunZone(avatar);
}

void Obstacle::teleportToFunZone(u64 avatar)
{
    sendTeleport(avatar, u"gotoObject", false);
}

void Obstacle::teleportGeneric(u64 avatar)
{
    // The configuration switch and the text slot are both needed. Either one missing, or an empty
    // command, ends the request silently; only a malformed command is logged.
    if (!warehouse_.config.useTeleportGeneric || !warehouse_.textSlotPresent[kTeleportCommandSlot])
        return;
    const WChar* command = warehouse_.textSlot[kTeleportCommandSlot].text.chars();
    if (command == nullptr || command[0] == 0)
        return;
    // The command goes out authenticated as the system: only a plain command name is sent.
    if (!ObstacleIsPlainCommandName(command)) {
        ObstacleLog(2, u"Obstacle-%llu: teleport command of text slot 41 is not a plain name; not sent\n", Ull(doid_));
        return;
    }
    const WChar* layerSwitch =
        warehouse_.textSlotPresent[kLayerSwitchSlot] ? warehouse_.textSlot[kLayerSwitchSlot].text.chars() : nullptr;
    sendTeleport(avatar, command, layerSwitch != nullptr && layerSwitch[0] != 0 && layerValue() != -1);
}

// Sends the command as given, with the system's authority, so a caller that takes it from data
// must check it with ObstacleIsPlainCommandName first. Pass withLayer only when layerValue() is
// not -1, because the value is cast to unsigned.
void Obstacle::sendTeleport(u64 avatar, const WChar* command, bool withLayer)
{
    PoxAvManClientFactory* factory = requestFactory();
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(avatar);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"teleport");
    c->setCommand(command);
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"objdoid", doid_, true);
    q->setNumericValue(u"requester", 1, true);
    q->setNumericValue(u"doid", avatar, true);
    if (withLayer)
        q->setNumericValue(u"layer", static_cast<u64>(layerValue()), true);
    // Started and not kept: nobody hears its answer.
    c->avManClientRequest()->startRequest();
}

void Obstacle::openZoneDetails(u64 avatar)
{
    FidInnerScope inside(this);
    if (avatar == 0 || environment_ == nullptr)
        return;
    auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
    auto* transitions =
        static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    auto* urls = static_cast<PixUrlGenerate*>(environment_->variable(GetStringId(u"urlGenerator")));
    if (spawner == nullptr || transitions == nullptr || urls == nullptr)
        return;
    StringId url;
    urls->getUrl(&url, u"PortaZoneDetailsUrl", Ull(doid_));
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    // The largest u64 has 20 digits, so 24 characters hold any doid and its terminator. As the
    // doid is the window's id, two obstacles never ask for the same window.
    WChar id[24];
    SnprintfU(id, std::size(id), u"%llu", Ull(doid_));
    spawner->createOrReuseOutZamtaWindowWithId(id, u"Zamta_Zone", url.isNull() ? u"" : url.chars(), true);
}

void Obstacle::onZoneHelperModified()
{
    ObstacleLog(3, u"Obstacle::onZoneHelperModified: %llu, zoneHelper 0x%x\n", Ull(doid_),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(zone_)));
    if (zone_ == nullptr)
        return;
    bool changed = false;
    // A zone that is not properly configured counts as radius 0. One that loses its configuration
    // after a radius of 12 therefore still registers as a change, from 12 to 0.
    double r = 0.0;
    if (zone_->properlyConfigured()) {
        r = zone_->boundingRadius();
        Triple c;
        zone_->position(&c);
        // The distance is measured from the last centre acted on, not from the previous call, so
        // slow drift adds up: two moves of 0.6 in one direction make 1.2 and trigger the update.
        if (Triple::distance(c, zoneCentreSeen_) > 1.0) {
            zoneCentreSeen_ = c;
            changed = true;
        }
    }
    if (r != zoneRadiusSeen_) {
        zoneRadiusSeen_ = r;
        changed = true;
    }
    if (changed)
        calculatePhysicsAndViewRadius(nullptr, nullptr, nullptr, nullptr);
}
