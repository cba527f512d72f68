// The call manager over the record transport and two channel connections joined in memory: the
// far end plays the call server on control id 8.
#include "CallClient/CallManager1.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "CallClient/CallMessageTransportManager.h"
#include "CallClient/CallVoiceFactory.h"
#include "CallClient/PixVoiceCall.h"
#include "CallMessage/CallMessage.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Fid/Fid.h"
#include "Filter/ProfanityFilter.h"
#include "GuiMenuApi/PixOutZamtaWindowPlacement.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "LogApi/PixSysMesgSender.h"
#include "LoopbackVoiceTransport.h"
#include "MapAvCustStore.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "RecordingAvatarDirectory.h"
#include "RecordingCommUiDisplay.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TestLogCapture.h"
#include "Voice/VoiceCallFactory.h"
#include "VoiceSenderFixture.h"
#include "WireRecordBytes.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::unique_ptr<CallMessage>;
using Lines = std::vector<std::string>;

// Drives the call manager through the real record transport and an in-memory channel, with the
// test standing in for the server. What the client sends is decoded at the far end and turned into
// short texts by received(), which also empties the list; fromServer() sends records the other way
// and lets them arrive before it returns. The services around the manager are fakes that record
// calls as lines or answer from values the test sets. The fixture wires them while the manager is
// frozen, and start() then sets it operating and gives it a pilot, so a test sets up the fakes
// that matter at opening before calling start().
constexpr u64 kPilot = 100;
// A registered text as shown while no data row rewords it.
std::string Shown(const std::string& text) { return "*NO DATA*: " + text; }

const std::string kMaxWindows = "*NO DATA*: System Message: Sorry, you have the maximum number of IM windows open. You will need "
                                "to close one of these windows to send or receive another IM.";

// Builds a chain holding one buffer. The copy can follow the chain's making because data points
// into the buffer the chain already holds.
PoTbufChain* ChainOf(const std::vector<u8>& bytes)
{
    u8* data;
    PoTbufChain* chain = MakeTbufChain(NewWireTbuf(bytes.size(), &data, TBUF_HERE));
    std::memcpy(data, bytes.data(), bytes.size());
    return chain;
}

// The call server's end: decodes every record the client sends.
struct FarSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        const std::vector<u8> bytes = TakeChainBytes(chain);
        // The incoming chain is flattened and rebuilt as a single buffer before decoding. A record
        // that does not decode is kept as null, so received() can report it instead of losing it.
        records.emplace_back(NewCallMessageFromTbufChain(ChainOf(bytes)));
    }
    void onEtpConnectionClosed() override {}
    std::vector<Msg> records;
};

// One message to the user. The query and answer stay empty for plain messages and are filled for
// those that offer an action.
struct Sent
{
    u64 target;
    int type;
    std::string text;
    std::string query;
    std::string answer;
};

struct RecordingSender final : PixSysMesgSender
{
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back({target, type, NarrowText(text), "", ""});
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        // The delay is dropped: the message is recorded at once, in the same form as one without a
        // delay.
        sendSysMesg(target, type, text);
    }
    void sendGuiCommand(u64, const WChar*, const WChar*, const WChar*, bool, u32, double, const WChar*,
                        const WChar*) override
    {
    }
    void sendGuiCommandFullQuery(u64 target, const WChar* text, const PoxHttpQuery* query, const WChar* answer,
                                 bool offerSecond, u32 timeout, double, int type) override
    {
        // Puts the whole offer in one line. With action email, origin 9, av 300, three keys, a
        // second offer and a timeout of 15 it reads "action=email originCode=9 av=300 keys 3
        // second 15"; without the second offer it ends in "keys 3 15". The key count reveals a key
        // that the line does not name.
        sent.push_back({target, type, NarrowText(text),
                        "action=" + NarrowText(query->value(u"action")) + " originCode=" +
                            NarrowText(query->value(u"originCode")) + " av=" + NarrowText(query->value(u"av")) +
                            " keys " + std::to_string(query->numKeys()) + (offerSecond ? " second " : " ") +
                            std::to_string(timeout),
                        NarrowText(answer)});
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle*, DataDrivenFormatter*, u64, u64, int) override {}
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return nullptr; }
    std::vector<Sent> sent;
};

// Masks every "darn" with "****".
struct MaskingFilter final : PixProfanityFilter
{
    // Returns false and leaves *out alone when nothing was masked. On true, *out is a new[] array
    // with its terminator, which passes to the caller.
    bool filterText(const WChar* text, WChar** out) override
    {
        std::u16string s(text);
        bool masked = false;
        // The search resumes at the place just masked. The mask has the length of the word and
        // does not contain it, so the loop moves on and ends: "darn it" becomes "**** it".
        for (size_t at = s.find(u"darn"); at != std::u16string::npos; at = s.find(u"darn", at)) {
            s.replace(at, 4, u"****");
            masked = true;
        }
        if (!masked)
            return false;
        *out = new WChar[s.size() + 1];
        std::memcpy(*out, s.c_str(), (s.size() + 1) * sizeof(WChar));
        return true;
    }
    // Does nothing because the filter is a member of the fixture and not a heap object.
    void release() override {}
};

// Kept apart from the sources, which delete themselves on release, so that their last event can
// still be read afterwards.
struct VoiceLog
{
    std::vector<std::string> events;
};

struct RecordingVoiceSource final : PixVoiceSource
{
    explicit RecordingVoiceSource(VoiceLog* l) : log(l) {}
    void setGains(double mic, double play) override
    {
        // std::to_string writes six decimals, so a gain of a half appears as "0.500000" in the
        // expected lines.
        log->events.push_back("gains " + std::to_string(mic) + " " + std::to_string(play));
    }
    void start() override { log->events.push_back("start"); }
    void stop() override { log->events.push_back("stop"); }
    void release() override
    {
        // Logged before the delete, since log is a member of the object that goes away.
        log->events.push_back("release");
        delete this;
    }
    VoiceLog* log;
};

struct RecordingVoiceFactory final : PixVoiceCallFactory
{
    // Makes a source on the heap that lives until its release(). status is overwritten by each new
    // source, so it belongs to the conversation that asked last.
    PixVoiceSource* newVoiceSource(u64 host, u64 groupId, PixVoiceStatus* s) override
    {
        log.events.push_back("source " + NarrowText(HostAddrString(host, true)) + " group " + std::to_string(groupId));
        status = s;
        return new RecordingVoiceSource(&log);
    }
    VoiceLog log;
    PixVoiceStatus* status = nullptr;
};

