// The places manager against a Python "teleport" service on 127.0.0.1: the teleports with their
// failure texts and system messages, the move privilege, summons, the favourites list with its
// names resource and flush timer, the naming dialog's answers, and the owned places read from pobs
// and pob notices.
#include "Places/PlacesManager.h"

#include "AdaPages/DialogWithEditBox.h"
#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpTestSupport.h"
#include "ListPobBriefcase.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Pob/DeedLivePob.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/PobMessageFunctions.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// The pilot's doid, shared by the avatar, the home map and the manager calls. The expected queries
// spell it out as "777", so a change here must be made there too.
constexpr u64 kPilot = 777;

// Flattens each message to "target type text", so one vector comparison also checks whom it was
// sent to and its type: a text for target 0 of type 0 is kept as "0 0 text".
struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back(std::to_string(target) + " " + std::to_string(type) + " " + NarrowText(text));
    }
    // The delay is dropped and the message is recorded at once, so a test can't tell a delayed
    // message from an immediate one.
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::string> sent;
};

struct Denials final : PoxAvPrivClientAssistant1
{
    void setSysMesgSender(PixSysMesgSender*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDenialObserver(PixAvPrivDenialObserver*) override {}
    void setAvatarHelper(PixAvPrivAvatarHelper*) override {}
    // The value arrives as an integer that holds the address of the action text. Only the pointer
    // is kept, so the text must still exist when the test reads it.
    void avPrivDenied(u32 id, double, u64 value) override
    {
        denied.push_back(id);
        action = reinterpret_cast<const WChar*>(static_cast<uintptr_t>(value));
    }
    std::vector<u32> denied;
    const WChar* action = nullptr;
};

struct Transitions final : PixOutZamtaTransitionManager
{
    // The newest requested state counts as current, and 0 stands until the first request.
    u32 outZamtaClientState() override { return states.empty() ? 0 : states.back(); }
    void requestSetOutZamtaClientState(u32 state) override { states.push_back(state); }
    bool clientIdle() override { return false; }
    std::vector<u32> states;
};

struct Pilot final : PiWobAvatar, PixPlacesNotifierSink
{
    u64 doid() override { return kPilot; }
    // With two bases the static_cast matters: it gives the address of the sink part, which is what
    // a caller gets back when it casts the void pointer to PixPlacesNotifierSink. Other names
    // yield null.
    void* getInterface(const StringId& name, int) override
    {
        return name == StringId(u"PixPlacesNotifierSink") ? static_cast<PixPlacesNotifierSink*>(this) : nullptr;
    }
    // A privilege is one bit, at the position given by its id. A test clears canMove to take the
    // move privilege away while the avatar stays set.
    void privileges(u32 (&words)[2]) override
    {
        words[0] = canMove ? 1u << AvPrivIdCanMove : 0u;
        words[1] = 0;
    }
    void onSummonRequested(u64 doid) override { summoned.push_back(doid); }
    bool canMove = true;
    std::vector<u64> summoned;
};

// Records every callback in one list, as a tag and an id: "house+106" for an added house,
// "fun~100" for an updated fun zone, "re-" for a removed neighborhood place. Tests compare the
// whole list, so order and unexpected extra calls count as well.
struct Users final : PixPlacesFavoritePlacesUser
{
    void onFavoritePlaceAdded(u64 f) override { add("added", f); }
    void onFavoritePlaceDeleted(u64 f) override { add("deleted", f); }
    void onFavoritePlacesReady() override { heard.push_back("ready"); }
    void onHouseAdded(u64 p) override { add("house+", p); }
    void onHouseRemoved(u64 p) override { add("house-", p); }
    void onHousesCleared() override { heard.push_back("houses0"); }
    void onHouseUpdated(u64 p) override { add("house~", p); }
    void onFunZoneAdded(u64 p) override { add("fun+", p); }
    void onFunZoneRemoved(u64 p) override { add("fun-", p); }
    void onFunZonesCleared() override { heard.push_back("fun0"); }
    void onFunZoneUpdated(u64 p) override { add("fun~", p); }
    void onNeighborhoodREAdded(u64 p) override { add("re+", p); }
    void onNeighborhoodRERemoved(u64 p) override { add("re-", p); }
    void onNeighborhoodREsCleared() override { heard.push_back("re0"); }
    void onNeighborhoodREUpdated(u64 p) override { add("re~", p); }
    void add(const char* what, u64 v) { heard.push_back(std::string(what) + std::to_string(v)); }
    std::vector<std::string> heard;
};

// A live pob that offers the place face.
struct PlacePob final : PixLivePob, PixPlacePob
{
    PlacePob(int t, const WChar* n) : type(t), name(n) {}
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*,
              PixPobDirectory*) override
    {
    }
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    // As in Pilot, the cast selects the right base before the address becomes a void pointer.
    void* getInterface(const StringId& n, int) override
    {
        return n == StringId(u"PixPlacePob") ? static_cast<PixPlacePob*>(this) : nullptr;
    }
    // References are not counted, because these pobs live on a test's stack. A test must therefore
    // detach them from the briefcase with setLivePob(nullptr) before they go out of scope.
    PixLivePob* addReference() override { return this; }
    void dropReference() override {}
    int placeType() override { return type; }
    const WChar* placeName() override { return name.c_str(); }
    void setPlaceName(const WChar* n) override { name = n; }
    int type;
    std::u16string name;
};

