#include "ZamtaCore/RunMode.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Fatal.h"

static LogFacilityHandle sLog(u"Zamta");

namespace {
// Keeps the object's domain pushed; pops by token, so the object may be gone by then.
class ObjectDomainScope
{
public:
    explicit ObjectDomainScope(const void* object) : token_(FidPushEntryInner(object)) {}
    ~ObjectDomainScope() { FidPopEntry(token_); }
    ObjectDomainScope(const ObjectDomainScope&) = delete;
    ObjectDomainScope& operator=(const ObjectDomainScope&) = delete;

private:
    void* token_;
};
}  // namespace

void RunModeMixIn::lockMe()
{
    ++refCount_;
}

bool RunModeMixIn::unlockMe()
{
    if (--refCount_ != 0)
        return deleted_;
    deleted_ = true;
    if (runMode_ == RunModeOperating)
        stopOperating();
    else
        ZLOG(sLog, 3, u"RunModeMixIn::unlockMe() - object being destroyed without going operating\n");
    clearConfiguredState();
    releaseResources();
    delete this;
    return true;
}

void RunModeMixIn::setRunMode(RunMode mode)
{
    ObjectDomainScope domain(this);
    if (startingOperating_) {
        runMode_ = RunModeOperating;
        return;
    }
    lockMe();
    if (inSetRunMode_)
        ZAMTA_FATAL("RunModeMixIn::setRunMode - nested run mode change");
    inSetRunMode_ = true;
    if (mode != runMode_) {
        if (mode == RunModeOperating) {
            startingOperating_ = true;
            startOperating();
            startingOperating_ = false;
            runMode_ = RunModeOperating;
        } else if (mode == RunModeReboot) {
            if (runMode_ == RunModeOperating)
                stopOperating();
            clearConfiguredState();
            runMode_ = RunModeFrozen;
        } else {
            stopOperating();
            runMode_ = RunModeFrozen;
        }
    }
    inSetRunMode_ = false;
    unlockMe();
}

void RunModeMixIn::deleteMe()
{
    deleted_ = true;
    unlockMe();
}
