// Common result codes, run modes and the life cycle of components.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum Result
{
    Ok = 0,
    Error = 1,
    NotSupported = 2,
    OutOfResource = 3,
    AlreadyInUse = 4,
    ResultNull = 255,
};

enum RunMode
{
    RunModeNull = 0,
    RunModeReboot = 1,
    RunModeFrozen = 2,
    RunModeOperating = 3,
};

// Life cycle of a component: made Frozen with one reference (its creator's), configured, switched
// to Operating, and destroyed when the last reference goes. The hooks run in a fixed order, on
// the thread that drives the object, inside the object's own fault-isolation domain. The count
// and the flags are plain values: one thread drives an object.
class ZAMTA_KERNEL_API RunModeMixIn
{
public:
    RunModeMixIn() = default;
    RunModeMixIn(const RunModeMixIn&) = default;
    RunModeMixIn& operator=(const RunModeMixIn&) = default;

    // Adds a reference.
    virtual void lockMe();
    // Drops a reference; the last one stops, clears and destroys the object. True when the object
    // was destroyed or is marked deleted.
    virtual bool unlockMe();
    // Moves to Operating (startOperating) or back to Frozen (stopOperating; with RunModeReboot
    // also clearConfiguredState). Mode changes do not nest: a nested call is fatal, except one
    // made from inside startOperating, which only sets the mode.
    virtual void setRunMode(RunMode mode);
    // Marks the object deleted and drops the creator's reference.
    virtual void deleteMe();
    virtual void startOperating() {}
    virtual void stopOperating() {}
    virtual void clearConfiguredState() {}
    // For derived classes; the mix-in never calls it.
    virtual void setUpResources() {}
    // Called when the last reference goes, before destruction.
    virtual void releaseResources() {}
    virtual ~RunModeMixIn() = default;

    RunMode runMode() const { return runMode_; }
    void setAllowRefCountedDelete(bool allow) { allowRefCountedDelete_ = allow; }

protected:
    int refCount() const { return refCount_; }
    bool deleted() const { return deleted_; }
    bool allowRefCountedDelete() const { return allowRefCountedDelete_; }

private:
    RunMode runMode_ = RunModeFrozen;
    int refCount_ = 1;
    bool inSetRunMode_ = false;
    bool deleted_ = false;
    bool allowRefCountedDelete_ = false;
    bool startingOperating_ = false;
};
