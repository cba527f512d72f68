// A small fan-out buffer of fact records: up to 20 records of five values are gathered, then
// flushed to up to 16 attached receivers in slot order.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class FactForwarder;

struct FactRecord
{
    u64 a;
    u32 b;
    u64 c;
    u64 d;
    u32 e;
    bool operator==(const FactRecord&) const = default;
};

class PixFactForwarderReceiver
{
public:
    virtual void beginFacts() = 0;
    virtual void endFacts() = 0;
    virtual void onFact(u64 a, u32 b, u64 c, u64 d, u32 e) = 0;
    virtual void onDetached(FactForwarder* forwarder, int id) = 0;

protected:
    ~PixFactForwarderReceiver() = default;
};

class ZAMTA_NETCLIENT_API FactForwarder
{
public:
    static constexpr int MaxReceivers = 16;
    static constexpr int MaxFacts = 20;

    FactForwarder() = default;
    FactForwarder(const FactForwarder&) = delete;
    FactForwarder& operator=(const FactForwarder&) = delete;

    // Leaving operating tells every receiver it is detached and clears the forwarder.
    void setRunMode(RunMode mode);
    RunMode runMode() const { return runMode_; }
    // Tells the receivers they are detached, then frees the forwarder.
    void deleteMe();
    int receiverCount() const;
    // The receiver's id 1 to 16 (its existing id when attached already), -1 when all are taken.
    int attach(PixFactForwarderReceiver* receiver);
    void detach(int id);
    void beginFacts() { count_ = 0; }
    // Equal records are kept once unless duplicates are allowed; records past 20 are dropped.
    void addFact(u64 a, u32 b, u64 c, u64 d, u32 e);
    void flushFacts();
    void setAllowDuplicates(bool allow) { allowDuplicates_ = allow; }
    int factCount() const { return count_; }

private:
    ~FactForwarder() = default;
    void detachAll();

    PixFactForwarderReceiver* receivers_[MaxReceivers] = {};
    bool allowDuplicates_ = false;
    FactRecord facts_[MaxFacts] = {};
    int count_ = 0;
    RunMode runMode_ = RunModeReboot;
};

ZAMTA_NETCLIENT_API FactForwarder* NewFactForwarder();
