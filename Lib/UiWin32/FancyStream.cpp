/*
 * Carries one local request from start() to the bind status and serves the answer through read().
 * The requester calls back with an answer or a failure; notify() stores the bytes, takes a
 * reference and reports progress, data and stop in that order. That reference is dropped later by
 * a queued event, scheduled when reading reaches the end, on abort or on failure.
 */
#include "UiWin32/FancyStream.h"

#include "LogApi/Log.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"UiWin32");

FancyStream::FancyStream(const FancyMonikerUrl& url, PiFancyRequester* requester, PiFancyBindStatus* status,
                         PiEventQueue* queue)
    : url_(url), requester_(requester), status_(status), queue_(queue)
{
}

FancyStream::~FancyStream()
{
    // The requester and the queue hold plain pointers to this stream, so both must forget it
    // before it goes.
    if (pending_ && requester_ != nullptr)
        requester_->cancelRequest(this);
    if (releaseEvent_ != EventIdNull)
        queue_->removeEvent(releaseEvent_);
}

FancyStream* FancyStream::start(const FancyMonikerUrl& url, PiFancyRequester* requester, PiFancyBindStatus* status,
                                PiEventQueue* queue)
{
    if (url.kind != FancyMonikerUrl::Kind::Service && url.kind != FancyMonikerUrl::Kind::Resource)
        return nullptr;
    auto* stream = new FancyStream(url, requester, status, queue);
    // Set before the request, so that an answer given inside startRequest() can clear it.
    stream->pending_ = true;
    if (requester == nullptr || !requester->startRequest(url, stream)) {
        ZLOG(sLog, 3, u"FancyMoniker: There was no AvManClientFactory to make the request!");
        // Cleared first, or the destructor would cancel a request that never started.
        stream->pending_ = false;
        stream->release();
        return nullptr;
    }
    return stream;
}

void FancyStream::release()
{
    if (--references_ == 0)
        delete this;
}

void FancyStream::onServiceAnswer(const std::string& text)
{
    pending_ = false;
    std::string data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
    data += text;
    // The NUL is part of the data and its length: "<a/>" gives 39 + 4 + 1 = 44 bytes.
    data.push_back('\0');
    ZLOG(sLog, 5, u"url:%s data:%a\n", url_.path.c_str(), text.c_str());
    notify(data);
}

void FancyStream::onResourceAnswer(const std::string& bytes)
{
    pending_ = false;
    notify(bytes);
}

void FancyStream::notify(const std::string& data)
{
    data_ = data;
    position_ = 0;
    const bool resource = url_.kind == FancyMonikerUrl::Kind::Resource;
    const u32 length = static_cast<u32>(data_.size());
    // Keeps the stream alive through the calls below, even if the status lets go of it, and until
    // the reader has reached the end or aborted.
    addRef();
    notificationReference_ = true;
    status_->onProgress(0, 0, StatusConnecting, u"127.0.0.1");
    status_->onProgress(0, 0, StatusSendingRequest, nullptr);
    status_->onProgress(length, length, StatusMimeTypeAvailable,
                        resource ? u"application/octet-stream" : u"text/xml");
    status_->onDataAvailable(FirstDataNotification | LastDataNotification | DataFullyAvailable, length,
                             resource ? FormatResource : FormatText, this);
    status_->onStopBinding(SOk, u"");
}

void FancyStream::onFailure()
{
    pending_ = false;
    ZLOG(sLog, 4, u"FancyStream: the request for %s failed\n", url_.path.c_str());
    addRef();
    notificationReference_ = true;
    status_->onStopBinding(DownloadFailure, u"");
    // No data was announced for a reader to finish, so the release is scheduled here.
    scheduleRelease();
}

u32 FancyStream::read(u8* buffer, u32 count, u32* done)
{
    if (position_ < data_.size()) {
        // With 10 bytes and a count of 4, calls give 4, 4 and 2 with SOk; only the next one
        // returns SFalse and frees the data.
        const size_t n = std::min<size_t>(count, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        *done = static_cast<u32>(n);
        ZLOG(sLog, 4, u"FancyStream::Read() read %d bytes\n", static_cast<int>(n));
        return SOk;
    }
    ZLOG(sLog, 4, u"FancyStream::Read() read 0 bytes, returning S_FALSE\n");
    *done = 0;
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
    scheduleRelease();
    return SFalse;
}

u32 FancyStream::abort()
{
    ZLOG(sLog, 4, u"Stream %x is aborted\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    scheduleRelease();
    return SOk;
}

void FancyStream::scheduleRelease()
{
    // At most one release event is queued, however often the end is read or abort() is called.
    if (releaseEvent_ == EventIdNull)
        releaseEvent_ = queue_->addEventWithDelay(this, ReleaseDelay);
}

void FancyStream::onEvent(unsigned)
{
    // Both fields are reset before release(), which may delete the stream; nothing may touch
    // members after it. An event that finds no notification reference drops nothing.
    releaseEvent_ = EventIdNull;
    if (notificationReference_) {
        notificationReference_ = false;
        release();
    }
}

Name FancyStream::name()
{
    return Name(u"FancyStream");
}
