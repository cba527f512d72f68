// The obstacle's interaction menu: the 58 indices' names and show flags for the owner, a visitor
// and a privileged avatar under the configurations that decide them; execution by index and by
// name with the pages it opens, the megaphone's call, the kill-mode mark and the hosted helpers.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "AppApi/PixClientAboutProductAssistant.h"
#include "CallClient/PixCallManager.h"
#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "Zamta/InterfaceStringId.h"

#include "ActivityFlagTextRows.h"
#include "DirectDoidDiraMap.h"
#include "NarrowText.h"
#include "ObstaclePageDoubles.h"
#include "ObstaclePilotInventory.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingAboutProductAssistant.h"
#include "RecordingHelperTags.h"
#include "RecordingObstacleInteractionHelper.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The helper tag is formatted once in a process: its row is read before the first test.
[[maybe_unused]] const ::testing::Environment* const sActivityFlagRows = AddActivityFlagTextRows();

// The obstacle under test. The number comes back in the expected page strings, as in "page 91
// Zamta_Sign ..." and "(view,doid,91)", so changing it means changing those strings too.
constexpr u64 kDoid = 91;
// Doids below 1000000 are administrators.
constexpr u64 kOwner = 7000001;
constexpr u64 kVisitor = 7000002;
// Like the other people here, this doid lies above the administrator range, so what this avatar
// may do beyond a visitor comes from its privilege bits and not from its number.
constexpr u64 kAdmin = 7000003;
constexpr u64 kCarrier = 7000004;
// Bit 6 of the first privilege word, 0x40. The four stock avatars share it, so differences between
// their menus come from their doids and their other bits.
constexpr u32 kPrivilegeSix = 1u << 6;

// The least an avatar needs to count as present: a position, fixed at the origin. Person hands it
// out through getInterface.
class Body final : public PiWobPresence
{
public:
    Triple presencePosition() override { return {0, 0, 0}; }
};

// An avatar with a doid (0: none), its privilege bits and, unless told otherwise, a presence.
class Person final : public PiWobAvatar
{
public:
    // The three arguments can be varied one at a time: doid 0 stands for an avatar without
    // identity, and present = false keeps the identity but withdraws the presence interface.
    Person(u64 doid, u32 bits, bool present = true) : doid_(doid), bits_(bits), present_(present) {}
    u64 doid() override { return doid_; }
    void* getInterface(const StringId& name, int) override
    {
        // The cast to PiWobPresence comes before the conversion to void*, because the caller can
        // only cast the raw pointer back to the interface it asked for. Asking for another
        // interface, or asking an avatar that is not present, gives null.
        return present_ && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(&body_) : nullptr;
    }
    void privileges(u32 (&words)[2]) override
    {
        // Privilege n is bit n of the first word for n below 32. The second word is written as
        // well, so that a caller's uninitialised array cannot lend the avatar stray privileges.
        words[0] = bits_;
        words[1] = 0;
    }

private:
    u64 doid_;
    u32 bits_;
    bool present_;
    Body body_;
};

// The directory through which an obstacle turns a doid into an avatar. Both copies in Menu share
// one instance, and the tests pass the same Person objects straight to the menu, so a lookup and
// an argument agree on who someone is.
class Avatars final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        // Only avatars are served. A request for another interface of a known doid gets null, as
        // does an unknown doid after the loop.
        if (name != InterfaceStringId<PiWobAvatar>())
            return nullptr;
        for (Person* p : {&owner, &visitor, &admin, &carrier})
            if (p->doid() == doid)
                return static_cast<PiWobAvatar*>(p);
        return nullptr;
    }
    Person owner{kOwner, kPrivilegeSix};
    Person visitor{kVisitor, kPrivilegeSix};
    // Privilege 1 makes an administrator.
    Person admin{kAdmin, kPrivilegeSix | 2u};
    // Privilege 20: may carry anyone's objects.
    Person carrier{kCarrier, kPrivilegeSix | (1u << 20)};
};

// A call manager that holds no calls. It writes down starts and ends as text and remembers who
// asked, and the test then plays the call service by invoking callCreated or callRemoved on that
// user. The other overrides return neutral values and record nothing.
class Calls final : public PixCallManager
{
public:
    bool newUserCallAllowed() override { return true; }
    // Reports success at once but makes no callback, which leaves the obstacle in its waiting
    // state until the test acts. That gap is what lets a test look at the pending group.
    int startCall(u32 count, u64* invitees, StringId&, bool oneWay, bool second, PixCallUser* u, const WChar*) override
    {
        // A one-way start with no invitees reads "start 0 none oneway true". The last word is the
        // `second` argument, spelled out so that a change in it fails the comparison.
        calls.push_back("start " + std::to_string(count) + (invitees == nullptr ? " none" : " list") +
                        (oneWay ? " oneway" : " twoway") + (second ? " true" : " false"));
        user = u;
        return CallStartOk;
    }
    u32 numNonZoneCalls() override { return 0; }
    void addPersonToCall(u64, u64, StringId&) override {}
    void removePersonFromCall(u64, u64) override {}
    bool onUserEnteredMessage(u64, const WChar*) override { return false; }
    void systemMessage(u64, const WChar*) override {}
    void endCall(u64 group, bool leave) override
    {
        // Closing group 77 reads "end 77 true", where the last word is the `leave` flag.
        calls.push_back("end " + std::to_string(group) + (leave ? " true" : " false"));
    }
    const WChar* callDescription(u64) override { return u""; }
    u64 callOwner(u64) override { return 0; }
    u64 nthCallIdentifier(u32) override { return 0; }
    CallClientNotifyId addCallClientNotify(PixCallClientNotify*) override { return CallClientNotifyId{}; }
    void removeCallClientNotify(CallClientNotifyId) override {}
    void setPilotChatColor(u32) override {}
    void setDisplayCallIndicator(bool) override {}
    bool displayCallIndicator() override { return false; }
    void setAutoAcceptPref(int) override {}
    int autoAcceptPref() override { return 0; }
    void setProfanityFilterPref(bool) override {}
    bool profanityFilterPref() override { return false; }
    std::vector<std::string> calls;
    // Whoever made the latest startCall; null until then. It is borrowed, so it may be used only
    // while the Menu that made the call is alive.
    PixCallUser* user = nullptr;
};

