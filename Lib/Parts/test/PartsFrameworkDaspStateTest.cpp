// The replicated items' flags: received items are reported at the next delivery and not sent;
// written items are sent once, reported at once while the owner operates and at the next delivery
// otherwise; an item its owner holds back stays pending.
#include "Parts/PartsFrameworkDaspState.h"

#include "Dira/PiDobDaspSink.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps what it is told as text in call order, so one vector comparison checks which items were
// reported, how often and in what order. A test turns sendScript to hold the script back and mode
// to leave operating.
struct Owner final : PixPartsFrameworkDaspUser
{
    void scriptChanged() override { told.push_back("script"); }
    bool canSendScript() override { return sendScript; }
    void prevOwnerChanged() override { told.push_back("prevOwner"); }
    bool canSendPrevOwner() override { return true; }
    void attachmentChanged(u32 i) override { told.push_back("attachment " + std::to_string(i)); }
    bool canSendAttachment(u32) override { return true; }
    void defChanged(u32 i) override { told.push_back("def " + std::to_string(i)); }
    bool canSendDef(u32) override { return true; }
    void boostChanged(u32 i) override { told.push_back("boost " + std::to_string(i)); }
    bool canSendBoost(u32) override { return true; }
    int runMode() override { return mode; }
    PixDiraAdmin* diraEntry() override { return &entry; }

    struct Entry final : StubDiraAdmin
    {
        // Adds 1 only when both flags are true, so a wake with either flag false leaves the count
        // as it was.
        void wakeUp(bool force, bool changed) override { wakes += force && changed; }
        int wakes = 0;
    } entry;
    std::vector<std::string> told;
    bool sendScript = true;
    int mode = 3;
};

struct Sink final : PiDobDaspSink
{
    // The bytes are copied out before the buffer is released, because nothing may be read from it
    // afterwards. Releasing it is this sink's job once it takes the record.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        // Reads two bytes, so a record must hold at least that many. Bytes 0x86 and 0x39 give 134
        // * 256 + 57 = 0x8639.
        codes.push_back(bytes[0] * 256u + bytes[1]);  // the owner's prefix and the item code
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    std::vector<u32> codes;
};

TEST(PartsFrameworkDaspStateTest, ReceivedItemsAreReportedInItemOrderAndNotSent)
{
    PartsFrameworkDaspState state;
    Owner owner;
    Sink sink;
    // Attachments count from code 50, defs from 70 and boosts from 90, so 53 is attachment 3, 72
    // is def 2 and 95 is boost 5. The codes arrive out of order to show that reports follow the
    // item order, not the arrival. Each record fills the same fields, so its code alone picks the
    // item that changes.
    for (u32 code : {95u, 72u, 41u, 53u, 40u, 42u, 98u}) {
        PartsFrameworkDasp r{};
        r.code = code;
        r.boost.multiplier = 2.5;
        r.def = {4, 600};
        r.attachment = {1, 2, 3, 4};
        r.prevOwner = 31;
        state.apply(r);
    }
    EXPECT_TRUE(state.notifyPending());
    EXPECT_EQ(state.prevOwner, 31u);
    EXPECT_EQ(state.attachments[3].poid, 4u);
    EXPECT_EQ(state.defs[2].pid, 600u);
    EXPECT_DOUBLE_EQ(state.boosts[5], 2.5);
    state.deliverNotifications(&owner);
    // Codes 42 and 98 are no items.
    EXPECT_EQ(owner.told, (std::vector<std::string>{"script", "prevOwner", "attachment 3", "def 2", "boost 5"}));
    EXPECT_FALSE(state.notifyPending());
    state.sendPending(&sink, &owner, 134 * 256);
    EXPECT_TRUE(sink.codes.empty());
    owner.told.clear();
    state.deliverNotifications(&owner);
    EXPECT_TRUE(owner.told.empty());
}

TEST(PartsFrameworkDaspStateTest, WrittenItemsAreToldAtOnceWhileOperatingAndSentOnce)
{
    PartsFrameworkDaspState state;
    Owner owner;
    Sink sink;
    // The value is written before it is flagged: in mode 3 flagging tells the owner at once, and
    // an owner reading the item then must find the new value.
    state.attachments[7].pid = 9;
    state.flagAttachment(7, &owner);
    state.boosts[1] = 1.5;
    state.flagBoost(1, &owner);
    EXPECT_EQ(owner.told, (std::vector<std::string>{"attachment 7", "boost 1"}));
    EXPECT_EQ(owner.entry.wakes, 2);
    EXPECT_FALSE(state.notifyPending());
    owner.told.clear();
    state.deliverNotifications(&owner);
    EXPECT_TRUE(owner.told.empty());  // not again
    state.sendPending(&sink, &owner, 134 * 256);
    EXPECT_EQ(sink.codes, (std::vector<u32>{0x8639, 0x865B}));  // 134, 57 and 134, 91
    EXPECT_FALSE(state.isSendPending());
    state.sendPending(&sink, &owner, 134 * 256);
    EXPECT_EQ(sink.codes.size(), 2u);
}

TEST(PartsFrameworkDaspStateTest, WrittenWhileFrozenTheyAreReportedAtTheNextDelivery)
{
    PartsFrameworkDaspState state;
    Owner owner;
    // With 2 in place of 3 the flag calls neither tell the owner nor wake its entry.
    owner.mode = 2;
    state.flagDef(19, &owner);
    state.flagPrevOwner(&owner);
    EXPECT_TRUE(owner.told.empty());
    EXPECT_EQ(owner.entry.wakes, 0);
    state.deliverNotifications(&owner);
    // Def 19 was flagged first but has code 70 + 19 = 89, while the previous owner has 41, so the
    // lower code is told first.
    EXPECT_EQ(owner.told, (std::vector<std::string>{"prevOwner", "def 19"}));
}

TEST(PartsFrameworkDaspStateTest, AnItemHeldBackStaysPending)
{
    PartsFrameworkDaspState state;
    Owner owner;
    Sink sink;
    owner.sendScript = false;
    state.script = StringId(u"parts/car.zs");
    state.flagScript(&owner);
    state.flagPrevOwner(&owner);
    state.sendPending(&sink, &owner, 134 * 256);
    // The held script, code 40, does not stop the items behind it: 134 * 256 + 41 = 0x8629 still
    // goes out.
    EXPECT_EQ(sink.codes, (std::vector<u32>{0x8629}));
    EXPECT_TRUE(state.isSendPending());
    owner.sendScript = true;
    state.sendPending(&sink, &owner, 134 * 256);
    EXPECT_EQ(sink.codes, (std::vector<u32>{0x8629, 0x8628}));
    EXPECT_FALSE(state.isSendPending());
    // Without a sink nothing goes and nothing is lost.
    state.flagPrevOwner(&owner);
    state.sendPending(nullptr, &owner, 0);
    EXPECT_TRUE(state.isSendPending());
    // Clearing drops the pending flags together with the values, so the previous owner flagged
    // above is never sent.
    state.clear();
    EXPECT_FALSE(state.isSendPending());
    EXPECT_TRUE(state.script.isNull());
}

}  // namespace