// The pilot's avatar object: the call privilege as set, voice allowed as set.
struct PilotAvatar final : PiWobAvatar, PixVoiceWob, PixCallClientInworldStatusDisplayer
{
    u64 doid() override { return kPilot; }
    // Each face is converted to its own base before it becomes a void*. The bases lie at different
    // addresses in this object, so returning plain this would give the caller a pointer to the
    // wrong part. Other names get null.
    void* getInterface(const StringId& name, int) override
    {
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob)))
            return static_cast<PixVoiceWob*>(this);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixCallClientInworldStatusDisplayer)))
            return static_cast<PixCallClientInworldStatusDisplayer*>(this);
        return nullptr;
    }
    void privileges(u32 (&words)[2]) override
    {
        // A privilege is one bit, set here in the first of the two 32-bit words; the shift holds
        // for an id below 32.
        words[0] = canCall ? 1u << AvPrivIdCanCall : 0;
        words[1] = 0;
    }
    // Voice is allowed for an IM call alone, and there only while the test has set voice.
    bool voiceAllowed(bool imCall) override { return imCall && voice; }
    void setVoiceListener(PixVoicePositionListener*) override {}
    void releaseVoiceWob() override {}
    bool hasVoiceListener() override { return false; }
    void refreshCallStatus() override { ++refreshes; }
    bool canCall = true;
    bool voice = false;
    int refreshes = 0;
};

// Answers the pilot's avatar request once started.
struct AvatarMap final : PixDoidDiraMap
{
    // A lookup that answers inside startRequest(), so the requester must be ready for its callback
    // before it starts the request. The avatar is the one known when the lookup was made; changing
    // map.avatar later affects new lookups only.
    struct Lookup final : PixRequest
    {
        void startRequest() override { requester->onDoidInterface(doid, avatar); }
        void cancelRequest() override {}
        PixDoidDiraMapRequester* requester = nullptr;
        u64 doid = 0;
        PiWobAvatar* avatar = nullptr;
    };
    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        return interfaceOf(doid, name, -1, requester);
    }
    PixRequest* interfaceOf(u64 doid, const StringId&, int, PixDoidDiraMapRequester* requester) override
    {
        // The map keeps ownership of the lookups. They are held by pointer so that an address
        // handed out earlier stays good when the vector grows.
        lookups.push_back(std::make_unique<Lookup>());
        lookups.back()->requester = requester;
        lookups.back()->doid = doid;
        // Doids other than the pilot's are answered with null.
        lookups.back()->avatar = doid == kPilot ? avatar : nullptr;
        return lookups.back().get();
    }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64, const StringId&, int) override { return nullptr; }
    PiWobAvatar* avatar = nullptr;
    std::vector<std::unique_ptr<Lookup>> lookups;
};

struct RecordingNotify final : PixCallClientNotify
{
    void onCallAdded(u64 g) override { events.push_back("added " + std::to_string(g)); }
    void onCallRemoved(u64 g) override { events.push_back("removed " + std::to_string(g)); }
    std::vector<std::string> events;
};

struct RecordingUser final : PixCallUser
{
    void callCreated(u64 g) override { events.push_back("created " + std::to_string(g)); }
    void callRemoved() override { events.push_back("removed"); }
    void inviteAccepted(u64 d) override { events.push_back("accepted " + std::to_string(d)); }
    // The code is widened to int before it is written, so 0x84 appears as "132" and not as a
    // character.
    void inviteRejected(u64 d, u8 c) override { events.push_back("rejected " + std::to_string(d) + " " + std::to_string(c)); }
    void inviteFailed(u64 d, const WChar* m, CallInviteFailureType t) override
    {
        events.push_back("failed " + std::to_string(d) + " " + NarrowText(m) + " " + std::to_string(t));
    }
    void participantAdded(u64 d) override { events.push_back("joined " + std::to_string(d)); }
    void participantRemoved(u64 d) override { events.push_back("left " + std::to_string(d)); }
    std::vector<std::string> events;
};

struct RecordingRegistry final : PixOutZamtaWindowPlacementRegistry
{
    // Hands out the fixed id 7, which the placement test expects back when the manager
    // unregisters.
    u32 registerPlacementProvider(PixOutZamtaWindowPlacementProvider* p) override
    {
        provider = p;
        return 7;
    }
    void unregisterPlacementProvider(u32 id) override { unregistered.push_back(id); }
    PixOutZamtaWindowPlacementProvider* provider = nullptr;
    std::vector<u32> unregistered;
};

