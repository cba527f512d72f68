/*
 * Checks the CPUID decoding in two ways. The first two tests read the processor they run on, one
 * comparing the result with /proc/cpuinfo and the other checking flags and their accessors. The
 * remaining tests fill a FakeCpuid with chosen register values and pass it to PlatformIdentifyCpu,
 * which makes serial numbers, old cache descriptors and rare families testable on any machine.
 * Each fake is built afresh, starting with setVendor, because that call also sets the highest
 * basic leaf and thereby decides which other leaves are read.
 */
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

// Answers CPUID from a table; unknown leaves answer zeros.
class FakeCpuid final : public PixCpuid
{
public:
    // Zeros for a missing leaf matter to the tests: without setBrand, leaf 0x80000000 answers 0,
    // so PlatformIdentifyCpu reads no extended leaves and falls back to a built name.
    void query(u32 leaf, u32 regs[4]) override
    {
        const auto it = leaves.find(leaf);
        for (int i = 0; i < 4; ++i)
            regs[i] = it == leaves.end() ? 0 : it->second[i];
    }
    // Needs at least 12 characters at v, stored in the order EBX, EDX, ECX that the decoder reads
    // back. The 2 in EAX is the highest basic leaf, so leaves 1 and 2 are queried but leaf 3 is
    // not. It replaces the whole of leaf 0, so a test that wants a higher limit must change it
    // afterwards.
    void setVendor(const char* v)
    {
        u32 r[4] = {2, 0, 0, 0};
        std::memcpy(&r[1], v, 4);
        std::memcpy(&r[3], v + 4, 4);
        std::memcpy(&r[2], v + 8, 4);
        leaves[0] = {r[0], r[1], r[2], r[3]};
    }
    // Takes at most 48 characters. Shorter texts are padded with zeros; one of exactly 48 fills
    // the three leaves with no terminator. Leaf 0x80000000 announces 0x80000004 as the highest
    // extended leaf, which is the least the decoder accepts before it reads a brand.
    void setBrand(const char* text)
    {
        char padded[48] = {0};
        std::memcpy(padded, text, std::strlen(text));
        leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
        for (u32 i = 0; i < 3; ++i) {
            std::array<u32, 4> r;
            std::memcpy(r.data(), padded + 16 * i, 16);
            leaves[0x80000002u + i] = r;
        }
    }
    std::map<u32, std::array<u32, 4>> leaves;
};

// Returns the value of the first line that starts with the key, trimmed on both sides, so on a
// machine with several processors it describes the first one listed. The result is empty when the
// file or the key is missing.
std::string CpuinfoField(const std::string& key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // A key ending in a tab must be followed by it ("model\t" is not "model name").
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // A value of blanks only works too: find_first_not_of answers npos, erase then removes
        // everything, and npos + 1 in the next line wraps to 0.
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
    }
    return {};
}

