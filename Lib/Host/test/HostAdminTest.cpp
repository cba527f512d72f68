// The object host's admin views: the row and page of one record, its state read and replaced, and
// the page of the sector connections.
#include "HostManFixture.h"

#include "Host/HostDobState.h"
#include "Tns/TnsHostId.h"

namespace {

class HostAdminTest : public HostManTest
{
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST_F(HostAdminTest, RowsOfTheRecordsNewestFirst)
{
    operatingSob(10);
    operatingClob(11);
    host->createDira(12);
    const HostMan::DiraInfo limbo = host->diraInfo(0);
    EXPECT_EQ(limbo.doid, 12u);
    EXPECT_FALSE(limbo.operating);
    EXPECT_EQ(limbo.clide, u"?");
    EXPECT_EQ(limbo.state, DiraStateLimbo);
    EXPECT_EQ(limbo.stateName, u"Limbo");
    EXPECT_EQ(limbo.label, u"-");
    const HostMan::DiraInfo clob = host->diraInfo(1);
    EXPECT_EQ(clob.doid, 11u);
    EXPECT_TRUE(clob.operating);
    EXPECT_FALSE(clob.operatingSob);
    EXPECT_EQ(clob.clide, u"TestDob");
    const HostMan::DiraInfo sob = host->diraInfo(2);
    EXPECT_EQ(sob.doid, 10u);
    EXPECT_TRUE(sob.operatingSob);
    EXPECT_EQ(sob.stateName, u"Operating");
    EXPECT_EQ(host->diraInfo(3).doid, 0u);
}

TEST_F(HostAdminTest, PageOfARecord)
{
    HostManDira* d = operatingSob(10);
    ASSERT_TRUE(TestDob::write(d, Record(20, 5000, {1, 2, 3})));
    const std::string page = Narrow(host->diraPage(10));
    EXPECT_EQ(page.rfind("<table border=\"1\"><tr><td><i>Attribute</i></td><td><i>Value</i></td>\n", 0), 0u);
    EXPECT_NE(page.find("<tr><td>Doid</td><td>10</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>Clide</td><td>TestDob</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>State</td><td>Operating</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>Is transient</td><td></td></tr>"), std::string::npos);
    // Every held dasp counts with its size.
    u32 count = 0, bytes = 0;
    for (const HostDaspState* s : d->slotList())
        if (s->current() != nullptr) {
            ++count;
            bytes += s->current()->length();
        }
    EXPECT_GE(count, 3u);
    EXPECT_NE(page.find("<tr><td>Dasps</td><td>" + std::to_string(count) + " dasps, " + std::to_string(bytes) +
                        " bytes</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>Position</td><td>(0.00,0.00,0.00) (delegated to 0)</td></tr>"), std::string::npos);
    EXPECT_EQ(host->diraPage(99), u"Dira does not exist on this host.<br>");
}

TEST_F(HostAdminTest, StateIsReadAndReplacedOnlyForOperatingSources)
{
    HostManDira* d = operatingSob(10);
    ASSERT_TRUE(TestDob::write(d, Record(20, 5000, {1})));
    PoTbufChain* state = host->diraState(10);
    ASSERT_NE(state, nullptr);
    std::vector<u8> bytes;
    ASSERT_TRUE(HostChainBytes(state, &bytes, 1u << 20));
    state->deleteMe(TBUF_HERE);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("TestDob={code=20 data="), std::string::npos);

    const std::string changed = "TestDob={code=20 data=1438800a}\n";
    const WChar* error = nullptr;
    EXPECT_EQ(host->setDiraState(10, HostChainOfBytes(reinterpret_cast<const u8*>(changed.data()), changed.size()),
                                 &error),
              0);
    EXPECT_EQ(d->findSlot(20)->current()->length(), 4u);
    EXPECT_EQ(d->findSlot(20)->current()->roData()[3], 0x0a);

    operatingClob(11);
    host->createDira(12);
    struct Case
    {
        u64 doid;
        std::string state;
        const WChar* error;
    } cases[] = {
        {99, changed, u"No such doid"},
        {12, changed, u"Dira not ready to accept new state"},
        {11, changed, u"May not set state for clobs"},
        {10, "TestDob={code=20 data=zz}", u"Parse error in state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host->setDiraState(c.doid, HostChainOfBytes(reinterpret_cast<const u8*>(c.state.data()), c.state.size()),
                                     &error),
                  1);
        EXPECT_EQ(std::u16string(error), c.error);
    }
    EXPECT_EQ(d->findSlot(20)->current()->roData()[3], 0x0a);
}

TEST_F(HostAdminTest, PageOfTheSectorConnections)
{
    host->sectors().connectToHost(ViewServerHostId(7), HostSectorPilot, 0, 1000)->sectorNumber = 3;
    host->sectors().connectToHost(ViewServerHostId(8), HostSectorPilot, 0, 1000);
    const std::string expected7 = "<tr><td>3</td><td>" + Narrow(HostIdentifier(ViewServerHostId(7)).chars()) +
                                  "</td><td>Pilot</td><td>9999</td><td>0</td></tr>";
    const std::string head = "<table border=\"1\"><tr><th>Sector</th><th>Host</th><th>Reason</th><th>PathLength</th>"
                             "<th>Thobs</th>\n</tr>\n";
    EXPECT_EQ(Narrow(host->sectorPage(ViewServerHostId(7))), head + expected7);
    EXPECT_NE(Narrow(host->sectorPage(0)).find(expected7), std::string::npos);
    EXPECT_NE(Narrow(host->sectorPage(0)).find("<td>0</td><td>" + Narrow(HostIdentifier(ViewServerHostId(8)).chars())),
              std::string::npos);
}
