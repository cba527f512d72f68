// The system information gatherer: collects, on request, the facts the client uses to judge the
// machine (operating system, CPU and memory, disk, devices, graphics driver strings, component
// versions, settings, connectivity) and hands them out through a query face or as one summary
// text for support reports.
#pragma once

#include "Compatibility/CompatibilityFunctions.h"
#include "ZamtaBase/ZamtaBase.h"

// Groups of facts: request flags and availability flags share these bits.
constexpr u32 CompatibilityInfoCpu = 0x1;
constexpr u32 CompatibilityInfoMemory = 0x2;
constexpr u32 CompatibilityInfoDisk = 0x4;
constexpr u32 CompatibilityInfoOs = 0x8;
constexpr u32 CompatibilityInfoDevices = 0x40;
constexpr u32 CompatibilityInfoGraphicsDriver = 0x80;
constexpr u32 CompatibilityInfoInternet = 0x100;
constexpr u32 CompatibilityInfoUdpPorts = 0x200;
constexpr u32 CompatibilityInfoSettings = 0x400;
constexpr u32 CompatibilityInfoSoftware = 0x800;
constexpr u32 CompatibilityInfoMemorySpeed = 0x1000;

constexpr int CompatibilityTextSize = 128;
constexpr int CompatibilityLongTextSize = 256;
constexpr int CompatibilityMaxGraphicsDevices = 8;
constexpr int CompatibilityMaxSoundDevices = 8;
constexpr int CompatibilityMaxPciDevices = 64;
constexpr int CompatibilityMaxCapStrings = 8;
constexpr int CompatibilityMaxUdpPorts = 128;
constexpr int CompatibilityCpuidRecords = 9;
constexpr int CompatibilitySoftwareVersions = 5;

struct CompatibilityPciId
{
    u16 vendorId;
    u16 deviceId;
    u16 subsysId;        // upper half of the SUBSYS value
    u16 subsysVendorId;  // lower half
    u8 revision;
};

struct CompatibilityCpuid
{
    u32 eax;
    u32 ebx;
    u32 ecx;
    u32 edx;
    u8 valid;
};

// Scans a Windows PCI hardware id ("PCI\\VEN_10DE&DEV_0110&SUBSYS_00011043&REV_A1") into id;
// returns how many of the four numbers were read (fields not read stay as they were).
ZAMTA_KERNEL_API int CompatibilityScanPciHardwareId(const char* hwId, CompatibilityPciId* id);

// Fills vendor name, description and driver version (128 units each; any may be null) of a
// graphics device; implemented by the compatibility checker.
class PixCompatibilityGraphicsDeviceFinder
{
public:
    virtual bool findGraphicsDevice(const CompatibilityPciId* id, const WChar* name, int platform, WChar* vendor,
                                    WChar* description, WChar* driverVersion) = 0;

protected:
    ~PixCompatibilityGraphicsDeviceFinder() = default;
};

class ZAMTA_KERNEL_API CompatibilityGraphicsDeviceInfo
{
public:
    CompatibilityGraphicsDeviceInfo();
    const WChar* name() const { return name_; }
    bool primary() const { return primary_; }
    const CompatibilityPciId& pciId() const { return pciId_; }
    void release();
    const WChar* vendorName() const { return vendorName_; }
    const WChar* deviceDescription() const { return description_; }
    const WChar* driverVersion() const { return driverVersion_; }
    bool d3dEnabled() const { return d3dEnabled_; }
    const WChar* d3dDeviceName() const { return d3dDeviceName_; }
    const WChar* d3dDriver() const { return d3dDriver_; }
    const WChar* d3dDriverVersion() const { return d3dDriverVersion_; }
    bool meetsCaps() const { return meetsCaps_; }
    bool vertexShader() const { return vertexShader_; }
    int numCapStrings() const { return capCount_; }
    // Null when the index is out of range.
    const WChar* capString(int index) const;

private:
    friend class Win32CompatibilitySysInfoGatherer;
    WChar name_[CompatibilityTextSize];
    WChar description_[CompatibilityTextSize];
    WChar vendorName_[CompatibilityTextSize];
    WChar driverVersion_[CompatibilityTextSize];
    CompatibilityPciId pciId_;
    bool primary_;
    bool d3dEnabled_;
    WChar d3dDeviceName_[CompatibilityTextSize];
    WChar d3dDriver_[CompatibilityTextSize];
    WChar d3dDriverVersion_[CompatibilityTextSize];
    bool meetsCaps_;
    WChar capStrings_[CompatibilityMaxCapStrings][CompatibilityTextSize];
    int capCount_;
    bool vertexShader_;
};

