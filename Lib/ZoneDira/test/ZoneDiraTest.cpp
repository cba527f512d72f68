// The zone world object as a source of truth and a clone joined by a loopback host: records
// passing between them, the global-parity rule, moves within and beyond the reference frame's
// reach, the zone's records nested in the object's, the host's view of the object widened to hold
// the zone, the presence while the zone is displayed, and the faces the object answers.
#include "ZoneDira/ZoneDira.h"

#include "ContentVp/ContentVp1.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Daspc/Daspc.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbuf.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Zone/Zone.h"
#include "Zone/ZoneDisplay.h"
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixZoneMan.h"

#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TwoCopyDaspEntry.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both copies use this doid. It is also the key under which each copy's host manager finds its
// entry, and the number in the logged messages.
constexpr u64 kDoid = 77;
// On the y axis, 6,000,000 from the world's centre. Places much nearer to the centre are refused,
// as the tests with 100 and 2,999,999 show.
const Triple kPlace(0.0, 6000000.0, 0.0);

// The host's entry of the object: its records go to the loopback; radii are kept.
class Entry final : public TwoCopyDaspEntry
{
public:
    // Radii are appended, not overwritten, so a test can tell a repeated call with the same value
    // from no call at all.
    void setPhysicsRadius(double r) override { physicsRadius.push_back(r); }
    void setViewRadius(double r) override { viewRadius.push_back(r); }
    bool addInterestingSubthob(u32 type, u32 code) override
    {
        subthobs.push_back({type, code});
        return true;
    }
    bool setIsUuDob(bool on) override
    {
        uuDob = on;
        return true;
    }
    // The static and retrieval setters: each call kept as (field, value), taken while accepting.
    bool admin(const char* field, u64 value)
    {
        adminCalls.push_back({field, value});
        return accepting;
    }
    bool setVisClass(u32 v) override { return admin("visClass", v); }
    bool setProductId(u64 v) override { return admin("productId", v); }
    bool setOwnerDoid(u64 v) override { return admin("ownerDoid", v); }
    bool setRetrieveStep(u64 v) override { return admin("retrieveStep", v); }
    bool setRetain(bool v) override { return admin("retain", v ? 1 : 0); }
    bool setDroppedStep(u64 v) override { return admin("droppedStep", v); }

    std::vector<double> physicsRadius;
    std::vector<double> viewRadius;
    std::vector<std::pair<u32, u32>> subthobs;
    bool uuDob = false;
    std::vector<std::pair<std::string, u64>> adminCalls;
    bool accepting = true;
};

// One copy: its environment with a zone manager (whose zones get content view providers), a
// presence directory and the host's entry.
struct Copy
{
    // Fills the environment completely before the object receives it. Several tests read
    // dira->zone() straight after construction, without a step or a change of run mode, so the
    // zone manager has to be there by then. The addresses of man, hostMan and entry are handed out
    // here, so a Copy must stay where it was built.
    explicit Copy(u32 type, TwoCopyHost* host = nullptr)
        : env(NewHashingEnvironment()), earth(NewEarthCoordSystem()), world(NewWorldPresenceDatabase()),
          cvps(NewZoneCvpFactory())
    {
        // The manager gets its coordinate system and provider factory before the object exists, so
        // a zone made for the object finds both.
        man.setCoordSystem(earth->coordinateSystem());
        man.setContentViewProviderFactory(cvps);
        entry.host = host;
        // Calls the object makes to its host record end in this entry, which passes sent records
        // on to the loopback when a host was given.
        hostMan.admins[kDoid] = &entry;
        PixEnvironment* e = env->environment();
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        SetZoneMan(&man, e);
        world->setEnvironment(e);
        world->setRunMode(RunModeOperating);
        SetWobPresenceDirectory(e, world->wobPresenceDirectory());
        dira = new ZoneDira();
        dira->setEnvironment(e);
        dira->setDoid(kDoid);
        dira->setDiraType(type);
    }
    // The object goes first, while the world, the environment and the zone manager it was given
    // still exist. The world follows before the environment it was set to. man, hostMan and entry
    // are members, so they are destroyed only after this body has run.
    ~Copy()
    {
        dira->setRunMode(RunModeReboot);
        delete dira;
        world->setRunMode(RunModeReboot);
        world->deleteMe();
        earth->deleteMe();
        env->deleteMe();
        cvps->deleteMe();
    }

