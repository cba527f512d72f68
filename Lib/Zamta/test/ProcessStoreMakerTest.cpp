// The process store is made through the maker the kernel installs when it loads: allocations
// made before that (by libraries initialised earlier) and while no store can be made are plain
// blocks, which every release path already handles.
#include "HeapTestSupport.h"
#include "NoProcessStoreScope.h"

#include "Zamta/PlatformStore.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A store that only notes that it was asked. Constant-initialised, so that it can be used before
// any initialiser has run.
class NotingStore final : public PixStore
{
public:
    constexpr NotingStore() = default;
    void* alloc(size_t size, const char*, const char*, int, bool) override
    {
        ++asked;
        return HeapAllocatePlainBlock(size);
    }
    void free(void* data) override
    {
        ++asked;
        HeapReleasePlainBlock(data);
    }
    void retag(void*, const char*, const char*, int) override { ++asked; }

    int asked = 0;
};

// What the program saw before any initialiser of a shared library had run.
struct EarlyView
{
    bool ran;
    bool storeMade;           // PlatformDefaultStore() gave a store
    void* withoutStore;       // 24 bytes on a thread without a current store
    void* withStore;          // 40 bytes on a thread whose current store is earlyStore
    bool storeKept;           // the thread still had earlyStore as its current store afterwards
};
constinit EarlyView gEarly{};
constinit NotingStore gEarlyStore;

// Runs before the initialisers of every shared library, the kernel's included, as the
// initialisers of a library loaded ahead of the kernel would.
void AllocateBeforeTheKernelLoads(int, char**, char**)
{
    gEarly.ran = true;
    gEarly.storeMade = PlatformDefaultStore() != nullptr;
    gEarly.withoutStore = opnew(24);
    SetDefaultStore(&gEarlyStore);
    gEarly.withStore = opnew(40);
    gEarly.storeKept = DefaultStore() == &gEarlyStore;
    SetDefaultStore(nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*const kAllocateBeforeTheKernelLoads)(int, char**, char**) =
    AllocateBeforeTheKernelLoads;

// Runtime heap that notes the blocks given back and their magic at that moment.
struct Released
{
    void* blocks[64];
    u32 magics[64];
    int count;

    // The magic the block had when it was given back; 0 when it was not.
    u32 magicOf(void* block) const
    {
        for (int i = 0; i < count; ++i)
            if (blocks[i] == block)
                return magics[i];
        return 0;
    }
};
Released gReleased;

void NotingRelease(void* memory)
{
    if (gReleased.count < 64) {
        gReleased.blocks[gReleased.count] = memory;
        gReleased.magics[gReleased.count] = static_cast<HeapBlockHeader*>(memory)->magic;
        ++gReleased.count;
    }
    std::free(memory);
}

const HeapRuntime kNotingRuntime{std::malloc, NotingRelease};

// A maker that hands out the real process store, publishes it and counts its calls.
int gMakerCalls = 0;
PixStore* gMakerStore = nullptr;

PixStore* CountingMaker()
{
    ++gMakerCalls;
    SetHeapProcessStore(gMakerStore, false);
    return gMakerStore;
}

void ExpectPlainBlock(void* data, size_t size)
{
    ASSERT_NE(nullptr, data);
    const HeapBlockHeader* header = HeapHeaderOf(data);
    EXPECT_EQ(nullptr, header->owner);
    EXPECT_EQ(nullptr, header->record);
    EXPECT_EQ(0xdeadbeefu, header->magic);
    EXPECT_EQ(size, header->size);
}

template <class Fn>
void OnNewThread(Fn fn)
{
    std::thread thread([&] {
        fn();
        SetDefaultStore(nullptr);
    });
    thread.join();
}

}  // namespace

