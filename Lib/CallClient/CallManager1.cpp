/*
 * Keeps the pilot's open calls, turning records from the transport into windows, callbacks and log
 * lines, and the user's actions into records sent back. startCall only sends a record and parks a
 * PendingCall; the conversation is made when a NewConversation record with that initiation id
 * arrives through receiveCallMessage, handle and createConversation. conversations_ owns the open
 * calls while order_ and numOpen_ keep their order of opening, so the three must change together.
 * Records that come before the pilot is known, or above the zone call limit, wait in two queues.
 * Callbacks may re-enter the manager, so several methods look a conversation up again afterwards.
 */
#include "CallClient/CallManager1.h"

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "CallClient/PixVoiceCall.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Filter/ProfanityFilter.h"
#include "GuiMenuApi/PixOutZamtaWindowPlacement.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Naming/PixAvatarDirectory.h"
#include "Oidprop/SingleOidpropHelper.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "UiWin32/PiUiManager.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Call");

constexpr int kLogError = 3;
constexpr int kLogInfo = 5;
// One slot more than CallMaxCalls. createConversation refuses a call when all slots are taken, so
// order_ is never written past its end.
constexpr int kOrderSlots = CallMaxCalls + 1;
// Ids run from 0 to CallMaxInitiationId inclusive, hence the one added. startCall uses this count
// to know that it has tried them all.
constexpr int kInitiationIds = CallMaxInitiationId + 1;
constexpr u32 kChatColorAccess = 9;
constexpr size_t kTextUnits = 512;
constexpr const WChar* kResourceName = u"CallManager.conf";
constexpr const WChar* kChatColorProperty = u"/p_IMChatColor";

unsigned long long Ull(u64 value) { return value; }

// The texts shown by the manager, registered at start-up.
enum CallText
{
    TextMaxWindows,
    TextAvatarTrouble,
    TextAway,
    TextBuddiesOnly,
    TextOffline,
    TextOfflineMail,
    TextOfflineMailButton,
    TextNoResponse,
    TextDeclined,
    TextTooManyCalls,
    TextUnableToEstablish,
    TextNotAccepting,
    TextCount,
};

_dataDrivenSprintfHandle* const* CallTexts()
{
    // The entries stand in the order of CallText, whose values index this array. A text added to
    // only one of the two would make later messages show the wrong words.
    static _dataDrivenSprintfHandle* const texts[TextCount] = {
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, you have the maximum number of IM windows open. You "
                                        u"will need to close one of these windows to send or receive another IM.",
                                        u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, we are having trouble locating your avatar, so the IM "
                                        u"system is temporarily unavailable.",
                                        u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Sorry, that person is away for the moment.  Please try again later.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, that person is only accepting calls from buddies.",
                                        u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, that person is offline.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: To reach that person while offline, send a RizurIzev.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Send RizurIzev.", u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Sorry, that person is not answering.  Please try again later.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, that person has declined your call invitation.", u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Sorry, that person has the maximum number of IM windows open.", u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Sorry, we were unable to contact that person.  The avatar may be in the process of "
            u"logging in or out.  Please try again later.",
            u""),
        RegisterDataDrivenSprintfHandle(
            u"System Message: Sorry, that person is not accepting calls.  Please try again later.", u""),
    };
    return texts;
}

// Calls CallTexts during start-up, so that the handles are registered then and not at the first
// message shown.
[[maybe_unused]] const bool sTextsRegistered = CallTexts() != nullptr;

std::u16string FormatCallText(CallText text)
{
    // The buffer starts zeroed and reads as an empty text if nothing is written to it. The empty
    // query stands for no parameters, as none of these texts has one.
    WChar out[kTextUnits] = {};
    const PoxHttpQuery none;
    DataDrivenSnprintfU(out, kTextUnits, CallTexts()[text], none);
    return out;
}

const StringId& ChatColorProperty()
{
    static const StringId name(kChatColorProperty);
    return name;
}

