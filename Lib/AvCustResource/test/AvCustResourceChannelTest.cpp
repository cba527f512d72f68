// The store over the whole path: the database and OVP client on a channel over 127.0.0.1, the
// loopback property server, and saves through the update service.
#include "AvCustResourceTestSupport.h"

#include "FakeOidpropNode.h"
#include "Oidprop/test/OidpropChannelFixture.h"

#include <optional>

namespace {

const std::u16string kFolders = u"/p_AvCustResource/p_Folders.conf";

class AvCustResourceChannelTest : public OidpropChannelTest
{
protected:
    ~AvCustResourceChannelTest() override
    {
        for (PixAvCustResource1* s : stores)
            s->deleteMe();
        envs.clear();
    }
    // A store of the pilot on the client, loaded.
    PixAvCustResource1* loadedStore(ClientSide& c, const WChar* name, RecordingResourceUser& user)
    {
        envs.push_back(std::make_unique<ManagerEnvironment>(c.db->asOidpropManager()));
        PixAvCustResource1* s = StartStore(kPilot, name, local.vq.queue(), envs.back()->environment(), &user);
        stores.push_back(s);
        EXPECT_TRUE(pollUntil([&] { return s->isLoaded(); }));
        EXPECT_EQ(user.take(), Strings{"ready"});
        return s;
    }
    // Starts the save and waits for its end.
    std::vector<std::string> save(PixAvCustResource1* s, RecordingResourceUser& user)
    {
        PixRequest* r = s->save();
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return {};
        r->startRequest();
        EXPECT_TRUE(pollUntil([&] { return !user.heard.empty(); }));
        EXPECT_EQ(user.request, r);
        EXPECT_EQ(user.resource, s);
        return user.take();
    }
    std::optional<std::u16string> stored(const std::u16string& subtree, const std::u16string& key)
    {
        auto& values = server.oids[kPilot][subtree].values;
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : it->second.text;
    }

