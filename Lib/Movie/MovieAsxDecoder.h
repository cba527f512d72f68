// Fetches a playlist file over its own HTTP/1.0 connection and answers with the media URL of an
// ASX reference or the root of an XML playlist. One request at a time; every request ends in
// exactly one call of the user.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiDnsResolver;
class PiEventQueue;
class PiInetStack;
class PoXmlElement;

// The requester (the movie manager).
class PiMovieAsxUser
{
public:
    virtual void asxReadComplete(const WChar* mediaUrl) = 0;
    // The root belongs to the decoder; it lives for the call.
    virtual void asxXmlComplete(PoXmlElement* root) = 0;
    virtual void asxReadFailed() = 0;

protected:
    ~PiMovieAsxUser() = default;
};

constexpr double MovieAsxTimeoutSeconds = 30;

enum MovieAsxState
{
    MovieAsxIdle = 0,
    MovieAsxResolving = 1,
    MovieAsxConnecting = 2,
    MovieAsxRequestSent = 3,
};

class PoxMovieAsxDecoder
{
public:
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setDnsResolver(PiDnsResolver* resolver) = 0;
    // Times requests out: a request not answered within MovieAsxTimeoutSeconds fails.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setUrl(const WChar* url) = 0;
    virtual void setUser(PiMovieAsxUser* user) = 0;
    // Starts the request for the URL set.
    virtual void resolveUrl() = 0;
    // Ends the request; the user hears asxReadFailed.
    virtual void cancelRequest() = 0;
    virtual int state() = 0;
    virtual const WChar* decoderName() = 0;
    // Host, path and port (host order) of the current request.
    virtual const WChar* host() = 0;
    virtual const WChar* path() = 0;
    virtual int port() = 0;
    // Drops a request in flight without telling the user, then frees the decoder.
    virtual void deleteMe() = 0;

protected:
    ~PoxMovieAsxDecoder() = default;
};

PoxMovieAsxDecoder* NewMovieAsxDecoder();
