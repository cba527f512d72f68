// The physics root's records over a two-copy loopback: the source's sink puts them on the host
// (tagged with the object's index), and the clone's side hands them to its root.
#pragma once

#include "Roviv/RovivRoot.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

struct RovivRecordLink : PixRovivRecordSink
{
    TwoCopyHost* host = nullptr;
    u8 index = 0;
    PoxRovivRoot* root = nullptr;

    void send(TwoCopyRecordKind kind, const void* data, size_t size)
    {
        std::vector<u8> bytes(size + 1);
        bytes[0] = index;
        std::memcpy(bytes.data() + 1, data, size);
        host->send(kind, host->clock().currentStepNumber, std::move(bytes));
    }
    void sendGlobalRecord(const RovivGlobalRecord& r) override { send(TwoCopyRecordKind::Deve, &r, sizeof r); }
    void sendLocalRecord(const RovivDasp& r) override
    {
        u8 bytes[512];
        send(TwoCopyRecordKind::Dasp, bytes, RovivDaspMarshal(r, bytes, sizeof bytes));
    }
    void receive(const TwoCopyRecord& record)
    {
        const u8* data = record.bytes.data() + 1;
        const unsigned size = static_cast<unsigned>(record.bytes.size() - 1);
        if (record.kind == TwoCopyRecordKind::Deve) {
            RovivGlobalRecord g;
            std::memcpy(&g, data, sizeof g);
            root->receiveGlobalDasp(g);
            return;
        }
        RovivDasp d{};
        unsigned used = 0;
        ASSERT_EQ(RovivDaspDemarshal(data, size, &d, &used), Ok);
        root->receiveRovivLocal(d);
    }
};
