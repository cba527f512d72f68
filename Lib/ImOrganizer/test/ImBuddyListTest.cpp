// The session's buddy list over the real organizer, storage and name lookups, with recording
// groups, folder store, avatar directory and presence client.
#include "ImOrganizer/ImBuddyList.h"

#include "AvCustResource/PixAvCustResource1.h"
#include "ImOrganizerFakes.h"
#include "Naming/PixAvatarDirectory.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "ZamtaRequestApi/Request.h"

#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a whole ImBuddyList against in-memory services and checks what it tells them and its owner.
// Each test starts signed on as doid 42; entries put in the store and members put in the buddy
// group become the tree once store and groups report ready. From there a test acts from either
// side: it calls the list or its organizer, or plays a service by answering a lookup, finishing a
// save, sending a presence code or moving the virtual clock. Lookups and saves stay open until the
// test ends them, so the state in between can be checked.
struct Started final : PixRequest
{
    void startRequest() override { ++starts; }
    void cancelRequest() override { ++cancels; }
    int starts = 0;
    int cancels = 0;
};

// "Folders.conf": pairs in memory; save() hands out one request at a time.
class FakeStore final : public PixAvCustResource1, public PixAvCustResourceValues
{
public:
    void setResourceName(const WChar* name) override { this->name = name; }
    void setAvCustResourceUser(PixAvCustResource1User* user) override { this->user = user; }
    void setRunMode(int mode) override { this->mode = mode; }
    // The store is a member of FakeStores and not on the heap, so deletion is only noted and a
    // test can still read the store afterwards.
    void deleteMe() override { deleted = true; }
    PixAvCustResourceValues* avCustResourceValues() override { return this; }
    bool isLoaded() override { return true; }
    PixRequest* save() override
    {
        // While a save is open the caller gets null and no request is recorded, so changes made
        // meanwhile need another call once the open save has ended.
        if (saving != nullptr)
            return nullptr;
        saves.push_back(std::make_unique<Started>());
        saving = saves.back().get();
        return saving;
    }
    int numValues() override { return static_cast<int>(values.size()); }
    const WChar* nthKey(int index) override
    {
        auto it = values.begin();
        std::advance(it, index);
        return index < numValues() ? it->first.c_str() : nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(key);
        // Points into the map's own string, so it holds only until that key is set again or
        // erased.
        return it != values.end() ? it->second.c_str() : nullptr;
    }
    bool intValue(const WChar*, s64*) override { return false; }
    bool doubleValue(const WChar*, double*) override { return false; }
    void setIntValue(const WChar*, s64) override {}
    void setDoubleValue(const WChar*, double) override {}
    void setValue(const WChar* key, const WChar* text) override
    {
        // Null text removes the entry, so a later value() gives null and numValues() drops by one;
        // empty text would stay as an entry.
        if (text == nullptr)
            values.erase(key);
        else
            values[key] = text;
    }
    void setUserFlag(const WChar*, u8) override {}
    u8 userFlag(const WChar*) override { return 0; }

    void ready() { user->onAvCustResourceReady(this); }
    void finishSave(bool ok)
    {
        PixRequest* done = saving;
        // Cleared before the callback because the list may call save() again from inside it. With
        // the old request still set, that call would get null and the follow-up save would be
        // lost.
        saving = nullptr;
        ok ? user->onAvCustResourceSaveSuccess(done, this) : user->onAvCustResourceSaveFailure(done, this);
    }

    std::u16string name;
    PixAvCustResource1User* user = nullptr;
    int mode = 0;
    bool deleted = false;
    // Ordered by key as text, which is the order nthKey walks: "b10" would come before "b5".
    std::map<std::u16string, std::u16string> values;
    std::vector<std::unique_ptr<Started>> saves;
    PixRequest* saving = nullptr;
};

class FakeStores final : public PixAvCustInterfaces
{
public:
    PixAvCustGroups* avCustGroups() override { return nullptr; }
    PixWobPullDownMenuProvider* pullDownMenuProvider() override { return nullptr; }
    // Hands out the same store on each call, so what a test puts in it before or after sign-on is
    // what the list reads.
    PixAvCustResource1* newAvCustResource() override { return &store; }
    FakeStore store;
};

