#include "Compatibility/CompatibilitySysInfoGatherer.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsCpu.h"
#include "Os/OsGlProbe.h"
#include "Os/OsLocalFile.h"
#include "Os/OsProbeNet.h"
#include "Os/OsRawFile.h"
#include "Os/OsSysInfo.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Compatibility");

std::mutex gRootMutex;
std::string gRoot;

std::string SysInfoRoot()
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    return gRoot;
}

constexpr const char* kDisplayClassGuid = "{4d36e968-e325-11ce-bfc1-08002be10318}";
constexpr u16 kDefaultUdpPorts[] = {2311, 2313, 2315, 2325};
constexpr const char* kDefaultSites[] = {"http://www.google.com/", "http://www.wikipedia.org/",
                                         "http://www.example.com/"};
constexpr int kHttpTimeoutMs = 7000;
constexpr int kPingTimeoutMs = 2000;
constexpr int kPingTries = 3;
constexpr u32 kCpuidLeaves[CompatibilityCpuidRecords] = {0,          1,          2,          3,         0x80000000,
                                                         0x80000001, 0x80000002, 0x80000003, 0x80000004};

void CopyText(WChar* out, size_t size, const WChar* text)
{
    size_t n = 0;
    if (text)
        for (; n + 1 < size && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

void CopyUtf8(WChar* out, size_t size, const std::string& text)
{
    const u32 n = ConvertUtf8ToWchar(out, static_cast<u32>(size - 1), text.data(), static_cast<u32>(text.size()));
    out[n] = 0;
}

// 8-bit form of wide text for names handed to the system; units above 255 become '?'.
std::string Narrow(const WChar* text, size_t limit)
{
    std::string out;
    for (size_t i = 0; text && text[i] && out.size() < limit; ++i)
        out.push_back(text[i] < 256 ? static_cast<char>(text[i]) : '?');
    return out;
}

// Names of the PCI base classes, by class code.
const char* PciClassName(u32 classCode)
{
    static const char* const kNames[] = {"Unclassified device",
                                         "Mass storage controller",
                                         "Network controller",
                                         "Display controller",
                                         "Multimedia controller",
                                         "Memory controller",
                                         "Bridge",
                                         "Communication controller",
                                         "Generic system peripheral",
                                         "Input device controller",
                                         "Docking station",
                                         "Processor",
                                         "Serial bus controller",
                                         "Wireless controller",
                                         "Intelligent controller",
                                         "Satellite communications controller",
                                         "Encryption controller",
                                         "Signal processing controller",
                                         "Processing accelerators",
                                         "Non-Essential Instrumentation"};
    const u32 base = classCode >> 16;
    return base < sizeof kNames / sizeof kNames[0] ? kNames[base] : "Unassigned class";
}

// Attribute values are read by a markup parser: quote the characters that would end or open
// markup.
std::u16string EscapeAttribute(const WChar* value)
{
    std::u16string out;
    for (const WChar* p = value; p && *p; ++p) {
        switch (*p) {
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        default: out.push_back(*p);
        }
    }
    return out;
}

}  // namespace

int CompatibilityScanPciHardwareId(const char* hwId, CompatibilityPciId* id)
{
    // "PCI\\VEN_%x&DEV_%x&SUBSYS_%x&REV_%x": literal text must match; each number may have
    // leading blanks and a "0x".
    static const char* const kLiterals[] = {"PCI\\VEN_", "&DEV_", "&SUBSYS_", "&REV_"};
    if (!hwId) return 0;
    const char* p = hwId;
    int matched = 0;
    for (const char* literal : kLiterals) {
        const size_t n = std::strlen(literal);
        if (std::strncmp(p, literal, n) != 0) break;
        p += n;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
        if (!std::isxdigit(static_cast<unsigned char>(*p))) break;
        u32 value = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
            const char c = *p;
            const u32 digit = c <= '9' ? static_cast<u32>(c - '0') : static_cast<u32>((c | 0x20) - 'a' + 10);
            value = value * 16 + digit;
        }
        switch (matched) {
        case 0: id->vendorId = static_cast<u16>(value); break;
        case 1: id->deviceId = static_cast<u16>(value); break;
        case 2:
            id->subsysId = static_cast<u16>(value >> 16);
            id->subsysVendorId = static_cast<u16>(value & 0xffff);
            break;
        default: id->revision = static_cast<u8>(value); break;
        }
        ++matched;
    }
    return matched;
}

void CompatibilitySetSysInfoRoot(const char* root)
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    gRoot = root ? root : "";
}

// --- Device records ---------------------------------------------------------------------------

CompatibilityGraphicsDeviceInfo::CompatibilityGraphicsDeviceInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    CopyText(description_, CompatibilityTextSize, u"Unknown Device");
    CopyText(vendorName_, CompatibilityTextSize, u"Unknown Vendor");
    CopyText(driverVersion_, CompatibilityTextSize, u"Unknown");
    CopyText(d3dDeviceName_, CompatibilityTextSize, u"Unknown");
    CopyText(d3dDriver_, CompatibilityTextSize, u"Unknown");
    CopyText(d3dDriverVersion_, CompatibilityTextSize, u"Unknown");
}

