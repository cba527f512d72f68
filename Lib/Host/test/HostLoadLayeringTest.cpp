// Load layering between the hosts of one sector: the hysteresis of the overloaded state, the load
// of a check, the reports of the buddies and the choice of the buddy to offload to; and the host's
// layering check every 5 s once its sector host is known.
#include "Host/HostLoadLayering.h"

#include "HostManFixture.h"
#include "Load/PoxFakeLoadReporter.h"

TEST(HostLoadLayering, OverloadedAfterSixHighChecksAndNoLongerAfterSixLowOnes)
{
    HostLoadLayering l(u"zivoz");
    struct Step
    {
        double load;
        bool overloaded;
    } steps[] = {
        // Five checks above 0.95 are not enough; a check at 0.95 starts over.
        {0.96, false}, {0.96, false}, {0.96, false}, {0.96, false}, {0.96, false}, {0.95, false},
        // Six in a row: overloaded on the sixth.
        {0.96, false}, {0.96, false}, {0.96, false}, {0.96, false}, {0.96, false}, {0.96, true},
        // 0.90 keeps it and starts the count again.
        {0.5, true}, {0.5, true}, {0.5, true}, {0.5, true}, {0.5, true}, {0.90, true},
        {0.89, true}, {0.89, true}, {0.2, true}, {0.2, true}, {0.2, true}, {0.2, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        l.noteLoad(s.load);
        EXPECT_EQ(l.overloaded(), s.overloaded) << "check " << i;
        ++i;
    }
}

TEST(HostLoadLayering, LoadOfACheck)
{
    HostLoadLayering l(u"zivoz");
    PoxFakeLoadReporter* source = NewFakeLoadReporter(0.25);
    struct Case
    {
        double override;
        u32 limit, limited;
        double load;
    } cases[] = {
        {0, 0, 0, 0.75},     // 1 - the idle share
        {0.4, 0, 0, 0.4},    // an override in (0, 1] replaces it
        {1.0, 0, 0, 1.0},    // 1 is an override too
        {1.5, 0, 0, 0.75},   // above 1 is not
        {-0.2, 0, 0, 0.75},  // nor below 0
        {0, 10, 9, 0.75},    // below the limit
        {0, 10, 10, 1.0},    // at the limit: fully loaded
        {0.3, 10, 12, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(l.checkLoad(source->loadReporter(), c.override, c.limit, c.limited, 7), c.load)
            << c.override << " " << c.limited;
    EXPECT_DOUBLE_EQ(l.checkLoad(nullptr, 0, 0, 0, 7), 0.0);
    source->deleteMe();
}

TEST(HostLoadLayering, OffloadBuddyIsTheLeastLoadedBuddyThatIsNotOverloaded)
{
    HostLoadLayering l(u"zivoz");
    l.setBuddies({0x11, 0x12, 0x13});
    // New buddies count as overloaded at load 1 until they report.
    HostBuddyInfo info;
    ASSERT_TRUE(l.buddyInfo(0, &info));
    EXPECT_EQ(info.hostId, 0x11u);
    EXPECT_FLOAT_EQ(info.load, 1.0f);
    EXPECT_TRUE(info.overloaded);
    EXPECT_FALSE(l.buddyInfo(3, &info));

    auto report = [&](u32 host, double load, bool over) {
        const std::vector<u8> r = HostLoadLayering::encodeLoadReport(load, over);
        return l.onLoadReport(host, r.data(), static_cast<u32>(r.size()));
    };
    EXPECT_TRUE(report(0x11, 0.5, false));
    EXPECT_TRUE(report(0x12, 0.3, false));
    EXPECT_TRUE(report(0x13, 0.1, true));
    EXPECT_FALSE(report(0x99, 0.1, false));
    EXPECT_FALSE(l.onLoadReport(0x11, nullptr, 0));
    // Loads travel clamped to 0..1.
    EXPECT_TRUE(report(0x11, 1.7, false));
    ASSERT_TRUE(l.buddyInfo(0, &info));
    EXPECT_NEAR(info.load, 1.0, 0.001);
    EXPECT_TRUE(report(0x11, 0.5, false));

    // Not overloaded: none.
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0u);
    for (int i = 0; i < 6; ++i)
        l.noteLoad(0.99);
    ASSERT_TRUE(l.overloaded());
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0x12u);
    // Kept while it reports 0.6 or less and is not overloaded.
    EXPECT_TRUE(report(0x12, 0.6, false));
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0x12u);
    EXPECT_TRUE(report(0x12, 0.61, false));
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0x11u);
    // A buddy that goes down counts as overloaded at load 2.
    l.buddyDown(0x11);
    ASSERT_TRUE(l.buddyInfo(0, &info));
    EXPECT_FLOAT_EQ(info.load, 2.0f);
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0x12u);
    EXPECT_TRUE(report(0x12, 0.2, true));
    TestLogCapture log;
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0u);
    EXPECT_TRUE(log.has(u"SCUT: zivoz: I am overloaded (load 0.99), but have no layer buddy (out of 3) to offload to.\n"));
    const HostLoadReportInfo r = l.report();
    EXPECT_TRUE(r.overloaded);
    EXPECT_EQ(r.buddyCount, 3u);
    EXPECT_EQ(r.offloadBuddy, 0u);
    // Buddies no longer in the sector go, with the offload buddy among them.
    EXPECT_TRUE(report(0x12, 0.2, false));
    EXPECT_EQ(l.derivePrimaryLoadHost(), 0x12u);
    l.setBuddies({0x11});
    EXPECT_EQ(l.offloadBuddy(), 0u);
    EXPECT_EQ(l.report().buddyCount, 1u);
}

namespace {

class HostLayeringCheckTest : public HostManTest
{
};

}  // namespace

TEST_F(HostLayeringCheckTest, RunsEveryFiveSecondsOnceTheSectorHostIsKnown)
{
    PoxFakeLoadReporter* source = NewFakeLoadReporter(0.02);
    host->setLoadSource(source->loadReporter());
    host->layering().setBuddies({0x21});
    const std::vector<u8> r = HostLoadLayering::encodeLoadReport(0.3, false);
    host->layering().onLoadReport(0x21, r.data(), static_cast<u32>(r.size()));
    for (int i = 0; i < 100; ++i)
        run(0.5);
    // No sector host: no check.
    EXPECT_FALSE(host->loadReport().overloaded);
    host->setSectorHost(0x20);
    EXPECT_TRUE(host->isSectorHost(0x20));
    // Six checks at 0.98 take 30 s.
    for (int i = 0; i < 58; ++i)
        run(0.5);
    EXPECT_FALSE(host->loadReport().overloaded);
    for (int i = 0; i < 4; ++i)
        run(0.5);
    EXPECT_TRUE(host->loadReport().overloaded);
    EXPECT_NEAR(host->loadReport().load, 0.98, 1e-9);
    EXPECT_EQ(host->loadReport().offloadBuddy, 0x21u);
    // The override lowers the load; six checks later the host is no longer overloaded.
    host->setLoadOverride(0.5);
    for (int i = 0; i < 62; ++i)
        run(0.5);
    EXPECT_FALSE(host->loadReport().overloaded);
    EXPECT_EQ(host->loadReport().offloadBuddy, 0u);
    host->setLoadSource(nullptr);
    source->deleteMe();
}
