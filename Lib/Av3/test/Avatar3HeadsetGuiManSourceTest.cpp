/*
 * Runs the headset prompt source against a fake owner and a fake presence and checks the prompt's
 * text and its place. The source asks the owner for the presence and the current step, then asks
 * the presence for position and orientation at that step. The two result codes are set separately,
 * so each failure can be tried alone: a missing orientation still gives a place, a missing
 * position does not.
 */
#include "Av3/Avatar3HeadsetGuiManSource.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"
#include "DataDrivenRow.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return Triple(1, 2, 3); }
    int presencePositionAt(u64 step, Triple* position, double*) override
    {
        askedStep = step;
        // Writes the position only on code 0, so a caller's output that changes on failure was
        // changed by the source.
        if (positionCode == 0)
            *position = Triple(1, 2, 3);
        return positionCode;
    }
    int presenceOrientationAt(u64, FastOri* orientation) override
    {
        *orientation = tilted;
        return orientationCode;
    }
    int positionCode = 0;
    int orientationCode = 0;
    u64 askedStep = 0;
    FastOri tilted = FastOri::identity();
};

struct Owner final : PixAv3HeadsetOwner
{
    PiWobPresence* headsetPresence() override { return presence; }
    u64 headsetStep() override { return step; }
    PiWobPresence* presence = nullptr;
    u64 step = 0;
};

TEST(Avatar3HeadsetGuiManSource, ThePromptReadsTheWordAsItIsNow)
{
    Owner owner;
    Avatar3HeadsetGuiManSource source(&owner);
    // The row is loaded after the source is built, so the word has to be looked up when notifier
    // is called.
    LoadDataDrivenRow(GuiConstantsCommonWordAnswer.handle()->portableId, u"Antworten");
    GuiManNotifierRecord item;
    EXPECT_TRUE(source.notifier(nullptr, &item));
    EXPECT_EQ(NarrowText(item.text.chars()), "Antworten");
    EXPECT_EQ(item.kind, 0);
    EXPECT_EQ(item.range, 5.0);
    EXPECT_EQ(item.style, 1);
    EXPECT_EQ(item.flag, 1);
    EXPECT_EQ(item.secondFlag, 0);
    LoadDataDrivenRow(GuiConstantsCommonWordAnswer.handle()->portableId, u"Repondre");
    EXPECT_TRUE(source.notifier(nullptr, &item));
    EXPECT_EQ(NarrowText(item.text.chars()), "Repondre");

    // The base source has no prompt to give and answers false, even with a record that is already
    // filled.
    Avatar3NotifierSource own;
    EXPECT_FALSE(own.notifier(nullptr, &item));
}

TEST(Avatar3HeadsetGuiManSource, ThePromptStandsAboveTheHead)
{
    Presence presence;
    Owner owner;
    owner.presence = &presence;
    owner.step = 77;
    Avatar3HeadsetGuiManSource source(&owner);
    EXPECT_EQ(source.promptStep(), 77u);
    // The face's position is the prompt's at the avatar's current step.
    const Triple shown = source.notifierPosition();
    // With the identity orientation up is +y, so the prompt is 0.8 above the head: 2 + 0.8 = 2.8.
    EXPECT_NEAR(shown.y(), 2.8, 1e-6);
    EXPECT_EQ(presence.askedStep, 77u);
    Triple at(9, 9, 9);
    ASSERT_EQ(source.promptPosition(5, &at), 0);
    EXPECT_NEAR(at.x(), 1, 1e-9);
    EXPECT_NEAR(at.y(), 2.8, 1e-6);
    EXPECT_NEAR(at.z(), 3, 1e-9);
    // Lying on its side (up along x), the prompt rises along x.
    presence.tilted.setAxisAngle(Triple(0, 0, 1), -90);
    ASSERT_EQ(source.promptPosition(5, &at), 0);
    // Turning by -90 degrees about z takes up from (0, 1, 0) to (1, 0, 0), so x becomes 1 + 0.8 =
    // 1.8 and y stays 2.
    EXPECT_NEAR(at.x(), 1.8, 1e-5);
    EXPECT_NEAR(at.y(), 2, 1e-5);
    // Without an orientation: the position as it is.
    presence.orientationCode = 2;
    ASSERT_EQ(source.promptPosition(5, &at), 0);
    EXPECT_NEAR(at.y(), 2, 1e-9);
    // Without a position: the presence's code, the output left alone.
    presence.positionCode = 4;
    // Set back to a value no earlier call produced, so that a write on the failing path would
    // show.
    at = Triple(9, 9, 9);
    EXPECT_EQ(source.promptPosition(5, &at), 4);
    EXPECT_EQ(at.x(), 9);
}

}  // namespace
