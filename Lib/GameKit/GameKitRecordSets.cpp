/*
 * Moves a kit's replicated state in two directions through per-entry flags. Received records are
 * copied into a set and marked changed, and deliverChanges later tells the user about the marked
 * entries. For a local change the owner writes the data first and then calls a flag method;
 * sendPending turns the marked entries into records once the user permits it.
 */
#include "GameKit/GameKitRecordSets.h"

#include "HostApi/PixHostManDira.h"

namespace {

// The record codes of the kit set's entries.
constexpr u32 kKitCodes[GameKitFrameworkDaspSet::Entries] = {16, 17, 18, 19, 32, 33};
constexpr u32 kFirstPieceCode = 16;

}  // namespace

// Defined here and not in the header, so the template can only be instantiated from this file.
template <u32 N>
template <class Tell>
void GameKitEntryFlags<N>::flag(u32 i, bool value, int runMode, PixHostManDira* host, Tell tell)
{
    // Raised even when value is false, which withdraws the entry; the next send then finds nothing
    // for it.
    anySendPending = true;
    sendPending[i] = value;
    valid[i] = value;
    // In this mode the user hears of the change before flag returns, and changed[i] is not set, so
    // deliver does not announce it again.
    if (runMode == GameKitOperatingRunMode) {
        tell(i);
        if (host)
            host->diraActive(true, true);
    } else {
        anyChanged = true;
        changed[i] = true;
    }
}

void GameKitFrameworkDaspSet::storeReceived(const GameKitFrameworkDasp& record)
{
    flags.anyChanged = true;
    for (u32 i = 0; i < Entries; ++i) {
        // The codes are not contiguous, hence the search: 18 is found at index 2 and fills block
        // 2, 32 at index 4 and fills the placement. They must arrive without the codeBase that
        // sendPending adds.
        if (record.code != kKitCodes[i])
            continue;
        if (i < 4)
            serverSecretConfig[i] = record.serverSecretConfig;
        else if (i == PlacementEntry)
            placement = record.placement;
        else
            std = record.std;
        flags.received(i);
    }
}

void GameKitFrameworkDaspSet::tell(PixGameKitFrameworkDaspUser* user, u32 entry)
{
    if (entry < 4)
        user->serverSecretConfigChanged(entry);
    else if (entry == PlacementEntry)
        user->placementChanged();
    else
        user->stdChanged();
}

void GameKitFrameworkDaspSet::deliverChanges(PixGameKitFrameworkDaspUser* user)
{
    flags.deliver([&](u32 i) { tell(user, i); });
}

void GameKitFrameworkDaspSet::flagServerSecretConfig(u32 index, bool value, PixGameKitFrameworkDaspUser* user)
{
    // Entries 4 and 5 of the shared flags belong to the placement and std, so a larger index would
    // mark the wrong entry.
    if (index >= 4)
        return;
    flags.flag(index, value, user->runMode(), user->hostRecord(), [&](u32 i) { tell(user, i); });
}

void GameKitFrameworkDaspSet::flagPlacement(bool value, PixGameKitFrameworkDaspUser* user)
{
    flags.flag(PlacementEntry, value, user->runMode(), user->hostRecord(), [&](u32 i) { tell(user, i); });
}

void GameKitFrameworkDaspSet::flagStd(bool value, PixGameKitFrameworkDaspUser* user)
{
    flags.flag(StdEntry, value, user->runMode(), user->hostRecord(), [&](u32 i) { tell(user, i); });
}

void GameKitFrameworkDaspSet::sendPending(PiTbufSink* sink, PixGameKitFrameworkDaspUser* user, u32 codeBase)
{
    flags.send(
        [&](u32 i) {
            if (i < 4)
                return user->maySendServerSecretConfig(i);
            return i == PlacementEntry ? user->maySendPlacement() : user->maySendStd();
        },
        [&](u32 i) {
            GameKitFrameworkDasp record{};
            // With a codeBase of 100, the placement, entry 4, goes out as 132.
            record.code = codeBase + kKitCodes[i];
            if (i < 4)
                record.serverSecretConfig = serverSecretConfig[i];
            else if (i == PlacementEntry)
                record.placement = placement;
            else
                record.std = std;
            GameKitFrameworkDaspMarshalToSink(record, sink);
        });
}

void GamePieceStandardConfigDaspSet::storeReceived(const GamePieceStandardConfigDataDasp& record)
{
    flags.anyChanged = true;
    // Accepts codes 16 to 126 for the 111 slots, so code 20 lands in slot 4. The lower bound keeps
    // the unsigned subtraction below from wrapping.
    if (record.code < kFirstPieceCode || record.code >= kFirstPieceCode + Entries)
        return;
    const u32 i = record.code - kFirstPieceCode;
    pieces[i] = record.data;
    flags.received(i);
}

void GamePieceStandardConfigDaspSet::deliverChanges(PixGamePieceStandardConfigDaspUser* user)
{
    flags.deliver([&](u32 i) { user->pieceStdConfigChanged(i); });
}

void GamePieceStandardConfigDaspSet::flagPieceStdConfig(u32 index, bool value,
                                                        PixGamePieceStandardConfigDaspUser* user)
{
    if (index >= Entries)
        return;
    flags.flag(index, value, user->runMode(), user->hostRecord(), [&](u32 i) { user->pieceStdConfigChanged(i); });
}

void GamePieceStandardConfigDaspSet::sendPending(PiTbufSink* sink, PixGamePieceStandardConfigDaspUser* user,
                                                 u32 codeBase)
{
    flags.send([&](u32 i) { return user->maySendPieceStdConfig(i); },
               [&](u32 i) {
                   GamePieceStandardConfigDataDasp record{};
                   record.code = codeBase + kFirstPieceCode + i;
                   record.data = pieces[i];
                   GamePieceStandardConfigDataDaspMarshalToSink(record, sink);
               });
}
