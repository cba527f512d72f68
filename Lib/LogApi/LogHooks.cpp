// The log's entry points below the service: facility handles and lines go through the hooks the
// service installs; the tag source and the causality-factory hook are kept here for it.
#include "LogApi/LogHooks.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// All three are constant-initialised, so static handles in other source files can use them before
// any dynamic initialisation has run.
constinit std::atomic<const LogServiceHooks*> gHooks{nullptr};
constinit std::atomic<PixLogTagSource*> gTagSource{nullptr};
constinit std::atomic<LogCausalityFactoryHook> gCausalityFactoryHook{nullptr};

}  // namespace

// Handles made before the service is installed, bound when it is.
struct LogHandleList
{
    static std::mutex& lock()
    {
        static constinit std::mutex m;
        return m;
    }
    // Linked through nextPending_, newest first. The list holds the handles' own addresses, so a
    // waiting handle must not move or be destroyed before install takes it off.
    static inline constinit LogFacilityHandle* head = nullptr;

    static void bind(LogFacilityHandle* handle, const LogServiceHooks* hooks, const WChar* name)
    {
        const std::atomic<u32>* mask = nullptr;
        handle->facility = hooks->facility(name, &mask);
        // Without a facility the mask stays null, which makes enabled() false, so ZLOG skips the
        // line.
        handle->mask_ = handle->facility != nullptr ? mask : nullptr;
    }

    // The installed hooks, or null after queueing the handle to wait for them.
    static const LogServiceHooks* hooksOrWait(LogFacilityHandle* handle, const WChar* name)
    {
        // The test and the queueing share one lock. If install could run between them, the handle
        // would join a list already emptied and stay unbound until another install.
        std::lock_guard<std::mutex> hold(lock());
        if (const LogServiceHooks* hooks = gHooks.load(std::memory_order_acquire))
            return hooks;
        handle->pendingName_ = name;
        handle->nextPending_ = head;
        head = handle;
        return nullptr;
    }

    static const LogServiceHooks* install(const LogServiceHooks* hooks)
    {
        LogFacilityHandle* waiting;
        const LogServiceHooks* previous;
        {
            // A handle made at the same moment is either on the list taken here or sees the new
            // hooks and binds itself. Null hooks leave the list in place for the next install.
            std::lock_guard<std::mutex> hold(lock());
            previous = gHooks.exchange(hooks, std::memory_order_acq_rel);
            waiting = hooks != nullptr ? head : nullptr;
            if (hooks != nullptr)
                head = nullptr;
        }
        // Binding runs after the lock is released: a handle constructed inside hooks->facility
        // would lock the same non-recursive mutex.
        while (waiting != nullptr) {
            LogFacilityHandle* next = waiting->nextPending_;
            const WChar* name = waiting->pendingName_;
            waiting->pendingName_ = nullptr;
            waiting->nextPending_ = nullptr;
            bind(waiting, hooks, name);
            waiting = next;
        }
        return previous;
    }
};

LogFacilityHandle::LogFacilityHandle(const WChar* name) : facility(nullptr), mask_(nullptr)
{
    if (const LogServiceHooks* hooks = LogHandleList::hooksOrWait(this, name))
        LogHandleList::bind(this, hooks, name);
}

const LogServiceHooks* LogSetServiceHooks(const LogServiceHooks* hooks)
{
    return LogHandleList::install(hooks);
}

void _LogToSink(PixLogSink* sink, const LogFacilityHandle& handle, int priority, const WChar* format,
                PrintfArgList args)
{
    // Without installed hooks the line is dropped silently.
    if (const LogServiceHooks* hooks = gHooks.load(std::memory_order_acquire))
        hooks->toSink(sink, handle, priority, format, args);
}

PixLogSink* LogFanOutSink()
{
    const LogServiceHooks* hooks = gHooks.load(std::memory_order_acquire);
    return hooks != nullptr ? hooks->fanOutSink() : nullptr;
}

PixLogTagSource* LogSetTagSource(PixLogTagSource* source)
{
    // Another thread may still be using the pointer it loaded before the exchange, so the replaced
    // source has to outlive such calls.
    return gTagSource.exchange(source);
}

PixLogTagSource* LogTagSource()
{
    return gTagSource.load();
}

LogCausalityFactoryHook LogSetCausalityFactoryHook(LogCausalityFactoryHook hook)
{
    return gCausalityFactoryHook.exchange(hook);
}

LogCausalityFactoryHook LogCurrentCausalityFactoryHook()
{
    return gCausalityFactoryHook.load();
}

// The values "a;b" and "b;;c" give "a;b;c" and return 5, which needs a size of at least 6. With
// size 4 the result is "a;b". Null values are skipped, and tags are compared exactly, case
// included.
size_t LogJoinTags(const WChar* const* values, int count, WChar* out, size_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    out[0] = 0;
    struct Piece
    {
        const WChar* text;
        size_t length;
    };
    // The pieces point into values, so nothing is copied until a tag is written to out.
    std::vector<Piece> seen;
    size_t written = 0;
    for (int v = 0; v < count; ++v) {
        const WChar* p = values[v];
        while (p != nullptr && *p) {
            const WChar* start = p;
            while (*p && *p != u';')
                ++p;
            const size_t length = static_cast<size_t>(p - start);
            // The separator is consumed before the empty-piece test; otherwise ";;" would never
            // advance p.
            if (*p == u';')
                ++p;
            if (length == 0)
                continue;
            bool known = false;
            for (const Piece& s : seen)
                if (s.length == length && std::memcmp(s.text, start, length * sizeof(WChar)) == 0)
                    known = true;
            if (known)
                continue;
            seen.push_back({start, length});
            const size_t need = length + (written > 0 ? 1 : 0);
            // The 1 is for the terminator. The first tag that does not fit ends the join, even if
            // a later one is shorter.
            if (written + need + 1 > size)
                return written;
            if (written > 0)
                out[written++] = u';';
            std::memcpy(out + written, start, length * sizeof(WChar));
            written += length;
            out[written] = 0;
        }
    }
    return written;
}