// Server texts reach the user as the argument of a worded format, as after a static-data load.
void WordTeleportFailure()
{
    // Only this one handle is given a wording. The other system messages stay unworded, which is
    // why the tests expect them with the prefix "*NO DATA*: ".
    _dataDrivenSprintfHandle* h =
        RegisterDataDrivenSprintfHandle(u"System Message: The teleport request failed because of error.", u"error=%s");
    h->formatString = StringId(u"Teleport failed: %s");
    h->argNames = {StringId(u"error")};
}

// Wires a real manager to recording fakes and to HTTP clients that talk to the peer. SetUp leaves
// the manager idle; a test then calls start() with the peer's answers and mostly setPilotDoid(),
// which sends the first listFavorites request. That request takes index 0, so requests made by the
// test itself begin at 1 or later.
class PlacesFixture : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        WordTeleportFailure();
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        clients->setDobHomeService(&home);
        env = NewHashingEnvironment();
        // The variables are set before the manager receives the environment, so it finds the fakes
        // whether it looks them up at once or later.
        PixEnvironment* e = env->environment();
        e->setVariable(EventQueueEnvName, vq.queue(), true);
        SetAvManClientFactory(e, clients);
        SetSysMesgSender(e, &messages);
        e->setVariable(StringId(AvPrivClientAssistantEnvName), static_cast<PoxAvPrivClientAssistant1*>(&denials));
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        e->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store));
        manager = NewPlacesManager();
        manager->setEnvironment(e);
        manager->setBriefcase(&briefcase);
        manager->setPobNotifier(&notices);
        places = manager->placesManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the clients and the environment it was given still exist.
        // The check covers a SetUp that ended before the manager was made.
        if (manager != nullptr)
            manager->deleteMe();
        clients->deleteMe();
        http->deleteMe();
        peer.stop();
        env->deleteMe();
        HttpStackFixture::TearDown();
    }

    // Starts the peer with command=body answers, then the manager for the pilot.
    void start(const std::vector<std::string>& answers)
    {
        // Each answer is one "command=body" argument. When a command is listed several times, the
        // tests count on its bodies being served in the listed order.
        std::vector<std::string> args{"/usr/bin/python3", "-u", ZAMTA_SERVICE_PEER, "teleport"};
        args.insert(args.end(), answers.begin(), answers.end());
        ASSERT_TRUE(peer.start(args));
        // Waits for a complete first line, so that a port number that has only partly arrived is
        // not parsed.
        ASSERT_TRUE(pollUntil([&] { return !peer.pump() && peer.out.find('\n') != std::string::npos; }));
        int port = 0;
        std::istringstream line(peer.out);
        std::string word;
        line >> word >> port;
        ASSERT_EQ(word, "PORT") << peer.err;
        // The peer reports its own port, so the pilot's home address is known only now. It is
        // filled in before the manager starts operating and can send requests.
        home.homes[kPilot] = MakeHostAddr(InetAddrLoopback, NetPort(static_cast<u16>(port)));
        manager->setRunMode(RunModeOperating);
        manager->setPilotAvatar(&pilot);
    }
    // Reads the peer's whole output again on each call, so a request keeps its index as more
    // arrive. Lines that don't start with "REQ " are skipped, and the prefix is cut off.
    std::vector<std::string> requests()
    {
        peer.pump();
        std::vector<std::string> out;
        std::istringstream in(peer.out);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind("REQ ", 0) == 0)
                out.push_back(l.substr(4));
        return out;
    }
    // The n-th logged request, waited for ("" when it does not come).
    std::string request(size_t n)
    {
        // The result of the wait is ignored on purpose: after a timeout the list is too short, an
        // empty string comes back, and the caller's comparison fails showing what it expected.
        pollUntil([&] { return requests().size() > n; });
        const std::vector<std::string> all = requests();
        return n < all.size() ? all[n] : std::string();
    }
    // The path and the query's pairs of a logged request (query keys travel in lower case).
    static std::pair<std::string, std::map<std::string, std::string>> Split(const std::string& request)
    {
        // "/teleport/summon doid=777&summontarget=92" becomes the path "/teleport/summon" and the
        // pairs doid=777 and summontarget=92. Without a space the whole text is the path and the
        // map stays empty. Values are not decoded, and a repeated key keeps its last value.
        std::pair<std::string, std::map<std::string, std::string>> out;
        const size_t space = request.find(' ');
        out.first = request.substr(0, space);
        std::istringstream q(space == std::string::npos ? "" : request.substr(space + 1));
        std::string pair;
        while (std::getline(q, pair, '&')) {
            // A part without "=" becomes a key with an empty value, since substr(0, npos) takes
            // all of it.
            const size_t eq = pair.find('=');
            out.second[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        }
        return out;
    }
    // A line captured earlier satisfies the wait at once. To wait for a second occurrence of the
    // same line, a test must clear log.lines first.
    bool logged(const std::u16string& line) { return pollUntil([&] { return log.has(line); }); }

    TestLogCapture log{u"Places"};
    FakeDobHome home;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxHashingEnvironment* env = nullptr;
    Messages messages;
    Denials denials;
    Transitions transitions;
    MapAvCustStore store;
    ListPobBriefcase briefcase;
    // Keeps the sink that the manager registers, so tests can deliver pob notices by calling it
    // directly.
    struct Notices final : PixPobNotificationSource
    {
        void addPobNotificationSink(PixPobNotificationSink* s) override { sink = s; }
        void removePobNotificationSink(PixPobNotificationSink* s) override
        {
            // Removing a sink that is not the registered one leaves the current one in place.
            if (sink == s)
                sink = nullptr;
        }
        PixPobNotificationSink* sink = nullptr;
    } notices;
    Pilot pilot;
    PoxPlacesManager* manager = nullptr;
    PixPlacesManager* places = nullptr;
    ChildPeer peer;
};

