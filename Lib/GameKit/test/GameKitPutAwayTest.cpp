// The source of truth's sweep of foreign objects out of the kit's zone, and the zone's entry point.
#include "GameKitRequestsFixture.h"

#include "DomainRun.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobVisiblePart.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaCore/Fatal.h"
#include "ZoneDouble.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kDecorator = 5000000;  // may decorate, not an administrator
constexpr u64 kOther = 43;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr u64 kKitDropped = 500;

// A world object's record: its owner, carrier and drop step.
class ObjectRecord final : public StubDiraAdmin
{
public:
    ObjectRecord(u64 o, u64 dropped, u64 carrier = 0) : owner(o), dropStep(dropped), delegate(carrier) {}
    u64 droppedStep() override { return dropStep; }
    bool ownerDoid(u64* out) override
    {
        *out = owner;
        return true;
    }
    int determinePosition(DiraPosition* p) override
    {
        p->delegate = delegate;
        return 0;
    }
    u64 owner, dropStep, delegate;
};

// A presence with the faces a test gives it.
class Candidate final : public PiWobPresence, public PixWobVisiblePart
{
public:
    explicit Candidate(u64 d, const Triple& at = Triple(12, 0, 22)) : doid(d), sphere(at) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        const std::u16string n = name.chars();
        if (n == WobVisiblePartInterfaceName)
            return visible ? static_cast<PixWobVisiblePart*>(this) : nullptr;
        if (n == u"PixWobAutoRepossessable")
            return repossessable ? this : nullptr;
        if (n == u"PixActivityZone")
            return zone;
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    Triple presencePosition() override { return sphere; }
    u32 visiblePartId() override { return 7; }
    int visibleBoundingSphere(Triple* centre, double* radius) override
    {
        if (!hasSphere)
            return 1;
        *centre = sphere;
        *radius = 0.5;
        return 0;
    }
    u64 doid;
    Triple sphere;
    bool visible = true;
    bool hasSphere = true;
    bool repossessable = true;
    PixActivityZone* zone = nullptr;
};

// A presence of an object whose code faults when asked for its faces.
class Faulting final : public PiWobPresence
{
public:
    explicit Faulting(const Triple& at) : at_(at) {}
    void* presenceQueryInterface(const StringId&, s32) override { RaiseAccessFault(); }
    u64 presenceDoid() override { return 650; }
    Triple presencePosition() override { return at_; }

private:
    Triple at_;
};

