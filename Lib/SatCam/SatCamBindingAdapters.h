// What the satellite camera's script package adds: scripts register a listener for a number and
// remove it by that number. Main thread only.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZoneApi/PixSatCam.h"

#include <map>
#include <utility>

// The registrations scripts hold: number -> camera and listener.
inline std::map<u32, std::pair<PixSatCam*, PixSatCamNotify*>>& SatCamScriptRegistrations()
{
    static std::map<u32, std::pair<PixSatCam*, PixSatCamNotify*>> registrations;
    return registrations;
}

// The listener's number; a listener already registered with the camera keeps its number.
inline u32 SatCamScriptAddNotify(PixSatCam* camera, PixSatCamNotify* listener)
{
    static u32 last = 0;
    auto& registrations = SatCamScriptRegistrations();
    for (const auto& [id, entry] : registrations)
        if (entry.first == camera && entry.second == listener)
            return id;
    camera->addSatCamNotify(listener);
    if (listener == nullptr)
        return 0;
    registrations[++last] = {camera, listener};
    return last;
}

// An unknown number (or one of another camera) is ignored.
inline void SatCamScriptRemoveNotify(PixSatCam* camera, u32 id)
{
    auto& registrations = SatCamScriptRegistrations();
    const auto it = registrations.find(id);
    if (it == registrations.end() || it->second.first != camera)
        return;
    PixSatCamNotify* listener = it->second.second;
    registrations.erase(it);
    camera->removeSatCamNotify(listener);
}
