// The avatar's state table: storing received members, telling the owner of changes, posting and
// sending members in table order.
#include "Av3/Avatar3Dasp.h"

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps each buffer's bytes.
class RecordingSink final : public PiTbufSink
{
public:
    // Takes over the buffer it is handed: the bytes are copied out first because deleteMe gives
    // the buffer up, and true reports it as taken. The records therefore outlive the buffers and
    // can be compared after the flush.
    bool doTbuf(PoTbuf* tbuf) override
    {
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), tbuf->length());
        records.push_back(bytes);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"RecordingSink"); }
    // Reads each record's first byte as its member code. That holds for flushes with a code base
    // of 0, where codes such as 37 fill one byte; with base 0x100 the first byte is only the high
    // part. A record must hold at least one byte.
    std::vector<u32> codes() const
    {
        std::vector<u32> c;
        for (const auto& r : records)
            c.push_back(r[0]);
        return c;
    }
    // Grows over the sink's whole life, so a second flush in a test appends to what the first one
    // sent.
    std::vector<std::vector<u8>> records;
};

// Records the calls as text; refuses to send the members named in refuse.
class RecordingUser final : public Avatar3DaspTableUser
{
public:
    std::vector<std::string> calls;
    // Holds the same texts that calls records, with the index appended for skins, as in "skin1".
    std::set<std::string> refuse;
    // 2 stands for a table owner that is not operating, 3 for one that is; the post tests depend
    // on the difference.
    u32 mode = 2;
    // Counted apart from calls, so that expectations on the list of changes don't have to allow
    // for host updates.
    int hostUpdates = 0;

    void changed(const std::string& m) { calls.push_back(m); }
    bool maySend(const std::string& m) { return refuse.count(m) == 0; }

    void dStaticChanged() override { changed("dStatic"); }
    bool maySendDStatic() override { return maySend("dStatic"); }
    void globalChanged() override { changed("global"); }
    bool maySendGlobal() override { return maySend("global"); }
    void localChanged() override { changed("local"); }
    bool maySendLocal() override { return maySend("local"); }
    void privilegesChanged() override { changed("privileges"); }
    bool maySendPrivileges() override { return maySend("privileges"); }
    void netLodChanged() override { changed("netLod"); }
    bool maySendNetLod() override { return maySend("netLod"); }
    void retrieveChanged() override { changed("retrieve"); }
    bool maySendRetrieve() override { return maySend("retrieve"); }
    void teleportingStateChanged() override { changed("teleportingState"); }
    bool maySendTeleportingState() override { return maySend("teleportingState"); }
    void loginStateChanged() override { changed("loginState"); }
    bool maySendLoginState() override { return maySend("loginState"); }
    void suspensionsChanged() override { changed("suspensions"); }
    bool maySendSuspensions() override { return maySend("suspensions"); }
    void forcefieldChanged() override { changed("forcefield"); }
    bool maySendForcefield() override { return maySend("forcefield"); }
    void oriAdvisorTuningDaspChanged() override { changed("oriAdvisorTuningDasp"); }
    bool maySendOriAdvisorTuningDasp() override { return maySend("oriAdvisorTuningDasp"); }
    void uiTuningDaspChanged() override { changed("uiTuningDasp"); }
    bool maySendUiTuningDasp() override { return maySend("uiTuningDasp"); }
    void commDisplayChanged() override { changed("commDisplay"); }
    bool maySendCommDisplay() override { return maySend("commDisplay"); }
    void afwDisplayChanged() override { changed("afwDisplay"); }
    bool maySendAfwDisplay() override { return maySend("afwDisplay"); }
    void colorSchemeChanged() override { changed("colorScheme"); }
    bool maySendColorScheme() override { return maySend("colorScheme"); }
    void accoutrementsChanged() override { changed("accoutrements"); }
    bool maySendAccoutrements() override { return maySend("accoutrements"); }
    void intrinsicHairChanged() override { changed("intrinsicHair"); }
    bool maySendIntrinsicHair() override { return maySend("intrinsicHair"); }
    void autoChatGroupChanged() override { changed("autoChatGroup"); }
    bool maySendAutoChatGroup() override { return maySend("autoChatGroup"); }
    void intrinsicHeadChanged() override { changed("intrinsicHead"); }
    bool maySendIntrinsicHead() override { return maySend("intrinsicHead"); }
    void skinHeaderChanged() override { changed("skinHeader"); }
    bool maySendSkinHeader() override { return maySend("skinHeader"); }
    // The index goes into the text, so the tests can tell the skins apart and refuse a single one.
    void skinChanged(u32 index) override { changed("skin" + std::to_string(index)); }
    bool maySendSkin(u32 index) override { return maySend("skin" + std::to_string(index)); }
    u32 runMode() override { return mode; }
    void updateHostEntry() override { ++hostUpdates; }
};