u32 ColorOfText(const StringId& value)
{
    // Reads a decimal number, so "16711680" gives 0xFF0000. Null, empty, a character that is no
    // digit or a value above 0xFFFFFFFF give 0, which therefore also stands for no colour.
    if (value.isNull())
        return 0;
    u64 color = 0;
    for (const WChar* p = value.chars(); *p != 0; ++p) {
        if (*p < u'0' || *p > u'9')
            return 0;
        color = color * 10 + static_cast<u64>(*p - u'0');
        // Checking after each digit keeps the u64 from overflowing: the value before a step is at
        // most 4294967295, and ten times that plus 9 still fits.
        if (color > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<u32>(color);
}

// Holds a watched object and forgets it when the object's domain dies.
class WatchedFace final : public FidTerminationWatch::Context
{
public:
    WatchedFace() { watch_.setContext(this); }
    // Ends the watch, so that no termination is reported to a destroyed object.
    ~WatchedFace() { watch_.watch(nullptr); }
    WatchedFace(const WatchedFace&) = delete;
    WatchedFace& operator=(const WatchedFace&) = delete;

    void set(void* face)
    {
        face_ = face;
        watch_.watch(face);
    }
    // Null once the object's domain has died. Callers should fetch it anew for each use and not
    // keep the pointer across calls.
    void* get() const { return face_; }
    void onWatchedFidTerminated() override
    {
        face_ = nullptr;
        watch_.watch(nullptr);
    }

private:
    FidTerminationWatch watch_;
    void* face_ = nullptr;
};

// A call that startCall has sent and whose NewConversation record has not come back yet. It
// carries what that record does not bring: the further invitees, the display name and the user to
// call back.
struct PendingCall
{
    u8 initiationId = 0;
    u64 firstInvitee = 0;
    // The first invitee travels in the NewConversation record itself. These others can only be
    // invited once the group id is known, which createConversation does.
    std::vector<u64> furtherInvitees;
    StringId inviteFactDetails;
    StringId displayName;
    WatchedFace user;
};

// The fields of a NewConversation record that waits.
struct WaitingConversation
{
    u64 groupId = 0;
    u8 initiationId = 0;
    u64 ownerDoid = 0;
    u64 participatingDoid = 0;
    bool onlyCreatorCanSpeak = false;
    bool allowParticipantsToLeave = false;
    // A copy of the text, because the message it came from is deleted when receiveCallMessage
    // returns.
    std::u16string callProps;
    // Tells a record without properties from one with an empty text: setCallProperties gets null
    // for the first and "" for the second.
    bool hasCallProps = false;
};

class CallManager1;

// One open call, owned by the manager's conversations_. It ties together the window, the user who
// started the call, the voice source and the participants' colour helpers, and passes the window's
// requests on to the manager under its group id.
class Conversation final : public PixCommUiConversation, public PixAvatarDirectoryUser, public PixVoiceStatus
{
public:
    Conversation(CallManager1* manager, u64 groupId) : manager_(manager), groupId_(groupId) {}
    ~Conversation() { close(); }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // PixCommUiConversation
    void userEnteredText(const WChar* text) override;
    u32 chatColor(u64 doid) override;
    void invitePerson(u64 doid, StringId& inviteFactDetails) override;
    void removePerson(u64 doid) override;
    void end(bool leave) override;
    void participantJoined(u64 doid) override;
    void participantLeft(u64 doid) override;
    void voiceActive() override;
    void voiceInactive() override;

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest*, const WChar* name, u64) override;

    // PixVoiceStatus
    void talkSwitchChanged(bool) override {}
    void userStartedSpeaking() override;
    void userStoppedSpeaking() override {}
    void speakerStarted(u64 doid) override;
    void speakerStopped(u64) override {}

    PixCallUser* user() const { return static_cast<PixCallUser*>(user_.get()); }
    void setUser(PixCallUser* user) { user_.set(user); }
    // Null when the call has no window, which happens when no display maker is set or it gave
    // none. Callers check it for that reason.
    PixCommUiChatDisplay* display() const { return window_ != nullptr ? window_->chatDisplay() : nullptr; }
    void close();
    void releaseParticipants();
    void setCallProperties(const WChar* text);
    void startVoice();

    CallManager1* manager_;
    u64 groupId_;
    u64 ownerDoid_ = 0;
    u64 firstInvitee_ = 0;
    bool onlyCreatorCanSpeak_ = false;
    bool allowParticipantsToLeave_ = false;
    bool hasConversationName_ = false;
    bool isZoneCall_ = false;
    // Set by startVoice even if no voice address is known yet, so that setCallProperties can start
    // the voice when the address arrives later.
    bool voiceRequested_ = false;
    PoxCommUiDisplay* window_ = nullptr;
    PoxHttpQuery callProps_;
    StringId displayName_;
    PixVoiceSource* voice_ = nullptr;
    PixRequest* nameRequest_ = nullptr;
    // One helper for each participant who has joined, watching that doid's chat colour. The
    // helpers belong to this map and must be freed with deleteMe before an entry is erased.
    std::map<u64, SingleOidpropHelper*> participants_;

private:
    WatchedFace user_;
};

// A registered listener. The node's address serves as its CallClientNotifyId, and the node is
// removed when the listener's domain dies, so notify is never kept beyond that.
struct ListenerNode final : public FidTerminationWatch::Context
{
    ListenerNode(CallManager1* m, PixCallClientNotify* n) : manager(m), notify(n)
    {
        watch.setContext(this);
        watch.watch(n);
    }
    ~ListenerNode() { watch.watch(nullptr); }
    void onWatchedFidTerminated() override;

    CallManager1* manager;
    PixCallClientNotify* notify;
    FidTerminationWatch watch;
};

class CallManager1 final : public PoxCallManager1,
                           public PixCallManager,
                           public PixCallMessageSink,
                           public PixCallMessageTransportManagerNotify,
                           public PixOutZamtaWindowPlacementProvider,
                           public PixAvCustResource1User,
                           public PixDoidDiraMapRequester
{
public:
    CallManager1() = default;
    ~CallManager1() override { clearAll(); }
    CallManager1(const CallManager1&) = delete;
    CallManager1& operator=(const CallManager1&) = delete;

    // PoxCallManager1
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setAvatarDirectory(PixAvatarDirectory* directory) override { directory_ = directory; }
    void setCallMessageTransmitter(PixCallMessageSink* transmitter) override { transmitter_ = transmitter; }
    void setPlacementRegistry(PixOutZamtaWindowPlacementRegistry* registry) override { registry_ = registry; }
    void setScreen(PiUiManager* screen) override { screen_ = screen; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setVoiceCallFactory(PixVoiceCallFactory* factory) override { voiceFactory_ = factory; }
    void setPilotDoid(u64 doid) override;
    void setProfanityFilter(PixProfanityFilter* filter) override { filter_ = filter; }
    void endAllCalls(bool keep) override;
    PixCallManager* callManager() override { return this; }
    PixCallMessageSink* callMessageReceiver() override { return this; }
    PixCallMessageTransportManagerNotify* connectionListener() override { return this; }
    void advanceZoneCallQueue() override;
    int numZoneCalls() override;
    int reservedOperation(int, int) override { return 0; }
    void setDisplayMaker(CommUiDisplayMaker maker) override { maker_ = maker; }

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // PixCallManager
    bool newUserCallAllowed() override;
    int startCall(u32 numInvitees, u64* invitees, StringId& inviteFactDetails, bool onlyCreatorCanSpeak,
                  bool allowParticipantsToLeave, PixCallUser* user, const WChar* displayName) override;
    u32 numNonZoneCalls() override;
    void addPersonToCall(u64 groupId, u64 doid, StringId& inviteFactDetails) override;
    void removePersonFromCall(u64 groupId, u64 doid) override;
    bool onUserEnteredMessage(u64 groupId, const WChar* text) override;
    void systemMessage(u64 groupId, const WChar* text) override;
    void endCall(u64 groupId, bool leave) override;
    const WChar* callDescription(u64 groupId) override;
    u64 callOwner(u64 groupId) override;
    u64 nthCallIdentifier(u32 n) override;
    CallClientNotifyId addCallClientNotify(PixCallClientNotify* notify) override;
    void removeCallClientNotify(CallClientNotifyId id) override;
    void setPilotChatColor(u32 color) override;
    void setDisplayCallIndicator(bool show) override;
    bool displayCallIndicator() override;
    void setAutoAcceptPref(int pref) override;
    int autoAcceptPref() override;
    void setProfanityFilterPref(bool on) override;
    bool profanityFilterPref() override;

    // PixCallMessageSink (the receiver face)
    bool receiveCallMessage(CallMessage* message) override;
    // startOperating announces this receiver through the stored face, so it must be set before
    // that to have an effect.
    void setCallMessageSinkReadyNotify(PixCallMessageSinkReadyNotify* notify) override { registrar_ = notify; }

    // PixCallMessageTransportManagerNotify
    void notifyCallMessageTransportManagerConnectionActivated() override {}
    void notifyCallMessageTransportManagerConnectionSuspended() override
    {
        FidInnerScope scope(this);
        endAllCalls(false);
    }

    // PixOutZamtaWindowPlacementProvider
    const WChar* placementWindowName() override { return CallManagerWindowName; }
    int numPlacements() override { return CallManagerNumPlacements; }
    void placement(int index, OutZamtaWindowPlacement* rect, int* kind) override;

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) override;

    // PixDoidDiraMapRequester
    void onDoidInterface(u64 doid, void* face) override;

    // Used by the conversations.
    u64 pilot() const { return pilot_; }
    PixEnvironment* environment() const { return environment_; }
    PixVoiceCallFactory* voiceFactory() const { return voiceFactory_; }
    void showLine(Conversation* c, const WChar* text, u64 author);
    void removeConversation(u64 groupId, bool leave);
    void removeListener(ListenerNode* node);

private:
    // Takes over the message and deletes it, whether or not it was delivered.
    bool send(CallMessage* message);
    void sendLocalSysMesg(CallText text);
    bool privilegeCheck();
    PiWobAvatar* avatar() const { return static_cast<PiWobAvatar*>(avatar_.get()); }
    Conversation* find(u64 groupId);
    void handle(CallMessage* m);
    void createConversation(const WaitingConversation& w);
    void openWindow(Conversation* c);
    void inviteRejected(u64 groupId, u64 doid, u8 code);
    void sendPilotChatColorToCall(u64 groupId);
    void refreshInworldStatus();
    void setCallCount(int count, bool save);
    void writePreference(const WChar* key, s64 value);
    void releaseResource();
    void notifyListeners(u64 groupId, bool added);
    void restartSave();
    void closeAll(bool sendLeave);
    void clearAll();
    void releasePilotHelper();

    PixEnvironment* environment_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    PixCallMessageSink* transmitter_ = nullptr;
    PixOutZamtaWindowPlacementRegistry* registry_ = nullptr;
    PiUiManager* screen_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixVoiceCallFactory* voiceFactory_ = nullptr;
    PixProfanityFilter* filter_ = nullptr;
    PixCallMessageSinkReadyNotify* registrar_ = nullptr;
    CommUiDisplayMaker maker_ = nullptr;

    PoxAvPrivClientAssistant1* assistant_ = nullptr;
    PixAvCustManager* resources_ = nullptr;
    u32 placementId_ = 0;
    bool placementsRegistered_ = false;
    OutZamtaWindowPlacement placements_[CallManagerNumPlacements];

    u64 pilot_ = 0;
    PixRequest* avatarRequest_ = nullptr;
    WatchedFace avatar_;

    std::map<u8, std::unique_ptr<PendingCall>> pending_;
    u8 nextInitiationId_ = 0;
    std::map<u64, std::unique_ptr<Conversation>> conversations_;
    // The first numOpen_ entries are the group ids of the open calls, oldest first, and 0 marks a
    // free slot. Removing a call moves the later ones up, so there are no gaps.
    u64 order_[kOrderSlots] = {};
    int numOpen_ = 0;
    // Records that arrived while pilot_ was 0; setPilotDoid opens them.
    std::vector<WaitingConversation> waitingForPilot_;
    // Zone calls that came while the allowed number was open; advanceZoneCallQueue opens them one
    // at a time, first come first.
    std::vector<WaitingConversation> waitingZoneCalls_;
    std::vector<std::unique_ptr<ListenerNode>> listeners_;

    int callCount_ = 0;
    bool showCallIndicator_ = false;
    bool profanityFilterPref_ = true;
    int autoAcceptPref_ = CallAutoAcceptBuddies;
    PixAvCustResource1* resource_ = nullptr;
    // The save now running, or null. Reports from other saves are recognised by comparing with it.
    PixRequest* save_ = nullptr;

    u32 pilotColor_ = 0;
    SingleOidpropHelper* pilotColorHelper_ = nullptr;
};

// --- Conversation ------------------------------------------------------------------------------

void Conversation::userEnteredText(const WChar* text)
{
    FidInnerScope scope(manager_);
    // The line is shown only if the message could be sent. handle() skips messages whose author is
    // the pilot, so this is the one place where the user's own line appears.
    if (manager_->onUserEnteredMessage(groupId_, text))
        manager_->showLine(this, text, manager_->pilot());
}

u32 Conversation::chatColor(u64 doid)
{
    FidInnerScope scope(manager_);
    auto it = participants_.find(doid);
    if (it == participants_.end() || it->second == nullptr)
        return 0;
    // 0 comes back for a doid that has not joined as well as for one whose property holds no valid
    // colour.
    return ColorOfText(it->second->getValue());
}

void Conversation::invitePerson(u64 doid, StringId& inviteFactDetails)
{
    manager_->addPersonToCall(groupId_, doid, inviteFactDetails);
}

void Conversation::removePerson(u64 doid) { manager_->removePersonFromCall(groupId_, doid); }

void Conversation::end(bool leave) { manager_->endCall(groupId_, leave); }

void Conversation::participantJoined(u64 doid)
{
    FidInnerScope scope(manager_);
    // A second report of the same doid keeps the existing helper, which would otherwise be lost
    // without deleteMe. The user is told each time.
    if (participants_.find(doid) == participants_.end()) {
        SingleOidpropHelper* helper = NewSingleOidpropHelper();
        helper->setEnvironment(manager_->environment());
        helper->watch(doid, ChatColorProperty(), doid == manager_->pilot());
        participants_[doid] = helper;
    }
    if (PixCallUser* u = user())
        FidGuardedCall(u, [&] { u->participantAdded(doid); });
}

void Conversation::participantLeft(u64 doid)
{
    FidInnerScope scope(manager_);
    auto it = participants_.find(doid);
    if (it != participants_.end()) {
        if (it->second != nullptr)
            it->second->deleteMe();
        participants_.erase(it);
    }
    if (PixCallUser* u = user())
        FidGuardedCall(u, [&] { u->participantRemoved(doid); });
}

void Conversation::voiceActive()
{
    FidInnerScope scope(manager_);
    // No voice source may exist yet when the switch is turned on. Nothing is lost then, as
    // startVoice asks the display's voiceEnabled() when it makes one.
    if (voice_ == nullptr)
        return;
    voice_->setGains(0.5, 1.0);
    voice_->start();
}

void Conversation::voiceInactive()
{
    FidInnerScope scope(manager_);
    if (voice_ == nullptr)
        return;
    voice_->setGains(0.5, 0.25);
    voice_->stop();
}

void Conversation::nameAndDoidResponse(PixRequest*, const WChar* name, u64)
{
    FidInnerScope scope(manager_);
    // The request is finished, so the pointer is dropped before anything else and close() does not
    // cancel it. openWindow also calls this method directly, with a null request, to show a given
    // display name.
    nameRequest_ = nullptr;
    // A conversation name from the call properties takes precedence over the name of the other
    // person.
    if (hasConversationName_ || name == nullptr || name[0] == 0)
        return;
    // Holds 31 units and the final null. The name "Ann" gives the title "Ann IM".
    WChar title[32] = {};
    SnprintfU(title, 32, u"%s IM", name);
    if (PixCommUiChatDisplay* d = display())
        d->setTitle(title);
}

void Conversation::userStartedSpeaking()
{
    FidInnerScope scope(manager_);
    if (PixCommUiChatDisplay* d = display())
        d->statusLine(u"You are speaking", ownerDoid_);
}

void Conversation::speakerStarted(u64 doid)
{
    FidInnerScope scope(manager_);
    // The text is passed on with its %s unfilled, next to the doid of the speaker; no name is
    // looked up here.
    if (PixCommUiChatDisplay* d = display())
        d->statusLine(u"%s is speaking", doid);
}

void Conversation::releaseParticipants()
{
    for (auto& entry : participants_)
        if (entry.second != nullptr)
            entry.second->deleteMe();
    participants_.clear();
}

void Conversation::close()
{
    // A name that arrived later would be delivered to a conversation that is gone, so the request
    // is cancelled first. Each pointer is cleared once released, which lets close() run twice:
    // removeConversation calls it and then the destructor does again.
    if (nameRequest_ != nullptr) {
        nameRequest_->cancelRequest();
        nameRequest_ = nullptr;
    }
    if (window_ != nullptr) {
        // The window is detached before it is deleted, so that it holds no pointer to this
        // conversation while it goes away.
        window_->setConversation(nullptr);
        window_->deleteMe();
        window_ = nullptr;
    }
    if (voice_ != nullptr) {
        voice_->release();
        voice_ = nullptr;
    }
    releaseParticipants();
    user_.set(nullptr);
    groupId_ = 0;
    ownerDoid_ = 0;
    firstInvitee_ = 0;
}

void Conversation::setCallProperties(const WChar* text)
{
    // With null the stored properties stay as they are, but the flags below are still worked out
    // from them and the window is still told.
    if (text != nullptr) {
        callProps_.setQueryString(text);
        // The new properties may bring the voice address, so a voice asked for earlier is started
        // now, replacing a source that already exists.
        if (voiceRequested_)
            startVoice();
    }
    u64 zone = 0;
    // The property must be present and not 0: "isZoneCall=1" makes a zone call, "isZoneCall=0"
    // does not. numZoneCalls and numNonZoneCalls count by this flag.
    isZoneCall_ = callProps_.numericValue(u"isZoneCall", &zone) && zone != 0;
    hasConversationName_ = callProps_.value(u"conversationName") != nullptr;
    if (window_ != nullptr)
        window_->setCallProperties(text);
}

void Conversation::startVoice()
{
    // Noted before the address is looked at, so that a request made too early is taken up again by
    // setCallProperties.
    voiceRequested_ = true;
    const WChar* address = callProps_.value(u"visaddr");
    if (address == nullptr)
        return;
    ZLOG(sLog, kLogInfo, u"startVoiceCall( vis = %s )", address);
    const HostAddr host = ParseHostAddr(address);
    if (host == 0 || manager_->voiceFactory() == nullptr)
        return;
    // The old source is released first, so that a call has at most one.
    if (voice_ != nullptr) {
        voice_->release();
        voice_ = nullptr;
    }
    voice_ = manager_->voiceFactory()->newVoiceSource(host, groupId_, this);
    PixCommUiChatDisplay* d = display();
    // The source is started at once only if the display has voice turned on; otherwise it stays
    // ready until voiceActive starts it.
    if (voice_ != nullptr && d != nullptr && d->voiceEnabled()) {
        ZLOG(sLog, kLogInfo, u"startVoiceCall activating voice_source 0x%x",
             static_cast<u32>(reinterpret_cast<uintptr_t>(voice_)));
        voice_->start();
    }
}

// Removing the listener destroys this very node, so nothing may touch its members after the call.
void ListenerNode::onWatchedFidTerminated() { manager->removeListener(this); }

// --- CallManager1: configuration and life cycle ------------------------------------------------

void CallManager1::startOperating()
{
    FidInnerScope scope(this);
    // The environment, registry, screen and registrar are read here, so they must be set before
    // this runs. Without an environment the assistant stays null, and privilegeCheck then refuses
    // without a notice.
    assistant_ = environment_ != nullptr
                     ? static_cast<PoxAvPrivClientAssistant1*>(environment_->variable(AvPrivClientAssistantEnvName))
                     : nullptr;
    if (registry_ != nullptr) {
        const int w = screen_ != nullptr ? screen_->screenWidth() : 0;
        // The windows are placed from the right edge of the screen. At a width of 1024 the left
        // edges are 766, 766, 509, 252 and 508. Without a screen the width counts as 0 and the
        // positions turn negative.
        const int xs[CallManagerNumPlacements] = {w - 258, w - 258, w - 515, w - 772, w - 516};
        const int ys[CallManagerNumPlacements] = {29, 287, 29, 287, 287};
        for (int i = 0; i < CallManagerNumPlacements; ++i)
            placements_[i] = {xs[i], ys[i], CommUiDisplayDefaultWidth, CommUiDisplayDefaultHeightSmall, 0};
        placementId_ = registry_->registerPlacementProvider(this);
        placementsRegistered_ = true;
    }
    if (registrar_ != nullptr)
        registrar_->onCallMessageSinkReady(this);
    // setPilotDoid takes the preferences resource from here, so a pilot set before this line has
    // run gets none and keeps the default preferences.
    resources_ = environment_ != nullptr ? GetAvCustManager(environment_) : nullptr;
}

void CallManager1::stopOperating()
{
    FidInnerScope scope(this);
    if (avatarRequest_ != nullptr) {
        avatarRequest_->cancelRequest();
        avatarRequest_ = nullptr;
    }
    // The listeners are dropped before the calls are ended, so they hear no onCallRemoved from
    // this shutdown.
    listeners_.clear();
    if (placementsRegistered_ && registry_ != nullptr)
        registry_->unregisterPlacementProvider(placementId_);
    placementsRegistered_ = false;
    // Still sends a leave message for each open call, so the transmitter has to be usable until
    // this returns.
    endAllCalls(false);
}

void CallManager1::clearConfiguredState()
{
    FidInnerScope scope(this);
    // Runs first, while the environment and the other faces that windows and helpers were given
    // are still set.
    clearAll();
    environment_ = nullptr;
    directory_ = nullptr;
    transmitter_ = nullptr;
    registry_ = nullptr;
    screen_ = nullptr;
    sender_ = nullptr;
    voiceFactory_ = nullptr;
    filter_ = nullptr;
    registrar_ = nullptr;
    assistant_ = nullptr;
    resources_ = nullptr;
    // With no pilot, NewConversation records that arrive from now on wait in waitingForPilot_.
    pilot_ = 0;
    callCount_ = 0;
    showCallIndicator_ = false;
    autoAcceptPref_ = CallAutoAcceptBuddies;
    profanityFilterPref_ = true;
    nextInitiationId_ = 0;
}

void CallManager1::clearAll()
{
    // Drops all calls and queues without sending leave messages and without telling listeners,
    // unlike endAllCalls. The destructor uses it too.
    if (avatarRequest_ != nullptr) {
        avatarRequest_->cancelRequest();
        avatarRequest_ = nullptr;
    }
    avatar_.set(nullptr);
    listeners_.clear();
    // Destroying the conversations closes their windows, voice sources and helpers. order_ and
    // numOpen_ are reset right after, to match the empty map.
    conversations_.clear();
    std::fill(std::begin(order_), std::end(order_), 0);
    numOpen_ = 0;
    pending_.clear();
    waitingForPilot_.clear();
    waitingZoneCalls_.clear();
    releaseResource();
    releasePilotHelper();
}

void CallManager1::releasePilotHelper()
{
    if (pilotColorHelper_ != nullptr)
        pilotColorHelper_->deleteMe();
    pilotColorHelper_ = nullptr;
    pilotColor_ = 0;
}

void CallManager1::releaseResource()
{
    // A running save is given up before its resource goes. The resource is then detached from the
    // manager, so that it reports nothing more while it is frozen and deleted.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = nullptr;
    if (resource_ != nullptr) {
        resource_->setAvCustResourceUser(nullptr);
        resource_->setRunMode(RunModeFrozen);
        resource_->deleteMe();
    }
    resource_ = nullptr;
}

void CallManager1::setPilotDoid(u64 doid)
{
    FidInnerScope scope(this);
    // Setting the same pilot again changes nothing; otherwise a repeated call would close all open
    // calls.
    if (doid == pilot_)
        return;
    releaseResource();
    pilot_ = doid;
    if (avatarRequest_ != nullptr) {
        avatarRequest_->cancelRequest();
        avatarRequest_ = nullptr;
    }
    avatar_.set(nullptr);
    // Runs after pilot_ has changed, because it keeps the waiting records that name the new pilot.
    // With records for 7 and 8 waiting and 7 as the new pilot, the one for 8 is dropped.
    endAllCalls(true);
    if (doid != 0) {
        PixDoidDiraMap* map = environment_ != nullptr
                                  ? static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName))
                                  : nullptr;
        if (map != nullptr) {
            static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)));
            avatarRequest_ = map->interfaceOf(doid, name, this);
            if (avatarRequest_ != nullptr)
                avatarRequest_->startRequest();
        }
        PixAvCustInterfaces* faces = resources_ != nullptr ? resources_->avCustInterfaces() : nullptr;
        resource_ = faces != nullptr ? faces->newAvCustResource() : nullptr;
        if (resource_ != nullptr) {
            resource_->setResourceName(kResourceName);
            // The user is set before the resource starts operating, so that its ready report finds
            // the manager.
            resource_->setAvCustResourceUser(this);
            resource_->setRunMode(RunModeOperating);
        }
        std::vector<WaitingConversation> waiting;
        // The queue is emptied into a local first, as createConversation runs callbacks that may
        // change waitingForPilot_ during the loop.
        waiting.swap(waitingForPilot_);
        for (const WaitingConversation& w : waiting)
            createConversation(w);
    }
    releasePilotHelper();
    if (doid != 0) {
        // The new helper watches the chat colour of the new pilot. setPilotChatColor writes
        // through it.
        pilotColorHelper_ = NewSingleOidpropHelper();
        pilotColorHelper_->setEnvironment(environment_);
        pilotColorHelper_->watch(doid, ChatColorProperty(), true);
        pilotColorHelper_->setFlags(kChatColorAccess);
    }
}