const WChar* CompatibilityGraphicsDeviceInfo::capString(int index) const
{
    return index >= 0 && index < capCount_ ? capStrings_[index] : nullptr;
}

void CompatibilityGraphicsDeviceInfo::release()
{
    delete this;
}

CompatibilityPciDeviceInfo::CompatibilityPciDeviceInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CompatibilityPciDeviceInfo::release()
{
    delete this;
}

CompatibilitySoundDeviceInfo::CompatibilitySoundDeviceInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CompatibilitySoundDeviceInfo::release()
{
    delete this;
}

CompatibilityOpenGlInfo::CompatibilityOpenGlInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CompatibilityOpenGlInfo::release()
{
    delete this;
}

// --- The gatherer -----------------------------------------------------------------------------

// Linux stand-ins for the Windows codes the results carry:
//   platform type 2 (the NT family: one code base, protected memory, like Linux);
//   OS type 0 (not one of the Windows versions), description from os-release PRETTY_NAME and
//   the kernel's name and release, version record from the kernel release "major.minor.patch".
// Facts without a Linux source keep their reset values: the Internet Explorer, MSXML, Flash,
// Windows Installer and DirectX versions, the win.ini driver switch, the display settings and the
// Direct3D probes. The default browser comes from the desktop's http handler.
class Win32CompatibilitySysInfoGatherer final : public PoxCompatibilitySysInfoGatherer, public PixCompatibilitySysInfo
{
public:
    Win32CompatibilitySysInfoGatherer() { reset(); }
    ~Win32CompatibilitySysInfoGatherer() { freeSummary(); }

    // Control face.
    void setGraphicsDeviceFinder(PixCompatibilityGraphicsDeviceFinder* finder) override
    {
        finder_ = finder;
        probeHost_[0] = 0;
        portCount_ = 0;
        udpStatus_ = 0;
    }
    void setProbeHostName(const WChar* name) override { CopyText(probeHost_, CompatibilityLongTextSize, name); }
    void gatherSystemInfo(u32 request) override;
    PixCompatibilitySysInfo* sysInfo() override { return this; }
    int writeSummaryFile(const WChar* path) override;
    const WChar* summary() override;
    void release() override { delete this; }

    // Query face.
    bool sysInfoAvailable(u32* flags) override
    {
        if (flags) *flags = flags_;
        return flags_ != 0;
    }
    int cpuSpeedMeasured() override { return cpuSpeed_; }
    int cpuSpeed() override { return cpuSpeed_ + cpuSpeedError_; }
    int memSpeed() override { return memSpeed_ + memSpeedError_; }
    int physicalMemory() override { return physicalMemory_; }
    int diskAvailable() override { return diskFree_; }
    int osPlatform() override { return platform_; }
    CompatibilityVersion osVersion() override
    {
        if (platform_ == 1 || platform_ == 2) return osVersion_;
        return CompatibilityVersion{};
    }
    const WChar* osDescription() override { return osDescription_; }
    int osType() override { return osType_; }
    CompatibilityOpenGlInfo* openGlInfo() override
    {
        return ZAMTA_NEW_TAG("CompatibilityOpenGlInfo", SystemNew, false) CompatibilityOpenGlInfo(openGl_);
    }
    int numGraphicsDevices() override { return graphicsCount_; }
    CompatibilityGraphicsDeviceInfo* graphicsDevice(int index) override
    {
        if (index < 0 || index >= graphicsCount_) return nullptr;
        return ZAMTA_NEW_TAG("CompatibilityGraphicsDeviceInfo", SystemNew, false)
            CompatibilityGraphicsDeviceInfo(graphics_[index]);
    }
    CompatibilityGraphicsDeviceInfo* primaryGraphicsDevice() override
    {
        const int index = primaryIndex();
        return index < 0 ? nullptr : graphicsDevice(index);
    }
    int numSoundDevices() override { return soundCount_; }
    CompatibilitySoundDeviceInfo* soundDevice(int index) override
    {
        if (index < 0 || index >= soundCount_) return nullptr;
        return ZAMTA_NEW_TAG("CompatibilitySoundDeviceInfo", SystemNew, false) CompatibilitySoundDeviceInfo(sound_[index]);
    }
    int numPciDevices() override { return pciCount_; }
    CompatibilityPciDeviceInfo* pciDevice(int index) override
    {
        if (index < 0 || index >= pciCount_) return nullptr;
        return ZAMTA_NEW_TAG("CompatibilityPciDeviceInfo", SystemNew, false) CompatibilityPciDeviceInfo(pci_[index]);
    }
    int udpPortStatus() override { return udpStatus_; }
    bool internetStatus() override { return internet_; }
    const WChar* defaultBrowser() override { return browser_; }
    bool softwareVersion(int index, CompatibilityVersion* out) override
    {
        if (index < 0 || index >= CompatibilitySoftwareVersions) return false;
        if (out) *out = software_[index];
        return true;
    }
    void gatherOpenGlInfo() override;
    // The Direct3D 8 runtime does not exist here: both probes take their quiet failure path
    // ("d3d8.dll" cannot be loaded) and leave the Direct3D fields at their defaults.
    void gatherDirectXInfo() override {}
    void gatherAdditionalDirectXDeviceInfo() override {}
    int colorBits() override { return colorBits_; }
    int screenWidth() override { return screenWidth_; }
    int screenHeight() override { return screenHeight_; }

private:
    void reset();
    void freeSummary()
    {
        delete[] summary_;
        summary_ = nullptr;
    }
    int primaryIndex() const
    {
        for (int i = 0; i < graphicsCount_; ++i)
            if (graphics_[i].primary_) return i;
        return -1;
    }

