// Processor identification through CPUID.
#include "Os/OsCpu.h"
#include "Platform/Platform.h"

#include <cstdio>
#include <cstring>

namespace {

// Puts OsCpuid behind the PixCpuid interface, so that PlatformIdentifyCpu can decode the real
// processor or any other source of register values in the same way.
class ProcessorCpuid final : public PixCpuid
{
public:
    // The order EAX, EBX, ECX, EDX is a contract: PlatformIdentifyCpu picks registers by index, so
    // regs[3] must be EDX.
    void query(u32 leaf, u32 regs[4]) override
    {
        const OsCpuidRegs r = OsCpuid(leaf);
        regs[0] = r.eax;
        regs[1] = r.ebx;
        regs[2] = r.ecx;
        regs[3] = r.edx;
    }
};

// A size of zero means that the descriptor says nothing about that cache, and the size and ways
// found earlier stay. A data-only descriptor therefore cannot wipe out a code cache decoded before
// it.
void SetCache(PlatformCpuInfo* info, u32 l1Data, u8 dataWays, u32 l1Code, u8 codeWays)
{
    if (l1Data) {
        info->l1DataCacheSize = l1Data;
        info->l1DataCacheWays = dataWays;
    }
    if (l1Code) {
        info->l1CodeCacheSize = l1Code;
        info->l1CodeCacheWays = codeWays;
    }
}

// A known descriptor overwrites what it describes, so the last one wins when two name the same
// cache. Other values, zero padding included, fall to default and change nothing. For example,
// 0x0A sets an 8192-byte, 2-way L1 data cache and leaves the L1 code and L2 fields alone.
void DecodeDescriptor(PlatformCpuInfo* info, u8 d)
{
    switch (d) {
    case 0x06: SetCache(info, 0, 0, 8192, 4); break;
    case 0x08:
    case 0x15: SetCache(info, 0, 0, 16384, 4); break;
    case 0x0A: SetCache(info, 8192, 2, 0, 0); break;
    case 0x0C:
    case 0x10:
    case 0x67: SetCache(info, 16384, 4, 0, 0); break;
    case 0x66: SetCache(info, 8192, 4, 0, 0); break;
    case 0x68: SetCache(info, 32768, 4, 0, 0); break;
    case 0x70: SetCache(info, 0, 0, 12288, 8); break;
    case 0x71: SetCache(info, 0, 0, 16384, 8); break;
    case 0x72: SetCache(info, 0, 0, 32768, 8); break;
    case 0x80: SetCache(info, 16384, 4, 16384, 4); break;
    case 0x1A: info->l2CacheSize = 98304; break;
    case 0x41:
    case 0x79:
    case 0x81: info->l2CacheSize = 131072; break;
    case 0x42:
    case 0x7A:
    case 0x82: info->l2CacheSize = 262144; break;
    case 0x43:
    case 0x7B:
    case 0x83: info->l2CacheSize = 524288; break;
    case 0x44:
    case 0x7C:
    case 0x84: info->l2CacheSize = 1048576; break;
    case 0x45:
    case 0x85: info->l2CacheSize = 2097152; break;
    default: break;
    }
}

// Appends to the brand text, truncating at its capacity.
void Append(PlatformCpuInfo* info, const char* suffix)
{
    size_t used = std::strlen(info->brand);
    // The + 1 keeps the last byte for the terminator, so at most sizeof brand - 1 characters are
    // stored.
    while (*suffix && used + 1 < sizeof info->brand)
        info->brand[used++] = *suffix++;
    info->brand[used] = 0;
}

// Replaces the whole text, where Append extends it; snprintf cuts a long text and still terminates
// it.
void SetBrand(PlatformCpuInfo* info, const char* text)
{
    std::snprintf(info->brand, sizeof info->brand, "%s", text);
}

// Builds a name from the vendor, family, model and brand index, which must be decoded before the
// call. Family 6 and 15 models that match no case keep the bare "Intel".
void FallbackName(PlatformCpuInfo* info)
{
    if (std::strcmp(info->vendor, "AuthenticAMD") == 0) {
        SetBrand(info, "AMD");
        return;
    }
    if (std::strcmp(info->vendor, "GenuineIntel") != 0) {
        SetBrand(info, "Unknown CPU!");
        return;
    }
    SetBrand(info, "Intel");
    switch (info->family) {
    case 4: Append(info, " 486"); break;
    case 5: Append(info, " Pentium"); break;
    case 7: Append(info, " \"Merced\" 64-bit"); break;
    case 6:
        switch (info->model) {
        case 6: Append(info, " Pentium II (w/on-die L2)"); break;
        case 0: Append(info, " P6 A-step"); break;
        case 1: Append(info, " P6"); break;
        case 3: Append(info, " Pentium II (.28 micron)"); break;
        case 5: Append(info, " Pentium II (.25 micron)"); break;
        case 7: Append(info, " Pentium III (.25 micron)"); break;
        case 8:
        case 10:
            Append(info, " III (.18 micron)");
            if (info->brandIndex == 3)
                Append(info, " Xeon");
            break;
        case 11:
            Append(info, " III (.13 micron)");
            if (info->brandIndex == 3)
                Append(info, " Celeron");
            else if (info->brandIndex == 6)
                Append(info, " Mobile");
            else if (info->brandIndex == 7)
                Append(info, " Celeron Mobile");
            break;
        default: break;
        }
        break;
    case 15:
        if (info->extendedFamily != 0) {
            SetBrand(info, info->extendedFamily == 1 ? "\"McKinley\" Itanium" : "Unknown Advanced Family");
        } else {
            // With model 15 the extended model decides instead. EAX 0x00010FF0 has model 15 and
            // extended model 1, so it is named like model 1; EAX 0x00000F30 has model 3, matches
            // neither branch and stays "Intel".
            const unsigned model = info->model == 15 ? info->extendedModel : info->model;
            if (model < 2) {
                Append(info, " Pentium 4 (.18 micron)");
                if (info->brandIndex == 14)
                    Append(info, " Xeon");
            } else if (model == 2) {
                Append(info, " Pentium 4 (.13 micron)");
                if (info->brandIndex == 11)
                    Append(info, " Xeon");
            }
        }
        break;
    default: SetBrand(info, ": unknown family!"); break;
    }
}

}  // namespace

