// The emotions bar of a messenger conversation: the messenger has none, so this one answers every
// call with nothing, and components that look the bar up in the environment work unchanged.
#pragma once

#include "GuiMan/GuiManPageFaces.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;

class ImEmotionsGui final : public RunModeMixIn, public PixGuiManEmotionsGui
{
public:
    PixGuiManEmotionsGui* emotionsGui() { return this; }
    // Stores the environment and publishes the bar in it (releasing does not take it out).
    void setEnvironment(PixEnvironment* environment);
    PixEnvironment* environment() const { return environment_; }

    // PixGuiManEmotionsGui
    bool emotionsBarExpanded() override { return false; }
    void layOut() override {}
    bool emotionsAutoLaunch() override { return false; }
    void setEmotionsAutoLaunch(bool) override {}
    // No banks: every bank and entry asked for is none, and what is given for them is dropped.
    u32 addEmotionsBank(const void*, bool) override { return GuiManEmotionsNone; }
    void removeEmotionsBank(u32) override {}
    u32 addBankEmotion(u32, const WChar*, bool) override { return GuiManEmotionsNone; }
    void setNthBankEmotion(u32, u32, const WChar*) override {}
    void setNthBankEmotionEnabled(u32, u32, bool) override {}
    void setEmotionsBarShown(bool) override {}
    bool emotionsRecentlyAdded() override { return false; }

private:
    PixEnvironment* environment_ = nullptr;
};

// A new bar, Frozen.
ImEmotionsGui* NewImEmotionsGui();
