// The keypad nudges of a piece being placed by hand: an offset in front of the placer and an extra
// heading, moved while keys are held with speeds that ramp up by 1% per step.
#pragma once

#include "Math/Triple.h"
#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

// One step of a speed held towards +limit: a speed of 0 or less starts at `start`; below the
// limit it then grows by 1%.
double MagicPlacementRampUp(double speed, double start, double limit);
// The same towards -limit.
double MagicPlacementRampDown(double speed, double start, double limit);
// v within lo .. hi.
double MagicPlacementClamp(double v, double lo, double hi);

class MagicPlacementNudge
{
public:
    // A key event of the placer's keyboard; false for keys that are not nudge keys.
    bool onKeyEvent(const UiEvent& event);
    // One world step: held keys ramp their speeds, speeds move the offset and heading.
    void step();
    // Whether any nudge key is held.
    bool keysHeld() const;

    const Triple& offset() const { return offset_; }
    double heading() const { return heading_; }
    bool fudged() const { return fudged_; }
    void setOffset(const Triple& offset);
    void setHeading(double heading);
    double speedX() const { return speedX_; }
    double speedY() const { return speedY_; }
    double speedZ() const { return speedZ_; }
    double headingSpeed() const { return headingSpeed_; }

private:
    void reset();
    Triple offset_{0, 0, 0};
    double heading_ = 0.0;
    bool fudged_ = false;
    double headingSpeed_ = 0.0;
    double speedX_ = 0.0;
    double speedY_ = 0.0;
    double speedZ_ = 0.0;
    bool xMinus_ = false, xPlus_ = false, yMinus_ = false, yPlus_ = false, zMinus_ = false, zPlus_ = false;
    bool headingMinus_ = false, headingPlus_ = false;
};