    void gatherOsInfo();
    void gatherSystemSettings();
    void gatherMem();
    void gatherCpuSpeed();
    void gatherMemSpeed();
    bool gatherPciDevices();
    bool gatherGraphicsDevices();
    bool gatherSoundDevices();
    void gatherGraphicsDriverInfo();
    void gatherSoftwareVersions();
    void gatherNetworkInfo(u32 request);
    void gatherUdpPorts();
    bool ping(u32 address, u16 port);
    void gatherDisk();

    u32 flags_;
    int platform_;
    CompatibilityVersion osVersion_;
    int osType_;
    WChar osDescription_[CompatibilityLongTextSize];
    int physicalMemory_;
    int memSpeed_;
    int memSpeedError_;
    int diskFree_;
    int cpuSpeed_;
    int cpuSpeedError_;
    CompatibilityCpuid cpuid_[CompatibilityCpuidRecords];
    int graphicsCount_;
    CompatibilityGraphicsDeviceInfo graphics_[CompatibilityMaxGraphicsDevices];
    int pciCount_;
    CompatibilityPciDeviceInfo pci_[CompatibilityMaxPciDevices];
    CompatibilityOpenGlInfo openGl_;
    int soundCount_;
    CompatibilitySoundDeviceInfo sound_[CompatibilityMaxSoundDevices];
    CompatibilityVersion software_[CompatibilitySoftwareVersions];
    int udpStatus_;
    WChar probeHost_[CompatibilityLongTextSize] = {};
    u16 ports_[CompatibilityMaxUdpPorts] = {};
    int portCount_ = 0;
    u8 portResults_[CompatibilityMaxUdpPorts];
    bool internet_;
    WChar browser_[CompatibilityLongTextSize];
    int colorBits_;
    int screenWidth_;
    int screenHeight_;
    PixCompatibilityGraphicsDeviceFinder* finder_ = nullptr;
    WChar* summary_ = nullptr;
};

void Win32CompatibilitySysInfoGatherer::reset()
{
    // The probe host name is kept: it is a setting of the caller, not a gathered fact.
    flags_ = 0;
    platform_ = 0;
    osVersion_ = CompatibilityVersion{};
    osType_ = 0;
    osDescription_[0] = 0;
    physicalMemory_ = memSpeed_ = memSpeedError_ = diskFree_ = cpuSpeed_ = cpuSpeedError_ = 0;
    std::memset(cpuid_, 0, sizeof cpuid_);
    graphicsCount_ = pciCount_ = soundCount_ = 0;
    openGl_ = CompatibilityOpenGlInfo();
    for (CompatibilityVersion& v : software_) v = CompatibilityVersion{};
    udpStatus_ = 0;
    portCount_ = 0;
    std::memset(portResults_, 0, sizeof portResults_);
    internet_ = false;
    browser_[0] = 0;
    colorBits_ = screenWidth_ = screenHeight_ = 0;
    freeSummary();
}

void Win32CompatibilitySysInfoGatherer::gatherSystemInfo(u32 request)
{
    reset();
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherSystemInfo %08x\n", request);
    if (request & CompatibilityInfoSettings) request |= CompatibilityInfoOs;
    if (request & CompatibilityInfoGraphicsDriver) request |= CompatibilityInfoDevices;
    if (request & CompatibilityInfoUdpPorts) request |= CompatibilityInfoInternet;

    if (request & CompatibilityInfoOs) gatherOsInfo();
    if (request & CompatibilityInfoSettings) gatherSystemSettings();
    if (request & CompatibilityInfoMemory) gatherMem();
    if (request & CompatibilityInfoCpu) gatherCpuSpeed();
    if (request & CompatibilityInfoMemorySpeed) gatherMemSpeed();
    if (request & CompatibilityInfoDevices) {
        if (gatherPciDevices() && gatherGraphicsDevices() && gatherSoundDevices()) flags_ |= CompatibilityInfoDevices;
    }
    if (request & CompatibilityInfoGraphicsDriver) gatherGraphicsDriverInfo();
    if (request & CompatibilityInfoSoftware) gatherSoftwareVersions();
    if (request & CompatibilityInfoInternet) gatherNetworkInfo(request);
    if (request & CompatibilityInfoDisk) gatherDisk();
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: done gathering info\n");
}