// Target 0, type 0 and the start of the format set by WordTeleportFailure(); the cases append the
// argument.
const std::string kFailed = "0 0 Teleport failed: ";

TEST_F(PlacesFixture, TeleportsAskTheServiceAndReportFailuresAsTheirHandlersSay)
{
    // The call and the answer are the input. The path and keys are what the peer must have
    // received; the log line and messages are what the answer must lead to.
    struct Case
    {
        const char* name;
        std::function<void(PixPlacesManager*)> call;
        std::string path;
        std::map<std::string, std::string> keys;
        std::string answer;
        std::u16string log;
        std::vector<std::string> messages;
    };
    // The handlers treat failures differently. Safe place and favourite only log, avatar and undo
    // also pass the reason to the user, and object replaces it with a fixed text. The "%s %n" in
    // the avatar's answer must come out unchanged, which shows that server text is used as an
    // argument and never as a format. An answer with neither success nor error counts as "no
    // result found in response".
    const Case cases[] = {
        {"safe place fails", [](PixPlacesManager* p) { p->gotoSafePlace(); }, "/teleport/gotoSafePlace",
         {{"doid", "777"}}, "<Answer><error>full</error></Answer>", u"Goto safe place failed: full\n", {}},
        {"favourite fails", [](PixPlacesManager* p) { p->gotoFavoritePlace(31); }, "/teleport/gotoFavorite",
         {{"doid", "777"}, {"favid", "31"}}, "<Answer></Answer>", u"Goto favorite failed: no result found in response\n",
         {}},
        {"avatar fails", [](PixPlacesManager* p) { p->gotoAvatar(55); }, "/teleport/gotoAvatar",
         {{"doid", "777"}, {"objdoid", "55"}}, "<Answer><error>away %s %n</error></Answer>",
         u"Goto avatar failed: away %s %n\n", {kFailed + "away %s %n"}},
        {"object fails", [](PixPlacesManager* p) { p->gotoDoid(66); }, "/teleport/gotoObject",
         {{"doid", "777"}, {"objdoid", "66"}, {"ismine", "1"}}, "<Answer><error>gone</error></Answer>",
         u"Goto Doid Teleport failed: gone\n", {kFailed + "Destination unavailable."}},
        {"undo fails", [](PixPlacesManager* p) { p->undoLastTeleport(); }, "/teleport/gotoPrevPlace",
         {{"doid", "777"}}, "<Answer><nothing></nothing></Answer>", u"Undo Last Teleport failed: no result found in response\n",
         {kFailed + "no result found in response"}},
        {"avatar succeeds", [](PixPlacesManager* p) { p->gotoAvatar(56); }, "/teleport/gotoAvatar",
         {{"doid", "777"}, {"objdoid", "56"}}, "<Answer><success>1</success></Answer>", u"PlacesManager::handleGotoAvatarRequest\n",
         {}},
    };
    // Setting the pilot asks for the favourites before any case runs, so this answer has to be
    // there too.
    std::vector<std::string> answers{"listFavorites=<Answer><success>1</success><favorites></favorites><numfavorites>0</numfavorites></Answer>"};
    // substr(10) drops "/teleport/", so "/teleport/gotoAvatar" gives the command "gotoAvatar".
    // That command occurs twice, its failure before its success, and the order of the cases keeps
    // the answers matched to the calls.
    for (const Case& c : cases)
        answers.push_back(c.path.substr(10) + "=" + c.answer);
    start(answers);
    manager->setPilotDoid(kPilot);
    // Index 0 is the favourites request. The index then rises by one per case, so a call that sent
    // two requests would upset every later case.
    size_t seen = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.sent.clear();
        log.lines.clear();
        c.call(places);
        const auto sent = Split(request(seen++));
        EXPECT_EQ(sent.first, c.path);
        // The maps must be equal, so an extra query key fails as surely as a missing one.
        EXPECT_EQ(sent.second, c.keys);
        ASSERT_TRUE(logged(c.log));
        // Leaves a moment after the log line for a message that follows it, and for one that
        // should not come.
        pollFor(0.05);
        EXPECT_EQ(messages.sent, c.messages);
    }
}

