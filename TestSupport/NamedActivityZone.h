// An activity zone with a name and a doid, offering its details page and its exit as told, and
// counting the times it was left.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixActivityZone.h"

struct NamedActivityZone final : PixActivityZone
{
    u64 doid() override { return 4321; }
    u64 ownerDoid() override { return 0; }
    bool canManipulate(u64) override { return false; }
    int name(WChar* buffer, u32 size) override { return SnprintfU(buffer, size, u"%s", u"Pier"); }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return false; }
    bool offersInformation() override { return info; }
    int informationKind() override { return kind; }
    bool canBeLeft() override { return leavable; }
    void leave() override { ++left; }
    bool info = true;
    bool leavable = true;
    int kind = 0;
    int left = 0;
};