void Win32CompatibilitySysInfoGatherer::gatherOsInfo()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherOsInfo\n");
    const std::string root = SysInfoRoot();
    CopyText(osDescription_, CompatibilityLongTextSize, u"Unknown");
    OsKernelFacts kernel;
    if (!OsReadKernelFacts(root, &kernel)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: could not read the kernel version\n");
        return;
    }
    platform_ = 2;
    osType_ = 0;
    // "6.1.0-18-amd64": major, minor and patch level.
    u32 numbers[3] = {};
    const char* p = kernel.release.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        numbers[i] = static_cast<u32>(std::strtoul(p, &end, 10));
        if (end == p || *end != '.') break;
        p = end + 1;
    }
    osVersion_ = CompatibilityVersion{{numbers[0], numbers[1], numbers[2] & 0xffff, 0}};
    std::string name = OsReadOsReleaseValue(root, "PRETTY_NAME");
    if (name.empty()) name = OsReadOsReleaseValue(root, "NAME");
    const std::string description =
        (name.empty() ? std::string() : name + " ") + "(" + kernel.sysname + " " + kernel.release + ")";
    CopyUtf8(osDescription_, CompatibilityLongTextSize, description);
    flags_ |= CompatibilityInfoOs;
}

void Win32CompatibilitySysInfoGatherer::gatherSystemSettings()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherSystemSettings\n");
    // The default browser: the desktop's http handler and its command line, named by the first
    // of these words it contains. The display settings belong to the display server; they
    // stay 0.
    struct Browser
    {
        const char* word;
        const WChar* name;
    };
    static const Browser kBrowsers[] = {{"iexplore", u"IExplore"}, {"netscape", u"Netscape"}, {"opera", u"Opera"},
                                        {"mozilla", u"Mozilla"},   {"mosaic", u"Mosaic"}};
    CopyText(browser_, CompatibilityLongTextSize, u"Unknown");
    std::string command;
    if (OsReadDefaultUrlHandler(&command)) {
        for (const Browser& b : kBrowsers) {
            if (command.find(b.word) == std::string::npos) continue;
            CopyText(browser_, CompatibilityLongTextSize, b.name);
            break;
        }
    }
    flags_ |= CompatibilityInfoSettings;
}

void Win32CompatibilitySysInfoGatherer::gatherMem()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherMem\n");
    u64 bytes = 0;
    if (!OsReadPhysicalMemory(SysInfoRoot(), &bytes)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: could not read the physical memory size\n");
        return;
    }
    // MB rounded to the nearest multiple of 8, halves up.
    physicalMemory_ = static_cast<int>((((bytes >> 20) + 4) & ~static_cast<u64>(7)) & 0x7fffffff);
    flags_ |= CompatibilityInfoMemory;
}

void Win32CompatibilitySysInfoGatherer::gatherCpuSpeed()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherCpuSpeed\n");
    // Every x86-64 processor has CPUID.
    for (int i = 0; i < CompatibilityCpuidRecords; ++i) {
        const OsCpuidRegs r = OsCpuid(kCpuidLeaves[i]);
        cpuid_[i] = CompatibilityCpuid{r.eax, r.ebx, r.ecx, r.edx, 1};
    }
    const double first = CalcCpuSpeed();
    double best = first;
    if (first < 800) {
        double previous = first;
        for (int measured = 1; measured < 12; ++measured) {
            const double x = CalcCpuSpeed();
            best = std::max(best, x);
            if (previous > 1 && std::fabs(x - previous) / previous < 0.05) break;
            previous = x;
        }
    }
    cpuSpeed_ = static_cast<int>(best);
    cpuSpeedError_ = static_cast<int>(cpuSpeed_ * 0.02);
    flags_ |= CompatibilityInfoCpu;
}

void Win32CompatibilitySysInfoGatherer::gatherMemSpeed()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherMemSpeed\n");
    double best = 0;
    for (int i = 0; i < 3; ++i) best = std::max(best, CalcMemSpeed());
    memSpeed_ = static_cast<int>(best);
    memSpeedError_ = static_cast<int>(memSpeed_ * 0.02);
    flags_ |= CompatibilityInfoMemorySpeed;
}

