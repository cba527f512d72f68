// One obstacle copy with the services it finds in its environment: the world clock, the host's
// record of its doid (whose state sink puts every record on a two-copy host) and, when asked, a
// compass. Two rigs on one host are a source of truth and its clone.
#pragma once

#include "Obstacle/Obstacle.h"

#include "Dira/PixDiraAdmin.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

// The host's record of the obstacle: state records go to the two-copy host; it remembers what the
// obstacle set through it.
class ObstacleRigAdmin final : public StubDiraAdmin, private PiDobDaspSink, private PiDobDeveSink, private PiDobDanimSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    // Events the obstacle sends go to the source of truth as requests of the user whose doid
    // the host authenticates (user).
    PiDobDeveSink* deveSink() override { return this; }
    // Animations go to the clone like records.
    PiDobDanimSink* danimSink() override { return this; }
    void setDaspDistType(u32 a, u32 b) override { distTypes.emplace_back(a, b); }
    bool setProductId(u64 id) override
    {
        productId = id;
        return true;
    }
    bool setOwnerDoid(u64 doid) override
    {
        ownerDoid = doid;
        return true;
    }
    void wakeUp(bool, bool) override { ++wakeUps; }
    void resendDasps(u32 mask, u32 value) override { resends.emplace_back(mask, value); }
    bool setRetrieveStep(u64 step) override
    {
        retrieveSteps.push_back(step);
        return true;
    }

    TwoCopyHost* host = nullptr;
    std::vector<std::pair<u32, u32>> distTypes;
    std::vector<std::pair<u32, u32>> resends;  // (mask, value) of each replay asked for
    std::vector<std::vector<u8>> sent;
    u64 productId = 0;
    u64 ownerDoid = 0;
    int wakeUps = 0;
    std::vector<u64> retrieveSteps;
    u64 user = 0;
    std::vector<std::vector<u8>> devesSent;
    std::vector<std::vector<u8>> danimsSent;

private:
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        buffer->deleteMe(TBUF_HERE);
        sent.push_back(bytes);
        if (host != nullptr)
            host->send(TwoCopyRecordKind::Dasp, host->clock().currentStepNumber, std::move(bytes));
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        buffer->deleteMe(TBUF_HERE);
        devesSent.push_back(bytes);
        if (host != nullptr)
            host->sendToSob(TwoCopyRecordKind::Deve, user, host->clock().currentStepNumber, std::move(bytes));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        buffer->deleteMe(TBUF_HERE);
        danimsSent.push_back(bytes);
        if (host != nullptr)
            host->send(TwoCopyRecordKind::Danim, host->clock().currentStepNumber, std::move(bytes));
        return true;
    }
};

inline PoTbuf* ObstacleRigTbuf(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    if (!bytes.empty())
        std::memcpy(t->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return t;
}

struct ObstacleRig
{
    ObstacleRig(TwoCopyHost* host, u64 doid, u32 diraType, bool lite = false)
        : env(NewHashingEnvironment()), obstacle(new Obstacle(lite))
    {
        admin.host = host;
        man.admins[doid] = &admin;
        PixEnvironment* e = env->environment();
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&man));
        if (host != nullptr)
            e->setVariable(WobClockEnvName, static_cast<WobClock*>(&host->clock()));
        obstacle->setDoid(doid);
        obstacle->setDiraType(diraType);
    }
    ~ObstacleRig()
    {
        if (obstacle != nullptr)
            obstacle->deleteMe();
        // The obstacle ran in this domain, so a script engine it asked for is this domain's; the
        // rig owns the environment, so it frees the engine and the environment's script factory.
        PixEnvironment* e = env->environment();
        if (MyFidScriptEngineIfExists(e) != nullptr)
            DeleteMyFidScriptEngine(e);
        DeleteDefaultScriptFactory(e);
        env->deleteMe();
    }
    ObstacleRig(const ObstacleRig&) = delete;
    ObstacleRig& operator=(const ObstacleRig&) = delete;

    // Hands the environment over (after the test has put its services in).
    void connect() { obstacle->setEnvironment(env->environment()); }

    // A received record, as the host hands it over.
    bool receive(const std::vector<u8>& bytes)
    {
        PoTbuf* t = ObstacleRigTbuf(bytes);
        const bool taken = obstacle->daspSink()->takeDasp(t, 0, static_cast<u32>(bytes.size()));
        if (!taken)
            t->deleteMe(TBUF_HERE);
        return taken;
    }
    // An event from a copy, sent on behalf of sender.
    bool receiveDeve(u64 sender, const std::vector<u8>& bytes)
    {
        PoTbuf* t = ObstacleRigTbuf(bytes);
        const bool taken = obstacle->deveSink()->takeDeve(sender, t, 0, static_cast<u32>(bytes.size()));
        if (!taken)
            t->deleteMe(TBUF_HERE);
        return taken;
    }
    // An animation from the source of truth.
    bool receiveDanim(const std::vector<u8>& bytes)
    {
        PoTbuf* t = ObstacleRigTbuf(bytes);
        const bool taken = obstacle->danimSink()->takeDanim(t, 0, static_cast<u32>(bytes.size()));
        if (!taken)
            t->deleteMe(TBUF_HERE);
        return taken;
    }
    bool receive(const ObstacleDasp& record)
    {
        u8 bytes[8192];
        const unsigned n = ObstacleDaspMarshal(record, bytes, sizeof bytes);
        return n != 0 && receive(std::vector<u8>(bytes, bytes + n));
    }

    PoxHashingEnvironment* env;
    StubDiraMan man;
    ObstacleRigAdmin admin;
    Obstacle* obstacle;
};

// A source of truth and its clone on one host: each steps with it, the source of truth takes the
// copies' events with the sender the host names, the clone takes the records; both operate.
inline void ObstacleJoinCopies(TwoCopyHost* host, ObstacleRig* sob, ObstacleRig* clone)
{
    host->setSob([sob](s64) { sob->obstacle->step(); });
    host->setSobReceiver([sob](const TwoCopyRecord& r) { EXPECT_TRUE(sob->receiveDeve(r.requester, r.bytes)); });
    host->setClone([clone](s64) { clone->obstacle->step(); },
                   [clone](const TwoCopyRecord& r) { EXPECT_TRUE(clone->receive(r.bytes)); });
    sob->obstacle->setRunMode(RunModeOperating);
    clone->obstacle->setRunMode(RunModeOperating);
}
