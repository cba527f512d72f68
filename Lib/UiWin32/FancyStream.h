// The answer to a Flash movie's request for one of the client's own URLs (FancyMonikerUrl), handed
// to the player as a stream: the request goes to a named service or to the resources; when its
// answer comes, the player hears of it (connecting, sending, MIME type, all data available, stop),
// reads it, and 0.1 s after the end (or an abort) the stream drops the reference it took for the
// notification. A request that fails ends the binding with a failure code and the same release.
//
//     FancyStream* s = FancyStream::start(url, requester, status, queue);  // null: not started
//     ... requester calls s->onServiceAnswer(bytes) or s->onResourceAnswer(bytes) or s->onFailure()
//     ... the player reads with s->read(...) until S_FALSE, then s->release()
#pragma once

#include "EventApi/PiEventQueue.h"
#include "UiWin32/FancyMonikerUrl.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class FancyStream;

// The player's bind status callback.
class PiFancyBindStatus
{
public:
    virtual void onProgress(u32 progress, u32 progressMax, u32 statusCode, const WChar* text) = 0;
    // format: the clipboard format of the data (1 text, 0xC100 resource bytes).
    virtual void onDataAvailable(u32 flags, u32 size, u32 format, FancyStream* stream) = 0;
    virtual void onStopBinding(u32 result, const WChar* text) = 0;

protected:
    ~PiFancyBindStatus() = default;
};

// Sends the request a local URL names; the answer comes back through the stream.
class PiFancyRequester
{
public:
    // False when no request can be made.
    virtual bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) = 0;
    virtual void cancelRequest(FancyStream* stream) = 0;

protected:
    ~PiFancyRequester() = default;
};

class FancyStream final : public PiEventHandler
{
public:
    // Result codes and notification numbers the player understands.
    static constexpr u32 SOk = 0;
    static constexpr u32 SFalse = 1;
    static constexpr u32 EFail = 0x80004005u;
    static constexpr u32 DownloadFailure = 0x800C0008u;
    static constexpr u32 StatusConnecting = 2;
    static constexpr u32 StatusSendingRequest = 11;
    static constexpr u32 StatusMimeTypeAvailable = 13;
    static constexpr u32 FirstDataNotification = 1;
    static constexpr u32 LastDataNotification = 4;
    static constexpr u32 DataFullyAvailable = 8;
    static constexpr u32 FormatText = 1;
    static constexpr u32 FormatResource = 0xC100;
    static constexpr double ReleaseDelay = 0.1;

    // A stream for a local URL (service or resource) with its request started, holding one
    // reference for the caller; null (with a log line) when the request cannot start.
    static FancyStream* start(const FancyMonikerUrl& url, PiFancyRequester* requester, PiFancyBindStatus* status,
                              PiEventQueue* queue);

    void addRef() { ++references_; }
    void release();

    // The answer: a service's text (UTF-8) or a resource's bytes.
    void onServiceAnswer(const std::string& text);
    void onResourceAnswer(const std::string& bytes);
    // The request failed: the binding stops with a failure code.
    void onFailure();

    // Copies up to count bytes; S_OK while data remains, S_FALSE at the end.
    u32 read(u8* buffer, u32 count, u32* done);
    u32 abort();

    bool releasePending() const { return releaseEvent_ != EventIdNull; }
    int references() const { return references_; }

    // PiEventHandler: the deferred release.
    void onEvent(unsigned id) override;
    Name name() override;

private:
    FancyStream(const FancyMonikerUrl& url, PiFancyRequester* requester, PiFancyBindStatus* status,
                PiEventQueue* queue);
    ~FancyStream();
    void notify(const std::string& data);
    void scheduleRelease();

    FancyMonikerUrl url_;
    PiFancyRequester* requester_;
    PiFancyBindStatus* status_;
    PiEventQueue* queue_;
    bool pending_ = false;
    std::string data_;
    size_t position_ = 0;
    unsigned releaseEvent_ = EventIdNull;
    bool notificationReference_ = false;
    int references_ = 1;
};
