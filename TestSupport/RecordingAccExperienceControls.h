// A seated avatar's experience controls that keep the relay they are given and record what the
// experience asks of them.
#pragma once

#include "Experience/PixAccExperienceControls.h"

#include <string>
#include <vector>

class RecordingAccExperienceControls final : public PixAccExperienceControls
{
public:
    void setExperienceController(PixAccExperienceController* r) override { relay = r; }
    void setMouseIdleTime(s64 time) override { mouseIdleTime = time; }
    u64 lookAtTarget() override { return target; }
    void lookAtDoid(u64 doid) override { lookAtRequests.push_back(doid); }
    void setCameraSequenceRunning(bool running) override { sequenceNotices.push_back(running); }

    PixAccExperienceController* relay = nullptr;
    s64 mouseIdleTime = 0;
    u64 target = 0;
    std::vector<u64> lookAtRequests;
    std::vector<bool> sequenceNotices;
};
