/*
 * Holds the tables of texts and skill rewards that obstacles use, and registers them once, in
 * table order, while the program starts. Texts() does the registering on its first call and keeps
 * the handles; the three lookup functions at the end read from it by index. A row's position is
 * therefore its public number, and moving a row changes what callers get. Because everything is
 * built on first use, a static initialiser elsewhere may log or look up a text before this file's
 * own have run.
 */
#include "Obstacle/ObstacleTexts.h"

#include "SkillsCommon/SkillsCommon.h"

// The facility is a static inside the function, so it is constructed by whichever caller comes
// first and no start-up order between source files has to be right.
LogFacilityHandle& ObstacleLogFacility()
{
    static LogFacilityHandle facility(u"Obstacle");
    return facility;
}

namespace {

// Nothing needs the reference itself; initialising it makes the facility exist from program start
// even if no obstacle ever logs.
const LogFacilityHandle& sLogAtStart = ObstacleLogFacility();

// Argument lists pair each name with the printf type of its value, joined by &. The caller's
// values must match them in type: zoneId, for one, is a signed 64-bit number. The eight real
// estate formats at the top of the table share this list.
constexpr const WChar* kRealEstateArgs =
    u"zoneName=%s&zoneId=%lld&clubName=%s&clubId=%lld&ownerName=%s&ownerDoid=%lld&rentZB=%lld&rentDays=%lld&"
    u"errorCode=%d";
// Shared by the three system messages about drop time running out. The $name and $time in their
// texts refer to names in this list.
constexpr const WChar* kDropTimeArgs =
    u"avoid=%llu&name=%s&minutes=%u&time=%s&doid=%llu&productId=%llu&priceForAnotherHour=%llu";
constexpr const WChar* kRealEstateConfirmArgs = u"avoid=%llu&lotdoid=%llu&homeavmandoid=%llu";

// A format has no name of its own, so callers can reach it only through its position in the table.
struct FormatRow
{
    const WChar* description;
    const WChar* args;
};

// Indexes count from 0: the rent question is 0 and the refill menu is 22. The array size is fixed
// by ObstacleFormatCount, so a surplus row does not compile, but a missing one leaves null
// pointers that would still be registered. Change the count together with the rows.
const FormatRow kFormats[ObstacleFormatCount] = {
    {u"Real Estate: Are you willing to pay the rent due when you drop this real estate object?", kRealEstateArgs},
    {u"Real Estate: Dropping this new RealEstate Neighborhood costs significant monthly rent.?", kRealEstateArgs},
    {u"Real Estate: Are you willing to pay rent to drop in new zone, while still paid up in old.", kRealEstateArgs},
    {u"Real Estate: You must first join the Real Estate Zone Club before you can drop this RE object.",
     kRealEstateArgs},
    {u"Real Estate: You cannot be the founder of a Real Estate Zone because you cannot lead another club.",
     kRealEstateArgs},
    {u"Real Estate: Your account lacks the funds to pay the initial deposit.", kRealEstateArgs},
    {u"Real Estate: Cannot drop lot because neighborhood not initialized.", kRealEstateArgs},
    {u"Real Estate: We are unable to fulfill your request at this time (errorCode).", kRealEstateArgs},
    {u"System Message: You are not permitted to pick up this object.", u""},
    {u"Dialog Title: End ActivityFlag", u""},
    {u"Object Highlight Option: End Activity", u""},
    {u"Dialog Text: Are you sure you want to end this ActivityFlag?  This will remove the listing and destroy the "
     u"Marker.",
     u""},
    {u"SystemMessage: Too high above nearest surface.", u""},
    {u"SystemMessage: Drop position obscured by ground or other objects.", u""},
    {u"SystemMessage: You do not have permission to do that here.", u""},
    {u"SystemMessage: System error, can't drop this close.", u"name=%s"},
    {u"SystemMessage: You can't place that zone here because it overlaps another zone.", u""},
    {u"SystemMessage: You can't place that zone here because there are avatars in the way.", u""},
    {u"SystemMessage: You can't place that zone here because this area does not allow it (actually, because the "
     u"sector is locked, and we technically can't handle it).",
     u""},
    {u"SystemMessage: You can't PutBack your lot if you aren't inside of the neighborhood it belongs to.", u""},
    {u"SystemMessage: System error, can't drop.", u""},
    {u"HelperTag: To show your Fun Spot's boundary, choose This Place > Show Boundary.", u""},
    {u"Config: VoV Refill Menu: name1,min2,name2,min2,name3,min3,name4,min4", u""},
};

// Unlike a format, a system message is registered under a name as well, though lookups in this
// file still go by position.
struct SysMesgRow
{
    const WChar* name;
    const WChar* description;
    const WChar* args;
};

// Each word after a $ in a description is a name from the same row's argument list, such as
// $amount and $limit in the last row. Renaming an argument means changing both.
const SysMesgRow kSysMesgs[ObstacleSysMesgCount] = {
    {u"RealEstateConfirmEviction", u"RealEstate: Evict this lot's tenant?", kRealEstateConfirmArgs},
    {u"RealEstateConfirmRelinquish", u"RealEstate: Relinquish your rental of this lot?", kRealEstateConfirmArgs},
    {u"SysMesgObstacleDropMinutesLeft", u"SystemMessage: Your Fun Spot `$name' will auto-retrieved in $time.",
     kDropTimeArgs},
    {u"SysMesgObstacleDropMinutesAlmostExpired",
     u"SystemMessage: Your Fun Spot `$name' is about to be auto-retrieved!  You have only $time left.", kDropTimeArgs},
    {u"SysMesgSomeoneElsesFunSpotDropMinutesLeft", u"SystemMessage: This Fun Spot `$name' will auto-retrieved in $time.",
     kDropTimeArgs},
    {u"SysMesgObstacleIsAutoRetrievedSign", u"Sorry, you cannot drop any more signs until you reach the next Author level.",
     u""},
    {u"SysMesgObstacleIsAutoRetrievedZamtaDoc",
     u"Sorry, you cannot drop any more zamtadocs until you reach the next Author level.", u""},
    {u"SysMesgObstacleIsAutoRetrievedMusicBox",
     u"Sorry, you cannot drop any more juke boxes until you reach the next Author level.", u""},
    {u"SysMesgObstacleIsAutoRetrievedFunSpot",
     u"Sorry, you cannot drop any more fun spots until you reach the next Event Host level.", u""},
    {u"SysMesgFunSpotMustBeRechargedBeforeDropped",
     u"System Message: Sorry, you may not place this portable fun spot until it has been recharged with mintues.", u""},
    {u"SysMesgRechargeFunSpotConfirmation",
     u"System Message: Are you sure you want to add $time to your fun spot for $price ZB?",
     u"avoid=%llu&time=%s&price=%llu&doid=%llu&productId=%llu&quantity=%llu"},
    {u"SysMesgObstacleDropMinutesLimitExceeded",
     u"SystemMessage: Can't add $amount to `$name' because it's limited to a maximum of $limit (time remaining: $time).",
     u"avoid=%llu&name=%s&limit=%s&time=%s&amount=%s&doid=%llu&productId=%llu"},
};

// Only the description is given here; the ids come from DeclareSkillRewardId. Index 2, for
// example, is the ZamtaDoc time.
const WChar* const kSkillRewards[ObstacleSkillRewardCount] = {
    u"Chatprop idle return to inventory (minutes)", u"Sign idle return to inventory (minutes)",
    u"ZamtaDoc idle return to inventory (minutes)", u"MusicBox idle return to inventory (minutes)",
    u"Obstacle idle return to inventory (minutes)",
};

// One array for each table, with the same indexes, so that kFormats[i] belongs to formats[i].
struct Registered
{
    const _dataDrivenSprintfHandle* formats[ObstacleFormatCount];
    _dataDrivenSysMesgHandle* sysMesgs[ObstacleSysMesgCount];
    u32 rewards[ObstacleSkillRewardCount];
};

const Registered& Texts()
{
    // A static local is initialised once, even when several threads arrive together, so nothing is
    // registered twice. The tables hold only constants and are ready before any initialiser runs,
    // which makes an early first call work.
    static const Registered texts = [] {
        Registered r{};
        for (int i = 0; i < ObstacleFormatCount; ++i)
            r.formats[i] = RegisterDataDrivenSprintfHandle(kFormats[i].description, kFormats[i].args);
        for (int i = 0; i < ObstacleSysMesgCount; ++i)
            r.sysMesgs[i] = RegisterDataDrivenSysMesg(kSysMesgs[i].name, kSysMesgs[i].description, kSysMesgs[i].args);
        for (int i = 0; i < ObstacleSkillRewardCount; ++i)
            r.rewards[i] = DeclareSkillRewardId(kSkillRewards[i], SkillRewardReturnTypeInteger);
        return r;
    }();
    return texts;
}

// Registered when the program starts.
const Registered& sTextsAtStart = Texts();

}  // namespace

// Valid indexes are 0 to 22; -1 or 23 gives null, so a caller with a computed index must test the
// result.
const _dataDrivenSprintfHandle* ObstacleFormat(int index)
{
    return index >= 0 && index < ObstacleFormatCount ? Texts().formats[index] : nullptr;
}

_dataDrivenSysMesgHandle* ObstacleSysMesg(int index)
{
    return index >= 0 && index < ObstacleSysMesgCount ? Texts().sysMesgs[index] : nullptr;
}

u32 ObstacleSkillRewardId(int index)
{
    // Here an index out of range gives 0, as an id has no null.
    return index >= 0 && index < ObstacleSkillRewardCount ? Texts().rewards[index] : 0;
}
