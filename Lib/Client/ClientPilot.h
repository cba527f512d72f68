// The pilot: the user's own avatar as the user host's doid map reports it for the logged-in doid.
// Whenever that object comes up it is put in pilot mode (this host's address and the viewport's UI
// distributor, so that it takes the keyboard), its camera advisor steers the viewer's camera, it
// becomes the world's locatar and the in-world chat's source; when it ends, or the login changes,
// all of that is taken back.
#pragma once

#include "ScriptService/PixDoidDiraMap.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PoxAccManager;
class PixCameraAdvisor;
class PixCameraAdvisorManager;
class PixRequest;
class PixWorld;

// The services that follow the pilot; any may be null.
struct ClientPilotServices
{
    PixCameraAdvisorManager* cameraAdvisors = nullptr;
    PixWorld* world = nullptr;
    // The in-world chat: the pilot's avatar is its chat source.
    PoxAccManager* chat = nullptr;
    // Handed to the avatar's setPilotMode.
    void* uiDistributor = nullptr;
};

class ClientPilot final : private PixDoidDiraMapRequester
{
public:
    // The camera advisor's priority and view count with the viewer's advisor manager.
    static constexpr int AdvisorPriority = 1;
    static constexpr int AdvisorViewCount = 1;

    explicit ClientPilot(const ClientPilotServices& services) : services_(services) {}
    ClientPilot(const ClientPilot&) = delete;
    ClientPilot& operator=(const ClientPilot&) = delete;
    ~ClientPilot() { follow(nullptr, 0, 0); }

    // Drops the pilot (a pilot still up gives up pilot mode) and, with a map and a doid, asks for
    // that doid's avatar; hostAddr is this host's own address.
    void follow(PixDoidDiraMap* map, u64 doid, u64 hostAddr);
    // The doid map's report: the pilot's avatar, or null when its object ended.
    void onDoidDiraMappingChanged(u64 doid, PiWobAvatar* avatar);

    PiWobAvatar* pilot() const { return pilot_; }
    u64 pilotDoid() const { return pilotDoid_; }
    PixCameraAdvisor* cameraAdvisor() const { return advisor_; }

private:
    void onDoidInterface(u64 doid, void* face) override;
    // Takes the advisor, the locatar and the chat source back from the viewer, the world and the chat.
    void unmap();

    ClientPilotServices services_;
    PixRequest* request_ = nullptr;
    u64 hostAddr_ = 0;
    PiWobAvatar* pilot_ = nullptr;
    u64 pilotDoid_ = 0;
    PixCameraAdvisor* advisor_ = nullptr;
};