void CallManager1::onDoidInterface(u64 doid, void* face)
{
    FidInnerScope scope(this);
    // An answer for an earlier pilot is ignored, so avatar_ never holds the avatar of another doid
    // than the current one.
    if (doid != pilot_)
        return;
    avatar_.set(face);
}

// --- Sending -----------------------------------------------------------------------------------

bool CallManager1::send(CallMessage* message)
{
    // False without a transmitter, for a null message or when the transmitter refuses. The message
    // is deleted in each case, so callers pass a fresh one and do not touch it again.
    const bool sent = transmitter_ != nullptr && message != nullptr && transmitter_->receiveCallMessage(message);
    delete message;
    return sent;
}

void CallManager1::sendLocalSysMesg(CallText text)
{
    if (sender_ == nullptr)
        return;
    const std::u16string formatted = FormatCallText(text);
    sender_->sendSysMesg(0, 0, formatted.c_str());
}

bool CallManager1::privilegeCheck()
{
    PiWobAvatar* a = avatar();
    // The avatar is known only after onDoidInterface has answered, so until then no call can be
    // started and nobody invited; the user gets a message about it.
    if (a == nullptr) {
        sendLocalSysMesg(TextAvatarTrouble);
        return false;
    }
    AvPrivBits bits;
    FidGuardedCall(a, [&] { a->privileges(bits.words); });
    if (bits.has(AvPrivIdCanCall))
        return true;
    // The avatar tells no end of the suspension: it is shown as indefinite.
    if (assistant_ != nullptr)
        assistant_->avPrivDenied(AvPrivIdCanCall, 0.0, 0);
    return false;
}

