// The data-warehouse pylon as a source of truth and a clone joined by a loopback host: the records
// it sends in their order, the clone's volume, place and name following them, a lost global record
// logged as a parity mismatch and healed by the next one, moves within and beyond the reference
// frame's reach, and edprops set on the source of truth reaching the clone.
#include "DataWarehousePylon/DataWarehousePylon.h"

#include "Daspc/Daspc.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbuf.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TwoCopyDaspEntry.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 900;
const Triple kPlace(0.0, 6000000.0, 0.0);

// One copy: its environment with a presence directory and, for the source of truth, the host's
// entry that passes its records to the loopback.
struct Copy
{
    Copy(u32 type, TwoCopyHost* host) : env(NewHashingEnvironment()), world(NewWorldPresenceDatabase())
    {
        entry.host = host;
        hostMan.admins[kDoid] = &entry;
        PixEnvironment* e = env->environment();
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        world->setEnvironment(e);
        world->setRunMode(RunModeOperating);
        SetWobPresenceDirectory(e, world->wobPresenceDirectory());
        pylon.setEnvironment(e);
        pylon.setDoid(kDoid);
        pylon.setDiraType(type);
    }
    ~Copy()
    {
        pylon.setRunMode(RunModeReboot);
        world->setRunMode(RunModeReboot);
        world->deleteMe();
        env->deleteMe();
    }

    PoxHashingEnvironment* env;
    PoxWorldPresenceDatabase* world;
    StubDiraMan hostMan;
    TwoCopyDaspEntry entry;
    DataWarehousePylon pylon;
};

class PylonTwoCopies : public ::testing::Test
{
protected:
    PylonTwoCopies() : sob(1, &host), clone(2, nullptr)
    {
        host.setSob([this](s64) { sob.pylon.step(); });
        host.setClone([this](s64) { clone.pylon.step(); },
                      [this](const TwoCopyRecord& r) {
                          DataWarehousePylonDasp record{};
                          unsigned used = 0;
                          ASSERT_EQ(DataWarehousePylonDaspDemarshal(r.bytes.data(), static_cast<unsigned>(r.bytes.size()),
                                                                    &record, &used),
                                    Ok);
                          ASSERT_EQ(used, r.bytes.size());
                          PoTbuf* tbuf = DataWarehousePylonDaspMarshal(record);
                          ASSERT_NE(tbuf, nullptr);
                          ASSERT_TRUE(clone.pylon.daspSink()->takeDasp(tbuf, 0, tbuf->length()));
                      });
    }

    // The source of truth placed and configured: a box of 2 x 3 x 4.2 m polled every 1.5 s.
    void Configure(const Triple& where)
    {
        ASSERT_EQ(sob.pylon.setPosition(where, 3, false), WobPlaceResult::Ok);
        sob.pylon.setFieldsInUse(PylonRecordingOn | PylonRecordTools);
        ASSERT_TRUE(sob.pylon.setPollTime(1.5));
        ASSERT_TRUE(sob.pylon.setShape(PylonShapeBox));
        ASSERT_TRUE(sob.pylon.setSphere(10.0));
        ASSERT_TRUE(sob.pylon.setBox(2.0, 3.0, 4.2));
        ASSERT_TRUE(sob.pylon.setCone(6.0, 2.0));
        ASSERT_TRUE(sob.pylon.setObjectName(GetStringId(u"North Gate")));
    }

    // The codes of the records the source of truth sent since the last call.
    std::vector<u32> SentCodes()
    {
        std::vector<u32> codes;
        for (const std::vector<u8>& b : sob.entry.sent) {
            u32 code = 0;
            u32 used = 0;
            if (DaspCodeDemarshal(b.data(), static_cast<u32>(b.size()), &code, &used) == Ok)
                codes.push_back(code);
        }
        sob.entry.sent.clear();
        return codes;
    }

    // Within the local record's grid of 2,048 / 2^21 m.
    static void ExpectSamePlace(const Triple& a, const Triple& b)
    {
        EXPECT_NEAR(a.x(), b.x(), 1e-3);
        EXPECT_NEAR(a.y(), b.y(), 1e-3);
        EXPECT_NEAR(a.z(), b.z(), 1e-3);
    }
    // The origin of the frame a first move to kPlace makes.
    static Triple FrameOrigin()
    {
        DobRefFrame frame;
        frame.setFromPos(kPlace);
        return frame.origin();
    }
    // Moves the source of truth along x from the frame's origin.
    Triple MoveBy(double dx)
    {
        const Triple o = FrameOrigin();
        const Triple to(o.x() + dx, o.y(), o.z());
        EXPECT_EQ(sob.pylon.setPosition(to, 3, false), WobPlaceResult::Ok);
        return to;
    }

