// Sob checkpoints sent to a test object repository ("dobRepository") served in process: the exact
// query, the edprops as UTF-8 XML, and the cases that send nothing.
#include "HostRepositoryFixture.h"

#include "Dob/DobPosition.h"
#include "Math/Triple.h"

namespace {

constexpr u64 Doid = 5550002;
// A place on the world's surface.
const Triple At(1234567.0, -2345678.0, 5432109.0);

class HostCheckpointTest : public HostRepositoryTest
{
public:
    HostCheckpointTest() { local.homeHere({Doid}); }
    // A placed source of truth with a vis class.
    HostManDira* placedSob()
    {
        HostManDira* d = operatingSob(Doid);
        EXPECT_TRUE(d->setVisClass(2));
        EXPECT_TRUE(TestDob::write(d, GlobalDasp(At, 0, 0)));
        EXPECT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
        return d;
    }

};

std::u16string Position(const Triple& p)
{
    WChar text[128];
    SnprintfU(text, 128, u"(%.5lf,%.5lf,%.5lf)", p.x(), p.y(), p.z());
    return text;
}

}  // namespace

TEST_F(HostCheckpointTest, CheckpointCarriesTheEdpropsAndPositionInItsQuery)
{
    HostManDira* d = placedSob();
    const double switchTime = 1000.0;
    ASSERT_TRUE(d->sendSobCheckpoint(false, false));
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    const FakeServiceCall& call = repository.calls[0];
    EXPECT_EQ(call.command, u"sobCheckpoint");
    EXPECT_TRUE(d->checkpointCurrent());

    // The world position of the local offset in the global frame, both as their dasps carry them.
    DobStandardDasp g{}, l{};
    unsigned used = 0;
    const std::vector<u8> gb = GlobalDasp(At, 0, 0), lb = LocalDasp(0, Triple(1, 2, 3), 0);
    ASSERT_EQ(DobStandardDaspDemarshal(gb.data(), static_cast<u32>(gb.size()), &g, &used), Ok);
    ASSERT_EQ(DobStandardDaspDemarshal(lb.data(), static_cast<u32>(lb.size()), &l, &used), Ok);
    DobRefFrame frame;
    frame.setDobGlobalPos(g.global.globalPos);
    const DobLocalPos& offset = l.local.outAndAbout.localPos;
    const Triple at = frame.toGlobal(Triple(offset.localX, offset.localY, offset.localZ));
    PoxHttpQuery expected;
    expected.setValue(u"doid", u"5550002", false);
    expected.setValue(u"hostaddr", u"10.0.0.1:7000", false);
    expected.setValue(u"clide", u"TestDob", false);
    expected.setDoubleNumericValue(u"sobtime", switchTime, false);
    // Added at version 1 pending, bumped to 2 when it started.
    expected.setValue(u"hostmandata", u"2,0", false);
    expected.setValue(u"zoneName", u"zamta", false);
    expected.setValue(u"zonePos", Position(at).c_str(), false);
    expected.setValue(u"host", u"4660", false);
    expected.setValue(u"pos", Position(at).c_str(), false);
    expected.setValue(u"nosobadd", u"1", false);
    expected.setValue(u"abandon", u"0", false);
    EXPECT_EQ(call.query, std::u16string(expected.queryString()));
    // The edprops as UTF-8 XML.
    EXPECT_EQ(call.body, "<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>7</WV></WAVP></edprops>");

    // An abandon checkpoint says so.
    ASSERT_TRUE(d->sendSobCheckpoint(true, true));
    local.settle();
    ASSERT_EQ(repository.calls.size(), 2u);
    EXPECT_NE(repository.calls[1].query.find(u"&abandon=1"), std::u16string::npos);
}

TEST_F(HostCheckpointTest, NothingIsSentWithoutVisClassEdpropsOrAHost)
{
    HostManDira* d = operatingSob(Doid);
    EXPECT_TRUE(TestDob::write(d, GlobalDasp(At, 0, 0)));
    EXPECT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
    {
        // Vis class 0.
        TestLogCapture log;
        EXPECT_FALSE(d->sendSobCheckpoint(false, false));
        EXPECT_TRUE(log.has(u"tag=44445555 sendSobCheckpoint( abandon:0, agressive: 0, doid: 5550002) ignored since "
                            u"visClass=0  RED SPIDER\n"));
    }
    EXPECT_TRUE(d->setVisClass(2));
    {
        // No editable face.
        TestDobEditable = nullptr;
        TestLogCapture log;
        EXPECT_FALSE(d->sendSobCheckpoint(false, false));
        EXPECT_TRUE(log.has(u"zivoz-5550002: sendSobCheckpoint (abandon=0): skipping, since unable to extract edprops "
                            u"from object\n"));
        TestDobEditable = &editable;
    }
    {
        // Layer 3 of the sector has no host.
        EXPECT_TRUE(TestDob::write(d, GlobalDasp(At, 0, 3)));
        TestLogCapture log;
        EXPECT_FALSE(d->sendSobCheckpoint(false, false));
        EXPECT_TRUE(log.has(u"HostManDira::sendSobCheckpoint unable to get doid 5550002 's host for layer 3 of sector 5 "
                            u"- not sending checkpoint\n"));
    }
    local.settle();
    EXPECT_TRUE(repository.calls.empty());
}