// Holds the manager under test with its transport, both ends of the channel and the fakes. The raw
// pointers are released in the destructor's body, which runs before the members are destroyed, so
// the fakes the manager was given outlive it.
class CallManagerTest : public ::testing::Test
{
protected:
    CallManagerTest()
    {
        FidEnableFidsInThread();
        PixEnvironment* e = env->environment();
        SetAvCustManager(e, &store);
        // Stored as the PixDoidDiraMap face, since the variable carries an address with no type
        // and the reader takes it for that interface.
        e->setVariable(StringId(DoidDiraMapEnvName), static_cast<PixDoidDiraMap*>(&map));
        map.avatar = &avatar;
        transport->setEtpServiceManager(&services);
        transport->setCallMessageReceiver(calls->callMessageReceiver());
        transport->setConnectionNotify(calls->connectionListener());
        // The transport is set operating, and so registered with the services, before the channel
        // is opened below; that way it hears of the opening.
        transport->setRunMode(RunModeOperating);
        // From here the manager gets its services while still frozen; start() sets it operating
        // once they are in place.
        calls->setEnvironment(e);
        calls->setAvatarDirectory(&directory);
        calls->setCallMessageTransmitter(transport->transmitter());
        calls->setSysMesgSender(&sender);
        calls->setProfanityFilter(&filter);
        calls->setPlacementRegistry(&registry);
        calls->setDisplayMaker(&RecordingCommUiDisplay::Make);
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The server's endpoint for the call records exists before the client's side is announced,
        // so the client's first record finds a session waiting.
        far = server->castToPixEtpConnection()->newEtpEndpoint(CallControlId, &session);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    ~CallManagerTest() override
    {
        // The manager goes before the transport whose transmitter it was given, and the transport
        // before the channel it runs over. The environment is used by the manager and is released
        // last.
        calls->setRunMode(RunModeFrozen);
        calls->deleteMe();
        transport->setRunMode(RunModeFrozen);
        transport->deleteMe();
        ReleaseMemoryChannel(far, client, server, pair);
        env->deleteMe();
    }
    // Operating with the pilot set and its preferences loaded.
    void start(u64 pilot = kPilot)
    {
        // With a pilot of 0 the manager operates but has nobody to open conversations for, which
        // is how the test of a waiting conversation begins.
        calls->setRunMode(RunModeOperating);
        calls->setPilotDoid(pilot);
        // store.user is null while nobody waits for the store, and then there is nobody to tell.
        // Otherwise ready() makes the manager read its preferences.
        if (pilot != 0 && store.user != nullptr)
            store.ready();
    }
    void fromServer(CallMessage* m)
    {
        // Takes ownership of m: the record is encoded into a buffer of its own and then deleted.
        // Settling delivers it before the return, so callers can check its effect on the next
        // line.
        far->sendTbufChain(MakeTbufChain(MakeTbufForCallMessage(m)));
        delete m;
        local.settle();
    }
    // A conversation the server opens for the pilot; properties may be null.
    void openFor(u64 groupId, u64 owner, const WChar* props = nullptr, u8 initiationId = CallInitiationIdNull)
    {
        // The pilot is the other participant. With the default null initiation id the conversation
        // is not an answer to a call the pilot started.
        fromServer(NewCallMessageTypeNewConversation(groupId, initiationId, owner, kPilot, false, true, props, u""));
    }
    // The records the server received since the last call, as short texts.
    Lines received()
    {
        // Records still under way must arrive first, or the list would come up short.
        local.settle();
        Lines out;
        for (auto& r : session.records) {
            // A null entry is a record the far end could not decode; it shows as a line so that a
            // comparison fails visibly.
            if (r == nullptr) {
                out.push_back("undecodable");
                continue;
            }
            const std::string g = std::to_string(r->groupId);
            switch (r->type_) {
            case CallMessageTypeNewConversation:
                out.push_back("new " + g + " id " + std::to_string(r->newConversation.initiationId) + " owner " +
                              std::to_string(r->newConversation.ownerDoid) + " with " +
                              std::to_string(r->newConversation.participatingDoid) + " details " +
                              (r->inviteFactDetails != nullptr ? NarrowText(r->inviteFactDetails) : "-"));
                break;
            case CallMessageTypeInvite:
                out.push_back("invite " + g + " " + std::to_string(r->invite.invitedDoid) + " by " +
                              std::to_string(r->invite.invitingDoid));
                break;
            case CallMessageTypeLeaveConversation:
                out.push_back("leave " + g + " " + std::to_string(r->leaveConversation.leaverDoid) + " by " +
                              std::to_string(r->leaveConversation.leaveRequesterDoid));
                break;
            case CallMessageTypeMessage:
                out.push_back("message " + g + " from " + std::to_string(r->mesg.authorDoid) + ": " +
                              NarrowText(r->message));
                break;
            case CallMessageTypeChatDisplay: {
                const AccChatDisplayAttribute& a = r->chatDisplay.accChatDisplayAttribute;
                out.push_back("color " + g + " from " + std::to_string(r->chatDisplay.senderDoid) + " flags " +
                              std::to_string(a.flags) + " rgb " + std::to_string(a.fontColor[0]) + "," +
                              std::to_string(a.fontColor[1]) + "," + std::to_string(a.fontColor[2]));
                break;
            }
            default:
                out.push_back("type " + std::to_string(r->type_));
            }
        }
        // Emptied on each call, so a test can call received() just to discard what the steps
        // before it caused.
        session.records.clear();
        return out;
    }
    // The records received that start with prefix.
    Lines receivedWith(const std::string& prefix)
    {
        Lines out;
        // Drains the list like received() itself: lines without the prefix are dropped, not kept
        // for a later call.
        for (const auto& line : received())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    int startCallTo(u64 doid, PixCallUser* user = nullptr, const WChar* name = nullptr)
    {
        // The array and the details live on this stack frame, so they are good for the length of
        // the startCall() below and no longer.
        u64 invitees[1] = {doid};
        StringId details(u"fact");
        return calls->callManager()->startCall(1, invitees, details, false, true, user, name);
    }

    RecordingCommUiDisplay::Recorder windows;
    LocalServices local;
    MemoryChannelServices services;
    FarSession session;
    MapAvCustStore store;
    PilotAvatar avatar;
    AvatarMap map;
    RecordingAvatarDirectory directory;
    RecordingSender sender;
    MaskingFilter filter;
    RecordingRegistry registry;
    // These are made by their initialisers, before the constructor's body wires them together, and
    // are released by the destructor's body.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxCallMessageTransportManager* transport = NewCallMessageTransportManager();
    PoxCallManager1* calls = NewCallManager1();
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* far = nullptr;
};

TEST_F(CallManagerTest, StartedCallOpensWithItsInitiationIdAndInvitesTheOthers)
{
    start();
    RecordingUser user;
    u64 invitees[3] = {201, 202, 203};
    StringId details(u"fact=1");
    ASSERT_EQ(calls->callManager()->startCall(3, invitees, details, false, true, &user, u"Book club"), CallStartOk);
    // A single record goes out for three invitees. It names the first of them and carries group 0,
    // because the group's number comes from the server; initiation id 0 is what ties the server's
    // answer to this call.
    EXPECT_EQ(received(), (Lines{"new 0 id 0 owner 100 with 201 details fact=1"}));
    // No window appears until the server has opened the conversation.
    EXPECT_EQ(windows.windows.size(), 0u);

    // The server opens it under the same initiation id.
    fromServer(NewCallMessageTypeNewConversation(77, 0, kPilot, 201, false, true, nullptr, u""));
    RecordingCommUiDisplay* w = windows.of(77);
    ASSERT_NE(w, nullptr);
    // The window's whole set-up in order. The title starts as plain "IM" and is replaced once the
    // call is matched with its start and the display name is known.
    EXPECT_EQ(w->events, (Lines{"environment", "group 77", "pilot 100", "name Zamta_IM", "conversation", "owner 100",
                                "people 1 %d People 1 0", "first 1", "speak 1", "leave 1", "mode 2", "title IM",
                                "operating", "title Book club IM", "props (null)", "first 0"}));
    // The further invitees are invited with the details; the pilot's colour goes to the call.
    EXPECT_EQ(received(), (Lines{"invite 77 202 by 100", "invite 77 203 by 100", "color 77 from 100 flags 8 rgb 0,0,0"}));
    EXPECT_EQ(user.events, (Lines{"created 77"}));
    EXPECT_EQ(avatar.refreshes, 1);
    EXPECT_EQ(directory.lookups.size(), 0u);  // the display name stands for the other party's name
    EXPECT_EQ(NarrowText(calls->callManager()->callDescription(77)), "Book club IM");
    EXPECT_EQ(calls->callManager()->callOwner(77), kPilot);
    // callCount went from 0 to 1 and was saved once.
    EXPECT_EQ(store.values["callCount"], "1");
    EXPECT_EQ(store.saves, 1);

    // Invitations coming back reach the window and the starter.
    fromServer(NewCallMessageTypeInviteAccept(77, 202));
    fromServer(NewCallMessageTypeInviteFailure(77, 203, kPilot, u"No room", CallInviteFailureTypeNoSpaceLeft));
    EXPECT_EQ(w->with("accepted"), (Lines{"accepted 202"}));
    EXPECT_EQ(w->with("status"), (Lines{"status 203: No room"}));
    EXPECT_EQ(w->with("failed"), (Lines{"failed 203"}));
    // The trailing 6 is the number of CallInviteFailureTypeNoSpaceLeft, passed on to the starter
    // with the server's text.
    EXPECT_EQ(user.events, (Lines{"created 77", "accepted 202", "failed 203 No room 6"}));

    // A second conversation counts no more calls into the store.
    openFor(78, 300);
    EXPECT_EQ(store.values["callCount"], "1");
    EXPECT_EQ(store.saves, 1);
}

TEST_F(CallManagerTest, FourOpenConversationsRefuseAFifthEitherWay)
{
    start();
    for (u64 g = 1; g <= 4; ++g)
        openFor(g, 200 + g);
    // Discards the colour records that opening the four conversations sent.
    received();
    EXPECT_EQ(calls->callManager()->numNonZoneCalls(), 4u);
    EXPECT_FALSE(calls->callManager()->newUserCallAllowed());

    TestLogCapture log(u"Call");
    EXPECT_EQ(startCallTo(300), CallStartOutOfResource);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].text, kMaxWindows);
    // This message is addressed to 0 and not to the pilot's doid, unlike the mail offer after a
    // rejection.
    EXPECT_EQ(sender.sent[0].target, 0u);
    EXPECT_EQ(sender.sent[0].type, 0);
    EXPECT_TRUE(log.contains(u"CallManager1::startCall - OutOfResource\n"));
    EXPECT_EQ(received(), Lines{});

