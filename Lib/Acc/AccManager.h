// The hub of in-world chat: queues the user's chat records (checking the chat privilege), sends
// them through the chat transport on each step and echoes them locally, and dispatches every
// record to the speaker's balloons, avatar and the chat-history window. It owns the avatar
// tracker, the chat-mate grouping and the balloons.
//
//     PoxAccManager* m = NewAccManager();
//     m->setEnvironment(env);
//     m->setMessageTransport(transport->configuration());   // or null: chat stays local
//     m->setRunMode(RunModeOperating);
//     m->setChatSource(pilotAvatar);
//     m->step();                                              // once per client step
#pragma once

#include "Acc/PixAccManager.h"
#include "ZamtaCore/RunMode.h"

class PiWobAvatar;
class PixAccChatBalloonsFactory;
class PixAccChatMates;
class PixAccMessageReceiver;
class PixAccMessageTransportConfiguration;
class PixEnvironment;

constexpr int AccManagerQueueLength = 400;
constexpr int AccManagerMaxAvatars = 200;

class PoxAccManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setFileSystem(void* fileSystem) = 0;
    // The pilot's avatar; the pilot's doid is read from the world's locatar directory.
    virtual void setChatSource(PiWobAvatar* source) = 0;
    virtual void setClientScreen(void* screen) = 0;
    virtual void setMessageTransport(PixAccMessageTransportConfiguration* transport) = 0;
    // Owned from here on.
    virtual void setProfanityFilter(PixAccProfanityFilter* filter) = 0;
    virtual void setChatWindowAllowed(bool allowed) = 0;
    virtual void setChatGroupListener(PixAccChatGroupListener* listener) = 0;
    virtual void step() = 0;
    // The balloons' key face while operating, else null.
    virtual void* keySink() = 0;
    virtual PixAccManager* accManager() = 0;
    virtual PixAccMessageSender* accMessageSender() = 0;
    // The receiving face the transport hands decoded records to.
    virtual PixAccMessageReceiver* accMessageReceiver() = 0;
    // Null before the manager operates.
    virtual PixAccChatMates* chatMates() = 0;
    // Queues a record made by the caller (taken), after the same privilege check as the sender's
    // records: the way recipient-list records reach the channel.
    virtual void queueAccMessage(AccMessage* message) = 0;
};

PoxAccManager* NewAccManager();

// The maker of chat balloons for every chat manager made afterwards (null: none).
void SetAccChatBalloonsFactory(PixAccChatBalloonsFactory* factory);
