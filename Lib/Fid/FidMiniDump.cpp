/*
 * Builds a crash dump in a static buffer whose offsets are also the file offsets, then writes it
 * followed by the raw stack bytes. Records are reserved first and filled by offset, so a record
 * can refer to data placed after it. The thread and memory lists are filled last, because the
 * stack's file position is known only once everything else is laid out. The buffer and the module
 * and mapping tables are shared by all calls, so only one dump may be under way at a time.
 */
#include "Fid/FidMiniDump.h"

#include "Os/OsMappings.h"
#include "Os/OsRawFile.h"
#include "Os/OsSignal.h"
#include "Os/OsThread.h"

#include <cstring>

namespace {

constexpr int kMaxModules = 512;
constexpr size_t kMaxStack = 256 * 1024;
// The x86-64 Linux ABI lets a function use 128 bytes below the stack pointer without moving it, so
// live data may lie there.
constexpr size_t kRedZone = 128;

// Everything but the stack memory is built here before it is written.
alignas(16) unsigned char gBuffer[256 * 1024];
OsModule gModules[kMaxModules];
OsMapping gMappings[4096];

class Builder
{
public:
    u32 at() const { return static_cast<u32>(used_); }
    // Must be asked before a reserve of variable length, since reserve itself does not check.
    // Rounding needs no allowance: used_ and the buffer size are both multiples of 4.
    bool fits(size_t n) const { return used_ + n <= sizeof gBuffer; }

    // Hands out n zeroed bytes, so fields that are not put read as 0, and advances to a multiple
    // of 4: 10 bytes use up 12.
    u32 reserve(size_t n)
    {
        const u32 offset = at();
        std::memset(gBuffer + used_, 0, n);
        used_ += (n + 3) & ~size_t(3);
        return offset;
    }
    template <class T>
    void put(u32 offset, T value)
    {
        // Copied bytewise because 64-bit fields can fall on offsets that are only 4-byte aligned.
        std::memcpy(gBuffer + offset, &value, sizeof value);
    }
    // A length-prefixed UTF-16 string of the bytes of text (Latin-1 widened); returns its offset.
    u32 string(const char* text)
    {
        const size_t n = std::strlen(text);
        // Offset 0 is the file header, so it cannot be mistaken for a string's place.
        if (!fits(4 + 2 * n + 2))
            return 0;
        const u32 offset = reserve(4 + 2 * n + 2);
        // The length leaves out the terminator, which is the zero left by reserve: "ab" stores 4
        // and takes 10 bytes.
        put<u32>(offset, static_cast<u32>(2 * n));
        for (size_t i = 0; i < n; ++i)
            put<u16>(static_cast<u32>(offset + 4 + 2 * i), static_cast<u8>(text[i]));
        return offset;
    }

private:
    size_t used_ = 0;
};

void WriteContext(Builder& b, u32 offset, const FidExceptionInfo& info)
{
    const OsRegisters& r = info.registers;
    b.put<u32>(offset + 48, FidMiniDumpContextFlags);
    b.put<u16>(offset + 56, r.cs);
    b.put<u16>(offset + 58, r.ss);
    b.put<u16>(offset + 60, r.ss);
    b.put<u16>(offset + 62, r.fs);
    b.put<u16>(offset + 64, r.gs);
    b.put<u16>(offset + 66, r.ss);
    b.put<u32>(offset + 68, static_cast<u32>(r.eflags));
    // The order is the record's, not alphabetical: rsp is the fifth and lands at 120 + 8 * 4 =
    // 152.
    const u64 gpr[16] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi,
                         r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15};
    for (int i = 0; i < 16; ++i)
        b.put<u64>(offset + 120 + 8 * i, gpr[i]);
    // For a raised exception the registers are captured inside FidRaiseException, while the
    // exception address names its caller, so the address wins.
    b.put<u64>(offset + 248, info.exceptionAddress != nullptr ? reinterpret_cast<uintptr_t>(info.exceptionAddress)
                                                              : r.rip);
}

// The readable range of the stack from sp (less the red zone) up to its mapping's end.
void StackRange(u64 sp, int mappings, u64* start, u64* size)
{
    *start = 0;
    *size = 0;
    if (sp == 0)
        return;
    // A tiny sp is used as it is, since the subtraction would wrap.
    const u64 from = sp >= kRedZone ? sp - kRedZone : sp;
    for (int i = 0; i < mappings; ++i) {
        const OsMapping& m = gMappings[i];
        if (from >= m.begin && from < m.end && m.readable) {
            *start = from;
            // Keeps the end nearest sp, which holds the innermost frames: with 1 MB up to the
            // mapping's end, the first 256 KB are taken.
            const u64 end = m.end - from > kMaxStack ? from + kMaxStack : m.end;
            *size = end - from;
            return;
        }
    }
}

}  // namespace