// Answers every sphere with the presences inside it; keeps the spheres asked.
class SweptDirectory final : public PixWobPresenceDirectory
{
public:
    class Walk final : public PixWobPresenceIterator
    {
    public:
        explicit Walk(std::vector<PiWobPresence*> p, int* released) : found_(std::move(p)), released_(released) {}
        PiWobPresence* nextPresence() override { return i_ < found_.size() ? found_[i_++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override
        {
            ++*released_;
            delete this;
        }

    private:
        std::vector<PiWobPresence*> found_;
        size_t i_ = 0;
        int* released_;
    };
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        centres.push_back(centre);
        radii.push_back(radius);
        std::vector<PiWobPresence*> inside;
        for (const Listed& p : presences) {
            const Triple d(p.at.x() - centre.x(), p.at.y() - centre.y(), p.at.z() - centre.z());
            if (d.length() <= radius)
                inside.push_back(p.presence);
        }
        return new Walk(inside, &released);
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    // Where each presence stands, as the directory knows it without asking the object.
    struct Listed
    {
        PiWobPresence* presence;
        Triple at;
    };
    std::vector<Listed> presences;
    std::vector<Triple> centres;
    std::vector<double> radii;
    int released = 0;
};

// Records what the host's entry-point helper was told.
class EntryPoints final : public PiZoneEntryHelper
{
public:
    bool mayEntryPointBeSet() override { return may; }
    void clearEntryPoint() override { calls.push_back("clear"); }
    void setEntryPoint(const Triple& p, double h) override
    {
        calls.push_back("set");
        position = p;
        heading = h;
    }
    bool may = true;
    std::vector<std::string> calls;
    Triple position{0, 0, 0};
    double heading = 0;
};

class GameKitPutAwayTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        zone.owner = kDecorator;
        kitArea.containsFn = [](const Triple& p) { return p.x() >= 0 && p.x() <= 100; };
        kitArea.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&zone);
        kitArea.doidValue = 5001;
        otherArea.containsFn = [](const Triple& p) { return p.x() >= 200 && p.x() <= 300; };
        otherArea.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&otherZone);
        zones.zones = {&kitArea, &otherArea};
        PixEnvironment* env = kits.sob.env;
        env->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        SetWobPresenceDirectory(env, &directory);
        sob()->subthob()->setEnvironment(env);  // the kit takes the zone manager it now finds
        diraMan.admins[4660] = &kitRecord;
        local.serve(&repo);
        scriptLoaded();
    }
    void TearDown() override
    {
        SetWobPresenceDirectory(kits.sob.env, nullptr);
        GameKitDropRequestsTest::TearDown();
    }
    // A candidate with its record.
    Candidate& add(u64 doid, u64 owner, u64 dropped, u64 carrier = 0, const Triple& at = Triple(12, 0, 22))
    {
        candidates.push_back(std::make_unique<Candidate>(doid, at));
        records.push_back(std::make_unique<ObjectRecord>(owner, dropped, carrier));
        diraMan.admins[doid] = records.back().get();
        directory.presences.push_back({candidates.back().get(), at});
        local.homeHere({doid});
        return *candidates.back();
    }
    void request(u64 requester, u32 code, u32 component = 0)
    {
        GameKitFrameworkDeve e{};
        e.code = code;
        e.setEntryPoint.component = static_cast<u8>(component);
        u8 data[512] = {};
        const unsigned n = GameKitFrameworkDeveMarshal(e, data, sizeof data);
        ASSERT_GT(n, 0u);
        sob()->receiveDeve(requester, data, n);
        local.settle();
    }
    std::vector<u64> repossessed()
    {
        std::vector<u64> out;
        for (const auto& call : repo.calls) {
            const std::u16string doid = QueryValue(call.query, u"doidtoreposition");
            out.push_back(std::stoull(std::string(doid.begin(), doid.end())));
        }
        return out;
    }

    ZoneDouble kitArea;
    ZoneDouble otherArea;
    TestActivityZone otherZone;
    ZoneManDouble zones;
    StubDiraMan diraMan;
    ObjectRecord kitRecord{99, kKitDropped};
    SweptDirectory directory;
    FakeAvManService repo{u"reposervice"};
    std::vector<std::unique_ptr<Candidate>> candidates;
    std::vector<std::unique_ptr<ObjectRecord>> records;
};

