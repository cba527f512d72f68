#include "RemoteTfs/PoxHttpTfsFileSystem.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"HttpTfs");

constexpr int UrlMax = TfsNameMaxLength;
constexpr int BatchSize = 20;

enum Command
{
    CommandNone = 1,
    CommandStat = 2,
    CommandList = 3,
    CommandMkdir = 4,
    CommandRmdir = 5,
    CommandUnlink = 6,
    CommandTmpfile = 7,
};

const WChar* CommandKey(int code)
{
    switch (code) {
    case CommandStat: return u"tfsstat";
    case CommandList: return u"tfslist";
    case CommandMkdir: return u"tfsmkdir";
    case CommandRmdir: return u"tfsrmdir";
    case CommandUnlink: return u"tfsunlink";
    case CommandTmpfile: return u"tfstmpfile";
    default: return nullptr;
    }
}

class HttpFs;

enum Kind
{
    KindNone = 0,
    KindRead = 1,
    KindReplace = 2,
    KindAppend = 3,
};

class HttpTfsFile final : public PiTfsFile,
                          public PixRequest,
                          public PixHttpClientUser,
                          private FidTerminationWatch::Context
{
public:
    explicit HttpTfsFile(HttpFs* fs) : fs_(fs) { userWatch_.setContext(this); }

    void setFileUser(PiTfsFileUser* user) override
    {
        FidInnerScope scope(this);
        user_ = user;
        userWatch_.watch(user);
    }
    void setName(const WChar* name) override
    {
        FidInnerScope scope(this);
        name_ = name ? name : u"";
    }
    const WChar* fileName() override { return name_.c_str(); }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
    {
        kind_ = KindRead;
        readMode_ = mode;
        offset_ = offset;
        length_ = length;
        return this;
    }
    PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
    {
        FidInnerScope scope(this);
        kind_ = mode == TfsWriteModeAppend ? KindAppend : KindReplace;
        writeMode_ = mode;
        TbufChainDelete(data_, TBUF_HERE);
        data_ = data;
        return this;
    }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    void releaseTfsFile() override
    {
        FidInnerScope scope(this);
        cancelRequest();
        user_ = nullptr;
        userWatch_.watch(nullptr);
        unref();
    }

    void startRequest() override;
    void cancelRequest() override
    {
        FidInnerScope scope(this);
        inProgress_ = false;
        if (client_) {
            PixHttpClient* client = client_;
            PixRequest* request = clientRequest_;
            client_ = nullptr;
            clientRequest_ = nullptr;
            if (request)
                request->cancelRequest();
            else
                client->deleteMe();
        }
        TbufChainDelete(data_, TBUF_HERE);
        data_ = nullptr;
    }

    void onHttpClientUserResult(PixRequest* request, PoTbufChain* body, u32 remaining) override;
    void onHttpClientUserError(PixRequest* request, int type, const WChar* text) override;

private:
    ~HttpTfsFile() { TbufChainDelete(data_, TBUF_HERE); }
    void onWatchedFidTerminated() override { user_ = nullptr; }
    void unref()
    {
        if (--refs_ > 0)
            return;
        refs_ = -1000;
        cancelRequest();
        userWatch_.watch(nullptr);
        delete this;
    }
    // The client has ended its request; it frees itself.
    void dropClient()
    {
        client_ = nullptr;
        clientRequest_ = nullptr;
    }
    template <class F>
    void callUser(F&& f)
    {
        if (PiTfsFileUser* u = user_)
            FidGuardedCall(u, [&] { f(u); });
    }
    // The part of data (starting at at) that falls in the asked range; *where gets its offset.
    PoTbufChain* clip(PoTbufChain* data, u32 at, u32* where);

    HttpFs* fs_;
    PiTfsFileUser* user_ = nullptr;
    FidTerminationWatch userWatch_;
    std::u16string name_;
    u64 authDoid_ = 0;
    int kind_ = KindNone;
    TfsReadMode readMode_ = TfsReadModeNull;
    u32 offset_ = 0;
    u32 length_ = TfsReadLengthInfinity;
    TfsWriteMode writeMode_ = TfsWriteModeNull;
    PoTbufChain* data_ = nullptr;
    PixHttpClient* client_ = nullptr;
    PixRequest* clientRequest_ = nullptr;
    bool inProgress_ = false;
    u32 total_ = 0;
    int refs_ = 1;
};

