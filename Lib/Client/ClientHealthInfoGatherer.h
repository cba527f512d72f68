// Facts about the machine the client runs on, written into the client-health reports and
// answered one by one as client information. Each source is read below a root folder ("" for
// the machine itself) so that tests run it on a fixture tree.
#pragma once

#include "Client/PixClientInfoProvider.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class PixEnvironment;
class PiTimeClock;
class PoXmlElement;

// The memory figures of proc/meminfo, in kB (0 when missing).
struct ClientMeminfo
{
    u64 memTotal = 0;
    u64 swapTotal = 0;
    u64 memAvailable = 0;
    u64 swapFree = 0;
};

// Text readers of the sources.
ClientMeminfo ParseMeminfoText(const std::string& text);
// The unquoted value of key in os-release text ("" when missing).
std::string ParseOsReleaseValue(const std::string& text, const char* key);
// The card names of proc/asound/cards text, in card order.
std::vector<std::string> ParseAsoundCardsText(const std::string& text);
// Up to four numbers at the end of a GL version text ("4.5 (Compatibility Profile) Mesa 22.3.6"
// gives 22, 3, 6, 0).
void ParseTrailingVersion(const std::string& text, s32 out[4]);

class PixClientHealthInfoGatherer
{
public:
    virtual void fillHealthComponents(PoXmlElement* element) = 0;

protected:
    ~PixClientHealthInfoGatherer() = default;
};

class PoxClientHealthInfoGatherer : public RunModeMixIn
{
public:
    static constexpr u32 MaxDevices = 8;

    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The folder the machine's files are read below ("" for the machine itself).
    virtual void setRoot(const std::string& root) = 0;
    // The GL texts; unset, the kernel's GL probe is asked when gathering.
    virtual void setGlStrings(const std::string& vendor, const std::string& renderer, const std::string& version) = 0;
    virtual void setScreen(s32 width, s32 height, s32 colorDepth) = 0;
    // The processor speed in MHz; unset, the kernel's measurement is used.
    virtual void setCpuMhz(s32 mhz) = 0;
    // Wall and process clocks of the utilization (the platform's by default).
    virtual void setClocks(PiTimeClock* wall, PiTimeClock* process) = 0;
    virtual PixClientHealthInfoGatherer* healthInfoGatherer() = 0;
    virtual PixClientInfoProvider* clientInfoProvider() = 0;
};

PoxClientHealthInfoGatherer* NewClientHealthInfoGatherer();

void SetClientInfoProvider(PixEnvironment* env, PixClientInfoProvider* provider);
PixClientInfoProvider* GetClientInfoProvider(PixEnvironment* env);
