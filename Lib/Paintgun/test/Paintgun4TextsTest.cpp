/*
 * Checks the texts built from the ammunition count, and when a reload is offered, around the two
 * counts where the answer changes: 250 and 251.
 */
#include "Paintgun/Paintgun4Texts.h"

#include <gtest/gtest.h>

namespace {

TEST(Paintgun4TextsTest, CarriedLabelShowsTheShotsLeft)
{
    EXPECT_EQ(Paintgun4CarriedLabel(u"In hand", true, 12), u"In hand - 12 shots left");
    EXPECT_EQ(Paintgun4CarriedLabel(u"In hand", true, 0), u"In hand - 0 shots left");
    // 251 is shown as a word, while 250 is still shown as a number.
    EXPECT_EQ(Paintgun4CarriedLabel(u"In hand", true, 251), u"In hand - Unlimited shots left");
    EXPECT_EQ(Paintgun4CarriedLabel(u"In hand", true, 250), u"In hand - 250 shots left");
    EXPECT_EQ(Paintgun4CarriedLabel(u"In hand", false, 12), u"In hand");
    // The base text is an argument, never the format.
    EXPECT_EQ(Paintgun4CarriedLabel(u"100%s sure", true, 3), u"100%s sure - 3 shots left");
}

TEST(Paintgun4TextsTest, ReloadIsOfferedBelow250ToTheCarrierOnly)
{
    struct Case
    {
        bool hasAmmo;
        u32 count;
        bool carrier;
        bool offered;
    };
    // All three conditions must hold: ammunition present, a count below 250 and the asker being
    // the carrier. Each refused case breaks just one of them.
    for (const Case& c : {Case{true, 249, true, true}, Case{true, 0, true, true}, Case{true, 250, true, false},
                          Case{true, 251, true, false}, Case{true, 249, false, false}, Case{false, 12, true, false}})
        EXPECT_EQ(Paintgun4ReloadOffered(c.hasAmmo, c.count, c.carrier), c.offered) << c.count << " " << c.carrier;
}

TEST(Paintgun4TextsTest, CounterShowsTheCountOrUnlimited)
{
    EXPECT_EQ(Paintgun4CounterText(true, 12), u"12");
    EXPECT_EQ(Paintgun4CounterText(true, 251), u"Unlimited");
    // Without ammunition the count passed in, 12, is ignored.
    EXPECT_EQ(Paintgun4CounterText(false, 12), u"0");
}

}  // namespace
