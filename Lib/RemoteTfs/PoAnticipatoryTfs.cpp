/*
 * Runs a small state machine that crawls nested XML lists into a queue of paths and then warms the
 * cache with them one by one. onEvent() acts on state_: it waits for a doid, starts the crawl, and
 * later adds up idle time until processNextFile() may stat the front entry. A successful stat
 * drops that entry, a failed one leads to cacheNextFile(), and fileDone() drops it once the fetch
 * has answered. One stat or fetch is open at a time, and its callback, not a tick, moves the work
 * on and schedules the next tick.
 */
#include "RemoteTfs/PoAnticipatoryTfs.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/StringId.h"

#include <deque>
#include <string>

namespace {

LogFacilityHandle sLog(u"AnticipatoryTfs");

constexpr double TickInterval = 0.1;
// Depth of the stack of open lists. The first list sits at index 0, so the deepest one is at index
// 31 and its own includes are refused.
constexpr int MaxDocuments = 32;
// Lists read in one crawl at most: lists that include others more than once would otherwise be
// read without end (two includes of itself: 2^31 reads).
constexpr int MaxListReads = 256;
// A queue length of 9 still counts as idle; at 10 the idle time starts again from zero.
constexpr int BusyQueueLength = 10;
// Idle seconds to gather before a file is taken, about fifty ticks of 0.1 each.
constexpr float IdleNeeded = 5.0f;
// Longer listed paths are cut: an entry of 200 units keeps its first 192.
constexpr size_t PathMax = 192;
const WChar* const ListPath = u"/resources/config/atfs.xml";

// state() hands these numbers out as plain ints, so they have to agree with the ones listed in the
// header.
enum State
{
    Finished = 0,
    WaitingForDoid = 1,
    ReadingLists = 2,
    Idle = 3,
    Statting = 4,
    Fetching = 5,
};

class Anticipatory final : public PoAnticipatoryTfs,
                           public PiEventHandler,
                           public PixTfsDirUser,
                           public PiTfsFileUser,
                           public PiXmlDocumentUser
{
public:
    // Stops whatever could still call back into this object. stat_ and file_ are set only while
    // their request is open, since the callbacks clear them, so a finished request is not
    // cancelled or released again here.
    ~Anticipatory()
    {
        cancelTick();
        while (top_ >= 0)
            pop();
        if (stat_)
            stat_->request()->cancelRequest();
        if (file_)
            file_->releaseTfsFile();
    }

    void setAvManFactory(PoxAvManClientFactory* factory) override { avMan_ = factory; }
    void setStatFileSystem(PiTfsFileSystem* fs) override { statFs_ = fs; }
    void setCacheFileSystem(PiTfsFileSystem* fs) override { cacheFs_ = fs; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    // The setters come first: without an event queue schedule() adds nothing, and a start without
    // a doid would then end after this one call.
    void start() override { onEvent(0); }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    // May be set after start(); while the state is WaitingForDoid the next tick sees the value and
    // goes on to the lists.
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void deleteMe() override { delete this; }
    int state() const override { return state_; }
    float idleSeconds() const override { return idle_; }
    int listedFiles() const override { return static_cast<int>(list_.size()); }

    void onEvent(unsigned) override;
    Name name() override { return Name(u"AnticipatoryTfs"); }

    // Lists.
    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar* text) override;
    void onParseError(const WChar* text, u32 line) override;

    // Stat of a listed file.
    void onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat) override;
    void onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode code, const WChar* details) override;
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}

    // Fetch of a listed file.
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile* file) override;
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    // One open list. `next` points into the tree of `document`, so it is usable only until pop()
    // releases that document; it holds the child at which the crawl resumes after an include.
    struct Document
    {
        PoXmlDocument* document = nullptr;
        PoXmlElement* next = nullptr;
        bool parsed = false;
        std::u16string path;
    };
    struct Listed
    {
        bool statStarted = false;
        bool fetchStarted = false;
        std::u16string path;
    };

    // Keeps at most one tick pending: a second call before the tick fires does nothing, so
    // callbacks may call it freely.
    void schedule()
    {
        if (queue_ && tick_ == EventIdNull)
            tick_ = queue_->addEventWithDelay(this, TickInterval);
    }
    void cancelTick()
    {
        if (queue_ && tick_ != EventIdNull)
            queue_->removeEvent(tick_);
        tick_ = EventIdNull;
    }
    void readList(const WChar* path);
    // Needs top_ >= 0. The slot is reset as well as released, so no stale document pointer can
    // match a late onParseComplete() when the slot is used again.
    void pop()
    {
        Document& d = stack_[top_];
        if (d.document)
            d.document->release();
        d = Document();
        --top_;
    }
    void crawl();
    void processNextFile();
    void cacheNextFile();
    void fileDone();
    // The environment's value is cast without a check, so whatever is published under this name
    // has to be a PixTfsDownloadStatus pointer. Null means no environment or no such variable.
    PixTfsDownloadStatus* status()
    {
        return env_ ? static_cast<PixTfsDownloadStatus*>(env_->variable(StringId(DownloadManagerCtrlEnvName)))
                    : nullptr;
    }

    PoxAvManClientFactory* avMan_ = nullptr;
    PiTfsFileSystem* statFs_ = nullptr;
    PiTfsFileSystem* cacheFs_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* env_ = nullptr;
    u64 authDoid_ = 0;
    unsigned tick_ = EventIdNull;
    Document stack_[MaxDocuments];
    // Index of the list now being read or crawled; -1 when none is open.
    int top_ = -1;
    // Counts reads over the whole crawl. pop() does not lower it, so it limits lists that include
    // each other side by side, which the stack depth alone would not.
    int listsRead_ = 0;
    // Inside crawl: lists answered at once continue its loop instead of calling it again.
    bool crawling_ = false;
    std::deque<Listed> list_;
    bool listLoaded_ = false;
    int state_ = WaitingForDoid;
    float idle_ = 0.0f;
    PixTfsStatRequest* stat_ = nullptr;
    PiTfsFile* file_ = nullptr;
    bool missingStatusLogged_ = false;
};

