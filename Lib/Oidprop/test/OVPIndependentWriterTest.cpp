// A stream written by an independent writer (a Python script in the test data): our reader reads
// it to the same records, and our writer writes the same bytes for the same list.
#include "Oidprop/OVPMessage.h"

#include "Os/OsChildProcess.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<u8> FromHex(const std::string& hex)
{
    std::vector<u8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

StringId Text(const std::string& field)
{
    if (field == "-")
        return StringIdNull;
    const std::vector<u8> bytes = FromHex(field);
    const char* chars = reinterpret_cast<const char*>(bytes.data());
    const u32 n = Utf8ToWcharLength(chars, static_cast<u32>(bytes.size()));
    std::u16string text(n, u'\0');
    ConvertUtf8ToWchar(text.data(), n, chars, static_cast<u32>(bytes.size()));
    return GetStringId(text.c_str(), static_cast<int>(text.size()));
}

// The script's output, read until it ends (bounded).
std::string RunScript()
{
    OsChildProcess child;
    const std::string script = std::string(ZAMTA_TEST_DATA_DIR) + "/ovp_writer.py";
    if (OsSpawnWithPipes({"/usr/bin/python3", script}, &child) != 0)
        return "";
    std::string out;
    char buffer[4096];
    for (int i = 0; i < 4000; ++i) {
        const long long n = OsReadPipe(child.outFd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || n == -2)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    OsClosePipe(&child.outFd);
    OsEndChild(child.pid, 1000);
    return out;
}

TEST(OVPIndependentWriter, StreamReadsToTheSameRecordsAndWritesTheSameBytes)
{
    const std::string output = RunScript();
    std::istringstream lines(output);
    std::unique_ptr<OVPStringTable> readStrings(NewOVPStringTable()), writeStrings(NewOVPStringTable());
    std::unique_ptr<OVPOidTable> readOids(NewOVPOidTable()), writeOids(NewOVPOidTable());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        ASSERT_EQ(f.size(), 11u) << line;
        OVPMessage expected;
        expected.type = static_cast<u8>(std::stoi(f[1]));
        expected.oid = std::stoull(f[2]);
        expected.subtreeName = Text(f[3]);
        expected.nodeName = Text(f[4]);
        expected.value = Text(f[5]);
        expected.version = static_cast<u32>(std::stoul(f[6]));
        expected.flags = static_cast<u8>(std::stoi(f[7]));
        expected.reason = static_cast<u8>(std::stoi(f[8]));
        expected.makeIfNecessary = static_cast<u8>(std::stoi(f[9]));
        expected.counter = static_cast<u32>(std::stoul(f[10]));
        const std::vector<u8> bytes = FromHex(f[0]);

        PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
        std::copy(bytes.begin(), bytes.end(), chain->extend(static_cast<u32>(bytes.size()), TBUF_HERE));
        OVPMessage read;
        std::u16string error;
        ASSERT_EQ(OVPMessageDecode(chain, readStrings.get(), readOids.get(), &read, &error), 0) << count;
        EXPECT_EQ(read.type, expected.type) << count;
        EXPECT_EQ(read.oid, expected.oid) << count;
        EXPECT_EQ(read.subtreeName, expected.subtreeName) << count;
        EXPECT_EQ(read.nodeName, expected.nodeName) << count;
        EXPECT_EQ(read.value, expected.value) << count;
        EXPECT_EQ(read.version, expected.version) << count;
        EXPECT_EQ(read.flags, expected.flags) << count;
        EXPECT_EQ(read.reason, expected.reason) << count;
        EXPECT_EQ(read.makeIfNecessary, expected.makeIfNecessary) << count;
        EXPECT_EQ(read.counter, expected.counter) << count;

        PoTbufChain* written = OVPMessageEncode(expected, writeStrings.get(), writeOids.get());
        ASSERT_NE(written, nullptr) << count;
        std::vector<u8> ours(TbufChainLength(written));
        written->copyChainData(0, ours.data(), static_cast<u32>(ours.size()));
        TbufChainDelete(written, TBUF_HERE);
        EXPECT_EQ(ours, bytes) << count;
        ++count;
    }
    EXPECT_EQ(count, 200);
}

} // namespace
