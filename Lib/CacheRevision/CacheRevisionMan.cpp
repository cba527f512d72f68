/*
 * Brings a file cache up to date with a server's list of changed paths. The start step reads the
 * last stored serial, requestUpdates sends it, and the answer fills a queue that nextInvalidation
 * works off one path at a time before writeSerial stores the new number. Control moves through
 * callbacks: the end of a read, request or invalidation starts the next step, and one shared
 * handle serves the file operation in progress. The setters belong before start, which uses the
 * file system at once. A failed request comes back to requestUpdates through a timed event.
 */
#include "CacheRevision/CacheRevisionMan.h"
#include "CacheRevision/CacheRevisionSerial.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TxmlSources/PoXmlElement.h"

#include <deque>
#include <utility>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");

using Text = std::u16string;

constexpr double RetryInterval = 5.0;
constexpr const WChar* SerialFileName = u"/serial.txt";

class CacheRevisionMan final : public PoxCacheRevisionMan,
                               public PixAvManClientXmlUser,
                               public PiTfsFileUser,
                               public PiEventHandler
{
public:
    // The event, the request and the file each have this object as their callback target, so what
    // is still pending must be withdrawn before the object goes. The matching field is null when
    // nothing is pending.
    ~CacheRevisionMan()
    {
        if (retryEvent_ != EventIdNull && queue_)
            queue_->removeEvent(retryEvent_);
        if (request_)
            request_->cancelRequest();
        releaseFile();
    }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void setCachingFileSystem(PixTfsCacheControl* cache, const WChar* root) override
    {
        cache_ = cache;
        cacheRoot_ = root ? root : u"";
    }
    void setSerialFileSystem(PiTfsFileSystem* fs) override { serialFs_ = fs; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    // The flag is read when an answer arrives, so call this before start; invalidations that are
    // already queued carry on regardless.
    void disableInvalidate() override { disabled_ = true; }
    u64 serial() override { return serial_; }
    void deleteMe() override { delete this; }

    void start() override
    {
        // Without a file system there is no stored serial to wait for, so the request goes out
        // with serial_ as it stands, 0 on a new object.
        if (!serialFs_)
            return requestUpdates();
        step_ = Step::ReadSerial;
        file_ = serialFs_->newFile(__FILE__, __LINE__);
        file_->setFileUser(this);
        file_->setName(SerialFileName);
        file_->setAuthDoid(1);
        file_->setCacheTimeout(TfsCacheTimeoutDoNotCache);
        file_->newReadRequest(TfsReadModeAtomic)->startRequest();
    }

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        request_ = nullptr;
        ZLOG(sLog, 3, u"CacheRevisionMan: Failed to get updates from CacheRevisionService: %s\n", text ? text : u"");
        // Nothing has changed serial_, so the retry repeats the same question. Without an event
        // queue there is no further attempt.
        if (queue_)
            retryEvent_ = queue_->addEventWithDelay(this, RetryInterval);
    }

    // PiEventHandler: the retry.
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is cleared before the new request; a failure reported
        // during that call can then store a new id without having it wiped.
        retryEvent_ = EventIdNull;
        requestUpdates();
    }
    Name name() override { return Name(u"CacheRevisionMan"); }

    // PiTfsFileUser: the serial file, then each invalidation.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // The bytes are copied out first because the chain is deleted on the next line.
        const std::string bytes = HttpChainBytes(data);
        TbufChainDelete(data, TBUF_HERE);
        u64 serial = 0;
        if (!CacheRevisionParseSerial(bytes, &serial)) {
            ZLOG(sLog, 4, u"CacheRevisionMan: Failed to Read file cache serial number\n");
            // An unreadable serial is no reason to stop: with 0 the server is asked as if nothing
            // had been applied yet.
            serial = 0;
        }
        serial_ = serial;
        releaseFile();
        requestUpdates();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        ZLOG(sLog, 4, u"CacheRevisionMan: Failed to Read file cache serial number\n");
        serial_ = 0;
        releaseFile();
        requestUpdates();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override
    {
        ZLOG(sLog, 6, u"CacheRevisionMan: Wrote serial to cache\n");
        releaseFile();
    }
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 3, u"CacheRevisionMan: Couldn't write serial to cache:%s\n", details ? details : u"");
        releaseFile();
    }
    void onCacheInvalidateComplete(PiTfsFile*) override
    {
        ZLOG(sLog, 6, u"CacheRevisionMan: done Invalidate file\n");
        releaseFile();
        nextInvalidation();
    }
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override
    {
        ZLOG(sLog, 3, u"CacheRevisionMan: error Invalidating file %s\n", current_.c_str());
        // The handle must be released before the next step, which overwrites file_. A failed path
        // does not hold up the others; the queue continues and the serial is written at its end.
        releaseFile();
        nextInvalidation();
    }

