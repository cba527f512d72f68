/*
 * Registers two fact types during static initialization and sends facts of them as the brain
 * steps. Each step compares the driver seat's occupant with the remembered one to find where a
 * ride ends or starts, then runs the scorer and reports a trick it has completed. Both reports
 * take their common fields from fillQuery. They depend on initialize having fetched the sender and
 * the tuning.
 */
#include "Hovercraft/HovercraftBrain.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

RegisteredFactData* Register(u32 code, const WChar* name, const WChar* format, const WChar* last)
{
    // The %s slots take parameter names, so the first sample reads
    // HovercraftDoid=30100003&HovercrafType=0&driverDoid=69101&durationInMinutes=1.2. The same
    // names are set on the queries below, so a rename has to be made in both places.
    const std::u16string sample =
        StaticBufPrintfU(format, u"HovercraftDoid", u"HovercrafType", u"driverDoid", last);
    return RegisterFactType(code, name, sample.c_str(), DataWarehouseFactOriginClient);
}

double Now() { return PlatformDefaultTimeClock()->time(); }

}  // namespace

RegisteredFactData* const HovercraftDriveDurationFactHandle = Register(
    214, u"Hovercraft:DriveDuration", u"%s=30100003&%s=0&%s=69101&%s=1.2", u"durationInMinutes");
RegisteredFactData* const HovercraftTrickScoreFactHandle =
    Register(277, u"Hovercraft:TrickScore", u"%s=30100003&%s=0&%s=69101&%s=10.2", u"score");

void HovercraftBrain::initialize()
{
    sender_ = GetDataWarehouseFactSender(link_->environment());
    scorer_.initialize();
    tuning_ = link_->tuning();
    rider_ = 0;
    rideStart_ = 0.0;
    cooldown_ = HovercraftTrickScoreCooldown;
}

void HovercraftBrain::step()
{
    // Without tuning the seat counts as empty, so rider_ stays 0 and no ride is reported.
    const u64 rider = tuning_ ? link_->seatOccupant(tuning_->driverSeat) : 0;
    if (rider != rider_) {
        const double now = Now();
        // The old ride is reported before rideStart_ is overwritten. When one rider directly
        // replaces another, the same time ends one ride and starts the next.
        if (rider_ != 0)
            sendDriveDuration(rider_, now);
        if (rider != 0)
            rideStart_ = now;
        rider_ = rider;
    }
    // Counting down before the scorer runs makes the 300th step after a sent score the first that
    // can send again.
    if (cooldown_ > 0)
        --cooldown_;
    scorer_.step();
    if (scorer_.trickComplete())
        sendTrickScore(scorer_.completedScore());
}

void HovercraftBrain::fillQuery(PoxHttpQuery* query, u64 rider)
{
    query->setNumericValue(u"HovercraftDoid", link_->objectDoid(), true);
    query->setNumericValue(u"HovercrafType", static_cast<u64>(static_cast<s64>(tuning_->hovercraftFactType)), true);
    query->setNumericValue(u"driverDoid", rider, true);
}

void HovercraftBrain::sendTrickScore(double score)
{
    // A trick completed during the cooldown is dropped, not queued. The negated comparison also
    // turns away a NaN score.
    if (cooldown_ != 0 || !(score > 0.1))
        return;
    const u64 rider = link_->seatOccupant(tuning_->driverSeat);
    if (rider == 0)
        return;
    const Triple at = link_->ballPosition(tuning_->frontBallIndex);
    const double now = Now();
    // Without a sender nothing is reported, and the cooldown does not start.
    if (!sender_)
        return;
    PoxHttpQuery query;
    fillQuery(&query, rider);
    query.setDoubleNumericValue(u"score", score, true);
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    sender_->sendRegisteredFact(HovercraftTrickScoreFactHandle, rider, position, now, &query);
    cooldown_ = HovercraftTrickScoreCooldown;
}

void HovercraftBrain::sendDriveDuration(u64 rider, double now)
{
    if (!sender_)
        return;
    PoxHttpQuery query;
    fillQuery(&query, rider);
    // The factor is 1/60: a difference of 90 is reported as 1.5.
    query.setDoubleNumericValue(u"durationInMinutes", (now - rideStart_) * 0.016666666666666666, true);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    sender_->sendRegisteredFact(HovercraftDriveDurationFactHandle, rider, position, now, &query);
}
