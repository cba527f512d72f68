// The pilot's groups over a client-mode group manager joined by a channel to a host-mode one,
// with "PersonalGroups" served over the host's groups.
#include "AvCust/PixAvCustManager.h"

#include "AvCustResource/PixAvCustResource1.h"
#include "FakeOidpropNode.h"

#include "AvCustResourceApi/PixAvCustResource.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Group/test/GroupChannelSupport.h"
#include "GuiMenu/PixPullDownMenu.h"
#include "LoopbackPersonalGroups.h"
#include "Organizer/PixOrganizer.h"
#include "Script/FidSafeScriptFactory.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TestLogCapture.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The pilot is the avatar at the client end of the channel. Its doid is 42, which the tests expect
// as text in the request values and in the log lines.
constexpr u64 kPilot = kClientDoid;
// The ignore and buddy groups have rows from SetUp on. The row of 903 comes only when
// "addWatchedGroup" is served, so until then a request for the watched group fails.
constexpr u64 kIgnoreId = 901, kBuddyId = 902, kWatchedId = 903;

// Keeps what it was told in order, so a test can check the last word with heard.back(). It also
// keeps the listener, through which a test can play a window that goes away.
struct RecordingWindow final : PixAvCustGroupUiAda
{
    void setAvCustGroup(PixGroup* g) override
    {
        group = g;
        heard.push_back(g != nullptr ? "group" : "no group");
    }
    void showGui() override { heard.push_back("show"); }
    void setAvCustGroupUiAdaListener(PixAvCustGroupUiAdaListener* l) override { listener = l; }
    PixGroup* group = nullptr;
    PixAvCustGroupUiAdaListener* listener = nullptr;
    Strings heard;
};

// A count instead of a flag: the tests tell a first readiness (1) from a second one after a
// restart or a lost connection (2).
struct RecordingUser final : PiAvCustGroupsUser
{
    void onAvCustGroupsReady() override { ++told; }
    int told = 0;
};

struct Avatar final : PiWobAvatar
{
    u64 doid() override { return id; }
    // Privileges are two 32-bit words. The tests set bit 30 of the first one for customer support;
    // with both words 0 the pilot needs no watched group.
    void privileges(u32 (&words)[2]) override
    {
        words[0] = bits[0];
        words[1] = bits[1];
    }
    u64 id = kPilot;
    u32 bits[2] = {0, 0};
};

// With avatar left null this is a directory that does not know the pilot's avatar yet, although it
// already gives the pilot's doid.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return avatar; }
    u64 pilotDoid() override { return kPilot; }
    PiWobAvatar* avatar = nullptr;
};

