// The emotions strip's banks, as the GUI manager offers them (published with
// SetGuiManEmotionsGui): an owner fills a bank with named emotions and their chat variants.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// No bank or no emotion entry.
constexpr u32 GuiManEmotionsNone = 0xffff;

class PixGuiManEmotionsGui
{
public:
    // The strip's window exists and shows.
    virtual bool emotionsBarExpanded() = 0;
    // Lays the bar out again (the message bar's height changed).
    virtual void layOut() = 0;
    // Whether the bar opens by itself when a bank asks for it.
    virtual bool emotionsAutoLaunch() = 0;
    virtual void setEmotionsAutoLaunch(bool autoLaunch) = 0;
    // A bank of emotions for owner (freed when the owner's domain ends); with launch the bank asks
    // for the strip. GuiManEmotionsNone when all five banks are in use.
    virtual u32 addEmotionsBank(const void* owner, bool launch) = 0;
    virtual void removeEmotionsBank(u32 bank) = 0;
    // An emotion entry of the bank; GuiManEmotionsNone when the bank or all 25 entries are full.
    virtual u32 addBankEmotion(u32 bank, const WChar* title, bool isDefault) = 0;
    // Variant n (below 20) of an entry; the variants end at the first empty text.
    virtual void setNthBankEmotion(u32 entry, u32 n, const WChar* text) = 0;
    virtual void setNthBankEmotionEnabled(u32 entry, u32 n, bool enabled) = 0;
    // The user's own choice.
    virtual void setEmotionsBarShown(bool shown) = 0;
    // True shortly after an emotion was added.
    virtual bool emotionsRecentlyAdded() = 0;

protected:
    ~PixGuiManEmotionsGui() = default;
};