// Without static data a registered text reads as its description: "*NO DATA*: " and the
// description ("CommonWord: " and the word for the common words). The tables show the words.
std::string Described(const std::string& text)
{
    // The longer prefix must be tried first. The shorter one also matches a common word, and would
    // leave "CommonWord: Close" where the tables expect "Close".
    for (const char* prefix : {"*NO DATA*: CommonWord: ", "*NO DATA*: "})
        if (text.rfind(prefix, 0) == 0)
            return text.substr(std::string(prefix).size());
    // Names taken from the obstacle's own data, such as "Go to the lake", carry no prefix and pass
    // through unchanged.
    return text;
}

ObstacleDasp File(u32 code, const char16_t* name)
{
    // Arm selects the record kind by its code, and only the matching member may be filled
    // afterwards. The sign cases use code 46 with signScript.
    ObstacleDasp r = Arm(code);
    r.signScript.filename = Leaky(name);
    return r;
}

ObstacleDasp Slot(u32 slot, const char16_t* text)
{
    // Text slot n travels under code 50 + n: slot 40 is code 90, slot 29 is code 79.
    ObstacleDasp r = Arm(50 + slot);
    r.textSlot.text = Leaky(text);
    return r;
}

// A source of truth and its clone, configured alike; the tests ask the clone, whose pilot is the
// owner unless a test says otherwise.
struct Menu
{
    // Builds a complete, settled world: services go into the environments, both copies connect and
    // are joined, the records arrive, and the host takes one step. setUp runs in the middle of
    // this, so it may only shape records. Anything that needs a live obstacle, such as hosting a
    // helper, has to be done after construction.
    explicit Menu(const std::function<void(ObstacleDasp& config, std::vector<ObstacleDasp>& more)>& setUp = {},
                  u64 productId = 0)
        : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        // The doid map goes to both copies. The services after it go to the clone alone, since
        // that is the copy whose menu is asked and whose pages, calls and tips are recorded.
        for (ObstacleRig* r : {&sob, &clone})
            r->env->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        PixEnvironment* e = clone.env->environment();
        e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&pages));
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&pages));
        e->setVariable(StringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
        // This makes the owner the pilot. Tests that need another pilot overwrite the variable
        // after construction.
        e->setIntegerVariable(GetStringId(u"pilotDoid"), kOwner);
        SetCallManager(e, &calls);
        SetClientAboutProductAssistant(e, &about);
        SetLabelHelperTagManager(e, &tags);
        SetEventTimeClock(e, &clock);
        clone.admin.user = kOwner;
        // The environments are filled before this point, so the obstacles find their services from
        // the moment they connect.
        sob.connect();
        clone.connect();
        ObstacleJoinCopies(&host, &sob, &clone);
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        owner.dStatic.productId = productId;
        // setUp may edit this empty configuration or replace it outright, as the kill-mode cases
        // do with StockGroupConfig. An edit made before such a replacement is lost.
        ObstacleDasp config = ConfigEmpty();
        std::vector<ObstacleDasp> more;
        if (setUp)
            setUp(config, more);
        // Both copies receive the same records in the same order: owner and product first, then
        // the configuration, then the extra ones. A rejected record fails the test here, not later
        // as a puzzling menu entry.
        for (ObstacleRig* r : {&sob, &clone}) {
            EXPECT_TRUE(r->receive(owner));
            EXPECT_TRUE(r->receive(config));
            for (const ObstacleDasp& m : more)
                EXPECT_TRUE(r->receive(m));
        }
        host.step();
    }
    Obstacle* o() { return clone.obstacle; }
    // Gives null when the obstacle has no such instance, which entry() reports as "no instance". A
    // plain obstacle is asked through instance 0; the grouped kill-mode configuration also has
    // higher ones.
    PiWobInteractable* menu(u32 instance = 0)
    {
        ObstacleTrampoline* t = o()->instance(instance);
        return t != nullptr ? static_cast<PiWobInteractable*>(t) : nullptr;
    }
    // "<name>" when shown, "(<name>)" when not, "-" for the null name.
    std::string entry(int index, PiWobAvatar* avatar, int context = 0, u32 instance = 0)
    {
        PiWobInteractable* m = menu(instance);
        if (m == nullptr)
            return "no instance";
        bool shown = false;
        // Starts at a value the menu is not expected to leave, so the check for 0 below proves
        // that the call wrote it.
        u8 extra = 9;
        // The name and the flag are separate answers: a hidden entry can still carry its name,
        // which is why "(Close)" and "(-)" are different results in the tables.
        const StringId name = m->nthInteraction(context, index, avatar, &shown, &extra);
        EXPECT_EQ(extra, 0);
        // The null check comes first, so chars() is not asked of a null name.
        const std::string text = name.isNull() ? "-" : Described(NarrowText(name.chars()));
        return shown ? text : "(" + text + ")";
    }
    // Executes on instance 0 without looking at the show flag, so a test can run an entry that the
    // menu hides. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void run(int index, PiWobAvatar* avatar) { ASSERT_TRUE(menu()->executeNthInteraction(index, avatar)); }
    // Decodes what the clone has sent since it was built. Nothing is consumed, so a second call
    // returns the earlier messages again with the new ones behind them; tests that act in stages
    // count cumulatively.
    std::vector<ObstacleDeve> events()
    {
        std::vector<ObstacleDeve> out;
        for (const std::vector<u8>& bytes : clone.admin.devesSent) {
            ObstacleDeve d{};
            unsigned used = 0;
            EXPECT_EQ(ObstacleDeveDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &d, &used), Ok);
            out.push_back(d);
        }
        return out;
    }

    // Declaration order matters here. Members are destroyed in reverse, so the two rigs at the end
    // go first, while the services and the host they hold pointers to still exist.
    Avatars avatars;
    ObstaclePages pages;
    // The mapping names this generator knows. A view text naming one of them opens a page, and a
    // text that is neither a listed name nor a form the menu handles itself opens none. A new
    // mapping used in a test must be added here.
    ObstacleUrls urls{{"SignEdit", "SignView", "CatalogViewProductUrl", "ConfigMyZoneUrl", "ZoneDetailsUrl",
                       "PortaZoneDetailsUrl", "MannequinGetUrl", "MyPage", "ZamtaDocUrlLetters", "VendingMachine"}};
    Calls calls;
    RecordingAboutProductAssistant about;
    RecordingHelperTags tags;
    // A fixed time makes generated addresses repeatable: the link for taking a copy is expected to
    // end in uniqueId=1234, the whole part of this value.
    VirtualClock clock{1234.75};
    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
};