// Menu and menu manager in one object, so a single list shows placing, options and looks in the
// order they were asked for. Clearing open makes the manager report that no menu is being filled.
struct RecordingMenu final : PixPullDownMenu, PixPullDownMenuManager
{
    PixPullDownMenu* menuBeingFilled() override { return open ? this : nullptr; }
    void place(u64 doid, int x, int y) override
    {
        ops.push_back("place " + std::to_string(doid) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void setPullDownMenuUser(PixPullDownMenuUser* u) override
    {
        user = u;
        ops.push_back("user");
    }
    // The suffix appears only for a default option, so an expected entry such as "Add to friends
    // 6" also proves that the option was not marked as default.
    void addOption(const WChar* text, int option, bool isDefault) override
    {
        ops.push_back(Narrow(text) + " " + std::to_string(option) + (isDefault ? " default" : ""));
    }
    void setColor(u32 rgb) override { ops.push_back("color " + std::to_string(rgb)); }
    void setTextAppearance(int v) override { ops.push_back("text " + std::to_string(v)); }
    void setHighlightAppearance(int v) override { ops.push_back("highlight " + std::to_string(v)); }
    void setBorderAppearance(int v) override { ops.push_back("border " + std::to_string(v)); }
    void setShadowAppearance(int v) override { ops.push_back("shadow " + std::to_string(v)); }
    void finish(int v) override { ops.push_back("finish " + std::to_string(v)); }
    Strings options()
    {
        Strings out;
        for (const std::string& op : ops) {
            if (op.find(" 3") != std::string::npos && op.rfind("Remove from ignore", 0) == 0)
                out.push_back(op);
            else if (op.rfind("Ignore", 0) == 0 || op.rfind("Add to", 0) == 0 || op.rfind("Remove from", 0) == 0)
                out.push_back(op);
        }
        return out;
    }
    bool open = true;
    PixPullDownMenuUser* user = nullptr;
    Strings ops;
};

// Every row belongs to the pilot; a test varies only id, name and members.
GroupRow Row(u64 id, const std::string& name, std::vector<u64> members)
{
    GroupRow row;
    row.id = id;
    row.name = name;
    row.owner = kPilot;
    row.members = std::move(members);
    return row;
}

// Joins the pieces the tests share. A request for a group goes from the client's group manager
// over the in-memory channel to the host, where getter answers from its rows. A membership change
// goes to "PersonalGroups", which works on the host's groups, and comes back to the client as a
// group event. Time is the virtual clock in local.vq: settle() lets pending work run, advance()
// moves the clock.
class AvCustTest : public GroupChannelFixture
{
protected:
    void SetUp() override
    {
        GroupChannelFixture::SetUp();
        // The members differ on purpose: 600 is only ignored and 500 only a buddy, so an answer
        // from the wrong group shows at once.
        getter.rows.push_back(Row(kIgnoreId, "Ignore42", {600}));
        getter.rows.push_back(Row(kBuddyId, "Buddy42", {500}));
        // The watched group's id is homed here as well, though its row does not exist yet, so that
        // it can be reached once it is made.
        local.homeHere({kPilot, kIgnoreId, kBuddyId, kWatchedId});
        personal = std::make_unique<LoopbackPersonalGroups>(host);
        // Only the raw pointer is handed over; personal keeps the ownership and has to outlive the
        // manager that uses it.
        local.avMan.setAvManSessionFactory(u"PersonalGroups", personal.get());
        // Serving "addWatchedGroup" makes the row, so the next request for the watched group finds
        // 903 with member 700.
        personal->onAddWatchedGroup = [this](u64) { getter.rows.push_back(Row(kWatchedId, "Watched42", {700})); };
        henv = NewHashingEnvironment();
        connectInMemory();
    }
    // Takes things down in reverse order of use: the manager first, as it holds the environment
    // and reaches the service, then the environment, then the service, which works on the base
    // fixture's host. The manager is null when a test has already deleted it.
    void TearDown() override
    {
        if (avCust != nullptr)
            avCust->deleteMe();
        henv->deleteMe();
        personal.reset();
        GroupChannelFixture::TearDown();
    }
    // Sets up the manager in the order its use needs: collaborators and environment, then windows
    // and user, then the run mode, and the pilot's doid last because that starts the requests.
    // Windows and user come before it so that they hear of the first readiness. Each call fetches
    // groups anew, since the pointer belongs to the manager just made.
    void startAvCust(bool withGroupManager = true)
    {
        avCust = NewAvCust1();
        if (withGroupManager)
            avCust->setGroupManager(client->groupManager());
        avCust->setPullDownMenuManager(&menu);
        avCust->setAvManClientFactory(local.factory);
        avCust->setEventQueue(local.vq.queue());
        avCust->setEnvironment(henv->environment());
        groups = avCust->avCustInterfaces()->avCustGroups();
        groups->setAvCustGroupGui(AvCustGroupTypeIgnore, &ignoreWindow);
        groups->setAvCustGroupGui(AvCustGroupTypeBuddy, &buddyWindow);
        groups->registerAvCustGroupsUser(&user);
        avCust->setRunMode(RunModeOperating);
        avCust->setPilotDoid(kPilot);
    }
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it; the test then
    // goes on with groups that are not ready.
    void startReady()
    {
        startAvCust();
        local.settle();
        ASSERT_TRUE(groups->ready());
    }

    // Made in SetUp rather than as a plain member because its constructor needs host.
    std::unique_ptr<LoopbackPersonalGroups> personal;
    PoxHashingEnvironment* henv = nullptr;
    // Freed with deleteMe(). A test that does so itself must set this to null, or TearDown deletes
    // it a second time.
    PixAvCustManager* avCust = nullptr;
    // Obtained from avCust and not owned; it must not be used once avCust is deleted.
    PixAvCustGroups* groups = nullptr;
    RecordingWindow ignoreWindow, buddyWindow;
    RecordingUser user;
    RecordingMenu menu;
};

TEST_F(AvCustTest, ReadyOnceBothGroupsArrived)
{
    // Holding the answers back keeps the requests outstanding even after settle(), which makes the
    // state before readiness visible.
    getter.hold = true;
    startAvCust();
    local.settle();
    EXPECT_FALSE(groups->ready());
    EXPECT_FALSE(groups->isMember(AvCustGroupTypeBuddy, 500));
    EXPECT_EQ(groups->group(AvCustGroupTypeBuddy), nullptr);
    EXPECT_EQ(groups->groupId(AvCustGroupTypeBuddy), 0u);
    getter.answerHeld();
    local.settle();
    EXPECT_TRUE(groups->ready());
    EXPECT_EQ(user.told, 1);
    EXPECT_EQ(groups->groupId(AvCustGroupTypeIgnore), kIgnoreId);
    EXPECT_EQ(groups->groupId(AvCustGroupTypeBuddy), kBuddyId);
    // Asking for an id is stricter than isMember: type 3 is not read as the watched group but
    // gives 0.
    EXPECT_EQ(groups->groupId(3), 0u);
    // No locatar directory is in the environment here, and the groups become ready without the
    // watched one.
    EXPECT_EQ(groups->groupId(AvCustGroupTypeWatch), 0u);
    EXPECT_TRUE(groups->isMember(AvCustGroupTypeBuddy, 500));
    EXPECT_FALSE(groups->isMember(AvCustGroupTypeBuddy, 600));
    EXPECT_TRUE(groups->isMember(AvCustGroupTypeIgnore, 600));
    ASSERT_NE(groups->group(AvCustGroupTypeBuddy), nullptr);
    EXPECT_EQ(groups->group(AvCustGroupTypeBuddy)->groupId(), kBuddyId);
    // The windows got their groups.
    EXPECT_EQ(buddyWindow.group, groups->group(AvCustGroupTypeBuddy));
    EXPECT_EQ(ignoreWindow.group, groups->group(AvCustGroupTypeIgnore));
    ASSERT_NE(buddyWindow.listener, nullptr);
}

// A pilot with the customer-support privilege waits for the watched group too; a missing one is
// made through "addWatchedGroup" and asked for again.
TEST_F(AvCustTest, CustomerSupportWaitsForTheWatchedGroup)
{
    TestLogCapture log(u"AvCust");
    Avatar avatar;
    // Bit 30 of the first word is the customer-support privilege.
    avatar.bits[0] = 1u << 30;
    Locatars locatars;
    locatars.avatar = &avatar;
    SetWobLocatarDirectory(henv->environment(), &locatars);
    startAvCust();
    local.settle();
    // Ignore and buddy have rows and could be served, so it is the watched group alone that keeps
    // this false.
    EXPECT_FALSE(groups->ready());
    EXPECT_TRUE(log.contains(u"AvCust1::onGroupManagerRequestError - unable to get watch group: '"));
    ASSERT_EQ(personal->calls.size(), 1u);
    EXPECT_EQ(personal->calls[0].command, u"addWatchedGroup");
    EXPECT_EQ(personal->calls[0].authDoid, kPilot);
    // The pilot's doid is sent twice, as the home and as the owner of the new group.
    EXPECT_EQ(personal->calls[0].value(u"homedoid"), u"42");
    EXPECT_EQ(personal->calls[0].value(u"groupOwnerDoid"), u"42");
    EXPECT_TRUE(log.contains(u"Successfully created watched group for avatar 42\n"));
    // 2.9 and then 0.1 seconds bracket the retry: nothing may happen before 3.0 seconds, and the
    // groups must be there at 3.0.
    local.vq.advance(2.9);
    local.settle();
    EXPECT_FALSE(groups->ready());
    local.vq.advance(0.1);
    local.settle();
    EXPECT_TRUE(groups->ready());
    EXPECT_EQ(groups->groupId(AvCustGroupTypeWatch), kWatchedId);
    // Any type other than 0 and 1 asks the watched group.
    EXPECT_TRUE(groups->isMember(7, 700));
    EXPECT_FALSE(groups->isMember(7, 500));
}

TEST_F(AvCustTest, WithoutThePrivilegeTheWatchedGroupIsNotAskedFor)
{
    Avatar avatar;
    // Sets the bit next to the privilege and the whole second word, so a test of the wrong bit or
    // the wrong word would ask for the watched group.
    avatar.bits[0] = 1u << 29;
    avatar.bits[1] = 0xFFFFFFFFu;
    Locatars locatars;
    locatars.avatar = &avatar;
    SetWobLocatarDirectory(henv->environment(), &locatars);
    startReady();
    EXPECT_TRUE(personal->calls.empty());
    EXPECT_EQ(groups->groupId(AvCustGroupTypeWatch), 0u);
    EXPECT_FALSE(groups->isMember(7, 700));
}

// A directory that does not yet know the pilot's avatar leaves it undecided: not ready, asked
// again every 3 seconds.
TEST_F(AvCustTest, AnUnknownAvatarIsAskedAgain)
{
    // The avatar stays null, so the privilege cannot be read and the need for the watched group
    // stays open.
    Locatars locatars;
    SetWobLocatarDirectory(henv->environment(), &locatars);
    startAvCust();
    local.settle();
    EXPECT_FALSE(groups->ready());
    Avatar avatar;
    // The avatar now known has no privilege bits, so the retry at 3 seconds needs only the ignore
    // and buddy groups.
    locatars.avatar = &avatar;
    local.vq.advance(3.0);
    local.settle();
    EXPECT_TRUE(groups->ready());
}

TEST_F(AvCustTest, AddingABuddyGoesThroughPersonalGroupsAndTheHostsEvent)
{
    startReady();
    // Hold keeps the service's work pending, which separates the moment of asking from the moment
    // of the change.
    personal->answer = LoopbackPersonalGroups::Answer::Hold;
    groups->addMember(AvCustGroupTypeBuddy, 777);
    // Checked before settle(): the window is asked to show within addMember itself, without
    // waiting for an answer.
    EXPECT_EQ(buddyWindow.heard.back(), "show");
    local.settle();
    ASSERT_EQ(personal->calls.size(), 1u);
    EXPECT_EQ(personal->calls[0].command, u"inviteBuddy");
    EXPECT_EQ(personal->calls[0].value(u"inviteBuddyDoid"), u"777");
    EXPECT_EQ(personal->calls[0].authDoid, kPilot);
    EXPECT_EQ(buddyWindow.heard.back(), "show");
    local.settle();
    EXPECT_FALSE(groups->isMember(AvCustGroupTypeBuddy, 777));
    personal->answer = LoopbackPersonalGroups::Answer::Done;
    // Now the host's group changes, and its event crosses the channel to the client's group, which
    // is what isMember reads.
    personal->release();
    local.settle();
    EXPECT_TRUE(groups->isMember(AvCustGroupTypeBuddy, 777));
    groups->removeMember(AvCustGroupTypeBuddy, 777);
    local.settle();
    EXPECT_FALSE(groups->isMember(AvCustGroupTypeBuddy, 777));
}

// One row for each pair of group and direction, with the command and the key its doid travels
// under. The last row uses type 5 to show that values other than 0 and 1 lead to the watched
// commands.
TEST_F(AvCustTest, TheSixChanges)
{
    startReady();
    struct Case
    {
        int type;
        bool add;
        const char16_t* command;
        const char16_t* key;
    } cases[] = {
        {AvCustGroupTypeBuddy, true, u"inviteBuddy", u"inviteBuddyDoid"},
        {AvCustGroupTypeBuddy, false, u"removeBuddy", u"removeBuddyDoid"},
        {AvCustGroupTypeIgnore, true, u"addIgnore", u"addIgnoreDoid"},
        {AvCustGroupTypeIgnore, false, u"removeIgnore", u"removeIgnoreDoid"},
        {AvCustGroupTypeWatch, true, u"addWatched", u"addWatchedDoid"},
        {5, false, u"removeWatched", u"removeWatchedDoid"},
    };
    // Result 0 refuses every change, so the cases leave the groups as they were and do not affect
    // one another.
    personal->answer = LoopbackPersonalGroups::Answer::Zero;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.command));
        // Emptied for each case, so that calls[0] is the request of this case.
        personal->calls.clear();
        if (c.add)
            groups->addMember(c.type, 321);
        else
            groups->removeMember(c.type, 321);
        local.settle();
        ASSERT_EQ(personal->calls.size(), 1u);
        EXPECT_EQ(personal->calls[0].command, c.command);
        EXPECT_EQ(personal->calls[0].value(c.key), u"321");
    }
}

