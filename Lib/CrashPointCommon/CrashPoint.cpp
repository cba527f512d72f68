#include "CrashPointCommon/CrashPoint.h"

#include "CrashPointCommon/PixCrashPointManager.h"
#include "UnicodeApi/StdlibU.h"

#include <vector>

namespace {

const WChar* TextOrNull(const WChar* text)
{
    return text ? text : u"(null)";
}

} // namespace

StringId CrashPointNameFromProjectAndPoint(const WChar* project, const WChar* point)
{
    // Joined without a length limit, so that long names never collide by truncation.
    static const WChar kSeparator[] = u";;;";
    const WChar* a = TextOrNull(project);
    const WChar* b = TextOrNull(point);
    const size_t lengthA = WcslenU(a);
    const size_t lengthB = WcslenU(b);
    const size_t lengthSep = sizeof(kSeparator) / sizeof(WChar) - 1;
    std::vector<WChar> joined;
    joined.reserve(lengthA + lengthSep + lengthB + 1);
    joined.insert(joined.end(), a, a + lengthA);
    joined.insert(joined.end(), kSeparator, kSeparator + lengthSep);
    joined.insert(joined.end(), b, b + lengthB);
    joined.push_back(0);
    return GetStringId(joined.data());
}

CrashPoint::CrashPoint(const WChar* project, const WChar* point, const WChar* process, const WChar* result)
    : on_(false),
      projectName_(GetStringId(project)),
      pointName_(GetStringId(point)),
      process_(GetStringId(process)),
      result_(GetStringId(result)),
      crashPointName_(CrashPointNameFromProjectAndPoint(project, point))
{
    if (PixCrashPointManager* manager = GlobalCrashPointManager())
        manager->registerCrashPoint(this);
}