class HttpTfsDirRequest final : public PixTfsStatRequest,
                                public PixTfsDirListRequest,
                                public PixTfsDirOpRequest,
                                public PixRequest,
                                public PiTfsFileUser,
                                public PiEventHandler,
                                private FidTerminationWatch::Context
{
public:
    HttpTfsDirRequest(HttpFs* fs, int code) : fs_(fs), code_(code) { userWatch_.setContext(this); }

    void setName(const WChar* name) override
    {
        path_.clear();
        for (const WChar* p = name; p && *p && *p != u'?' && path_.size() < UrlMax; ++p)
            path_ += *p;
    }
    void setUser(PixTfsDirUser* user) override
    {
        FidInnerScope scope(this);
        user_ = user;
        userWatch_.watch(user);
    }
    void setStatFiles(bool stat) override { statFiles_ = stat; }
    void setNewName(const WChar*) override {}
    void setTimes(u32, u32) override {}
    void setOpType(TfsDirOpType type) override
    {
        switch (type) {
        case TfsDirOpTypeMkdir: code_ = CommandMkdir; break;
        case TfsDirOpTypeRmdir: code_ = CommandRmdir; break;
        case TfsDirOpTypeUnlink: code_ = CommandUnlink; break;
        case TfsDirOpTypeTmpfile: code_ = CommandTmpfile; break;
        default: break;
        }
    }
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    PixRequest* request() override { return this; }

    void startRequest() override;
    void cancelRequest() override
    {
        FidInnerScope scope(this);
        if (event_ != EventIdNull && queue_) {
            queue_->removeEvent(event_);
            event_ = EventIdNull;
        }
        user_ = nullptr;
        userWatch_.watch(nullptr);
        finished_ = true;
        unref();
    }

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // The unsupported operation's report.
    void onEvent(unsigned) override
    {
        FidInnerScope scope(this);
        event_ = EventIdNull;
        WChar text[64];
        SnprintfU(text, 64, u"op %d failed: not supported", code_);
        finish([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, text); });
    }
    Name name() override { return Name(u"HttpTfsDirRequest"); }

private:
    ~HttpTfsDirRequest() { releaseFile(); }
    void onWatchedFidTerminated() override { user_ = nullptr; }
    void releaseFile()
    {
        if (file_) {
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
    }
    // Drops count references at once: the request may be gone after the call.
    void unref(int count = 1)
    {
        refs_ -= count;
        if (refs_ > 0)
            return;
        refs_ = -1000;
        userWatch_.watch(nullptr);
        delete this;
    }
    template <class F>
    void callUser(F&& f)
    {
        if (PixTfsDirUser* u = user_)
            FidGuardedCall(u, [&] { f(u); });
    }
    // The final callback, then the request's own reference goes, with the held references a
    // caller hands over.
    template <class F>
    void finish(F&& f, int held = 0)
    {
        if (finished_) {
            if (held > 0)
                unref(held);
            return;
        }
        finished_ = true;
        ++refs_;
        callUser(f);
        unref(2 + held);
    }
    void parseAnswer(PoXmlElement* root);
    void parseListing(PoXmlElement* root);

    HttpFs* fs_;
    int code_;
    PixTfsDirUser* user_ = nullptr;
    FidTerminationWatch userWatch_;
    std::u16string path_;
    bool statFiles_ = false;
    u64 authDoid_ = 0;
    PiTfsFile* file_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
    bool finished_ = false;
    TfsDirectoryEntry entries_[BatchSize];
    int refs_ = 1;
};