TEST_F(PlacesFixture, WithoutTheMovePrivilegeTheAssistantExplainsAndNothingIsSent)
{
    start({"listFavorites=<Answer><success>1</success><favorites></favorites><numfavorites>0</numfavorites></Answer>"});
    manager->setPilotDoid(kPilot);
    // Waits for the favourites request first, so that it is already counted when the final check
    // expects exactly one.
    ASSERT_TRUE(pollUntil([&] { return requests().size() == 1; }));
    pilot.canMove = false;
    places->gotoSafePlace();
    places->gotoAvatar(5);
    // Each refused call reports its own denial, and does so before returning.
    EXPECT_EQ(denials.denied, (std::vector<u32>{AvPrivIdCanMove, AvPrivIdCanMove}));
    EXPECT_EQ(NarrowText(denials.action), "canTeleport");
    // Without an avatar the gate is silent.
    manager->setPilotAvatar(nullptr);
    places->undoLastTeleport();
    EXPECT_EQ(denials.denied.size(), 2u);
    // Gives a wrongly sent request time to reach the peer before the count is taken.
    pollFor(0.2);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(PlacesFixture, SummonTellsTheAvatarAndLogsTheOutcome)
{
    // The two summon bodies are used in turn: 91 succeeds and 92 is told "busy".
    start({"listFavorites=<Answer></Answer>", "summon=<Answer><success>1</success></Answer>", "summon=<Answer><error>busy</error></Answer>"});
    // Without a pilot nothing happens.
    places->summon(91, StringId(u"hello"));
    EXPECT_TRUE(pilot.summoned.empty());
    manager->setPilotDoid(kPilot);
    places->summon(91, StringId(u"hello"));
    // Checked without waiting: the avatar hears of the summon during the call, not when the answer
    // arrives.
    EXPECT_EQ(pilot.summoned, std::vector<u64>{91});
    ASSERT_TRUE(logged(u"summon of 91 requested, waiting for response\n"));
    // An empty text leaves the factdetails key out of the query altogether, as the last check
    // shows.
    places->summon(92, StringId());
    ASSERT_TRUE(logged(u"summon of 92 failed: busy\n"));
    // The favourites list is request 0. That 91 is at index 1 also shows that the earlier call
    // without a pilot sent nothing.
    const auto first = Split(request(1));
    EXPECT_EQ(first.first, "/teleport/summon");
    EXPECT_EQ(first.second,
              (std::map<std::string, std::string>{{"doid", "777"}, {"summontarget", "91"}, {"factdetails", "hello"}}));
    EXPECT_EQ(Split(request(2)).second, (std::map<std::string, std::string>{{"doid", "777"}, {"summontarget", "92"}}));
}

TEST_F(PlacesFixture, FavouritesLoadSkippingEntriesWithoutAFavid)
{
    // The same body is given twice because the list is asked for once when the pilot is set and
    // again when the names load. numfavorites says 3, but the entry without a favid is dropped, so
    // two remain.
    start({"listFavorites=<Answer><success>1</success><numfavorites>3</numfavorites><favorites>"
           "<favorite><favid>11</favid><creator>2</creator></favorite>"
           "<favorite><creator>1</creator></favorite>"
           "<favorite><favid>13</favid></favorite></favorites></Answer>",
           "listFavorites=<Answer><success>1</success><numfavorites>3</numfavorites><favorites>"
           "<favorite><favid>11</favid><creator>2</creator></favorite>"
           "<favorite><creator>1</creator></favorite>"
           "<favorite><favid>13</favid></favorite></favorites></Answer>"});
    Users users;
    places->addFavoritePlaceUser(&users);
    manager->setPilotDoid(kPilot);
    // Setting the pilot has already opened the names resource by the time the call returns.
    EXPECT_EQ(store.name, "FavoritePlaces.conf");
    ASSERT_TRUE(logged(u"PlacesManager::handleListFavoritesRequest\n"));
    ASSERT_EQ(places->numFavoritePlaces(), 2);
    EXPECT_EQ(places->nthFavoritePlace(0), 11u);
    EXPECT_EQ(places->nthFavoritePlace(1), 13u);
    // An index below zero or past the end gives 0 rather than a favourite.
    EXPECT_EQ(places->nthFavoritePlace(-1), 0u);
    EXPECT_EQ(places->nthFavoritePlace(2), 0u);
    EXPECT_EQ(places->favoritePlaceCreator(11), 2);
    // A listed favourite without a creator and an unknown favid both give 0, so the caller can't
    // tell the two apart by this value.
    EXPECT_EQ(places->favoritePlaceCreator(13), 0);
    EXPECT_EQ(places->favoritePlaceCreator(12), 0);
    // Names are unknown until the resource loads; then the list is asked again.
    EXPECT_EQ(places->favoritePlaceName(11), nullptr);
    EXPECT_FALSE(places->favoritePlacesReady());
    // Names are stored under "favplace" followed by the favid.
    store.values["favplace11"] = "Home";
    store.ready();
    EXPECT_TRUE(places->favoritePlacesReady());
    // The three clears come from setPilotDoid(), which empties the owned places. "ready" comes
    // only when the names have loaded as well as the list.
    EXPECT_EQ(users.heard, (std::vector<std::string>{"houses0", "fun0", "re0", "ready"}));
    EXPECT_EQ(NarrowText(places->favoritePlaceName(11)), "Home");
    ASSERT_TRUE(pollUntil([&] { return requests().size() == 2; }));
    // A user added once ready hears so at once.
    Users late;
    places->addFavoritePlaceUser(&late);
    EXPECT_EQ(late.heard, std::vector<std::string>{"ready"});
    // Both users live on this stack frame while the manager lasts until TearDown, so they must be
    // removed before the test returns.
    places->removeFavoritePlaceUser(&late);
    places->removeFavoritePlaceUser(&users);
}

TEST_F(PlacesFixture, FavouriteListsThatCannotBeReadLeaveNoFavourites)
{
    struct Case
    {
        const char* answer;
        std::u16string reason;
    };
    // In order: an explicit error is passed on, a body without success or error has no result,
    // success without numfavorites has no answer, and a count of 1001 is refused before a list is
    // built.
    const Case cases[] = {
        {"<Answer><error>down</error></Answer>", u"down"},
        {"<Answer><numfavorites>1</numfavorites></Answer>", u"no result found in response"},
        {"<Answer><success>1</success><favorites></favorites></Answer>", u"No answer in result"},
        {"<Answer><success>1</success><favorites></favorites><numfavorites>1001</numfavorites></Answer>", u"can't allocate favorites list"},
    };
    std::vector<std::string> answers;
    for (const Case& c : cases)
        answers.push_back(std::string("listFavorites=") + c.answer);
    start(answers);
    // The second pilot doid gets the same address, so both reach the one peer.
    home.homes[kPilot + 1] = home.homes[kPilot];
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].answer);
        // Alternates 777 and 778, so each pass is a change of pilot and starts a fresh load.
        manager->setPilotDoid(i % 2 == 0 ? kPilot : kPilot + 1);
        // The log is not cleared between passes; this works because each case has a different
        // reason.
        ASSERT_TRUE(logged(u"Places Manager failed to load favorites: " + cases[i].reason + u"\n"));
        EXPECT_EQ(places->numFavoritePlaces(), 0);
    }
    store.ready();
    // Loaded names are not enough: without a readable list the favourites don't become ready.
    EXPECT_FALSE(places->favoritePlacesReady());
}

