// Shared pieces of the game-kit record tests: the expected wire bytes packed by game_kit_wire.py,
// texts as interned strings, and the codec functions of one record gathered for table tests.
#pragma once

#include "GameKit/GameKitFrameworkDasp.h"

#include "ZamtaCore/StringId.h"

#include "RecordCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline StringIdLeaky Leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The bytes of a case of data/GameKitWire.txt.
inline std::vector<u8> Wire(const std::string& name)
{
    static const std::map<std::string, std::vector<u8>> cases = [] {
        std::map<std::string, std::vector<u8>> all;
        std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/GameKitWire.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key, hex;
            fields >> key >> hex;
            std::vector<u8> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            all[key] = bytes;
        }
        return all;
    }();
    const auto it = cases.find(name);
    EXPECT_NE(it, cases.end()) << name;
    return it == cases.end() ? std::vector<u8>{} : it->second;
}

template <class R>
std::string Print(const RecordCodec<R>& c, const R& r)
{
    std::vector<char> text(8192);
    c.print(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// The record packs to the case's bytes; its bytes read back (all of them) and its text parse back
// to records that pack to the same bytes. Codes with an owner's prefix are only packed: a reader
// takes the last code byte only, the enclosing records having read the others; so are codes
// without a member (readable false), which a reader refuses.
template <class R>
R CheckWire(const RecordCodec<R>& c, const R& record, const std::string& name, bool readable = true)
{
    const std::vector<u8> bytes = Wire(name);
    EXPECT_EQ(PackRecord(c, record), bytes) << name;
    const std::string text = Print(c, record);
    R parsed{};
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size()) << text;
    EXPECT_EQ(PackRecord(c, parsed), bytes) << name << ": " << text;
    R back{};
    if (record.code > 0xFF || !readable)
        return back;
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok) << name;
    EXPECT_EQ(used, bytes.size()) << name;
    EXPECT_EQ(PackRecord(c, back), bytes) << name;
    return back;
}