class HttpFs final : public PoxHttpTfsFileSystem, public PiTfsFileSystem
{
public:
    PiTfsFileSystem* tfsFileSystem() override { return this; }
    void setHttpClientFactory(PixHttpClientFactory* factory) override { factory_ = factory; }

    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiTfsFile* newFile(const char*, int) override
    {
        FidInnerScope scope(this);
        return new HttpTfsFile(this);
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override
    {
        FidInnerScope scope(this);
        return new HttpTfsDirRequest(this, CommandStat);
    }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override
    {
        FidInnerScope scope(this);
        return new HttpTfsDirRequest(this, CommandList);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override
    {
        FidInnerScope scope(this);
        return new HttpTfsDirRequest(this, CommandNone);
    }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override
    {
        ZLOG(sLog, 3, u"HttpTfsFileSystem::removeFile - not implemented.");
        return false;
    }
    TfsResult mkdir(const WChar*) override { return TfsResultHardError; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return nullptr; }

    PiEventQueue* queue() { return queue_ ? queue_ : DefaultEventQueue(); }

    PixHttpClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
};

void HttpTfsFile::startRequest()
{
    FidInnerScope scope(this);
    if (kind_ == KindNone || inProgress_)
        return;
    PixHttpClient* client = fs_->factory_ ? fs_->factory_->newHttpClient() : nullptr;
    if (!client) {
        const bool write = kind_ != KindRead;
        ++refs_;
        callUser([&](PiTfsFileUser* u) {
            if (write)
                u->onWriteError(this, 0, TfsResultHardError, u"no HTTP client");
            else
                u->onReadError(this, 0, TfsResultHardError, u"no HTTP client");
        });
        unref();
        return;
    }
    total_ = 0;
    client_ = client;
    client->setHttpClientUser(this);
    client->setUrl(name_.c_str(), false);
    client->setAuthDoid(authDoid_);
    client->setContinuousMode(kind_ == KindRead && readMode_ == TfsReadModeContinuous);
    client->setDribbleMode(kind_ == KindRead && readMode_ == TfsReadModeDribble);
    PoTbufChain* body = data_;
    data_ = nullptr;
    client->setTbufChain(body);
    client->setMethod(kind_);
    clientRequest_ = client->httpClientRequest();
    inProgress_ = true;
    ++refs_;
    if (clientRequest_)
        clientRequest_->startRequest();
    unref();
}

PoTbufChain* HttpTfsFile::clip(PoTbufChain* data, u32 at, u32* where)
{
    *where = at;
    if (offset_ == 0 && length_ == TfsReadLengthInfinity)
        return data;
    const u64 begin = offset_;
    const u64 end = length_ == TfsReadLengthInfinity ? ~u64(0) : begin + length_;
    const u64 dataEnd = u64(at) + TbufChainLength(data);
    if (dataEnd <= begin || at >= end) {
        TbufChainDelete(data, TBUF_HERE);
        *where = static_cast<u32>(begin > at ? begin : at);
        return nullptr;
    }
    if (begin > at) {
        data = data->deleteBytesAtFront(static_cast<u32>(begin - at), TBUF_HERE);
        at = static_cast<u32>(begin);
    }
    if (data && end < dataEnd)
        data->setChainLength(static_cast<u32>(end - at), TBUF_HERE);
    *where = at;
    return data;
}

void HttpTfsFile::onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining)
{
    FidInnerScope scope(this);
    const bool atomic = readMode_ == TfsReadModeAtomic || readMode_ == TfsReadModeNull;
    if (kind_ != KindRead || atomic)
        inProgress_ = false;
    ++refs_;
    if (kind_ != KindRead) {
        TbufChainDelete(body, TBUF_HERE);
        dropClient();
        callUser([&](PiTfsFileUser* u) { u->onWriteComplete(this); });
        unref();
        return;
    }
    if (body && body->chainLength() == 0) {
        body->deleteMe(TBUF_HERE);
        body = nullptr;
    }
    const u32 before = total_;
    total_ += TbufChainLength(body);
    if (body || atomic) {
        u32 where = before;
        if (atomic) {
            body = clip(body, before, &where);
            dropClient();  // the client ends by itself after an atomic answer
        }
        bool dropped = false;
        PiTfsFileUser* u = user_;
        if (u) {
            FidGuardedCall(u, [&] { u->onReadComplete(this, where, body); });
            dropped = user_ == nullptr;
        } else {
            TbufChainDelete(body, TBUF_HERE);
        }
        if (atomic || dropped) {
            unref();
            return;
        }
    }
    if (readMode_ == TfsReadModeContinuous || (readMode_ == TfsReadModeDribble && remaining == 0)) {
        if (remaining == 0)
            inProgress_ = false;
        callUser([&](PiTfsFileUser* u) { u->onEndOfFile(this); });
    }
    unref();
}

void HttpTfsFile::onHttpClientUserError(PixRequest*, int type, const WChar* text)
{
    FidInnerScope scope(this);
    const TfsResult result = type == HttpClientErrorRequest ? TfsResultHardError : TfsResultSoftError;
    inProgress_ = false;
    ++refs_;
    dropClient();
    const std::u16string details = text ? text : u"";
    if (kind_ == KindRead)
        callUser([&](PiTfsFileUser* u) { u->onReadError(this, total_, result, details.c_str()); });
    else
        callUser([&](PiTfsFileUser* u) { u->onWriteError(this, total_, result, details.c_str()); });
    unref();
}

void HttpTfsDirRequest::startRequest()
{
    FidInnerScope scope(this);
    const WChar* key = CommandKey(code_);
    if (!key) {
        // No command for this operation: the user hears so through the queue.
        queue_ = fs_->queue();
        if (queue_ && event_ == EventIdNull && !finished_)
            event_ = queue_->addEventWithDelay(this, 0.0);
        return;
    }
    PoxHttpQuery query;
    query.setValue(key, code_ == CommandList && statFiles_ ? u"1" : u"", false);
    const WChar* text = query.queryString();
    std::u16string url = path_;
    if (text && *text) {
        url += u'?';
        url += text;
    }
    if (url.size() > UrlMax)
        url.resize(UrlMax);
    PiTfsFile* file = fs_->tfsFileSystem()->newFile(__FILE__, __LINE__);
    file_ = file;
    file->setFileUser(this);
    file->setName(url.c_str());
    file->setAuthDoid(authDoid_);
    ++refs_;
    if (PixRequest* r = file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity))
        r->startRequest();
    unref();
}