    // The server's fifth for the pilot is left at once.
    openFor(5, 205);
    // The refused conversation is answered with a leave in the pilot's name, so the server does
    // not keep the pilot as a member. The user is told again, which makes the second message.
    EXPECT_EQ(received(), (Lines{"leave 5 100 by 100"}));
    EXPECT_EQ(windows.of(5), nullptr);
    EXPECT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(calls->callManager()->nthCallIdentifier(4), 0u);
}

TEST_F(CallManagerTest, ThirtyOnePendingCallsUseEveryIdAndTheNextIsRefused)
{
    start();
    std::vector<std::string> ids;
    // The server answers none of these, so each start keeps its initiation id. They all succeed
    // because the limit of four counts open conversations and not pending ones.
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(startCallTo(300 + static_cast<u64>(i)), CallStartOk);
    Lines sent = received();
    ASSERT_EQ(sent.size(), 31u);
    EXPECT_EQ(sent[0], "new 0 id 0 owner 100 with 300 details fact");
    EXPECT_EQ(sent[30], "new 0 id 30 owner 100 with 330 details fact");
    TestLogCapture log(u"Call");
    // Running out of ids gives the plain refusal, not CallStartOutOfResource, which stands for too
    // many open conversations.
    EXPECT_EQ(startCallTo(400), CallStartRefused);
    EXPECT_TRUE(log.contains(u"CallManager1::startCall - Too much pending calls\n"));
    EXPECT_EQ(received(), Lines{});

    // Id 0 opens; the next call takes the free id after wrapping from 30 to 0.
    fromServer(NewCallMessageTypeNewConversation(9, 0, kPilot, 300, false, true, nullptr, u""));
    received();
    EXPECT_EQ(startCallTo(401), CallStartOk);
    EXPECT_EQ(received(), (Lines{"new 0 id 0 owner 100 with 401 details fact"}));
}

TEST_F(CallManagerTest, TheNextIdWrapsFromThirtyToZero)
{
    start();
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(startCallTo(300 + static_cast<u64>(i)), CallStartOk);
    received();
    // Ids 30 and 3 open; the search goes on from 30, wraps to 0 and finds 3.
    fromServer(NewCallMessageTypeNewConversation(10, 30, kPilot, 330, false, true, nullptr, u""));
    fromServer(NewCallMessageTypeNewConversation(11, 3, kPilot, 303, false, true, nullptr, u""));
    received();
    // Both 30 and 3 are free here. Getting 30 first shows that the search begins at the id given
    // last; a search from 0 would have found 3.
    EXPECT_EQ(startCallTo(500), CallStartOk);
    EXPECT_EQ(received(), (Lines{"new 0 id 30 owner 100 with 500 details fact"}));
    // Now 30 is taken again, so the search wraps and passes 0, 1 and 2, which are still pending,
    // before it reaches 3.
    EXPECT_EQ(startCallTo(501), CallStartOk);
    EXPECT_EQ(received(), (Lines{"new 0 id 3 owner 100 with 501 details fact"}));
}

TEST_F(CallManagerTest, WithoutTheCallPrivilegeOrTheAvatarNothingIsSent)
{
    struct Denials final : PoxAvPrivClientAssistant1
    {
        void setSysMesgSender(PixSysMesgSender*) override {}
        void setEnvironment(PixEnvironment*) override {}
        void setDenialObserver(PixAvPrivDenialObserver*) override {}
        void setAvatarHelper(PixAvPrivAvatarHelper*) override {}
        void avPrivDenied(u32 id, double, u64) override { denied.push_back(id); }
        std::vector<u32> denied;
    } denials;
    // Stored as the PoxAvPrivClientAssistant1 base, because the variable keeps a bare address that
    // is read back as that type.
    env->environment()->setVariable(StringId(AvPrivClientAssistantEnvName), static_cast<PoxAvPrivClientAssistant1*>(&denials));
    avatar.canCall = false;
    start();
    TestLogCapture log(u"Call");
    EXPECT_EQ(startCallTo(300), CallStartRefused);
    // The denial goes to the assistant. The user gets no system message for it, so the count of
    // one further down belongs to the missing avatar alone.
    EXPECT_EQ(denials.denied, (std::vector<u32>{AvPrivIdCanCall}));
    EXPECT_TRUE(log.contains(u"CallManager1::startCall - No Privileges\n"));

    // No avatar known: the trouble text.
    map.avatar = nullptr;
    // Setting the pilot to 0 and back makes the manager look the avatar up again. The map now
    // answers null; without this step the avatar found at the start would still be in use.
    calls->setPilotDoid(0);
    calls->setPilotDoid(kPilot);
    EXPECT_EQ(startCallTo(300), CallStartRefused);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].text, Shown("System Message: Sorry, we are having trouble locating your avatar, so the IM "
                                         "system is temporarily unavailable."));
    EXPECT_EQ(received(), Lines{});
}

TEST_F(CallManagerTest, AConversationBeforeThePilotOpensOnceThePilotIsSet)
{
    start(0);
    openFor(40, 300);
    EXPECT_EQ(windows.windows.size(), 0u);
    EXPECT_EQ(calls->callManager()->nthCallIdentifier(0), 0u);
    calls->setPilotDoid(kPilot);
    // The waiting conversation opens as soon as the pilot is known. The store has not reported
    // ready here, so opening does not wait for the preferences.
    ASSERT_NE(windows.of(40), nullptr);
    EXPECT_EQ(calls->callManager()->nthCallIdentifier(0), 40u);
    // The other party's name is asked for and becomes the title.
    ASSERT_EQ(directory.lookups.size(), 1u);
    EXPECT_EQ(directory.lookups[0]->doid, 300u);
    EXPECT_TRUE(directory.lookups[0]->started);
    // The lookup is answered by hand, which makes the change of title a separate step after the
    // window's opening.
    directory.answer(u"Kim", 300);
    EXPECT_EQ(NarrowText(calls->callManager()->callDescription(40)), "Kim IM");
}

