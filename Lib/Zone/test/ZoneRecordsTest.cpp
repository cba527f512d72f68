// A world object's zone sends its replicated members through its content view provider (the host
// record of the carrying object's doid, found in the environment the object gives the zone) under
// its dasp code base: a source of truth and a clone joined by a loopback host, the clone taking
// the same members; members wait while the host has no record of the doid; a clone sends nothing.
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include "ContentVp/ContentVp1.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Daspc/Daspc.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZoneApi/PixZoneChangeListener.h"

#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TwoCopyDaspEntry.h"
#include "TwoCopyHost.h"
#include "ZoneFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr u64 kDoid = 41;

class Listener final : public PixZoneChangeListener
{
public:
    void onZoneHelperModified(Zone*) override { ++modified; }
    bool canSendCommon() override { return allow; }
    int modified = 0;
    bool allow = true;
};

// One copy: an environment whose host has a record of the doid (a loopback entry), a manager that
// gives its zones content view providers, and the zone carried with code base 128.
struct ZoneCopy
{
    ZoneCopy(PixTerrainCoordSystem* coords, int diraType, TwoCopyHost* host)
        : env(NewHashingEnvironment()), cvps(NewZoneCvpFactory())
    {
        entry.host = host;
        hostMan.admins[kDoid] = &entry;
        env->environment()->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        man.setCoordSystem(coords);
        man.setContentViewProviderFactory(cvps);
        zone = man.newZone();
        zone->setZoneChangeListener(&listener);
        zone->setDaspCodeBase(128);
        zone->setEnvironment(env->environment());
        zone->setDoid(kDoid);
        zone->setDiraType(diraType);
        zone->setRunMode(RunModeOperating);
    }
    ~ZoneCopy()
    {
        man.deleteZone(zone);
        cvps->deleteMe();
        env->deleteMe();
    }

    // The codes of the records the host entry took.
    std::vector<u32> SentCodes() const
    {
        std::vector<u32> codes;
        for (const std::vector<u8>& b : entry.sent) {
            u32 code = 0, used = 0;
            if (DaspCodeDemarshal(b.data(), static_cast<u32>(b.size()), &code, &used) == Ok)
                codes.push_back(code);
        }
        return codes;
    }

    PoxHashingEnvironment* env;
    ZoneCvpFactory* cvps;
    StubDiraMan hostMan;
    TwoCopyDaspEntry entry;
    Listener listener;
    ZoneMan1 man;
    Zone* zone = nullptr;
};

class ZoneTwoCopies : public ZoneFixture
{
protected:
    ZoneTwoCopies() : sob(coords_, 1, &host), clone(coords_, 2, nullptr)
    {
        host.setSob([this](s64) { sob.zone->step(); });
        host.setClone([this](s64) { clone.zone->step(); },
                      [this](const TwoCopyRecord& r) {
                          EXPECT_EQ(clone.zone->receiveBytes(r.bytes.data(), static_cast<unsigned>(r.bytes.size())),
                                    Ok);
                      });
    }

    TwoCopyHost host;
    ZoneCopy sob;
    ZoneCopy clone;
};

TEST_F(ZoneTwoCopies, TheProviderCarriesTheSourceOfTruthsMembersToTheClone)
{
    // The provider has the environment and doid the carrying object gave the zone.
    ASSERT_NE(sob.zone->contentVp(), nullptr);
    EXPECT_EQ(sob.zone->contentVp()->environment(), sob.env->environment());
    EXPECT_EQ(sob.zone->contentVp()->doid(), kDoid);
    EXPECT_EQ(sob.zone->environment(), sob.env->environment());

    ZoneDasp m{};
    m.code = sob.zone->daspCodeBase() + 34;
    m.common = Square(600, 4);
    m.common.active = 0;
    sob.zone->receiveMember(m);  // the shape the editor would give it
    sob.zone->setActive(true);
    sob.zone->setProperlyConfigured(true);
    sob.zone->setPriority(4);
    ASSERT_EQ(sob.zone->setNamedAttribute({1, Leaky(u"useBuggy"), Leaky(u"0")}), EdpropSetResultOk);
    host.step();  // the source of truth sends
    host.step();  // the clone receives
    const std::vector<u32> codes = sob.SentCodes();
    // Under code base 128: properlyConfigured (33), common (34), the first named attribute (44).
    EXPECT_EQ(codes, (std::vector<u32>{0x8000u + 33, 0x8000u + 34, 0x8000u + 44}));
    EXPECT_TRUE(clone.zone->properlyConfigured());
    EXPECT_TRUE(clone.zone->active());
    EXPECT_EQ(clone.zone->priority(), 4);
    int useBuggy = -1;
    EXPECT_TRUE(clone.zone->integerAttribute(GetStringId(u"useBuggy"), &useBuggy));
    EXPECT_EQ(useBuggy, 0);
    // The clone sends nothing of its own.
    EXPECT_TRUE(clone.entry.sent.empty());
    // Nothing more until the next change.
    host.step();
    EXPECT_EQ(sob.entry.sent.size(), 3u);
    sob.zone->setPriority(6);
    host.step();
    host.step();
    EXPECT_EQ(sob.SentCodes().back(), 0x8000u + 34);
    EXPECT_EQ(clone.zone->priority(), 6);
}

// While the host has no record of the doid, the marked members wait; they go once it has one.
TEST_F(ZoneTwoCopies, MembersWaitForTheHostsRecordOfTheDoid)
{
    sob.hostMan.admins.clear();
    sob.zone->setProperlyConfigured(true);
    host.step();
    host.step();
    EXPECT_TRUE(sob.entry.sent.empty());
    EXPECT_FALSE(clone.zone->properlyConfigured());
    sob.hostMan.admins[kDoid] = &sob.entry;
    host.step();
    host.step();
    EXPECT_EQ(sob.SentCodes(), std::vector<u32>{0x8000u + 33});
    EXPECT_TRUE(clone.zone->properlyConfigured());
}

// Without a change listener the common part waits (logged once); the other members go.
TEST_F(ZoneTwoCopies, TheCommonPartWaitsForTheChangeListener)
{
    sob.zone->setZoneChangeListener(nullptr);
    sob.zone->setProperlyConfigured(true);
    sob.zone->setPriority(4);
    TestLogCapture log;
    host.step();
    EXPECT_EQ(sob.SentCodes(), std::vector<u32>{0x8000u + 33});
    EXPECT_EQ(log.count(std::u16string(u"has no change listener")), 1);
    host.step();
    EXPECT_EQ(log.count(std::u16string(u"has no change listener")), 1);
    sob.listener.allow = false;
    sob.zone->setZoneChangeListener(&sob.listener);
    host.step();
    EXPECT_EQ(sob.entry.sent.size(), 1u);
    sob.listener.allow = true;
    host.step();
    EXPECT_EQ(sob.SentCodes(), (std::vector<u32>{0x8000u + 33, 0x8000u + 34}));
}

}  // namespace
