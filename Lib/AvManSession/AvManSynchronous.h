// In-process services whose commands are member functions running on fibers: a command may wait
// for other requests, reads typed inputs from the query or the body, and writes XML, text or
// binary output. An empty command answers the service's HTML index of its commands.
//
//     class Greeter : public AvManSynchronousMixInBase {
//         Greeter() : AvManSynchronousMixInBase(u"greeter", u"Says hello", false) {
//             addSyncCommand(u"Says hello", u"hello", &Greeter::hello);
//         }
//         void hello(PixFiber* fiber, PixAvManSyncSession* session);
//     };
//     greeter.configure(scheduler);
//     greeter.registerWithAvMan(avMan);
#pragma once

#include "AvMan/PixAvManSession.h"
#include "FiberApi/PixFiber.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixScheduler;
class PoPrintableTbufChain;
class PoTbufChain;
class PoXmlElement;
class PoxAvMan;
class PoxAvManClientFactory;
class PoxHttpQuery;

// What a command sees of its request.
class PixAvManSyncSession
{
public:
    virtual u64 authDoid() = 0;
    virtual const WChar* command() = 0;
    virtual PoxHttpQuery* httpQuery() = 0;
    virtual u64 peerHostAddr() = 0;
    // The body; the caller owns it.
    virtual PoTbufChain* takeTbufChain() = 0;
    // Typed inputs; false when missing or malformed (the error is posted to the fiber when one
    // is given, else logged).
    virtual bool inputValue(const WChar* name, double* out, PixFiber* fiber) = 0;
    virtual bool inputValue(const WChar* name, u64* out, PixFiber* fiber) = 0;
    virtual bool inputValue(const WChar* name, const WChar** out, PixFiber* fiber) = 0;
    // name null: the body, as UTF-8 XML. The session keeps the document.
    virtual bool inputValue(const WChar* name, PoXmlElement** out, PixFiber* fiber) = 0;
    virtual PoXmlElement* outputXml(int type = AvManResultXml) = 0;
    virtual PoPrintableTbufChain* outputText(int type = AvManResultText) = 0;
    virtual PoTbufChain* outputBinary(u32 size, int type = AvManResultBinary) = 0;
    virtual void clearOutputState() = 0;
    virtual void deleteMe() = 0;
    virtual PixAvManRequester* requester() = 0;

protected:
    ~PixAvManSyncSession() = default;
};

class AvManSyncSessionFactory;

class ZAMTA_NETCLIENT_API AvManSynchronousMixInBase
{
public:
    using Command = void (AvManSynchronousMixInBase::*)(PixFiber* fiber, PixAvManSyncSession* session);

    AvManSynchronousMixInBase(const WChar* serviceName, const WChar* description, bool flag);
    virtual ~AvManSynchronousMixInBase();
    AvManSynchronousMixInBase(const AvManSynchronousMixInBase&) = delete;
    AvManSynchronousMixInBase& operator=(const AvManSynchronousMixInBase&) = delete;

    void configure(PixScheduler* scheduler);
    void setServiceName(const WChar* serviceName, const WChar* description);
    PixScheduler* scheduler();
    PixAvManSessionFactory* sessionFactory();
    // Registers the service with a local service host and passes it the service flag.
    void registerWithAvMan(PoxAvMan* avMan);
    const WChar* serviceName();
    // An empty name adds a section heading of the index page.
    void addSyncCommand2(const WChar* description, const WChar* name, Command command);
    template <class D>
    void addSyncCommand(const WChar* description, const WChar* name, void (D::*command)(PixFiber*, PixAvManSyncSession*))
    {
        addSyncCommand2(description, name, static_cast<Command>(command));
    }
    bool getCommand(const WChar* name, Command* out);
    void printHtmlDispatchCommands(PoPrintableTbufChain* chain);

    virtual void printHtmlDispatch(PoPrintableTbufChain* chain);
    virtual void onCommandError(PixAvManSyncSession* session, int code, const WChar* text);
    virtual void onCommandCancel(PixAvManSyncSession* session);

private:
    AvManSyncSessionFactory* factory_;
};

// The home host of an object, looked up from a fiber through the service "dobhome".
ZAMTA_NETCLIENT_API WaitResult AvManSyncGetObHomeForToid(u64 toid, PixFiber* fiber, PoxAvManClientFactory* factory,
                                                         u64* home);
ZAMTA_NETCLIENT_API WaitResult AvManSyncIsObHomeForToidLocal(u64 toid, PixFiber* fiber,
                                                             PoxAvManClientFactory* factory, PoxAvMan* avMan,
                                                             bool* local, u64* home);
ZAMTA_NETCLIENT_API void CheckBoxOption(PoPrintableTbufChain* chain, const WChar* label, const WChar* name,
                                        bool checked);