TEST_F(CallManagerTest, ASecondZoneCallWaitsForTheQueueToAdvance)
{
    start();
    openFor(50, 300, u"isZoneCall=1");
    TestLogCapture log(u"Call");
    openFor(51, 301, u"isZoneCall=1");
    EXPECT_EQ(windows.of(51), nullptr);
    EXPECT_TRUE(log.contains(u"tag=d926d9a7 CallManager1::createNewConversation() - User has 2 zone calls open"));
    // Counts the open zone call; the one put in the queue is not included.
    EXPECT_EQ(calls->numZoneCalls(), 1);
    // Zone calls leave room for four others.
    EXPECT_TRUE(calls->callManager()->newUserCallAllowed());

    calls->advanceZoneCallQueue();  // the first is still open
    EXPECT_EQ(windows.of(51), nullptr);
    // Advancing while the first call is open opens nothing, but the open window is refreshed once.
    EXPECT_EQ(windows.of(50)->with("refresh").size(), 1u);
    calls->callManager()->endCall(50, true);
    // Ending the first call is not enough to open the second: the queue moves on when it is
    // advanced.
    EXPECT_EQ(windows.of(51), nullptr);
    calls->advanceZoneCallQueue();
    ASSERT_NE(windows.of(51), nullptr);
    EXPECT_EQ(calls->callManager()->nthCallIdentifier(0), 51u);
    EXPECT_EQ(calls->numZoneCalls(), 1);
}

TEST_F(CallManagerTest, LinesAreShownOnceAndFilteredWhileThePreferenceIsOn)
{
    start();
    openFor(60, 300);
    RecordingCommUiDisplay* w = windows.of(60);
    ASSERT_NE(w, nullptr);
    received();

    fromServer(NewCallMessageTypeMessage(60, 300, u"darn it", true));
    // The pilot's own line coming back from the server is not shown, because typing it already put
    // it in the window. It is missing from the list expected below.
    fromServer(NewCallMessageTypeMessage(60, kPilot, u"my own line", true));
    calls->callManager()->setProfanityFilterPref(false);
    EXPECT_EQ(store.values["profanityFilterPref"], "0");
    fromServer(NewCallMessageTypeMessage(60, 300, u"darn again", true));
    // The user's own line goes to the server and is shown from the pilot.
    w->conversation->userEnteredText(u"hello");
    calls->callManager()->systemMessage(60, u"notice");
    // The second line keeps its word because the filter was switched off between the two. The
    // typed line is shown from the pilot's doid 100, and the notice is shown from 1.
    EXPECT_EQ(w->with("line"),
              (Lines{"line 300: **** it", "line 300: darn again", "line 100: hello", "line 1: notice"}));
    // The typed line is the one record sent; the system message stays on this side.
    EXPECT_EQ(received(), (Lines{"message 60 from 100: hello"}));

    // A record for no conversation is only logged.
    TestLogCapture log(u"Call");
    fromServer(NewCallMessageTypeMessage(61, 300, u"lost", true));
    EXPECT_TRUE(log.contains(u"tag=18c6ae1f CallManager1::receiveMessage for no conversation, GroupId: 61 Message: 'lost'.\n"));
}

TEST_F(CallManagerTest, RejectionsShowTheirTexts)
{
    struct Case
    {
        u8 code;
        const char* text;  // null: none shown
    };
    // Codes 0x82 and 0x83 share one text. 0x85 and 4 show no text, yet the window and the starter
    // are still told of the rejection.
    const Case cases[] = {
        {0x81, "System Message: Sorry, that person is away for the moment.  Please try again later."},
        {0x82, "System Message: Sorry, that person is only accepting calls from buddies."},
        {0x83, "System Message: Sorry, that person is only accepting calls from buddies."},
        {0x84, "System Message: Sorry, that person is offline."},
        {0x85, nullptr},
        {0, "System Message: Sorry, that person is not answering.  Please try again later."},
        {1, "System Message: Sorry, that person has declined your call invitation."},
        {2, "System Message: Sorry, that person has the maximum number of IM windows open."},
        {3, "System Message: Sorry, we were unable to contact that person.  The avatar may be in the process of logging "
            "in or out.  Please try again later."},
        {4, nullptr},
    };
    start();
    RecordingUser user;
    ASSERT_EQ(startCallTo(300, &user), CallStartOk);
    // One conversation serves all the cases, since a rejection leaves it open.
    fromServer(NewCallMessageTypeNewConversation(70, 0, kPilot, 300, false, true, nullptr, u""));
    RecordingCommUiDisplay* w = windows.of(70);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Cleared for each case, so that the comparisons below see the effects of a single
        // rejection.
        w->events.clear();
        user.events.clear();
        sender.sent.clear();
        fromServer(NewCallMessageTypeInviteReject(70, 300, c.code));
        Lines expected;
        if (c.text != nullptr)
            expected.push_back("status 300: " + Shown(c.text));
        // The text comes before the rejection itself in the window's events.
        expected.push_back("rejected 300");
        EXPECT_EQ(w->events, expected);
        EXPECT_EQ(user.events, (Lines{"rejected 300 " + std::to_string(c.code)}));
        if (c.code == 0x84) {
            // The offer to send mail instead, to the pilot.
            ASSERT_EQ(sender.sent.size(), 1u);
            EXPECT_EQ(sender.sent[0].target, kPilot);
            EXPECT_EQ(sender.sent[0].text, Shown("System Message: To reach that person while offline, send a RizurIzev."));
            // av names the person who rejected the call. The count of 3 shows that the query holds
            // action, originCode and av and nothing more.
            EXPECT_EQ(sender.sent[0].query, "action=email originCode=9 av=300 keys 3 second 15");
            EXPECT_EQ(sender.sent[0].answer, Shown("System Message: Send RizurIzev."));
        } else {
            EXPECT_TRUE(sender.sent.empty());
        }
    }
}

