// The channels of an object others may borrow by slave request: its placement (position and
// orientation), four skeleton parts and a third channel. Each channel has its own requests; a
// granted request carries the borrower's details, asked by step.
#pragma once

#include "Din/DinSlaveTemplate.h"

class FastOri;
class PixRovivOrientedPointSource;
class StringId;
class Triple;

enum DinChannel : u32
{
    DinChannelPosOri = 0,
    DinChannelPart = 1,
    DinChannelThird = 2,
};

constexpr u32 DinSkeletonParts = 4;

// What a borrower hands the slave: faces asked by interface name.
class PixDinDetails
{
public:
    virtual void* detailsQueryInterface(const StringId& name, s32 index) = 0;

protected:
    ~PixDinDetails() = default;
};

// The details that hold at a step (null: none).
class PixDinDetailsLookup
{
public:
    virtual PixDinDetails* detailsAt(s64 step) = 0;

protected:
    ~PixDinDetailsLookup() = default;
};

// The requests on one channel, as borrowers see them.
class PixDinSlaveTemplate
{
public:
    virtual u64 suggestedStartTime(const DinRequestDesc& desc) = 0;
    // 0: granted, *out is the request; otherwise refused and *out is null.
    virtual int addRequest(const DinRequestDesc& desc, DinSlaveRequest** out) = 0;
    virtual void setRequestEnd(DinSlaveRequest* request, u64 end) = 0;
    virtual void deleteRequest(DinSlaveRequest* request) = 0;

protected:
    ~PixDinSlaveTemplate() = default;
};

class PixAnimatableSkeleton
{
public:
    // The channel's requests (part: 0 to 3 for DinChannelPart); null when it has none.
    virtual PixDinSlaveTemplate* channelTemplate(u32 channel, u32 part) = 0;
    // A granted request's details from now on.
    virtual void setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request, PixDinDetailsLookup* details) = 0;
    // The placement request's flag.
    virtual void setPosOriFlag(DinSlaveRequest* request, u8 flag) = 0;
    virtual PixRovivOrientedPointSource* orientedPointSource() = 0;
    // The doid of the object held at an attachment index (2: the carried tool); 0 when none.
    virtual u64 heldObjectDoid(u32) { return 0; }
    // The doid of the vehicle the skeleton rides; 0 when none.
    virtual u64 vehicleDoid() { return 0; }
    // The index of a named attach point; -1 when the skeleton has none of that name.
    virtual int attachPointIndex(const char16_t*) { return -1; }
    // An attach point's world position and orientation now (from its joint with useJoint); 0 on
    // success.
    virtual int getAttachPoint(int, Triple*, FastOri*, bool) { return 1; }
    // A push at a world position (a paint ball's hit); a skeleton that cannot be pushed ignores it.
    virtual void applyForceAt(const Triple&, const Triple&) {}

protected:
    ~PixAnimatableSkeleton() = default;
};

// A slave template helper behind the borrowers' face.
class DinSlaveTemplateFace final : public PixDinSlaveTemplate
{
public:
    explicit DinSlaveTemplateFace(DinSlaveTemplateHelper& helper) : helper_(helper) {}

    u64 suggestedStartTime(const DinRequestDesc& desc) override { return helper_.suggestedStartTime(desc); }
    int addRequest(const DinRequestDesc& desc, DinSlaveRequest** out) override
    {
        DinSlaveRequest* r = nullptr;
        helper_.addRequest(desc, &r);
        *out = r;
        return r ? 0 : 1;
    }
    void setRequestEnd(DinSlaveRequest* request, u64 end) override { helper_.setRequestEnd(request, end); }
    void deleteRequest(DinSlaveRequest* request) override { helper_.deleteRequest(request); }

private:
    DinSlaveTemplateHelper& helper_;
};