// The answer's "Result": missing, 0, or a failed request, each logged; the 0 line names the
// Result, not an address.
TEST_F(AvCustTest, RefusalsAreLogged)
{
    startReady();
    // Opened after the start, so that only lines about the changes are captured.
    TestLogCapture log(u"AvCust");
    personal->answer = LoopbackPersonalGroups::Answer::NoResult;
    groups->addMember(AvCustGroupTypeBuddy, 777);
    local.settle();
    EXPECT_EQ(log.count(u"tag=9608997d Invalid result from PersGroupsService", 2), 1);
    personal->answer = LoopbackPersonalGroups::Answer::Zero;
    groups->addMember(AvCustGroupTypeBuddy, 777);
    // Two refusals are settled together; each has to log the text of its own change, not that of
    // the last one asked.
    groups->removeMember(AvCustGroupTypeIgnore, 600);
    local.settle();
    EXPECT_EQ(log.find(u"Error Adding Buddy, result = 0\n") >= 0, true);
    EXPECT_EQ(log.find(u"Error Removing from Ignore list, result = 0\n") >= 0, true);
    personal->answer = LoopbackPersonalGroups::Answer::Fail;
    // The pilot has no watched group here, yet the request still goes out; its failure line
    // carries the doid and the cause.
    groups->addMember(AvCustGroupTypeWatch, 778);
    local.settle();
    EXPECT_TRUE(log.contains(u"Error Adding to Watched list (778): "));
    EXPECT_TRUE(log.contains(u"personal groups unavailable"));
    // Nothing changed locally.
    EXPECT_FALSE(groups->isMember(AvCustGroupTypeBuddy, 777));
    EXPECT_TRUE(groups->isMember(AvCustGroupTypeIgnore, 600));
}