TEST_F(CallManagerTest, UnknownConversationsAnswerEndedAndNoOwner)
{
    start();
    EXPECT_EQ(NarrowText(calls->callManager()->callDescription(12345)), "Ended IM");
    EXPECT_EQ(calls->callManager()->callOwner(12345), 0u);
    openFor(80, 300);
    // The other party's name was asked for but has not been answered, so the description has no
    // name in front of "IM".
    EXPECT_EQ(NarrowText(calls->callManager()->callDescription(80)), "IM");
    EXPECT_EQ(calls->callManager()->callOwner(80), 300u);
    TestLogCapture log(u"Call");
    fromServer(NewCallMessageTypeRemoveConversation(80, 300));
    EXPECT_EQ(NarrowText(calls->callManager()->callDescription(80)), "Ended IM");
    // The server removed the conversation itself, so no leave goes back. The colour record dates
    // from the opening.
    EXPECT_EQ(received(), (Lines{"color 80 from 100 flags 8 rgb 0,0,0"}));  // nothing left to leave
    calls->callManager()->endCall(80, true);
    EXPECT_TRUE(log.contains(u"CallManager1::removeConversation with GroupId: 80 - doesn't exists.\n"));
}

TEST_F(CallManagerTest, StoredPreferencesLoadWithTheirDefaults)
{
    struct Case
    {
        std::map<std::string, std::string> stored;
        int callCount;
        bool indicator;
        int autoAccept;
        bool filter;
    };
    // The defaults are no calls, no indicator, auto-accept 1 and the filter on. Auto-accept takes
    // 0 to 2, so "3" and "-1" fall back to 1 while "0" is kept; "5" for the indicator counts as
    // on.
    const Case cases[] = {
        {{}, 0, false, 1, true},
        {{{"autoAcceptPref", "3"}}, 0, false, 1, true},
        {{{"autoAcceptPref", "-1"}}, 0, false, 1, true},
        {{{"autoAcceptPref", "2"}, {"showCallIndicator", "5"}, {"profanityFilterPref", "0"}, {"callCount", "4"}},
         4, true, 2, false},
        {{{"autoAcceptPref", "0"}, {"profanityFilterPref", "1"}}, 0, false, 0, true},
    };
    calls->setRunMode(RunModeOperating);
    u64 pilot = kPilot;
    for (const Case& c : cases) {
        store.values = c.stored;
        // A new doid for each case, 101 and upwards, makes the manager load its preferences
        // afresh. The stored values are therefore replaced before this call.
        calls->setPilotDoid(++pilot);
        ASSERT_EQ(store.name, "CallManager.conf");
        store.ready();
        PixCallManager* m = calls->callManager();
        EXPECT_EQ(m->autoAcceptPref(), c.autoAccept);
        EXPECT_EQ(m->displayCallIndicator(), c.indicator);
        EXPECT_EQ(m->profanityFilterPref(), c.filter);
    }
    // Setters write through and save.
    const int saves = store.saves;
    calls->callManager()->setAutoAcceptPref(2);
    calls->callManager()->setDisplayCallIndicator(true);
    EXPECT_EQ(store.values["autoAcceptPref"], "2");
    EXPECT_EQ(store.values["showCallIndicator"], "1");
    // Each setter saves once by itself; changes are not gathered into one save.
    EXPECT_EQ(store.saves, saves + 2);
}

TEST_F(CallManagerTest, ASuspendedConnectionEndsEveryCall)
{
    start();
    RecordingNotify notify;
    openFor(90, 300);
    openFor(91, 301);
    calls->callManager()->addCallClientNotify(&notify);
    // A listener added late is told at once of the conversations already open, in the order they
    // opened.
    EXPECT_EQ(notify.events, (Lines{"added 90", "added 91"}));
    received();
    calls->connectionListener()->notifyCallMessageTransportManagerConnectionSuspended();
    // The listener is called directly and the channel is still up, so the leaves get through to
    // the server.
    EXPECT_EQ(received(), (Lines{"leave 90 100 by 100", "leave 91 100 by 100"}));
    EXPECT_EQ(notify.events, (Lines{"added 90", "added 91", "removed 90", "removed 91"}));
    EXPECT_EQ(calls->callManager()->nthCallIdentifier(0), 0u);
    EXPECT_TRUE(windows.windows[0]->deletedWindow);
    EXPECT_TRUE(windows.windows[1]->deletedWindow);

    // The same through the transport when the channel closes: the leaves cannot go out.
    openFor(92, 302);
    TestLogCapture log(u"Call");
    client->setRunMode(RunModeFrozen);
    local.settle();
    EXPECT_TRUE(windows.windows[2]->deletedWindow);
    // One open conversation gives one failed leave. The failure is logged and does not keep the
    // window or the call from being removed.
    EXPECT_EQ(log.count(u"tag=7be80af0 CallManager1::removeConversation - delivery failed.\n"), 1);
    EXPECT_EQ(calls->callManager()->numNonZoneCalls(), 0u);
}

TEST_F(CallManagerTest, RemovalKeepsTheOrderOfOpeningAndASeventhIsLeft)
{
    start();
    // Conversations started by others for someone else have no limit of four, but only six slots.
    for (u64 g = 1; g <= 6; ++g)
        fromServer(NewCallMessageTypeNewConversation(g, CallInitiationIdNull, 300, 301, false, true, nullptr, u""));
    received();
    TestLogCapture log(u"Call");
    fromServer(NewCallMessageTypeNewConversation(7, CallInitiationIdNull, 300, 301, false, true, nullptr, u""));
    // The conversation that finds no slot is left in the pilot's name, although the pilot was
    // neither its owner nor its named participant.
    EXPECT_EQ(received(), (Lines{"leave 7 100 by 100"}));
    EXPECT_TRUE(log.contains(u"no room for call 7"));
    EXPECT_EQ(windows.of(7), nullptr);
    PixCallManager* m = calls->callManager();
    EXPECT_EQ(m->nthCallIdentifier(5), 6u);
    EXPECT_EQ(m->nthCallIdentifier(6), 0u);
    // An index past the six slots gives 0, just as an empty slot does, so a caller can count up
    // until it meets 0.
    EXPECT_EQ(m->nthCallIdentifier(1000), 0u);

    // With false the window is told that the host left. windows[1] is the window of group 2, the
    // second one opened.
    m->endCall(2, false);
    EXPECT_EQ(windows.windows[1]->with("host left"), (Lines{"host left"}));
    // The later conversations move up one place, so an index held across a removal may name
    // another call; the group id stays good.
    const std::vector<u64> expected = {1, 3, 4, 5, 6, 0};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(m->nthCallIdentifier(i), expected[i]) << i;
}