    std::vector<std::unique_ptr<ManagerEnvironment>> envs;
    std::vector<PixAvCustResource1*> stores;
};

TEST_F(AvCustResourceChannelTest, SavesTheChangedPairsAndAFreshClientLoadsThem)
{
    server.fill(kPilot, kFolders, u"old", u"1");
    server.fill(kPilot, kFolders, u"work", u"w");
    ClientSide& a = newClient(u"A");
    connect(a);
    RecordingResourceUser user;
    PixAvCustResource1* folders = loadedStore(a, u"Folders.conf", user);
    PixAvCustResourceValues* v = folders->avCustResourceValues();
    v->setValue(u"Friends", u"2");
    v->setValue(u"Family", u"3");
    v->setValue(u"old", nullptr);
    EXPECT_EQ(save(folders, user), Strings{"saved"});
    EXPECT_EQ(server.updateCalls, 1);
    EXPECT_EQ(stored(kFolders, u"friends"), u"2");
    EXPECT_EQ(stored(kFolders, u"family"), u"3");
    EXPECT_EQ(stored(kFolders, u"old"), std::nullopt);
    EXPECT_EQ(stored(kFolders, u"work"), u"w");
    // The removed pair stays counted and listed, without a value.
    EXPECT_EQ(v->numValues(), 4);
    EXPECT_EQ(v->value(u"old"), nullptr);
    EXPECT_EQ(folders->save(), nullptr);

    RecordingResourceUser otherUser;
    PixAvCustResource1* other = loadedStore(a, u"Labels", otherUser);
    other->avCustResourceValues()->setIntValue(u"Size", 12);
    EXPECT_EQ(save(other, otherUser), Strings{"saved"});
    EXPECT_EQ(stored(u"/p_AvCustResource/p_Labels", u"size"), u"12");

    ClientSide& fresh = newClient(u"B");
    connect(fresh);
    RecordingResourceUser freshUser, freshLabelsUser;
    PixAvCustResource1* again = loadedStore(fresh, u"Folders.conf", freshUser);
    EXPECT_EQ(Keys(again->avCustResourceValues()), (Strings{"work", "friends", "family"}));
    EXPECT_EQ(Narrow16(again->avCustResourceValues()->value(u"FAMILY")), "3");
    PixAvCustResource1* labels = loadedStore(fresh, u"Labels", freshLabelsUser);
    s64 size = 0;
    EXPECT_TRUE(labels->avCustResourceValues()->intValue(u"size", &size));
    EXPECT_EQ(size, 12);
}

TEST_F(AvCustResourceChannelTest, EqualTextIsNotAChange)
{
    server.fill(kPilot, kFolders, u"color", u"red");
    ClientSide& a = newClient(u"A");
    connect(a);
    RecordingResourceUser user;
    PixAvCustResource1* s = loadedStore(a, u"Folders.conf", user);
    s->avCustResourceValues()->setValue(u"Color", u"red");
    EXPECT_EQ(s->save(), nullptr);
    // An empty text is always a change.
    s->avCustResourceValues()->setValue(u"blank", u"");
    s->avCustResourceValues()->setValue(u"blank", u"");
    EXPECT_EQ(save(s, user), Strings{"saved"});
    EXPECT_EQ(stored(kFolders, u"blank"), u"");
}

// Under the plain rule a key set to null and back to its old text keeps its removed flag (the
// equal-text shortcut compares with the old text) and is deleted by the save.
TEST_F(AvCustResourceChannelTest, AKeyRemovedAndSetBackToItsTextIsKept)
{
    server.fill(kPilot, kFolders, u"color", u"red");
    ClientSide& a = newClient(u"A");
    connect(a);
    RecordingResourceUser user;
    PixAvCustResource1* s = loadedStore(a, u"Folders.conf", user);
    PixAvCustResourceValues* v = s->avCustResourceValues();
    v->setValue(u"color", nullptr);
    EXPECT_EQ(v->value(u"color"), nullptr);
    v->setValue(u"color", u"red");
    EXPECT_EQ(Narrow16(v->value(u"color")), "red");
    EXPECT_EQ(save(s, user), Strings{"saved"});
    EXPECT_EQ(stored(kFolders, u"color"), u"red");
}

// Under the plain rule value() of a removed key still gives its old text.
TEST_F(AvCustResourceChannelTest, ARemovedKeyReadsAsAbsentButStaysListed)
{
    server.fill(kPilot, kFolders, u"count", u"0x10");
    ClientSide& a = newClient(u"A");
    connect(a);
    RecordingResourceUser user;
    PixAvCustResource1* s = loadedStore(a, u"Folders.conf", user);
    PixAvCustResourceValues* v = s->avCustResourceValues();
    s64 n = 0;
    double d = 0;
    EXPECT_TRUE(v->intValue(u"count", &n));
    EXPECT_EQ(n, 16);
    v->setValue(u"count", nullptr);
    EXPECT_EQ(v->value(u"count"), nullptr);
    EXPECT_FALSE(v->intValue(u"count", &n));
    EXPECT_FALSE(v->doubleValue(u"count", &d));
    EXPECT_EQ(v->numValues(), 1);
    EXPECT_EQ(Keys(v), Strings{"count"});
}

// Under the plain rule a failed save has cleared the dirty flags for good and its changes are
// never written. They become dirty again, unless they changed since.
TEST_F(AvCustResourceChannelTest, AFailedSaveLeavesItsChangesForTheNextSave)
{
    ClientSide& a = newClient(u"A");
    connect(a);
    RecordingResourceUser user;
    PixAvCustResource1* s = loadedStore(a, u"Folders.conf", user);
    PixAvCustResourceValues* v = s->avCustResourceValues();
    v->setValue(u"a", u"1");
    v->setValue(u"b", u"2");
    server.failUpdates = 1;
    server.failCode = 3500004;
    PixRequest* r = s->save();
    ASSERT_NE(r, nullptr);
    // A change made while the save runs belongs to the next save.
    v->setValue(u"b", u"3");
    // Only one save at a time.
    EXPECT_EQ(s->save(), nullptr);
    r->startRequest();
    ASSERT_TRUE(pollUntil([&] { return !user.heard.empty(); }));
    EXPECT_EQ(user.take(), Strings{"save failed"});
    EXPECT_EQ(user.request, r);
    EXPECT_EQ(stored(kFolders, u"a"), std::nullopt);
    EXPECT_EQ(save(s, user), Strings{"saved"});
    EXPECT_EQ(stored(kFolders, u"a"), u"1");
    EXPECT_EQ(stored(kFolders, u"b"), u"3");
    EXPECT_EQ(s->save(), nullptr);
}

// The update array: one set record per dirty element in list order, null for a removed one.
TEST(AvCustResourceSave, OneSetRecordPerDirtyElementInListOrder)
{
    VirtualQueue vq;
    FakeOidpropManager manager;
    FakeOidpropSubtree& subtree = manager.subtree(7, u"/p_AvCustResource/p_Prefs");
    subtree.root.add(u"keep", u"k");
    subtree.root.add(u"gone", u"g");
    ManagerEnvironment env(&manager);
    RecordingResourceUser user;
    PixAvCustResource1* s = StartStore(7, u"Prefs", vq.queue(), env.environment(), &user);
    ASSERT_TRUE(s->isLoaded());
    PixAvCustResourceValues* v = s->avCustResourceValues();
    v->setValue(u"First", u"1");
    v->setValue(u"gone", nullptr);
    v->setValue(u"Second", u"2");
    PixRequest* r = s->save();
    ASSERT_NE(r, nullptr);
    r->startRequest();
    EXPECT_EQ(subtree.updates, (std::vector<std::u16string>{u"2 second=2", u"2 first=1", u"2 gone=<null>"}));
    EXPECT_EQ(user.take(), (Strings{"ready", "saved"}));
    s->deleteMe();
}

} // namespace
