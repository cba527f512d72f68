#include "ActivityFlag/ActivityFlagTexts.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "World/PixWobPresenceDirectory.h"
#include "Dira/PoxSubthobMan.h"

#include <mutex>

namespace {

// Flags are searched this far beyond the circle; no flag is larger.
constexpr double kSearchMargin = 300.0;
constexpr size_t kSorryUnits = 512;
constexpr int kHelperTagUnits = 256;

_dataDrivenSprintfHandle* RepossessTextHandle()
{
    static _dataDrivenSprintfHandle* const handle = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: Retrieve your belongings at any time with the Repossess command in My Things.", u"");
    return handle;
}
_dataDrivenSprintfHandle* const sRepossessAtStart = RepossessTextHandle();

}  // namespace

const WChar* ActivityFlagSorryText()
{
    static WChar text[kSorryUnits];
    static std::once_flag made;
    std::call_once(made, [] {
        const WChar* source = u"System Message: Sorry, cannot list activity flag at this time because of system "
                              u"errors, please try again later.";
        size_t i = 0;
        for (; source[i] != 0 && i + 1 < kSorryUnits; ++i)
            text[i] = source[i];
        text[i] = 0;
    });
    return text;
}

const StringId& RepossessHelperTagText()
{
    static const StringId text = [] {
        DataDrivenFormatter f(RepossessTextHandle());
        WChar buffer[kHelperTagUnits];
        return f.format(buffer, kHelperTagUnits) >= 0 ? StringId(buffer) : StringId();
    }();
    return text;
}

PixActivityFlag* FindOverlappingActivityFlag(PixWobPresenceDirectory* directory, const Triple& position, double radius,
                                             u64 ignoredHost)
{
    if (directory == nullptr)
        return nullptr;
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
            if (flag->radius() + radius <= Triple::distance(flag->position(), position))
                return;
            if (ignoredHost != 0 && flag->hostDoid() == ignoredHost)
                return;
            found = flag;
        });
    }
    it->releaseIterator();
    return found;
}