TEST_F(CallManagerTest, VoiceStartsForAConversationWithAVoiceServer)
{
    RecordingVoiceFactory voice;
    calls->setVoiceCallFactory(&voice);
    avatar.voice = true;
    start();
    openFor(95, 300, u"visaddr=10.1.2.3:5000");
    // The source is started as soon as the conversation opens, without gains being set first.
    ASSERT_EQ(voice.log.events, (Lines{"source 10.1.2.3:5000 group 95", "start"}));
    RecordingCommUiDisplay* w = windows.of(95);
    ASSERT_NE(w, nullptr);
    voice.log.events.clear();
    w->conversation->voiceActive();
    w->conversation->voiceInactive();
    // Gains are set before the start and before the stop. The microphone gain stays at 0.5 while
    // the playback gain goes from 1.0 to 0.25.
    EXPECT_EQ(voice.log.events, (Lines{"gains 0.500000 1.000000", "start", "gains 0.500000 0.250000", "stop"}));
    // The source tells who speaks.
    voice.status->userStartedSpeaking();
    voice.status->speakerStarted(301);
    // The pilot's own speech is shown against 300, the conversation's owner. For a speaker the
    // text still has its %s, with the doid passed beside it.
    EXPECT_EQ(w->with("status"), (Lines{"status 300: You are speaking", "status 301: %s is speaking"}));

    // Without a voice server, no source; with voice not allowed, none either.
    voice.log.events.clear();
    openFor(96, 301);
    avatar.voice = false;
    openFor(97, 302, u"visaddr=10.1.2.3:5000");
    // Group 96 names no voice server, and group 97 names one while the avatar does not allow
    // voice, so neither asks the factory for a source.
    EXPECT_EQ(voice.log.events, Lines{});
    calls->callManager()->endCall(95, true);
    EXPECT_EQ(voice.log.events, (Lines{"release"}));
}

// The voice code's call chains under the call manager: the pilot's voice sender with a fixture
// microphone, voice streams of a loopback transport, ducking handles that keep their levels. The
// voice volume preference is 0.8 and the call volume 0.5.
struct CallVoiceRig
{
    explicit CallVoiceRig(PoxCallManager1* calls) : calls(calls)
    {
        voice.prefs.values["VoiceVolume"] = "0.8";
        voice.env->setDoubleVariable(StringId(u"soundVolumeVoiceIm"), 0.5);
        voice.pilots.setPilot(kPilot);
        voice.pass({});
        transport = std::make_unique<LoopbackVoiceTransport>();
        transport->setSpeaker(kPilot);
        // The voice code's factory makes the chains, and the call client's factory made from it
        // supplies the face the manager takes. The rig owns both.
        chains = NewVoiceCallFactory(voice.env, voice.vq.queue(), &voice.sound, &registrar, voice.sender,
                                     transport.get(), &ducking);
        factory = NewCallVoiceFactory(chains);
        calls->setVoiceCallFactory(factory->voiceCallFactory());
    }
    ~CallVoiceRig()
    {
        // The manager lives on in the fixture after the rig is gone, so it must let go of the
        // factory first. Then the call client's factory goes, followed by the transport, and the
        // chains on which that factory was built go last.
        calls->setVoiceCallFactory(nullptr);
        factory->destroy();
        voice.pass({});
        transport.reset();
        voice.vq.advance(0.001);
        chains->destroy();
    }
    // The pilot talks with the talk key held for the given blocks of speech; the key is let go
    // for the last one.
    void talk(const std::vector<std::vector<s16>>& blocks)
    {
        voice.pass({});
        voice.sender->setTalkReleased(false);
        // All but the last block are passed with the key held: 12 blocks make 11 passes here and
        // one after the release. blocks must not be empty, because back() is taken below.
        for (size_t k = 0; k + 1 < blocks.size(); ++k)
            voice.pass({blocks[k]});
        voice.sender->setTalkReleased(true);
        voice.pass({blocks.back()});
        // The sender's reports reach the main thread.
        voice.vq.advance(0.001);
    }
    // The call server relays another member's voice: datagrams [from, to) of held, as that
    // member's.
    void relay(const std::vector<LoopbackVoiceTransport::Datagram>& held, size_t from, size_t to, u64 speaker)
    {
        for (size_t k = from; k < to; ++k) {
            // Works on a copy, so held keeps the pilot as speaker and can be relayed again. The
            // range is half open: 4 to 8 delivers four datagrams. A failed ASSERT ends this
            // method, not the test that called it.
            LoopbackVoiceTransport::Datagram d = held[k];
            d.speaker = speaker;
            ASSERT_TRUE(transport->deliver(d));
        }
        voice.vq.advance(0.001);
    }
    // The volume and pan the call's player was given for each update, in order.
    std::vector<std::pair<double, double>> volumes() const
    {
        // No player exists until a member has been heard, and the list is empty until then. Later
        // players would not be seen here.
        return voice.sound.players.empty() ? std::vector<std::pair<double, double>>{} : voice.sound.players[0]->volumes;
    }

    PoxCallManager1* calls;
    VoiceSenderFixture voice;
    RecordingVoiceRegistrar registrar;
    RecordingDucking ducking;
    std::unique_ptr<LoopbackVoiceTransport> transport;
    PoxVoiceCallFactory* chains = nullptr;
    PoxCallVoiceFactory* factory = nullptr;
};

