// Facts about the machine the client runs on, written into the client-health reports and
// answered one by one as client information. Each source is read below a root folder ("" for
// the machine itself) so that tests run it on a fixture tree.
#pragma once

#include "Client/ClientMachineTexts.h"
#include "ClientHealth/PixClientInfoProvider.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class PixEnvironment;
class PiTimeClock;
class PoXmlElement;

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
