// The message bar: system messages shown along the bottom of the 3-D view by a page
// ("MessageBar") that fetches them as XML through the versioned XML service "messageBarData" and
// sends back the user's answers, which reach whoever posted the message and every listener.
#pragma once

#include "AppApi/PixGuiManMessageManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixGuiManMenuBar;
class PixGuiManPageMaker;
class PiTimeClock;

// The name of a system-message type on the message bar ("Info", "PermDeny", ..., "???").
const WChar* TypeFromMessageType(u32 type);

// Seconds within which the same immediate text is shown once.
constexpr double GuiManMessageDuplicateSeconds = 3.0;
constexpr int GuiManMessageTextLength = 256;

class GuiManMessageManager : public RunModeMixIn
{
public:
    // Publishes the manager (SetGuiManMessageManager) and looks up the client preferences.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Registers the bar listener with the bar.
    virtual void setMainMenuBar(PixGuiManMenuBar* bar) = 0;
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // Once per frame.
    virtual void step() = 0;
    virtual PixGuiManMessageManager* messageManager() = 0;
};

// Frozen until set Operating.
GuiManMessageManager* NewGuiManMessageManager();
