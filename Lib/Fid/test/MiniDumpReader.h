// A small reader of the crash dumps the domain layer writes, for the tests.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

class MiniDumpReader
{
public:
    struct Module
    {
        u64 base;
        u32 size;
        std::string name;
    };

    bool load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < 32 || u32At(0) != 0x504d444d)
            return false;
        const u32 count = u32At(8);
        const u32 directory = u32At(12);
        for (u32 i = 0; i < count; ++i) {
            const u32 e = directory + 12 * i;
            if (!fits(e, 12))
                return false;
            const u32 size = u32At(e + 4);
            const u32 rva = u32At(e + 8);
            if (!fits(rva, size))
                return false;
            streams[u32At(e)] = {rva, size};
        }
        return true;
    }

    bool fits(u64 offset, u64 size) const { return offset + size <= bytes_.size(); }
    u16 u16At(u64 o) const { return get<u16>(o); }
    u32 u32At(u64 o) const { return get<u32>(o); }
    u64 u64At(u64 o) const { return get<u64>(o); }
    u32 version() const { return u32At(4) & 0xFFFF; }
    u64 flags() const { return u64At(24); }

    std::string string(u32 rva) const
    {
        if (!fits(rva, 4))
            return {};
        const u32 n = u32At(rva);
        std::string out;
        for (u32 i = 0; i + 1 < n + 1 && fits(rva + 4 + i, 2); i += 2)
            out.push_back(static_cast<char>(u16At(rva + 4 + i)));
        return out;
    }

    std::vector<Module> modules() const
    {
        std::vector<Module> out;
        auto it = streams.find(4);
        if (it == streams.end())
            return out;
        const u32 at = it->second.first;
        const u32 count = u32At(at);
        for (u32 i = 0; i < count; ++i) {
            const u32 m = at + 4 + 108 * i;
            out.push_back({u64At(m), u32At(m + 8), string(u32At(m + 20))});
        }
        return out;
    }

    std::map<u32, std::pair<u32, u32>> streams;  // type -> {rva, size}

private:
    template <class T>
    T get(u64 o) const
    {
        T v{};
        if (fits(o, sizeof v))
            std::memcpy(&v, bytes_.data() + o, sizeof v);
        return v;
    }
    std::vector<char> bytes_;
};
