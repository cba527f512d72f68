// The physics root's records leave through the object's dasp sender in its content view
// provider: the global record as the standard global record, the local record as written; without
// a record in the host nothing is sent.
#include "Roviv/RovivContentVpRecordSink.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dob/DobDasp.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivDasp.h"
#include "RovivHostRecord.h"
#include "StubDiraMan.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RovivContentVpRecordSink, RecordsLeaveThroughTheObjectsDaspSender)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    StubDiraMan host;
    RovivHostRecord record;
    host.admins[0x500] = &record;
    store->environment()->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
    ContentVp1* cvp = NewContentVp1();
    cvp->setEnvironment(store->environment());
    RovivContentVpRecordSink sink(cvp);

    // Doid 0: the host holds no record of the object.
    sink.sendLocalRecord(RovivDasp{});
    EXPECT_EQ(sink.refused(), 1u);
    EXPECT_TRUE(record.sent.empty());

    cvp->setDoid(0x500);
    RovivGlobalRecord global;
    global.origin = {6400000.0, 0.5, -1.25};
    global.parity = 1;
    global.layer = 3;
    sink.sendGlobalRecord(global);
    RovivDasp local{};
    local.code = 2;
    local.local.step = 1234;
    local.local.globalParity = 1;
    local.local.posMode = 2;
    local.local.carriedAndOut = 0x8000000000000042ull;
    local.local.rovivState.count = 3;
    local.local.rovivState.bytes[0] = 9;
    sink.sendLocalRecord(local);
    ASSERT_EQ(record.sent.size(), 2u);

    DobStandardDasp g{};
    unsigned used = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(record.sent[0].data(), static_cast<unsigned>(record.sent[0].size()), &g, &used),
              Ok);
    EXPECT_EQ(g.code, 1u);
    EXPECT_EQ(g.global.globalParity, 1u);
    EXPECT_EQ(g.global.globalLayer, 3u);
    // Exactly the standard global record of those values.
    DobStandardDasp expected{};
    expected.code = 1;
    expected.global.globalPos = global.origin;
    expected.global.globalParity = 1;
    expected.global.globalLayer = 3;
    u8 bytes[128];
    const unsigned n = DobStandardDaspMarshal(expected, bytes, sizeof bytes);
    EXPECT_EQ(record.sent[0], std::vector<u8>(bytes, bytes + n));
    RovivDasp l{};
    ASSERT_EQ(RovivDaspDemarshal(record.sent[1].data(), static_cast<unsigned>(record.sent[1].size()), &l, &used), Ok);
    EXPECT_EQ(l.local.step, 1234u);
    EXPECT_EQ(l.local.posMode, 2u);
    EXPECT_EQ(l.local.carriedAndOut, 0x8000000000000042ull);
    EXPECT_EQ(l.local.rovivState.count, 3u);
    EXPECT_EQ(l.local.rovivState.bytes[0], 9);
    EXPECT_EQ(sink.refused(), 1u);

    cvp->deleteMe();
    store->deleteMe();
}

} // namespace
