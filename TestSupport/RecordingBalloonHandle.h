// Chat balloons that hand out one recording balloon handle: the extra room it was given, one
// "extra <3d> <2d>" line a call, and the mouth record it reports.
#pragma once

#include "Acc/PixAccBalloonHandle.h"
#include "Acc/PixAccChatBalloons.h"

#include <cstdio>
#include <string>
#include <vector>

class RecordingBalloonHandle final : public PixAccBalloonHandle
{
public:
    void setExtraSpace(double extra3d, double extra2d) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "extra %g %g", extra3d, extra2d);
        calls.push_back(line);
    }
    void mouthPoint(AccBalloonMouthRecord* out) override { *out = mouth; }

    std::vector<std::string> calls;
    AccBalloonMouthRecord mouth;
};

class OneBalloonChatBalloons final : public PixAccChatBalloons
{
public:
    bool selectedBalloon(u64*, float*) override { return false; }
    void selectNextBalloon(int) override {}
    void selectBalloonAt(u64, float, float) override {}
    void clearSelection() override {}
    void referenceSelectedBalloon() override {}
    void setFrozen(bool) override {}
    void setPilotTextColor(u32) override {}
    u32 pilotTextColor() override { return 0; }
    void setVisibilitySource(PixAccChatBalloonVisibility*) override {}
    void refreshVisibility() override {}
    PixAccChatBalloonVisibility* visibility() override { return nullptr; }
    void takeFocus() override {}
    bool canType() override { return false; }
    const AccBalloonAvatarInfo* avatarInfo(u64) override { return nullptr; }
    void setTypingSuppressed(bool) override {}
    PixAccBalloonHandle* balloonHandle(u64 doid) override
    {
        asked.push_back(doid);
        return doid == speaker ? &handle : nullptr;
    }

    u64 speaker = 0;
    std::vector<u64> asked;
    RecordingBalloonHandle handle;
};
