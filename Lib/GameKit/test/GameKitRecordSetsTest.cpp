// The kit's record sets: arrivals told once at the next delivery, local changes told at once in the
// operating mode (with a wake-up) or at the next delivery, and pending entries sent once when the
// user allows, with the owner's code prefix.
#include "GameKit/GameKitRecordSets.h"

#include "GameKitRecordingUsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Value-initialising the record leaves the members a test does not set at zero, so each test
// states only the code and the fields it checks.
GameKitFrameworkDasp Record(u32 code)
{
    GameKitFrameworkDasp r{};
    r.code = code;
    return r;
}

// Code 18 lands in entry 2, since the block codes start at 16. Storing only copies the record and
// raises valid and changed for that entry; the user hears of it from deliverChanges, which uses up
// the change, so a second delivery adds no call.
TEST(GameKitRecordSets, ArrivalIsToldOnceAtTheNextDelivery)
{
    GameKitFrameworkDaspSet set;
    RecordingGameKitUser user;
    GameKitFrameworkDasp r = Record(18);
    r.serverSecretConfig.numPieces = 2;
    r.serverSecretConfig.rooted[1] = 1;
    set.storeReceived(r);
    EXPECT_TRUE(set.flags.valid[2]);
    EXPECT_TRUE(set.flags.changed[2]);
    EXPECT_EQ(set.serverSecretConfig[2].numPieces, 2u);
    EXPECT_EQ(set.serverSecretConfig[2].rooted[1], 1u);
    EXPECT_TRUE(user.calls.empty()) << "nothing is told before the step";
    set.deliverChanges(&user);
    EXPECT_EQ(user.calls, Calls{"block 2"});
    set.deliverChanges(&user);
    EXPECT_EQ(user.calls, Calls{"block 2"});

    // The two arrivals are stored in the reverse of their entry order: 33 is the std record and 32
    // the placement. The expected calls therefore prove that delivery walks the entries and keeps
    // no queue of arrivals.
    set.storeReceived(Record(33));
    set.storeReceived(Record(32));
    set.deliverChanges(&user);
    EXPECT_EQ(user.calls, (Calls{"block 2", "placement", "std"})) << "told in entry order";
}

// Code 20 would be block 4, which has no entry. 0x8611 ends in 0x11, the code of block 1, so it
// shows that a received code is compared whole and a prefix is not stripped. One set serves all
// three codes, which works because each delivery clears anyChanged before the next arrival.
TEST(GameKitRecordSets, ArrivalWithoutAnEntryOnlyMarksTheSet)
{
    GameKitFrameworkDaspSet set;
    RecordingGameKitUser user;
    for (u32 code : {20u, 0x8611u, 128u}) {
        set.storeReceived(Record(code));
        EXPECT_TRUE(set.flags.anyChanged);
        for (u32 i = 0; i < GameKitFrameworkDaspSet::Entries; ++i)
            EXPECT_FALSE(set.flags.valid[i]);
        set.deliverChanges(&user);
        EXPECT_FALSE(set.flags.anyChanged);
    }
    EXPECT_TRUE(user.calls.empty());
}

// Mode 3 is the one row that is told at once. The calls are not cleared before the delivery, so
// its unchanged list shows that a change already told is not told again, while modes 0 and 2 get
// their single call only then.
TEST(GameKitRecordSets, LocalChangeIsToldAtOnceInTheOperatingMode)
{
    struct Case
    {
        int mode;
        Calls atOnce;
        int wakeUps;
        Calls afterDelivery;
    } cases[] = {
        {3, {"std"}, 1, {"std"}},
        {0, {}, 0, {"std"}},
        {2, {}, 0, {"std"}},
    };
    for (const Case& c : cases) {
        GameKitFrameworkDaspSet set;
        RecordingGameKitUser user;
        user.mode = c.mode;
        set.std.piecePointLimit = 10;
        set.flagStd(true, &user);
        EXPECT_EQ(user.calls, c.atOnce) << c.mode;
        EXPECT_EQ(user.host.wakeUps, c.wakeUps);
        EXPECT_TRUE(set.flags.valid[GameKitFrameworkDaspSet::StdEntry]);
        EXPECT_TRUE(set.flags.anySendPending);
        set.deliverChanges(&user);
        EXPECT_EQ(user.calls, c.afterDelivery) << c.mode;
    }
}

