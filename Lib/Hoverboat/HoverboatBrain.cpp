/*
 * Turns changes of seat occupant into duration facts. The fact type is registered while the
 * program's globals are being initialised, and initialize() then looks up the sender and marks the
 * seats as empty. Each step() compares who sits in each seat with who sat there before, reports
 * the one who left and restarts that seat's timer.
 */
#include "Hoverboat/HoverboatBrain.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

RegisteredFactData* Register()
{
    // Expands to
    // "HoverboatDoid=30100003&avatarDoid=69101&seatPosition=0&durationInMinutes=1.2&driverDoid=69301".
    // These are the five keys that step() fills in, so a key changed in one place must change in
    // the other.
    const std::u16string sample = StaticBufPrintfU(u"%s=30100003&%s=69101&%s=0&%s=1.2&%s=69301", u"HoverboatDoid",
                                                   u"avatarDoid", u"seatPosition", u"durationInMinutes", u"driverDoid");
    return RegisterFactType(294, u"Hoverboat:DriveDuration", sample.c_str(), DataWarehouseFactOriginClient);
}

}  // namespace

RegisteredFactData* const HoverboatDriveDurationFactHandle = Register();

void HoverboatBrain::initialize()
{
    sender_ = GetDataWarehouseFactSender(link_->environment());
    for (u32 i = 0; i < HoverboatSeatCount; ++i) {
        lastOccupant_[i] = 0;
        seatedSince_[i] = 0.0;
    }
}

void HoverboatBrain::seatIds(u32 (&ids)[HoverboatSeatCount])
{
    u32 length = 0;
    const void* bytes = link_->sharedBlock(&length);
    // A block of another size counts as no block, so every id becomes HoverVehicleNoId and step()
    // sees all seats as empty.
    const auto* shared = bytes && length == sizeof(HoverboatSharedBlock) ? static_cast<const HoverboatSharedBlock*>(bytes)
                                                                         : nullptr;
    for (u32 i = 0; i < HoverboatSeatCount; ++i)
        ids[i] = shared ? shared->seats[i].id : HoverVehicleNoId;
}

void HoverboatBrain::step()
{
    u32 ids[HoverboatSeatCount];
    seatIds(ids);
    // A seat the configuration lacks is always empty.
    auto occupant = [&](u32 i) { return ids[i] != HoverVehicleNoId ? link_->seatOccupant(ids[i]) : 0; };
    // Read once, before the loop: when the driver leaves, driverDoid holds the seat's new
    // occupant, or 0, not the one who left.
    const u64 driver = occupant(HoverboatDriverSeat);
    for (u32 i = 0; i < HoverboatSeatCount; ++i) {
        const u64 now = occupant(i);
        if (now == lastOccupant_[i])
            continue;
        const double time = PlatformDefaultTimeClock()->time();
        // Without a fact sender nothing is reported; the seat is still timed afresh.
        if (lastOccupant_[i] != 0 && sender_) {
            PoxHttpQuery query;
            query.setCaseSensitive(true);
            query.setNumericValue(u"HoverboatDoid", link_->objectDoid(), true);
            query.setNumericValue(u"avatarDoid", lastOccupant_[i], true);
            query.setNumericValue(u"seatPosition", static_cast<u64>(i), true);
            // The factor is 1/60, so a clock difference of 90 is reported as 1.5.
            query.setDoubleNumericValue(u"durationInMinutes", (time - seatedSince_[i]) * 0.016666666666666666, true);
            query.setNumericValue(u"driverDoid", driver, true);
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            sender_->sendRegisteredFact(HoverboatDriveDurationFactHandle, lastOccupant_[i], zero, time, &query);
        }
        lastOccupant_[i] = now;
        seatedSince_[i] = time;
    }
}
