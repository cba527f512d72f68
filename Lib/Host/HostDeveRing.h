// The deves a clone record keeps while it asks for its source of truth to migrate to this host:
// the last 10 (auth doid and a copy of the data), forgotten when the next one comes more than
// 8/3 s after the previous.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class ZAMTA_NETCLIENT_API HostDeveRing
{
public:
    static constexpr u32 Slots = 10;
    static constexpr double StaleAfter = 8.0 / 3.0;

    struct Entry
    {
        u64 authDoid = 0;
        std::vector<u8> data;
    };

    // Keeps a copy of length bytes at now (seconds).
    void add(u64 authDoid, const u8* data, u32 length, double now);
    void clear();
    // Kept entries, oldest first.
    std::vector<const Entry*> entries() const;
    u32 writeIndex() const { return writeIndex_; }

private:
    Entry slots_[Slots];
    bool used_[Slots] = {};
    u32 writeIndex_ = 0;
    double lastTime_ = 0;
};