// --- PixCallManager ----------------------------------------------------------------------------

bool CallManager1::newUserCallAllowed()
{
    FidInnerScope scope(this);
    // Counts open calls only. Calls still waiting in pending_ are left out, which is why
    // createConversation checks the limit again when the record arrives.
    return numNonZoneCalls() < static_cast<u32>(CallMaxNonZoneCalls);
}

u32 CallManager1::numNonZoneCalls()
{
    FidInnerScope scope(this);
    u32 n = 0;
    for (const auto& entry : conversations_)
        if (!entry.second->isZoneCall_)
            ++n;
    return n;
}

int CallManager1::numZoneCalls()
{
    FidInnerScope scope(this);
    int n = 0;
    for (const auto& entry : conversations_)
        if (entry.second->isZoneCall_)
            ++n;
    return n;
}

// Only asks for a call: CallStartOk means that the record was sent, not that the call is open. The
// user hears of the open call through callCreated, once createConversation has matched the
// returned initiation id.
int CallManager1::startCall(u32 numInvitees, u64* invitees, StringId& inviteFactDetails, bool onlyCreatorCanSpeak,
                            bool allowParticipantsToLeave, PixCallUser* user, const WChar* displayName)
{
    FidInnerScope scope(this);
    if (!newUserCallAllowed()) {
        sendLocalSysMesg(TextMaxWindows);
        ZLOG(sLog, kLogError, u"CallManager1::startCall - OutOfResource\n");
        return CallStartOutOfResource;
    }
    // The check concerns the pilot and not the invitee, so the first refusal ends the start before
    // an initiation id is chosen or anything is sent.
    for (u32 i = 0; i < numInvitees; ++i) {
        if (!privilegeCheck()) {
            ZLOG(sLog, kLogError, u"CallManager1::startCall - No Privileges\n");
            return CallStartRefused;
        }
    }
    int probes = 0;
    // Looks for an id that no pending call uses, wrapping from CallMaxInitiationId to 0. With the
    // counter at 0 and the ids 0 and 1 pending, it steps to 1 and then to 2, which is taken. After
    // a full round without a free id the call is refused.
    while (pending_.count(nextInitiationId_) != 0) {
        nextInitiationId_ = nextInitiationId_ >= CallMaxInitiationId ? 0 : static_cast<u8>(nextInitiationId_ + 1);
        if (++probes >= kInitiationIds) {
            ZLOG(sLog, kLogError, u"CallManager1::startCall - Too much pending calls\n");
            return CallStartRefused;
        }
    }
    const u8 id = nextInitiationId_;
    const u64 first = numInvitees > 0 && invitees != nullptr ? invitees[0] : 0;
    // The group id is 0 because it is not known yet; the initiation id stands in for it. If
    // sending fails, nothing has been added to pending_ and the id stays free.
    if (!send(NewCallMessageTypeNewConversation(0, id, pilot_, first, onlyCreatorCanSpeak, allowParticipantsToLeave,
                                                nullptr, inviteFactDetails.chars()))) {
        ZLOG(sLog, kLogError, u"tag=8dee93ee CallManager1::startNewCall failed.\n");
        return CallStartRefused;
    }
    auto call = std::make_unique<PendingCall>();
    call->initiationId = id;
    call->user.set(user);
    call->firstInvitee = first;
    // Of the invitees 5, 6 and 7, the 5 has gone out in the record above, and 6 and 7 are kept to
    // be invited when the call is open.
    if (numInvitees > 1 && invitees != nullptr)
        call->furtherInvitees.assign(invitees + 1, invitees + numInvitees);
    call->displayName = displayName != nullptr ? StringId(displayName) : StringId();
    call->inviteFactDetails = inviteFactDetails;
    pending_[id] = std::move(call);
    ZLOG(sLog, kLogInfo, u"CallManager1::startCall - success\n");
    return CallStartOk;
}

