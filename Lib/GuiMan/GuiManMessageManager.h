// The message bar: system messages shown along the bottom of the 3-D view by a page
// ("MessageBar") that fetches them as XML through the versioned XML service "messageBarData" and
// sends back the user's answers, which reach whoever posted the message and every listener.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixGuiManMenuBar;
class PixGuiManPageMaker;
class PiTimeClock;

class PixGuiManMessageUser
{
public:
    virtual void onMessageShown(u64 id) = 0;
    virtual void onMessageResponse(u64 id, int button) = 0;
    virtual void onMessageTimedOut(u64 id) = 0;

protected:
    ~PixGuiManMessageUser() = default;
};

class PixGuiManMessageListener
{
public:
    virtual void onMessage(u64 id, u32 type, const WChar* text, const WChar* const* buttonTexts, int buttonCount,
                           double timeout) = 0;
    virtual void onMessageResponse(u64 id, int button) = 0;
    virtual void onMessageCancelled(u64 id) = 0;
    virtual void onMessageTimedOut(u64 id) = 0;

protected:
    ~PixGuiManMessageListener() = default;
};

struct GuiManMessageListenerNode;

class PixGuiManMessageManager
{
public:
    virtual u64 showMessage(u32 type, const WChar* text) = 0;
    // Returns the message's id. Buttons are ignored for types 1, 11 and 13, which get Ok.
    virtual u64 showMessage(u32 type, const WChar* text, const WChar* const* buttonTexts, int buttonCount,
                            double timeout, PixGuiManMessageUser* user) = 0;
    // Id 0 does nothing.
    virtual void cancelMessage(u64 id) = 0;
    // False when the message was pending (its user and the listeners were told).
    virtual bool respondToMessage(u64 id, int button) = 0;
    virtual void addAutoAccepted(u32 type) = 0;
    virtual void setMessageBarVisible(bool visible) = 0;
    virtual bool messageBarVisible() = 0;
    virtual GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener* listener) = 0;
    virtual void removeMessageListener(GuiManMessageListenerNode* node) = 0;

protected:
    ~PixGuiManMessageManager() = default;
};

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