bool Win32CompatibilitySysInfoGatherer::gatherPciDevices()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherPciDevices\n");
    std::vector<OsPciFunction> functions;
    int error = 0;
    if (!OsListPciFunctions(SysInfoRoot(), &functions, &error)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: failed to get list of PCI devices, error = %d\n", error);
        return false;
    }
    for (const OsPciFunction& f : functions) {
        if (pciCount_ >= CompatibilityMaxPciDevices) break;
        // The same hardware id text the Windows device manager shows, scanned the same way.
        char hwId[96];
        std::snprintf(hwId, sizeof hwId, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X", f.vendor & 0xffff,
                      f.device & 0xffff, f.subsystemDevice & 0xffff, f.subsystemVendor & 0xffff, f.revision & 0xff);
        CompatibilityPciDeviceInfo& d = pci_[pciCount_];
        d = CompatibilityPciDeviceInfo();
        const int matches = CompatibilityScanPciHardwareId(hwId, &d.pciId_);
        if (matches < 2)
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: only %d matches when scanning hw id string %a\n", matches,
                 hwId);
        else if (d.pciId_.vendorId == 0 || d.pciId_.deviceId == 0)
            ZLOG(sLog, 4,
                 u"Win32CompatibilitySysInfoGatherer: found suspicious values (vid = %04x, did = %04x) in hw id string "
                 u"%a\n",
                 static_cast<unsigned>(d.pciId_.vendorId), static_cast<unsigned>(d.pciId_.deviceId), hwId);
        CopyUtf8(d.description_, CompatibilityTextSize, f.slot);
        CopyUtf8(d.class_, CompatibilityTextSize, PciClassName(f.classCode));
        if ((f.classCode >> 16) == 0x03) CopyUtf8(d.classGuid_, CompatibilityTextSize, kDisplayClassGuid);
        ++pciCount_;
    }
    return true;
}

bool Win32CompatibilitySysInfoGatherer::gatherGraphicsDevices()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherGraphicsDevices\n");
    const std::string root = SysInfoRoot();
    std::vector<OsGraphicsCard> cards;
    if (!OsListGraphicsCards(root, &cards)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: failed to list graphics devices\n");
        return false;
    }
    std::vector<OsPciFunction> functions;
    int error = 0;
    OsListPciFunctions(root, &functions, &error);
    // The firmware's boot display is the primary device; without one, the first card.
    bool anyBootVga = false;
    for (const OsGraphicsCard& c : cards) anyBootVga = anyBootVga || c.bootVga;
    for (size_t i = 0; i < cards.size() && graphicsCount_ < CompatibilityMaxGraphicsDevices; ++i) {
        const OsGraphicsCard& c = cards[i];
        CompatibilityGraphicsDeviceInfo& d = graphics_[graphicsCount_];
        d = CompatibilityGraphicsDeviceInfo();
        CopyUtf8(d.name_, CompatibilityTextSize, c.driver.empty() ? c.name : c.name + " (" + c.driver + ")");
        d.primary_ = anyBootVga ? c.bootVga : i == 0;
        for (const OsPciFunction& f : functions) {
            if (c.pciSlot.empty() || f.slot != c.pciSlot) continue;
            d.pciId_.vendorId = static_cast<u16>(f.vendor);
            d.pciId_.deviceId = static_cast<u16>(f.device);
            d.pciId_.subsysId = static_cast<u16>(f.subsystemDevice);
            d.pciId_.subsysVendorId = static_cast<u16>(f.subsystemVendor);
            d.pciId_.revision = static_cast<u8>(f.revision);
            break;
        }
        ++graphicsCount_;
    }
    return true;
}

bool Win32CompatibilitySysInfoGatherer::gatherSoundDevices()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherSoundDevices\n");
    std::vector<std::string> cards;
    if (!OsListSoundCards(SysInfoRoot(), &cards)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: failed to list sound devices\n");
        return false;
    }
    for (const std::string& name : cards) {
        if (soundCount_ >= CompatibilityMaxSoundDevices) break;
        sound_[soundCount_] = CompatibilitySoundDeviceInfo();
        CopyUtf8(sound_[soundCount_].name_, CompatibilityTextSize, name);
        ++soundCount_;
    }
    return true;
}

void Win32CompatibilitySysInfoGatherer::gatherGraphicsDriverInfo()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherGraphicsDriverInfo\n");
    const int index = primaryIndex();
    if (index < 0) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: failed to find a primary graphics device\n");
        return;
    }
    if (!finder_) return;
    CompatibilityGraphicsDeviceInfo& d = graphics_[index];
    finder_->findGraphicsDevice(&d.pciId_, d.name_, platform_, d.vendorName_, d.description_, d.driverVersion_);
    d.vendorName_[CompatibilityTextSize - 1] = 0;
    d.description_[CompatibilityTextSize - 1] = 0;
    d.driverVersion_[CompatibilityTextSize - 1] = 0;
    flags_ |= CompatibilityInfoGraphicsDriver;
}

void Win32CompatibilitySysInfoGatherer::gatherSoftwareVersions()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gathering software versions\n");
    // Internet Explorer, MSXML, Flash, Windows Installer and DirectX do not exist here: their
    // records stay 0.0.0.0.
    flags_ |= CompatibilityInfoSoftware;
}