// Removes the trailing spaces that PlatformIdentifyCpu leaves in the brand, since it strips only
// leading ones while CpuinfoField trims both ends.
std::string Trimmed(const char* text)
{
    std::string s(text);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(CpuInfo, VendorSignatureAndBrandMatchTheSystemsView)
{
    PlatformCpuInfo info;
    GetPlatformCpuInfo(&info);
    const std::string vendor = CpuinfoField("vendor_id");
    // Without a vendor line there is nothing to compare with, so the test is skipped and does not
    // fail.
    if (vendor.empty())
        GTEST_SKIP() << "/proc/cpuinfo has no vendor";
    EXPECT_EQ(vendor, info.vendor);
    EXPECT_EQ(0, info.vendor[12]);

    // The kernel shows the family and model with their extensions folded in.
    const unsigned family = info.family == 15 ? info.family + info.extendedFamily : info.family;
    // The extended model forms the high four bits: extended model 0x9 with model 0xA gives 0x9A,
    // shown by the kernel as 154. Families other than 6 and 15 use the plain model.
    const unsigned model =
        info.family == 6 || info.family == 15 ? (info.extendedModel << 4) | info.model : info.model;
    EXPECT_EQ(CpuinfoField("cpu family"), std::to_string(family));
    EXPECT_EQ(CpuinfoField("model\t"), std::to_string(model));
    EXPECT_EQ(CpuinfoField("stepping"), std::to_string(info.stepping));

    ASSERT_NE(0, info.brand[0]);
    EXPECT_NE(' ', info.brand[0]);
    const std::string brand = CpuinfoField("model name");
    // The spaces around the list let the search for " hypervisor " match a whole word, even as the
    // first or last flag.
    const std::string flags = std::string(" ").append(CpuinfoField("flags")).append(" ");
    if (brand != Trimmed(info.brand) && flags.find(" hypervisor ") != std::string::npos) {
        // The kernel keeps the brand it read at boot; a virtual machine moved to another host
        // since then answers CPUID with the new host's brand.
        std::cout << "brand differs under a hypervisor: kernel \"" << brand << "\", processor \"" << info.brand
                  << "\"\n";
    } else {
        EXPECT_EQ(brand, Trimmed(info.brand));
    }
}

TEST(CpuInfo, FlagsOfThisProcessor)
{
    PlatformCpuInfo info;
    GetPlatformCpuInfo(&info);
    // Every x86-64 processor has these.
    EXPECT_TRUE(info.hasTsc);
    EXPECT_TRUE(info.hasMmx);
    EXPECT_TRUE(info.hasSse2);
    EXPECT_TRUE(GetPlatformCpuHasSse());
    EXPECT_EQ(static_cast<bool>(info.hasSse2), GetPlatformCpuHasSse2());
    EXPECT_EQ(static_cast<bool>(info.has3DNow), GetPlatformCpuHas3DNow());
    EXPECT_EQ(static_cast<bool>(info.has3DNowPro), GetPlatformCpuHas3DNowPro());
    EXPECT_EQ(static_cast<bool>(info.hasMmx), GetPlatformCpuHasMmx());
}

TEST(CpuInfo, SignatureFieldsFromLeafOne)
{
    FakeCpuid cpu;
    cpu.setVendor("GenuineIntel");
    // stepping 3, model 0xA, family 6, type 1, extended model 0x9, extended family 0x12
    cpu.leaves[1] = {0x0129'16A3u, 0x0708'1004u, 0, (1u << 4) | (1u << 6) | (1u << 23) | (1u << 25)};
    cpu.setBrand("Test CPU");
    PlatformCpuInfo info;
    PlatformIdentifyCpu(&cpu, &info);
    // EBX 0x07081004 splits into bytes from the top: APIC id 0x07, 0x08 logical processors, line
    // size field 0x10 and brand index 0x04. EDX has bits 4, 6, 23 and 25 set but not 26, so SSE is
    // reported without SSE2.
    EXPECT_STREQ("GenuineIntel", info.vendor);
    EXPECT_EQ(3u, info.stepping);
    EXPECT_EQ(0xAu, info.model);
    EXPECT_EQ(6u, info.family);
    EXPECT_EQ(1u, info.processorType);
    EXPECT_EQ(0x9u, info.extendedModel);
    EXPECT_EQ(0x12u, info.extendedFamily);
    EXPECT_EQ(0x07u, info.apicId);
    EXPECT_EQ(0x08u, info.logicalProcessors);
    EXPECT_EQ(0x10u, info.clflushLineSize);
    EXPECT_EQ(0x04u, info.brandIndex);
    EXPECT_TRUE(info.hasTsc);
    EXPECT_TRUE(info.hasPae);
    EXPECT_TRUE(info.hasMmx);
    EXPECT_TRUE(info.hasSse);
    EXPECT_FALSE(info.hasSse2);
    EXPECT_EQ(0u, info.serialSignature);  // no serial number reported
}

TEST(CpuInfo, SerialNumberWhenReported)
{
    FakeCpuid cpu;
    cpu.setVendor("GenuineIntel");
    // Raises the highest basic leaf from 2 to 3; otherwise the decoder would fill in the signature
    // but never ask for leaf 3.
    cpu.leaves[0][0] = 3;
    cpu.leaves[1] = {0x0000'0673u, 0, 0, 1u << 18};
    // The middle word is expected from EDX and the low word from ECX, so the two values differ to
    // catch a swap.
    cpu.leaves[3] = {0, 0, 0xCCCC'0003u, 0xDDDD'0003u};
    PlatformCpuInfo info;
    PlatformIdentifyCpu(&cpu, &info);
    EXPECT_EQ(0x0000'0673u, info.serialSignature);
    EXPECT_EQ(0xDDDD'0003u, info.serialMiddle);
    EXPECT_EQ(0xCCCC'0003u, info.serialLow);
}

TEST(CpuInfo, BrandLosesLeadingSpaces)
{
    FakeCpuid cpu;
    cpu.setVendor("GenuineIntel");
    cpu.setBrand("  Intel(R) Pentium(R) 4 CPU 2.40GHz");
    PlatformCpuInfo info;
    PlatformIdentifyCpu(&cpu, &info);
    EXPECT_STREQ("Intel(R) Pentium(R) 4 CPU 2.40GHz", info.brand);
    EXPECT_EQ(0, info.brand[std::strlen("Intel(R) Pentium(R) 4 CPU 2.40GHz")]);
}

// With 48 characters the leaves hold no zero byte, so the comparison holds only if the decoder
// supplies the terminator itself.
TEST(CpuInfo, FullWidthBrandIsTerminated)
{
    FakeCpuid cpu;
    cpu.setVendor("AuthenticAMD");
    const std::string full(48, 'x');
    cpu.setBrand(full.c_str());
    PlatformCpuInfo info;
    PlatformIdentifyCpu(&cpu, &info);
    EXPECT_EQ(full, info.brand);
}

TEST(CpuInfo, LeafTwoDescriptors)
{
    struct Case
    {
        std::array<u32, 4> regs;
        u32 l1Data, l1DataWays, l1Code, l1CodeWays, l2;
    };
    // In the fourth case EAX 0x00080A01 skips 0x01, then 0x0A gives 8192 bytes 2-way data and 0x08
    // gives 16384 bytes 4-way code; 0x44 in ECX gives the L2 size. In the fifth, EDX 0x72427000 is
    // read from the low byte: 0x70 sets 12288 bytes of code cache, 0x42 the L2 cache, and 0x72
    // replaces the code size with 32768.
    const Case cases[] = {
        {{0x0000'4301u, 0, 0, 0}, 0, 0, 0, 0, 524288},                  // 0x43
        {{0x0000'0001u, 0x0000'0043u, 0, 0}, 0, 0, 0, 0, 524288},       // in EBX
        {{0x0000'0043u, 0, 0, 0}, 0, 0, 0, 0, 0},                      // lowest EAX byte is no descriptor
        {{0x0008'0A01u, 0, 0x0000'0044u, 0}, 8192, 2, 16384, 4, 1048576},
        {{0x0000'0001u, 0, 0, 0x7242'7000u}, 0, 0, 32768, 8, 262144},  // later descriptors win
        {{0x0000'8001u, 0, 0, 0x0000'001Au}, 16384, 4, 16384, 4, 98304},
        {{0x0000'6601u, 0x0000'0068u, 0, 0}, 32768, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeCpuid cpu;
        cpu.setVendor("GenuineIntel");
        cpu.leaves[2] = c.regs;
        cpu.setBrand("x");
        PlatformCpuInfo info;
        PlatformIdentifyCpu(&cpu, &info);
        SCOPED_TRACE(testing::Message() << std::hex << c.regs[0] << " " << c.regs[1] << " " << c.regs[3]);
        EXPECT_EQ(c.l1Data, info.l1DataCacheSize);
        EXPECT_EQ(c.l1DataWays, info.l1DataCacheWays);
        EXPECT_EQ(c.l1Code, info.l1CodeCacheSize);
        EXPECT_EQ(c.l1CodeWays, info.l1CodeCacheWays);
        EXPECT_EQ(c.l2, info.l2CacheSize);
    }
}

TEST(CpuInfo, ThreeDNowFlagsFromExtendedLeaf)
{
    FakeCpuid cpu;
    cpu.setVendor("AuthenticAMD");
    // The brand is needed for more than its text: setBrand also announces the extended leaves,
    // without which the decoder would not read 0x80000001.
    cpu.setBrand("AMD Athlon");
    cpu.leaves[0x80000001u] = {0, 0, 0, (1u << 31) | (1u << 30)};
    PlatformCpuInfo info;
    PlatformIdentifyCpu(&cpu, &info);
    EXPECT_TRUE(info.has3DNow);
    EXPECT_TRUE(info.has3DNowPro);
}

TEST(CpuInfo, FallbackNames)
{
    struct Case
    {
        const char* vendor;
        u32 eax;        // leaf 1 EAX
        u8 brandIndex;  // leaf 1 EBX low byte
        const char* expected;
    };
    // EAX holds the model in bits 4 to 7, the family in bits 8 to 11 and the extended family from
    // bit 20. So 0x06A0 is family 6, model 10, and 0x00100F00 is family 15 with extended family 1.
    const Case cases[] = {
        {"AuthenticAMD", 0x0000'0F00u, 0, "AMD"},
        {"CyrixInstead", 0x0000'0500u, 0, "Unknown CPU!"},
        {"GenuineIntel", 0x0000'0400u, 0, "Intel 486"},
        {"GenuineIntel", 0x0000'0500u, 0, "Intel Pentium"},
        {"GenuineIntel", 0x0000'0700u, 0, "Intel \"Merced\" 64-bit"},
        {"GenuineIntel", 0x0000'0660u, 0, "Intel Pentium II (w/on-die L2)"},
        {"GenuineIntel", 0x0000'0600u, 0, "Intel P6 A-step"},
        {"GenuineIntel", 0x0000'0610u, 0, "Intel P6"},
        {"GenuineIntel", 0x0000'0630u, 0, "Intel Pentium II (.28 micron)"},
        {"GenuineIntel", 0x0000'0650u, 0, "Intel Pentium II (.25 micron)"},
        {"GenuineIntel", 0x0000'0670u, 0, "Intel Pentium III (.25 micron)"},
        {"GenuineIntel", 0x0000'0680u, 0, "Intel III (.18 micron)"},
        {"GenuineIntel", 0x0000'06A0u, 3, "Intel III (.18 micron) Xeon"},
        {"GenuineIntel", 0x0000'06B0u, 3, "Intel III (.13 micron) Celeron"},
        {"GenuineIntel", 0x0000'06B0u, 6, "Intel III (.13 micron) Mobile"},
        {"GenuineIntel", 0x0000'06B0u, 7, "Intel III (.13 micron) Celeron Mobile"},
        {"GenuineIntel", 0x0000'06B0u, 0, "Intel III (.13 micron)"},
        {"GenuineIntel", 0x0000'06D0u, 0, "Intel"},
        {"GenuineIntel", 0x0010'0F00u, 0, "\"McKinley\" Itanium"},
        {"GenuineIntel", 0x0020'0F00u, 0, "Unknown Advanced Family"},
        {"GenuineIntel", 0x0000'0F10u, 0, "Intel Pentium 4 (.18 micron)"},
        {"GenuineIntel", 0x0000'0F10u, 14, "Intel Pentium 4 (.18 micron) Xeon"},
        {"GenuineIntel", 0x0000'0F20u, 11, "Intel Pentium 4 (.13 micron) Xeon"},
        {"GenuineIntel", 0x0001'0FF0u, 0, "Intel Pentium 4 (.18 micron)"},  // model 15: extended model 1
        {"GenuineIntel", 0x0000'0F30u, 0, "Intel"},
        {"GenuineIntel", 0x0000'0300u, 0, ": unknown family!"},
    };
    for (const Case& c : cases) {
        // No setBrand here: an empty brand is what sends PlatformIdentifyCpu to the fallback
        // names.
        FakeCpuid cpu;
        cpu.setVendor(c.vendor);
        cpu.leaves[1] = {c.eax, c.brandIndex, 0, 0};
        PlatformCpuInfo info;
        PlatformIdentifyCpu(&cpu, &info);
        EXPECT_STREQ(c.expected, info.brand) << c.vendor << " " << std::hex << c.eax;
    }
}

}  // namespace