void CallManager1::addPersonToCall(u64 groupId, u64 doid, StringId& inviteFactDetails)
{
    FidInnerScope scope(this);
    // Needs an open call. The window is not told here: handle() tells it when an Invite record
    // arrives.
    if (find(groupId) == nullptr || !privilegeCheck())
        return;
    if (!send(NewCallMessageTypeInvite(groupId, doid, pilot_, inviteFactDetails.chars())))
        ZLOG(sLog, kLogError, u"tag=3a2e9774 CallManager1::addPersonToCall - delivery failed.\n");
}

void CallManager1::removePersonFromCall(u64 groupId, u64 doid)
{
    FidInnerScope scope(this);
    if (find(groupId) == nullptr)
        return;
    // Names the removed person as the one who leaves and the pilot as the one who asks for it.
    // When the pilot leaves, both are the pilot.
    if (!send(NewCallMessageTypeLeaveConversation(groupId, doid, pilot_)))
        ZLOG(sLog, kLogError, u"tag=f0c9e67d CallManager1::removePersonFromCall - delivery failed.\n");
}

bool CallManager1::onUserEnteredMessage(u64 groupId, const WChar* text)
{
    FidInnerScope scope(this);
    if (send(NewCallMessageTypeMessage(groupId, pilot_, text, true)))
        return true;
    ZLOG(sLog, kLogError, u"tag=5737994f CallManager1::onUserEnteredMessage - delivery failed.\n");
    return false;
}

void CallManager1::systemMessage(u64 groupId, const WChar* text)
{
    FidInnerScope scope(this);
    Conversation* c = find(groupId);
    // Goes straight to this user's display. It is neither sent to the other participants nor
    // passed through the profanity filter.
    if (c != nullptr && c->display() != nullptr)
        c->display()->messageLine(text, CommUiSystemDoid);
}

void CallManager1::endCall(u64 groupId, bool leave)
{
    FidInnerScope scope(this);
    removeConversation(groupId, leave);
}

const WChar* CallManager1::callDescription(u64 groupId)
{
    FidInnerScope scope(this);
    Conversation* c = find(groupId);
    // An unknown group and a call without a window both read as ended, so the result is never null
    // on this path.
    if (c == nullptr || c->display() == nullptr)
        return u"Ended IM";
    return c->display()->title();
}

u64 CallManager1::callOwner(u64 groupId)
{
    FidInnerScope scope(this);
    Conversation* c = find(groupId);
    return c != nullptr ? c->ownerDoid_ : 0;
}

u64 CallManager1::nthCallIdentifier(u32 n)
{
    FidInnerScope scope(this);
    // Counts from 0 in the order of opening. With the calls 40 and 50 open, n = 0 gives 40, 1
    // gives 50 and 2 gives 0, so callers can go on until they meet 0.
    return n < static_cast<u32>(kOrderSlots) ? order_[n] : 0;
}

CallClientNotifyId CallManager1::addCallClientNotify(PixCallClientNotify* notify)
{
    FidInnerScope scope(this);
    if (notify == nullptr)
        return CallClientNotifyIdNull;
    ListenerNode* node = nullptr;
    // A listener already registered keeps its node and gets the same id again, so it is not
    // notified twice for one event.
    for (auto& l : listeners_)
        if (l->notify == notify)
            node = l.get();
    if (node == nullptr) {
        listeners_.push_back(std::make_unique<ListenerNode>(this, notify));
        node = listeners_.back().get();
    }
    // Reports the calls already open, oldest first, so that a listener added late starts from the
    // full set. This also happens when the listener was registered before.
    for (int i = 0; i < numOpen_; ++i) {
        const u64 groupId = order_[i];
        FidGuardedCall(notify, [&] { notify->onCallAdded(groupId); });
    }
    return reinterpret_cast<CallClientNotifyId>(node);
}

void CallManager1::removeCallClientNotify(CallClientNotifyId id)
{
    FidInnerScope scope(this);
    removeListener(reinterpret_cast<ListenerNode*>(id));
}

void CallManager1::removeListener(ListenerNode* node)
{
    // The node pointer is only compared and never followed, so an id whose listener has already
    // been dropped with its domain does no harm by itself. Null matches nothing.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [node](const std::unique_ptr<ListenerNode>& l) { return l.get() == node; }),
                     listeners_.end());
}

void CallManager1::notifyListeners(u64 groupId, bool added)
{
    // The listeners are copied first, because a callback may add or remove listeners and so change
    // listeners_ during the loop.
    std::vector<PixCallClientNotify*> notifies;
    for (auto& l : listeners_)
        notifies.push_back(l->notify);
    for (PixCallClientNotify* n : notifies)
        FidGuardedCall(n, [&] { added ? n->onCallAdded(groupId) : n->onCallRemoved(groupId); });
}

void CallManager1::setPilotChatColor(u32 color)
{
    FidInnerScope scope(this);
    ZLOG(sLog, kLogInfo, u"CallManager1[%llu]::setPilotChatColor( %llu, %x )\n", Ull(pilot_), Ull(pilot_), color);
    pilotColor_ = color;
    if (pilotColorHelper_ != nullptr) {
        // The property holds the colour as decimal text, the form ColorOfText reads: 0xFF0000 is
        // stored as "16711680". The largest u32 has 10 digits, so 16 units are enough.
        WChar text[16] = {};
        SnprintfU(text, 16, u"%u", color);
        pilotColorHelper_->setValue(StringId(text), false);
    }
    // Changes the pilot's colour in this user's open windows. The record with the colour is sent
    // by createConversation, once for each new call.
    for (auto& entry : conversations_)
        if (PixCommUiChatDisplay* d = entry.second->display())
            d->setChatColor(pilot_, color);
}

void CallManager1::writePreference(const WChar* key, s64 value)
{
    // Before the resource has loaded, a change lives in the member alone, and
    // onAvCustResourceReady will replace it by the stored value.
    if (resource_ == nullptr || !resource_->isLoaded())
        return;
    resource_->avCustResourceValues()->setIntValue(key, value);
    restartSave();
}

void CallManager1::restartSave()
{
    // Only the newest save matters, so one still running is cancelled. Callers have made sure that
    // resource_ is set.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = resource_->save();
    if (save_ != nullptr)
        save_->startRequest();
}

void CallManager1::setDisplayCallIndicator(bool show)
{
    FidInnerScope scope(this);
    showCallIndicator_ = show;
    writePreference(u"showCallIndicator", show ? 1 : 0);
}

bool CallManager1::displayCallIndicator()
{
    FidInnerScope scope(this);
    return showCallIndicator_;
}

void CallManager1::setAutoAcceptPref(int pref)
{
    FidInnerScope scope(this);
    autoAcceptPref_ = pref;
    writePreference(u"autoAcceptPref", pref);
}

int CallManager1::autoAcceptPref()
{
    FidInnerScope scope(this);
    return autoAcceptPref_;
}

void CallManager1::setProfanityFilterPref(bool on)
{
    FidInnerScope scope(this);
    profanityFilterPref_ = on;
    writePreference(u"profanityFilterPref", on ? 1 : 0);
}

bool CallManager1::profanityFilterPref()
{
    FidInnerScope scope(this);
    return profanityFilterPref_;
}

void CallManager1::setCallCount(int count, bool save)
{
    if (count == callCount_)
        return;
    // The count is stored only while it was 0 before. A new user's first call stores 1 and the
    // second raises just the member to 2, so the next session starts from 1 again. The stored
    // value therefore tells whether there has been a call, not how many.
    if (callCount_ <= 0 && resource_ != nullptr && resource_->isLoaded()) {
        resource_->avCustResourceValues()->setIntValue(u"callCount", count);
        if (save)
            restartSave();
    }
    callCount_ = count;
    for (auto& entry : conversations_)
        if (entry.second->window_ != nullptr)
            entry.second->window_->setFirstCall(count <= 0);
}