TEST_F(PlacesFixture, SavingAndDeletingFavouritesKeepTheNamesAndTellTheUsers)
{
    const std::string listed = "listFavorites=<Answer><success>1</success><favorites><favorite><favid>5</favid>"
                               "<creator>1</creator></favorite></favorites><numfavorites>1</numfavorites></Answer>";
    // Requests 0 and 1 are the two lists, 2 to 4 the saves, and 5 and 6 the deletes. The indexes
    // used below depend on this order.
    start({listed, listed,
           "saveFavorite=<Answer><success>1</success><favid>8</favid><creator>-3</creator></Answer>",
           "saveFavorite=<Answer><favid>0</favid><creator>1</creator></Answer>",
           "saveFavorite=<Answer><error>full</error><messagedOnFail>1</messagedOnFail></Answer>",
           "deleteFavorite=<Answer><success>1</success><favid>5</favid></Answer>",
           "deleteFavorite=<Answer><success>1</success><favid>99</favid></Answer>"});
    Users users;
    places->addFavoritePlaceUser(&users);
    manager->setPilotDoid(kPilot);
    ASSERT_TRUE(logged(u"PlacesManager::handleListFavoritesRequest\n"));
    // Both loads log the same line, so the first one is removed before waiting for the second.
    log.lines.clear();
    store.ready();
    ASSERT_TRUE(logged(u"PlacesManager::handleListFavoritesRequest\n"));
    // Drops the clears and the "ready" from loading, so the later checks see only saves and
    // deletes.
    users.heard.clear();

    // Stands in for the dialog's edit box, so the answers can be tested without opening a window.
    // The test changes text between calls.
    struct Result final : PixNoticeDialogWithEditBoxResult
    {
        u32 numEditBoxes() override { return 1; }
        const WChar* editBoxText(u32) override { return text; }
        const WChar* text = u"";
    } typed;
    // PoxPlacesManager is cast across to the dialog's user interface, which the concrete manager
    // implements as well.
    auto* dialogUser = dynamic_cast<PixNoticeDialogWithEditBoxUser*>(manager);
    ASSERT_NE(dialogUser, nullptr);
    // An empty name sends nothing.
    dialogUser->onNoticeDialogWithEditBoxOk(&typed, 0);
    typed.text = u"A name that is well over thirty-one characters";
    dialogUser->onNoticeDialogWithEditBoxOk(&typed, 0);
    ASSERT_TRUE(logged(u"Save favorite succeeded.\n"));
    // Only the doid travels to the service. The name stays on this side, and is stored under the
    // favid that the answer brings.
    EXPECT_EQ(Split(request(2)), (std::pair<std::string, std::map<std::string, std::string>>{
                                         "/teleport/saveFavorite", {{"doid", "777"}}}));
    // The typed name is cut to its first 31 characters, which here end right after "thirty".
    EXPECT_EQ(store.values["favplace8"], "A name that is well over thirty");
    EXPECT_EQ(places->numFavoritePlaces(), 2);
    // A negative creator is kept as it came.
    EXPECT_EQ(places->favoritePlaceCreator(8), -3);
    EXPECT_EQ(messages.sent, std::vector<std::string>{"0 0 *NO DATA*: System Message: The favorite place was changed."});
    EXPECT_EQ(users.heard, std::vector<std::string>{"added8"});

    messages.sent.clear();
    dialogUser->onNoticeDialogWithEditBoxOk(&typed, 0);
    // The second answer has favid 0, which is rejected: nothing is stored or announced, and the
    // user is asked to try later.
    ASSERT_TRUE(logged(u"Save favorite failed: Bad favid in result\n"));
    EXPECT_EQ(messages.sent, std::vector<std::string>{
                                 "0 0 *NO DATA*: System Message: Unable to set the favorite place at this time. Please "
                                 "try again later."});
    messages.sent.clear();
    dialogUser->onNoticeDialogWithEditBoxOk(&typed, 0);
    ASSERT_TRUE(logged(u"Save favorite failed: full\n"));
    // With messagedOnFail set in the answer, the failure is only logged, so the user gets no
    // second message from the manager.
    EXPECT_TRUE(messages.sent.empty());
    // Four OKs but three state requests: the one with an empty name left the state alone, while
    // failed saves changed it like the successful one.
    EXPECT_EQ(transitions.states, (std::vector<u32>{2, 2, 2}));

    places->deleteFavoritePlace(5);
    ASSERT_TRUE(logged(u"Delete favorite succeeded.\n"));
    EXPECT_EQ(places->numFavoritePlaces(), 1);
    // After 5 is removed, 8 moves down to index 0, so indexes are not stable across a delete.
    EXPECT_EQ(places->nthFavoritePlace(0), 8u);
    EXPECT_EQ(store.values["favplace5"], "");
    // An unknown favid changes nothing but is still announced.
    log.lines.clear();
    places->deleteFavoritePlace(99);
    ASSERT_TRUE(logged(u"Delete favorite succeeded.\n"));
    EXPECT_EQ(places->numFavoritePlaces(), 1);
    EXPECT_EQ(store.values["favplace99"], "");
    // The list was last cleared before the first save, so it also proves that the two failed saves
    // announced nothing.
    EXPECT_EQ(users.heard, (std::vector<std::string>{"added8", "deleted5", "deleted99"}));
    EXPECT_EQ(Split(request(5)).second, (std::map<std::string, std::string>{{"doid", "777"}, {"favid", "5"}}));
    places->removeFavoritePlaceUser(&users);
}

