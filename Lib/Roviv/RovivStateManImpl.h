// The physics state log of one physical object: the last 40 steps of every body's state, kept so
// that the object is computed forward the same way on every machine, rolled back when a record for
// a past step arrives and computed again.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoRndIsaac;
class PixRovivVsnPeer;
class PixRovivPeerSource;

constexpr int RovivStateManLogSize = 40;
constexpr int RovivStateManMaxUsers = 32;
constexpr int RovivStateManMaxListeners = 18;
constexpr u32 RovivStateManStoredRecordSize = 256;
constexpr u32 RovivStateManNoUser = 0xffff;

// A body (or the root) whose per-step state lives in the log.
class PixRovivStateManUser
{
public:
    virtual const char* rovivUserName() = 0;
    // Logs a text form of one of the user's states.
    virtual void printState(const void* state) { (void)state; }
    // 0 (or 3) on success; anything else aborts the marshal.
    virtual int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) = 0;
    // Nonzero on failure.
    virtual int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) = 0;
    // The state at step from the state at step - 1 (null when there is none).
    virtual void stepState(s64 step, const void* previous, void* state) = 0;
    virtual void initState(s64 step, void* state) = 0;
    virtual void releaseState(void* state) = 0;
    virtual void onLatestStepNumberJump(s64 newest) = 0;

protected:
    ~PixRovivStateManUser() = default;
};

// The owning physics root.
class PixRovivStateManRoot
{
public:
    virtual u64 rovivDoid() = 0;
    // Whether a clone takes a position record from outside the step window.
    virtual bool acceptsOutOfWindowPosition() = 0;
    // The four words that go with a record of the root's state at the step.
    virtual void recordValues(s64 step, u32 values[4]) = 0;
    // Applies the carrier words of a record to the root's own state at the step.
    virtual void setCarrierRecord(s64 step, const u32 values[4]) = 0;
    virtual void onStepComputed(s64 step) = 0;
    // The root's own peer face and its peer tables, reached through the log.
    virtual PixRovivVsnPeer* rootVsnPeer() { return nullptr; }
    virtual bool addRootVsnPeer(PixRovivVsnPeer* peer)
    {
        (void)peer;
        return false;
    }
    virtual bool addRootVsnPeerSource(PixRovivPeerSource* source)
    {
        (void)source;
        return false;
    }

protected:
    ~PixRovivStateManRoot() = default;
};

class PixRovivStateManListener
{
public:
    virtual void onRovivStep(s64 step, bool fromDemarshal) = 0;

protected:
    ~PixRovivStateManListener() = default;
};

class PixRovivStateMan
{
public:
    // 0 to 31, or RovivStateManNoUser when 32 are registered.
    virtual u32 registerUser(PixRovivStateManUser* user, u32 stateSize) = 0;
    virtual void addListener(PixRovivStateManListener* listener) = 0;
    virtual void* stateAtIfPresent(u32 user, s64 step) = 0;
    virtual int setUserState(u32 user, s64 step, const void* data, u32 length) = 0;
    virtual int clearUserState(u32 user, s64 step) = 0;
    virtual bool inCallback() = 0;
    // Gives the user at once what is being handed out and has not reached it yet: the rollback
    // notice, or, while a record is read, its cached state at the record's step once its part of
    // the record has been read. Nothing when it has had both.
    virtual void catchUpUser(u32 user) { (void)user; }
    virtual s64 findLoggedStepNear(s64 step) = 0;
    // The newest logged step (0 when none).
    virtual s64 latestLoggedStep() = 0;
    virtual void invalidate(s64 step) = 0;
    // In [0, 1]: the generator reseeded from the step, the doid and the salt.
    virtual double randomUnit(s64 step, u32 salt) = 0;
    virtual bool randomBelow(s64 step, u32 salt, double threshold) = 0;
    // Passed to the root: its peer face (null without a root), and its peer tables (false when
    // refused or without a root).
    virtual PixRovivVsnPeer* vsnPeer() { return nullptr; }
    virtual bool addVsnPeer(PixRovivVsnPeer* peer)
    {
        (void)peer;
        return false;
    }
    virtual bool addVsnPeerSource(PixRovivPeerSource* source)
    {
        (void)source;
        return false;
    }
    // The user's state at the step, computed when needed; null outside the window.
    virtual void* stateAt(const char* name, u32 user, s64 step) = 0;
    // The state last handed out to the user (stateAt, or a record read) when it is for this step
    // and still logged; else null.
    virtual void* cachedStateAt(u32 user, s64 step)
    {
        (void)user;
        (void)step;
        return nullptr;
    }

protected:
    ~PixRovivStateMan() = default;
};

class PixRovivStateManImpl
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setName(const char* name) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setRoot(PixRovivStateManRoot* root) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual PixRovivStateMan* stateMan() = 0;
    virtual PixRovivStateManUser* userAt(u32 index) = 0;
    // 0 accepted, 1 refused. values: the four words that go with the record.
    virtual int demarshalAt(s64 step, const u8* data, u32 length, const u32 values[4], u32* used) = 0;
    // 0, 1 when the step is not logged, or the failing user's result.
    virtual int marshalAt(s64 step, u8* buffer, u32 maximum, u32* length) = 0;
    virtual bool ensureComputedTo(s64 step) = 0;
    virtual void preserveEntry(s64 step) = 0;
    virtual void restorePreservedEntry(s64 step) = 0;

protected:
    ~PixRovivStateManImpl() = default;
};

// Run mode Reboot. The generator is the log's own unless one is given (it then owns it).
PixRovivStateManImpl* NewRovivStateManImpl(PoRndIsaac* generator = nullptr);