// Both groups go with the connection: one retry 3 seconds later asks for each once.
TEST_F(AvCustTest, LostGroupsAreAskedForAgainAfterThreeSeconds)
{
    startReady();
    // Remembered so that only the requests made after the loss are counted below.
    const int asked = getter.asked;
    closeClientSide();
    local.settle();
    EXPECT_FALSE(groups->ready());
    EXPECT_EQ(buddyWindow.heard.back(), "no group");
    EXPECT_EQ(ignoreWindow.heard.back(), "no group");
    // Builds a new channel: a fresh transport pair with one connection on each end. The old host
    // connection is deleted before its pointer is overwritten.
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    pairs.push_back(pair);
    hostConnection->deleteMe();
    clientConnection = newConnection(0, local.address, pair->end(0));
    hostConnection = newConnection(kClientDoid, 0, pair->end(1));
    // Both ends open their services before the clock moves, so the retry at 3 seconds finds a
    // working connection.
    hostServices.open(hostConnection->castToPixEtpConnection());
    clientServices.open(clientConnection->castToPixEtpConnection());
    local.vq.advance(2.9);
    local.settle();
    EXPECT_FALSE(groups->ready());
    local.vq.advance(0.1);
    local.settle();
    EXPECT_TRUE(groups->ready());
    // Two requests at most, one for each lost group; a retry per group that asked for both would
    // give four.
    EXPECT_LE(getter.asked - asked, 2);
    // Readiness is told anew after the loss: once for the start and once for the recovery.
    EXPECT_EQ(user.told, 2);
}