void PlatformIdentifyCpu(PixCpuid* source, PlatformCpuInfo* info)
{
    // The steps below write only what the processor reports, so these zeros are the answer for
    // everything else. They also terminate the vendor text and let the last step recognise a
    // missing brand.
    std::memset(info, 0, sizeof *info);
    u32 r[4];

    source->query(0, r);
    // CPUID spreads the vendor text over EBX, EDX and ECX in that order, hence the indexes 1, 3,
    // 2.
    std::memcpy(info->vendor + 0, &r[1], 4);
    std::memcpy(info->vendor + 4, &r[3], 4);
    std::memcpy(info->vendor + 8, &r[2], 4);
    const u32 maxLeaf = r[0];

    if (maxLeaf >= 1) {
        source->query(1, r);
        const u32 eax = r[0], ebx = r[1], edx = r[3];
        info->stepping = eax & 0xF;
        info->model = (eax >> 4) & 0xF;
        info->family = (eax >> 8) & 0xF;
        info->processorType = (eax >> 12) & 0x3;
        info->extendedModel = (eax >> 16) & 0xF;
        info->extendedFamily = static_cast<u8>((eax >> 20) & 0xFF);
        info->brandIndex = static_cast<u8>(ebx & 0xFF);
        info->clflushLineSize = static_cast<u8>((ebx >> 8) & 0xFF);
        info->logicalProcessors = static_cast<u8>((ebx >> 16) & 0xFF);
        info->apicId = static_cast<u8>((ebx >> 24) & 0xFF);
        info->hasTsc = (edx >> 4) & 1;
        info->hasPae = (edx >> 6) & 1;
        info->hasMmx = (edx >> 23) & 1;
        info->hasSse = (edx >> 25) & 1;
        info->hasSse2 = (edx >> 26) & 1;
        // EDX bit 18 reports a serial number. Its upper part is the leaf 1 signature; the other
        // two words come from leaf 3, which is read only when maxLeaf reaches it.
        if ((edx >> 18) & 1) {
            info->serialSignature = eax;
            if (maxLeaf >= 3) {
                source->query(3, r);
                info->serialMiddle = r[3];
                info->serialLow = r[2];
            }
        }
    }

    if (maxLeaf >= 2) {
        source->query(2, r);
        for (int reg = 0; reg < 4; ++reg) {
            // The lowest byte of EAX is not a descriptor, so register 0 starts at byte 1. EAX
            // 0x00004301 skips 0x01 and then decodes 0x43, a 524288-byte L2 cache.
            for (int byte = reg == 0 ? 1 : 0; byte < 4; ++byte)
                DecodeDescriptor(info, static_cast<u8>(r[reg] >> (8 * byte)));
        }
    }

    source->query(0x80000000u, r);
    const u32 maxExtendedLeaf = r[0];
    // Strictly above means that leaf 0x80000001 exists. A source that answers 0 here skips the
    // block, so the 3DNow flags stay clear and the brand comes from FallbackName.
    if (maxExtendedLeaf > 0x80000000u) {
        source->query(0x80000001u, r);
        info->has3DNow = (r[3] >> 31) & 1;
        info->has3DNowPro = (r[3] >> 30) & 1;
        // Leaves beyond the highest one answer with unrelated data.
        if (maxExtendedLeaf >= 0x80000004u) {
            // Three leaves of 16 bytes fill 48 characters; the 49th byte stays zero and ends a
            // brand that uses the full width.
            char text[49] = {0};
            for (u32 i = 0; i < 3; ++i) {
                source->query(0x80000002u + i, r);
                std::memcpy(text + 16 * i, r, 16);
            }
            // The skip ends at the terminator at the latest. A text of nothing but spaces copies
            // no bytes, leaves the brand empty and so leads to FallbackName.
            const char* start = text;
            while (*start == ' ')
                ++start;
            std::memcpy(info->brand, start, std::strlen(start));
        }
    }

    if (info->brand[0] == 0)
        FallbackName(info);
}

namespace {
const PlatformCpuInfo& ProcessCpuInfo()
{
    // The static is initialised by the first call, once even when threads race for it; later calls
    // read the finished result without another CPUID.
    static const PlatformCpuInfo info = [] {
        PlatformCpuInfo i;
        ProcessorCpuid cpuid;
        PlatformIdentifyCpu(&cpuid, &i);
        return i;
    }();
    return info;
}
}  // namespace

void GetPlatformCpuInfo(PlatformCpuInfo* info)
{
    *info = ProcessCpuInfo();
}

bool GetPlatformCpuHasMmx()
{
    return ProcessCpuInfo().hasMmx;
}

bool GetPlatformCpuHasSse()
{
    return ProcessCpuInfo().hasSse || ProcessCpuInfo().hasSse2;
}

bool GetPlatformCpuHasSse2()
{
    return ProcessCpuInfo().hasSse2;
}

bool GetPlatformCpuHas3DNow()
{
    return ProcessCpuInfo().has3DNow;
}

bool GetPlatformCpuHas3DNowPro()
{
    return ProcessCpuInfo().has3DNowPro;
}