    PoxHashingEnvironment* env;
    PoxEarthCoordSystem* earth;
    PoxWorldPresenceDatabase* world;
    ZoneCvpFactory* cvps;
    ZoneMan1 man;
    StubDiraMan hostMan;
    Entry entry;
    ZoneDira* dira = nullptr;
};

// A source of truth and a clone; the clone takes every record through its dasp sink.
class ZoneDiraTwoCopies : public ::testing::Test
{
protected:
    // Only the source of truth (type 1) gets the loopback host. The clone (type 2) has none, so
    // records travel one way.
    ZoneDiraTwoCopies() : sob(1, &host), clone(2)
    {
        host.setSob([this](s64) { sob.dira->step(); });
        host.setClone([this](s64) { clone.dira->step(); },
                      [this](const TwoCopyRecord& r) {
                          // The bytes are read into a record and marshalled again, because the
                          // sink takes a PoTbuf with an offset and a length. The route goes
                          // through daspSink() since takeDasp is private in ZoneDira.
                          ZoneDiraDasp record{};
                          unsigned used = 0;
                          ASSERT_EQ(ZoneDiraDaspDemarshal(r.bytes.data(), static_cast<unsigned>(r.bytes.size()),
                                                          &record, &used),
                                    Ok);
                          PoTbuf* tbuf = ZoneDiraDaspMarshal(record);
                          ASSERT_NE(tbuf, nullptr);
                          ASSERT_TRUE(clone.dira->daspSink()->takeDasp(tbuf, 0, tbuf->length()));
                      });
    }
    // The display switches are shared by the whole process, so they are put back to their defaults
    // or one test's setting would reach the next.
    ~ZoneDiraTwoCopies() override { ZoneDisplay() = ZoneDisplaySwitches(); }

    // The source of truth placed and configured as a square zone of 20 m around the place.
    void Configure(const Triple& where)
    {
        // The first placement finds no reference frame, so it makes one. Layer 3 is an arbitrary
        // value that later moves repeat.
        ASSERT_EQ(sob.dira->setPosition(where, 3, false), WobPlaceResult::Ok);
        Zone* z = sob.dira->zone();
        ASSERT_NE(z, nullptr);
        z->setWidthAndLength(20.0, 20.0);
        // Heights are measured on the same scale as the distance from the centre: the zone reaches
        // 10 above and 10 below a place at 6,000,000.
        z->setMaxHeight(6000010.0);
        z->setMinHeight(5999990.0);
        z->setActive(true);
    }

    // The codes sent, the zone's own (0x8000 and up) left out unless asked for.
    std::vector<u32> SentCodes(bool withZone = false) const
    {
        std::vector<u32> codes;
        for (const std::vector<u8>& b : sob.entry.sent) {
            u32 code = 0;
            u32 used = 0;
            // A nested record reads as 128 x 256 plus the zone's own code, for instance 0x8022 for
            // code 34. The object's own codes fit one byte, so the comparison with 0x100 separates
            // the two. Records that cannot be read are left out.
            if (DaspCodeDemarshal(b.data(), static_cast<u32>(b.size()), &code, &used) == Ok &&
                (withZone || code < 0x100))
                codes.push_back(code);
        }
        return codes;
    }

    TwoCopyHost host;
    Copy sob;
    Copy clone;
};

TEST(ZoneDiraFactory, RegisteredUnderZoneWithTheStandardAnswers)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Zone"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->typeName(), GetStringId(u"Zone"));
    EXPECT_EQ(f->diraHeapSize(), 131072u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    PiDira* d = f->createDira();
    ASSERT_NE(d, nullptr);
    // A new object is frozen until a run mode is set.
    EXPECT_EQ(d->runMode(), RunModeFrozen);
    EXPECT_EQ(d->deveSink(), nullptr);
    EXPECT_EQ(d->danimSink(), nullptr);
    // No zone manager: no zone.
    EXPECT_EQ(d->getInterface(GetStringId(u"PixZone"), 0), nullptr);
    // The test owns what createDira returned and deletes it as the concrete class.
    delete static_cast<ZoneDira*>(d);
}

