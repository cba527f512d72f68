// The chat manager's faces: the settings face (AccManagerEnvName), the sender of the user's chat
// (AccMessageSenderEnvName), and the faces of its optional collaborators: the chat-history window,
// the chat-group listener, the speakers' chat-author faces and the profanity filter.
#pragma once

#include "AccCommon/PoxAccEmotionParser.h"
#include "AccMessage/AccMessage.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixAccAvatarTracker;
class PixEnvironment;

class PixAccManager
{
public:
    // Enabled clears hidden-by-user and sets the minimum group size; disabled never shows.
    virtual void setChatWindowEnabled(bool enabled, int minPeople) = 0;
    // -1 when the window never shows by itself or the user hid it.
    virtual int chatWindowMinPeople() = 0;
    virtual void setProfanityFilterEnabled(bool enabled) = 0;
    virtual bool profanityFilterEnabled() = 0;
    virtual void setPilotTextColor(u32 rgb) = 0;
    virtual u32 pilotTextColor() = 0;
    virtual PixAccAvatarTracker* accAvatarTracker() = 0;

protected:
    ~PixAccManager() = default;
};

// Hears each finished line of the pilot.
class PixAccMessageListener
{
public:
    virtual void onAccMessageLine(u64 pilotDoid, const WChar* line) = 0;

protected:
    ~PixAccMessageListener() = default;
};

class PixAccMessageSender
{
public:
    virtual void addMessageListener(PixAccMessageListener* listener) = 0;
    virtual void removeMessageListener(PixAccMessageListener* listener) = 0;
    virtual void sendText(const WChar* text, AccMessageTrigger trigger) = 0;
    virtual void sendBackspace() = 0;
    virtual void sendNewline(const WChar* line, u8 balloonId, bool nextMessage) = 0;
    virtual void sendGesture(u8 gesture, bool flag, u64 target) = 0;
    virtual void sendEmotionTarget(u64 target) = 0;
    virtual void sendBalloonReference(u64 doid, u8 balloonId) = 0;
    virtual void sendChatDisplay(AccChatDisplayAttribute attribute) = 0;

protected:
    ~PixAccMessageSender() = default;
};

// The face of a speaking avatar's object (found through the doid map).
class PixAccInterestedChatAuthor
{
public:
    virtual void accChatText(const WChar* text) = 0;
    virtual void accGesture(u8 gesture, bool flag, u64 target) = 0;
    virtual void accEmotionTarget(u64 target) = 0;
    // The avatar's emotion parser; null when it has none.
    virtual PixAccEmotionParser* accEmotionParser() { return nullptr; }
    // Plays a smiley's emotion: the entry (its emotion name and parameters), the parser's flag,
    // whether the smiley is not shown as plain text, the emotion's target and the word.
    virtual void accTriggerEmotion(const AccEmoticonNode& entry, bool flag, bool notPlainText, u64 target,
                                   const WChar* word)
    {
        (void)entry, (void)flag, (void)notPlainText, (void)target, (void)word;
    }

protected:
    ~PixAccInterestedChatAuthor() = default;
};

// Told of chat in the pilot's surroundings (the messenger's 3-D chat uses it).
class PixAccChatGroupListener
{
public:
    // Text the balloons did not show.
    virtual void onAccChatText(u64 doid, const WChar* text) = 0;
    // A finished line of a member of the pilot's chat group.
    virtual void onAccChatLine(u64 doid, const WChar* line) = 0;
    virtual void onAccNameColourChanged(u64 doid, u32 rgb) = 0;
    virtual void onAccJoined(u64 doid) = 0;
    virtual void onAccLeft(u64 doid) = 0;

protected:
    ~PixAccChatGroupListener() = default;
};

// The chat-history window's user: what the window asks of the chat manager.
class PixAccChatWindowUser
{
public:
    virtual void sendMessage(const WChar* text) = 0;
    virtual u32 colourFor(u64 doid) = 0;
    virtual void invite(u64 doid) = 0;
    virtual void remove(u64 doid) = 0;
    virtual void requestClose() = 0;
    virtual void memberAdded(u64 doid) = 0;
    virtual void memberRemoved(u64 doid) = 0;
    virtual void focusGained() = 0;
    virtual void focusLost() = 0;

protected:
    ~PixAccChatWindowUser() = default;
};

// The conversation window in its chat-history use.
class PixAccChatWindow
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setGroupId(u64 id) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setUser(PixAccChatWindowUser* user) = 0;
    virtual void setPartner(u64 doid) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() = 0;
    virtual void setMode(int mode) = 0;
    virtual void setWindowName(const WChar* name) = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void addMember(u64 doid) = 0;
    virtual void removeMember(u64 doid) = 0;
    virtual void addMessage(u64 author, const WChar* line) = 0;
    virtual void partnerColourChanged(u64 doid, u32 rgb) = 0;
    virtual void step() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixAccChatWindow() = default;
};

class PixAccChatWindowFactory
{
public:
    virtual PixAccChatWindow* newAccChatWindow() = 0;

protected:
    ~PixAccChatWindowFactory() = default;
};

// The manager's profanity filter instance; the manager releases it when it stops.
class PixAccProfanityFilter
{
public:
    virtual void deleteMe() = 0;
    // The masked copy of the text, or false (out untouched) when nothing was masked.
    virtual bool filterText(const std::u16string& text, std::u16string* out)
    {
        (void)text, (void)out;
        return false;
    }

protected:
    ~PixAccProfanityFilter() = default;
};

constexpr int AccChatWindowModeHistory = 3;
constexpr u64 AccChatWindowSystemPartner = 1;

inline constexpr const WChar* AccChatWindowFactoryEnvName = u"accChatWindowFactory";