// A conversation with a voice server talks and listens over its own voice stream; while its
// window's voice is inactive the user talks to the world again and the call's voices play at a
// quarter of their volume.
TEST_F(CallManagerTest, AVoiceConversationTalksOverItsStreamAndPlaysAtTheGainsOfItsWindowsVoiceState)
{
    // Built before start(), so the manager already has the voice factory when the conversation
    // opens.
    CallVoiceRig rig(calls);
    avatar.voice = true;
    start();
    openFor(95, 300, u"visaddr=10.1.2.3:5000");
    RecordingCommUiDisplay* w = windows.of(95);
    ASSERT_NE(w, nullptr);

    // One stream to the voice server for the group: 10.1.2.3 in the low 32 bits (first octet in
    // the low byte), port 5000 (0x1388) in network byte order in bits 32 to 47.
    ASSERT_EQ(rig.transport->streams.size(), 1u);
    // 5000 is 0x1388, which is 0x8813 with its bytes swapped; the address gives 0x0302010A below
    // it.
    EXPECT_EQ(rig.transport->streams[0]->host, 0x000088130302010Aull);
    EXPECT_EQ(rig.transport->streams[0]->group, 95u);

    // The window has voice: the user's speech goes into the call, not to the world.
    rig.talk(VoiceSpeechBlocks(12));
    // One datagram for each block, including the last one, spoken after the key was let go.
    ASSERT_EQ(rig.transport->datagrams.size(), 12u);
    for (const auto& d : rig.transport->datagrams) {
        EXPECT_EQ(d.group, 95u);
        EXPECT_EQ(d.speaker, kPilot);
    }
    EXPECT_TRUE(rig.voice.world.headers.empty());
    EXPECT_EQ(w->with("status"), (Lines{"status 300: You are speaking"}));
    // While the user spoke other sound was lowered to the call's background level (0.8 while unset).
    ASSERT_EQ(rig.ducking.handles.size(), 1u);
    EXPECT_EQ(rig.ducking.handles[0]->history, std::vector<double>{0.8});
    // Lowered once and restored once for the whole speech, not once for each block.
    EXPECT_EQ(rig.ducking.handles[0]->restores, 1);
    // Kept as raw material for the other member's voice, then cleared from the transport so that
    // later counts start at nothing.
    const std::vector<LoopbackVoiceTransport::Datagram> held(rig.transport->datagrams.begin(),
                                                             rig.transport->datagrams.end());
    rig.transport->datagrams.clear();

    // Member 301 speaks: one player, updated every second block at 0.8 x 0.5 x 1.0, pan 0.5.
    rig.relay(held, 0, 4, 301);
    ASSERT_EQ(rig.voice.sound.players.size(), 1u);
    EXPECT_EQ(rig.voice.sound.players[0]->samples.size(), 4u * VoiceBlockSamples);
    EXPECT_EQ(rig.volumes(), (std::vector<std::pair<double, double>>{{0.4, 0.5}, {0.4, 0.5}}));
    EXPECT_EQ(w->with("status 301"), (Lines{"status 301: %s is speaking"}));
    // The member's speech gets a ducking handle of its own, separate from the one used for the
    // user's speech.
    ASSERT_EQ(rig.ducking.handles.size(), 2u);
    EXPECT_EQ(rig.ducking.handles[1]->history, std::vector<double>{0.8});

    // Voice inactive: gains (0.5, 0.25); the speaker's ducking takes the background level again,
    // now 0.6; the next updates play at 0.8 x 0.5 x 0.25; the user talks to the world.
    rig.voice.env->setDoubleVariable(StringId(u"soundVolumeVoiceImBackground"), 0.6);
    w->conversation->voiceInactive();
    EXPECT_EQ(rig.ducking.handles[1]->history, (std::vector<double>{0.8, 0.6}));
    EXPECT_EQ(rig.ducking.handles[0]->history, std::vector<double>{0.8});  // the user is not speaking
    rig.relay(held, 4, 8, 301);
    EXPECT_EQ(rig.volumes(),
              (std::vector<std::pair<double, double>>{{0.4, 0.5}, {0.4, 0.5}, {0.1, 0.5}, {0.1, 0.5}}));
    rig.talk(VoiceSpeechBlocks(2));
    // Two blocks with the window's voice inactive leave no datagram and give two headers in the
    // world instead.
    EXPECT_TRUE(rig.transport->datagrams.empty());
    EXPECT_EQ(rig.voice.world.headers.size(), 2u);

    // Voice active: gains (0.5, 1.0), full volume again, and the user's speech back in the call.
    w->conversation->voiceActive();
    // The level is applied again on the change of state even though it is still 0.6, hence the
    // repeated entry.
    EXPECT_EQ(rig.ducking.handles[1]->history, (std::vector<double>{0.8, 0.6, 0.6}));
    // Blocks 8, 9 and 10 give two updates: they fall on the even blocks, here 8 and 10, at 0.8 x
    // 0.5 x 1.0 = 0.4.
    rig.relay(held, 8, 11, 301);
    EXPECT_EQ(rig.volumes(), (std::vector<std::pair<double, double>>{
                                 {0.4, 0.5}, {0.4, 0.5}, {0.1, 0.5}, {0.1, 0.5}, {0.4, 0.5}, {0.4, 0.5}}));
    rig.talk(VoiceSpeechBlocks(2));
    EXPECT_EQ(rig.transport->datagrams.size(), 2u);
    // Still the two headers from before: the speech that went into the call was not also sent to
    // the world.
    EXPECT_EQ(rig.voice.world.headers.size(), 2u);

    // The member's last packet ends the monologue; leaving the conversation ends its stream.
    rig.relay(held, 11, 12, 301);
    EXPECT_TRUE(rig.voice.sound.players[0]->finished);
    EXPECT_TRUE(rig.ducking.handles[1]->released);
    calls->callManager()->endCall(95, true);
    rig.voice.pass({});
    EXPECT_TRUE(rig.transport->streams[0]->closed);
}

TEST_F(CallManagerTest, PlacementsFollowTheScreenWidth)
{
    start();
    ASSERT_NE(registry.provider, nullptr);
    EXPECT_EQ(NarrowText(registry.provider->placementWindowName()), "Zamta_IM");
    EXPECT_EQ(registry.provider->numPlacements(), 5);
    // No screen: width 0.
    const int xs[5] = {-258, -258, -515, -772, -516};
    const int ys[5] = {29, 287, 29, 287, 287};
    for (int i = 0; i < 5; ++i) {
        OutZamtaWindowPlacement r;
        int kind = 0;
        registry.provider->placement(i, &r, &kind);
        EXPECT_EQ(r.x, xs[i]);
        EXPECT_EQ(r.y, ys[i]);
        EXPECT_EQ(r.width, 230);
        EXPECT_EQ(r.height, 225);
        EXPECT_EQ(kind, 2);
    }
    // Filled with values of its own so that a write would show. The valid indexes are 0 to 4; for
    // 5 the provider leaves both outputs as they were.
    OutZamtaWindowPlacement untouched{1, 2, 3, 4, 5};
    int kind = 9;
    registry.provider->placement(5, &untouched, &kind);
    EXPECT_EQ(untouched.x, 1);
    EXPECT_EQ(kind, 9);
    calls->setRunMode(RunModeFrozen);
    // Freezing the manager returns the id that the registry gave out when the provider was
    // registered.
    EXPECT_EQ(registry.unregistered, (std::vector<u32>{7}));
}

TEST_F(CallManagerTest, ListenersAndTheStarterHearOfChanges)
{
    start();
    RecordingNotify notify;
    const CallClientNotifyId id = calls->callManager()->addCallClientNotify(&notify);
    EXPECT_NE(id, CallClientNotifyIdNull);
    // Adding the same listener again returns its first id and makes no second entry, so "added 33"
    // is heard once below.
    EXPECT_EQ(calls->callManager()->addCallClientNotify(&notify), id);
    RecordingUser user;
    ASSERT_EQ(startCallTo(300, &user), CallStartOk);
    fromServer(NewCallMessageTypeNewConversation(33, 0, kPilot, 300, false, true, nullptr, u""));
    RecordingCommUiDisplay* w = windows.of(33);
    ASSERT_NE(w, nullptr);
    // Joining and leaving are passed to the starter; the listener hears of the call's adding and
    // removal alone.
    w->conversation->participantJoined(300);
    w->conversation->participantLeft(300);
    w->conversation->end(true);
    EXPECT_EQ(notify.events, (Lines{"added 33", "removed 33"}));
    EXPECT_EQ(user.events, (Lines{"created 33", "joined 300", "left 300", "removed"}));
    // Filtered, since the new conversation and the colour record are among the records received
    // too.
    EXPECT_EQ(receivedWith("leave"), (Lines{"leave 33 100 by 100"}));
    calls->callManager()->removeCallClientNotify(id);
    openFor(34, 301);
    // Conversation 34 opened after the listener was removed, so the count stays at the two events
    // of conversation 33.
    EXPECT_EQ(notify.events.size(), 2u);
}

}  // namespace
