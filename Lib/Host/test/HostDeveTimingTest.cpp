// The deve timing ring and its page.
#include "Host/HostDeveTiming.h"

#include "HostFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

HostManDupTimingInfo report(u64 step)
{
    HostManDupTimingInfo t{};
    t.platformTime = 1.5;
    t.currentStepNumber = step;
    t.viewHost = 2;
    t.estVisLatency = 0.25;
    t.estVisTime = 3.0;
    return t;
}

const char* Head =
    "<h1>Deve timing data for doid 42</h1>\n<table border=\"1\"><tr><td><i>rxTime</i></td><td><i>rxStepNumber</i>"
    "</td><td><i>uhostTxPlatformTime</i></td><td><i>uhostTxStepNumber</i></td><td><i>uhostViewHost</i></td>"
    "<td><i>uhostVisLatency</i></td><td><i>uhostVisTime</i></td></tr>\n";

}  // namespace

TEST(HostDeveTiming, DoidWithoutReportsPrintsTheNoDetailsLine)
{
    EXPECT_EQ(pageText(HostDeveTimingPage(42, nullptr, {})), "No timing details available for doid 42.<br>");
}

TEST(HostDeveTiming, EntriesPrintOldestFirstWithTheViewHostEscaped)
{
    auto info = std::make_unique<PerDoidTimingInfo>();
    info->note(10.0, 500, report(490));
    info->note(11.0, 501, report(491));
    const std::string page =
        pageText(HostDeveTimingPage(42, info.get(), [](u32 id) { return id == 2 ? std::u16string(u"a<b>:1") : u""; }));
    EXPECT_EQ(page, std::string(Head) +
                        "<tr><td>10.000000</td><td>500</td><td>1.500000</td><td>490</td><td>a&lt;b&gt;:1</td>"
                        "<td>0.250000</td><td>3.000000</td></tr>\n"
                        "<tr><td>11.000000</td><td>501</td><td>1.500000</td><td>491</td><td>a&lt;b&gt;:1</td>"
                        "<td>0.250000</td><td>3.000000</td></tr>\n");
}

TEST(HostDeveTiming, ThousandAndFirstReportOverwritesTheFirst)
{
    auto info = std::make_unique<PerDoidTimingInfo>();
    for (u64 i = 1; i <= 1001; ++i)
        info->note(static_cast<double>(i), i, report(i));
    EXPECT_EQ(info->writeIndex, 1u);
    EXPECT_EQ(info->entries[0].rxStepNumber, 1001u);
    const std::string page = pageText(HostDeveTimingPage(42, info.get(), {}));
    const std::string first = "<tr><td>2.000000</td><td>2</td>";
    ASSERT_EQ(page.compare(0, strlen(Head), Head), 0);
    EXPECT_EQ(page.compare(strlen(Head), first.size(), first), 0);
    EXPECT_EQ(page.find("<tr><td>1.000000</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>1001.000000</td><td>1001</td>"), std::string::npos);
}