class ZAMTA_KERNEL_API CompatibilityPciDeviceInfo
{
public:
    CompatibilityPciDeviceInfo();
    const CompatibilityPciId& pciId() const { return pciId_; }
    const WChar* description() const { return description_; }
    const WChar* deviceClass() const { return class_; }
    const WChar* classGuid() const { return classGuid_; }
    void release();

private:
    friend class Win32CompatibilitySysInfoGatherer;
    WChar description_[CompatibilityTextSize];
    WChar class_[CompatibilityTextSize];
    WChar classGuid_[CompatibilityTextSize];
    CompatibilityPciId pciId_;
};

class ZAMTA_KERNEL_API CompatibilitySoundDeviceInfo
{
public:
    CompatibilitySoundDeviceInfo();
    const WChar* name() const { return name_; }
    void release();

private:
    friend class Win32CompatibilitySysInfoGatherer;
    WChar name_[CompatibilityTextSize];
};

class ZAMTA_KERNEL_API CompatibilityOpenGlInfo
{
public:
    CompatibilityOpenGlInfo();
    const WChar* renderer() const { return renderer_; }
    const WChar* version() const { return version_; }
    const WChar* vendor() const { return vendor_; }
    bool dvaDisabled() const { return dvaDisabled_; }
    void release();

private:
    friend class Win32CompatibilitySysInfoGatherer;
    WChar renderer_[CompatibilityTextSize];
    WChar version_[CompatibilityTextSize];
    WChar vendor_[CompatibilityTextSize];
    bool dvaDisabled_;
};

// Query face. Device objects handed out are new copies that the reader releases.
class PixCompatibilitySysInfo
{
public:
    virtual bool sysInfoAvailable(u32* flags) = 0;
    virtual int cpuSpeedMeasured() = 0;
    virtual int cpuSpeed() = 0;
    virtual int memSpeed() = 0;
    virtual int physicalMemory() = 0;
    virtual int diskAvailable() = 0;
    virtual int osPlatform() = 0;
    virtual CompatibilityVersion osVersion() = 0;
    virtual const WChar* osDescription() = 0;
    virtual int osType() = 0;
    virtual CompatibilityOpenGlInfo* openGlInfo() = 0;
    virtual int numGraphicsDevices() = 0;
    virtual CompatibilityGraphicsDeviceInfo* graphicsDevice(int index) = 0;
    virtual CompatibilityGraphicsDeviceInfo* primaryGraphicsDevice() = 0;
    virtual int numSoundDevices() = 0;
    virtual CompatibilitySoundDeviceInfo* soundDevice(int index) = 0;
    virtual int numPciDevices() = 0;
    virtual CompatibilityPciDeviceInfo* pciDevice(int index) = 0;
    virtual int udpPortStatus() = 0;
    virtual bool internetStatus() = 0;
    virtual const WChar* defaultBrowser() = 0;
    virtual bool softwareVersion(int index, CompatibilityVersion* out) = 0;
    virtual void gatherOpenGlInfo() = 0;
    virtual void gatherDirectXInfo() = 0;
    virtual void gatherAdditionalDirectXDeviceInfo() = 0;
    virtual int colorBits() = 0;
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;

protected:
    ~PixCompatibilitySysInfo() = default;
};

// Control face.
class PoxCompatibilitySysInfoGatherer
{
public:
    // Also empties the probe host name, the port list and the UDP port status.
    virtual void setGraphicsDeviceFinder(PixCompatibilityGraphicsDeviceFinder* finder) = 0;
    // At most 255 units are kept; the name survives later gatherings.
    virtual void setProbeHostName(const WChar* name) = 0;
    virtual void gatherSystemInfo(u32 request) = 0;
    virtual PixCompatibilitySysInfo* sysInfo() = 0;
    // 0 on success, 1 on failure.
    virtual int writeSummaryFile(const WChar* path) = 0;
    // Built on the first call after a gathering, then the same text until the next one.
    virtual const WChar* summary() = 0;
    virtual void release() = 0;

protected:
    ~PoxCompatibilitySysInfoGatherer() = default;
};

ZAMTA_KERNEL_API PoxCompatibilitySysInfoGatherer* NewCompatibilitySysInfoGatherer();

// Where the gatherer reads the machine's facts (/proc, /sys, /etc below this folder; tests use
// fixture trees). Null or "" for the machine itself.
ZAMTA_KERNEL_API void CompatibilitySetSysInfoRoot(const char* root);

// Settings (environment variables) of the connectivity probes:
//   ZAMTA_PROBE_SITES       the web sites the HTTP probe tries, blank- or comma-separated
//                           "http://host[:port]/path" URLs (default: three well-known sites);
//   ZAMTA_UDP_PROBE_HOST    the UDP probe's host when none was set with setProbeHostName;
//   ZAMTA_UDP_PROBE_PORTS   the UDP ports probed, comma-separated (default 2311,2313,2315,2325).
