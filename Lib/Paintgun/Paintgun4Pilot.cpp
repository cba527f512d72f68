/*
 * Turns a fire press into a shot at a step ahead of the current one, scheduled here and then sent
 * with the same values; a failed check returns 0 with nothing scheduled or sent.
 */
#include "Paintgun4Pilot.h"

#include "LogApi/Log.h"
#include "TimeApi/WobClock.h"

namespace {

LogFacilityHandle sLog(u"Paintgun");

}  // namespace

u64 Paintgun4RequestFire(Paintgun4PilotUser* user)
{
    const u64 v = user->pilotCurrentStep();
    if (v == 0)
        return 0;
    u64 poseStep = 0;
    if (!user->pilotHolderPoseStep(v, &poseStep)) {
        ZLOG(sLog, 4, u"Paintgun4::requestFire: nobody aims the gun at step %llu\n", static_cast<unsigned long long>(v));
        return 0;
    }
    // The cast makes a pose newer than v come out negative, so it can be refused below.
    const s64 visDiff = static_cast<s64>(v - poseStep);
    if (visDiff < 0) {
        ZLOG(sLog, 4, u"Paintgun4::requestFire: visDiff %lld\n", static_cast<long long>(visDiff));
        return 0;
    }
    if (user->pilotForcefieldOn(v)) {
        // The forcefield stops the shot whoever holds the gun; only the own avatar is told why.
        if (user->pilotHolderIsOwnAvatar(v))
            user->pilotNoFireMessage();
        return 0;
    }
    const WobClock& clock = user->pilotClock();
    const u64 f = static_cast<u64>(clock.currentStepNumber + clock.uiLead + 1);
    // Steps are sent modulo 4096: f = 5000 with visDiff 3 gives 904 and 901.
    const Paintgun4Shot shot{static_cast<u32>(f % 4096), static_cast<u32>((f - static_cast<u64>(visDiff)) % 4096)};
    user->pilotScheduleShot(f, shot);
    user->pilotSendShot(shot);
    return f;
}