class FakeDirectory final : public PixAvatarDirectory
{
public:
    // A lookup by doid is recorded under an empty name and its doid is not kept. The tests leave
    // these lookups unanswered, and namesAsked() filters them out.
    PixRequest* asynchronousGetName(u64, PixAvatarDirectoryUser* user) override { return ask(user, u""); }
    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override { return ask(user, name); }
    const WChar* nameOfDoid(u64) override { return u"???"; }
    PixRequest* ask(PixAvatarDirectoryUser* user, const std::u16string& name)
    {
        requests.push_back(std::make_unique<Started>());
        asked.push_back(name);
        users.push_back(user);
        return requests.back().get();
    }
    // The first unanswered lookup of the doid of name.
    size_t lookupOf(const std::u16string& name)
    {
        // Indexing the map adds a false entry for an index not seen before, so a lookup counts as
        // unanswered until answer() marks it.
        for (size_t i = 0; i < asked.size(); ++i)
            if (asked[i] == name && !answered[i])
                return i;
        // The size stands for "none found"; it is not a valid index, so callers check it before
        // using it.
        return asked.size();
    }
    void answer(const char16_t* name, u64 doid)
    {
        const size_t i = lookupOf(name);
        ASSERT_LT(i, asked.size());
        // Marking it sends the next answer for the same name to the next lookup. "Bea" is asked
        // once to be added and once to be removed, and the second answer must not go to the first
        // request.
        answered[i] = true;
        users[i]->nameAndDoidResponse(requests[i].get(), name, doid);
    }
    std::vector<std::u16string> namesAsked() const
    {
        std::vector<std::u16string> out;
        for (const auto& n : asked)
            if (!n.empty())
                out.push_back(n);
        return out;
    }
    std::map<size_t, bool> answered;
    // Shares its index with asked and users; ask() appends to all three together, and they must
    // stay the same length.
    std::vector<std::unique_ptr<Started>> requests;
    std::vector<std::u16string> asked;
    std::vector<PixAvatarDirectoryUser*> users;
};

class FakePresence final : public PixWhosOnlineEtpClient
{
public:
    void registerForAvailabilityInfo(u64 doid) override { calls.push_back("watch " + std::to_string(doid)); }
    void unRegisterForAvailabilityInfo(u64 doid) override { calls.push_back("unwatch " + std::to_string(doid)); }
    void setPilotAvailability(int code) override { calls.push_back("set " + std::to_string(code)); }
    WhosOnlineEtpClientUserHandle addWhosOnlineEtpClientUser(PixWhosOnlineEtpClientUser* u) override
    {
        user = u;
        return u;
    }
    void removeWhosOnlineEtpClientUser(WhosOnlineEtpClientUserHandle) override { user = nullptr; }
    PixWhosOnlineEtpClientUser* user = nullptr;
    std::vector<std::string> calls;
};

// One object takes both roles and is passed twice to setListeners: errors and the user's own
// presence arrive as owner, tree changes as buddy listener.
class Owner final : public ImBuddyListOwner, public PixImOrganizerBuddyListener
{
public:
    void onBuddyListError(const char* message) override { errors.push_back(message); }
    void onOwnPresence(int status) override { own.push_back(status); }
    void onBuddyAdded(PixImOrganizerNode* b) override { changes.push_back("added " + std::to_string(b->doid())); }
    void onBuddyRemoved(PixImOrganizerNode* b) override { changes.push_back("removed " + std::to_string(b->doid())); }
    void onBuddyChanged(PixImOrganizerNode* b) override
    {
        changes.push_back("changed " + std::to_string(b->doid()) + " " + std::to_string(b->status()));
    }
    std::vector<std::string> errors;
    std::vector<int> own;
    std::vector<std::string> changes;
};

class ImBuddyListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImBuddyListServices s;
        s.groups = &groups;
        s.stores = &stores;
        s.directory = &directory;
        s.presence = &presence;
        s.queue = vq.queue();
        list = std::make_unique<ImBuddyList>(s);
        list->setListeners(nullptr, &owner, nullptr, &owner);
        list->signOn(kPilot);
    }
    // "Folders.conf" loaded with Work (5) holding buddy 100 (6); the groups ready with 100 in them.
    void loaded()
    {
        // The number after "b" is the node's id and the last field its name. Root 0 ("Mine")
        // points to 5, entry 5 ("Work") points to 6, and entry 6 is the buddy, with doid 100 and
        // no stored name.
        stores.store.values[u"b0"] = u"0@5@0@Mine";
        stores.store.values[u"b5"] = u"0@6@0@Work";
        stores.store.values[u"b6"] = u"0@100@0@";
        groups.buddy.members = {100};
        stores.store.ready();
        groups.becomeReady();
        // Loading itself reports the buddy and starts watching it. Dropping those records lets a
        // test compare whole vectors against its own actions alone.
        owner.changes.clear();
        presence.calls.clear();
    }
    static constexpr u64 kPilot = 42;
    VirtualQueue vq;
    FakeGroups groups;
    FakeStores stores;
    FakeDirectory directory;
    FakePresence presence;
    Owner owner;
    // Declared last so that it is destroyed first, while the queue, groups, store, directory,
    // presence client and owner it uses still exist.
    std::unique_ptr<ImBuddyList> list;
};