void Anticipatory::onEvent(unsigned)
{
    // This event has fired, so its id is forgotten first; otherwise schedule() would take it for a
    // pending tick and add none.
    tick_ = EventIdNull;
    switch (state_) {
    case WaitingForDoid:
        if (authDoid_ == 0) {
            schedule();
            return;
        }
        state_ = ReadingLists;
        ZLOG(sLog, 6, u"ATFS: Got Doid %llu - Loading XML file...\n", static_cast<unsigned long long>(authDoid_));
        readList(ListPath);
        return;
    case ReadingLists: crawl(); return;
    case Statting:
    case Fetching: schedule(); return;
    default: break;
    }
    PixTfsDownloadStatus* s = status();
    if (!s) {
        // Without the queue's figures nothing can tell that the queue is idle.
        if (!missingStatusLogged_) {
            missingStatusLogged_ = true;
            ZLOG(sLog, 3, u"AnticipatoryTfs: no download status in the environment, prefetching stays idle\n");
        }
        schedule();
        return;
    }
    // Each quiet tick adds 0.1 and a single busy one throws the whole sum away, so the idle time
    // has to be unbroken.
    if (s->queueLength() < BusyQueueLength)
        idle_ += 0.1f;
    else
        idle_ = 0.0f;
    // idle_ is not reset when a file is taken. After the first wait of about 5 s, further files
    // follow at one tick's distance until the queue reaches BusyQueueLength.
    if (idle_ >= IdleNeeded) {
        processNextFile();
        return;
    }
    schedule();
}

void Anticipatory::readList(const WChar* path)
{
    ZLOG(sLog, 6, u"AnticipatoryTfs::readXmlFile: Reading: %s\n", path);
    ++listsRead_;
    ++top_;
    Document& d = stack_[top_];
    d = Document();
    d.path = path;
    d.document = NewXmlDocument(__FILE__, __LINE__);
    d.document->setXmlDocumentUser(this);
    d.document->setAuthDoid(authDoid_);
    PoXmlDocument* doc = d.document;
    // The answer may come inside this call, so the stack entry is filled in completely before it.
    if (PixRequest* r = doc->newFileReadRequest(cacheFs_, path))
        r->startRequest();
}

void Anticipatory::onParseComplete(PoXmlDocument* document, PoXmlElement* root)
{
    // Accepts only the first answer of the list on top; a repeated one would set `next` back to
    // the first child and list the files twice.
    if (top_ < 0 || stack_[top_].document != document || stack_[top_].parsed)
        return;
    stack_[top_].parsed = true;
    stack_[top_].next = root ? root->firstChild() : nullptr;
    crawl();
}

