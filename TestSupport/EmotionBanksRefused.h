// The bank side of the emotions strip for doubles that only show or hide it: every bank and
// emotion is refused and nothing was added recently.
#pragma once

#include "GuiMan/GuiManPageFaces.h"

struct EmotionBanksRefused : PixGuiManEmotionsGui
{
    u32 addEmotionsBank(const void*, bool) override { return GuiManEmotionsNone; }
    void removeEmotionsBank(u32) override {}
    u32 addBankEmotion(u32, const WChar*, bool) override { return GuiManEmotionsNone; }
    void setNthBankEmotion(u32, u32, const WChar*) override {}
    void setNthBankEmotionEnabled(u32, u32, bool) override {}
    void setEmotionsBarShown(bool) override {}
    bool emotionsRecentlyAdded() override { return false; }
};
