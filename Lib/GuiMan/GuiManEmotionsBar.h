// The emotions bar: a strip of emotion buttons just above the main menu bar, shown by a page
// ("EmotionsBar") fed with the emotions other parts offer in up to five banks of up to five
// emotions (25 in all). It serves them as the versioned XML service "emotionBarData", decides
// when the strip shows, passes the page's GUI commands and chat text on, sends the voice key
// settings and the pilot's voice state to the page and keeps the user's "emotionsBarAutoLaunch" setting. Published as
// PixGuiManEmotionsGui.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManEmotionsGui;
class PixGuiManMainMenu;
class PixGuiManPageMaker;

constexpr int GuiManEmotionsBanks = 5;
constexpr int GuiManEmotionsPerBank = 5;
constexpr int GuiManEmotionsEntries = 25;
constexpr int GuiManEmotionsVariants = 20;
// Seconds the strip and its data wait after a bank's owner went.
constexpr double GuiManEmotionsRefreshDelay = 1.0;
// Seconds an added emotion counts as recently added.
constexpr double GuiManEmotionsRecentSeconds = 2.0;

class GuiManEmotionsBar : public RunModeMixIn
{
public:
    virtual PixGuiManEmotionsGui* guiManEmotionsGui() = 0;
    // Publishes the face (SetGuiManEmotionsGui).
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setMainMenu(PixGuiManMainMenu* menu) = 0;
    // Makes the strip's window.
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    // A new pilot empties every bank and loads that user's settings.
    virtual void setPilotDoid(u64 doid) = 0;
    // Every frame.
    virtual void step() = 0;
};

// Frozen until set Operating.
GuiManEmotionsBar* NewGuiManEmotionsBar();