TEST_F(ZoneDiraTwoCopies, TheCloneFollowsTheSourceOfTruth)
{
    Configure(kPlace);
    sob.dira->setObjectName(GetStringId(u"Plaza"));
    sob.dira->setRunMode(RunModeOperating);
    host.step();  // the source of truth sends
    host.step();  // the clone receives
    const std::vector<u32> codes = SentCodes();
    ASSERT_EQ(codes.size(), 3u);
    // The order is part of the contract: a local record is only applied against a global of the
    // same parity, so a local that came first would be held back by the clone.
    EXPECT_EQ(codes[0], 1u);  // global first
    EXPECT_EQ(codes[1], 2u);
    EXPECT_EQ(codes[2], 5u);
    // The zone's own records travel under the object's code 128.
    bool zoneCommon = false;
    // 34 is the zone's common member, the one that carries its position.
    for (u32 c : SentCodes(true))
        zoneCommon = zoneCommon || c == 0x8000u + 34u;
    EXPECT_TRUE(zoneCommon);

    ASSERT_TRUE(clone.dira->readyToGoOperating());
    clone.dira->setRunMode(RunModeOperating);
    host.step();
    const Triple a = sob.dira->position();
    const Triple b = clone.dira->position();
    // The copies are held to each other within 1e-6, a thousand times tighter than to the place
    // asked for below, because the clone has to reproduce what was sent and not the original
    // request.
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_NEAR(a.z(), b.z(), 1e-6);
    EXPECT_NEAR(b.y(), 6000000.0, 0.001);
    EXPECT_EQ(std::u16string(clone.dira->name().text()), u"Plaza");
    // The clone's zone has the source of truth's extent and place.
    ASSERT_NE(clone.dira->zone(), nullptr);
    // The square is 20 wide around the place, so it reaches 10 to each side: 5 lies inside and 15
    // outside.
    EXPECT_TRUE(clone.dira->zone()->contains(Triple(0.0, 6000000.0, 5.0)));
    EXPECT_FALSE(clone.dira->zone()->contains(Triple(0.0, 6000000.0, 15.0)));
    // Operating: the kind and code registered, the object an upload object, the zone configured.
    EXPECT_EQ(sob.entry.subthobs, (std::vector<std::pair<u32, u32>>{{1, 128}}));
    EXPECT_TRUE(sob.entry.uuDob);
    EXPECT_TRUE(sob.dira->zone()->properlyConfigured());
}

// A local record made against a global one that has not arrived is not applied (logged), and the
// next matching global heals it.
TEST_F(ZoneDiraTwoCopies, AParityMismatchIsLoggedThenHealedByTheNextGlobal)
{
    TestLogCapture log;
    ZoneDiraDasp global{};
    global.code = 1;
    // The global record is derived from a frame, as a sender would do it, so the expected result
    // can be measured from that frame's origin instead of from kPlace.
    DobRefFrame frame;
    frame.setFromPos(kPlace);
    const DobGlobalPos g = frame.getDobGlobalPos();
    global.global.globalPos = {g.r, g.theta, g.phi};
    global.global.globalParity = 1;
    ZoneDiraDasp local{};
    local.code = 2;
    // Names parity 1 although the clone has not received any global yet, which is the mismatch
    // under test.
    local.local.local.globalParity = 1;
    local.local.local.outAndAbout.localPos = {10.0, 0.0, 0.0};
    clone.dira->receive(local);
    clone.dira->step();
    EXPECT_TRUE(log.contains(std::string("Zone 77: global parity mismatch")));
    // Still the zero the object was constructed with; a refused local must not move it.
    EXPECT_EQ(clone.dira->position().length(), 0.0);
    // The local record is not delivered a second time. It stays in the store, and the arrival of
    // the matching global is enough to apply it.
    clone.dira->receive(global);
    clone.dira->step();
    EXPECT_NEAR(clone.dira->position().x(), frame.origin().x() + 10.0, 1e-3);
    EXPECT_NEAR(clone.dira->position().y(), frame.origin().y(), 1e-3);
}

