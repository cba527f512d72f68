#include "Hoverpack/HoverpackBrain.h"

#include "Env/EnvAccessors.h"
#include "Hoverpack/HoverpackParams.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

RegisteredFactData* Register()
{
    const std::u16string sample =
        StaticBufPrintfU(u"%s=30100003&%s=69101&%s=1.2", u"hoverpackDoid", u"driverDoid", u"durationInMinutes");
    return RegisterFactType(267, u"Hoverpack:DriveDuration", sample.c_str(), DataWarehouseFactOriginClient);
}

}  // namespace

RegisteredFactData* const HoverpackDriveDurationFactHandle = Register();

void HoverpackBrain::initialize()
{
    sender_ = GetDataWarehouseFactSender(link_->environment());
    lastDriver_ = 0;
    drivingSince_ = 0.0;
    seat_ = link_->seatByName(HoverpackDriverSeatName);
}

void HoverpackBrain::step()
{
    // The brain may be set up before the object has read its seats: until the seat is known it is
    // looked up again. A seat the configuration lacks is always empty.
    if (seat_ == HoverVehicleNoId)
        seat_ = link_->seatByName(HoverpackDriverSeatName);
    const u64 driver = seat_ != HoverVehicleNoId ? link_->seatOccupant(seat_) : 0;
    if (driver == lastDriver_)
        return;
    const double now = PlatformDefaultTimeClock()->time();
    // Without a fact sender nothing is reported.
    if (lastDriver_ != 0 && sender_) {
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setNumericValue(u"hoverpackDoid", link_->objectDoid(), true);
        query.setNumericValue(u"driverDoid", lastDriver_, true);
        query.setDoubleNumericValue(u"durationInMinutes", (now - drivingSince_) * 0.016666666666666666, true);
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        sender_->sendRegisteredFact(HoverpackDriveDurationFactHandle, lastDriver_, zero, now, &query);
    }
    if (driver != 0)
        drivingSince_ = now;
    lastDriver_ = driver;
}
