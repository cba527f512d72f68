/*
 * Creates, copies and frees counted byte blocks and finds the calling thread's block manager.
 * Requests of up to 16,384 bytes can go to that manager; larger ones become a single heap
 * allocation. Two thread-local pointers lead to the manager: a thread's first request fills both,
 * taking a retired manager before making a new one, and the thread's end retires it so that
 * another thread can take it.
 */
#include "Tbuf/PiTbufBlock.h"

#include "Fid/Fid.h"
#include "Os/OsProcess.h"
#include "Tbuf/PoTbufBlockPoolMan.h"
#include "Tbuf/TbufRetiredManagers.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <new>

namespace {

constinit thread_local PiTbufBlockMan* tBlockMan __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local PixTbufBlockPoolMan* tBlockPoolMan __attribute__((tls_model("initial-exec"))) = nullptr;

// Armed once the thread has a manager: detaches and retires it when the thread ends.
struct RetireBlockManAtThreadEnd
{
    bool armed = false;
    ~RetireBlockManAtThreadEnd()
    {
        // Detaching comes before put(): once the manager is retired, another thread's first
        // request can take it.
        if (armed && tBlockPoolMan != nullptr) {
            tBlockPoolMan->detachFromThread();
            TbufRetiredManagers<PixTbufBlockPoolMan>::put(tBlockPoolMan);
            tBlockPoolMan = nullptr;
            tBlockMan = nullptr;
        }
    }
};
constinit thread_local RetireBlockManAtThreadEnd tRetireBlockMan;

constexpr uintptr_t kFreedHeapData = 0xCAFEFEED;

}  // namespace

void TbufFatal(const char* text)
{
    OsWriteStderr(text);
    OsWriteStderr("\n");
    RaiseAccessFault();
}

// An atomic cannot be copied by default, so the count is loaded and stored by hand. Both objects
// then point at the same bytes, and no hold is added for the second one.
PiTbufBlock::PiTbufBlock(const PiTbufBlock& other) noexcept
    : data_(other.data_),
      length_(other.length_),
      maxLength_(other.maxLength_),
      holdCount_(other.holdCount_.load(std::memory_order_relaxed)),
      releaseFile_(other.releaseFile_),
      releaseLine_(other.releaseLine_)
{
}

PiTbufBlock& PiTbufBlock::operator=(const PiTbufBlock& other) noexcept
{
    data_ = other.data_;
    length_ = other.length_;
    maxLength_ = other.maxLength_;
    holdCount_.store(other.holdCount_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    releaseFile_ = other.releaseFile_;
    releaseLine_ = other.releaseLine_;
    return *this;
}

PiTbufBlock* PiTbufBlock::newCopy(const char* file, int line) const
{
    // Asks for length_ bytes, so spare capacity is not carried over. An empty block skips roData,
    // which is fatal on null data.
    PiTbufBlock* copy = NewTbufBlockAnySize(length_, file, line);
    if (length_)
        std::memcpy(copy->rwData(), roData(), length_);
    return copy;
}

bool PiTbufBlock::equals(const PiTbufBlock* other) const
{
    if (!other || other->length_ != length_)
        return false;
    if (other == this || length_ == 0)
        return true;
    return std::memcmp(roData(), other->roData(), length_) == 0;
}

void PoHeapTbufBlock::deleteMe()
{
    data_ = reinterpret_cast<u8*>(kFreedHeapData);
    // The block sits at the start of a u8 array, so it is destroyed by hand and the memory is then
    // freed as that array.
    this->~PoHeapTbufBlock();
    delete[] reinterpret_cast<u8*>(this);
}

PiTbufBlock* NewHeapTbufBlock(u32 dataSize)
{
    // The length is stored in 16 bits: 65,536 would be kept as 0.
    if (dataSize > TbufBlockMaxSize)
        TbufFatal("Tbuf: heap block above 65535 bytes");
    // Header and data in one allocation; the data starts 16-byte aligned after the header.
    constexpr size_t header = (sizeof(PoHeapTbufBlock) + 15) & ~size_t{15};
    // A header of 40 bytes, for example, rounds up to 48, and the data then begins at offset 48.
    u8* memory = new (AllocTag{__FILE__, __LINE__, "char[ dataSize + sizeof( HeapTbufBlock )]", SystemNew, false})
        u8[header + dataSize];
    PoHeapTbufBlock* block = new (memory) PoHeapTbufBlock;
    block->setup(memory + header, dataSize, dataSize);
    return block;
}

void PoStaticTbufBlock::buffer(void* memory, u32 length)
{
    if (length > TbufBlockMaxSize)
        TbufFatal("Tbuf: static block above 65535 bytes");
    setup(static_cast<u8*>(memory), length, length);
}

void PoStaticTbufBlock::deleteMe()
{
    data_ = nullptr;
}

PiTbufBlockMan* DefaultPiTbufBlockMan()
{
    PiTbufBlockMan* man = tBlockMan;
    if (!man) {
        PixTbufBlockPoolMan* pools = TbufRetiredManagers<PixTbufBlockPoolMan>::take();
        if (!pools) {
            FidSystemScope system;
            pools = NewTbufBlockPoolMan();
        }
        pools->attachToThread();
        man = pools->myPiTbufBlockMan();
        tBlockPoolMan = pools;
        tBlockMan = man;
        // Without this the destructor does nothing and the manager is not retired when the thread
        // ends.
        tRetireBlockMan.armed = true;
    }
    return man;
}

PixTbufBlockPoolMan* DefaultTbufBlockPoolMan()
{
    DefaultPiTbufBlockMan();
    return tBlockPoolMan;
}

PiTbufBlock* NewTbufBlock(u32 size, const char* file, int line)
{
    return DefaultPiTbufBlockMan()->newTbufBlock(size, file, line);
}

PiTbufBlock* NewTbufBlockAnySize(u32 size, const char* file, int line)
{
    if (size <= TbufBlockMaxPoolSize)
        return NewTbufBlock(size, file, line);
    return NewHeapTbufBlock(size);
}

u8* TbufBlockWritableData_(PiTbufBlock** block, const char* file, int line)
{
    PiTbufBlock* b = *block;
    if (b->holdCount() == 1)
        return b->rwData();
    PiTbufBlock* copy = b->newCopy(file, line);
    *block = copy;
    // Released only after the copy: if the other holders have let go meanwhile, this release frees
    // the old bytes.
    b->release(file, line);
    return copy->rwData();
}

// Thread-local slot of the block manager, for the heap's report.
PiTbufBlockMan* TbufCurrentBlockManIfAny()
{
    return tBlockMan;
}