TEST_F(GameKitPutAwayTest, TheSweepReturnsForeignObjectsAndLeavesTheRest)
{
    // A zone area of radius 5 counts as 20: the test radius is 200 and passes run at 200, 100, 50 and
    // 25 m around the kit, the area's centre lying near the origin.
    kitArea.radius = 5;
    kitArea.centre = Triple(1, 0, 1);
    zone.area = &kitArea;
    add(8, 88, 0);                          // the terrain
    add(600, 88, 0).zone = &otherZone;      // another zone's object
    add(601, 88, 0).visible = false;        // nothing visible
    add(602, 88, 0).hasSphere = false;      // no sphere
    add(603, 88, 0, 0, Triple(150, 0, 20)); // in no zone
    add(604, 88, 0, 0, Triple(210, 0, 20)); // in another zone
    add(605, kDecorator, 0);                // its owner may decorate
    add(606, 1, 0);                         // owned by the system
    add(607, 88, 0, 4242);                  // carried
    add(608, 88, kKitDropped - 1);          // here before the kit
    add(609, 88, 0).repossessable = false;  // may not be returned
    add(610, 88, 0);                        // fresh: no drop step
    add(611, 89, kKitDropped);              // dropped with the kit
    TestLogCapture log;
    request(kDecorator, 24);
    EXPECT_EQ(directory.radii, (std::vector<double>{200, 100, 50, 25}));
    for (const Triple& c : directory.centres) {
        EXPECT_DOUBLE_EQ(c.x(), 10);
        EXPECT_DOUBLE_EQ(c.z(), 20);
    }
    EXPECT_EQ(directory.released, 4);
    // 603 and 604 lie 140 and 200 m away: only the first pass meets them; every pass meets the rest again.
    std::vector<u64> sent = repossessed();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<u64>{610, 610, 610, 610, 611, 611, 611, 611}));
    for (const auto& call : repo.calls) {
        const bool fresh = QueryValue(call.query, u"doidtoreposition") == u"610";
        EXPECT_EQ(QueryValue(call.query, u"requesterDoid"), fresh ? u"88" : u"89") << "back to its owner";
        EXPECT_EQ(QueryValue(call.query, u"position"), u"avatar");
    }
    EXPECT_TRUE(log.contains("PutAwayCrap[4660]::Results: #passes: 4 #pres:46, #terrain:4 #notVis:4, #noSph:4, "
                             "#inNoZone:1, #inWrongZone:2, #left:20, #putaway:8 "));
    EXPECT_TRUE(log.contains("PutAwayCrap[4660]:: starting pass 4 with radius 25.0 meters"));
    EXPECT_TRUE(log.contains("Zone PutAwayCrap would have picked up 607, owned by 88,  but it is currently "
                             "posDelegated to 4242"));
    EXPECT_TRUE(log.contains("Zone PutAwayCrap would have picked up 608, owned by 88,  but VoV was dropped later "
                             "than the object"));
    EXPECT_TRUE(log.contains("PutAwayCrap::Repossessing doid 610, owned by 88 in zone Test Zone (5000) on behalf of "
                             "5000000"));
}

TEST_F(GameKitPutAwayTest, AnAdministratorAlsoReturnsWhatWasThereBeforeTheKit)
{
    zone.owner = kPilot;  // doid 42: an administrator
    add(608, 88, kKitDropped - 1);
    TestLogCapture log;
    request(kPilot, 24);
    EXPECT_EQ(directory.radii, (std::vector<double>{100, 50, 25})) << "no zone area: 100 m around the kit";
    EXPECT_EQ(repossessed(), (std::vector<u64>{608, 608, 608}));
    EXPECT_TRUE(log.contains("since VoV was dropped later than the object, but pilot 42 is admin"));
}

// A presence whose object faults is passed over; the sweep goes on with the next one.
TEST_F(GameKitPutAwayTest, AFaultingCandidateIsPassedOver)
{
    // 80 m from the kit: met by the first pass (100 m) only, its domain ends there.
    directory.presences.push_back({NewInOwnDomain<Faulting>(Triple(90, 0, 20)), Triple(90, 0, 20)});
    add(610, 88, 0);
    TestLogCapture log;
    request(kDecorator, 24);
    EXPECT_EQ(log.count(u"PutAwayCrap:: Exploded in try/catch"), 1);
    EXPECT_TRUE(log.contains("#passes: 3 #pres:4,"));
    EXPECT_EQ(repossessed(), (std::vector<u64>{610, 610, 610}));
}

TEST_F(GameKitPutAwayTest, AFarZoneCentreIsSweptAroundIt)
{
    kitArea.radius = 100;
    kitArea.centre = Triple(5000000, 0, 0);
    zone.area = &kitArea;
    request(kDecorator, 24);
    EXPECT_EQ(directory.radii, (std::vector<double>{1000, 500, 250, 125, 62.5, 31.25}));
    ASSERT_FALSE(directory.centres.empty());
    EXPECT_DOUBLE_EQ(directory.centres[0].x(), 5000000);
}