TEST_F(PlacesFixture, CancellingTheNamingDialogSaysSoAndReturnsToTheWorld)
{
    start({"listFavorites=<Answer></Answer>"});
    manager->setPilotDoid(kPilot);
    dynamic_cast<PixNoticeDialogWithEditBoxUser*>(manager)->onNoticeDialogWithEditBoxCancel(0);
    // Checked straight after the call: cancelling needs no answer from the service.
    EXPECT_EQ(messages.sent, std::vector<std::string>{"0 0 *NO DATA*: System Message: The favorite place change was canceled."});
    EXPECT_EQ(transitions.states, std::vector<u32>{2});
}

TEST(PlacesFavoriteNameFilter, TakesOnlyTextsThatDoNotBeginBlank)
{
    // The first character decides: a blank inside is fine, while a leading space or tab, an empty
    // text and null are refused.
    const std::pair<const WChar*, bool> cases[] = {
        {u"Home", true}, {u"a b", true}, {u"", false}, {u" Home", false}, {u"   ", false}, {u"\tx", false}, {nullptr, false},
    };
    // NarrowText is not called for the null case, which is printed as "null" instead.
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(PlacesFavoriteNameFilter()->checkString(text), ok) << (text ? NarrowText(text) : "null");
}

TEST_F(PlacesFixture, NamesAreSavedFifteenSecondsAfterAChangeAndRetriedAfterAFailure)
{
    // Two answers, since both the new pilot and the loaded names ask for the list.
    start({"listFavorites=<Answer></Answer>", "listFavorites=<Answer></Answer>"});
    manager->setPilotDoid(kPilot);
    store.ready();
    // The load started the timer; nothing is dirty yet.
    vq.advance(15.0);
    EXPECT_EQ(store.saves, 0);
    places->setFavoritePlaceName(4, u"Beach");
    // The new name is in the store at once; only the writing of the resource waits for the timer.
    EXPECT_EQ(store.values["favplace4"], "Beach");
    // 14 seconds and then 1 more show that the save comes at 15 and not earlier.
    vq.advance(14.0);
    EXPECT_EQ(store.saves, 0);
    vq.advance(1.0);
    EXPECT_EQ(store.saves, 1);
    // A failed save is tried again 15 seconds later.
    store.failSaves = true;
    places->setFavoritePlaceName(4, u"Sand");
    vq.advance(15.0);
    // The failed attempt is counted too. The change stays pending, so the next 15 seconds bring a
    // third save, and after that success another 15 bring none.
    EXPECT_EQ(store.saves, 2);
    store.failSaves = false;
    vq.advance(15.0);
    EXPECT_EQ(store.saves, 3);
    vq.advance(15.0);
    EXPECT_EQ(store.saves, 3);
}