void HttpTfsDirRequest::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    FidInnerScope scope(this);
    ++refs_;
    releaseFile();
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoTbufChain* text = data ? ConvertUtf8ToUcs2(data) : nullptr;
    PoXmlElement* root = nullptr;
    if (text && doc->readFromTbufChain(text))
        root = doc->rootElement();
    parseAnswer(root);
    doc->release();
    unref();
}

void HttpTfsDirRequest::parseAnswer(PoXmlElement* root)
{
    if (code_ == CommandStat) {
        u64 size = 0, isDir = 0, isReg = 0, mtime = 0;
        if (root && root->searchTreeForNumericValue(u"size", &size, -1) &&
            root->searchTreeForNumericValue(u"isdir", &isDir, -1) &&
            root->searchTreeForNumericValue(u"isregfile", &isReg, -1) &&
            root->searchTreeForNumericValue(u"modificationTime", &mtime, -1)) {
            TfsStatBuf stat{};
            stat.size = static_cast<u32>(size);
            stat.isDir = isDir != 0;
            stat.isRegFile = isReg != 0;
            stat.modificationTime = static_cast<u32>(mtime);
            finish([&](PixTfsDirUser* u) { u->onTfsStatComplete(this, stat); });
        } else {
            finish([&](PixTfsDirUser* u) {
                u->onTfsStatError(this, TfsStatErrorCodeUnknown, u"stat failed: bad response from file server");
            });
        }
        return;
    }
    if (code_ == CommandList) {
        parseListing(root);
        return;
    }
    const WChar* name = root ? root->searchTreeForStringValue(u"file", -1) : nullptr;
    if (name) {
        const std::u16string copy = name;
        finish([&](PixTfsDirUser* u) { u->onTfsDirOpComplete(this, copy.c_str()); });
    } else {
        finish([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, u"op failed: bad response from file server"); });
    }
}