// Moves within the frame's reach send only local; a move of 1,024 on an axis makes a new frame and
// sends global before local, with the parity flipped.
TEST_F(ZoneDiraTwoCopies, MovesBelowAndAtTheFramesReach)
{
    Configure(kPlace);
    // Lets the records of the first placement go out, so that the list cleared below starts empty
    // for the moves.
    host.step();
    const u32 parity = sob.dira->store().global.globalParity;
    // The limit is measured from the frame's origin, which need not equal kPlace exactly. Starting
    // from the origin puts 1023 and 1024 on the two sides of the limit.
    const Triple origin = sob.dira->refFrame().origin();
    sob.entry.sent.clear();
    ASSERT_EQ(sob.dira->setPosition(Triple(origin.x() + 1023.0, origin.y(), origin.z()), 3, false),
              WobPlaceResult::Ok);
    host.step();
    std::vector<u32> codes = SentCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1u), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2u), 1);
    EXPECT_EQ(sob.dira->store().global.globalParity, parity);
    sob.entry.sent.clear();
    // 1024 already counts as out of reach: the condition is "1,024 or more", not "more than".
    ASSERT_EQ(sob.dira->setPosition(Triple(origin.x() + 1024.0, origin.y(), origin.z()), 3, false),
              WobPlaceResult::Ok);
    host.step();
    codes = SentCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], 1u);
    EXPECT_EQ(codes[1], 2u);
    EXPECT_NE(sob.dira->store().global.globalParity, parity);
    // The local must name the new parity. With the old one a clone would take it for a position in
    // the previous frame and refuse it.
    EXPECT_EQ(sob.dira->store().local.local.globalParity, sob.dira->store().global.globalParity);
    // A delete is refused but keeps its layer; a point near the world centre is refused.
    EXPECT_EQ(sob.dira->setPosition(kPlace, 9, true), WobPlaceResult::Unusable);
    // The one thing a refused delete changes: the earlier calls used layer 3.
    EXPECT_EQ(sob.dira->store().global.globalLayer, 9u);
    EXPECT_EQ(sob.dira->setPosition(Triple(0, 100, 0), 3, false), WobPlaceResult::Unusable);
}

// The host's view of the object holds the whole zone: told when the zone's radius changes or its
// place moves by more than 1.0.
TEST_F(ZoneDiraTwoCopies, TheHostsViewHoldsTheWholeZone)
{
    Configure(kPlace);
    sob.dira->setRunMode(RunModeOperating);
    host.step();
    ASSERT_FALSE(sob.entry.viewRadius.empty());
    const double first = sob.entry.viewRadius.back();
    EXPECT_EQ(sob.entry.physicsRadius.back(), first);
    Triple zonePlace;
    sob.dira->zone()->position(&zonePlace);
    Triple toZone = zonePlace;
    toZone.subtract(sob.dira->position());
    // The view is a sphere around the object, not around the zone, so it must reach the zone's
    // place and then the zone's far edge: distance plus bounding radius.
    EXPECT_NEAR(first, toZone.length() + sob.dira->zone()->boundingRadius(), 1e-9);
    // A square of 20 reaches about 14.1 at its corners, so the radius has to exceed the half width
    // of 10.
    EXPECT_GT(sob.dira->zone()->boundingRadius(), 10.0);

    // A zone without a polygon (radius 0) placed exactly: a move of 1.0 is not more than 1.0.
    Zone* z = clone.man.newZone();
    z->setRunMode(RunModeOperating);
    ZoneDasp m{};
    m.code = 34;
    m.common.pos = {100.0, 6000000.0, 0.0};
    z->receiveMember(m);
    PixZoneChangeListener* listener = sob.dira;
    sob.entry.viewRadius.clear();
    // The first report is told in any case, since this zone differs in place and radius from the
    // object's own zone reported before.
    listener->onZoneHelperModified(z);
    ASSERT_EQ(sob.entry.viewRadius.size(), 1u);
    struct Move
    {
        double x;
        bool told;
    };
    // Starting from 100: 101 is exactly 1.0 away and stays silent; 102.5 is more than 1.0 from
    // both earlier places and is told; 101.5 is 1.0 from 102.5 and silent; 99.5 is at least 2.0
    // from both 102.5 and 101.5 and told. The values are exact in binary, so rounding cannot tip
    // the two cases at the limit.
    const Move moves[] = {{101.0, false}, {102.5, true}, {101.5, false}, {99.5, true}};
    for (const Move& k : moves) {
        SCOPED_TRACE(k.x);
        const size_t before = sob.entry.viewRadius.size();
        m.common.pos.xPos = k.x;
        z->receiveMember(m);
        listener->onZoneHelperModified(z);
        // The size shows whether a call was made, which the last value could not if the radius
        // came out the same.
        EXPECT_EQ(sob.entry.viewRadius.size(), before + (k.told ? 1 : 0));
        EXPECT_EQ(sob.entry.physicsRadius.back(), sob.entry.viewRadius.back());
    }
    // Given back to the manager that made it, while that manager still exists.
    clone.man.deleteZone(z);
}

