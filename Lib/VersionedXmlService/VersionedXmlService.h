// Versioned XML documents served to local pages ("VersionedXmlSvc"): a provider registers a
// command (optionally for one doid) and announces new data; a request that already holds the
// current version ("LastVer") waits until the next one. Versioned answers are cached until the
// next change.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Env/EnvAccessors.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;
class PoXmlDocument;
class PoxAvMan;
class PoxHttpQuery;
class VersionedXmlCommand;
class VersionedXmlOpenRequest;
class PixVersionedXmlServiceMan;

// The owner of a document: asked for the data of one request; answers, at once or later, with
// onRequestedXmlDataReady or onRequestedXmlDataUnavailable for that request.
class PixVersionedXmlUser
{
public:
    virtual void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                                VersionedXmlOpenRequest* request, u64 doid, PoxHttpQuery* query) = 0;

protected:
    ~PixVersionedXmlUser() = default;
};

class PixVersionedXmlServiceMan
{
public:
    // The same name and doid again only replaces the provider.
    virtual VersionedXmlCommand* registerCommand(PixVersionedXmlUser* provider, bool versioned,
                                                 const StringId& command, u64 doid) = 0;
    virtual void unregisterCommand(VersionedXmlCommand* command) = 0;
    virtual void onNewXmlDataAvailable(VersionedXmlCommand* command) = 0;
    // The provider keeps the document (null: no content).
    virtual void onRequestedXmlDataReady(VersionedXmlOpenRequest* request, PoXmlDocument* document) = 0;
    virtual void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest* request) = 0;

protected:
    ~PixVersionedXmlServiceMan() = default;
};

// Published and found with SetVersionedXmlServiceMan/GetVersionedXmlServiceMan (Env/EnvAccessors.h).

class VersionedXmlServiceFactory final : public RunModeMixIn,
                                         public PixAvManSessionFactory,
                                         public PixVersionedXmlServiceMan
{
public:
    // Seconds a request waits at most.
    static constexpr double RequestTimeout = 3000000.0;

    VersionedXmlServiceFactory() = default;
    ~VersionedXmlServiceFactory() override;

    // PixAvManSessionFactory.
    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Versioned Xml Service"; }
    // Registers "VersionedXmlSvc" open to every caller, not state-changing, and (unless
    // connections are kept) with connection mode 2. A null host does nothing.
    void registerWithAvMan(PoxAvMan* host);

    // PixVersionedXmlServiceMan.
    VersionedXmlCommand* registerCommand(PixVersionedXmlUser* provider, bool versioned, const StringId& command,
                                         u64 doid) override;
    void unregisterCommand(VersionedXmlCommand* command) override;
    void onNewXmlDataAvailable(VersionedXmlCommand* command) override;
    void onRequestedXmlDataReady(VersionedXmlOpenRequest* request, PoXmlDocument* document) override;
    void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest* request) override;

    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    void setKeepConnections(bool keep) { keepConnections_ = keep; }
    void setAuthenticationRequired(bool required) { authRequired_ = required; }

    // For the sessions and the requests.
    PiEventQueue* eventQueue() const { return queue_; }
    bool authenticationRequired() const { return authRequired_; }
    VersionedXmlOpenRequest* addSessionRequest(class VersionedXmlServiceSession* session, bool hasLastVer, int lastVer,
                                               u64 doid);
    void startRequestIfReady(VersionedXmlOpenRequest* request);
    void answerRequest(VersionedXmlOpenRequest* request, PoTbufChain* chain);
    void cancelSessionRequest(VersionedXmlOpenRequest* request);
    VersionedXmlCommand* firstCommand() const { return commands_; }
    static int commandVersion(const VersionedXmlCommand* command);
    // The version after one more announcement: wraps past the largest int, and skips 0.
    static int NextVersion(int version);

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    VersionedXmlCommand* commands_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    bool keepConnections_ = false;
    bool authRequired_ = false;
};
