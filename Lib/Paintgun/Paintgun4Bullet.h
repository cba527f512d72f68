// One paint ball of a paintgun shot, as the shot table sees it: where and whether it struck, the
// target it recorded and whether it still waits for the source of truth's decision. Owned by its
// shot slot.
#pragma once

#include "Paintgun/Paintgun4BulletBall.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>

class PiWobPresence;

class Paintgun4Bullet
{
public:
    // launched: the ball left this host's gun with a start position (launchPos); a bullet made for
    // a shot this host never fired is not launched.
    Paintgun4Bullet(u64 shotStep, int slotIndex, bool launched, const Triple& launchPos = Triple::zero())
        : shotStep(shotStep), slotIndex(slotIndex), launchPos(launchPos), launched(launched)
    {
    }
    ~Paintgun4Bullet()
    {
        if (effect != nullptr)
            effect->release();
    }
    Paintgun4Bullet(const Paintgun4Bullet&) = delete;
    Paintgun4Bullet& operator=(const Paintgun4Bullet&) = delete;

    u64 shotStep;
    int slotIndex;
    bool hit = false;
    Triple hitPos = Triple::zero();
    PiWobPresence* target = nullptr;
    bool authoritative = false;
    bool waiting = false;
    Triple launchPos;
    bool launched;
    // The velocity the ball left the barrel with, which it keeps until its physics ball flies it.
    Triple launchVel = Triple::zero();
    // The look and the effects of the ball (owned); null while the ammunition gives none.
    PaintgunAmmoHelperBullet* effect = nullptr;
    // A hit the source of truth told the ball to expect: the victim at the pilot's step (its
    // shadow step), replayed at once when now.
    struct ExpectedHit
    {
        u64 pilotStep = 0;
        u64 shadowStep = 0;
        PiWobPresence* victim = nullptr;
        bool now = false;
    };
    bool hasExpectedHit = false;
    ExpectedHit expected;
    // The physics ball of a launched shot (null for a bullet made from a hit response).
    std::unique_ptr<Paintgun4BulletBall> ball;
};