std::unique_ptr<Avatar3DaspTable> newTable()
{
    auto t = std::make_unique<Avatar3DaspTable>();
    t->clear();
    return t;
}

TEST(Avatar3DaspTable, StoreThenNotify)
{
    auto t = newTable();
    RecordingUser user;
    Avatar3Dasp r{};
    r.code = 37;
    r.commDisplay = 1;
    t->store(r);
    // Reusing r shows that the code alone picks the member: commDisplay is still 1 in the record,
    // but this store marks only the name.
    r.code = 5;
    t->store(r);
    // Skin codes start at 51, so 53 lands in skin[2].
    r.code = 53;
    r.skin.step = 9;
    t->store(r);
    EXPECT_EQ(t->commDisplay, 1u);
    EXPECT_EQ(t->commDisplayPresent, 1);
    EXPECT_EQ(t->namePresent, 1);
    EXPECT_EQ(t->skin[2].step, 9u);
    EXPECT_EQ(t->skinPresent[2], 1);

    t->notify(&user);
    // The name was stored too but adds no entry here, as this user has no call for it. Storing
    // alone told nobody; the calls come from notify, which also clears the marks, so the second
    // notify below is silent.
    EXPECT_EQ(user.calls, (std::vector<std::string>{"commDisplay", "skin2"}));
    EXPECT_EQ(t->anyChanged, 0);
    user.calls.clear();
    t->notify(&user);
    EXPECT_TRUE(user.calls.empty());
}

TEST(Avatar3DaspTable, InvalidCodeSetsOnlyAnyChanged)
{
    auto t = newTable();
    RecordingUser user;
    Avatar3Dasp r{};
    // 3 belongs to no member. The general mark is set all the same, and the next notify finds
    // nothing to tell and clears it.
    r.code = 3;
    t->store(r);
    EXPECT_EQ(t->anyChanged, 1);
    t->notify(&user);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(t->anyChanged, 0);
}

TEST(Avatar3DaspTable, PostWhileOperatingTellsAtOnce)
{
    auto t = newTable();
    RecordingUser user;
    user.mode = 3;
    t->postCommDisplay(&user, 1);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"commDisplay"}));
    EXPECT_EQ(user.hostUpdates, 1);
    // The member's mark must already be clear after the immediate call, or the next notify would
    // tell the owner a second time.
    EXPECT_EQ(t->commDisplayChanged, 0);
    user.calls.clear();
    t->notify(&user);
    EXPECT_TRUE(user.calls.empty());

    // The name: only the host entry hears of it.
    t->postName(&user, 1);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(user.hostUpdates, 2);
}

TEST(Avatar3DaspTable, PostOutsideOperatingTellsAtTheNextNotify)
{
    auto t = newTable();
    RecordingUser user;
    // Posted before global but told after it: notify goes through the members in table order, not
    // in order of posting.
    t->postSkin(&user, 7, 1);
    t->postGlobal(&user, 1);
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(user.hostUpdates, 0);
    t->notify(&user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"global", "skin7"}));
}