using MenuSetUp = std::function<void(ObstacleDasp&, std::vector<ObstacleDasp>&)>;

void ViewUrl(ObstacleDasp& c, const char16_t* text)
{
    c.config.viewUrlText = Leaky(text);
}

struct MenuCase
{
    const char* description;
    MenuSetUp setUp;
    // Who() treats any letter other than o, v and c as the privileged avatar, so a mistyped letter
    // does not fail by itself.
    char who;  // 'o' owner, 'v' visitor, 'a' privileged, 'c' carries anyone's objects
    int index;
    std::string expected;
    // Last and defaulted, so that only the case asking from menu kind 1 has to spell it out.
    int context = 0;
};

PiWobAvatar* Who(Menu& m, char who)
{
    return who == 'o'   ? static_cast<PiWobAvatar*>(&m.avatars.owner)
           : who == 'v' ? static_cast<PiWobAvatar*>(&m.avatars.visitor)
           : who == 'c' ? static_cast<PiWobAvatar*>(&m.avatars.carrier)
                        : static_cast<PiWobAvatar*>(&m.avatars.admin);
}

TEST(ObstacleInteractions, EveryObstacleOffersFiftyEightIndicesAndTheHostSeesThem)
{
    Menu m;
    ASSERT_NE(m.menu(), nullptr);
    // The count depends neither on the avatar nor on there being one. What varies between avatars
    // is the name and the show flag behind each index.
    EXPECT_EQ(m.menu()->numInteractions(&m.avatars.visitor), 58);
    EXPECT_EQ(m.menu()->numInteractions(nullptr), 58);
    // What the host's rule for carried riders asks: the obstacle's interaction face, by name.
    auto* face = static_cast<PiWobInteractable*>(m.o()->getInterface(InterfaceStringId<PiWobInteractable>(), -1));
    ASSERT_EQ(face, m.menu());
    EXPECT_NE(face->numInteractions(&m.avatars.owner), 0);
    EXPECT_FALSE(face->inKillMode());
}

TEST(ObstacleInteractions, AnAvatarWithoutDoidOrPresenceGetsUnknownAndNothingShown)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"VendingMachine"); });
    // Bits 0 and 1 are set as well, so the result shows that privileges do not make up for a
    // missing doid.
    Person nobody(0, kPrivilegeSix | 3u);
    // Same doid and bits as the visitor, who would be shown Browse on this vending machine. Only
    // the presence is missing, so that alone must hide the entries.
    Person ghost(kVisitor, kPrivilegeSix, false);
    for (int n = 0; n < 58; ++n) {
        EXPECT_EQ(m.entry(n, &nobody), "(Unknown)") << n;
        EXPECT_EQ(m.entry(n, &ghost), "(Unknown)") << n;
    }
    // -1 means that no index is shown, and so there is nothing to run by default.
    EXPECT_EQ(m.menu()->defaultInteraction(&nobody), -1);
}

