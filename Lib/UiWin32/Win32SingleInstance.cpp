/*
 * Carries commands from other processes into DdeCallback on the main thread, and sends this
 * process's own file argument to a running instance. onFrame queues a frame under mutex_, adds an
 * event and blocks; the event loop calls onEvent, which drains the queue, stores the answers and
 * wakes the waiting listener through done_. Without a main loop to hand over to, or when time runs
 * out, onFrame answers busy. The forwarder uses none of this state and needs no registration
 * first.
 */
#include "UiWin32/Win32SingleInstance.h"

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsSingleInstance.h"
#include "TimeApi/PiTimeClock.h"
#include "UiWin32/Win32Dde.h"
#include "UiWin32/Win32Entry.h"
#include "UiWin32/Win32EventLoop.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/StringId.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

struct Pending
{
    OsSingleInstanceFrame frame;
    u32 answer = Win32DdeBusy;
    bool done = false;
};

// Hands frames from the listener thread to the main thread and their answers back.
class Service final : public PixOsSingleInstanceSink, public PiEventHandler
{
public:
    u32 onFrame(const OsSingleInstanceFrame& frame) override
    {
        PoEventScheduler* scheduler = PlatformEventLoopScheduler();
        if (scheduler == nullptr) {
            ZLOG(sLog, 4, u"Single-instance frame before the main loop runs: answering busy\n");
            return Win32DdeBusy;
        }
        // Shared by the queue and this call, since the wait below can time out while the main
        // thread still holds the entry; its later write of the answer must find the entry alive.
        auto pending = std::make_shared<Pending>();
        pending->frame = frame;
        {
            // Queued before the event is added, so that onEvent cannot run first and find nothing.
            std::lock_guard<std::mutex> hold(mutex_);
            queue_.push_back(pending);
        }
        PiEventQueue* queue = scheduler->eventQueue();
        PiTimeClock* clock = queue->timeClock();
        unsigned id = EventIdNull;
        if (queue->addEventThreadSafe(this, clock != nullptr ? clock->time() : 0.0, StringId(u"SingleInstance"), &id) !=
                Ok ||
            id == EventIdNull) {
            ZLOG(sLog, 3, u"Single-instance frame: the event queue is full, answering busy\n");
            return Win32DdeBusy;
        }
        std::unique_lock<std::mutex> hold(mutex_);
        const auto limit = std::chrono::duration<double>(Win32SingleInstanceAnswerSeconds);
        // The test of done covers an answer given before the wait begins, and spurious wake-ups.
        // The mutex is released during the wait, so onEvent can take it.
        if (!done_.wait_for(hold, limit, [&] { return pending->done; })) {
            ZLOG(sLog, 3, u"Single-instance frame: no answer from the main thread in time, answering busy\n");
            return Win32DdeBusy;
        }
        return pending->answer;
    }

    void onRefused(const char* reason) override
    {
        ZLOG(sLog, 3, u"Single-instance connection refused: %a\n", reason);
    }

    void onEvent(unsigned) override
    {
        const std::u16string service = serviceName();
        for (;;) {
            std::shared_ptr<Pending> pending;
            {
                // The lock covers only the queue access; DdeCallback runs without it, so the
                // listener can add frames meanwhile. One event may empty the queue for several,
                // and a later one then ends at once.
                std::lock_guard<std::mutex> hold(mutex_);
                if (queue_.empty())
                    break;
                pending = queue_.front();
                queue_.pop_front();
            }
            const OsSingleInstanceFrame& frame = pending->frame;
            const Win32DdeString topic{frame.topic.c_str()};
            const Win32DdeString name{service.c_str()};
            const Win32DdeData data{frame.command.data(), frame.command.size()};
            const uintptr_t result = DdeCallback(frame.type, frame.format, nullptr, &topic, &name, &data, 0, 0);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // A data handle does not cross processes: it is answered 0.
                pending->answer = result == reinterpret_cast<uintptr_t>(&data) ? 0 : static_cast<u32>(result);
                pending->done = true;
            }
            done_.notify_all();
        }
    }

    Name name() override { return Name(u"SingleInstance"); }

private:
    static std::u16string serviceName()
    {
        std::u16string out;
        // Through unsigned char a byte such as 0xE9 becomes 0x00E9; a signed char would be
        // extended to 0xFFE9.
        for (const char* p = Win32DdeServiceName(); *p != 0; ++p)
            out += static_cast<char16_t>(static_cast<unsigned char>(*p));
        return out;
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Pending>> queue_;
};

Service* gService = nullptr;
OsSingleInstanceServer* gServer = nullptr;

bool IsLoginDataFile(const char* arg)
{
    const size_t n = std::strlen(arg);
    if (n < 4)
        return false;
    // The last four characters are compared with 0x20 set, which turns 'Z' (0x5A) into 'z' (0x7A),
    // so "a.ZLG" fits. The path is looked up only after the name fits.
    const char* ext = arg + n - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'g' &&
           LocalPathKindOf(arg) == LocalPathKind::File;
}

}  // namespace

bool Win32RegisterSingleInstanceService()
{
    if (gServer != nullptr)
        return true;
    // The service object is made once and outlives the unregistering, so a later registration
    // listens with the same one.
    if (gService == nullptr)
        gService = ZAMTA_NEW_LEAKY(Service)();
    gServer = OsSingleInstanceListen(Win32DdeServiceName(), gService);
    if (gServer == nullptr) {
        ZLOG(sLog, 2, u"The single-instance service %a could not be registered (%a)\n", Win32DdeServiceName(),
             std::strerror(errno));
        return false;
    }
    std::string path;
    OsSingleInstancePath(Win32DdeServiceName(), &path);
    ZLOG(sLog, 4, u"Single-instance service %a listening at %a\n", Win32DdeServiceName(), path.c_str());
    return true;
}

void Win32UnregisterSingleInstanceService()
{
    OsSingleInstanceStop(gServer);
    // Null again, so that a later registration listens anew.
    gServer = nullptr;
}

bool Win32ForwardLoginDataFile(int argc, char** argv)
{
    const char* file = nullptr;
    for (int i = 1; i < argc && file == nullptr; ++i)
        if (IsLoginDataFile(argv[i]))
            file = argv[i];
    if (file == nullptr)
        return false;
    std::string absolute;
    // A relative name is resolved here, because the running instance may have another current
    // folder: "a.zlg" in /home/u becomes "/home/u/a.zlg".
    if (file[0] != '/') {
        char cwd[LocalPathMax];
        if (OsFileGetCwd(cwd, sizeof cwd) == nullptr)
            return false;
        absolute = cwd;
        absolute += '/';
    }
    absolute += file;
    WChar wide[LocalPathMax];
    if (!LocalPathFromUtf8(absolute.c_str(), wide, LocalPathMax))
        return false;
    std::u16string command = u"open: ";
    command += wide;
    OsSingleInstanceFrame frame;
    frame.type = XtypExecute;
    frame.format = OsSingleInstanceFormatUnicode;
    frame.topic = u"System";
    frame.command = OsSingleInstanceUnicodeBytes(command);
    // Nothing is logged here: the log file is the running instance's.
    if (frame.command.size() > OsSingleInstanceCommandBytes)
        return false;
    u32 answer = 0;
    return OsSingleInstanceSend(Win32DdeServiceName(), frame, &answer, 10000) == 0;
}
