/*
 * Takes the emotions GUI through one whole life: made frozen, given its environment, set
 * operating, queried through the interface it publishes, frozen again and deleted. Setters run
 * before the getters, so the answers after them show that nothing was kept.
 */
#include "ImLocalWorld/ImEmotionsGui.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(ImEmotionsGui, IsPublishedAndAnswersEveryQueryWithNothing)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    ImEmotionsGui* bar = NewImEmotionsGui();
    EXPECT_EQ(bar->runMode(), RunModeFrozen);
    bar->setEnvironment(env);
    bar->setRunMode(RunModeOperating);
    PixGuiManEmotionsGui* found = GetGuiManEmotionsGui(env);
    ASSERT_EQ(found, bar->emotionsGui());
    found->setEmotionsAutoLaunch(true);
    found->layOut();
    EXPECT_FALSE(found->emotionsBarExpanded());
    EXPECT_FALSE(found->emotionsAutoLaunch());
    // The id handed back is GuiManEmotionsNone, and the test passes it on to addBankEmotion and
    // removeEmotionsBank, which must accept it.
    const u32 bank = found->addEmotionsBank(bar, true);
    EXPECT_EQ(bank, GuiManEmotionsNone);
    EXPECT_EQ(found->addBankEmotion(bank, u"Happy", true), GuiManEmotionsNone);
    found->setNthBankEmotion(0, 0, u"smile");
    found->setNthBankEmotionEnabled(0, 0, true);
    found->setEmotionsBarShown(true);
    found->removeEmotionsBank(bank);
    EXPECT_FALSE(found->emotionsRecentlyAdded());
    EXPECT_FALSE(found->emotionsBarExpanded());
    bar->setRunMode(RunModeFrozen);
    bar->deleteMe();
    // Releasing leaves the publication as it was.
    EXPECT_NE(GetGuiManEmotionsGui(env), nullptr);
    // Cleared by hand, since the publication outlives the bar.
    SetGuiManEmotionsGui(env, nullptr);
    henv->deleteMe();
}

}  // namespace