TEST(ObstacleInteractions, NamesAndShowFlagsFollowTheObstacleAndTheAvatar)
{
    const MenuSetUp plain = [](ObstacleDasp&, std::vector<ObstacleDasp>&) {};
    const MenuSetUp vending = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"VendingMachine"); };
    const MenuSetUp page = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"http://example.com/p"); };
    // The sign script arrives as a record of its own, and the configuration stays empty. That
    // record is what turns index 3 on for the owner and the privileged avatar.
    const MenuSetUp sign = [](ObstacleDasp&, std::vector<ObstacleDasp>& more) {
        more.push_back(File(46, u"signs/plain.zs"));
    };
    const MenuSetUp zamtaDoc = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"ZamtaDocUrlLetters"); };
    // A copy is offered here with links available, copying allowed and the document edited at
    // least once. neverEdited leaves out the last of these, and index 5 then falls back to a
    // hidden "Read".
    const MenuSetUp copyable = [](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        ViewUrl(c, u"ZamtaDocUrlLetters");
        ObstacleDasp doc = Arm(39);
        doc.zamtaDoc.availableLinks = 3;
        doc.zamtaDoc.takingCopiesAllowed = 1;
        doc.zamtaDoc.editedAtLeastOnce = 1;
        more.push_back(doc);
    };
    const MenuSetUp neverEdited = [](ObstacleDasp&, std::vector<ObstacleDasp>& more) {
        ObstacleDasp doc = Arm(39);
        doc.zamtaDoc.availableLinks = 3;
        doc.zamtaDoc.takingCopiesAllowed = 1;
        more.push_back(doc);
    };
    const MenuSetUp megaphone = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
    };
    // The megaphone setup plus a group id. A nonzero group means a call is running, which swaps
    // the entries: Close appears and both starts disappear.
    const MenuSetUp inCall = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
        c.config.singleCustom.megaphoneGroupId = 77;
    };
    // This assignment replaces the whole configuration, so any other setting has to be made after
    // it.
    const MenuSetUp killMode = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { c = StockGroupConfig(6, 7, {}, true); };
    // The byte 0x01 marks instance 0 as killed, and that is the instance entry() asks by default.
    // The same index pair then flips: 15 offers Add to List where the live instance offers 16,
    // Kill from List.
    const MenuSetUp killedFirst = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c = StockGroupConfig(6, 7, {0x01}, true);
    };
    // The host is the visitor and not the owner, so the three cases for index 20 can tell the
    // activity's host from the obstacle's owner: the visitor may end it, the owner may not.
    const MenuSetUp flag = [](ObstacleDasp&, std::vector<ObstacleDasp>& more) {
        ObstacleDasp f = Arm(40);
        f.activityFlag.startTime = 100;
        f.activityFlag.hostDoid = kVisitor;
        more.push_back(f);
    };
    const MenuSetUp mannequin = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { c.config.isMannequin = 1; };
    // Both parts are needed: the switch in the configuration and the text in slot 40, which
    // becomes the entry's name. teleportOff sends the text without the switch and gets a null,
    // hidden name.
    const MenuSetUp teleport = [](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        c.config.useTeleportGeneric = 1;
        more.push_back(Slot(40, u"Go to the lake"));
    };
    const MenuSetUp teleportOff = [](ObstacleDasp&, std::vector<ObstacleDasp>& more) {
        more.push_back(Slot(40, u"Go to the lake"));
    };
    const MenuSetUp gameKitPage = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        ViewUrl(c, u"http://example.com/p");
        c.config.useGameKit = 1;
    };
    const MenuSetUp carriable = [](ObstacleDasp& c, std::vector<ObstacleDasp>&) { c.config.carriable = 1; };

    // Read each row as setup, asker, index and the exact text from entry(), where brackets mean
    // hidden. Most entries come in pairs that differ in one condition, such as the same sign asked
    // by the owner and by a visitor, so a failure points at the rule that changed. When adding a
    // rule, add both sides.
    const MenuCase cases[] = {
        {"megaphone idle: start one way", megaphone, 'o', 0, "Start One Way"},
        {"megaphone idle: start two way", megaphone, 'v', 1, "Start Two Way"},
        {"megaphone idle: nothing to close", megaphone, 'o', 2, "(Close)"},
        {"megaphone in a call: close", inCall, 'v', 2, "Close"},
        {"megaphone in a call: no second call", inCall, 'o', 0, "(Start One Way)"},
        {"no megaphone: no call", plain, 'o', 0, "(Start One Way)"},
        {"sign: the owner edits", sign, 'o', 3, "Edit"},
        {"sign: a visitor does not", sign, 'v', 3, "(Edit)"},
        {"sign: a privileged avatar does", sign, 'a', 3, "Edit"},
        {"no sign script: nothing to edit", plain, 'o', 3, "(Edit)"},
        {"zamta document: the owner edits", zamtaDoc, 'o', 3, "Edit"},
        {"zamta document: a visitor does not", zamtaDoc, 'v', 3, "(Edit)"},
        {"page: a visitor reads", page, 'v', 4, "Read"},
        {"vending machine: no read", vending, 'v', 4, "(Read)"},
        {"vending machine: browse", vending, 'v', 18, "Browse"},
        {"page: no browse", page, 'v', 18, "(Browse)"},
        {"nothing to read", plain, 'v', 4, "(Read)"},
        {"game kit's first instance: no read", gameKitPage, 'v', 4, "(Read)"},
        {"copies allowed: take a copy", copyable, 'v', 5, "Take a Copy"},
        {"never edited: no copy", neverEdited, 'v', 5, "(Read)"},
        {"not carriable: no pick up", plain, 'o', 7, "(Pick Up And Put Away)"},
        {"carriable: the owner picks up", carriable, 'o', 7, "Pick Up And Put Away"},
        {"carriable: not from menu kind 1", carriable, 'o', 7, "(Pick Up And Put Away)", 1},
        {"carriable: a visitor may not carry it", carriable, 'v', 7, "(Pick Up And Put Away)"},
        {"carriable: privilege 1 alone does not carry", carriable, 'a', 7, "(Pick Up And Put Away)"},
        {"carriable: one who may carry anyone's may", carriable, 'c', 7, "Pick Up And Put Away"},
        {"not carried: nothing to take out", carriable, 'o', 6, "(Take Out)"},
        {"no jukebox helper", plain, 'o', 8, "(-)"},
        {"kill mode, live instance: kill", killMode, 'o', 16, "Kill from List"},
        {"kill mode, live instance: nothing to add", killMode, 'o', 15, "(Add to List)"},
        {"kill mode, killed instance: add", killedFirst, 'o', 15, "Add to List"},
        {"kill mode: exit", killMode, 'v', 17, "Exit Kill Mode"},
        {"no kill mode: no exit", plain, 'o', 17, "(Exit Kill Mode)"},
        {"activity flag: about", flag, 'v', 19, "About"},
        {"plain: no about", plain, 'v', 19, "(About)"},
        {"activity flag: its host ends it", flag, 'v', 20, "Object Highlight Option: End Activity"},
        {"activity flag: the owner does not", flag, 'o', 20, "(Object Highlight Option: End Activity)"},
        {"activity flag: a privileged avatar does", flag, 'a', 20, "Object Highlight Option: End Activity"},
        {"no fun spot: no recharge", plain, 'o', 21, "(-)"},
        {"no fun spot: no boundary", plain, 'o', 25, "(Show Boundary)"},
        {"reserved 26", vending, 'a', 26, "(-)"},
        {"reserved 27", vending, 'a', 27, "(-)"},
        {"configured teleport", teleport, 'v', 28, "Go to the lake"},
        {"teleport switched off", teleportOff, 'v', 28, "(-)"},
        {"not carried: no put back", carriable, 'o', 29, "(Put Back)"},
        {"not carried: no pre-vis", carriable, 'o', 30, "(Pre Visualiza)"},
        {"no movie helper", plain, 'o', 40, "(-)"},
        {"mannequin: its owner edits it", mannequin, 'o', 47, "Edit Mannequin"},
        {"mannequin: a visitor does not", mannequin, 'v', 47, "(-)"},
        {"no mannequin helper", mannequin, 'o', 57, "(-)"},
        {"beyond the table", plain, 'o', 58, "(Unknown)"},
        {"below the table", plain, 'o', -1, "(Unknown)"},
        {"between the blocks", plain, 'o', 16, "(Kill from List)"},
    };
    for (const MenuCase& c : cases) {
        // A fresh world for each row, so no megaphone state or recorded call carries over and rows
        // can be reordered freely.
        Menu m(c.setUp);
        EXPECT_EQ(m.entry(c.index, Who(m, c.who), c.context), c.expected) << c.description;
    }
}

