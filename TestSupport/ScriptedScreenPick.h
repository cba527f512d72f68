// A screen pick for tests of the object services: the objects along the pick ray are scripted per
// pixel, nearest first; the pick answers the first the filter does not reject and records what it
// was asked.
#pragma once

#include "Camera/PixAnimoCam.h"
#include "Wob/PixWobScreenPick.h"

#include <map>
#include <utility>
#include <vector>

class ScriptedScreenPick final : public PixWobScreenPick
{
public:
    struct Hit
    {
        PiWobPresence* presence;
        double distance;
    };
    struct Call
    {
        int x, y, width, height;
        Triple cameraPosition;
        PixWobPresenceDirectory* directory;
        bool filtered;
        double maxDistance;
    };

    // The objects along the ray through (x, y), nearest first.
    void place(int x, int y, std::vector<Hit> hits) { rays[{x, y}] = std::move(hits); }

    PiWobPresence* pickNearestClickableWob(int x, int y, int viewWidth, int viewHeight, const CameraView& camera,
                                           PixWobPresenceDirectory* directory, PixWobPickFilter* filter,
                                           double* distance, double maxDistance) override
    {
        calls.push_back({x, y, viewWidth, viewHeight, camera.position, directory, filter != nullptr, maxDistance});
        auto it = rays.find({x, y});
        if (it == rays.end())
            return nullptr;
        for (const Hit& hit : it->second) {
            if (hit.distance > maxDistance)
                break;
            if (filter != nullptr && filter->rejectsPresence(hit.presence))
                continue;
            *distance = hit.distance;
            return hit.presence;
        }
        return nullptr;
    }

    std::map<std::pair<int, int>, std::vector<Hit>> rays;
    std::vector<Call> calls;
};

// A view of a fixed size that counts how often it is asked.
class CountingViewSize final : public PixWobViewSize
{
public:
    CountingViewSize(int w, int h) : width(w), height(h) {}
    int viewWidth() override
    {
        ++asked;
        return width;
    }
    int viewHeight() override
    {
        ++asked;
        return height;
    }
    int width;
    int height;
    int asked = 0;
};
