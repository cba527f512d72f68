#include "Popen/PixPopen.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Lead.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Popen");

constexpr size_t kMaxCommandLine = 4095;
constexpr size_t kReadSize = 4096;
constexpr double kPollInterval = 0.1;
// How long a cancelled program gets to end on SIGTERM before SIGKILL.
constexpr unsigned kTermGraceMs = 20;

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string DecodeUtf8(const std::string& in)
{
    std::u16string out;
    out.reserve(in.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        u32 cp = 0;
        size_t len = static_cast<size_t>(Utf8ScalarDecode(p + i, n - i, &cp));
        if (len == 0) {
            cp = 0xFFFD;
            len = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

class PopenRequest final : public PixRequest, public PiEventHandler
{
public:
    PopenRequest(const char* commandLine, PixPopenRequester* requester, PixPopenListener* listener)
        : commandLine_(commandLine != nullptr ? commandLine : ""), requester_(requester), listener_(listener)
    {
    }

    void startRequest() override
    {
        PiEventQueue* queue = DefaultEventQueue();
        std::vector<std::string> args;
        int rc = 0;
        if (commandLine_.size() > kMaxCommandLine) {
            ZLOG(sLog, 2, u"Popen: command line of %d characters is too long\n", static_cast<int>(commandLine_.size()));
            rc = -1;
        } else if (queue == nullptr) {
            ZLOG(sLog, 2, u"Popen: no event queue on this thread\n");
            rc = -1;
        } else if (!OsSplitCommandLine(commandLine_.c_str(), &args)) {
            rc = -1;
        } else {
            rc = OsSpawnWithPipes(args, &child_);
        }
        if (rc != 0) {
            if (rc > 0)
                ZLOG(sLog, 2, u"Popen: cannot start \"%a\": %a\n", commandLine_.c_str(), std::strerror(rc));
            if (listener_ != nullptr)
                listener_->onPopenEnd(0);
            if (requester_ != nullptr)
                requester_->error(0, 0, 2, u"CreateProcess() failed");
            delete this;
            return;
        }
        queue_ = queue;
        eventId_ = queue_->addEventWithDelay(this, 0.0);
    }

    void cancelRequest() override
    {
        requester_ = nullptr;
        listener_ = nullptr;
        if (eventId_ != EventIdNull) {
            queue_->removeEvent(eventId_);
            eventId_ = EventIdNull;
        }
        delete this;
    }

    void onEvent(unsigned) override
    {
        eventId_ = EventIdNull;
        readSome(&child_.outFd);
        readSome(&child_.errFd);
        if (child_.outFd < 0 && child_.errFd < 0) {
            int status = 0;
            if (OsTryReapChild(child_.pid, &status)) {
                child_.pid = -1;
                finish();
                return;
            }
        }
        eventId_ = queue_->addEventWithDelay(this, kPollInterval);
    }

    Name name() override { return Name(u"PopenRequest"); }

private:
    ~PopenRequest()
    {
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
        if (child_.pid > 0)
            OsEndChild(child_.pid, kTermGraceMs);
    }

    // Up to one read's worth from the pipe; at end of file (or on an error) the pipe is closed.
    void readSome(int* fd)
    {
        if (*fd < 0)
            return;
        char buffer[kReadSize];
        const long long n = OsReadPipe(*fd, buffer, sizeof buffer);
        if (n > 0)
            output_.append(buffer, static_cast<size_t>(n));
        else if (n != -1)
            OsClosePipe(fd);
    }

    void finish()
    {
        PoTbufChain* chain = nullptr;
        if (!output_.empty()) {
            const std::u16string text = DecodeUtf8(output_);
            PoPrintableTbufChain out(__FILE__, __LINE__);
            constexpr size_t kPiece = 16384;
            for (size_t i = 0; i < text.size(); i += kPiece) {
                const size_t units = std::min(kPiece, text.size() - i);
                out.appendData(text.data() + i, static_cast<u32>(units * sizeof(char16_t)));
            }
            chain = out.getTbufChain();
        }
        PixPopenRequester* r = requester_;
        PixPopenListener* l = listener_;
        delete this;
        if (r != nullptr)
            r->output(0, 0, chain);
        else
            TbufChainDelete(chain, __FILE__, __LINE__);
        if (l != nullptr)
            l->onPopenEnd(0);
        if (r != nullptr)
            r->done(0);
    }

    std::string commandLine_;
    PixPopenRequester* requester_;
    PixPopenListener* listener_;
    std::string output_;
    OsChildProcess child_;
    PiEventQueue* queue_ = nullptr;
    unsigned eventId_ = EventIdNull;
};

class Popen final : public PixPopen
{
public:
    PixRequest* run(const char* commandLine, PixPopenRequester* requester, void*, PixPopenListener* listener) override
    {
        ZLOG(sLog, 4, u"Popen::run executing \"%a\"\n", commandLine != nullptr ? commandLine : "");
        return ZAMTA_NEW_TAG("PopenRequest", SystemNew, false) PopenRequest(commandLine, requester, listener);
    }
};

// Collects the exit of a program started without waiting, polling on the event queue.
class DetachedChild final : public PiEventHandler
{
public:
    DetachedChild(PiEventQueue* queue, int pid) : queue_(queue), pid_(pid) {}
    void start() { queue_->addEventWithDelay(this, kPollInterval); }
    void onEvent(unsigned) override
    {
        int status = 0;
        if (OsTryReapChild(pid_, &status)) {
            delete this;
            return;
        }
        queue_->addEventWithDelay(this, kPollInterval);
    }
    Name name() override { return Name(u"PopenDetachedChild"); }

private:
    ~DetachedChild() = default;
    PiEventQueue* queue_;
    int pid_;
};

}  // namespace

int PopenRunAndWait(const std::vector<std::string>& args, double timeoutSeconds)
{
    int pid = -1;
    const int rc = args.empty() ? -1 : OsSpawnDetached(args, &pid);
    if (rc != 0) {
        ZLOG(sLog, 2, u"Popen: cannot start \"%a\": %a\n", args.empty() ? "" : args[0].c_str(),
             rc > 0 ? std::strerror(rc) : "no program");
        return -1;
    }
    // Polled in steps of 5 ms.
    const long long steps = static_cast<long long>(timeoutSeconds * 200.0);
    for (long long i = 0;; ++i) {
        int status = 0;
        if (OsTryReapChild(pid, &status))
            return status;
        if (i >= steps)
            break;
        OsSleepMilliseconds(5);
    }
    ZLOG(sLog, 2, u"Popen: \"%a\" ran past %d seconds and was ended\n", args[0].c_str(), static_cast<int>(timeoutSeconds));
    OsEndChild(pid, kTermGraceMs);
    return -2;
}

bool PopenRunDetached(const std::vector<std::string>& args)
{
    PiEventQueue* queue = DefaultEventQueue();
    int pid = -1;
    const int rc = args.empty() || queue == nullptr ? -1 : OsSpawnDetached(args, &pid);
    if (rc != 0) {
        ZLOG(sLog, 2, u"Popen: cannot start \"%a\": %a\n", args.empty() ? "" : args[0].c_str(),
             rc > 0 ? std::strerror(rc) : "no program or event queue");
        return false;
    }
    (ZAMTA_NEW(DetachedChild)(queue, pid))->start();
    return true;
}

PixPopen* GetPopen()
{
    static Popen* popen = ZAMTA_NEW_TAG("Popen", SystemNew, true) Popen;
    return popen;
}