TEST_F(ImBuddyListTest, TheFolderConfigurationIsLoadedAndTheTreeFollows)
{
    // The sign-on in SetUp is enough to name the store and set it operating, but the configuration
    // does not count as loaded until the store reports ready.
    EXPECT_EQ(stores.store.name, u"Folders.conf");
    EXPECT_EQ(stores.store.mode, RunModeOperating);
    EXPECT_FALSE(list->folderConfigurationLoaded());
    stores.store.values[u"b0"] = u"0@5@0@Mine";
    stores.store.values[u"b5"] = u"0@6@0@Work";
    stores.store.values[u"b6"] = u"0@100@0@";
    groups.buddy.members = {100};
    stores.store.ready();
    groups.becomeReady();
    EXPECT_TRUE(list->folderConfigurationLoaded());
    EXPECT_EQ(std::string(list->organizer()->root()->name()), "Mine");
    // Only the buddy is watched at this point; the pilot's own doid is not watched until the
    // presence channel opens.
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"watch 100"}));
}

TEST_F(ImBuddyListTest, PresenceTravelsBothWays)
{
    loaded();
    struct Received
    {
        int code;
        int status;  // -1: ignored
    };
    // Code 5 is dropped without a report, while a code outside the known ones, here 9, still
    // reaches the tree as status 0.
    const Received received[] = {{0, 4}, {1, 3}, {2, 5}, {3, 6}, {4, 1}, {5, -1}, {9, 0}};
    for (const Received& r : received) {
        owner.changes.clear();
        presence.user->onNotifyAvailabilityMessage(100, r.code);
        if (r.status < 0)
            EXPECT_TRUE(owner.changes.empty()) << r.code;
        else
            EXPECT_EQ(owner.changes, std::vector<std::string>{"changed 100 " + std::to_string(r.status)}) << r.code;
    }
    // The pilot's own presence goes to the owner, not the tree.
    owner.changes.clear();
    presence.user->onNotifyAvailabilityMessage(kPilot, 1);
    EXPECT_EQ(owner.own, (std::vector<int>{3}));
    EXPECT_TRUE(owner.changes.empty());
    // Log-in, log-out and outdated data.
    presence.user->onBuddyLogInMessage(100, 0);
    presence.user->onBuddyLogOutMessage(100);
    presence.user->avatarAvailabilityDataOutdated();
    // Log-out already set status 1, and outdated data reports the buddy once more with the same 1,
    // so a listener has to expect a change report without a new value.
    EXPECT_EQ(owner.changes, (std::vector<std::string>{"changed 100 4", "changed 100 1", "changed 100 1"}));
    // Sent: the user's status as the client's code.
    const int sent[][2] = {{1, 4}, {2, 1}, {3, 1}, {4, 0}, {5, 2}, {6, 3}, {0, 5}};
    for (auto& row : sent) {
        presence.calls.clear();
        list->setPresence(row[0]);
        EXPECT_EQ(presence.calls, std::vector<std::string>{"set " + std::to_string(row[1])});
    }
}

TEST_F(ImBuddyListTest, AddingByNameRefusesUnknownNamesAndTheUserThemselves)
{
    loaded();
    list->addBuddyByName("Nobody", 0);
    list->addBuddyByName("Me", 0);
    list->addBuddyByName("Bea", 5);
    // All three lookups are open at once, and each keeps its own purpose until its answer arrives.
    ASSERT_EQ(directory.namesAsked(), (std::vector<std::u16string>{u"Nobody", u"Me", u"Bea"}));
    // Doid 0 means that the name is unknown. The user's own name can be refused only after its
    // answer, when the doid turns out to be the pilot's.
    directory.answer(u"Nobody", 0);
    directory.answer(u"Me", kPilot);
    directory.answer(u"Bea", 300);
    EXPECT_EQ(owner.errors,
              (std::vector<std::string>{"The buddy you are trying to add does not exist.  Please try adding someone else.",
                                        "You cannot add yourself as a buddy!"}));
    // Only Bea reaches the group; the two refused names leave no call behind.
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"add 1 300"}));
    // The buddy appears when the group confirms, in the asked folder.
    groups.buddy.added(300);
    EXPECT_EQ(owner.changes.front(), "added 300");
    list->removeBuddyByName("Bea");
    // Removal by name needs the doid too, so it goes through a second directory lookup before the
    // group is told.
    directory.answer(u"Bea", 300);
    EXPECT_EQ(groups.calls.back(), "remove 1 300");
}