TEST(ObstacleInteractions, OnlyThePilotWhoOwnsTheMegaphoneSeesItsCallEntries)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
    });
    // The table shows Start Two Way to the visitor avatar while the pilot is the owner. Here the
    // owner avatar is refused because the pilot is someone else, so the pilot variable decides and
    // not the avatar passed in. It is changed after connecting, so it has to be read when the menu
    // is asked.
    m.clone.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), kVisitor);
    EXPECT_EQ(m.entry(0, &m.avatars.owner), "(Start One Way)");
    EXPECT_EQ(m.entry(1, &m.avatars.visitor), "(Start Two Way)");
}

TEST(ObstacleInteractions, PrivilegeZeroEditsAnyMannequinSlot)
{
    Menu m;
    // Bit 0 only, on an obstacle that is not configured as a mannequin. The owner of the same
    // obstacle gets a null name below, which leaves the privilege as the sole reason for the
    // entry.
    Person moderator(kAdmin, 1u);
    EXPECT_EQ(m.entry(47, &moderator), "Edit Mannequin");
    EXPECT_EQ(m.entry(47, &m.avatars.owner), "(-)");
}

// A helper sees its own index, counted from the start of its block: the jukebox from 8, the movie
// screen from 31 and the mannequin from 48. So menu index 14 is jukebox 6, 46 is movie 15 and 57
// is mannequin 9. Shifting a block breaks both the naming and the running of its entries.
TEST(ObstacleInteractions, HostedHelpersAnswerTheirBlocksByLocalIndex)
{
    RecordingObstacleInteractionHelper jukebox("juke");
    RecordingObstacleInteractionHelper movie("movie");
    RecordingObstacleInteractionHelper mannequin("dress");
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        c.config.useMusicHelper = 1;
        c.config.useMovieHelper = 1;
        c.config.isMannequin = 1;
        more.push_back(Slot(29, u"Hat,1,http://example.com/hat,"));
    });
    // The obstacle is given plain pointers to helpers that live in the test. They are declared
    // before the Menu, so they outlast it.
    m.o()->setInteractionHelper(ObstacleHelperKind::Jukebox, &jukebox);
    m.o()->setInteractionHelper(ObstacleHelperKind::MovieScreen, &movie);
    m.o()->setInteractionHelper(ObstacleHelperKind::Mannequin, &mannequin);
    EXPECT_EQ(m.entry(8, &m.avatars.visitor), "juke 0");
    EXPECT_EQ(m.entry(14, &m.avatars.visitor), "juke 6");
    EXPECT_EQ(m.entry(31, &m.avatars.visitor), "movie 0");
    EXPECT_EQ(m.entry(46, &m.avatars.visitor), "movie 15");
    EXPECT_EQ(m.entry(48, &m.avatars.visitor), "dress 0");
    EXPECT_EQ(m.entry(57, &m.avatars.visitor), "dress 9");
    // The mannequin helper is also given the text of the slot behind its entry: entry 9 gets slot
    // 29, while entry 0 has no slot text and gets "-". The exact list also shows that each
    // question reached the helper once.
    EXPECT_EQ(mannequin.calls, (std::vector<std::string>{"name 0 -", "name 9 Hat,1,http://example.com/hat,"}));
    // Running uses the same offset as naming: 10 - 8 = 2 for the jukebox.
    m.run(10, &m.avatars.visitor);
    m.run(57, &m.avatars.visitor);
    EXPECT_EQ(jukebox.calls.back(), "run 2 -");
    EXPECT_EQ(mannequin.calls.back(), "run 9 Hat,1,http://example.com/hat,");
    // A helper whose switch is off is not asked.
    m.o()->setInteractionHelper(ObstacleHelperKind::Jukebox, nullptr);
    // useMusicHelper is still set in the configuration, so a hosted helper is needed as well as
    // the switch. Without one the index has a null name again.
    EXPECT_EQ(m.entry(8, &m.avatars.visitor), "(-)");
}

// No helper is hosted by the test here; the one at work comes from isMannequin in the
// configuration. A slot text is split at its commas, the first field being the name to show and
// the second the mode.
TEST(ObstacleInteractions, TheMannequinTheConfigurationMakesOffersItsEntriesOnceInTheWorld)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        c.config.isMannequin = 1;
        more.push_back(Slot(29, u"Hat,1,http://example.com/hat,"));
        more.push_back(Slot(28, u"Scarf,0,http://example.com/scarf,"));
    });
    // Parked, the obstacle is not in the world: nothing is offered.
    EXPECT_EQ(m.entry(57, &m.avatars.visitor), "(-)");
    // The move is made on the source of truth, while entry() asks the clone. The host has to be
    // stepped before the clone can answer from the new position.
    m.sob.obstacle->setPositionAndCarrier(Triple(0.0, 6000000.0, 0.0), 0);
    m.host.step();
    m.host.step();
    EXPECT_EQ(m.entry(57, &m.avatars.visitor), "Hat");
    // Mode "0" hides an entry; an empty slot offers none.
    EXPECT_EQ(m.entry(56, &m.avatars.visitor), "(-)");
    EXPECT_EQ(m.entry(48, &m.avatars.visitor), "(-)");
}

TEST(ObstacleInteractions, DefaultIsTheFirstShownIndexAndTheTitleIsTheObjectName)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        ViewUrl(c, u"VendingMachine");
        ObstacleDasp name = Arm(5);
        name.name.name = Leaky(u"Soda Machine");
        more.push_back(name);
    });
    // Index 18 is Browse. The lower indices, Read at 4 among them, are hidden for a visitor at a
    // vending machine, so the search passes over them.
    EXPECT_EQ(m.menu()->defaultInteraction(&m.avatars.visitor), 18);
    EXPECT_EQ(NarrowText(m.menu()->objectName(false).chars()), "Soda Machine");
    EXPECT_TRUE(m.menu()->objectName(true).isNull());
    // Eight bytes hold seven letters and the terminator, so the name is cut to "Soda Ma" and still
    // ends properly.
    char name[8];
    EXPECT_STREQ(m.menu()->interactableName(name, sizeof name), "Soda Ma");
    Menu empty;
    EXPECT_EQ(empty.menu()->defaultInteraction(&empty.avatars.visitor), -1);
}