TEST_F(AvCustTest, MenuOptionsFollowMembership)
{
    startReady();
    // 600 is ignored and not a buddy, so the options are removal from the ignore list and adding
    // to friends. The last two arguments are passed on as looks: 7 for text and highlight, 8 for
    // border and shadow.
    avCust->avCustInterfaces()->pullDownMenuProvider()->addPullDownMenuOptions(600, 10, 20, 7, 8);
    EXPECT_EQ(menu.ops, (Strings{"place 600 10 20", "user", "Remove from ignore list 3", "Add to friends 6",
                                 "color 16777215", "text 7", "highlight 7", "border 8", "shadow 8", "finish 3"}));
    menu.ops.clear();
    avCust->avCustInterfaces()->pullDownMenuProvider()->addPullDownMenuOptions(500, 1, 2, 0, 0);
    // Entries 0 and 1 are the placing and the user, so the options start at 2. For 500, a buddy
    // who is not ignored, both are the reverse of those for 600.
    EXPECT_EQ(menu.ops[2], "Ignore 4");
    EXPECT_EQ(menu.ops[3], "Remove from friends 5");
    // A choice runs its change on the avatar of the menu.
    menu.user->onPullDownMenuSelect(5);
    // 9 is no option of this menu and must cause no request; together with the 5 above, exactly
    // one call is expected.
    menu.user->onPullDownMenuSelect(9);
    local.settle();
    ASSERT_EQ(personal->calls.size(), 1u);
    EXPECT_EQ(personal->calls[0].command, u"removeBuddy");
    EXPECT_EQ(personal->calls[0].value(u"removeBuddyDoid"), u"500");
    // The menu's user still refers to avatar 500, so a later choice needs no new menu.
    menu.user->onPullDownMenuSelect(4);
    local.settle();
    EXPECT_EQ(personal->calls.back().command, u"addIgnore");
    // Nothing over the pilot's own avatar, doid 0, or without a menu.
    menu.ops.clear();
    avCust->avCustInterfaces()->pullDownMenuProvider()->addPullDownMenuOptions(kPilot, 1, 2, 0, 0);
    avCust->avCustInterfaces()->pullDownMenuProvider()->addPullDownMenuOptions(0, 1, 2, 0, 0);
    // 500 did get options above, so an empty list now is due to the closed menu alone.
    menu.open = false;
    avCust->avCustInterfaces()->pullDownMenuProvider()->addPullDownMenuOptions(500, 1, 2, 0, 0);
    EXPECT_TRUE(menu.ops.empty());
}

