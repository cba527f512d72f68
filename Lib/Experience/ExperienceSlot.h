// One seat of an experience: the replicated member of its index (who sits there from which
// step) turned into the same join and leave, at the same steps, on every copy.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class ExperienceFramework1;
class PiWobRider;

class ExperienceSlot
{
public:
    static constexpr s64 JoinBlurSteps = 20;
    static constexpr s64 LeaveBlurSteps = 12;
    static constexpr s64 LeaveLeadSteps = 24;
    static constexpr s64 LeaveResendSteps = 40;
    static constexpr s64 PresenceMarginSteps = 3;
    static constexpr double RiderLostSeconds = 5.0;

    ExperienceSlot(ExperienceFramework1* owner, int index);

    int index() const { return index_; }
    u8 partId() const { return partId_; }
    void setPartId(u8 id) { partId_ = id; }
    s32 nodeIndex() const { return nodeIndex_; }
    void setNodeIndex(s32 node) { nodeIndex_ = node; }

    // The replicated member: who (0 empty) from which step.
    void setOccupant(u64 doid, u64 step);
    u64 occupant() const { return occupant_; }
    u64 occupantStep() const { return occupantStep_; }
    double occupiedSince() const { return occupiedSince_; }
    // The rider whose seat control the slot holds (0 none).
    u64 riderDoid() const { return riderDoid_; }
    bool pilot() const { return pilot_; }
    bool joining() const { return joining_; }

    // Seat requests.
    bool acceptsRider(s64 step, PiWobRider* rider);
    void requestJoin(PiWobRider* rider);
    void requestLeave(bool remove, bool ban);
    // Another master took the rider's seat control from step on.
    void loseControlAt(u64 step) { controlLostStep_ = step; }
    void clearControlLost() { controlLostStep_ = 0; }

    // The controller's timer (platform seconds, 0 none).
    double timer() const { return timer_; }
    void setTimer(double at) { timer_ = at; }
    void setJoinText(const WChar* text) { joinText_ = Cut(text); }
    void setTitleText(const WChar* text) { titleText_ = Cut(text); }
    const std::u16string& joinText() const { return joinText_; }
    const std::u16string& titleText() const { return titleText_; }
    void setMoveOnLeave(double x, double y, double z) { moveOnLeave_[0] = x, moveOnLeave_[1] = y, moveOnLeave_[2] = z; }
    const double* moveOnLeave() const { return moveOnLeave_; }
    void setBalloonVisibility(int value) { balloonVisibility_ = value; }
    int balloonVisibility() const { return balloonVisibility_; }
    const std::u16string& occupantName() const { return occupantName_; }

    // Once per framework step.
    void step();
    // The slot goes: a seated rider's seat is released.
    void release();

private:
    static std::u16string Cut(const WChar* text);
    s64 now() const;
    void takeRider(PiWobRider* rider);
    void clearRider();
    void finishJoin();
    void lookUpName();

    ExperienceFramework1* owner_;
    int index_;
    u8 partId_ = 255;
    s32 nodeIndex_ = -1;
    u64 occupant_ = 0;
    u64 occupantStep_ = 0;
    double occupiedSince_ = 0.0;
    u64 riderDoid_ = 0;
    bool pilot_ = false;
    bool joining_ = false;
    bool quietRejoin_ = false;
    bool riderWatched_ = false;
    double riderLostTime_ = 0.0;
    u64 controlLostStep_ = 0;
    s64 nextLeaveResend_ = 0;
    double timer_ = 0.0;
    std::u16string joinText_ = u"Sit";
    std::u16string titleText_ = u"Chat Group";
    double moveOnLeave_[3] = {0.0, 0.0, -0.65};
    int balloonVisibility_ = 0;
    std::u16string occupantName_ = u"???";
};
