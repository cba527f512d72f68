#include "Inet/PoxInetStatsHelper.h"

#include "EventApi/PiEventQueue.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

namespace {

constexpr u32 TcpOverhead = 45;
constexpr u32 UdpOverhead = 33;

double Now()
{
    PiEventQueue* queue = DefaultEventQueue();
    PiTimeClock* clock = queue != nullptr ? queue->timeClock() : nullptr;
    if (clock == nullptr)
        clock = PlatformDefaultTimeClock();
    return clock->time();
}

struct Counter
{
    u64 sinceUpdate = 0;
    u64 total = 0;
    double rate = 0.0;

    void count(u32 bytes, u32 overhead)
    {
        sinceUpdate += static_cast<u64>(bytes) + overhead;
        total += static_cast<u64>(bytes) + overhead;
    }
    void fold(double c, double k)
    {
        rate = k * static_cast<double>(sinceUpdate) + c * rate;
        sinceUpdate = 0;
    }
};

class InetStatsHelper final : public PoxInetStatsHelper, public PiInetStats
{
public:
    InetStatsHelper() : lastUpdate_(Now()) {}

    void countTcpIn(u32 bytes) override { tcpIn_.count(bytes, TcpOverhead); }
    void countUdpIn(u32 bytes) override { udpIn_.count(bytes, UdpOverhead); }
    void countTcpOut(u32 bytes) override { tcpOut_.count(bytes, TcpOverhead); }
    void countUdpOut(u32 bytes) override { udpOut_.count(bytes, UdpOverhead); }

    void update() override
    {
        const double now = Now();
        const double dt = now - lastUpdate_;
        lastUpdate_ = now;
        if (dt < 0.001 || dt > 10.0)
            return;
        const double c = std::exp(-0.7 * dt);
        const double k = (1.0 - c) * 8.0 / dt;
        tcpIn_.fold(c, k);
        udpIn_.fold(c, k);
        tcpOut_.fold(c, k);
        udpOut_.fold(c, k);
    }

    PiInetStats* stats() override { return this; }
    void deleteMe() override { delete this; }

    double tcpInRate() override { return tcpIn_.rate; }
    double udpInRate() override { return udpIn_.rate; }
    double tcpOutRate() override { return tcpOut_.rate; }
    double udpOutRate() override { return udpOut_.rate; }
    u64 tcpInTotal() override { return tcpIn_.total; }
    u64 udpInTotal() override { return udpIn_.total; }
    u64 tcpOutTotal() override { return tcpOut_.total; }
    u64 udpOutTotal() override { return udpOut_.total; }

private:
    Counter tcpIn_;
    Counter udpIn_;
    Counter tcpOut_;
    Counter udpOut_;
    double lastUpdate_;
};

}  // namespace

PoxInetStatsHelper* NewInetStatsHelper()
{
    return ZAMTA_NEW_TAG("InetStatsHelper", SystemNew, false) InetStatsHelper;
}
