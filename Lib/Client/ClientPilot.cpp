/*
 * Moves the viewer's camera advisor, the world's locatar and the chat source from one avatar
 * object to the next. follow tears down the old pilot and starts a doid map request; a report then
 * comes through onDoidInterface to onDoidDiraMappingChanged, which unmaps before it maps. pilot_,
 * pilotDoid_ and advisor_ are set together and cleared together. The destructor gets the same
 * teardown from follow with a null map.
 */
#include "Client/ClientPilot.h"

#include "Acc/AccManager.h"
#include "Camera/PixCameraAdvisor.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "LogApi/Log.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdint>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Client");

u32 Low32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

void ClientPilot::follow(PixDoidDiraMap* map, u64 doid, u64 hostAddr)
{
    // The member is cleared before the cancel, so nothing reached from cancelRequest finds the old
    // request in it.
    if (request_ != nullptr) {
        PixRequest* r = request_;
        request_ = nullptr;
        r->cancelRequest();
    }
    // A pilot still up gives up pilot mode: the keyboard and what else mode 2 took.
    if (PiWobAvatar* previous = pilot_) {
        // unmap sets pilot_ to null, so the avatar is kept in previous for the call after it.
        unmap();
        FidGuardedCall(previous, [&] { previous->setPilotMode(0, nullptr); });
    }
    // Stored before the request starts, because a report hands it to setPilotMode.
    hostAddr_ = hostAddr;
    if (map != nullptr && doid != 0)
        request_ = map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), this);
    if (request_ != nullptr)
        request_->startRequest();
}

void ClientPilot::onDoidInterface(u64 doid, void* face)
{
    onDoidDiraMappingChanged(doid, static_cast<PiWobAvatar*>(face));
}

void ClientPilot::onDoidDiraMappingChanged(u64 doid, PiWobAvatar* avatar)
{
    ZLOG(sLog, 4, u"ClientApp::onDoidDiraMappingChanged: doid %llu, av 0x%x\n", static_cast<unsigned long long>(doid),
         Low32(avatar));
    // The previous object has ended or is replaced: nothing more is asked of it.
    unmap();
    // The guarded call fills locals; the members take them over only if it ran to its end, so an
    // avatar that fails halfway leaves no pilot.
    PixCameraAdvisor* advisor = nullptr;
    u64 pilotDoid = 0;
    if (avatar != nullptr) {
        const bool completed = FidGuardedCall(avatar, [&] {
            pilotDoid = avatar->doid();
            avatar->setPilotMode(hostAddr_, services_.uiDistributor);
            advisor = static_cast<PixCameraAdvisor*>(
                avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)), 0));
        });
        if (completed) {
            pilot_ = avatar;
            pilotDoid_ = pilotDoid;
            advisor_ = advisor;
        }
    }
    ZLOG(sLog, 4, u"ClientApp::onDoidDiraMappingChanged: pilot_ is 0x%x\n", Low32(pilot_));
    if (services_.cameraAdvisors != nullptr && advisor_ != nullptr)
        services_.cameraAdvisors->addCameraAdvisor(advisor_, AdvisorPriority, AdvisorViewCount);
    if (services_.world != nullptr)
        services_.world->setLocatar(pilot_);
    // The chat reads the pilot's doid from the world's locatar directory: after the locatar.
    if (services_.chat != nullptr && pilot_ != nullptr)
        services_.chat->setChatSource(pilot_);
}

// A second call in a row does nothing more: the first one nulls advisor_ and pilot_, and the tests
// on them then skip the services.
void ClientPilot::unmap()
{
    if (services_.cameraAdvisors != nullptr && advisor_ != nullptr)
        services_.cameraAdvisors->removeCameraAdvisor(advisor_);
    const bool hadPilot = pilot_ != nullptr;
    pilot_ = nullptr;
    pilotDoid_ = 0;
    advisor_ = nullptr;
    if (hadPilot && services_.world != nullptr)
        services_.world->setLocatar(nullptr);
    if (hadPilot && services_.chat != nullptr)
        services_.chat->setChatSource(nullptr);
}
