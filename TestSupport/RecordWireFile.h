// Expected wire bytes written by an independent record model (TestSupport/record_wire.py): one case
// a line, its name and its bytes in hex; and the check that a record packs to them, reads back
// from them and prints to a text that parses back to the same bytes.
#pragma once

#include "RecordCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The bytes of a case of the wire file at path (read once per path).
inline std::vector<u8> RecordWire(const std::string& path, const std::string& name)
{
    static std::map<std::string, std::map<std::string, std::vector<u8>>> files;
    auto file = files.find(path);
    if (file == files.end()) {
        std::map<std::string, std::vector<u8>> all;
        std::ifstream in(path);
        EXPECT_TRUE(in.good()) << path;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key, hex;
            fields >> key >> hex;
            all[key] = RecordBytesFromHex(hex);
        }
        file = files.emplace(path, std::move(all)).first;
    }
    const auto it = file->second.find(name);
    EXPECT_NE(it, file->second.end()) << name;
    return it == file->second.end() ? std::vector<u8>{} : it->second;
}

template <class R>
std::string RecordText(const RecordCodec<R>& c, const R& r)
{
    std::vector<char> text(16384);
    c.print(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// The record packs to the bytes; its text parses back to a record that packs to them; and, when
// readable (a code of one byte that names a member), the bytes read back whole to the same bytes.
template <class R>
R CheckRecordBytes(const RecordCodec<R>& c, const R& record, const std::vector<u8>& bytes, const std::string& name,
                   bool readable = true)
{
    EXPECT_EQ(PackRecord(c, record), bytes) << name;
    const std::string text = RecordText(c, record);
    R parsed{};
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size()) << text;
    EXPECT_EQ(PackRecord(c, parsed), bytes) << name << ": " << text;
    R back{};
    if (!readable)
        return back;
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok) << name;
    EXPECT_EQ(used, bytes.size()) << name;
    EXPECT_EQ(PackRecord(c, back), bytes) << name;
    return back;
}

// Every shorter prefix of the bytes (down to the code byte) is refused.
template <class R>
void CheckRecordTruncations(const RecordCodec<R>& c, const std::vector<u8>& bytes, const std::string& name)
{
    for (size_t n = 1; n < bytes.size(); ++n) {
        R r{};
        unsigned used = 0;
        EXPECT_NE(c.demarshal(bytes.data(), static_cast<unsigned>(n), &r, &used), Ok) << name << " cut to " << n;
    }
}