bool FidWriteMiniDump(int fd, const FidExceptionInfo& info, u32 kind)
{
    Builder b;
    const int mappings = OsReadMappings(gMappings, static_cast<int>(ZAMTA_ARRAY_COUNT(gMappings)));
    const int modules = OsReadModules(gModules, kMaxModules);
    OsSystemFacts facts;
    OsReadSystemFacts(&facts);
    const u32 threadId = OsCurrentThreadId();

    // Must equal the number of entry calls below, as the directory is reserved for exactly this
    // many.
    constexpr u32 kStreams = 5;
    const u32 header = b.reserve(32);
    const u32 directory = b.reserve(12 * kStreams);
    b.put<u32>(header + 0, FidMiniDumpSignature);
    b.put<u32>(header + 4, FidMiniDumpVersion);
    b.put<u32>(header + 8, kStreams);
    b.put<u32>(header + 12, directory);
    b.put<u32>(header + 20, static_cast<u32>(OsUnixTimeNow()));
    b.put<u64>(header + 24, kind);
    u32 stream = 0;
    // Fills the next directory slot: the third call writes at 32 + 12 * 2 = 56.
    auto entry = [&](u32 type, u32 size, u32 rva) {
        const u32 e = directory + 12 * stream++;
        b.put<u32>(e, type);
        b.put<u32>(e + 4, size);
        b.put<u32>(e + 8, rva);
    };

    // System information.
    const u32 sys = b.reserve(56);
    b.put<u16>(sys + 0, 9);  // x86-64
    // The field is one byte wide, so 300 processors are recorded as 255.
    b.put<u8>(sys + 6, static_cast<u8>(facts.processorCount > 255 ? 255 : facts.processorCount));
    b.put<u8>(sys + 7, 1);
    b.put<u32>(sys + 8, facts.majorVersion);
    b.put<u32>(sys + 12, facts.minorVersion);
    b.put<u32>(sys + 16, facts.buildNumber);
    b.put<u32>(sys + 20, 0x8201);  // Linux
    b.put<u32>(sys + 24, b.string(facts.release));
    entry(FidMiniDumpSystemInfoStream, 56, sys);

    // The register context, shared by the exception and the thread.
    const u32 context = b.reserve(FidMiniDumpContextSize);
    WriteContext(b, context, info);

    // Exception.
    const u32 exception = b.reserve(168);
    b.put<u32>(exception + 0, threadId);
    b.put<u32>(exception + 8, info.code);
    b.put<u64>(exception + 24, reinterpret_cast<uintptr_t>(info.exceptionAddress));
    const bool access = info.code == FidCodeAccessViolation;
    // An access violation carries two parameters: the one at 40 stays zero, the one at 48 is the
    // data address.
    b.put<u32>(exception + 32, access ? 2 : 0);
    if (access)
        b.put<u64>(exception + 48, reinterpret_cast<uintptr_t>(info.dataAddress));
    b.put<u32>(exception + 160, FidMiniDumpContextSize);
    b.put<u32>(exception + 164, context);
    entry(FidMiniDumpExceptionStream, 168, exception);

    // The faulting thread and its stack; the stack bytes follow the built part of the file.
    u64 stackStart = 0;
    u64 stackSize = 0;
    StackRange(info.registers.rsp, mappings, &stackStart, &stackSize);
    const u32 threads = b.reserve(4 + 48);
    const u32 memory = b.reserve(4 + 16);
    u32 modulesAt = 0;
    u32 moduleCount = 0;
    if (modules > 0 && b.fits(4 + 108 * static_cast<size_t>(modules))) {
        moduleCount = static_cast<u32>(modules);
        // The whole table is reserved before any path is added, which keeps its 108-byte entries
        // contiguous.
        modulesAt = b.reserve(4 + 108 * static_cast<size_t>(modules));
        b.put<u32>(modulesAt, moduleCount);
        for (u32 i = 0; i < moduleCount; ++i) {
            const u32 m = modulesAt + 4 + 108 * i;
            b.put<u64>(m, gModules[i].base);
            b.put<u32>(m + 8, static_cast<u32>(gModules[i].end - gModules[i].base));
            b.put<u32>(m + 20, b.string(gModules[i].path));
        }
    }
    entry(FidMiniDumpModuleListStream, 4 + 108 * moduleCount, modulesAt);
    // Nothing may be reserved after this point, or the stack bytes would overwrite it in the file.
    const u32 stackRva = b.at();
    b.put<u32>(threads, 1);
    b.put<u32>(threads + 4, threadId);
    b.put<u64>(threads + 4 + 24, stackStart);
    b.put<u32>(threads + 4 + 32, static_cast<u32>(stackSize));
    b.put<u32>(threads + 4 + 36, stackRva);
    b.put<u32>(threads + 4 + 40, FidMiniDumpContextSize);
    b.put<u32>(threads + 4 + 44, context);
    entry(FidMiniDumpThreadListStream, 4 + 48, threads);
    b.put<u32>(memory, 1);
    b.put<u64>(memory + 4, stackStart);
    b.put<u32>(memory + 12, static_cast<u32>(stackSize));
    // Same file position as in the thread record: the stack is stored once and described twice.
    b.put<u32>(memory + 16, stackRva);
    entry(FidMiniDumpMemoryListStream, 4 + 16, memory);

    bool ok = OsRawWriteAt(fd, gBuffer, b.at(), 0);
    // The kernel copies the stack; an unreadable page makes the write fail instead of faulting.
    if (ok && stackSize > 0)
        ok = OsRawWriteAt(fd, reinterpret_cast<const void*>(stackStart), stackSize, stackRva);
    return ok;
}