void Anticipatory::onXmlDocumentReadError(const WChar* text)
{
    ZLOG(sLog, 4, u"AnticipatoryTfs::onXmlDocumentReadError: XML Read Error - '%s'\n", text ? text : u"");
    // An unreadable list costs only itself: crawl() goes on at the parent's next child. If it was
    // the first list, the stack is now empty and crawl() finishes with no files.
    if (top_ >= 0)
        pop();
    crawl();
}

void Anticipatory::onParseError(const WChar* text, u32 line)
{
    if (top_ < 0)
        return;
    ZLOG(sLog, 4, u"AnticipatoryTfs::onParseError: XML Parse Error - %s '%s'(%d)\n", stack_[top_].path.c_str(),
         text ? text : u"", static_cast<int>(line));
    pop();
    crawl();
}

// Walks the stack depth first without recursion. It returns when the top list is not parsed yet,
// and the parse or error callback calls it again; once the stack is empty the machine turns Idle
// and ticks resume.
void Anticipatory::crawl()
{
    if (state_ != ReadingLists || crawling_)
        return;
    crawling_ = true;
    while (top_ >= 0) {
        if (!stack_[top_].parsed) {
            crawling_ = false;
            return;  // its reader drives on
        }
        bool included = false;
        while (PoXmlElement* child = stack_[top_].next) {
            // Moved on before the child is examined, so that coming back from an include continues
            // with the next sibling and does not follow the same include again.
            stack_[top_].next = child->nextSibling();
            if (const WChar* include = child->searchTreeForStringValue(u"include", -1)) {
                if (top_ < MaxDocuments - 1 && listsRead_ < MaxListReads) {
                    ZLOG(sLog, 6, u"AnticipatoryTfs::parseXmlFile: Include XML File: %s\n", include);
                    const std::u16string path = include;
                    // A list answered at once is crawled by this loop: its read either left it
                    // parsed on the top, or dropped it.
                    readList(path.c_str());
                    included = true;
                    // An element whose include is followed is not searched for a file. When a
                    // limit refuses the include, the search below still runs.
                    break;
                }
                if (top_ < MaxDocuments - 1)
                    ZLOG(sLog, 4, u"AnticipatoryTfs::parseXmlFile: Error - more than %d lists read, ignoring: '%s'\n",
                         MaxListReads, include);
                else
                    ZLOG(sLog, 4,
                         u"AnticipatoryTfs::parseXmlFile: Error - Too Many Nested Includes!  Ignorning: '%s'\n",
                         include);
            }
            if (const WChar* file = child->searchTreeForStringValue(u"file", -1)) {
                ZLOG(sLog, 6, u"AnticipatoryTfs::parseXmlFile: Found File: %s\n", file);
                Listed l;
                l.path = file;
                if (l.path.size() > PathMax)
                    l.path.resize(PathMax);
                list_.push_back(l);
            }
        }
        // No include was followed, so the children ran out: this list is finished and its parent,
        // if there is one, resumes.
        if (!included)
            pop();
    }
    crawling_ = false;
    ZLOG(sLog, 6, u"AnticipatoryTfs::parseXmlFil: XML Crawl Complete!\n");
    state_ = Idle;
    listLoaded_ = true;
    schedule();
}

void Anticipatory::processNextFile()
{
    ZLOG(sLog, 6, u"AnticipatoryTfs::processNextFile");
    if (!listLoaded_) {
        ZLOG(sLog, 4, u"AnticipatoryTfs::processNextFile I was surprised to find atfsListLoaded_ %s!", u"False");
        schedule();
        return;
    }
    if (list_.empty()) {
        ZLOG(sLog, 6, u"AnticipatoryTfs::processNextFile atfsList_ EMPTY. This the last time you will see me!");
        // No tick is scheduled, so the machine comes to rest here.
        state_ = Finished;
        return;
    }
    Listed& first = list_.front();
    stat_ = statFs_->newTfsStatRequest(__FILE__, __LINE__);
    stat_->setName(first.path.c_str());
    stat_->setUser(this);
    first.statStarted = true;
    state_ = Statting;
    ZLOG(sLog, 6, u"AnticipatoryTfs::processNextFile atfsList_.size() %d About to Stat %s",
         static_cast<int>(list_.size()), first.path.c_str());
    // Has to stay last: the answer may come inside this call and may remove the front entry, after
    // which `first` would dangle.
    stat_->request()->startRequest();
}