TEST(ProcessStoreMaker, AllocationsBeforeTheKernelLoadsArePlainAndAreReleasedByTheProcessStore)
{
    ASSERT_TRUE(gEarly.ran);
    // Nothing could make the process store yet; the current store the thread had set stayed, and
    // was not asked.
    EXPECT_FALSE(gEarly.storeMade);
    EXPECT_TRUE(gEarly.storeKept);
    EXPECT_EQ(0, gEarlyStore.asked);
    ExpectPlainBlock(gEarly.withoutStore, 24);
    ExpectPlainBlock(gEarly.withStore, 40);

    // Released later on a thread whose current store is the process store: the store sees owner 0,
    // writes the released magic and gives the whole block, header included, to the runtime heap.
    void* const startWithout = HeapBlockStart(gEarly.withoutStore);
    void* const startWith = HeapBlockStart(gEarly.withStore);
    const HeapRuntime* previous = SetHeapRuntime(&kNotingRuntime);
    gReleased = Released{};
    OnNewThread([] {
        SetDefaultStore(PlatformDefaultStore());
        opdelete(gEarly.withoutStore);
        zamta_free(gEarly.withStore);
    });
    SetHeapRuntime(previous);
    EXPECT_EQ(0xfeebdeadu, gReleased.magicOf(startWithout));
    EXPECT_EQ(0xfeebdeadu, gReleased.magicOf(startWith));
}

TEST(ProcessStoreMaker, TheKernelInstallsAMakerThatMakesTheOneProcessStore)
{
    PixStore* const store = PlatformDefaultStore();
    ASSERT_NE(nullptr, store);
    {
        NoProcessStoreScope none;
        ASSERT_NE(nullptr, none.maker());
        EXPECT_EQ(nullptr, PlatformDefaultStore());
        // Asked again, the kernel's maker gives the same store and publishes it.
        EXPECT_EQ(store, none.maker()());
        EXPECT_EQ(store, PlatformDefaultStore());
    }
    EXPECT_EQ(store, PlatformDefaultStore());
    PixStore* owner = nullptr;
    OnNewThread([&] {
        SetDefaultStore(store);
        void* data = opnew(32);
        owner = HeapHeaderOf(data)->owner;
        EXPECT_EQ(0xbeefdeadu, HeapHeaderOf(data)->magic);
        opdelete(data);
    });
    EXPECT_EQ(store, owner);
}

TEST(ProcessStoreMaker, WithoutAStoreToMakeAThreadWithAStoreGetsPlainBlocksUntilAMakerIsInstalled)
{
    PixStore* const store = PlatformDefaultStore();
    NoProcessStoreScope none;

    // The thread's current store asks for the process store (no domain has a store of its own),
    // which cannot be made: a plain block, and the thread keeps its current store.
    OnNewThread([&] {
        SetDefaultStore(store);
        void* data = opnew(56);
        ExpectPlainBlock(data, 56);
        EXPECT_EQ(store, DefaultStore());
        void* raw = zamta_malloc(8, __FILE__, __LINE__, "class Early", 0);
        ExpectPlainBlock(raw, 8);
        opdelete(data);
        zamta_free(raw);
    });

    // Once a maker is installed, the first allocation that asks makes the store through it, once.
    gMakerCalls = 0;
    gMakerStore = store;
    SetHeapProcessStoreMaker(CountingMaker);
    OnNewThread([&] {
        SetDefaultStore(store);
        void* first = opnew(16);
        void* second = opnew(16);
        EXPECT_EQ(store, HeapHeaderOf(first)->owner);
        EXPECT_EQ(store, HeapHeaderOf(second)->owner);
        EXPECT_EQ(0xbeefdeadu, HeapHeaderOf(first)->magic);
        opdelete(first);
        opdelete(second);
    });
    OnNewThread([&] {
        SetDefaultStore(store);
        void* data = opnew(16);
        EXPECT_EQ(store, HeapHeaderOf(data)->owner);
        opdelete(data);
    });
    EXPECT_EQ(store, PlatformDefaultStore());
    EXPECT_EQ(1, gMakerCalls);
}
