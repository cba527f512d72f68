// A camera advisor manager that keeps the advisors registered with it, with their priority and
// view count, and can hand the camera to one of them.
#pragma once

#include "Camera/PixCameraAdvisor.h"

#include <algorithm>
#include <vector>

class RecordingCameraAdvisors final : public PixCameraAdvisorManager
{
public:
    struct Entry
    {
        PixCameraAdvisor* advisor;
        int priority;
        int views;
    };

    void addCameraAdvisor(PixCameraAdvisor* advisor, int priority, int viewCount) override
    {
        advisors.push_back({advisor, priority, viewCount});
    }
    bool hasOtherCameraAdvisors() override { return advisors.size() > 1; }
    void removeCameraAdvisor(PixCameraAdvisor* advisor) override
    {
        std::erase_if(advisors, [advisor](const Entry& e) { return e.advisor == advisor; });
        ++removals;
    }
    void setCameraViewIndex(int) override {}
    void overrideCameraAdvisor(PixCameraAdvisor*) override {}
    void releaseOverrideCameraAdvisor() override {}
    void addCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) override { visibility.push_back(advisor); }
    void removeCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) override
    {
        visibility.erase(std::remove(visibility.begin(), visibility.end(), advisor), visibility.end());
    }
    PixCameraAdvisable* cameraAdvisable() override { return nullptr; }

    std::vector<Entry> advisors;
    // The visibility advisors added and not yet removed.
    std::vector<PixCameraVisibilityAdvisor*> visibility;
    int removals = 0;
};