// --- Execution ---------------------------------------------------------------------------------

struct PageCase
{
    const char* description;
    const char16_t* viewUrl;
    int index;
    // Window calls in the order they are made. The comparison is exact, so an extra or reordered
    // call fails the case.
    std::vector<std::string> expected;
};

TEST(ObstacleInteractionExecution, ReadAndEditOpenTheirPagesInTheSignWindow)
{
    const PageCase cases[] = {
        {"a literal page", u"http://example.com/p", 4,
         {"state 1", "page 91 Zamta_Sign http://example.com/p bar"}},
        {"a catalog product", u"/catalog?id=4021", 4,
         {"state 1", "page 91 Zamta_Sign CatalogViewProductUrl(4021) bar"}},
        {"a mapping", u"MyPage", 4, {"state 1", "page 91 Zamta_Sign MyPage(view,doid,91) bar"}},
        {"no text: the sign's view", u"", 4, {"state 1", "page 91 Zamta_Sign SignView(91,OZ) bar"}},
        {"the owner edits the sign", u"", 3, {"state 1", "page 91 Zamta_Sign SignEdit(91,OZ) bar"}},
        {"a zamta document", u"ZamtaDocUrlLetters", 3,
         {"state 1", "page 91 Zamta_Sign ZamtaDocUrlLetters(editStart,doid,91) bar"}},
        {"the portable zone's details", u"", 27, {"state 1", "page 91 Zamta_Zone PortaZoneDetailsUrl(91) bar"}},
        {"the mannequin's page", u"", 47, {"state 1", "page 91 Zamta_Sign MannequinGetUrl(91) bar"}},
        {"a copy's link", u"MyPage", 5, {"state 1", "page 91 Zamta_Sign MyPage(getLinkPob,doid,91)&uniqueId=1234 bar"}},
        {"browse the vending machine", u"VendingMachine", 18, {"state 1", "reuse Zamta_Sign VendingMachine(view,Doid,91)"}},
    };
    for (const PageCase& c : cases) {
        Menu m([&](ObstacleDasp& config, std::vector<ObstacleDasp>&) { ViewUrl(config, c.viewUrl); });
        m.run(c.index, &m.avatars.owner);
        EXPECT_EQ(m.pages.calls, c.expected) << c.description;
    }
}

TEST(ObstacleInteractionExecution, AddressesThatAreNeitherHttpNorAMappingOpenNothing)
{
    // Only "http://" is taken as written; any other text names a mapping, and a name the URL
    // generator does not know opens no window, whatever scheme it looks like.
    for (const char16_t* text : {u"javascript:alert(1)", u"file:///etc/passwd", u"https://example.com/p",
                                 u"ftp://example.com/f", u"/catalog?id=", u"/catalog"}) {
        TestLogCapture log(u"Obstacle");
        Menu m([&](ObstacleDasp& config, std::vector<ObstacleDasp>&) { ViewUrl(config, text); });
        // Read and the copy link both build an address from the view text, so each must refuse it.
        m.run(4, &m.avatars.visitor);
        m.run(5, &m.avatars.visitor);
        EXPECT_TRUE(m.pages.calls.empty()) << NarrowText(text);
    }
}

TEST(ObstacleInteractionExecution, ACatalogTextWithoutProductIdIsLoggedAndOpensNoWindow)
{
    // The capture has to exist before the entry runs, or the line would be missed.
    TestLogCapture log(u"Obstacle");
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"/catalog?id="); });
    m.run(4, &m.avatars.visitor);
    EXPECT_TRUE(m.pages.calls.empty());
    bool logged = false;
    // Searches all the captured lines, because other messages from the same source may stand
    // before or after this one.
    for (const TestLogCapture::Line& l : log.lines)
        logged = logged || NarrowText(l.message.c_str()) ==
                               "ObstacleTrampoline::executeNthInteraction - error finding id=x argument in catalog "
                               "address: /catalog?id=.\n";
    EXPECT_TRUE(logged);
}

TEST(ObstacleInteractionExecution, NoPageWithoutSpawnerTransitionsOrGenerator)
{
    for (const StringId& missing : {StringId(OutZamtaWindowSpawnerEnvName),
                                    StringId(OutZamtaTransitionManagerEnvName), StringId(u"urlGenerator")}) {
        Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"http://example.com/p"); });
        // Removed after the obstacle has connected, so this also requires the service to be looked
        // up at the moment of use. One missing service is enough to stop the page, and execution
        // still reports the entry as taken.
        m.clone.env->environment()->setVariable(missing, nullptr);
        m.run(4, &m.avatars.visitor);
        EXPECT_TRUE(m.pages.calls.empty()) << NarrowText(missing.chars());
    }
    // Nor for an avatar without a doid.
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"http://example.com/p"); });
    // Privileges 0 and 1 are set, and still no page opens: the doid is required first.
    Person nobody(0, 3u);
    m.run(4, &nobody);
    EXPECT_TRUE(m.pages.calls.empty());
}

// Loads mappings into the default URL generator, which is separate from the ObstacleUrls a Menu
// installs. The setting outlives the Menu, so a test that calls this must put an empty mapping
// back when it ends.
void ConfigureDefaultUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    // Released only after configure has read the tree, since the root element belongs to the
    // document.
    doc->release();
}

TEST(ObstacleInteractionExecution, AnotherAvatarEditingOpensTheOwnersModerationHistoryFirst)
{
    ConfigureDefaultUrls(u"<UrlConfig><UrlMappings><ModerationHistoryUrl>http://mod.example.test/history"
                         u"</ModerationHistoryUrl></UrlMappings></UrlConfig>");
    Menu m;
    // Two windows are expected: the history, keyed by the owner's doid 7000001 and not by the
    // editor's, and then the editor itself. Without the mapping configured above, the history page
    // would have no address.
    m.run(3, &m.avatars.admin);
    EXPECT_EQ(m.pages.calls, (std::vector<std::string>{
                                 "state 1", "page Zamta_Moderation_Tools 7000001 http://mod.example.test/history?avDoid=7000001 bar",
                                 "state 1", "page 91 Zamta_Sign SignEdit(91,OZ) bar"}));
    // The owner edits without it.
    m.pages.calls.clear();
    m.run(3, &m.avatars.owner);
    EXPECT_EQ(m.pages.calls, (std::vector<std::string>{"state 1", "page 91 Zamta_Sign SignEdit(91,OZ) bar"}));
    // Restores an empty mapping for the tests that follow. The EXPECT checks above do not leave
    // the test on failure, so this line is still reached.
    ConfigureDefaultUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
}