TEST_F(AvCustTest, WindowsUsersAndThePilotsStores)
{
    startReady();
    // A window that goes is no longer asked to show.
    buddyWindow.listener->onAvCustGroupUiAdaGone(&buddyWindow);
    // Emptied because the window has already heard of its group; an entry after this can only come
    // from the request below.
    buddyWindow.heard.clear();
    groups->requestShowGui(AvCustGroupTypeBuddy);
    EXPECT_TRUE(buddyWindow.heard.empty());
    groups->requestShowGui(AvCustGroupTypeIgnore);
    EXPECT_EQ(ignoreWindow.heard.back(), "show");
    ignoreWindow.heard.clear();
    // No window was set for the watched group, so the request has no effect and must not fall
    // through to another window.
    groups->requestShowGui(AvCustGroupTypeWatch);
    EXPECT_TRUE(ignoreWindow.heard.empty());
    // An unregistered user is not told.
    groups->unregisterAvCustGroupsUser(&user);
    // Setting the same doid again is a full new start, which would raise the count to 2 if the
    // user were still registered.
    avCust->setPilotDoid(kPilot);
    local.settle();
    EXPECT_EQ(user.told, 1);
    // The stores are the pilot's.
    FakeOidpropManager manager;
    SetOidpropManager(henv->environment(), &manager);
    // The new store already carries the pilot's doid; the caller adds the name and the run mode.
    // "Folders.conf" is then opened as "/p_AvCustResource/p_Folders.conf" under 42.
    PixAvCustResource1* store = avCust->avCustInterfaces()->newAvCustResource();
    store->setResourceName(u"Folders.conf");
    store->setRunMode(RunModeOperating);
    ASSERT_EQ(manager.opened.size(), 1u);
    EXPECT_EQ(manager.opened[0], (std::pair<u64, std::u16string>{kPilot, u"/p_AvCustResource/p_Folders.conf"}));
    EXPECT_TRUE(store->isLoaded());
    // The caller owns the store and deletes it while the local property manager still exists.
    store->deleteMe();
}

