// A physics state log for tests of one user: a row of bytes per step, made on first read by the
// user's stepState from the previous step's row (or initState when there is none), written
// whole by setUserState. The newest logged step is a plain field.
#pragma once

#include "Roviv/RovivStateManImpl.h"

#include <map>
#include <vector>

class RowStateMan final : public PixRovivStateMan
{
public:
    u32 registerUser(PixRovivStateManUser* u, u32 stateSize) override
    {
        if (user)
            return RovivStateManNoUser;
        user = u;
        size = stateSize;
        return 0;
    }
    void addListener(PixRovivStateManListener*) override {}
    void* stateAtIfPresent(u32 index, s64 step) override
    {
        const auto it = rows.find(step);
        return index == 0 && it != rows.end() ? it->second.data() : nullptr;
    }
    int setUserState(u32 index, s64 step, const void* data, u32 length) override
    {
        if (index != 0 || length != size)
            return 1;
        const u8* p = static_cast<const u8*>(data);
        rows[step].assign(p, p + length);
        ++writes;
        return 0;
    }
    int clearUserState(u32, s64 step) override
    {
        rows.erase(step);
        return 0;
    }
    bool inCallback() override { return false; }
    // Peer sources handed on to the physics root: recorded.
    bool addVsnPeerSource(PixRovivPeerSource* source) override
    {
        peerSources.push_back(source);
        return true;
    }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return latest; }
    void invalidate(s64) override {}
    double randomUnit(s64, u32) override { return 0.0; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32 index, s64 step) override
    {
        if (index != 0 || !user)
            return nullptr;
        const auto it = rows.find(step);
        if (it != rows.end())
            return it->second.data();
        std::vector<u8> row(size);
        const auto before = rows.find(step - 1);
        if (before != rows.end())
            user->stepState(step, before->second.data(), row.data());
        else
            user->initState(step, row.data());
        return (rows[step] = std::move(row)).data();
    }

    PixRovivStateManUser* user = nullptr;
    std::vector<PixRovivPeerSource*> peerSources;
    u32 size = 0;
    s64 latest = 0;
    int writes = 0;
    std::map<s64, std::vector<u8>> rows;
};