// A send needs both a pending entry and the user's consent, which is asked per entry in entry
// order. A refused entry stays pending and keeps anySendPending up, so a later sendPending asks
// for that entry alone.
TEST(GameKitRecordSets, PendingEntriesAreSentOnceWhenAllowed)
{
    GameKitFrameworkDaspSet set;
    RecordingGameKitUser user;
    KeepingTbufSink sink;
    set.placement.component = 9;
    set.flagPlacement(true, &user);
    set.flagServerSecretConfig(1, true, &user);
    set.flagStd(true, &user);
    user.refused = {"placement"};
    // Drops whatever the flagging calls recorded, so that the list below holds only the maySend
    // questions.
    user.calls.clear();
    set.sendPending(&sink, &user, 0x8600);
    EXPECT_EQ(user.calls, (Calls{"maySend block 1", "maySend placement", "maySend std"}));
    ASSERT_EQ(sink.records.size(), 2u);
    // The prefix 0x8600 joined with code 17 gives 0x8611, written high byte first; the last byte
    // is the zero piece count of an untouched block.
    EXPECT_EQ(sink.records[0], (std::vector<u8>{0x86, 0x11, 0x00})) << "block 1 with the kit's prefix";
    EXPECT_EQ(sink.records[1][0], 0x86);
    EXPECT_EQ(sink.records[1][1], 0x21);
    EXPECT_TRUE(set.flags.anySendPending);

    user.refused.clear();
    user.calls.clear();
    set.sendPending(&sink, &user, 0x8600);
    EXPECT_EQ(user.calls, Calls{"maySend placement"});
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[2][0], 0x86);
    EXPECT_EQ(sink.records[2][1], 0x20);
    EXPECT_EQ(sink.records[2][2], 9) << "the placement's component";
    EXPECT_FALSE(set.flags.anySendPending);

    // Nothing is sent again.
    user.calls.clear();
    set.sendPending(&sink, &user, 0x8600);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(sink.records.size(), 3u);
}

// Flagging with false takes back valid as well as the send, so sendPending finds nothing to write
// and leaves anySendPending down.
TEST(GameKitRecordSets, FlaggingWithZeroWithdrawsTheSend)
{
    GameKitFrameworkDaspSet set;
    RecordingGameKitUser user;
    KeepingTbufSink sink;
    set.flagPlacement(true, &user);
    set.flagPlacement(false, &user);
    EXPECT_FALSE(set.flags.valid[GameKitFrameworkDaspSet::PlacementEntry]);
    set.sendPending(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
    EXPECT_FALSE(set.flags.anySendPending);
}

// Piece codes also start at 16, so 126 is slot 110. Code 127 has no slot behind it, which is why
// the delivery tells one piece only.
TEST(GameKitRecordSets, PieceSetKeepsAndSendsEachSlot)
{
    GamePieceStandardConfigDaspSet set;
    RecordingPieceUser user;
    GamePieceStandardConfigDataDasp r{};
    r.code = 16 + 110;
    r.data.nodeIndex = 5;
    set.storeReceived(r);
    r.code = 127;
    set.storeReceived(r);
    EXPECT_EQ(set.pieces[110].nodeIndex, 5u);
    set.deliverChanges(&user);
    EXPECT_EQ(user.calls, Calls{"piece 110"});

    KeepingTbufSink sink;
    user.calls.clear();
    set.pieces[3].pieceClass = StringIdToStringIdLeaky(GetStringId(u"pawn"));
    set.pieces[3].pieceScriptId = StringIdToStringIdLeaky(GetStringId(u""));
    set.flagPieceStdConfig(3, true, &user);
    // Slot 3 has code 19, or 0x13, and with the prefix 0x869000 the code takes three bytes: 0x86,
    // 0x90, 0x13. The class text takes five bytes, four letters and a terminator, and the empty
    // script text is its terminator alone.
    set.sendPending(&sink, &user, 0x869000);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(std::vector<u8>(sink.records[0].begin(), sink.records[0].begin() + 3),
              (std::vector<u8>{0x86, 0x90, 0x13}));
    EXPECT_EQ(sink.records[0].size(), 3u + 5u + 1u + 19u) << "code, class text, empty script text, numbers";
    set.sendPending(&sink, &user, 0x869000);
    EXPECT_EQ(sink.records.size(), 1u);
}

}  // namespace