void Win32CompatibilitySysInfoGatherer::gatherNetworkInfo(u32 request)
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherNetworkInfo\n");
    internet_ = false;
    std::memset(portResults_, 0, sizeof portResults_);

    std::vector<std::string> sites;
    if (const char* setting = std::getenv("ZAMTA_PROBE_SITES")) {
        std::string list = setting;
        size_t start = 0;
        while (start < list.size()) {
            const size_t end = list.find_first_of(", \t", start);
            const std::string site = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!site.empty()) sites.push_back(site);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (sites.empty()) sites.assign(std::begin(kDefaultSites), std::end(kDefaultSites));

    for (const std::string& site : sites) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: testing http connection to %a\n", site.c_str());
        bool connected = false;
        const OsHttpProbeResult result = OsHttpProbe(site.c_str(), "Zamta/1.0", kHttpTimeoutMs, &connected);
        if (result == OsHttpProbeResult::Answered) {
            internet_ = true;
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: successfully connection to %a\n", site.c_str());
            break;
        }
        if (result == OsHttpProbeResult::TimedOut)
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: connection to %a timed out%a\n", site.c_str(),
                 connected ? "" : " (handle never created)");
        else
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: could not connect to %a\n", site.c_str());
    }
    flags_ |= CompatibilityInfoInternet;
    if (internet_ && (request & CompatibilityInfoUdpPorts)) gatherUdpPorts();
}

void Win32CompatibilitySysInfoGatherer::gatherUdpPorts()
{
    if (portCount_ == 0) {
        if (const char* setting = std::getenv("ZAMTA_UDP_PROBE_PORTS")) {
            const char* p = setting;
            while (*p && portCount_ < CompatibilityMaxUdpPorts) {
                char* end = nullptr;
                const unsigned long port = std::strtoul(p, &end, 10);
                if (end == p) break;
                if (port > 0 && port <= 65535) ports_[portCount_++] = static_cast<u16>(port);
                p = end;
                while (*p == ',' || *p == ' ') ++p;
            }
        }
        if (portCount_ == 0)
            for (u16 port : kDefaultUdpPorts) ports_[portCount_++] = port;
    }
    udpStatus_ = 0;

    std::string host = Narrow(probeHost_, CompatibilityLongTextSize - 1);
    if (host.empty())
        if (const char* setting = std::getenv("ZAMTA_UDP_PROBE_HOST")) host = setting;
    WChar wideHost[CompatibilityLongTextSize];
    MbstowcsU(wideHost, host.c_str(), CompatibilityLongTextSize - 1);
    wideHost[CompatibilityLongTextSize - 1] = 0;
    std::vector<u32> addresses;
    if (!OsResolveIpv4(host.c_str(), &addresses)) {
        ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: Can't resolve hostname '%s'\n", wideHost);
        return;
    }
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: Resolved hostname %s\n", wideHost);
    udpStatus_ = 1;

    size_t start = 0;
    for (int i = 0; i < portCount_; ++i) {
        bool answered = false;
        for (size_t k = 0; k < addresses.size() && !answered; ++k) {
            const size_t index = (start + k) % addresses.size();
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: trying %a port %d\n",
                 OsIpv4Text(addresses[index]).c_str(), static_cast<int>(ports_[i]));
            if (ping(addresses[index], ports_[i])) {
                answered = true;
                portResults_[i] = 1;
                start = index;
            }
        }
        if (!answered) {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: failed to connect on port %d\n", static_cast<int>(ports_[i]));
            udpStatus_ = 2;
        }
    }
    flags_ |= CompatibilityInfoUdpPorts;
}

bool Win32CompatibilitySysInfoGatherer::ping(u32 address, u16 port)
{
    const int socket = OsUdpConnect(address, port);
    if (socket < 0) return false;
    bool answered = false;
    for (int attempt = 0; attempt < kPingTries && !answered; ++attempt) {
        if (!OsUdpSend(socket, "hello", 5)) {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: Could not send ping on port %d\n", static_cast<int>(port));
            break;
        }
        if (OsUdpWaitDatagram(socket, kPingTimeoutMs) == OsUdpWaitResult::Datagram) {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: Got response to ping on port %d\n", static_cast<int>(port));
            answered = true;
        } else {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: Did not receive response to ping on port %d\n",
                 static_cast<int>(port));
        }
    }
    OsUdpClose(socket);
    return answered;
}

void Win32CompatibilitySysInfoGatherer::gatherDisk()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherDisk\n");
    const std::string root = SysInfoRoot();
    std::vector<std::string> mounts;
    if (!OsListFixedMounts(root, &mounts)) {
        ZLOG(sLog, 4,
             u"Win32CompatibilitySysInfoGatherer: could not get list of logical disk drives, error = %08x\n", 2u);
        return;
    }
    u64 best = 0;
    for (const std::string& mount : mounts) {
        u64 bytes = 0;
        int error = 0;
        if (!OsFreeBytesAvailable(root + mount, &bytes, &error)) {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: could not get disk space available for %a, error = %08x\n",
                 mount.c_str(), static_cast<unsigned>(error));
            continue;
        }
        best = std::max(best, bytes >> 20);
    }
    diskFree_ = static_cast<int>(std::min<u64>(best, 0x7fffffff));
    flags_ |= CompatibilityInfoDisk;
}