TEST_F(PlacesFixture, OwnedPlacesComeFromPobsAndTheirNotices)
{
    // The place type decides the table: 1 and 3 are houses, 2 is a fun zone, and 7 belongs to none
    // and is left out.
    PlacePob house(1, u"Cottage"), custom(3, u"Castle"), zone(2, u"Arena"), odd(7, u"Odd");
    briefcase.add(100, 2, u"", 0, 1000)->setLivePob(&house);
    briefcase.add(101, 2, u"", 0, 1001)->setLivePob(&custom);
    briefcase.add(102, 2, u"", 0, 1002)->setLivePob(&zone);
    briefcase.add(103, 2, u"", 0, 1003)->setLivePob(&odd);
    // This pob has no live pob and still counts as neighborhood real estate. The next one differs
    // in lacking the 0x2000 value and is not a place.
    briefcase.add(104, 9, u"", 0x2000, 1004);
    briefcase.add(105, 9, u"", 0, 1005);
    Users users;
    places->addFavoritePlaceUser(&users);
    // The pobs are added before start() because the manager reads the briefcase there, so the
    // counts can be checked immediately.
    start({"listFavorites=<Answer></Answer>"});
    EXPECT_EQ(places->numHousesOwnedByPilot(), 2u);
    EXPECT_EQ(places->numFunZonesOwnedByPilot(), 1u);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 1u);
    // Two houses have indexes 0 and 1, so index 2 gives null.
    EXPECT_EQ(places->nthHousePlaceInformation(2), nullptr);
    const PlaceInformation* re = places->nthNeighborhoodPlaceInformation(0);
    ASSERT_NE(re, nullptr);
    // Without a live pob there is no place name to ask for, so a fixed text is used.
    EXPECT_EQ(NarrowText(re->name.chars()), "TempRealEstatename");
    EXPECT_EQ(re->doid, 1004u);
    EXPECT_EQ(re->poid, 104u);
    ASSERT_NE(notices.sink, nullptr);

    users.heard.clear();
    // A house that became a fun zone is updated where it is, announced as its new kind.
    house.type = 2;
    house.name = u"Cottage II";
    PobMessage change;
    change.type = PobMessageTypeChange;
    change.poid = 100;
    notices.sink->onPobNotification(&change, false);
    // The count is still 2 although the pob now says fun zone: an update rewrites the entry but
    // does not move it to another table.
    EXPECT_EQ(places->numHousesOwnedByPilot(), 2u);
    EXPECT_EQ(NarrowText(places->nthHousePlaceInformation(0)->name.chars()), "Cottage II");
    PobMessage removal;
    removal.type = PobMessageTypeRemove;
    removal.poid = 102;
    notices.sink->onPobNotification(&removal, false);
    // A removal for a pob that was never a place is only logged; no user hears of it.
    removal.poid = 105;
    notices.sink->onPobNotification(&removal, false);
    EXPECT_EQ(places->numFunZonesOwnedByPilot(), 0u);
    PoxPob* added = briefcase.add(106, 2, u"", 0, 1006);
    PlacePob shack(3, u"Shack");
    // The live pob must be attached before the notice is delivered, because the notice carries
    // just the poid and the place's type and name come from the live pob.
    added->setLivePob(&shack);
    PobMessage addition;
    addition.type = PobMessageTypeAdd;
    addition.poid = 106;
    notices.sink->onPobNotification(&addition, false);
    EXPECT_EQ(places->numHousesOwnedByPilot(), 3u);
    EXPECT_EQ(users.heard, (std::vector<std::string>{"fun~100", "fun-102", "house+106"}));
    EXPECT_TRUE(log.has(u"PlacesManager::maybeRemovePlace - poid: 105 is not a place.\n"));

    // A new pilot empties the tables and reads the briefcase again.
    users.heard.clear();
    manager->setPilotDoid(kPilot);
    // Reading again sorts by the present type, so 100 is now added as a fun zone. 102 returns
    // because the removal notice did not take it out of the briefcase, while 103 and 105 are still
    // not places.
    EXPECT_EQ(users.heard, (std::vector<std::string>{"houses0", "fun0", "re0", "fun+100", "house+101", "fun+102",
                                                     "re+104", "house+106"}));
    places->removeFavoritePlaceUser(&users);
    // The briefcase is a fixture member and outlives these local pobs, so its pointers to them are
    // cleared here.
    for (PoxPob* p : briefcase.pobs)
        p->setLivePob(nullptr);
}

