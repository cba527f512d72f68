// The records of its own state that a kit replicates, kept in two sets: the kit's (the four blocks
// of per-piece placement data, the placement and the standard configuration) and the pieces' (the
// standard configuration of each piece slot). A set keeps what arrived from the source of truth and
// tells its user at the next step, and sends the entries the kit changed when the user allows it.
#pragma once

#include "GameKit/GameKitFrameworkDasp.h"

#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PixHostManDira;

// The run mode in which a local change is announced at once.
constexpr int GameKitOperatingRunMode = 3;

class PixGameKitFrameworkDaspUser
{
public:
    virtual void serverSecretConfigChanged(u32 index) = 0;
    virtual bool maySendServerSecretConfig(u32 index) = 0;
    virtual void placementChanged() = 0;
    virtual bool maySendPlacement() = 0;
    virtual void stdChanged() = 0;
    virtual bool maySendStd() = 0;
    virtual int runMode() = 0;
    // The owner's record in its object host, woken so that pending records go out.
    virtual PixHostManDira* hostRecord() = 0;

protected:
    ~PixGameKitFrameworkDaspUser() = default;
};

class PixGamePieceStandardConfigDaspUser
{
public:
    virtual void pieceStdConfigChanged(u32 index) = 0;
    virtual bool maySendPieceStdConfig(u32 index) = 0;
    virtual int runMode() = 0;
    virtual PixHostManDira* hostRecord() = 0;

protected:
    ~PixGamePieceStandardConfigDaspUser() = default;
};

// The flags of a set's entries and the walks over them.
template <u32 N>
struct GameKitEntryFlags
{
    bool valid[N] = {};
    bool changed[N] = {};
    bool sendPending[N] = {};
    bool anyChanged = false;
    bool anySendPending = false;

    void received(u32 i)
    {
        valid[i] = true;
        changed[i] = true;
    }
    template <class Tell>
    void deliver(Tell tell)
    {
        if (!anyChanged)
            return;
        for (u32 i = 0; i < N; ++i) {
            if (changed[i]) {
                changed[i] = false;
                tell(i);
            }
        }
        anyChanged = false;
    }
    // A local change: announced at once in the operating mode, else at the next delivery.
    template <class Tell>
    void flag(u32 i, bool value, int runMode, PixHostManDira* host, Tell tell);
    template <class May, class Send>
    void send(May may, Send sendEntry)
    {
        if (!anySendPending)
            return;
        bool left = false;
        for (u32 i = 0; i < N; ++i) {
            if (!sendPending[i])
                continue;
            if (may(i)) {
                sendEntry(i);
                sendPending[i] = false;
            } else {
                left = true;
            }
        }
        if (!left)
            anySendPending = false;
    }
};

class GameKitFrameworkDaspSet
{
public:
    static constexpr u32 Entries = 6;  // blocks 0 to 3, placement, std
    static constexpr u32 PlacementEntry = 4;
    static constexpr u32 StdEntry = 5;

    // Keeps the member of a record whose code is one of the set's; any record marks the set changed.
    void storeReceived(const GameKitFrameworkDasp& record);
    void deliverChanges(PixGameKitFrameworkDaspUser* user);
    // Local changes of entries whose data the owner has written into the set.
    void flagServerSecretConfig(u32 index, bool value, PixGameKitFrameworkDaspUser* user);
    void flagPlacement(bool value, PixGameKitFrameworkDaspUser* user);
    void flagStd(bool value, PixGameKitFrameworkDaspUser* user);
    // Sends the pending entries the user allows, each with the code codeBase plus its own.
    void sendPending(PiTbufSink* sink, PixGameKitFrameworkDaspUser* user, u32 codeBase);

    GameKitServerSecretConfig serverSecretConfig[4] = {};
    GameKitPlacement placement = {};
    GameKitStd std = {};
    GameKitEntryFlags<Entries> flags;

private:
    void tell(PixGameKitFrameworkDaspUser* user, u32 entry);
};

class GamePieceStandardConfigDaspSet
{
public:
    static constexpr u32 Entries = 111;

    void storeReceived(const GamePieceStandardConfigDataDasp& record);
    void deliverChanges(PixGamePieceStandardConfigDaspUser* user);
    void flagPieceStdConfig(u32 index, bool value, PixGamePieceStandardConfigDaspUser* user);
    void sendPending(PiTbufSink* sink, PixGamePieceStandardConfigDaspUser* user, u32 codeBase);

    GamePieceStandardConfig pieces[Entries] = {};
    GameKitEntryFlags<Entries> flags;
};
