// Records read from random wire contents, made valid, printed and parsed back: the parsed record
// must marshal to the same bytes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

template <class R>
struct RecordCodec
{
    Result (*demarshal)(const void*, unsigned, R*, unsigned*);
    unsigned (*marshal)(const R&, void*, unsigned);
    int (*print)(char*, unsigned, const R*);
    unsigned (*parse)(const char*, unsigned, R*);
};

// For each member code, up to 30 records; valid replaces what the text form cannot carry.
template <class R, class Valid>
void ExpectPrintParseRoundTrips(const RecordCodec<R>& codec, const std::vector<u32>& codes, Valid valid)
{
    std::mt19937 random(124);
    for (u32 c : codes) {
        SCOPED_TRACE(c);
        int checked = 0;
        for (int round = 0; round < 400 && checked < 30; ++round) {
            std::vector<u8> wire(256);
            for (u8& b : wire)
                b = static_cast<u8>(random());
            wire[0] = static_cast<u8>(c);
            R r{};
            unsigned used = 0;
            if (codec.demarshal(wire.data(), 256, &r, &used) != Ok)
                continue;
            valid(r, random);
            std::vector<u8> bytes(256);
            bytes.resize(codec.marshal(r, bytes.data(), 256));
            if (bytes.empty())
                continue;  // longer than a record may be
            ++checked;
            std::vector<char> text(8192);
            codec.print(text.data(), static_cast<unsigned>(text.size()), &r);
            const std::string printed = text.data();
            R parsed{};
            ASSERT_NE(codec.parse(printed.data(), static_cast<unsigned>(printed.size()), &parsed), 0u) << printed;
            std::vector<u8> again(256);
            again.resize(codec.marshal(parsed, again.data(), 256));
            EXPECT_EQ(again, bytes) << printed;
        }
        EXPECT_GT(checked, 0);
    }
}