void Win32CompatibilitySysInfoGatherer::gatherOpenGlInfo()
{
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: gatherAdditionalOpenGlInfo\n");
    if (OsGlLibraryLoaded())
        ZLOG(sLog, 4, u"gatherOpenGlInfo: already loaded libEGL.so.1\n");
    else
        ZLOG(sLog, 4, u"gatherOpenGlInfo: loading libEGL.so.1\n");
    OsGlStrings strings;
    u32 error = 0;
    OsGlProbeResult result = OsGlProbeResult::NoLibrary;
    const bool completed = FidGuardedCall(nullptr, [&] { result = OsReadGlStrings(&strings, &error); });
    if (!completed) {
        ZLOG(sLog, 4,
             u"Win32CompatibilitySysInfoGatherer::gatherOpenGlInfo - exception occured in the OpenGl library while "
             u"gathering information.");
    } else {
        switch (result) {
        case OsGlProbeResult::Ok:
            ZLOG(sLog, 4, u"gatherOpenGlInfo: getting GL strings\n");
            CopyUtf8(openGl_.renderer_, CompatibilityTextSize, strings.renderer);
            CopyUtf8(openGl_.vendor_, CompatibilityTextSize, strings.vendor);
            CopyUtf8(openGl_.version_, CompatibilityTextSize, strings.version);
            break;
        case OsGlProbeResult::NoLibrary:
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: couldn't load opengl library, error = %08x\n", error);
            break;
        case OsGlProbeResult::NoDisplay:
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: couldn't open a display, error = %08x\n", error);
            break;
        case OsGlProbeResult::NoConfig:
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: couldn't set pixel format, error = %08x\n", error);
            break;
        case OsGlProbeResult::NoContext:
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: couldn't create gl context, error = %08x\n", error);
            break;
        }
    }
    ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: done with OpenGL library, but keeping resident\n");
    ZLOG(sLog, 4, u"gatherAdditionalOpenGlInfo: done\n");
}

