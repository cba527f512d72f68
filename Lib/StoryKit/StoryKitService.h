// The story-kit service of the world's hosts ("StoryKitService"): it turns data-warehouse facts
// about avatars into story events for the live stories whose participants they concern, forwards
// facts to the home hosts of stories that live elsewhere, keeps the story-event type table, and
// offers commands to post events, read a story's status and reload a story. Published in the
// environment as the story-event source. Only hosts make it; the client program never does.
//
//     PoxStoryKitService* s = NewStoryKitService();
//     s->setAvManClientFactory(clients); s->setEnvironment(env); s->setEventQueue(queue);
//     s->setTrustedHosts(filter); s->setFactSender(facts); s->setScheduler(fibers);
//     s->setStaticDataSource(source, u"StoryEventTypes"); s->loadStaticData();
//     avMan->setAvManSessionFactory(u"StoryKitService", s->sessionFactory());
//     factMan->addFactHandler(u"StoryKitService", s->factSink());
#pragma once

#include "StoryKit/StoryKit.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAvManSessionFactory;
class PixEnvironment;
class PixFactSender;
class PixFactSink;
class PixScheduler;
class PixXmlSource;
class PoxAvManClientFactory;
class PoxPobDirectory;

// Which senders of facts are the world's own hosts.
class PixStoryKitTrustedHosts
{
public:
    virtual bool isTrustedHost(u32 inetAddress) = 0;

protected:
    ~PixStoryKitTrustedHosts() = default;
};

// Longest fact text kept (longer text is cut).
constexpr u32 StoryFactMaxText = 511;

class ZAMTA_NETCLIENT_API PoxStoryKitService
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Publishes the service as the story-event source and takes the pob directory and the group
    // manager of the environment.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setTrustedHosts(PixStoryKitTrustedHosts* trusted) = 0;
    virtual void setFactSender(PixFactSender* sender) = 0;
    // The directory whose pobs Reboot removes and loads again.
    virtual void setRebootPobDirectory(PoxPobDirectory* directory) = 0;
    virtual void setScheduler(PixScheduler* scheduler) = 0;
    // The source of the story-event type rows and the name of their document.
    virtual void setStaticDataSource(PixXmlSource* source, const WChar* name) = 0;
    virtual void loadStaticData() = 0;
    virtual PixAvManSessionFactory* sessionFactory() = 0;
    virtual PixFactSink* factSink() = 0;
    virtual PixStoryEventSource* storyEventSource() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxStoryKitService() = default;
};

ZAMTA_NETCLIENT_API PoxStoryKitService* NewStoryKitService();