void CallManager1::onAvCustResourceReady(PixAvCustResource1* resource)
{
    FidInnerScope scope(this);
    // A report from a resource that setPilotDoid has since replaced must not set the preferences
    // of the new pilot.
    if (resource != resource_ || resource == nullptr)
        return;
    PixAvCustResourceValues* values = resource->avCustResourceValues();
    s64 v = 0;
    callCount_ = values->intValue(u"callCount", &v) ? static_cast<int>(v) : 0;
    showCallIndicator_ = values->intValue(u"showCallIndicator", &v) && v != 0;
    // A stored value outside the known range counts as missing and gives the default, accepting
    // from buddies.
    autoAcceptPref_ = values->intValue(u"autoAcceptPref", &v) && v >= CallAutoAcceptNone && v <= CallAutoAcceptAll
                          ? static_cast<int>(v)
                          : CallAutoAcceptBuddies;
    // The filter is on unless a 0 is stored: a missing value and a 1 both give true.
    profanityFilterPref_ = !values->intValue(u"profanityFilterPref", &v) || v != 0;
}

void CallManager1::onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*)
{
    FidInnerScope scope(this);
    // A late report from a cancelled save must not clear the pointer to the newer one. The failure
    // report below follows the same rule.
    if (save == save_)
        save_ = nullptr;
}

void CallManager1::onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*)
{
    FidInnerScope scope(this);
    ZLOG(sLog, kLogError, u"CallManager: avCustResource(%s) save failure\n", kResourceName);
    if (save == save_)
        save_ = nullptr;
}

void CallManager1::placement(int index, OutZamtaWindowPlacement* rect, int* kind)
{
    FidInnerScope scope(this);
    // An index out of range leaves both results untouched, and either pointer may be null when the
    // caller does not want that part.
    if (index < 0 || index >= CallManagerNumPlacements)
        return;
    if (rect != nullptr)
        *rect = placements_[index];
    if (kind != nullptr)
        *kind = 2;
}

// --- Receiving ---------------------------------------------------------------------------------

Conversation* CallManager1::find(u64 groupId)
{
    auto it = conversations_.find(groupId);
    return it != conversations_.end() ? it->second.get() : nullptr;
}

bool CallManager1::receiveCallMessage(CallMessage* message)
{
    FidInnerScope scope(this);
    ZLOG(sLog, kLogInfo, u"CallManager1::doCallMessage\n");
    // The message belongs to this method and is deleted below, so handle() must copy whatever is
    // to outlive it. True is returned for null and for unknown types too.
    if (message != nullptr)
        handle(message);
    delete message;
    return true;
}

void CallManager1::showLine(Conversation* c, const WChar* text, u64 author)
{
    PixCommUiChatDisplay* d = c->display();
    if (d == nullptr)
        return;
    WChar* filtered = nullptr;
    // filterText returns true when it has made a changed copy, which has to be freed with delete[]
    // after it is shown. In the other cases the text goes to the display as it is.
    if (profanityFilterPref_ && filter_ != nullptr && text != nullptr && filter_->filterText(text, &filtered)) {
        d->messageLine(filtered, author);
        delete[] filtered;
        return;
    }
    d->messageLine(text, author);
}

void CallManager1::handle(CallMessage* m)
{
    const u64 groupId = m->groupId;
    // May be null, for a group never opened or already closed. Cases that use the conversation
    // check it; creating and removing look after that themselves.
    Conversation* c = find(groupId);
    switch (m->type_) {
    case CallMessageTypeNewConversation: {
        WaitingConversation w;
        w.groupId = groupId;
        w.initiationId = m->newConversation.initiationId;
        w.ownerDoid = m->newConversation.ownerDoid;
        w.participatingDoid = m->newConversation.participatingDoid;
        w.onlyCreatorCanSpeak = m->newConversation.onlyCreatorCanSpeak;
        w.allowParticipantsToLeave = m->newConversation.allowParticipantsToLeave;
        w.hasCallProps = m->initialCallProps != nullptr;
        if (w.hasCallProps)
            w.callProps = m->initialCallProps;
        createConversation(w);
        break;
    }
    case CallMessageTypeRemoveConversation:
        // The host has ended the call, so no leave message is sent back.
        removeConversation(groupId, false);
        break;
    case CallMessageTypeInvite:
        ZLOG(sLog, kLogInfo, u"CallManager1::invite Doid: %llu invited %llu to GroupId: %llu.\n",
             Ull(m->invite.invitingDoid), Ull(m->invite.invitedDoid), Ull(groupId));
        if (c != nullptr && c->window_ != nullptr)
            c->window_->invited(m->invite.invitedDoid);
        break;
    case CallMessageTypeInviteAccept: {
        const u64 doid = m->inviteAccept.acceptingDoid;
        ZLOG(sLog, kLogInfo, u"CallManager1::inviteAccept Doid: %llu accepted GroupId: %llu.\n", Ull(doid),
             Ull(groupId));
        if (c == nullptr)
            break;
        if (c->window_ != nullptr)
            c->window_->accepted(doid);
        // The user comes last, since it may end the call in its callback and c must not be used
        // after that.
        if (PixCallUser* u = c->user())
            FidGuardedCall(u, [&] { u->inviteAccepted(doid); });
        break;
    }
    case CallMessageTypeInviteReject:
        ZLOG(sLog, kLogInfo, u"CallManager1::inviteReject Doid: %llu rejected GroupId: %llu.\n",
             Ull(m->inviteReject.rejectingDoid), Ull(groupId));
        if (c == nullptr) {
            ZLOG(sLog, kLogError, u"CallManager1::inviteReject for no conversation, GroupId: %llu RejecterDoid: %llu.\n",
                 Ull(groupId), Ull(m->inviteReject.rejectingDoid));
            break;
        }
        inviteRejected(groupId, m->inviteReject.rejectingDoid, m->inviteReject.rejectCode);
        break;
    case CallMessageTypeInviteFailure: {
        const u64 doid = m->inviteFailure.invitedDoid;
        const WChar* text = m->message != nullptr ? m->message : u"";
        ZLOG(sLog, kLogInfo, u"CallManager1::inviteFailure Doid: %llu, GroupId: %llu, Message: '%s'.\n", Ull(doid),
             Ull(groupId), text);
        if (c == nullptr) {
            ZLOG(sLog, kLogError, u"CallManager1::inviteFailure for no conversation, GroupId: %llu FailureDoid: %llu.\n",
                 Ull(groupId), Ull(doid));
            break;
        }
        if (PixCommUiChatDisplay* d = c->display())
            d->statusLine(text, doid);
        if (c->window_ != nullptr)
            c->window_->failed(doid);
        // Copied to a local for the callback below. The text passed along points into the message
        // and is good only until receiveCallMessage deletes it.
        const CallInviteFailureType type = m->inviteFailure.failureType;
        if (PixCallUser* u = c->user())
            FidGuardedCall(u, [&] { u->inviteFailed(doid, text, type); });
        break;
    }
    case CallMessageTypeMessage: {
        const u64 author = m->mesg.authorDoid;
        const WChar* text = m->message != nullptr ? m->message : u"";
        if (c == nullptr) {
            ZLOG(sLog, kLogError,
                 u"tag=18c6ae1f CallManager1::receiveMessage for no conversation, GroupId: %llu Message: '%s'.\n",
                 Ull(groupId), text);
            break;
        }
        ZLOG(sLog, kLogInfo, u"CallManager1[%llu]::receiveMessage( %llu, from %llu, text: %s )\n", Ull(pilot_),
             Ull(groupId), Ull(author), text);
        // The pilot's own messages are skipped, because userEnteredText has already shown them.
        if (author != pilot_)
            showLine(c, text, author);
        break;
    }
    case CallMessageTypeCallProps:
        if (c == nullptr) {
            ZLOG(sLog, kLogError,
                 u"tag=2d40209e CallManager1::receiveCallProps for no conversation, GroupId: %llu CallPropString: "
                 u"'%s'.\n",
                 Ull(groupId), m->callPropString != nullptr ? m->callPropString : u"");
            break;
        }
        // The text may be null; setCallProperties then keeps the properties it has.
        c->setCallProperties(m->callPropString);
        break;
    case CallMessageTypeRaw:
        if (c == nullptr) {
            ZLOG(sLog, kLogError, u"CallManager1::receiveRaw for no conversation, GroupId: %llu, sender: %llu.\n",
                 Ull(groupId), Ull(m->raw.authorDoid));
            break;
        }
        // The bytes go to the display as they came, with their type and length. The buffer belongs
        // to the message, which is deleted when handling ends.
        if (PixCommUiChatDisplay* d = c->display())
            d->rawMessage(m->raw.authorDoid, m->rawType, m->dataLen, m->data);
        break;
    default:
        break;
    }
}

