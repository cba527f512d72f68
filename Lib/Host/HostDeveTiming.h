// Per-doid timing of the deves that arrive with a timing extension: a ring of the last 1,000
// arrivals (this host's time and step, the sender's times, step and view host), and the page that
// shows it oldest first.
#pragma once

#include "Host/HostDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>

class PoTbufChain;

constexpr u32 HostDeveTimingEntries = 1000;

struct HostDeveTimingEntry
{
    // 0: empty.
    double rxTime;
    u64 rxStepNumber;
    double uhostTxPlatformTime;
    u64 uhostTxStepNumber;
    u32 uhostViewHost;
    double uhostVisLatency;
    double uhostVisTime;
};

// Made on a dira's first timing report, zero-filled.
struct ZAMTA_NETCLIENT_API PerDoidTimingInfo
{
    u32 writeIndex = 0;
    HostDeveTimingEntry entries[HostDeveTimingEntries] = {};

    // Writes the next entry and advances the index, wrapping after the last one.
    void note(double rxTime, u64 rxStepNumber, const HostManDupTimingInfo& timing);
};

// The text of a view host id (empty when none).
using HostViewHostText = std::function<std::u16string(u32 hostId)>;

// The deve timing page of doid as a buffer chain (the caller owns it); info may be null.
ZAMTA_NETCLIENT_API PoTbufChain* HostDeveTimingPage(u64 doid, const PerDoidTimingInfo* info,
                                                    const HostViewHostText& viewHostText);