void Anticipatory::onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf)
{
    stat_ = nullptr;
    if (list_.empty()) {
        ZLOG(sLog, 4, u"AnticipatoryTfs::onTfsStatComplete atfsList_ unexpectedly EMPTY.");
    } else {
        ZLOG(sLog, 6, u"AnticipatoryTfs::onTfsStatComplete atfsList_.size() %d", static_cast<int>(list_.size()));
        // The file was found, so it needs no fetch.
        list_.pop_front();
    }
    state_ = Idle;
    schedule();
}

void Anticipatory::onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode code, const WChar* details)
{
    stat_ = nullptr;
    if (list_.empty()) {
        ZLOG(sLog, 4, u"AnticipatoryTfs::onTfsStatError atfsList_ unexpectedly EMPTY.");
        state_ = Idle;
        schedule();
        return;
    }
    ZLOG(sLog, 6, u"AnticipatoryTfs::onTfsStatError atfsList_.size() %d Result %d Details %s",
         static_cast<int>(list_.size()), static_cast<int>(code), details ? details : u"(Null)");
    // Any stat error counts as "not there"; the code is logged but does not change what happens.
    cacheNextFile();
}

// The caching file system refuses a managed download when the doid is 0, which cannot happen here
// because the lists are not read before one is known. The anticipatory flag makes it answer
// without reading the cached copy back.
void Anticipatory::cacheNextFile()
{
    ZLOG(sLog, 6, u"AnticipatoryTfs::cacheNextFile atfsList_.size() %d", static_cast<int>(list_.size()));
    if (!listLoaded_) {
        ZLOG(sLog, 4, u"AnticipatoryTfs::cacheNextFile I was surprised to find atfsListLoaded_ FALSE!");
        return;
    }
    if (list_.empty()) {
        ZLOG(sLog, 4, u"AnticipatoryTfs::cacheNextFile I was SURPRISED to find atfsList_ EMPTY.");
        return;
    }
    Listed& first = list_.front();
    PiTfsFile* f = cacheFs_->newFile(__FILE__, __LINE__);
    file_ = f;
    f->setFileUser(this);
    f->setName(first.path.c_str());
    f->setCacheTimeout(TfsCacheTimeoutInfinity);
    f->useDownloadManager();
    f->setAnticipatoryFlag();
    f->setAuthDoid(authDoid_);
    first.fetchStarted = true;
    state_ = Fetching;
    // file_ and state_ are set before this call because the answer may arrive inside it and
    // fileDone() uses both.
    if (PixRequest* r = f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity))
        r->startRequest();
}

void Anticipatory::fileDone()
{
    state_ = Idle;
    if (list_.empty()) {
        ZLOG(sLog, 4,
             u"AnticipatoryTfs::checkFileCompletionSanityAndPopFileOffList atfsList_ unexpectedly EMPTY. File %s",
             file_ ? file_->fileName() : u"");
    } else {
        ZLOG(sLog, 6, u"AnticipatoryTfs::checkFileCompletionSanityAndPopFileOffList - '%s'\n",
             list_.front().path.c_str());
        list_.pop_front();
    }
    if (PiTfsFile* f = file_) {
        // Cleared before the release, so that a callback made during the release no longer matches
        // file_ and cannot drop a second entry.
        file_ = nullptr;
        f->releaseTfsFile();
    }
    schedule();
}

void Anticipatory::onReadComplete(PiTfsFile* file, u32, PoTbufChain* data)
{
    // The data belongs to this method, so it is freed before the check below; an answer for some
    // other file then leaks nothing. The bytes are not used, as having the file in the cache is
    // the whole result.
    TbufChainDelete(data, TBUF_HERE);
    if (file != file_)
        return;
    ZLOG(sLog, 6, u"AnticipatoryTfs::onReadComplete - '%s'\n", file->fileName());
    fileDone();
}

void Anticipatory::onReadError(PiTfsFile* file, u32, TfsResult result, const WChar* details)
{
    if (file != file_)
        return;
    ZLOG(sLog, 4, u"AnticipatoryTfs::onReadError: onReadError - '%s', Result %d, Details %s\n", file->fileName(),
         static_cast<int>(result), details ? details : u"(Null)");
    fileDone();
}

void Anticipatory::onEndOfFile(PiTfsFile* file)
{
    if (file != file_)
        return;
    ZLOG(sLog, 6, u"ATFS: onEndOfFile - '%s'\n", file->fileName());
    file_ = nullptr;
    file->releaseTfsFile();
}

}  // namespace

// The caller owns the result and ends it with deleteMe(), as the interface's destructor is
// protected.
PoAnticipatoryTfs* NewAnticipatoryTfs()
{
    FidSystemScope system;
    return new Anticipatory;
}
