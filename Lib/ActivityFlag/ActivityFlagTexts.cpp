/*
 * Turns two registered system messages into plain text, and searches or reports on presences in
 * the world. The message functions register on their first call, and constants initialised at
 * program start make that call early. The two text functions pass those handles through the shared
 * formatter once and keep the result for the life of the program, so a failed first try is kept
 * too. The overlap search and the fact sender keep nothing between calls and work on what the
 * caller passes, plus the platform clock for the fact's time.
 */
#include "ActivityFlag/ActivityFlagTexts.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/TimeClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "Dira/PoxSubthobMan.h"

#include <mutex>

namespace {

// Flags are searched this far beyond the circle; no flag is larger.
constexpr double kSearchMargin = 300.0;
constexpr size_t kSorryUnits = 512;
constexpr size_t kHelperTagUnits = 256;

}  // namespace

_dataDrivenSysMesgHandle* RegisterActivityFlagMessage(const ActivityFlagMessageRow& row)
{
    return RegisterDataDrivenSysMesg(row.name, row.text, row.arguments);
}

_dataDrivenSysMesgHandle* ActivityFlagSorryMessage()
{
    static _dataDrivenSysMesgHandle* const message = RegisterDataDrivenSysMesg(
        u"ActivityFlagSorry",
        u"System Message: Sorry, cannot list activity flag at this time because of system errors, please try again "
        u"later.",
        u"");
    return message;
}

_dataDrivenSysMesgHandle* RepossessHelperTagMessage()
{
    static _dataDrivenSysMesgHandle* const message = RegisterDataDrivenSysMesg(
        u"RepossessHelperTag", u"Helper Tag: Retrieve your belongings at any time with the Repossess command in My Things.",
        u"");
    return message;
}

namespace {
// Registered when the program starts.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sSorryAtStart = ActivityFlagSorryMessage();
// These constants only force the two calls during static initialisation; the handles live inside
// the functions, so an initialiser elsewhere may ask for them earlier.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sRepossessAtStart = RepossessHelperTagMessage();
}  // namespace

int FormatActivityFlagMessage(_dataDrivenSysMesgHandle* message, WChar* out, size_t size)
{
    if (message == nullptr || out == nullptr || size == 0)
        return -1;
    // Reads bodyHandle through the message, so the null test has to come first.
    const DataDrivenFormatter f(DataDrivenSprintfHandleFromPortableHandle(message->bodyHandle));
    return f.format(out, size);
}

const WChar* ActivityFlagSorryText()
{
    static WChar text[kSorryUnits];
    static std::once_flag made;
    // Threads that arrive together wait here until the buffer is filled; a failed format leaves an
    // empty string and is not tried again.
    std::call_once(made, [] {
        if (FormatActivityFlagMessage(ActivityFlagSorryMessage(), text, kSorryUnits) < 0)
            text[0] = 0;
    });
    return text;
}

const StringId& RepossessHelperTagText()
{
    static const StringId text = [] {
        WChar buffer[kHelperTagUnits];
        return FormatActivityFlagMessage(RepossessHelperTagMessage(), buffer, kHelperTagUnits) >= 0 ? StringId(buffer)
                                                                                                   : StringId();
    }();
    return text;
}

PixActivityFlag* FindOverlappingActivityFlag(PixWobPresenceDirectory* directory, const Triple& position, double radius,
                                             u64 ignoredHost)
{
    if (directory == nullptr)
        return nullptr;
    // The sphere is wider than the circle asked about, 320 for a radius of 20; the exact distance
    // test in the loop drops what is too far.
    PixWobPresenceIterator* it = directory->presencesInSphere(position, radius + kSearchMargin);
    if (it == nullptr)
        return nullptr;
    PixActivityFlag* found = nullptr;
    while (found == nullptr) {
        PiWobPresence* presence = it->nextPresence();
        if (presence == nullptr)
            break;
        FidGuardedCall(presence, [&] {
            auto* flag = static_cast<PixActivityFlag*>(
                presence->presenceQueryInterface(InterfaceStringId<PixActivityFlag>(), 0));
            if (flag == nullptr || !flag->isActivityFlag())
                return;
            // Touching is no overlap: two radii of 20 at distance 40 give 40 <= 40 and are passed
            // over, while at distance 30 they overlap.
            if (flag->radius() + radius <= Triple::distance(flag->position(), position))
                return;
            if (ignoredHost != 0 && flag->hostDoid() == ignoredHost)
                return;
            found = flag;
        });
    }
    // Both ways out of the loop come through here, so the iterator is given back once, whether or
    // not a flag was found.
    it->releaseIterator();
    return found;
}

u64 ForwardWobPresenceAtTime(PixDataWarehouseFactSender* sink, const WobPresenceNotice& notice,
                             PiWobPresence* presence)
{
    if (sink == nullptr || presence == nullptr)
        return 0;
    const u64 doid = presence->presenceDoid();
    if (doid == 0)
        return 0;
    const Triple at = presence->presencePosition();
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    const double time = PlatformDefaultTimeClock()->time();
    PoxHttpQuery query;
    query.setNumericValue(u"objectDoid", notice.value, true);
    sink->sendDataWarehouseFact(notice.code, doid, position, time, &query);
    return doid;
}