TEST_F(ZoneDiraTwoCopies, PresentWhileTheZoneIsDisplayed)
{
    Configure(kPlace);
    sob.dira->zone()->setPriority(1);
    sob.dira->setRunMode(RunModeOperating);
    host.step();
    EXPECT_FALSE(sob.dira->presenceRegistered());
    // The switch is global state and does not notify the object, so the host is stepped after each
    // change before the presence is checked.
    ZoneDisplay().other = true;
    host.step();
    EXPECT_TRUE(sob.dira->presenceRegistered());
    ZoneDisplay().other = false;
    host.step();
    EXPECT_FALSE(sob.dira->presenceRegistered());
}

TEST_F(ZoneDiraTwoCopies, FacesByVersion)
{
    ZoneDira* d = sob.dira;
    const StringId presence = InterfaceStringId<PiWobPresence>();
    // getInterface returns a void pointer, so it must already point at the base asked for.
    // ZoneDira has several bases at different addresses, and a caller casting the address of the
    // wrong one would call into the wrong table.
    EXPECT_EQ(d->getInterface(presence, 0), static_cast<PiWobPresence*>(d));
    // The rule differs from face to face: the presence answers to version 0 but not to -1, whereas
    // PixViewable below accepts -1. Both refuse 1.
    EXPECT_EQ(d->getInterface(presence, -1), nullptr);
    EXPECT_EQ(d->getInterface(presence, 1), nullptr);
    EXPECT_EQ(d->getInterface(InterfaceStringId<PixViewable>(), -1), static_cast<PixViewable*>(d));
    EXPECT_EQ(d->getInterface(InterfaceStringId<PixViewable>(), 1), nullptr);
    // The zone's face whatever the version.
    EXPECT_EQ(d->getInterface(GetStringId(u"PixZone"), 5), static_cast<PixZone*>(d->zone()));
    EXPECT_EQ(d->getInterface(GetStringId(u"Nothing"), 0), nullptr);
}

TEST_F(ZoneDiraTwoCopies, HeadingAndName)
{
    EXPECT_TRUE(sob.dira->setHeading(90.1));
    // Headings snap to steps of 0.2 counted from -181: (90.1 + 181) / 0.2 = 1355.5 goes up to step
    // 1356, which is 90.2.
    EXPECT_NEAR(sob.dira->store().local.heading, 90.2, 1e-9);
    EXPECT_TRUE(sob.dira->setHeading(180.0));
    // 180 is in range but is stored as -180, the same direction.
    EXPECT_NEAR(sob.dira->store().local.heading, -180.0, 1e-9);
    EXPECT_FALSE(sob.dira->setHeading(180.2));
    // The limit lies between these two calls: 128 characters are refused and 127 taken.
    EXPECT_FALSE(sob.dira->setObjectName(GetStringId(std::u16string(128, u'n').c_str())));
    EXPECT_TRUE(sob.dira->setObjectName(GetStringId(std::u16string(127, u'n').c_str())));
}

}  // namespace

namespace {

EdpropValue Value(EdpropType type)
{
    EdpropValue v;
    v.type = type;
    return v;
}

// A non-zero remove becomes posMode, which the editable face passes on as a request to delete.
EdpropValue Place(const Triple& p, u8 layer, u8 remove = 0)
{
    EdpropValue v = Value(EdpropTypePosOrDel);
    v.posOrDel.posMode = remove;
    v.posOrDel.layer = layer;
    v.posOrDel.position = p;
    return v;
}

std::u16string Text(const WChar* t)
{
    // A null would be undefined behaviour in the string's constructor; as a visible text it simply
    // fails the comparison.
    return t != nullptr ? std::u16string(t) : std::u16string(u"(null)");
}

}  // namespace

