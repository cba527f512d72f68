#include "EtpConnection/EtpControlId.h"

#include "UnicodeApi/StdlibU.h"

namespace {
const WChar* const kLogNames[] = {
    u"null",       u"etpControl",      u"acc",      u"giveLend",     u"sysMesg",      u"sysMesgSound",
    u"whosOnline", u"group",           u"call",     u"pob",          u"sectorMapUpdate", u"listings",
    u"clientHealth", u"guipuppet",     u"zamtamatch", u"paging",     u"oidprops",     u"heartbeat",
    u"trade",      u"inventory",       u"clusterprops",
};
constexpr int kNamed = static_cast<int>(sizeof(kLogNames) / sizeof(kLogNames[0]));
static_assert(kNamed == 21);
}  // namespace

const WChar* EtpControlIdLogName(int id)
{
    if (id >= 0 && id < kNamed)
        return kLogNames[id];
    thread_local WChar buffer[24];
    SnprintfU(buffer, 24, u"<ETP ID %d>", id);
    return buffer;
}
