/*
 * Turns keypad key events into an offset and heading that move with growing speed. Events only
 * record which directions are held and stop axes. The movement happens in step(), which ramps the
 * speed of each held direction and then adds the speeds to the offset and heading, so a key
 * pressed and released between two steps moves nothing. The fudged flag rises with movement or a
 * setter and falls on a reset.
 */
#include "GameKit/MagicPlacementNudge.h"

#include "GameKit/GameKitPieceClasses.h"
#include "Ui/UiKeyCode.h"

#include <algorithm>

namespace {

constexpr double kSpeedStart = 0.01;
constexpr double kSpeedLimit = 0.1;
constexpr double kHeadingStart = 0.1;
constexpr double kHeadingLimit = 6.0;
constexpr double kGrowth = 1.01;
// Bounds x and z both ways, while y may run from -2 to 10.
constexpr double kSideLimit = 10.0;
constexpr double kUpLimit = 10.0;
constexpr double kDownLimit = -2.0;

}  // namespace

// The limit is tested before the growth, so the result can end slightly past it: from rest the
// first step gives 0.01 * 1.01 = 0.0101, and after 232 steps the speed settles near 0.1006.
double MagicPlacementRampUp(double speed, double start, double limit)
{
    // A speed of the opposite sign counts as rest, so reversing does not brake first: -0.05
    // becomes 0.0101 in one step.
    if (speed <= 0.0)
        speed = start;
    if (speed < limit)
        speed *= kGrowth;
    return speed;
}

double MagicPlacementRampDown(double speed, double start, double limit)
{
    return -MagicPlacementRampUp(-speed, start, limit);
}

double MagicPlacementClamp(double v, double lo, double hi)
{
    return std::clamp(v, lo, hi);
}

void MagicPlacementNudge::reset()
{
    offset_ = Triple(0, 0, 0);
    heading_ = 0.0;
    headingSpeed_ = speedX_ = speedY_ = speedZ_ = 0.0;
    // The held flags go too, so a key still down moves nothing until another key-down event
    // arrives for it.
    xMinus_ = xPlus_ = yMinus_ = yPlus_ = zMinus_ = zPlus_ = headingMinus_ = headingPlus_ = false;
    fudged_ = false;
}

bool MagicPlacementNudge::onKeyEvent(const UiEvent& event)
{
    const bool down = event.type == UiEventTypeKeyDown;
    if (!down && event.type != UiEventTypeKeyUp)
        return false;
    // Key down sets the directions; key up stops the axes the key moves.
    const auto moveXz = [&](bool zMinus, bool zPlus, bool xMinus, bool xPlus, bool clearZ, bool clearX) {
        if (down) {
            // Or-ing keeps the directions other keys have set, so 8 and 4 held together move
            // diagonally as 7 does.
            zMinus_ |= zMinus;
            zPlus_ |= zPlus;
            xMinus_ |= xMinus;
            xPlus_ |= xPlus;
            return;
        }
        // Both directions of the axis are cleared, so letting go of 7 also stops a held 8 until
        // its next key-down event.
        if (clearZ) {
            speedZ_ = 0.0;
            zMinus_ = zPlus_ = false;
        }
        if (clearX) {
            speedX_ = 0.0;
            xMinus_ = xPlus_ = false;
        }
    };
    switch (event.value0) {
    case UiKeyCodeNumPad8:
        moveXz(true, false, false, false, true, false);
        break;
    case UiKeyCodeNumPad2:
        moveXz(false, true, false, false, true, false);
        break;
    case UiKeyCodeNumPad4:
        moveXz(false, false, true, false, false, true);
        break;
    case UiKeyCodeNumPad6:
        moveXz(false, false, false, true, false, true);
        break;
    case UiKeyCodeNumPad7:
        moveXz(true, false, true, false, true, true);
        break;
    case UiKeyCodeNumPad9:
        moveXz(true, false, false, true, true, true);
        break;
    case UiKeyCodeNumPad1:
        moveXz(false, true, true, false, true, true);
        break;
    case UiKeyCodeNumPad3:
        moveXz(false, true, false, true, true, true);
        break;
    case UiKeyCodeNumPadPlus:
        // A release here drops just its own direction; an opposite key still held ramps again from
        // the start speed.
        yPlus_ = down;
        if (!down)
            speedY_ = 0.0;
        break;
    case UiKeyCodeNumPadMinus:
        yMinus_ = down;
        if (!down)
            speedY_ = 0.0;
        break;
    case UiKeyCodeNumPadDot:
        headingPlus_ = down;
        if (!down)
            headingSpeed_ = 0.0;
        break;
    case UiKeyCodeNumPad0:
        headingMinus_ = down;
        if (!down)
            headingSpeed_ = 0.0;
        break;
    case UiKeyCodeNumPad5:
        if (down)
            reset();
        break;
    default:
        return false;
    }
    return true;
}

void MagicPlacementNudge::step()
{
    // With both directions of an axis held, the later ramp sees the opposite sign and restarts, so
    // z creeps by 0.0101 per step. For the heading, minus is tested last and wins.
    if (zMinus_)
        speedZ_ = MagicPlacementRampDown(speedZ_, kSpeedStart, kSpeedLimit);
    if (zPlus_)
        speedZ_ = MagicPlacementRampUp(speedZ_, kSpeedStart, kSpeedLimit);
    if (xMinus_)
        speedX_ = MagicPlacementRampDown(speedX_, kSpeedStart, kSpeedLimit);
    if (xPlus_)
        speedX_ = MagicPlacementRampUp(speedX_, kSpeedStart, kSpeedLimit);
    if (yMinus_)
        speedY_ = MagicPlacementRampDown(speedY_, kSpeedStart, kSpeedLimit);
    if (yPlus_)
        speedY_ = MagicPlacementRampUp(speedY_, kSpeedStart, kSpeedLimit);
    if (headingPlus_)
        headingSpeed_ = MagicPlacementRampUp(headingSpeed_, kHeadingStart, kHeadingLimit);
    if (headingMinus_)
        headingSpeed_ = MagicPlacementRampDown(headingSpeed_, kHeadingStart, kHeadingLimit);
    if (headingSpeed_ != 0.0) {
        heading_ = NormalizeGameKitHeading(heading_ + headingSpeed_);
        fudged_ = true;
    }
    double x = offset_.x(), y = offset_.y(), z = offset_.z();
    if (speedY_ != 0.0) {
        y = MagicPlacementClamp(y + speedY_, kDownLimit, kUpLimit);
        fudged_ = true;
    }
    if (speedX_ != 0.0) {
        x = MagicPlacementClamp(x + speedX_, -kSideLimit, kSideLimit);
        fudged_ = true;
    }
    if (speedZ_ != 0.0) {
        z = MagicPlacementClamp(z + speedZ_, -kSideLimit, kSideLimit);
        fudged_ = true;
    }
    offset_ = Triple(x, y, z);
}

bool MagicPlacementNudge::keysHeld() const
{
    return xMinus_ || xPlus_ || yMinus_ || yPlus_ || zMinus_ || zPlus_ || headingMinus_ || headingPlus_;
}

void MagicPlacementNudge::setOffset(const Triple& offset)
{
    // Stored without clamping; a later step clamps just the axes that move.
    offset_ = offset;
    fudged_ = true;
}

void MagicPlacementNudge::setHeading(double heading)
{
    heading_ = heading;
    fudged_ = true;
}