const WChar* Win32CompatibilitySysInfoGatherer::summary()
{
    if (summary_) return summary_;
    std::vector<std::u16string> lines;
    WChar line[1024];
    WChar value[1021];
    auto piece = [&](const WChar* text) {
        SnprintfU(line, sizeof line / sizeof line[0], u"%s\n", text);
        lines.emplace_back(line);
    };
    auto attribute = [&](const WChar* name, const WChar* text) {
        const std::u16string escaped = EscapeAttribute(text);
        SnprintfU(line, sizeof line / sizeof line[0], u"  %s=\"%s\"\n", name, escaped.c_str());
        lines.emplace_back(line);
    };
    auto number = [&](const WChar* name, int n) {
        SnprintfU(value, sizeof value / sizeof value[0], u"%d", n);
        attribute(name, value);
    };
    auto version = [&](const WChar* name, const CompatibilityVersion& v) {
        SnprintfU(value, sizeof value / sizeof value[0], u"%d.%d.%d.%d", static_cast<int>(v.part[0]),
                  static_cast<int>(v.part[1]), static_cast<int>(v.part[2]), static_cast<int>(v.part[3]));
        attribute(name, value);
    };
    auto cpuid = [&](const WChar* name, int index, const CompatibilityCpuid& r) {
        if (r.valid)
            SnprintfU(value, sizeof value / sizeof value[0], u"%08x:%08x:%08x:%08x", r.eax, r.ebx, r.ecx, r.edx);
        else
            CopyText(value, sizeof value / sizeof value[0], u"NA");
        const std::u16string escaped = EscapeAttribute(value);
        SnprintfU(line, sizeof line / sizeof line[0], u"  %s%d=\"%s\"\n", name, index, escaped.c_str());
        lines.emplace_back(line);
    };

    lines.emplace_back(u"<SiebelMessage\n");
    CompatibilityVersion own{};
    char exe[PATH_MAX];
    if (OsExecutablePath(exe, sizeof exe)) Win32CompatibilityGetFileVersion(exe, &own);
    SnprintfU(value, sizeof value / sizeof value[0], u"%d.%d.%d.%d %d.%d.%d.%d", static_cast<int>(own.part[0]),
              static_cast<int>(own.part[1]), static_cast<int>(own.part[2]), static_cast<int>(own.part[3]),
              static_cast<int>(own.part[0]), static_cast<int>(own.part[1]), static_cast<int>(own.part[2]),
              static_cast<int>(own.part[3]));
    attribute(u"CheckerVersion", value);
    SnprintfU(value, sizeof value / sizeof value[0], u"%s (build %d)", osDescription_,
              static_cast<int>(osVersion_.part[2]));
    attribute(u"OS", value);
    number(u"PhysicalMemory", physicalMemory_);
    number(u"DiskFree", diskFree_);
    number(u"CPUSpeed", cpuSpeed_);
    number(u"CPUSpeedError", cpuSpeedError_);
    for (int i = 0; i < 4; ++i) cpuid(u"CPURegs", i, cpuid_[i]);
    for (int i = 0; i < 5; ++i) cpuid(u"CPURegsExtended", i, cpuid_[4 + i]);
    number(u"MemSpeed", memSpeed_);
    number(u"MemSpeedError", memSpeedError_);
    attribute(u"GLVersion", openGl_.version_);
    attribute(u"GLVendor", openGl_.vendor_);
    attribute(u"GLRenderer", openGl_.renderer_);
    number(u"DVADisabled", openGl_.dvaDisabled_ ? 1 : 0);
    number(u"ColorBits", colorBits_);
    number(u"ScreenWidth", screenWidth_);
    number(u"ScreenHeight", screenHeight_);
    number(u"NumGraphicsDevices", graphicsCount_);
    number(u"NumSoundDevices", soundCount_);
    number(u"NumPciDevices", pciCount_);
    attribute(u"DefaultBrowser", browser_);
    version(u"IEVersion", software_[0]);
    version(u"MSXMLVersion", software_[1]);
    version(u"MSIVersion", software_[3]);
    version(u"FlashVersion", software_[2]);
    version(u"DirectXVersion", software_[4]);
    number(u"InternetConnected", internet_ ? 1 : 0);
    char machineId[17] = {};
    GetMachineId(machineId, sizeof machineId);
    SnprintfU(value, sizeof value / sizeof value[0], u"%a", machineId);
    attribute(u"SourceVersion", value);

    for (int good = 1; good >= 0; --good) {
        std::u16string ports = good ? u"UdpPortsAvailable=\"" : u"UdpPortsUnavailable=\"";
        bool first = true;
        for (int i = 0; i < portCount_; ++i) {
            if ((portResults_[i] != 0) != (good != 0)) continue;
            SnprintfU(value, sizeof value / sizeof value[0], first ? u"%d" : u",%d", static_cast<int>(ports_[i]));
            ports += value;
            first = false;
        }
        ports += u"\" ";
        lines.push_back(ports);
    }
    piece(u" > ");

    for (int i = 0; i < graphicsCount_; ++i) {
        const CompatibilityGraphicsDeviceInfo& d = graphics_[i];
        piece(u"<Device ");
        attribute(u"Name", d.primary_ ? u"PrimaryGraphics" : u"SecondaryGraphics");
        attribute(u"DeviceDescription", d.name_);
        if (d.primary_) {
            attribute(u"GraphicsDevicePrimary", u"1");
            attribute(u"GraphicsDeviceVendor", d.vendorName_);
            attribute(u"GraphicsDeviceDesc", d.description_);
            attribute(u"GraphicsDeviceDriverVersion", d.driverVersion_);
        }
        piece(u"/> ");
    }
    for (int i = 0; i < soundCount_; ++i) {
        piece(u"<Device ");
        SnprintfU(value, sizeof value / sizeof value[0], u"%s%03d", u"Sound", i);
        attribute(u"Name", value);
        attribute(u"DeviceDescription", sound_[i].name_);
        piece(u"/> ");
    }
    for (int i = 0; i < pciCount_; ++i) {
        const CompatibilityPciDeviceInfo& d = pci_[i];
        piece(u"<Device ");
        SnprintfU(value, sizeof value / sizeof value[0], u"%s%03d", u"Pci", i);
        attribute(u"Name", value);
        attribute(u"PciDeviceClass", d.class_);
        SnprintfU(value, sizeof value / sizeof value[0], u"%04x %04x %04x %04x %02x",
                  static_cast<unsigned>(d.pciId_.vendorId), static_cast<unsigned>(d.pciId_.deviceId),
                  static_cast<unsigned>(d.pciId_.subsysId), static_cast<unsigned>(d.pciId_.subsysVendorId),
                  static_cast<unsigned>(d.pciId_.revision));
        attribute(u"PciDeviceId", value);
        attribute(u"DeviceDescription", d.description_);
        piece(u" /> ");
    }
    lines.emplace_back(u"</SiebelMessage>");

    size_t size = 1;
    for (const std::u16string& l : lines) size += l.size();
    summary_ = ZAMTA_NEW_TAG("wchar_t[ size ]", SystemNew, false) WChar[size];
    size_t at = 0;
    for (const std::u16string& l : lines) {
        std::memcpy(summary_ + at, l.data(), l.size() * sizeof(WChar));
        at += l.size();
    }
    summary_[at] = 0;
    return summary_;
}

int Win32CompatibilitySysInfoGatherer::writeSummaryFile(const WChar* path)
{
    if (!path) return 1;
    std::string name;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] > 255 || name.size() >= 259) return 1;
        name.push_back(static_cast<char>(path[i]));
    }
    const int fd = OsRawCreate(name.c_str());
    if (fd < 0) return 1;
    const WChar* text = summary();
    const std::string bytes = Narrow(text, static_cast<size_t>(-1));
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        const size_t n = std::min<size_t>(4096, bytes.size() - at);
        if (!OsRawWrite(fd, bytes.data() + at, n)) {
            ZLOG(sLog, 4, u"Win32CompatibilitySysInfoGatherer: could not write to summary file %s, error = %d\n", path,
                 1);
            OsRawClose(fd);
            return 1;
        }
    }
    OsRawClose(fd);
    return 0;
}

PoxCompatibilitySysInfoGatherer* NewCompatibilitySysInfoGatherer()
{
    return ZAMTA_NEW_TAG("Win32CompatibilitySysInfoGatherer", SystemNew, false) Win32CompatibilitySysInfoGatherer;
}