void CallManager1::inviteRejected(u64 groupId, u64 doid, u8 code)
{
    // handle() has made sure that the conversation exists, so it is used without a check until the
    // callbacks below.
    Conversation* c = find(groupId);
    // -1 means that there is nothing to show. An unknown code stays silent here, but the window
    // and the user are still told of the rejection.
    int text = -1;
    if ((code & CallInviteRejectCodeAvailabilityFlag) != 0) {
        // The mask removes the top bit and leaves the availability: 0x84 gives 4, the offline
        // text, and 0x82 gives 2, the text about buddies.
        const int availability = code & 0x7F;
        switch (availability) {
        case 1:
            text = TextAway;
            break;
        case 2:
        case 3:
            text = TextBuddiesOnly;
            break;
        case 4:
            text = TextOffline;
            break;
        default:
            ZLOG(sLog, kLogInfo, u"CallManager::inviteRejected, Rejecter: %lld, availability: %d\n",
                 static_cast<long long>(doid), availability);
            break;
        }
    } else {
        switch (code) {
        case CallInviteRejectCodeNoResponse:
            text = TextNoResponse;
            break;
        case CallInviteRejectCodeDeclined:
            text = TextDeclined;
            break;
        case CallInviteRejectCodeTooManyCalls:
            text = TextTooManyCalls;
            break;
        case CallInviteRejectCodeUnableToEstablish:
            text = TextUnableToEstablish;
            break;
        default:
            break;
        }
    }
    if (text >= 0) {
        const std::u16string shown = FormatCallText(static_cast<CallText>(text));
        if (PixCommUiChatDisplay* d = c->display())
            d->statusLine(shown.c_str(), doid);
        // For an offline person the pilot is also offered a button to send mail. The query it
        // carries names that person in "av".
        if (text == TextOffline && sender_ != nullptr) {
            const std::u16string offer = FormatCallText(TextOfflineMail);
            const std::u16string button = FormatCallText(TextOfflineMailButton);
            PoxHttpQuery query;
            query.setValue(u"action", u"email", true);
            query.setNumericValue(u"originCode", 9, true);
            query.setNumericValue(u"av", doid, true);
            sender_->sendGuiCommandFullQuery(pilot_, offer.c_str(), &query, button.c_str(), true, 15, 0.0, 0);
        }
    }
    // Looked up again, because showing the texts may have led to the call being closed, and c
    // would then point to a destroyed conversation.
    c = find(groupId);
    if (c == nullptr)
        return;
    if (c->window_ != nullptr)
        c->window_->rejected(doid);
    if (PixCallUser* u = c->user())
        FidGuardedCall(u, [&] { u->inviteRejected(doid, code); });
}

// --- Conversations -----------------------------------------------------------------------------

void CallManager1::createConversation(const WaitingConversation& w)
{
    // Without a pilot, neither the limits nor the ownership of the call can be judged, so the
    // whole record waits until setPilotDoid passes it in again.
    if (pilot_ == 0) {
        waitingForPilot_.push_back(w);
        return;
    }
    // The properties are read here into a local query, since the kind of call decides which limit
    // applies before a Conversation exists.
    PoxHttpQuery props;
    if (w.hasCallProps)
        props.setQueryString(w.callProps.c_str());
    u64 zone = 0;
    const bool isZoneCall = props.numericValue(u"isZoneCall", &zone) && zone != 0;
    if (w.participatingDoid == pilot_) {
        const int zoneCalls = numZoneCalls();
        // A zone call above the limit is not refused but kept, and it opens when
        // advanceZoneCallQueue finds no zone call open.
        if (isZoneCall && zoneCalls >= CallMaxZoneCalls) {
            ZLOG(sLog, kLogInfo, u"tag=d926d9a7 CallManager1::createNewConversation() - User has %d zone calls open",
                 zoneCalls + 1);
            waitingZoneCalls_.push_back(w);
            return;
        }
        // The same as asking for at least CallMaxNonZoneCalls open. Such a call is given up for
        // good, so the host is told that the pilot leaves.
        if (!isZoneCall && numNonZoneCalls() > static_cast<u32>(CallMaxNonZoneCalls - 1)) {
            ZLOG(sLog, kLogError, u"CallManager1::createNewConversation - abandoning call %llu.", Ull(w.groupId));
            sendLocalSysMesg(TextMaxWindows);
            if (!send(NewCallMessageTypeLeaveConversation(w.groupId, pilot_, pilot_)))
                ZLOG(sLog, kLogError, u"tag=ddd1a562 CallManager1::createNewConversation - delivery failed.\n");
            return;
        }
    }
    // A second record for the same group would replace the map entry, destroying the open
    // conversation, and put the group into order_ twice.
    if (find(w.groupId) != nullptr) {
        ZLOG(sLog, kLogError, u"CallManager1::createNewConversation with GroupId: %llu - already exists.\n",
             Ull(w.groupId));
        return;
    }
    if (numOpen_ >= kOrderSlots) {
        // No slot is left in the order of opening: leave rather than lose track of it.
        ZLOG(sLog, kLogError, u"CallManager1::createNewConversation - no room for call %llu, leaving it.\n",
             Ull(w.groupId));
        if (!send(NewCallMessageTypeLeaveConversation(w.groupId, pilot_, pilot_)))
            ZLOG(sLog, kLogError, u"tag=ddd1a562 CallManager1::createNewConversation - delivery failed.\n");
        return;
    }
    std::unique_ptr<PendingCall> call;
    // Moving the pending call out frees its initiation id for startCall and keeps the call alive
    // to the end of this method, where its further invitees are needed.
    auto pendingIt = pending_.find(w.initiationId);
    if (pendingIt != pending_.end()) {
        call = std::move(pendingIt->second);
        pending_.erase(pendingIt);
    }
    auto owned = std::make_unique<Conversation>(this, w.groupId);
    Conversation* c = owned.get();
    c->ownerDoid_ = w.ownerDoid;
    c->firstInvitee_ = call != nullptr ? call->firstInvitee : 0;
    c->onlyCreatorCanSpeak_ = w.onlyCreatorCanSpeak;
    c->allowParticipantsToLeave_ = w.allowParticipantsToLeave;
    c->displayName_ = call != nullptr ? call->displayName : StringId();
    c->setUser(call != nullptr ? static_cast<PixCallUser*>(call->user.get()) : nullptr);
    // Entered in the map and in order_ before the window opens, so that find() knows the group
    // when the window or the user calls back into the manager.
    conversations_[w.groupId] = std::move(owned);
    order_[numOpen_] = w.groupId;

    openWindow(c);
    // Comes after openWindow, because the properties are also passed on to the window.
    c->setCallProperties(w.hasCallProps ? w.callProps.c_str() : nullptr);
    // Only the owner invites the remaining people. Each invitation goes through addPersonToCall,
    // which finds the group since it is already in the map.
    if (call != nullptr && w.ownerDoid == pilot_) {
        for (u64 invitee : call->furtherInvitees) {
            // addPersonToCall takes the details by a reference it could change, so each invitee
            // gets a fresh copy.
            StringId details = call->inviteFactDetails;
            addPersonToCall(w.groupId, invitee, details);
        }
    }
    sendPilotChatColorToCall(w.groupId);
    if (PixCallUser* u = c->user()) {
        const u64 groupId = w.groupId;
        FidGuardedCall(u, [&] { u->callCreated(groupId); });
    }
    setCallCount(callCount_ + 1, true);
    // Raised just before the listeners are told. A listener added during the callbacks above is
    // thus not shown this call by addCallClientNotify and hears of it once, from notifyListeners.
    ++numOpen_;
    notifyListeners(w.groupId, true);
    refreshInworldStatus();
    PiWobAvatar* a = avatar();
    if (voiceFactory_ != nullptr && a != nullptr) {
        static const StringId voiceName(InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob)));
        PixVoiceWob* voiceWob = nullptr;
        FidGuardedCall(a, [&] { voiceWob = static_cast<PixVoiceWob*>(a->getInterface(voiceName, 0)); });
        bool allowed = false;
        if (voiceWob != nullptr)
            FidGuardedCall(voiceWob, [&] { allowed = voiceWob->voiceAllowed(true); });
        if (allowed) {
            // The callbacks to the user, the listeners and the avatar may have closed the call
            // meanwhile, so it is looked up again instead of using c.
            if (Conversation* again = find(w.groupId))
                again->startVoice();
        }
    }
}