    TwoCopyHost host;
    Copy sob;
    Copy clone;
};

TEST_F(PylonTwoCopies, TheCloneFollowsTheSourceOfTruth)
{
    Configure(kPlace);
    EXPECT_FALSE(clone.pylon.readyToGoOperating());
    host.step();  // the source of truth sends
    // Position first, then the name and the pylon's own members in their order.
    EXPECT_EQ(SentCodes(), (std::vector<u32>{1, 2, 5, 32, 33, 34, 35, 36, 37}));
    host.step();  // the clone takes them and digests them at its step
    ASSERT_TRUE(clone.pylon.readyToGoOperating());
    ExpectSamePlace(clone.pylon.position(), sob.pylon.position());
    EXPECT_NEAR(clone.pylon.position().y(), 6000000.0, 0.01);
    EXPECT_EQ(std::u16string(clone.pylon.name().text()), u"North Gate");
    EXPECT_EQ(clone.pylon.store().fieldsInUseBits, PylonRecordingOn | PylonRecordTools);
    EXPECT_DOUBLE_EQ(clone.pylon.store().secondsBetweenPolls, 1.5);
    EXPECT_EQ(clone.pylon.volume().shape, static_cast<u32>(PylonShapeBox));
    EXPECT_NEAR(clone.pylon.volume().a, 2.0, 1e-9);
    EXPECT_NEAR(clone.pylon.volume().b, 3.0, 1e-9);
    EXPECT_NEAR(clone.pylon.volume().c, 4.2, 1e-9);
    EXPECT_NEAR(clone.pylon.store().cone.height, 6.0, 1e-9);
    EXPECT_NEAR(clone.pylon.store().cone.radius, 2.0, 1e-9);
    // Nothing changed: nothing more is sent; the clone never sends.
    host.step();
    EXPECT_TRUE(SentCodes().empty());
    EXPECT_TRUE(clone.entry.sent.empty());
}

// Moves within the frame's reach send only local; a move of 1,024 on an axis makes a new frame and
// sends global before local, with the parity flipped; the clone follows both.
TEST_F(PylonTwoCopies, MovesBelowAndAtTheFramesReach)
{
    Configure(kPlace);
    host.step();
    host.step();
    SentCodes();
    const u32 parity = sob.pylon.store().global.globalParity;
    Triple to = MoveBy(1023.0);
    host.step();
    EXPECT_EQ(SentCodes(), std::vector<u32>{2});
    EXPECT_EQ(sob.pylon.store().global.globalParity, parity);
    host.step();
    ExpectSamePlace(sob.pylon.position(), to);
    ExpectSamePlace(clone.pylon.position(), to);

    to = MoveBy(1024.0);
    host.step();
    EXPECT_EQ(SentCodes(), (std::vector<u32>{1, 2}));
    EXPECT_NE(sob.pylon.store().global.globalParity, parity);
    EXPECT_EQ(sob.pylon.store().local.local.globalParity, sob.pylon.store().global.globalParity);
    host.step();
    ExpectSamePlace(clone.pylon.position(), sob.pylon.position());
    EXPECT_NEAR(clone.pylon.position().x(), to.x(), 0.01);
}

// The global record of a new frame is lost: the clone logs the parity mismatch and stays where it
// was, also for the next move within that frame, until the next new frame's global arrives.
TEST_F(PylonTwoCopies, ALostGlobalIsLoggedAsAParityMismatchThenHealed)
{
    Configure(kPlace);
    host.step();
    host.step();
    SentCodes();
    const Triple start = clone.pylon.position();
    TestLogCapture log;
    host.dropNext();
    MoveBy(2000.0);
    host.step();
    EXPECT_EQ(SentCodes(), (std::vector<u32>{1, 2}));
    EXPECT_EQ(host.dropped(), 1);
    host.step();
    EXPECT_TRUE(log.contains(std::string("DataWarehousePylon 900: global parity mismatch")));
    ExpectSamePlace(clone.pylon.position(), start);
    MoveBy(2010.0);
    host.step();
    EXPECT_EQ(SentCodes(), std::vector<u32>{2});
    host.step();
    ExpectSamePlace(clone.pylon.position(), start);

    const Triple to = MoveBy(4000.0);
    host.step();
    EXPECT_EQ(SentCodes(), (std::vector<u32>{1, 2}));
    host.step();
    ExpectSamePlace(clone.pylon.position(), sob.pylon.position());
    EXPECT_NEAR(clone.pylon.position().x(), to.x(), 0.01);
}

