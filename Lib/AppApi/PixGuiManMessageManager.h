// The message bar's face for those who post system messages and hear the user's answers
// (published with SetGuiManMessageManager).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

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