TEST_F(AvCustTest, StoppingForgetsEverything)
{
    startReady();
    // Fetched before the stop, because group() gives null afterwards. The object belongs to the
    // client's group manager and outlives avCust, so it can still be asked at the end.
    PixGroup* buddies = groups->group(AvCustGroupTypeBuddy);
    avCust->setRunMode(RunModeReboot);
    EXPECT_EQ(avCust->runMode(), RunModeReboot);
    EXPECT_FALSE(groups->ready());
    EXPECT_EQ(groups->groupId(AvCustGroupTypeBuddy), 0u);
    // The group no longer tells AvCust1: a member event after it is gone reaches nobody.
    avCust->deleteMe();
    avCust = nullptr;
    host->receiveGroupMessage([] {
        GroupMessage* m = ZAMTA_NEW(GroupMessage)();
        m->type = GroupMessageTypeAddMember;
        m->groupId = kBuddyId;
        // The count has to match the length of the array allocated next.
        m->addOrRemoveMember.numDoids = 1;
        m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, 1);
        m->addOrRemoveMember.doids[0] = 999;
        return m;
    }());
    local.settle();
    // Proves that the event did reach the group; without this, a silent test could just mean that
    // nothing was delivered.
    EXPECT_TRUE(buddies->isMember(999));
}

// Under the plain rule a second start overwrote the outstanding requests and left the old
// groups' listeners behind. A start first ends the last one; without a group manager it logs
// one line and asks for nothing.
TEST_F(AvCustTest, ASecondStartReplacesTheFirst)
{
    // Keeps the first start's requests outstanding while the second start comes in.
    getter.hold = true;
    startAvCust();
    local.settle();
    avCust->setPilotDoid(kPilot);
    local.settle();
    getter.answerHeld();
    local.settle();
    EXPECT_TRUE(groups->ready());
    // Two starts but one readiness: the held answers to the first start must not count as well.
    EXPECT_EQ(user.told, 1);
    // A third start, this time with the groups already there; it ends that state and leads to a
    // second readiness.
    avCust->setPilotDoid(kPilot);
    local.settle();
    EXPECT_TRUE(groups->ready());
    EXPECT_EQ(user.told, 2);
    PixGroup* buddies = groups->group(AvCustGroupTypeBuddy);
    avCust->deleteMe();
    avCust = nullptr;
    // No listener of the deleted object is left on the group.
    personal->answer = LoopbackPersonalGroups::Answer::Done;
    // Removes buddy 500 on the host, so that the client's group raises a member event after its
    // former listener was deleted.
    GroupMessage* m = ZAMTA_NEW(GroupMessage)();
    m->type = GroupMessageTypeRemoveMember;
    m->groupId = kBuddyId;
    m->addOrRemoveMember.numDoids = 1;
    m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, 1);
    m->addOrRemoveMember.doids[0] = 500;
    host->receiveGroupMessage(m);
    local.settle();
    // The member is gone, so the event was delivered and passed the place where a leftover
    // listener would have been called.
    EXPECT_FALSE(buddies->isMember(500));

    TestLogCapture log(u"AvCust");
    // Makes a new manager without a group manager; everything else is set as usual, so the log
    // line can only be due to that.
    startAvCust(false);
    local.settle();
    EXPECT_EQ(log.count(u"AvCust1: no group manager to get the groups of 42 from\n"), 1);
    EXPECT_FALSE(groups->ready());
}

} // namespace

