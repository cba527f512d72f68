// Teleports to an obstacle: the avatar's client asks with an event, the source of truth asks the
// teleport service to move the avatar to the obstacle.
#include "Obstacle/Obstacle.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/ObstacleTexts.h"

namespace {

constexpr u64 kSystemDoid = 1;
constexpr u32 kTeleportCommandSlot = 41;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

void Obstacle::requestTeleportFunZone(u64 avatar)
{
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

void Obstacle::teleportMsg(u64 sender, u64 avatar, bool generic)
{
    if (!isSob())
        return;
    // Only the avatar itself asks to be moved.
    if (avatar != sender) {
        ObstacleLog(2, u"Obstacle-%llu: teleport of av %llu asked by %llu ignored\n", Ull(doid_), Ull(avatar),
                    Ull(sender));
        return;
    }
    if (!generic) {
        sendTeleport(avatar, u"gotoObject");
        return;
    }
    if (!warehouse_.config.useTeleportGeneric || !warehouse_.textSlotPresent[kTeleportCommandSlot])
        return;
    const StringIdLeaky& command = warehouse_.textSlot[kTeleportCommandSlot].text;
    if (command.chars() == nullptr || command.chars()[0] == 0)
        return;
    sendTeleport(avatar, command.chars());
}

void Obstacle::sendTeleport(u64 avatar, const WChar* command)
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
    // Started and not kept: nobody hears its answer. The obstacle keeps no layer value, so no
    // "layer" goes with a generic teleport.
    c->avManClientRequest()->startRequest();
}
