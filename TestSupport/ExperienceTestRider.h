// An avatar for experience tests: a rider whose placement and parts 1 and 3 take requests by step.
#pragma once

#include "Av3/PixAvatarLooks.h"
#include "Din/DinSlaveTemplate.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Acc/PixAccExperienceControls.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "HostApi/PixWobUiSource.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Zamta/InterfaceStringId.h"

// An avatar with a skeleton whose placement and parts 1 and 3 take requests by step, shown at the
// world's current step, standing at (1, 0, 1) before it is seated.
class ExperienceTestRider final : public PiWobPresence,
                                  public PiWobRider,
                                  public PixAnimatableSkeleton,
                                  public PixRovivOrientedPointSource
{
public:
    ExperienceTestRider(u64 doid, const s64* now) : doid_(doid), now_(now)
    {
        for (DinSlaveTemplateHelper& h : helpers)
            h.setClock(nullptr);
    }
    u64 riderDoid() override { return doid_; }
    PiWobPresence* riderPresence() override { return this; }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index == -1 && name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(this);
        if (index == -1 && controls && name == InterfaceStringId<PixAccExperienceControls>())
            return controls;
        if (index == -1 && names && name == InterfaceStringId<PixSkuteAssetNameInfo>())
            return names;
        if (index == -1 && pilotInfo && name == InterfaceStringId<PixZsPilotAvatarInfo>())
            return pilotInfo;
        if (index == -1 && uiEvents && name == InterfaceStringId<PixWobUiEventManager>())
            return uiEvents;
        if (index == -1 && avatar && name == InterfaceStringId<PiWobAvatar>())
            return avatar;
        return nullptr;
    }
    u64 presenceDoid() override { return doid_; }
    Triple presencePosition() override { return standing; }
    u64 presenceStep() override { return static_cast<u64>(*now_ + presenceLead); }
    PixDinSlaveTemplate* channelTemplate(u32 channel, u32 part) override
    {
        if (refuse)
            return nullptr;
        if (channel == DinChannelPosOri)
            return &faces[0];
        if (channel == DinChannelPart && part == 1)
            return &faces[1];
        if (channel == DinChannelPart && part == 3)
            return &faces[2];
        return nullptr;
    }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup* d) override { details = d; }
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return this; }
    void pointAt(s64, u32 flags, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->flags = flags;
        out->position = standing;
        out->orientation = FastOri::identity();
    }
    // The pose the seat gives the rider at a step (through the placement request's details).
    bool seatPoint(s64 step, Triple* position)
    {
        auto* source = details ? static_cast<PixRovivOrientedPointSource*>(details->detailsAt(step)->detailsQueryInterface(
                                     InterfaceStringId<PixRovivOrientedPointSource>(), -1))
                               : nullptr;
        if (!source)
            return false;
        RovivOrientedPoint p;
        source->pointAt(step, RovivPointPosition, &p);
        *position = p.position;
        return true;
    }

    DinSlaveTemplateHelper helpers[3];
    DinSlaveTemplateFace faces[3] = {DinSlaveTemplateFace(helpers[0]), DinSlaveTemplateFace(helpers[1]),
                                     DinSlaveTemplateFace(helpers[2])};
    PixDinDetailsLookup* details = nullptr;
    Triple standing{1, 0, 1};
    s64 presenceLead = 0;
    bool refuse = false;
    // The avatar's experience controls, answered when set.
    PixAccExperienceControls* controls = nullptr;
    // The skeleton's asset names, answered when set.
    PixSkuteAssetNameInfo* names = nullptr;
    // The pilot information, answered when set.
    PixZsPilotAvatarInfo* pilotInfo = nullptr;
    // The pilot's UI event manager, answered when set.
    PixWobUiEventManager* uiEvents = nullptr;
    // The avatar object, answered when set.
    PiWobAvatar* avatar = nullptr;

private:
    u64 doid_;
    const s64* now_;
};