// The editor's table: nine edprops, each named twice, with the types and categories of the
// standard world objects.
TEST(ZoneDiraEdprops, TheNineStandardEdprops)
{
    const EdpropTypeDesc* t = ZoneDiraEdpropTypeDescs();
    // The rows repeat the expected table by hand, in index order, so a reordering in the
    // implementation shows up here.
    struct Row
    {
        const char16_t* id;
        EdpropType type;
        const char16_t* category;
    };
    const Row rows[ZoneDiraEdpropCount] = {
        {u"objectName", EdpropTypeString, u"Uncategorized"},   {u"posOrDel", EdpropTypePosOrDel, u"Uncategorized"},
        {u"heading", EdpropTypeFloatRange, u"Uncategorized"},  {u"productId", EdpropTypeDoid, u"Product"},
        {u"ownerDoid", EdpropTypeDoid, u"Owner"},              {u"visClass", EdpropTypeEnumeration, u"Standard"},
        {u"retrieveStep", EdpropTypeUint64, u"Standard"},      {u"retainOldStep", EdpropTypeIntegerRange, u"Standard"},
        {u"droppedStep", EdpropTypeUint64, u"Standard"},
    };
    for (u32 i = 0; i < ZoneDiraEdpropCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(t[i].editableId), rows[i].id);
        EXPECT_EQ(Text(t[i].name), rows[i].id);
        EXPECT_EQ(t[i].type, rows[i].type);
        EXPECT_EQ(Text(t[i].category), rows[i].category);
        // Only ownerDoid, index 4, carries a flag.
        EXPECT_EQ(t[i].flags, i == 4 ? 4u : 0u);
    }
    EXPECT_EQ(t[0].string.maxLength, 128u);
    EXPECT_FLOAT_EQ(t[2].floatRange.minimum, -181.0f);
    EXPECT_FLOAT_EQ(t[2].floatRange.maximum, 180.0f);
    EXPECT_FLOAT_EQ(t[2].floatRange.step, 0.2f);
    // Sixteen names give the valid values 0 to 15; the value 16 is refused in
    // HostOwnedEdpropsGoToTheAdmin.
    ASSERT_EQ(t[5].enumeration.count, 16u);
    EXPECT_EQ(Text(t[5].enumeration.names[10]), u"InternalUnlimited");
    EXPECT_EQ(Text(t[5].enumeration.names[15]), u"Lot");
    EXPECT_EQ(t[7].integerRange.minimum, 0);
    EXPECT_EQ(t[7].integerRange.maximum, 1);
}

TEST_F(ZoneDiraTwoCopies, TheEditableFaceAndItsChild)
{
    ZoneDira* d = sob.dira;
    auto* e = static_cast<PixEditableObject*>(d->getInterface(InterfaceStringId<PixEditableObject>(), -1));
    // The editor's face is a member of the object, not one of its bases, so the pointer has to be
    // that member's address.
    ASSERT_EQ(e, d->editable());
    EXPECT_EQ(d->getInterface(InterfaceStringId<PixEditableObject>(), 1), nullptr);
    EXPECT_EQ(Text(e->name()), u"ZoneDira");
    EXPECT_EQ(e->numEdprops(), 9u);
    EXPECT_EQ(e->doid(), kDoid);
    EXPECT_EQ(e->editHint(), 1);
    EXPECT_EQ(Text(e->category(0)), u"Uncategorized");
    ASSERT_EQ(e->numChildren(), 1u);
    EXPECT_EQ(e->child(0), d->zone()->editableObject());
    // numChildren is 1, so any index but 0 gives null, for the child as for its description and
    // name.
    EXPECT_EQ(e->child(1), nullptr);
    EXPECT_EQ(Text(e->childDescription(0)), u"Actual Zone");
    EXPECT_EQ(Text(e->childEditableName(0)), u"zone");
    EXPECT_EQ(e->childDescription(1), nullptr);
    EXPECT_EQ(e->childEditableName(1), nullptr);
}

TEST_F(ZoneDiraTwoCopies, EdpropDefaults)
{
    PixEditableObject* e = sob.dira->editable();
    EdpropValue v;
    ASSERT_TRUE(e->defaultEdpropValue(0, &v));
    // The default name is the type's name.
    EXPECT_EQ(Text(StringId(v.string).chars()), u"Zone");
    EXPECT_FALSE(e->defaultEdpropValue(1, &v));  // the position has none
    ASSERT_TRUE(e->defaultEdpropValue(2, &v));
    // The lowest end of the heading range, not 0.
    EXPECT_FLOAT_EQ(v.floatRange, -181.0f);
    ASSERT_TRUE(e->defaultEdpropValue(5, &v));
    EXPECT_EQ(v.type, EdpropTypeEnumeration);
    // 10 is InternalUnlimited in the list of class names.
    EXPECT_EQ(v.enumeration, 10u);
    for (u32 i : {3u, 4u, 6u, 7u, 8u}) {
        ASSERT_TRUE(e->defaultEdpropValue(i, &v));
        // The value at index 7 is an integer range and the others are 64 bits wide, so only the
        // low half is compared.
        EXPECT_EQ(v.uint64 & 0xFFFFFFFFu, 0u) << i;
    }
    EXPECT_FALSE(e->defaultEdpropValue(9, &v));
}

