// A fire-and-forget write of up to 24 edprops of one stored object to the object repository
// ("dobRepository" command "setEdprops", as doid 1, at the doid's home). With a reliable request
// maker the write is handed to it once; otherwise the setter sends it itself and retries a failed
// attempt 4 seconds later, six attempts at most. After go the setter owns itself and frees itself
// when it is done.
//
//     PoxEdPropSetter* setter = NewEdPropSetter();
//     setter->setClientFactory(factory);
//     setter->setEventQueue(queue);
//     setter->setDoid(doid);
//     setter->addEdProp(u"objectName", u"S", u"Lamp");
//     setter->go();          // the caller forgets the setter here
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixTaskRequest;
class PoTbufChain;
class PoxAvManClientFactory;
class PoxHttpQuery;

// Makes requests that reach their service even across failures (retried, queued or persisted by
// the maker). It takes the body over and copies what it needs of the query; the caller sets the
// request's requester and starts it.
class PixReliableRequestMaker
{
public:
    virtual PixTaskRequest* newReliableServiceRequest(const WChar* service, const WChar* command, PoTbufChain* body,
                                                      const PoxHttpQuery* query, u64 doid) = 0;

protected:
    ~PixReliableRequestMaker() = default;
};

class PoxEdPropSetter
{
public:
    // Edprops one setter holds; a further add is refused (logged).
    static constexpr u32 MaxEdprops = 24;
    // Attempts of an own write, and the wait after a failed one.
    static constexpr u32 MaxAttempts = 6;
    static constexpr double RetryDelaySeconds = 4.0;

    virtual void setClientFactory(PoxAvManClientFactory* factory) = 0;
    // Where retries are scheduled; the thread's default queue when none is set.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setReliableRequestMaker(PixReliableRequestMaker* maker) = 0;
    virtual void setDoid(u64 doid) = 0;
    // The texts are copied: the path, the type's letter or name, the value as text. False when the
    // setter already holds MaxEdprops.
    virtual bool addEdProp(const WChar* path, const WChar* typeText, const WChar* valueText) = 0;
    virtual void setIgnoreHardErrors(bool ignore) = 0;
    // Sends the write; from here on the setter belongs to itself.
    virtual void go() = 0;
    // Only for a setter that was never started.
    virtual void deleteMe() = 0;

protected:
    ~PoxEdPropSetter() = default;
};

// Null only when allocation fails.
ZAMTA_NETCLIENT_API PoxEdPropSetter* NewEdPropSetter();