TEST(Avatar3DaspTable, FlushSendsInTableOrderWithSkinsLast)
{
    auto t = newTable();
    RecordingUser user;
    RecordingSink sink;
    // A post carries only the presence flag, so the value is written into the table beforehand.
    t->skin[3].step = 1;
    t->postSkin(&user, 3, 1);
    t->postSkin(&user, 0, 1);
    t->commDisplay = 1;
    t->postCommDisplay(&user, 1);
    t->postName(&user, 1);
    t->postSkinHeader(&user, 1);
    t->postDStatic(&user, 1);
    t->flush(&sink, &user, 0);
    // Posted as 54, 51, 37, 5, 50, 0 and sent in ascending code order, which puts the skins after
    // their header.
    EXPECT_EQ(sink.codes(), (std::vector<u32>{0, 5, 37, 50, 51, 54}));
    // 0x25 is code 37, and the value 1 follows as the top bit of the next byte, giving 0x80.
    EXPECT_EQ(sink.records[2], (std::vector<u8>{0x25, 0x80}));
    // 0x36 is code 54, which is 51 + 3 for skin 3; its step of 1 shows up as the 0x10.
    EXPECT_EQ(sink.records[5], (std::vector<u8>{0x36, 0x00, 0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(t->anyToSend, 0);
    // Nothing is sent twice.
    t->flush(&sink, &user, 0);
    EXPECT_EQ(sink.records.size(), 6u);
}

TEST(Avatar3DaspTable, LocalIsNeverSent)
{
    auto t = newTable();
    RecordingUser user;
    RecordingSink sink;
    t->postLocal(&user, 1);
    EXPECT_EQ(t->localPresent, 1);
    EXPECT_EQ(t->anyToSend, 0);
    // Gives the flush something to send, so it runs while local is present and still passes local
    // over.
    t->postForcefield(&user, 1);
    t->flush(&sink, &user, 0);
    EXPECT_EQ(sink.codes(), (std::vector<u32>{34}));
    // Sending leaves the change marks alone, so the owner still hears of both members after the
    // flush.
    t->notify(&user);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"local", "forcefield"}));
}

TEST(Avatar3DaspTable, RefusedMemberIsRetriedAtTheNextFlush)
{
    auto t = newTable();
    RecordingUser user;
    RecordingSink sink;
    user.refuse = {"privileges", "skin1"};
    t->postPrivileges(&user, 1);
    t->postNetLod(&user, 1);
    t->postSkin(&user, 1, 1);
    t->flush(&sink, &user, 0);
    EXPECT_EQ(sink.codes(), (std::vector<u32>{8}));
    // The general mark has to stay set while a refused member waits, since the next flush relies
    // on it to find privileges and skin 1.
    EXPECT_EQ(t->anyToSend, 1);
    user.refuse.clear();
    t->flush(&sink, &user, 0);
    // The sink still holds the 8 from the first flush; only 6 and 52 are new, so netLod was not
    // sent again.
    EXPECT_EQ(sink.codes(), (std::vector<u32>{8, 6, 52}));
    EXPECT_EQ(t->anyToSend, 0);
}

TEST(Avatar3DaspTable, PostWithFlagZero)
{
    auto t = newTable();
    RecordingUser user;
    RecordingSink sink;
    t->postAccoutrements(&user, 1);
    // The second post withdraws the member before any flush, taking back both its presence and its
    // pending send.
    t->postAccoutrements(&user, 0);
    EXPECT_EQ(t->accoutrementsPresent, 0);
    EXPECT_EQ(t->accoutrementsToSend, 0);
    t->notify(&user);
    // Two posts before a notify give one call, and the owner is told even though the member is now
    // absent.
    EXPECT_EQ(user.calls, (std::vector<std::string>{"accoutrements"}));
    t->flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST(Avatar3DaspTable, CodeBaseIsAdded)
{
    auto t = newTable();
    RecordingUser user;
    RecordingSink sink;
    t->postAfwDisplay(&user, 1);
    t->flush(&sink, &user, 0x100);
    ASSERT_EQ(sink.records.size(), 1u);
    // Code 38 plus 0x100 is 0x126, written as two bytes with the high one first. The last byte is
    // the value, still 0 because the test never sets afwDisplay.
    EXPECT_EQ(sink.records[0], (std::vector<u8>{0x01, 0x26, 0x00}));
}

}  // namespace