// The pylon's heading is rounded to 0.2-degree steps and kept as it is (the zone world object wraps
// 180 to -180); a place on another layer makes a new frame even within the old frame's reach.
TEST_F(PylonTwoCopies, TheHeadingIsOnlyRoundedAndANewLayerMakesANewFrame)
{
    Configure(kPlace);
    host.step();
    host.step();
    SentCodes();
    EdpropValue heading;
    heading.type = EdpropTypeFloatRange;
    const struct
    {
        float value;
        EdpropSetResult result;
        double stored;
    } headings[] = {
        {179.95f, EdpropSetResultOk, 180.0},
        {180.0f, EdpropSetResultOk, 180.0},
        {90.13f, EdpropSetResultOk, 90.2},
        {-181.0f, EdpropSetResultOk, -181.0},
        {180.2f, EdpropSetResultUnusableValue, -181.0},
    };
    for (const auto& c : headings) {
        heading.floatRange = c.value;
        EXPECT_EQ(sob.pylon.editable()->setEdpropValue(2, heading), c.result) << c.value;
        EXPECT_NEAR(sob.pylon.store().local.heading, c.stored, 1e-4) << c.value;
    }
    heading.floatRange = 180.0f;
    ASSERT_EQ(sob.pylon.editable()->setEdpropValue(2, heading), EdpropSetResultOk);
    host.step();
    EXPECT_EQ(SentCodes(), std::vector<u32>{2});
    host.step();
    EXPECT_NEAR(clone.pylon.store().local.heading, 180.0, 1e-9);

    const u32 parity = sob.pylon.store().global.globalParity;
    const Triple o = FrameOrigin();
    const Triple near(o.x() + 10.0, o.y(), o.z());
    ASSERT_EQ(sob.pylon.setPosition(near, 3, false), WobPlaceResult::Ok);
    host.step();
    EXPECT_EQ(SentCodes(), std::vector<u32>{2}) << "the same layer keeps the frame";
    ASSERT_EQ(sob.pylon.setPosition(near, 4, false), WobPlaceResult::Ok);
    host.step();
    EXPECT_EQ(SentCodes(), (std::vector<u32>{1, 2}));
    EXPECT_NE(sob.pylon.store().global.globalParity, parity);
    EXPECT_EQ(sob.pylon.store().global.globalLayer, 4u);
    host.step();
    EXPECT_EQ(clone.pylon.store().global.globalLayer, 4u);
    ExpectSamePlace(clone.pylon.position(), near);
}

// Edprops set on the source of truth's editable face go out as records and set the clone.
TEST_F(PylonTwoCopies, EdpropsSetOnTheSourceOfTruthReachTheClone)
{
    Configure(kPlace);
    host.step();
    host.step();
    SentCodes();
    PixEditableObject* e = sob.pylon.editable();
    EdpropValue radius;
    radius.type = EdpropTypeFloatRange;
    radius.floatRange = 7.33f;
    ASSERT_EQ(e->setEdpropValue(8, radius), EdpropSetResultOk);
    EdpropValue shape;
    shape.type = EdpropTypeEnumeration;
    shape.enumeration = PylonShapeSphere;
    ASSERT_EQ(e->setEdpropValue(7, shape), EdpropSetResultOk);
    EdpropValue poll;
    poll.type = EdpropTypeFloatRange;
    poll.floatRange = 30.0f;
    ASSERT_EQ(e->setEdpropValue(6, poll), EdpropSetResultOk);
    host.step();
    EXPECT_EQ(SentCodes(), (std::vector<u32>{33, 34, 35}));
    host.step();
    EXPECT_EQ(clone.pylon.volume().shape, static_cast<u32>(PylonShapeSphere));
    EXPECT_NEAR(clone.pylon.volume().a, 7.4, 1e-9);  // 0.2 steps from 0.2
    EXPECT_DOUBLE_EQ(clone.pylon.store().secondsBetweenPolls, 30.0);
    // The clone's editable face reads what arrived.
    EdpropValue v;
    ASSERT_TRUE(clone.pylon.editable()->getEdpropValue(8, &v));
    EXPECT_NEAR(v.floatRange, 7.4f, 1e-4f);
    ASSERT_TRUE(clone.pylon.editable()->getEdpropValue(7, &v));
    EXPECT_EQ(v.enumeration, static_cast<u32>(PylonShapeSphere));
}

}  // namespace
