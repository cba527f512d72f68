// The physics state log taking records of arbitrary bytes for arbitrary steps, in and out of its
// window, while the clock moves, with states read, computed and marshalled again in between. Its
// users check what they are handed: never an empty rest of a record and never more than the log keeps
// (the sanitizer sees any read past an outside record); the bytes a record is said to use never
// exceed its length, and a marshalled record fits its buffer.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivStateManImpl.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Clock final : public WobClock
{
public:
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// A user whose state is `size` bytes: a record gives it a count byte and up to `size` bytes, fewer
// when the record ends first. It never refuses: a refusal restarts the object's domain.
class RecordingUser final : public PixRovivStateManUser
{
public:
    explicit RecordingUser(u32 size) : size_(size) {}

    const char* rovivUserName() override { return "fuzz"; }
    int marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length) override
    {
        if (maximum < size_ + 1)
            return 1;
        buffer[0] = static_cast<u8>(size_);
        std::memcpy(buffer + 1, state, size_);
        *length = size_ + 1;
        return 0;
    }
    int demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used) override
    {
        // Records come from outside or from the log's own copy of a kept state: never longer than
        // the log keeps.
        if (remaining > RovivStateManStoredRecordSize)
            std::abort();
        if (remaining < 1)
            std::abort();
        u32 n = buffer[0] % (size_ + 1);
        if (n > remaining - 1)
            n = remaining - 1;
        std::memset(state, 0, size_);
        std::memcpy(state, buffer + 1, n);
        *used = n + 1;
        return 0;
    }
    void stepState(s64 step, const void* previous, void* state) override
    {
        auto* out = static_cast<u8*>(state);
        const auto* in = static_cast<const u8*>(previous);
        for (u32 i = 0; i < size_; ++i)
            out[i] = static_cast<u8>((in ? in[i] * 31u : 0u) + static_cast<u32>(step) + i);
    }
    void initState(s64, void* state) override { std::memset(state, 0, size_); }
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override { ++jumps; }

    int jumps = 0;

private:
    u32 size_;
};

class Root final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 9; }
    bool acceptsOutOfWindowPosition() override { return accepts; }
    void recordValues(s64 step, u32 values[4]) override
    {
        for (int i = 0; i < 4; ++i)
            values[i] = static_cast<u32>(step) + static_cast<u32>(i);
    }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
    bool accepts = false;
};

// Reads the input byte by byte; zeros once it runs out.
struct Reader
{
    const u8* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    u8 byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    Reader in{data, size};

    // One environment for every input; the clock starts each input at step 100.
    static Clock clock;
    static PoxHashingEnvironment* const env = [] {
        PoxHashingEnvironment* e = NewHashingEnvironment();
        e->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        return e;
    }();
    clock.currentStepNumber = 100;
    clock.lastSteppedNumber = 0;
    Root root;
    const u8 setup = in.byte();
    root.accepts = (setup & 0x10) != 0;
    PixRovivStateManImpl* log = NewRovivStateManImpl();
    log->setName("Fuzz");
    log->setEnvironment(env->environment());
    log->setRoot(&root);
    log->setDiraType((setup & 0x20) != 0 ? 2 : 1);
    const u32 users = setup % 4 + 1;
    std::vector<std::unique_ptr<RecordingUser>> owned;
    for (u32 i = 0; i < users; ++i) {
        const u32 stateSize = in.byte() % 32 + 1;
        owned.push_back(std::make_unique<RecordingUser>(stateSize));
        if (log->stateMan()->registerUser(owned.back().get(), stateSize) == RovivStateManNoUser)
            std::abort();
    }
    log->setRunMode(RunModeOperating);

    for (int op = 0; op < 64 && in.more(); ++op) {
        const u8 code = in.byte();
        const s64 step = clock.currentStepNumber + static_cast<s8>(in.byte()) % 48;
        switch (code % 4) {
        case 0: {
            u32 values[4];
            for (u32& v : values)
                v = in.byte();
            u32 length = in.byte() + ((code & 0x80) != 0 ? 256u : 0u);
            if (length > in.size - in.at)
                length = static_cast<u32>(in.size - in.at);
            // An exact copy, so that the sanitizer sees any read past the record. An empty record
            // still points somewhere: the log copies it with memcpy, which takes no null pointer.
            std::vector<u8> record(in.data + in.at, in.data + in.at + length);
            record.reserve(1);
            in.at += length;
            u32 used = 0xFFFFFFFFu;
            const int result = log->demarshalAt(step, record.data(), length, values, &used);
            if (result != 0 && result != 1)
                std::abort();
            if (result == 0 && used > length)
                std::abort();
            break;
        }
        case 1:
            for (u32 u = 0; u < users; ++u)
                log->stateMan()->stateAt("fuzz", u, step);
            break;
        case 2: {
            u8 buffer[512];
            const u32 maximum = (code >> 2) % 2 == 0 ? sizeof buffer : in.byte();
            u32 length = 0xFFFFFFFFu;
            if (log->marshalAt(step, buffer, maximum, &length) == 0 && length > maximum)
                std::abort();
            break;
        }
        default:
            clock.lastSteppedNumber = clock.currentStepNumber;
            clock.currentStepNumber += code % 3;
            log->ensureComputedTo(clock.currentStepNumber);
            break;
        }
    }

    log->deleteMe();
    return 0;
}