void HttpTfsDirRequest::parseListing(PoXmlElement* root)
{
    const WChar* details = nullptr;
    u32 count = 0;
    // Hands a batch over; false when the user's call ended the request.
    auto flush = [&]() {
        if (count == 0)
            return true;
        const u32 n = count;
        count = 0;
        ++refs_;
        callUser([&](PixTfsDirUser* u) { u->onTfsDirListPartial(this, entries_, n); });
        const bool alive = !finished_;
        unref();
        return alive;
    };
    if (!root)
        details = u"could not find directory info in the response";
    for (PoXmlElement* p = root ? root->firstChild() : nullptr; p; p = p->nextSibling()) {
        const WChar* tag = p->tag();
        if (!tag || std::char_traits<char16_t>::compare(tag, u"p", 2) != 0)
            continue;
        TfsDirectoryEntry& e = entries_[count];
        std::memset(&e, 0, sizeof e);
        u64 size = 0, isDir = 0, isReg = 0, mtime = 0;
        if (p->searchTreeForNumericValue(u"size", &size, -1) && p->searchTreeForNumericValue(u"isdir", &isDir, -1) &&
            p->searchTreeForNumericValue(u"isregfile", &isReg, -1) &&
            p->searchTreeForNumericValue(u"modificationTime", &mtime, -1)) {
            e.stat.size = static_cast<u32>(size);
            e.stat.isDir = isDir != 0;
            e.stat.isRegFile = isReg != 0;
            e.stat.modificationTime = static_cast<u32>(mtime);
            e.hasStat = 1;
        }
        const WChar* file = p->searchTreeForStringValue(u"file", -1);
        if (!file) {
            details = u"could not find directory info in the response";
            if (!flush())
                return;
            continue;
        }
        size_t n = 0;
        for (; file[n] && n < TfsNameMaxLength; ++n)
            e.name[n] = file[n];
        e.name[n] = 0;
        if (++count == BatchSize && !flush())
            return;
    }
    if (!flush())
        return;
    if (details) {
        const WChar* text = details;
        finish([&](PixTfsDirUser* u) { u->onTfsDirListError(this, text); });
    } else {
        finish([&](PixTfsDirUser* u) { u->onTfsDirListPartial(this, entries_, 0); });
    }
}

void HttpTfsDirRequest::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    FidInnerScope scope(this);
    ++refs_;
    releaseFile();
    WChar text[512];
    const WChar* d = details ? details : u"";
    if (code_ == CommandStat) {
        SnprintfU(text, 512, u"stat failed: %s", d);
        finish([&](PixTfsDirUser* u) { u->onTfsStatError(this, TfsStatErrorCodeUnknown, text); }, 1);
    } else if (code_ == CommandList) {
        SnprintfU(text, 512, u"list failed: %s", d);
        finish([&](PixTfsDirUser* u) { u->onTfsDirListError(this, text); }, 1);
    } else {
        SnprintfU(text, 512, u"op %d failed: %s", code_, d);
        finish([&](PixTfsDirUser* u) { u->onTfsDirOpError(this, text); }, 1);
    }
}

}  // namespace

PoxHttpTfsFileSystem* NewHttpTfsFileSystem()
{
    FidSystemScope system;
    return new HttpFs;
}
