// Traffic statistics of a socket stack: totals and smoothed rates per direction and protocol.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiInetStats
{
public:
    // Smoothed rates in bits per second.
    virtual double tcpInRate() = 0;
    virtual double udpInRate() = 0;
    virtual double tcpOutRate() = 0;
    virtual double udpOutRate() = 0;
    // Bytes counted so far, per-packet overhead included.
    virtual u64 tcpInTotal() = 0;
    virtual u64 udpInTotal() = 0;
    virtual u64 tcpOutTotal() = 0;
    virtual u64 udpOutTotal() = 0;

protected:
    ~PiInetStats() = default;
};

class PoxInetStatsHelper
{
public:
    // Each count adds a per-packet overhead: 45 bytes for TCP, 33 for UDP.
    virtual void countTcpIn(u32 bytes) = 0;
    virtual void countUdpIn(u32 bytes) = 0;
    virtual void countTcpOut(u32 bytes) = 0;
    virtual void countUdpOut(u32 bytes) = 0;
    // Folds the bytes since the last update into the rates (clock of the default event queue);
    // intervals under 1 ms or over 10 s only move the update time.
    virtual void update() = 0;
    virtual PiInetStats* stats() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxInetStatsHelper() = default;
};

ZAMTA_KERNEL_API PoxInetStatsHelper* NewInetStatsHelper();