TEST_F(ImBuddyListTest, SavesCoalesceIntoOneFurtherSaveNeverTwoAtOnce)
{
    loaded();
    list->organizer()->addFolder("A", 0);
    // An assertion that stops the test, since the next line indexes the first save.
    ASSERT_EQ(stores.store.saves.size(), 1u);
    EXPECT_EQ(stores.store.saves[0]->starts, 1);
    list->organizer()->addFolder("B", 0);
    list->organizer()->addFolder("C", 0);
    EXPECT_EQ(stores.store.saves.size(), 1u);  // one in flight
    // B and C were both made during the first save, yet its end starts one further save that
    // covers them together. When that one ends with nothing new, no third follows.
    stores.store.finishSave(true);
    ASSERT_EQ(stores.store.saves.size(), 2u);  // the changes during it: one more save
    stores.store.finishSave(true);
    EXPECT_EQ(stores.store.saves.size(), 2u);
    // A failed save is only forgotten; the next change saves again.
    list->organizer()->addFolder("D", 0);
    ASSERT_EQ(stores.store.saves.size(), 3u);
    list->organizer()->addFolder("E", 0);
    // E was waiting for this save to end. Failure drops that wait as well, so E reaches the
    // store's save only with the next change, F, which makes the fourth request.
    stores.store.finishSave(false);
    EXPECT_EQ(stores.store.saves.size(), 3u);
    list->organizer()->addFolder("F", 0);
    EXPECT_EQ(stores.store.saves.size(), 4u);
    // The stored entries hold the new folders.
    bool found = false;
    // The name is the last field of an entry, after an "@", so "@F" finds the folder whatever id
    // it was given.
    for (auto& [key, value] : stores.store.values)
        found = found || value.find(u"@F") != std::u16string::npos;
    EXPECT_TRUE(found);
}

TEST_F(ImBuddyListTest, SigningOffDropsTheStoreAndTheTree)
{
    loaded();
    list->addBuddyByName("Bea", 0);
    // Taken before signing off, while the lookup is still open, so that its request can be checked
    // for the cancel afterwards.
    const size_t bea = directory.lookupOf(u"Bea");
    ASSERT_LT(bea, directory.requests.size());
    list->signOff();
    EXPECT_TRUE(stores.store.deleted);
    EXPECT_EQ(directory.requests[bea]->cancels, 1);
    // Signing off ends the organizer's operation, so root() is null and must not be used without a
    // check.
    EXPECT_EQ(list->organizer()->root(), nullptr);
    // Each watch needs its unwatch: buddy 100 was watched while loading and is released as the
    // tree goes.
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"unwatch 100"}));
}

}  // namespace

// The fixture lives in the unnamed namespace closed above, but its name stays visible to the end
// of this source file, so the test can stand outside.
TEST_F(ImBuddyListTest, TheOwnPresenceIsAskedATenthOfASecondAfterTheChannelOpens)
{
    loaded();
    presence.user->onEtpConnectionOpened(kPilot);
    // 0.09 is just short of the tenth of a second; the next step brings the total to 0.11 and lets
    // the question through.
    vq.advance(0.09);
    EXPECT_TRUE(presence.calls.empty());
    vq.advance(0.02);
    EXPECT_EQ(presence.calls, std::vector<std::string>{"watch 42"});
    // The answer is the user's own presence, not a buddy's.
    presence.user->onNotifyAvailabilityMessage(kPilot, 1);
    EXPECT_EQ(owner.own, std::vector<int>{StatusAway});
    EXPECT_TRUE(owner.changes.empty());
    // A second opening before the question replaces the first; the list's end cancels it.
    presence.calls.clear();
    presence.user->onEtpConnectionOpened(kPilot);
    presence.user->onEtpConnectionOpened(kPilot);
    // Long enough for both openings to have come due, so a single "watch 42" proves that the first
    // was replaced and not merely delayed.
    vq.advance(0.2);
    EXPECT_EQ(presence.calls, std::vector<std::string>{"watch 42"});
    presence.calls.clear();
    presence.user->onEtpConnectionOpened(kPilot);
    // Destroys the list while its delayed question is still queued. The queue belongs to the
    // fixture and goes on running, so without the cancel the next advance would call into a
    // destroyed object.
    list.reset();
    vq.advance(0.2);
    // Counts this one line instead of expecting an empty record, because ending the list may
    // itself record other calls, such as giving up the watch on buddy 100.
    EXPECT_EQ(std::count(presence.calls.begin(), presence.calls.end(), "watch 42"), 0);
}