TEST_F(GameKitPutAwayTest, RefusedOrUnequippedSweepsDoNothing)
{
    add(610, 88, 0);
    {
        TestLogCapture log;
        request(kOther, 24);
        EXPECT_TRUE(log.contains("handlePutAwayCrap ignoring 43's request to clear vov 4660 owned by 5000000 (no "
                                 "decorate priv)"));
    }
    SetWobPresenceDirectory(kits.sob.env, nullptr);
    {
        TestLogCapture log;
        request(kDecorator, 24);
        EXPECT_TRUE(log.contains("handlePutAwayCrap ignoring 5000000's request to clear vov 4660 owned by 5000000 (no "
                                 "dir or zone man)"));
    }
    EXPECT_TRUE(directory.radii.empty());
    EXPECT_TRUE(repo.calls.empty());
    kits.sob.env->setVariable(DiraManEnvName, nullptr);
    TestLogCapture log;
    EXPECT_EQ(sob()->ownerDoidFromPresence(candidates[0].get(), kDecorator), 0u);
    EXPECT_TRUE(log.contains("ownerDoidFromPresence( doid: 610 ) had no diraMan"));
}

// The entry point: where the requester stands, in the kit's frame, and his heading from the kit's.
TEST_F(GameKitPutAwayTest, TheEntryPointIsWhereTheRequesterStandsInTheKitsFrame)
{
    EntryPoints entry;
    kits.sob.entryHelper = &entry;
    struct Case
    {
        const char* name;
        double kitHeading, avatarHeading;
        Triple expected;  // avatar at (14, 0, 23), kit at (10, 0, 20)
        double heading;
    };
    const Case cases[] = {
        {"both facing -z", 0, 0, {4, 0, 3}, 0},
        {"kit turned a quarter", 90, 90, {-3, 0, 4}, 0},
        {"kit turned, avatar not", 90, 0, {-3, 0, 4}, -90},
        // Turned back by the kit's heading k: (4 cos k - 3 sin k, 0, 4 sin k + 3 cos k).
        {"not normalised", -170, 170,
         {4 * std::cos(-170 * kRadiansPerDegree) - 3 * std::sin(-170 * kRadiansPerDegree), 0,
          4 * std::sin(-170 * kRadiansPerDegree) + 3 * std::cos(-170 * kRadiansPerDegree)},
         340},
    };
    kits.sob.positions[kDecorator] = Triple(14, 0, 23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastOri kit = FastOri::identity();
        kit.setHpr(c.kitHeading, 0, 0);
        sob()->setKitOrientation(kit);
        FastOri avatar = FastOri::identity();
        avatar.setHpr(c.avatarHeading, 0, 0);
        kits.sob.orientations[kDecorator] = avatar;
        entry.calls.clear();
        request(kDecorator, 26);
        ASSERT_EQ(entry.calls, (std::vector<std::string>{"set"}));
        EXPECT_NEAR(entry.position.x(), c.expected.x(), 1e-5);
        EXPECT_NEAR(entry.position.y(), c.expected.y(), 1e-5);
        EXPECT_NEAR(entry.position.z(), c.expected.z(), 1e-5);
        EXPECT_NEAR(entry.heading, c.heading, 1e-3);
    }

    // Outside the zone nothing is set; clearing needs no avatar at all.
    entry.calls.clear();
    kits.sob.positions[kDecorator] = Triple(150, 0, 23);
    request(kDecorator, 26);
    EXPECT_TRUE(entry.calls.empty());
    kits.sob.positions.erase(kDecorator);
    request(kDecorator, 26, 1);
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"clear"}));

    // Refused: a requester who may not decorate, a helper that does not allow it.
    entry.calls.clear();
    TestLogCapture log;
    request(kOther, 26, 1);
    EXPECT_TRUE(log.contains("handleSetEntryPoint ignoring 43's request to set entry point for zone 4660 owned by "
                             "5000000 (no decorate priv)"));
    entry.may = false;
    request(kDecorator, 26, 1);
    EXPECT_TRUE(entry.calls.empty());
    kits.sob.entryHelper = nullptr;
}

}  // namespace
