// Fakes of the object host's surroundings for the envelope tests: a key directory, a cluster of
// 10.0.0.0/8 and a host that records what it receives and sends.
#pragma once

#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Host/HostUpdateEnvelope.h"
#include "HostApi/PixDobDupSink.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for what an object host needs around it, so envelope tests can feed in datagrams and
// look at what comes out. FakeHost hands out its own Cluster and Keys members by pointer and names
// itself as the dup intake, so a dup passed to that intake arrives in receiveDup and ends in
// received. A datagram going out is copied into sent and then given to the send callback if one is
// set. Step and clock stand still until a test changes them.
struct Keys final : PixLoginServiceSessionKeyDirectory
{
    std::map<u64, std::pair<std::vector<u8>, u32>> entries;
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* number) override
    {
        auto it = entries.find(doid);
        // An unknown doid gives 1 and leaves key and number as they were, so the caller must look
        // at the result before it reads either.
        if (it == entries.end())
            return 1;
        // A keyLength of 0 asks for the number alone. Another length copies 16 bytes whatever its
        // value, so the entry must hold at least 16 and key must have room for them.
        if (keyLength)
            std::memcpy(key, it->second.first.data(), 16);
        *number = it->second.second;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

// Accepts 10.0.0.0/8.
struct Cluster final : PixDobClusterAddrValidator
{
    // Also 127.0.0.1 when set.
    bool loopback = false;
    bool isInternalToCluster(u32 inetAddr) override
    {
        return (inetAddr & 0xFF) == 10 || (loopback && inetAddr == InetAddrLoopback);
    }
    const char* sectorMapType() override { return ""; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
    bool isClusterHostAddr(u64 hostAddr) override { return isInternalToCluster(HostAddrInetAddr(hostAddr)); }
};

struct Received
{
    DobDup dup;
    std::vector<u8> data;
};

struct Sent
{
    u64 to;
    std::vector<u8> bytes;
};

struct FakeHost final : PixHostEnvelopeHost, PixDobDupSink
{
    FakeHost(const WChar* n, bool server) : name(n), server(server) {}
    std::u16string name;
    bool server;
    Cluster cluster;
    bool hasValidator = true;
    Keys keys;
    u64 step = 100000;
    double clock = 50.0;
    std::vector<Received> received;
    std::vector<Sent> sent;
    std::vector<std::pair<u64, HostManDupTimingInfo>> timings;
    std::vector<u64> keepAlives;

    const WChar* hostName() override { return name.c_str(); }
    bool isServerRole() override { return server; }
    PixDobClusterAddrValidator* clusterAddrValidator() override { return hasValidator ? &cluster : nullptr; }
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override { return &keys; }
    u64 currentStepNumber() override { return step; }
    double platformTime() override { return clock; }
    PixDobDupSink* dupIntake() override { return this; }
    // Also given to the network when set.
    std::function<void(u64 to, const u8* data, u32 length)> send;
    void sendDatagram(u32 inetAddr, u16 netPort, const u8* data, u32 length) override
    {
        // Recorded before the callback runs, so a reply sent from inside it lands after this entry
        // in sent.
        sent.push_back({MakeHostAddr(inetAddr, netPort), std::vector<u8>(data, data + length)});
        if (send)
            send(MakeHostAddr(inetAddr, netPort), data, length);
    }
    std::function<void(u64, const HostManDupTimingInfo&)> onTiming;
    void noteDupTiming(u64 authDoid, const HostManDupTimingInfo& timing) override
    {
        timings.push_back({authDoid, timing});
        if (onTiming)
            onTiming(authDoid, timing);
    }
    void requestKeepAlive(u64 doid) override { keepAlives.push_back(doid); }
    void viewTiming(u32* viewHost, double* latency, double* visTime) override
    {
        *viewHost = 3;
        *latency = 0.125;
        *visTime = 12.5;
    }

    void receiveDup(DobDup dup) override
    {
        // The bytes are copied before the release gives up the payload. The stored dup still holds
        // the payload pointer, so read data instead.
        Received r{dup, std::vector<u8>(dup.payload->roData(), dup.payload->roData() + dup.payload->length())};
        dup.payload->release(__FILE__, __LINE__);
        received.push_back(std::move(r));
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

inline PiTbufBlock* block(const std::vector<u8>& bytes)
{
    PiTbufBlock* b = NewTbufBlockAnySize(static_cast<u32>(bytes.size()), __FILE__, __LINE__);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(b->rwData(), bytes.data(), bytes.size());
    b->setLength(static_cast<u32>(bytes.size()));
    return b;
}


// A page's UCS-2 text as bytes (ASCII pages); takes the chain.
inline std::string pageText(PoTbufChain* chain)
{
    std::string bytes(chain->chainLength(), '\0');
    chain->copyChainData(0, bytes.data(), chain->chainLength());
    chain->deleteMe(TBUF_HERE);
    std::string out;
    // Keeps the low byte of each little-endian pair, so 41 00 becomes A; an odd last byte is
    // dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char>(bytes[i]);
    return out;
}

}  // namespace
