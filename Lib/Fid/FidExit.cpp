// Ending the active domain, and the operations the domain interfaces leave to their
// implementations.
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"

// Nesting of the filter and the exits (shared with the filter).
int gFidHandlerDepth = 0;

namespace {

LogFacilityHandle sLog(u"Fid");

}  // namespace

// The name of a domain for the log ("System" before the domain manager exists).
const WChar* FidActiveName(unsigned id)
{
    StdFidImpl* m = FidProcessManager();
    return m != nullptr ? m->fidName(id) : u"System";
}

namespace {

// Logs which domain ends and raises code through the guards.
[[noreturn]] void EndActiveFid(const WChar* what, u32 code)
{
    ++gFidHandlerDepth;
    {
        const unsigned id = FidActiveFidId();
        const WChar* name = FidActiveName(id);
        FidSystemScope system;
        ZLOG(sLog, 4, u"%s: active fid is %s (fid id %d)\n", what, name, id);
    }
    --gFidHandlerDepth;
    FidRaiseException(code);
}

}  // namespace

void FidExit()
{
    EndActiveFid(u"FidExit", FidCodeExit);
}

void FidRestart()
{
    EndActiveFid(u"FidRestart", FidCodeRestart);
}

// --- Operations the interfaces leave to their implementations -------------------------------
// Calling one of a half-built or destroyed object ends the active domain.

void PixFidTerminationNotify::fidTerminated(unsigned, void*) { FidRaiseException(FidCodeExit); }
void* PixFidTerminationNotifier::addObjectNotify(const void*, PixFidTerminationNotify*) { FidRaiseException(FidCodeExit); }
void* PixFidTerminationNotifier::addFidNotify(unsigned, PixFidTerminationNotify*) { FidRaiseException(FidCodeExit); }
void PixFidTerminationNotifier::removeNotify(void*) { FidRaiseException(FidCodeExit); }
void PixFidSystemSuspendListener::onSystemSuspend() { FidRaiseException(FidCodeExit); }
void PixFidSystemSuspendListener::onSystemResume() { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::newFid(unsigned) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::numFreeFids(unsigned) { FidRaiseException(FidCodeExit); }
double PixFidManager::freeSmallFidFraction() { FidRaiseException(FidCodeExit); }
double PixFidManager::freeLargeFidFraction() { FidRaiseException(FidCodeExit); }
void PixFidManager::setFidName(unsigned, const WChar*) { FidRaiseException(FidCodeExit); }
const WChar* PixFidManager::fidName(unsigned) { FidRaiseException(FidCodeExit); }
bool PixFidManager::isResilientFid(unsigned) { FidRaiseException(FidCodeExit); }
void PixFidManager::setResilientFid(unsigned) { FidRaiseException(FidCodeExit); }
void PixFidManager::terminateFidOfAddress(const void*) { FidRaiseException(FidCodeExit); }
void PixFidManager::terminateFid(unsigned) { FidRaiseException(FidCodeExit); }
bool PixFidManager::isSystemFidActive() { FidRaiseException(FidCodeExit); }
bool PixFidManager::isFidAddress(const void*) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::fidIdFromAddress(const void*) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::fidCommittedBytes(unsigned) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::fidFreeBytes(unsigned) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::fidReservedBytes(unsigned) { FidRaiseException(FidCodeExit); }
unsigned PixFidManager::totalCommittedBytes(bool) { FidRaiseException(FidCodeExit); }
void PixFidManager::printFidUsageOfAddress(const void*) { FidRaiseException(FidCodeExit); }
void PixFidManager::printFidUsage(unsigned) { FidRaiseException(FidCodeExit); }
void PixFidManager::setDefaultStoreForFid(unsigned) { FidRaiseException(FidCodeExit); }
void PixFidManager::setSystemSuspendListener(PixFidSystemSuspendListener*) { FidRaiseException(FidCodeExit); }
PixFidSystemSuspendListener* PixFidManager::systemSuspendListener() { FidRaiseException(FidCodeExit); }
