// Recording users of the kit's record sets, a host record that counts its wake-ups, and a buffer
// sink that keeps the bytes of every buffer it takes (or refuses them all).
#pragma once

#include "GameKit/GameKitRecordSets.h"
#include "HostApi/PixHostManDira.h"
#include "KeepingTbufSink.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <set>
#include <string>
#include <vector>

class WakeCountingHostRecord final : public PixHostManDira
{
public:
    void diraActive(bool changed, bool stepped) override
    {
        if (changed && stepped)
            ++wakeUps;
    }
    void diraIdle() override {}
    void countStep() override {}
    int wakeUps = 0;
};

// Calls as text ("std", "block 2", "maySend placement", ...); may-send answers from the refused set.
class RecordingGameKitUser final : public PixGameKitFrameworkDaspUser
{
public:
    void serverSecretConfigChanged(u32 index) override { calls.push_back("block " + std::to_string(index)); }
    bool maySendServerSecretConfig(u32 index) override { return may("block " + std::to_string(index)); }
    void placementChanged() override { calls.push_back("placement"); }
    bool maySendPlacement() override { return may("placement"); }
    void stdChanged() override { calls.push_back("std"); }
    bool maySendStd() override { return may("std"); }
    int runMode() override { return mode; }
    PixHostManDira* hostRecord() override { return &host; }

    std::vector<std::string> calls;
    std::set<std::string> refused;
    int mode = 0;
    WakeCountingHostRecord host;

private:
    bool may(const std::string& what)
    {
        calls.push_back("maySend " + what);
        return refused.count(what) == 0;
    }
};

class RecordingPieceUser final : public PixGamePieceStandardConfigDaspUser
{
public:
    void pieceStdConfigChanged(u32 index) override { calls.push_back("piece " + std::to_string(index)); }
    bool maySendPieceStdConfig(u32 index) override
    {
        calls.push_back("maySend piece " + std::to_string(index));
        return refused.count(index) == 0;
    }
    int runMode() override { return mode; }
    PixHostManDira* hostRecord() override { return &host; }

    std::vector<std::string> calls;
    std::set<u32> refused;
    int mode = 0;
    WakeCountingHostRecord host;
};