// Name, position and heading are the object's own; the others go to the host's admin.
TEST_F(ZoneDiraTwoCopies, EdpropsSetAndReadBack)
{
    PixEditableObject* e = sob.dira->editable();
    EdpropValue name = Value(EdpropTypeString);
    name.string = StringIdToStringIdLeaky(GetStringId(u"Market"));
    EXPECT_EQ(e->setEdpropValue(0, name), EdpropSetResultOk);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(0, &v));
    EXPECT_EQ(Text(StringId(v.string).chars()), u"Market");
    name.string = StringIdToStringIdLeaky(GetStringId(std::u16string(128, u'n').c_str()));
    EXPECT_EQ(e->setEdpropValue(0, name), EdpropSetResultUnusableValue);

    const Triple where(10.0, 6000000.0, -20.0);
    EXPECT_EQ(e->setEdpropValue(1, Place(where, 7)), EdpropSetResultOk);
    ASSERT_TRUE(e->getEdpropValue(1, &v));
    EXPECT_EQ(v.posOrDel.layer, 7);
    EXPECT_EQ(v.posOrDel.posMode, 0);
    EXPECT_EQ(sob.dira->store().global.globalLayer, 7u);
    // Too near the centre: refused, nothing changed; a delete is refused but keeps its layer.
    EXPECT_EQ(e->setEdpropValue(1, Place(Triple(0, 2999999.0, 0), 9)), EdpropSetResultUnusableValue);
    EXPECT_EQ(sob.dira->store().global.globalLayer, 7u);
    // The editor gets the same answer as for the refused place above, but here the layer has been
    // stored.
    EXPECT_EQ(e->setEdpropValue(1, Place(Triple(0, 0, 0), 9, 1)), EdpropSetResultUnusableValue);
    EXPECT_EQ(sob.dira->store().global.globalLayer, 9u);

    EdpropValue heading = Value(EdpropTypeFloatRange);
    // (45.13 + 181) / 0.2 = 1130.65, which rounds to step 1131, so 45.2 is read back.
    heading.floatRange = 45.13f;
    EXPECT_EQ(e->setEdpropValue(2, heading), EdpropSetResultOk);
    ASSERT_TRUE(e->getEdpropValue(2, &v));
    EXPECT_NEAR(v.floatRange, 45.2, 1e-4);
    heading.floatRange = 180.5f;
    EXPECT_EQ(e->setEdpropValue(2, heading), EdpropSetResultUnusableValue);
    // The type tag alone makes this value unusable; its content is never looked at as a heading.
    EXPECT_EQ(e->setEdpropValue(2, Value(EdpropTypeIntegerRange)), EdpropSetResultUnusableValue);

    // 9 is one past the last index. The setter has a result of its own for that, while the getter
    // only answers false.
    EXPECT_EQ(e->setEdpropValue(9, heading), EdpropSetResultUnidentifiableEdprop);
    EXPECT_FALSE(e->getEdpropValue(9, &v));
}