TEST_F(PlacesFixture, AUserThatFaultsEndsOnlyItsOwnDomainAndIsNotCalledAgain)
{
    // Counts the houses it hears of (in a counter outside its domain) and faults on the first.
    struct FaultingUser final : PixPlacesFavoritePlacesUser
    {
        explicit FaultingUser(int* counter) : told(counter) {}
        void onHouseAdded(u64) override
        {
            // Counts before faulting, as nothing after the fault runs.
            ++*told;
            RaiseAccessFault();
        }
        int* told;
    };
    // Lives in the test's own frame, so it can still be read once the user's domain has ended.
    int told = 0;
    ObjectInOwnDomain<FaultingUser> doomed(&told);
    // Makes sure the object really sits in a domain of its own; otherwise the fault would not test
    // the separation.
    ASSERT_NE(FidManagerFidIdFromAddress(doomed.object), FidIdSystem);
    Users kept;
    places->addFavoritePlaceUser(&kept);
    places->addFavoritePlaceUser(doomed.object);
    // The briefcase is still empty here, so no house is announced and the fault can't happen
    // before the test is ready for it.
    start({"listFavorites=<Answer></Answer>"});
    ASSERT_NE(notices.sink, nullptr);
    kept.heard.clear();
    PlacePob shack(3, u"Shack"), hut(1, u"Hut");
    briefcase.add(106, 2, u"", 0, 1006)->setLivePob(&shack);
    briefcase.add(107, 2, u"", 0, 1007)->setLivePob(&hut);
    // Remembered so the test can check that control came back to the same domain after the fault.
    const unsigned active = FidActiveFidId();
    PobMessage addition;
    addition.type = PobMessageTypeAdd;
    addition.poid = 106;
    notices.sink->onPobNotification(&addition, false);
    EXPECT_EQ(FidActiveFidId(), active);
    EXPECT_EQ(told, 1);
    // The address no longer maps to the user's former domain, which has ended.
    EXPECT_EQ(FidManagerFidIdFromAddress(doomed.object), FidIdSystem);
    EXPECT_TRUE(log.has(u"PlacesManager: a favorite places user faulted; removed\n", 2));
    // The manager and its other user go on; the ended user is not called again.
    addition.poid = 107;
    notices.sink->onPobNotification(&addition, false);
    EXPECT_EQ(places->numHousesOwnedByPilot(), 2u);
    EXPECT_EQ(kept.heard, (std::vector<std::string>{"house+106", "house+107"}));
    EXPECT_EQ(told, 1);
    // One log line for two additions: the user was dropped after the first, so there was nothing
    // left to fault in the second. For the same reason only the other user is removed by hand.
    EXPECT_EQ(log.count(u"a favorite places user faulted"), 1);
    places->removeFavoritePlaceUser(&kept);
    for (PoxPob* p : briefcase.pobs)
        p->setLivePob(nullptr);
}

TEST_F(PlacesFixture, TheBriefcaseIsReadAgainOnAnInvalidationAndEveryTenMinutes)
{
    start({"listFavorites=<Answer></Answer>"});
    ASSERT_NE(notices.sink, nullptr);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 0u);
    // Added without a notice: only a rescan finds it.
    briefcase.add(200, 9, u"", 0x2000, 2000);
    // No poid is set, since an invalidation concerns the whole briefcase.
    PobMessage invalidate;
    invalidate.type = PobMessageTypeInvalidateCache;
    notices.sink->onPobNotification(&invalidate, false);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 1u);
    // The rescan restarted the ten-minute timer.
    briefcase.add(201, 9, u"", 0x2000, 2001);
    // 599 seconds and then 1 more place the rescan at 600, counted from the invalidation.
    vq.advance(599.0);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 1u);
    vq.advance(1.0);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 2u);
    // Other notice types change nothing.
    briefcase.add(202, 9, u"", 0x2000, 2002);
    PobMessage other;
    other.type = PobMessageTypeZamtabucksBalance;
    // 202 is in the briefcase and not yet known to the manager, so if this notice type were
    // handled the count would rise to 3.
    other.poid = 202;
    notices.sink->onPobNotification(&other, false);
    EXPECT_EQ(places->numNeighborhoodREOwnedByPilot(), 2u);
}

}  // namespace
