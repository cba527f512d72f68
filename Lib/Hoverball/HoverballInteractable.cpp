/*
 * Turns the button held by the carrier into one throw message: step() compares the input with the
 * previous step, counts while it stays down, and on release has aim() fill in the angles before
 * sending. The last button level and the count are kept between steps, and both are cleared
 * whenever the role is not 3.
 */
#include "Hoverball/HoverballInteractable.h"

#include "LogApi/Log.h"
#include "Math/MathGeometry.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Hoverball");

unsigned long long Id(u64 doid) { return doid; }

}  // namespace

void HoverballInteractable::initialize()
{
    buttonDown_ = false;
    windCount_ = 0;
    tuning_ = link_->tuning();
}

void HoverballInteractable::step()
{
    tuning_ = link_->tuning();
    const bool down = link_->isInputDown(64);
    if (link_->role() != 3) {
        buttonDown_ = false;
        windCount_ = 0;
        return;
    }
    if (down == buttonDown_) {
        if (down && windCount_ < HoverballMaxWindup)
            ++windCount_;
        return;
    }
    buttonDown_ = down;
    const u64 self = link_->objectDoid();
    if (down) {
        windCount_ = 0;
        ZLOG(sLog, 3, u"%llu saw mousedown\n", Id(self));
        return;
    }
    ZLOG(sLog, 3, u"%llu saw mouse up with windCount = %d\n", Id(self), static_cast<s32>(windCount_));
    // The press itself counts nothing, so press and release on consecutive steps leave 0 here and
    // send no throw.
    if (windCount_ == 0)
        return;
    HoverballThrow t;
    // Also clears the four padding bytes between windup and pitch.
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.windup = windCount_;
    aim(&t.pitch, &t.heading);
    ZLOG(sLog, 3, u"%llu interactable notifying Brain about throw parameters: pitch %1.2f, heading %1.2f, windup %d\n",
         Id(self), t.pitch, t.heading, static_cast<s32>(t.windup));
    link_->sendMessage(HoverballThrowMessage, &t);
}

void HoverballInteractable::aim(double* pitch, double* heading)
{
    *pitch = *heading = 0.0;
    const u64 user = link_->userDoid();
    FastOri goal;
    if (user == 0 || !link_->goalOrientation(user, &goal))
        return;
    Triple p(0, 0, 0);
    link_->ballPositionVelocity(tuning_ ? static_cast<u32>(tuning_->rootBall) : 0, &p, nullptr);
    MathRelativePitchHeading(link_->localFrameAt(p), goal, pitch, heading);
}