TEST_F(ZoneDiraTwoCopies, HostOwnedEdpropsGoToTheAdmin)
{
    PixEditableObject* e = sob.dira->editable();
    EdpropValue doid = Value(EdpropTypeDoid);
    // Wider than 32 bits, like the step below, so a value cut to half its width on the way to the
    // admin would not match.
    doid.doid = 0x1234567890ull;
    EdpropValue vis = Value(EdpropTypeEnumeration);
    vis.enumeration = 15;
    EdpropValue step = Value(EdpropTypeUint64);
    step.uint64 = 1ull << 40;
    EdpropValue retain = Value(EdpropTypeIntegerRange);
    retain.integerRange = 1;
    EXPECT_EQ(e->setEdpropValue(3, doid), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(4, doid), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(5, vis), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(6, step), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(7, retain), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(8, step), EdpropSetResultOk);
    // The calls are kept in order, so this also checks that each index reaches its own setter:
    // index 7, for example, ends in setRetain as 1.
    const std::vector<std::pair<std::string, u64>> expected = {
        {"productId", 0x1234567890ull}, {"ownerDoid", 0x1234567890ull}, {"visClass", 15},
        {"retrieveStep", 1ull << 40},   {"retain", 1},                  {"droppedStep", 1ull << 40}};
    EXPECT_EQ(sob.entry.adminCalls, expected);
    // Outside the checks: refused before the admin is asked.
    vis.enumeration = 16;
    retain.integerRange = 2;
    EXPECT_EQ(e->setEdpropValue(5, vis), EdpropSetResultUnusableValue);
    EXPECT_EQ(e->setEdpropValue(7, retain), EdpropSetResultUnusableValue);
    // A step is as wide as a doid, but its type tag differs, and that is enough to refuse it.
    EXPECT_EQ(e->setEdpropValue(3, step), EdpropSetResultUnusableValue);
    // The unchanged count proves that the three refusals came from the checks and not from the
    // admin.
    EXPECT_EQ(sob.entry.adminCalls.size(), expected.size());
    // The admin refusing.
    sob.entry.accepting = false;
    // The value passes the checks this time, so the refusal is the admin's, reported to the editor
    // as an unusable value.
    EXPECT_EQ(e->setEdpropValue(3, doid), EdpropSetResultUnusableValue);
}

TEST_F(ZoneDiraTwoCopies, InitialisedAtAPositionTakesTheDefaults)
{
    PixEditableObject* e = sob.dira->editable();
    // The position has no default of its own, so the caller supplies it together with the layer.
    // The other edprops take the values seen in EdpropDefaults.
    EdpropPosOrDel where{};
    where.layer = 2;
    where.position = Triple(0.0, 6000000.0, 30.0);
    e->resetToDefaults(&where);
    // The step comes after the reset and before the object is read.
    sob.dira->step();
    EXPECT_EQ(std::u16string(sob.dira->name().text()), u"Zone");
    EXPECT_NEAR(sob.dira->store().local.heading, -181.0, 1e-9);
    EXPECT_NEAR(sob.dira->position().z(), 30.0, 0.01);
    EXPECT_EQ(sob.dira->store().global.globalLayer, 2u);
}

// A segment hits the zone within half a metre of its position; the editing frame only while
// Operating.
TEST_F(ZoneDiraTwoCopies, ClickedNearTheZonesPositionAndItsEditingFrame)
{
    Configure(kPlace);
    sob.dira->step();
    auto* click = static_cast<PixWobClickable*>(sob.dira->getInterface(InterfaceStringId<PixWobClickable>(), 0));
    ASSERT_EQ(click, static_cast<PixWobClickable*>(sob.dira));
    const Triple c = sob.dira->position();
    struct Case
    {
        double offset;
        bool hit;
    };
    // The pairs close in on the limit of 0.5 from both sides: 0.49 hits and 0.51 misses.
    for (const Case k : {Case{0.0, true}, Case{0.3, true}, Case{0.49, true}, Case{0.51, false}, Case{3.0, false}}) {
        SCOPED_TRACE(k.offset);
        Triple a = c, b = c, hit(0, 0, 0);
        // The segment runs along x from -5 to 5, shifted by the offset along y, so the offset is
        // its shortest distance to the object's position.
        a.add(Triple(-5.0, k.offset, 0.0));
        b.add(Triple(5.0, k.offset, 0.0));
        EXPECT_EQ(click->clickTest(a, b, &hit), k.hit);
        if (k.hit) {
            // Makes the hit relative to the object, so its length is the distance to be checked.
            // The small allowance covers rounding.
            hit.subtract(c);
            EXPECT_LE(hit.length(), 0.5 + 1e-9);
        }
    }

    Mat4Float m;
    Triple p;
    FastOri o;
    // The object is still frozen here, so there is no editing frame; the same call succeeds once
    // it is Operating.
    EXPECT_FALSE(sob.dira->editingFrame(&m, &p, &o));
    sob.dira->setRunMode(RunModeOperating);
    ASSERT_TRUE(sob.dira->editingFrame(&m, &p, &o));
    Mat4Float wall;
    sob.dira->zone()->wallMatrix(&wall);
    // Compared byte for byte, because the matrix has to be the zone's own wall matrix and not
    // merely a close one.
    EXPECT_EQ(std::memcmp(&m, &wall, sizeof m), 0);
    EXPECT_NEAR(p.y(), 6000000.0, 0.001);
}