TEST(ObstacleInteractionExecution, BrowseWithoutTextLogsAndOpensNothing)
{
    Menu m;
    // Started after the Menu is built, so messages from setting up the obstacle are not among the
    // captured lines.
    TestLogCapture log(u"Obstacle");
    m.run(18, &m.avatars.visitor);
    EXPECT_TRUE(m.pages.calls.empty());
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(NarrowText(log.lines.back().message.c_str()),
              "ObstacleTrampoline::executeNthInteraction - unable to execute browse - application is either "
              "currently unready or the myObstacle_->warehouse_.config.viewUrlText has become empty.");
}

TEST(ObstacleInteractionExecution, AboutShowsTheObjectOrTheActivityFlagsHelpTopic)
{
    // The product id is 777, yet the page recorded below is for the obstacle's own doid, 91.
    Menu plain({}, 777);
    plain.run(19, &plain.avatars.visitor);
    EXPECT_EQ(plain.about.pages, (std::vector<RecordingAboutProductAssistant::Page>{{"doid", 91}}));
    Menu flag([](ObstacleDasp&, std::vector<ObstacleDasp>& more) {
        ObstacleDasp f = Arm(40);
        f.activityFlag.startTime = 100;
        f.activityFlag.hostDoid = kVisitor;
        more.push_back(f);
    });
    // With an activity flag present the same index opens a help topic instead of the object's
    // page.
    flag.run(19, &flag.avatars.visitor);
    EXPECT_EQ(flag.about.pages, (std::vector<RecordingAboutProductAssistant::Page>{{"topic", 190}}));
}

TEST(ObstacleInteractionExecution, NamedInteractions)
{
    Menu m;
    TestLogCapture log(u"Obstacle");
    // "use" is a known name that does not apply here, so it is refused quietly. A name the menu
    // does not know at all, like "dance" below, is refused with a log line.
    EXPECT_FALSE(m.menu()->executeNamedInteraction(StringId(u"use"), &m.avatars.owner));
    EXPECT_TRUE(log.lines.empty()) << "use on a non-carriable obstacle is not logged";
    EXPECT_TRUE(m.menu()->executeNamedInteraction(GuiConstantsCommonWordAbout.stringId(), &m.avatars.visitor));
    EXPECT_EQ(m.about.pages, (std::vector<RecordingAboutProductAssistant::Page>{{"doid", 91}}));
    EXPECT_FALSE(m.menu()->executeNamedInteraction(StringId(u"dance"), &m.avatars.visitor));
    // Exactly one line: neither the refused "use" nor the accepted About left anything in the log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(NarrowText(log.lines[0].message.c_str()),
              "ObstacleTrampoline::executeNamedInteraction does not take interaction dance\n");

    // "use" on a carriable obstacle takes it out for the avatar: a drop request and the tip.
    Menu carried([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { c.config.carriable = 1; });
    EXPECT_TRUE(carried.menu()->executeNamedInteraction(StringId(u"use"), &carried.avatars.owner));
    // Only the tip is compared here. The drop message that goes with taking out is checked in the
    // inventory test at the end.
    EXPECT_EQ(carried.tags.calls, (std::vector<std::string>{"add " + NarrowText(kTableRepossess)}));
}

TEST(ObstacleInteractionExecution, AMegaphoneStartsOneCallAndReportsItsGroup)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
    });
    m.run(0, &m.avatars.owner);
    // The second start falls while the first is still waiting for its group, and must not reach
    // the call manager.
    m.run(0, &m.avatars.owner);
    EXPECT_EQ(m.calls.calls, (std::vector<std::string>{"start 0 none oneway true"}));
    // All bits set means a call was requested but its group is not known yet. It differs both from
    // 0, no call, and from a real group id, and it hides the start entries meanwhile.
    EXPECT_EQ(m.o()->pendingMegaphoneGroup(), ~0ull);
    EXPECT_EQ(m.entry(1, &m.avatars.owner), "(Start Two Way)");
    ASSERT_NE(m.calls.user, nullptr);
    // Plays the call service's answer. The waiting mark becomes the real group, and the clone
    // reports that group to the source of truth in a single message.
    m.calls.user->callCreated(4242);
    EXPECT_EQ(m.o()->pendingMegaphoneGroup(), 4242u);
    const std::vector<ObstacleDeve> sent = m.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 21u);
    EXPECT_EQ(sent[0].megaphoneGroupId, 4242u);
}

TEST(ObstacleInteractionExecution, AFailedCallClearsThePendingGroup)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
    });
    m.run(1, &m.avatars.owner);
    EXPECT_EQ(m.calls.calls, (std::vector<std::string>{"start 0 none twoway true"}));
    // Here the call goes away without ever getting a group. The waiting mark must return to 0, or
    // the start entries would stay hidden for good.
    m.calls.user->callRemoved();
    EXPECT_EQ(m.o()->pendingMegaphoneGroup(), 0u);
    EXPECT_EQ(m.entry(0, &m.avatars.owner), "Start One Way");
}

TEST(ObstacleInteractionExecution, CloseEndsTheCallAndForgetsTheGroupHere)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        c.config.groupStatus = 1;
        c.config.singleCustom.scale = 1.0;
        c.config.singleCustom.inMegaphoneMode = 1;
        c.config.singleCustom.megaphoneGroupId = 77;
    });
    m.run(2, &m.avatars.owner);
    EXPECT_EQ(m.calls.calls, (std::vector<std::string>{"end 77 true"}));
    // The clone clears its group at once, without stepping the host. That is why the second Close
    // finds no call and adds nothing to the record.
    EXPECT_EQ(m.o()->megaphoneGroupId(), 0u);
    m.run(2, &m.avatars.owner);
    EXPECT_EQ(m.calls.calls.size(), 1u);
}

