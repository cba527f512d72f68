// The reload escalation of an object record and the printed names of states and dup types.
#include "Host/HostDiraReload.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

TEST(HostDiraReload, DeathsWithinTenSecondsDoubleTheDelayAndRaiseTheLevel)
{
    HostDiraReload r;
    TestLogCapture log;
    // The first death, long after the last reload.
    double now = 100.0;
    struct Step
    {
        double delay;
        int level;
        std::u16string reason;
    };
    const Step steps[] = {{0.05, 0, u""},
                          {0.1, 1, u""},
                          {0.2, 2, u"dira has suffered multiple FID deaths"},
                          {0.4, 3, u"dira has suffered multiple FID deaths"},
                          {0.8, 4, u"dira has suffered multiple FID deaths"}};
    for (const Step& s : steps) {
        EXPECT_DOUBLE_EQ(r.schedule(7, now), s.delay);
        EXPECT_EQ(r.level(), s.level);
        EXPECT_EQ(std::u16string(r.failureReason()), s.reason);
        EXPECT_DOUBLE_EQ(r.reloadTime(), now + s.delay);
        // The object dies again just after its reload.
        now = r.reloadTime() + 1.0;
    }
    EXPECT_EQ(log.count(u"HostManDira 7: scheduled reload for 0.200000 seconds from now. New failure escalation "
                        u"level is 2."),
              1);
    // Quiet for more than 10 s after the reload: back to the start, reason cleared.
    EXPECT_DOUBLE_EQ(r.schedule(7, r.reloadTime() + 10.5), 0.05);
    EXPECT_EQ(r.level(), 0);
    EXPECT_EQ(std::u16string(r.failureReason()), u"");
}

TEST(HostDiraReload, DelayStopsAtTenSeconds)
{
    HostDiraReload r;
    double now = 50.0;
    double delay = 0;
    for (int i = 0; i < 12; ++i) {
        delay = r.schedule(1, now);
        now = r.reloadTime();
    }
    EXPECT_DOUBLE_EQ(delay, 10.0);
    EXPECT_DOUBLE_EQ(r.schedule(1, now), 10.0);
    EXPECT_EQ(r.level(), 12);
}

TEST(HostDiraReload, StateAndDupTypeNames)
{
    const std::u16string states[] = {u"Embryonic", u"WaitingForStateRecord", u"WaitingToBeReadyToGo", u"Operating",
                                     u"MigratingOut", u"Shutdown", u"Limbo"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::u16string(DiraStateName(i)), states[i]);
    EXPECT_EQ(std::u16string(DiraStateName(7)), u"???");
    EXPECT_EQ(std::u16string(DiraStateName(-1)), u"???");
    const std::u16string types[] = {u"???", u"Dasp", u"Deve", u"Danim"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::u16string(HostDupTypeName(i)), types[i]);
    EXPECT_EQ(std::u16string(HostDupTypeName(4)), u"???");
}
