#include "Prof/Prof.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

// The facility stays registered so that its levels can be set like any other's.
static LogFacilityHandle sLog(u"Prof");

namespace {

const StringId& ListenerName()
{
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"ProfEventListener");
    return *name;
}

}  // namespace

PixProfEventListener* GetProfEventListener(PixEnvironment* environment)
{
    if (environment == nullptr)
        return nullptr;
    return static_cast<PixProfEventListener*>(environment->variable(ListenerName()));
}

void SetProfEventListener(PixEnvironment* environment, PixProfEventListener* listener)
{
    if (environment == nullptr) {
        ZLOG(sLog, 3, u"SetProfEventListener: no environment\n");
        return;
    }
    environment->setVariable(ListenerName(), listener);
}

bool ProfilingState()
{
    return false;
}

PixProfService* DefaultProfService()
{
    return nullptr;
}

void ProfSetDefaultBudgets() {}
void ProfSetEnvironment(PixEnvironment*) {}
void ProfilingEnable() {}
void ProfilingDisable() {}
void ProfDigest() {}
void ProfDump() {}
void ProfAccountSetBudget(const ProfAccountHandle&, double) {}
void ProfAccountAddSubaccount(const ProfAccountHandle&, const ProfAccountHandle&) {}