TEST(ObstacleInteractionExecution, InKillModeAnyInteractionMarksTheInstance)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) {
        // The stock configuration replaces the whole record, so the view text is set after it.
        c = StockGroupConfig(6, 7, {}, true);
        ViewUrl(c, u"VendingMachine");
    });
    ASSERT_NE(m.menu(3), nullptr);
    EXPECT_TRUE(m.menu(3)->inKillMode());
    // Instance 3 is used so that the number in the message can be told from the default instance
    // 0. In this mode the mark is sent in addition to the entry's normal work, not in its place.
    ASSERT_TRUE(m.menu(3)->executeNthInteraction(18, &m.avatars.owner));
    std::vector<ObstacleDeve> sent = m.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 16u);
    EXPECT_EQ(sent[0].killMsg.num, 3u);
    EXPECT_EQ(sent[0].killMsg.killFlag, 0u);
    // Browse still opened its page.
    ASSERT_FALSE(m.pages.calls.empty());
    EXPECT_EQ(m.pages.calls.back(), "reuse Zamta_Sign VendingMachine(view,Doid,91)");
    // Exit Kill Mode marks the instance too, then leaves kill mode.
    ASSERT_TRUE(m.menu(2)->executeNthInteraction(17, &m.avatars.owner));
    sent = m.events();
    // events() returns everything since the start: the mark for instance 3, then the mark for
    // instance 2, then the message that leaves kill mode.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].killMsg.num, 2u);
    EXPECT_EQ(sent[2].killMsg.num, 128u);
    EXPECT_EQ(sent[2].killMsg.killFlag, 0u);
}

// The clone does none of this by itself: each entry turns into one message, in the order run. The
// teleports carry the doid of the avatar who asked, because the receiver has to know whom to move.
TEST(ObstacleInteractionExecution, TeleportsAndTheBoundaryAreAskedOfTheSourceOfTruth)
{
    Menu m;
    m.run(26, &m.avatars.visitor);
    m.run(28, &m.avatars.visitor);
    m.run(25, &m.avatars.owner);
    const std::vector<ObstacleDeve> sent = m.events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, 24u);
    EXPECT_EQ(sent[0].teleportFunZoneAvDoid, kVisitor);
    EXPECT_EQ(sent[1].code, 25u);
    EXPECT_EQ(sent[1].teleportGenericAvDoid, kVisitor);
    EXPECT_EQ(sent[2].code, 23u);
    // 1 asks for the boundary to be shown.
    EXPECT_EQ(sent[2].showHideActivobBoundary, 1u);
    EXPECT_TRUE(m.tags.calls.empty()) << "showing the boundary shows no tip";
}

}  // namespace

namespace {

// The inventory passes no avatar. The menu must then stand in the pilot, made the visitor here,
// since a missing avatar would otherwise be offered nothing.
TEST(ObstacleInteractionExecution, ThePilotsInventoryReachesTheMenuAsThePilot)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>&) { ViewUrl(c, u"VendingMachine"); });
    m.clone.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), kVisitor);
    PixPossessionInteractable* menu = m.o()->possessionCarriable()->interactable();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->numInteractions(nullptr), 58u);
    bool found = false;
    const std::u16string browse = menu->interactionName(0, 18, nullptr, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(Described(NarrowText(browse.c_str())), "Browse");
    // `found` is still true from the Browse question, so the false below shows that the call
    // writes it for hidden entries too.
    menu->interactionName(0, 4, nullptr, &found);
    EXPECT_FALSE(found) << "no Read on a vending machine";
    menu->executeNthInteraction(18, nullptr);
    EXPECT_EQ(m.pages.calls, (std::vector<std::string>{"state 1", "reuse Zamta_Sign VendingMachine(view,Doid,91)"}));
    EXPECT_TRUE(menu->executeNamedInteraction(GuiConstantsCommonWordAbout.stringId(), nullptr));
    EXPECT_EQ(m.about.pages, (std::vector<RecordingAboutProductAssistant::Page>{{"doid", 91}}));
}

TEST(ObstacleInteractionExecution, TheInventoryListsTheCarriedObstacleAndTakesItOut)
{
    Menu m([](ObstacleDasp& c, std::vector<ObstacleDasp>& more) {
        c.config.carriable = 1;
        // Carried by its owner since long ago.
        ObstacleDasp carried = Arm(32);
        carried.carriableData.carriedByAfterTransitionStep = kOwner;
        more.push_back(carried);
    });
    // Lets the copies act on the carrying record; the next check stops the test if the owner is
    // not the carrier, as nothing after it would make sense.
    m.host.step();
    ASSERT_EQ(m.o()->carrierNow(), kOwner);
    // Declared after the Menu, so it is destroyed before the obstacle whose possession it lists.
    ObstaclePilotInventory inventory;
    ASSERT_NE(inventory.avatar.listener, nullptr);
    inventory.add(m.o()->possessionCarriable());
    PixPossession* p = inventory.manager->possession(kDoid);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->inWorld());
    bool found = false;
    // Index 6 is hidden in the table while the obstacle is not carried. Here the pilot is also the
    // carrier, so it is shown.
    EXPECT_EQ(Described(NarrowText(p->interactionName(0, 6, nullptr, &found).c_str())), "Take Out");
    EXPECT_TRUE(found);
    // Taking it out asks the source of truth to drop it.
    p->executeNthInteraction(6, nullptr);
    const std::vector<ObstacleDeve> sent = m.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 20u);
    // The message only asks: the clone reports that it wants to drop, and the source of truth
    // decides.
    EXPECT_EQ(sent[0].carriableMsg, static_cast<u32>(ObstacleCarriableDeveStatusDropping));
    inventory.remove(m.o()->possessionCarriable());
    // The possession is looked up by the obstacle's doid, so after removal the same key must find
    // nothing.
    EXPECT_EQ(inventory.manager->possession(kDoid), nullptr);
}

}  // namespace