// The organizer takes the manager published as "avCustManager" and keeps its folders in the
// pilot's store "Folders.conf": it loads the stored roots and writes the favourite places' new
// folders back.
TEST_F(AvCustTest, TheOrganizerKeepsItsFoldersInThePilotsStore)
{
    startReady();
    PixEnvironment* env = henv->environment();
    FakeOidpropManager properties;
    // Filled before the organizer starts, so that opening this path finds stored roots to load.
    // The last part of "g0" becomes the folder's name, and 555 from "g1" turns up as an item in
    // that folder.
    FakeOidpropSubtree& stored = properties.subtree(kPilot, u"/p_AvCustResource/p_Folders.conf");
    stored.root.add(u"g0", u"@1@0.000000@Stuff");
    stored.root.add(u"g1", u"@555@0.000000@");
    SetOidpropManager(env, &properties);
    // The organizer is given only the environment, so the queue and the manager have to be
    // published there before it starts.
    env->setVariable(EventQueueEnvName, local.vq.queue(), true);
    env->setVariable(StringId(u"avCustManager"), avCust, true);

    Organizer* organizer = NewOrganizer();
    organizer->setEnvironment(env);
    organizer->setRunMode(RunModeOperating);
    organizer->enableTranslators();
    // The pilot's doid comes last, as with the manager: it makes the organizer open the store.
    organizer->setPilotDoid(kPilot);
    local.settle();
    PixOrganizer* face = organizer->organizerFace();
    ASSERT_EQ(properties.opened.size(), 1u);
    EXPECT_EQ(properties.opened[0], (std::pair<u64, std::u16string>{kPilot, u"/p_AvCustResource/p_Folders.conf"}));
    ASSERT_TRUE(face->isReadyFor(kPilot));
    EXPECT_EQ(Narrow(face->folder(0)->name()), "Stuff");
    PixOrganizerFolderIterator* item = face->folder(0)->findItem(555, false);
    ASSERT_NE(item, nullptr);
    // The iterator from findItem is handed back by the caller once it is no longer needed.
    item->release();
    ASSERT_NE(face->folderResource(), nullptr);
    EXPECT_TRUE(face->folderResource()->keyTable()->wasRead(u"g1"));
    EXPECT_EQ(face->folder(3)->childCount(false), 3u);

    // The favourite places' root and its three new folders reach the pilot's properties.
    EXPECT_EQ(stored.root.find(u"p0"), nullptr);
    // Changes are not written at once: "p0" is still absent after the load and is there once 10
    // seconds have passed.
    local.vq.advance(10.0);
    local.settle();
    EXPECT_NE(stored.root.find(u"p0"), nullptr);
    int placeEntries = 0;
    // Counts the keys that start with 'p' and hold a value: one for the root and three for its
    // folders, 4 in all.
    for (const auto& [key, node] : stored.root.children)
        placeEntries += key[0] == u'p' && node != nullptr && !node->value().isNull() ? 1 : 0;
    EXPECT_EQ(placeEntries, 4);
    // Writing the new entries must leave the loaded ones as they were.
    EXPECT_EQ(stored.root.find(u"g0")->value(), StringId(u"@1@0.000000@Stuff"));

    // Doid 0 means no pilot: the organizer gives up its store, while the property manager and
    // avCust still exist.
    organizer->setPilotDoid(0);
    EXPECT_EQ(face->folderResource(), nullptr);
    organizer->deleteMe();
    // The gear translator's item scripts run on this domain's engine.
    if (MyFidScriptEngineIfExists(env) != nullptr)
        DeleteMyFidScriptEngine(env);
    // Follows the deletion of the engine and comes before TearDown deletes the environment it is
    // looked up in.
    DeleteDefaultScriptFactory(env);
}
