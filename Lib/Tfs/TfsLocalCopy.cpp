/*
 * Copies a list of files between two local roots by staging each one as a temporary, syncing the
 * staged ones in parallel and renaming them in order. With an event queue the copy runs on a
 * worker thread, which keeps its count in done_ and posts one event; onEvent then joins the
 * thread, hands the count over and completes. Without a queue the same work runs inside
 * startRequest. The request deletes itself just before it reports, or at the end of a cancel, so
 * its pointer is dead after either.
 */
#include "Tfs/TfsLocalCopy.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tfs/TfsLocalName.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

// Data syncs of staged files run on this many threads at most: the disk takes their flushes
// together.
constexpr size_t SyncThreads = 5;

// done_ and eventId_ need no lock: the worker writes them, and the other side reads them only
// after joining it.
class LocalCopy final : public PixTaskRequest, public PiEventHandler
{
public:
    LocalCopy(const std::string& sourceRoot, const std::string& destinationRoot, PiEventQueue* queue,
              std::vector<TfsLocalCopyFile> files, size_t* copied)
        : sourceRoot_(sourceRoot), destinationRoot_(destinationRoot), queue_(queue), files_(std::move(files)),
          copied_(copied), eventName_(u"TfsLocalCopy")
    {
        *copied_ = 0;
    }

    void startRequest() override
    {
        // With no queue the request is complete and deleted by the time startRequest returns.
        if (!queue_) {
            *copied_ = copyAll();
            finish();
            return;
        }
        thread_ = std::thread([this] {
            done_ = copyAll();
            post();
        });
    }
    void cancelRequest() override
    {
        // The flag only ends the retry loop in post. copyAll does not look at it, so a cancel
        // waits for a running copy to end.
        requester_ = nullptr;
        cancelled_ = true;
        if (thread_.joinable())
            thread_.join();
        // Once joined, the worker can add no more events. One still queued must go, or the queue
        // would call into a deleted object.
        if (queue_ && eventId_ != EventIdNull)
            queue_->removeEvent(eventId_);
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TfsLocalCopy(%u files)", static_cast<unsigned>(files_.size()));
        return buffer.text();
    }

    void onEvent(unsigned) override
    {
        // The event can arrive while the worker is still leaving post. The join also makes done_
        // visible here, and a std::thread must not be destroyed while joinable.
        if (thread_.joinable())
            thread_.join();
        *copied_ = done_;
        finish();
    }
    Name name() override { return Name(u"TfsLocalCopy"); }

private:
    void finish()
    {
        PixRequester* r = requester_ ? requester_ : PixRequester::null();
        delete this;
        FidGuardedCall(r, [&] { r->onRequestComplete(); });
    }
    // Worker thread: the completion goes to the queue, due now (the queue reads its clock from
    // this thread too), and the queue may be full for a moment.
    void post()
    {
        while (!cancelled_) {
            unsigned id = EventIdNull;
            const double now = queue_->timeClock() ? queue_->timeClock()->time() : 0.0;
            if (queue_->addEventThreadSafe(this, now, eventName_, &id) == Ok) {
                eventId_ = id;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Stages the files in order until one fails, syncs the staged ones together, then puts them in
    // place in order; the number in place.
    size_t copyAll()
    {
        std::vector<TfsStagedReplace> staged;
        staged.reserve(files_.size());
        std::string madeFolder;
        bool folderMade = false;
        for (const TfsLocalCopyFile& file : files_) {
            TfsLocalName source;
            TfsLocalName target;
            if (!TfsResolveLocalName(sourceRoot_.c_str(), file.from.data(), file.from.size(), &source) ||
                !TfsResolveLocalName(destinationRoot_.c_str(), file.to.data(), file.to.size(), &target))
                break;
            // Opened before any folder is made, so a missing source leaves no new folders behind.
            const int from = OsFdOpenBelow(source.root.c_str(), source.below.c_str(), OsFileBelowOpen::Read);
            if (from < 0)
                break;
            // As the file systems do before a write, once for the files of one folder; a folder
            // that cannot be made fails the stage.
            const std::string folder = FolderPart(target.below);
            // The flag tells "no folder yet" from the root folder, whose part is also empty.
            if (!folderMade || folder != madeFolder) {
                TfsMakeParentFolders(target);
                madeFolder = folder;
                folderMade = true;
            }
            staged.emplace_back();
            const int error = TfsStageReplace(target, from, &staged.back());
            OsFdClose(from);
            if (error != 0) {
                staged.pop_back();
                break;
            }
        }
        // Only an unbroken run from the start counts: if the third of five syncs fails, good is 2
        // and the last two are dropped although synced.
        size_t good = syncAll(&staged);
        std::set<std::string> folders;
        std::vector<const TfsLocalName*> toSync;
        for (size_t i = 0; i < good; ++i) {
            if (TfsPlaceStaged(&staged[i]) != 0) {
                good = i;
                break;
            }
            if (folders.insert(FolderPart(staged[i].name.below)).second)
                toSync.push_back(&staged[i].name);
        }
        for (const TfsLocalName* name : toSync)
            TfsSyncFolderOf(*name);
        // For an entry already in place this does nothing, as its descriptor and temporary name
        // are cleared.
        for (TfsStagedReplace& s : staged)
            TfsDropStaged(&s);
        return good;
    }

    static std::string FolderPart(const std::string& below)
    {
        const size_t slash = below.rfind('/');
        return slash == std::string::npos ? std::string() : below.substr(0, slash);
    }

    // Syncs the staged files on a few threads; the number before the first that failed.
    static size_t syncAll(std::vector<TfsStagedReplace>* staged)
    {
        const size_t n = staged->size();
        std::vector<int> errors(n, 0);
        std::atomic<size_t> next{0};
        auto work = [&] {
            // The shared counter gives each index to one thread, so the slots of errors need no
            // lock.
            for (size_t i = next++; i < n; i = next++)
                errors[i] = TfsSyncStaged(&(*staged)[i]);
        };
        std::vector<std::thread> helpers;
        // Counts from 1 because the calling thread works too: 3 files start 2 helpers, 20 files
        // start 4, and one file starts none.
        for (size_t k = 1; k < std::min(SyncThreads, n); ++k)
            helpers.emplace_back(work);
        work();
        for (std::thread& t : helpers)
            t.join();
        return static_cast<size_t>(std::find_if(errors.begin(), errors.end(), [](int e) { return e != 0; }) -
                                   errors.begin());
    }

    std::string sourceRoot_;
    std::string destinationRoot_;
    PiEventQueue* queue_;
    std::vector<TfsLocalCopyFile> files_;
    size_t* copied_;
    StringId eventName_;
    PixRequester* requester_ = nullptr;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    size_t done_ = 0;
    unsigned eventId_ = EventIdNull;
};

} // namespace

PiTfsLocalFileSystem* TfsLocalFilesOf(PiTfsFileSystem* fs) { return dynamic_cast<PiTfsLocalFileSystem*>(fs); }

PixTaskRequest* NewTfsLocalCopyRequest(const std::string& sourceRoot, const std::string& destinationRoot,
                                       PiEventQueue* queue, std::vector<TfsLocalCopyFile> files, size_t* copied)
{
    return new LocalCopy(sourceRoot, destinationRoot, queue, std::move(files), copied);
}