private:
    enum class Step
    {
        Idle,
        ReadSerial,
        Invalidate,
        WriteSerial,
    };
    void releaseFile()
    {
        // The field is emptied before the release call, so code reached from that call finds null
        // and cannot release the same handle twice.
        if (file_)
            std::exchange(file_, nullptr)->releaseTfsFile();
    }
    void requestUpdates();
    void nextInvalidation();
    void writeSerial();

    PoxAvManClientFactory* clients_ = nullptr;
    PixTfsCacheControl* cache_ = nullptr;
    Text cacheRoot_;
    PiTfsFileSystem* serialFs_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    bool disabled_ = false;
    u64 serial_ = 0;
    // Serial of the answer being worked through. It becomes serial_ once its paths are done, or at
    // once when invalidation is disabled.
    u64 answerSerial_ = 0;
    Step step_ = Step::Idle;
    // Used in turn for reading the serial, for each invalidation and for writing, so it must be
    // released before the next one is assigned.
    PiTfsFile* file_ = nullptr;
    PixRequest* request_ = nullptr;
    unsigned retryEvent_ = EventIdNull;
    std::deque<Text> paths_;
    Text current_;
};

void CacheRevisionMan::requestUpdates()
{
    step_ = Step::Idle;
    if (!clients_)
        return;
    PixAvManClient* client = clients_->newAvManClient(__FILE__, __LINE__);
    client->setService(u"cacherevisionservice");
    client->setCommand(u"getcacheupdates");
    const std::string number = std::to_string(serial_);
    client->httpQuery()->setValue(u"serial", Text(number.begin(), number.end()).c_str(), true);
    client->setXmlUser(this);
    // The pointer is stored before the request starts, so that a callback arriving during
    // startRequest clears it for good instead of being overwritten afterwards.
    request_ = client->avManClientRequest();
    request_->startRequest();
}

void CacheRevisionMan::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    request_ = nullptr;
    answerSerial_ = 0;
    paths_.clear();
    // The serial anywhere in the answer; the paths are the root's own children, in order.
    std::vector<const PoXmlElement*> walk;
    if (root)
        walk.push_back(root);
    bool found = false;
    while (!walk.empty() && !found) {
        const PoXmlElement* e = walk.back();
        walk.pop_back();
        if (e->tag() && Text(e->tag()) == u"serial") {
            const PiXmlValue* v = e->value();
            answerSerial_ = v ? v->uint64Value() : 0;
            found = true;
            break;
        }
        // Children are pushed last to first, so they are popped in document order and the first
        // serial element in the document wins. For children A, B the stack holds B, A and A is
        // visited next.
        for (u32 i = e->numChildren(); i > 0; --i)
            walk.push_back(e->nthChild(i - 1));
    }
    ZLOG(sLog, 6, u"CacheRevisionMan: got serial = %lld from server\n", static_cast<long long>(answerSerial_));
    for (u32 i = 0; root && i < root->numChildren(); ++i) {
        const PoXmlElement* e = root->nthChild(i);
        if (!e->tag() || Text(e->tag()) != u"path")
            continue;
        const PiXmlValue* v = e->value();
        const WChar* text = v ? v->stringValue() : nullptr;
        const Text path = text ? text : u"";
        if (path.empty()) {
            ZLOG(sLog, 4, u"CacheRevisionMan: weird got blank path from server\n");
            continue;
        }
        ZLOG(sLog, 6, u"CacheRevisionMan: got path = %s from server. Invalidating file.\n", path.c_str());
        // A refused path is skipped on its own; the remaining paths of the answer are still
        // queued.
        if (!CacheRevisionPathBelowRoot(path)) {
            ZLOG(sLog, 3, u"CacheRevisionMan: refusing path %s, it is not below the cache root\n", path.c_str());
            continue;
        }
        paths_.push_back(path);
    }
    // The new serial is kept in memory but not written, so the file still holds the old number at
    // the next start.
    if (disabled_) {
        paths_.clear();
        serial_ = answerSerial_;
        return;
    }
    step_ = Step::Invalidate;
    nextInvalidation();
}

void CacheRevisionMan::nextInvalidation()
{
    // Reached when the queue is used up, and also when no cache was set, in which case the
    // remaining paths are dropped.
    if (paths_.empty() || !cache_) {
        paths_.clear();
        return writeSerial();
    }
    current_ = paths_.front();
    paths_.pop_front();
    file_ = cache_->invalidateCachedFile((cacheRoot_ + current_).c_str(), this);
    // A null handle is taken to mean that no callback will follow, so the next path is started
    // from here; otherwise the completion or error callback does it.
    if (!file_)
        nextInvalidation();
}

void CacheRevisionMan::writeSerial()
{
    // The serial moves on only after the queue has been worked off. If the program ends halfway,
    // the file still has the old serial and the next start asks for the same paths again.
    serial_ = answerSerial_;
    step_ = Step::WriteSerial;
    if (!serialFs_)
        return;
    // Only the low 32 bits are written.
    const std::string text = std::to_string(static_cast<u32>(serial_)) + "\n";
    file_ = serialFs_->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(SerialFileName);
    file_->setAuthDoid(1);
    file_->newWriteRequest(TfsWriteModeTruncateAndReplace, HttpChainFromBytes(text.data(), text.size()))
        ->startRequest();
}

} // namespace

PoxCacheRevisionMan* NewCacheRevisionMan()
{
    return new CacheRevisionMan();
}

void ConfigureCacheRevisionManForRole(PoxCacheRevisionMan* man, bool isUserHost)
{
    // A null manager and a user host both pass through unchanged.
    if (man == nullptr || isUserHost)
        return;
    ZLOG(sLog, 3, u"It seems that this is a local server, not a uhost. Setting disable invalidate to true for "
                  u"cacheRevisionMan.\n");
    man->disableInvalidate();
}