void CallManager1::openWindow(Conversation* c)
{
    c->releaseParticipants();
    // Without a maker, or if it gives null, the call goes on without a window. Messages and
    // callbacks to its user still work.
    c->window_ = maker_ != nullptr ? maker_() : nullptr;
    PoxCommUiDisplay* window = c->window_;
    if (window == nullptr)
        return;
    window->setEnvironment(environment_);
    window->setGroupId(c->groupId_);
    window->setPilotDoid(pilot_);
    window->setWindowName(CallManagerWindowName);
    window->setConversation(c);
    window->setOwnerDoid(c->ownerDoid_);
    window->setPeopleCaption(1, u"%d People", 1, 0);
    window->setFirstCall(callCount_ < 1);
    // When only the creator may speak, the pilot can do so just in calls of his own.
    window->setMaySpeak(!c->onlyCreatorCanSpeak_ || c->ownerDoid_ == pilot_);
    window->setMayLeave(c->allowParticipantsToLeave_);
    window->setMode(c->ownerDoid_ == pilot_ ? CommUiModeImOwner : CommUiModeIm);
    if (!c->hasConversationName_) {
        // A provisional title, shown until the name of the other person is known. For a new
        // conversation hasConversationName_ is still false here, since the call properties are
        // applied after the window is open.
        if (PixCommUiChatDisplay* d = c->display())
            d->setTitle(u"IM");
        // The person to name the window after. With pilot 7, a call owned by 7 with first invitee
        // 9 gives 9, and a call owned by 12 gives 12. 0 means that nobody is known and the title
        // stays "IM".
        const u64 other = c->ownerDoid_ == pilot_ ? c->firstInvitee_ : c->ownerDoid_;
        if (other != 0 && c->displayName_.isNull() && directory_ != nullptr) {
            c->nameRequest_ = directory_->asynchronousGetName(other, c);
            if (c->nameRequest_ != nullptr)
                c->nameRequest_->startRequest();
        }
    }
    window->setRunMode(RunModeOperating);
    // A display name given to startCall takes the place of the directory request, which was
    // skipped above, and sets the title the same way.
    if (!c->displayName_.isNull())
        c->nameAndDoidResponse(nullptr, c->displayName_.chars(), 0);
}

void CallManager1::sendPilotChatColorToCall(u64 groupId)
{
    ZLOG(sLog, kLogInfo, u"CallManager1[%llu]::sendPilotChatColorToCall( %llu, %x )\n", Ull(pilot_), Ull(groupId),
         pilotColor_);
    AccChatDisplayAttribute attribute{};
    attribute.flags = AccChatDisplayFlagFontColor;
    // Splits the colour into bytes, highest first: 0x112233 is sent as 0x11, 0x22, 0x33. Bits
    // above the lower 24 are dropped.
    attribute.fontColor[0] = static_cast<u8>(pilotColor_ >> 16);
    attribute.fontColor[1] = static_cast<u8>(pilotColor_ >> 8);
    attribute.fontColor[2] = static_cast<u8>(pilotColor_);
    if (!send(NewCallMessageTypeChatDisplay(groupId, pilot_, attribute, true)))
        ZLOG(sLog, kLogError, u"tag=498c2f8d CallManager1::sendPilotChatColorToCall - delivery failed.\n");
}

void CallManager1::refreshInworldStatus()
{
    // Tells the avatar in the world that the calls have changed; without an avatar, or without
    // that face on it, nothing happens. No state is passed, so callers change conversations_ and
    // numOpen_ first.
    PiWobAvatar* a = avatar();
    if (a == nullptr)
        return;
    static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PixCallClientInworldStatusDisplayer)));
    PixCallClientInworldStatusDisplayer* displayer = nullptr;
    FidGuardedCall(a, [&] { displayer = static_cast<PixCallClientInworldStatusDisplayer*>(a->getInterface(name, 0)); });
    if (displayer != nullptr)
        FidGuardedCall(displayer, [&] { displayer->refreshCallStatus(); });
}

void CallManager1::removeConversation(u64 groupId, bool leave)
{
    // A record still waiting for this group is dropped as well; otherwise a call that has already
    // ended would be opened later from a queue.
    auto sameGroup = [groupId](const WaitingConversation& w) { return w.groupId == groupId; };
    waitingForPilot_.erase(std::remove_if(waitingForPilot_.begin(), waitingForPilot_.end(), sameGroup),
                           waitingForPilot_.end());
    waitingZoneCalls_.erase(std::remove_if(waitingZoneCalls_.begin(), waitingZoneCalls_.end(), sameGroup),
                            waitingZoneCalls_.end());
    auto it = conversations_.find(groupId);
    if (it == conversations_.end()) {
        ZLOG(sLog, kLogInfo, u"CallManager1::removeConversation with GroupId: %llu - doesn't exists.\n", Ull(groupId));
        return;
    }
    Conversation* c = it->second.get();
    // The user is told while the conversation is still in the map, so it can still ask the manager
    // about the call.
    if (PixCallUser* u = c->user())
        FidGuardedCall(u, [&] { u->callRemoved(); });
    // Either the pilot leaves and the host must know, or the call was ended from outside and the
    // window is told that the host has left.
    if (leave) {
        if (!send(NewCallMessageTypeLeaveConversation(groupId, pilot_, pilot_)))
            ZLOG(sLog, kLogError, u"tag=7be80af0 CallManager1::removeConversation - delivery failed.\n");
    } else if (c->window_ != nullptr) {
        c->window_->showHostLeft();
    }
    // The window or the user may have ended the conversation meanwhile.
    it = conversations_.find(groupId);
    if (it == conversations_.end())
        return;
    // Taken out of the map before it is closed, so that a call coming back during close() finds no
    // half-closed conversation. It is destroyed when this method returns, after the listeners have
    // been told.
    std::unique_ptr<Conversation> owned = std::move(it->second);
    conversations_.erase(it);
    owned->close();
    for (int i = 0; i < kOrderSlots; ++i) {
        if (order_[i] != groupId)
            continue;
        // Closes the gap: with 40, 50 and 60 open, removing 50 leaves 40, 60 and a free slot.
        // nthCallIdentifier and addCallClientNotify rely on there being no gaps.
        for (int j = i; j + 1 < kOrderSlots; ++j)
            order_[j] = order_[j + 1];
        order_[kOrderSlots - 1] = 0;
        break;
    }
    if (numOpen_ > 0)
        --numOpen_;
    refreshInworldStatus();
    // The listeners come last, when the map, the order and the count already leave the call out.
    notifyListeners(groupId, false);
}

void CallManager1::endAllCalls(bool keep)
{
    FidInnerScope scope(this);
    waitingZoneCalls_.clear();
    // With keep, records that name the current pilot go on waiting and those for other doids are
    // dropped. setPilotDoid needs this, as it opens the remaining ones right afterwards.
    if (keep) {
        const u64 pilot = pilot_;
        waitingForPilot_.erase(std::remove_if(waitingForPilot_.begin(), waitingForPilot_.end(),
                                              [pilot](const WaitingConversation& w) {
                                                  return w.participatingDoid != pilot;
                                              }),
                               waitingForPilot_.end());
    } else {
        waitingForPilot_.clear();
    }
    closeAll(true);
    pending_.clear();
}

void CallManager1::closeAll(bool sendLeave)
{
    std::map<u64, std::unique_ptr<Conversation>> open;
    // The map is emptied first, so that callbacks during the loop find no open call and cannot
    // close one a second time.
    open.swap(conversations_);
    for (int i = 0; i < kOrderSlots; ++i) {
        // Goes by the order of opening and not by group id, clearing each slot as it passes. The
        // conversations themselves are destroyed with the local map at the end.
        const u64 groupId = order_[i];
        order_[i] = 0;
        auto it = open.find(groupId);
        if (groupId == 0 || it == open.end())
            continue;
        notifyListeners(groupId, false);
        it->second->close();
        if (sendLeave && !send(NewCallMessageTypeLeaveConversation(groupId, pilot_, pilot_)))
            ZLOG(sLog, kLogError, u"tag=7be80af0 CallManager1::removeConversation - delivery failed.\n");
    }
    numOpen_ = 0;
}

void CallManager1::advanceZoneCallQueue()
{
    FidInnerScope scope(this);
    for (auto& entry : conversations_)
        if (PixCommUiChatDisplay* d = entry.second->display())
            d->refresh();
    // Opens at most one waiting call each time, and only when no zone call is left open. With
    // three waiting, three turns are needed, each after the previous call has closed.
    if (numZoneCalls() == 0 && !waitingZoneCalls_.empty()) {
        const WaitingConversation w = waitingZoneCalls_.front();
        // Copied and taken off the queue before it is opened, because createConversation may add
        // to the same vector.
        waitingZoneCalls_.erase(waitingZoneCalls_.begin());
        createConversation(w);
    }
}

}  // namespace

PoxCallManager1* NewCallManager1() { return new CallManager1(); }
