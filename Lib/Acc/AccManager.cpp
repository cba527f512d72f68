/*
 * Routes chat between the pilot, the message transport, the balloons, the chat window and the
 * avatars' own chat interfaces. What the pilot sends becomes a record in a bounded queue; step
 * offers the queued records to the transport's sink and feeds local copies to dispatch, which also
 * handles the records arriving from the transport. Without a pilot doid nothing is sent and no
 * chat window is made. setUpResources comes first, then the environment and transport setters,
 * then startOperating, which builds the chat-mate grouping and connects the parts; setChatSource
 * needs the locatar directory found there. stopOperating undoes the connections before
 * releaseResources deletes what remains.
 */
#include "Acc/AccManager.h"

#include "Acc/AccAvatarTracker1.h"
#include "Acc/AccChatMateManager1.h"
#include "Acc/AccScriptHook.h"
#include "Acc/PixAccChatBalloons.h"
#include "Acc/PixAccMessageTransport.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Camera/PixAnimoCam.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "Label/PixLabelManager.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Settings/ClientPreferencesManager.h"
#include "Viewer/ViewableHelper1.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Acc");

// Read once per manager, in setUpResources, so a factory set later does not reach managers that
// already exist.
PixAccChatBalloonsFactory* sBalloonsFactory = nullptr;

// One more than the largest group the manager is set up for, so the test "group size >= minimum"
// fails with it; this is how a disabled chat window is stored.
constexpr int ChatWindowNeverMinimum = AccManagerMaxAvatars + 1;
// Subviewable 0 is the manager's own, 1 ... 200 the chat groups', 201 the balloons'.
constexpr unsigned BalloonSubviewable = AccManagerMaxAvatars + 1;
// A count, not a last index: with 200 avatars the indexes run from 0 to 201, which makes 202.
constexpr unsigned NumSubviewables = AccManagerMaxAvatars + 2;
constexpr uintptr_t ManagerRenderKind = 5;
constexpr u32 AvPrivCanChatBit = 1u << AvPrivIdCanChat;
const WChar* const ProfanityPreference = u"AccProfanityFilter";
const WChar* const ColourPreference = u"AccPilotTextColor";
constexpr size_t ChatWindowHintUnits = 256;

// The hint sent when a chat line shows the chat window, a data-driven text without arguments.
_dataDrivenSprintfHandle* ChatWindowHint()
{
    // The function-local static registers the text once, whether the start-up initialiser below or
    // a chat line asks for it first.
    static _dataDrivenSprintfHandle* const hint = RegisterDataDrivenSprintfHandle(
        u"System Message: You can hide the Chat Window from the ME menu (hold Ctrl).", u"");
    return hint;
}
// Registered when the program starts.
[[maybe_unused]] _dataDrivenSprintfHandle* const sChatWindowHintAtStart = ChatWindowHint();

const WChar* TrueFalse(bool b)
{
    return b ? u"true" : u"false";
}

// A preference value read as a decimal number; fallback when it is not one.
long PreferenceNumber(const StringId& value, long fallback)
{
    const WChar* text = value.chars();
    if (text == nullptr)
        return fallback;
    // strtol needs narrow characters. Anything outside ASCII becomes '?', which ends the number,
    // and at most 32 characters are looked at. "12x" gives 12, while "" and "abc" give the
    // fallback because strtol consumed nothing.
    std::string narrow;
    for (; *text != 0 && narrow.size() < 32; ++text)
        narrow.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    char* end = nullptr;
    const long n = std::strtol(narrow.c_str(), &end, 10);
    return end == narrow.c_str() ? fallback : n;
}

// What is known of one avatar's chat: whom its emotions aim at and how its text is displayed. The
// node stored under doid 0 is the default that display() returns for avatars without an entry.
struct AccAvatarNode
{
    u64 doid = 0;
    u64 emotionTarget = 0;
    AccChatDisplayAttribute attribute{};
};

// A message listener held through a fid-safe pointer: it drops out when its domain ends.
struct ListenerNode final : FidTerminationWatch::Context
{
    // The context is set before the watch begins, so a termination has somewhere to report to from
    // the start.
    explicit ListenerNode(PixAccMessageListener* l) : listener(l)
    {
        watch.setContext(this);
        watch.watch(l);
    }
    // Ends the watch before the node's memory goes, since the watch holds the node as its context.
    ~ListenerNode() { watch.watch(nullptr); }
    // A copy would carry a watch whose context is still the first node.
    ListenerNode(const ListenerNode&) = delete;
    ListenerNode& operator=(const ListenerNode&) = delete;
    // Clears the pointer but leaves the node in the list; sendNewline skips nodes whose listener
    // is null.
    void onWatchedFidTerminated() override { listener = nullptr; }
    PixAccMessageListener* listener;
    FidTerminationWatch watch;
};

// The manager owns its viewable helper, tracker, balloons, grouping, chat window, script hook,
// profanity filter, listener nodes and queued messages. The environment, transport, group listener
// and the services looked up in the environment are borrowed. Most parts are optional, which is
// why uses of them test for null first. Entry points that may reach code in other domains open a
// FidEntryScope, and calls out to foreign interfaces go through FidGuardedCall.
class AccManager final : public PixViewable,
                         public PoxAccManager,
                         public PixAccManager,
                         public PixAccMessageSender,
                         public PixAccAvatarTrackerUser,
                         public PixAccChatGroupStatusListener,
                         public PixAccMessageReceiver,
                         public PixAccMessageSinkReadyListener,
                         public PixAccLinkListener,
                         public PixAccBalloonUser,
                         public PixClientPreferencesNotify,
                         public PixAccChatWindowUser,
                         public PixWobLocatarUser
{
public:
    AccManager() { clearConfiguredState(); }
    ~AccManager() override
    {
        // releaseResources may already have run; it nulls each pointer it releases and empties its
        // lists, so a second run finds nothing to do. It does not touch the grouping, the window
        // or the hook, which stopOperating deletes and which therefore has to come first.
        releaseResources();
        displays_.clear();
        // A manager that never operated still owns the filter it was given.
        if (filter_ != nullptr)
            filter_->deleteMe();
    }

    void setUpResources() override
    {
        // The flag marks the default's colour as set, so colourFor packs the colour bytes for an
        // avatar without an entry instead of returning at its flag test.
        AccAvatarNode defaults;
        defaults.attribute.flags = AccChatDisplayFlagFontColor;
        displays_[0] = defaults;
        viewable_ = NewPoxViewableHelper1();
        viewable_->setName(u"AccManager");
        // Without a factory the manager runs without balloons for its whole life, and showText
        // then hands text to the group listener instead.
        if (sBalloonsFactory != nullptr)
            balloons_ = sBalloonsFactory->newAccChatBalloons();
        tracker_ = NewAccAvatarTracker1();
    }
    void releaseResources() override
    {
        for (ListenerNode* node : listeners_)
            delete node;
        listeners_.clear();
        if (viewable_ != nullptr) {
            // The helper is released through its subthob and not deleted directly.
            viewable_->subthob()->releaseSubthob();
            viewable_ = nullptr;
        }
        if (balloons_ != nullptr) {
            balloons_->deleteMe();
            balloons_ = nullptr;
        }
        if (tracker_ != nullptr) {
            tracker_->deleteMe();
            tracker_ = nullptr;
        }
        discardQueue();
    }

    // PoxAccManager
    void setEnvironment(PixEnvironment* environment) override
    {
        // The tracker exists since setUpResources and is told at once; the grouping and the
        // balloons get the environment in startOperating.
        environment_ = environment;
        if (tracker_ != nullptr)
            tracker_->setEnvironment(environment);
    }
    void setFileSystem(void* fileSystem) override { fileSystem_ = fileSystem; }
    void setChatSource(PiWobAvatar* source) override
    {
        FidEntryScope entry(this);
        ZLOG(sLog, 4, u"AccManager::setChatSource( %x )\n", static_cast<u32>(reinterpret_cast<uintptr_t>(source)));
        const u64 oldPilot = pilot_;
        pilotAvatar_ = source;
        // The doid comes from the locatar directory, not from the source. startOperating looks
        // that directory up, so before then the pilot is 0 and the block for a known pilot further
        // down is skipped.
        pilot_ = locatars_ != nullptr ? locatars_->pilotDoid() : 0;
        if (tracker_ != nullptr)
            tracker_->setChatSource(source);
        if (chatMateOwner_ != nullptr)
            chatMateOwner_->setPilotDoid(pilot_);
        if (balloons_ != nullptr)
            balloons_->setChatSource(source);
        // A window is built for one pilot, with that doid and its membership, so a change of pilot
        // discards it. The same pilot coming back with another source keeps the window and its
        // history.
        if (pilot_ != oldPilot && window_ != nullptr) {
            window_->deleteMe();
            window_ = nullptr;
        }
        if (pilot_ != 0) {
            if (window_ == nullptr && windowAllowed_)
                makeChatWindow();
            if (groupListener_ != nullptr)
                groupListener_->onAccJoined(pilot_);
            // Most queued records were built with the doid that was the pilot's at the time, so
            // they are dropped here and not sent on behalf of the new source.
            discardQueue();
        }
    }
    void setClientScreen(void* screen) override { clientScreen_ = screen; }

    // PixViewable
    void* getInterface(const StringId& name, int index) override
    {
        // The cast matters: with this many base classes the PixViewable part can lie at another
        // address than the object, and the caller gets a bare void pointer. An index of -1 or 0 is
        // accepted.
        return name == InterfaceStringId<PixViewable>() && index <= 0 ? static_cast<PixViewable*>(this) : nullptr;
    }
    void prerender(const Triple&) override
    {
        FidEntryScope entry(this);
        if (viewable_ == nullptr)
            return;
        // Group slot i draws in subviewable i + 1, because 0 is the manager's own: slot 0 uses 1
        // and slot 199 uses 200. Without a grouping all of them are switched off.
        for (int i = 0; i < AccManagerMaxAvatars; ++i)
            viewable_->setSubviewableEnabled(static_cast<unsigned>(i + 1),
                                             chatMateOwner_ != nullptr && chatMateOwner_->groupSlotVisible(i) ? 1 : 0);
        if (chatMateOwner_ != nullptr)
            chatMateOwner_->beforeDrawing();
        viewable_->setSubviewableEnabled(BalloonSubviewable, 1);
        if (balloons_ != nullptr)
            balloons_->positionForView();
    }
    void render(u8*) override
    {
        FidEntryScope entry(this);
        if (viewable_ == nullptr)
            return;
        RenderSettingsBlock settings;
        viewable_->renderSettings(&settings);
        // The tracker gets the camera of the view being rendered before the groups and balloons
        // draw, so that what they ask it for fits this view. Without a view provider it keeps the
        // previous camera.
        if (PixCameraViewSource* source = settings.currentViewProvider; source != nullptr && tracker_ != nullptr) {
            CameraView view{};
            FidGuardedCall(source, [&] { source->cameraView(view); });
            tracker_->setCameraView(view.position, view.orientation, view.fieldOfView);
        }
        if (chatMateOwner_ != nullptr)
            chatMateOwner_->draw();
        if (balloons_ != nullptr)
            balloons_->draw();
    }
    void onShownNotified() override {}
    void setMessageTransport(PixAccMessageTransportConfiguration* transport) override { transport_ = transport; }
    // The manager owns the filter from here on and deletes it in stopOperating or in the
    // destructor; the balloons only borrow it.
    void setProfanityFilter(PixAccProfanityFilter* filter) override
    {
        filter_ = filter;
        if (balloons_ != nullptr)
            balloons_->setProfanityFilter(filter);
    }
    void setChatWindowAllowed(bool allowed) override { windowAllowed_ = allowed; }
    void setChatGroupListener(PixAccChatGroupListener* listener) override { groupListener_ = listener; }
    void step() override
    {
        FidEntryScope entry(this);
        // Messages go first, so that what their local copies change in the balloons and the window
        // is stepped in the same call.
        sendAccMessages();
        if (tracker_ != nullptr)
            tracker_->step();
        if (chatMateOwner_ != nullptr)
            chatMateOwner_->step();
        if (balloons_ != nullptr)
            balloons_->step();
        if (window_ != nullptr)
            window_->step();
    }
    void* keySink() override
    {
        // Keys are taken only while operating, because the balloons receive their environment and
        // event queue in startOperating.
        return balloons_ != nullptr && runMode() == RunModeOperating ? static_cast<void*>(balloons_->keySink()) : nullptr;
    }
    PixAccManager* accManager() override { return this; }
    PixAccMessageSender* accMessageSender() override { return this; }
    PixAccMessageReceiver* accMessageReceiver() override { return this; }
    PixAccChatMates* chatMates() override { return chatMates_; }
    // Takes ownership: the message is either stored or deleted, so the caller must not use it
    // afterwards.
    void queueAccMessage(AccMessage* message) override
    {
        FidEntryScope entry(this);
        queue(message);
    }

    void startOperating() override
    {
        // The viewable helper: subviewable 0 at the origin, the others off until drawn.
        RenderSettingsBlock settings;
        if (viewable_ != nullptr) {
            viewable_->subthob()->setEnvironment(environment_);
            viewable_->setViewable(this);
            viewable_->setNumSubviewables(NumSubviewables);
            viewable_->subthob()->setRunMode(RunModeOperating);
            if (ViewerSubviewableDescNode* own = viewable_->subviewable(0)) {
                own->particleWord = ManagerRenderKind;
                own->particleByte = 0;
                own->centre = Triple(0, 0, 0);
            }
            viewable_->setSubviewableEnabled(0, 1);
            // These settings are handed to the grouping and the balloons below; without a viewable
            // helper both get a default block.
            viewable_->renderSettings(&settings);
        }
        // The tracker.
        if (tracker_ != nullptr) {
            tracker_->setChatSource(nullptr);
            tracker_->setAvatarDirectory(environment_ != nullptr ? GetAvatarDirectory(environment_) : nullptr);
            // A starting camera at the origin with a field of view of 90, used until the first
            // render supplies the real one.
            tracker_->setCameraView(Triple(0, 0, 0), FastOri::identity(), 90.0);
            tracker_->setRunMode(RunModeOperating);
            tracker_->accAvatarTracker()->addAvatarTrackerUser(this);
        }
        // The chat-mate grouping.
        chatMateOwner_ = NewAccChatMateManager1();
        // The grouping is made at each start and deleted at each stop, unlike the tracker and the
        // balloons, which live from setUpResources to releaseResources. It gets its configuration
        // before its run mode is switched.
        chatMateOwner_->setMaxAvatars(AccManagerMaxAvatars);
        chatMateOwner_->setEnvironment(environment_);
        chatMateOwner_->setSoundManager(environment_ != nullptr ? GetSoundManager3(environment_) : nullptr);
        chatMateOwner_->setRenderSettings(settings);
        if (viewable_ != nullptr)
            for (int i = 0; i < AccManagerMaxAvatars; ++i)
                chatMateOwner_->setGroupSubviewable(i, viewable_->subviewable(static_cast<unsigned>(i + 1)));
        chatMateOwner_->setPilotDoid(pilot_);
        chatMateOwner_->setRunMode(RunModeOperating);
        // A face of chatMateOwner_, not a separate object: it becomes invalid with its owner, so
        // stopOperating nulls both together.
        chatMates_ = chatMateOwner_->chatMates();
        chatMates_->addChatGroupStatusListener(this);
        // The balloons.
        if (balloons_ != nullptr) {
            // The balloons need the tracker and the chat mates, so they are configured after both
            // of those are operating.
            balloons_->setFileSystem(fileSystem_);
            balloons_->setBalloonUser(this);
            balloons_->setAvatarTracker(tracker_ != nullptr ? tracker_->accAvatarTracker() : nullptr);
            balloons_->setChatMates(chatMates_);
            balloons_->setTextureManager(environment_ != nullptr ? environment_->variable(StringId(u"interfaceTexAssetManager")) : nullptr);
            balloons_->setMaxAvatars(AccManagerMaxAvatars);
            balloons_->setRenderSettings(settings);
            balloons_->setSubviewable(viewable_ != nullptr ? viewable_->subviewable(BalloonSubviewable) : nullptr);
            balloons_->setEventTimeClock(environment_ != nullptr ? GetEventTimeClock(environment_) : nullptr);
            balloons_->setEnvironment(environment_);
            balloons_->setFocusDistributor(environment_ != nullptr ? environment_->variable(StringId(u"uiFocusDistributor")) : nullptr);
            balloons_->setEventQueue(environment_ != nullptr ? static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName)) : nullptr);
            balloons_->setSoundManager(environment_ != nullptr ? GetSoundManager3(environment_) : nullptr);
            balloons_->setClientScreen(clientScreen_);
            balloons_->setProfanityFilter(filter_);
            balloons_->setRunMode(RunModeOperating);
            if (environment_ != nullptr)
                environment_->setVariable(AccChatBalloonsEnvName, balloons_->publicFace(), true);
            // The grouping and the balloons refer to each other. The grouping starts first because
            // the balloons need chatMates_, and it receives the balloons' face once they are
            // operating.
            chatMateOwner_->setBalloons(balloons_->publicFace());
        }
        // The transport.
        if (transport_ != nullptr) {
            // Incoming messages can arrive from here on, so the parts that dispatch passes them to
            // are ready by now.
            transport_->setAccMessageReceiver(this);
            transport_->setLinkListener(this);
            transport_->sender()->setSinkReadyListener(this);
        }
        if (environment_ != nullptr) {
            labels_ = GetLabelManager(environment_);
            locatars_ = GetWobLocatarDirectory(environment_);
            assistant_ = static_cast<PoxAvPrivClientAssistant1*>(environment_->variable(AvPrivClientAssistantEnvName));
        }
        if (locatars_ != nullptr)
            locatars_->addLocatarUser(this);
        hook_ = InstallAccScriptHook(environment_, this);
        // The preferences come last because a missing manager ends the method here. A step added
        // below this point would not run in an environment without preferences.
        preferences_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        if (preferences_ == nullptr) {
            ZLOG(sLog, 3, u"AccManager::startOperating() - clientPrefManager not found in environment!\n");
            return;
        }
        preferences_->addClientPreferencesNotify(this);
        // Filter on and colour 0, the same values that onPreferenceChanged falls back to and that
        // onPreferencesReady applies after a failure.
        preferences_->setIntegerPreferenceDefault(StringId(ProfanityPreference), 1);
        preferences_->setIntegerPreferenceDefault(StringId(ColourPreference), 0);
    }
    void stopOperating() override
    {
        // The transport is detached first, so that no message or link change is reported to a
        // manager that is being taken apart.
        if (transport_ != nullptr) {
            transport_->setAccMessageReceiver(nullptr);
            transport_->setLinkListener(nullptr);
            transport_->sender()->setSinkReadyListener(nullptr);
        }
        if (locatars_ != nullptr)
            locatars_->removeLocatarUser(this);
        // Needs labels_ and the stored handle, so it has to run before clearConfiguredState
        // forgets both.
        removeLookAtLabel();
        if (preferences_ != nullptr)
            preferences_->removeClientPreferencesNotify(this);
        preferences_ = nullptr;
        if (hook_ != nullptr) {
            hook_->deleteMe();
            hook_ = nullptr;
        }
        if (filter_ != nullptr) {
            // The member is cleared and the balloons let go of the filter before it is deleted, so
            // neither is left with a pointer to a deleted object.
            PixAccProfanityFilter* filter = filter_;
            filter_ = nullptr;
            if (balloons_ != nullptr)
                balloons_->setProfanityFilter(nullptr);
            filter->deleteMe();
        }
        // The balloons stop first: they listen to the grouping and the tracker.
        if (balloons_ != nullptr)
            balloons_->setRunMode(RunModeReboot);
        if (chatMateOwner_ != nullptr) {
            chatMateOwner_->deleteMe();
            chatMateOwner_ = nullptr;
            chatMates_ = nullptr;
        }
        if (window_ != nullptr) {
            window_->deleteMe();
            window_ = nullptr;
        }
        if (viewable_ != nullptr)
            viewable_->subthob()->setRunMode(RunModeReboot);
        if (tracker_ != nullptr) {
            tracker_->accAvatarTracker()->removeAvatarTrackerUser(this);
            tracker_->setRunMode(RunModeReboot);
        }
    }
    void clearConfiguredState() override
    {
        // These pointers are borrowed and can simply be forgotten. doidMap_ and sysMesg_ are
        // cached lookups in the environment, so they have to go with it or a new environment would
        // be served from the old one.
        environment_ = nullptr;
        fileSystem_ = nullptr;
        clientScreen_ = nullptr;
        transport_ = nullptr;
        groupListener_ = nullptr;
        labels_ = nullptr;
        locatars_ = nullptr;
        assistant_ = nullptr;
        preferences_ = nullptr;
        doidMap_ = nullptr;
        sysMesg_ = nullptr;
        pilotAvatar_ = nullptr;
        pilot_ = 0;
        currentSender_ = 0;
        // Also runs from the constructor, where the member initialisers have already set queued_
        // to 0, so there is nothing to delete.
        discardQueue();
        minPeople_ = ChatWindowNeverMinimum;
        hiddenByUser_ = false;
        windowAllowed_ = true;
        filtering_ = true;
        pilotColour_ = 0;
        guard_ = false;
        lookAtLabel_ = 0;
    }

    // PixAccManager
    void setChatWindowEnabled(bool enabled, int minPeople) override
    {
        ZLOG(sLog, 4, u"AccManager::setChatWindowEnabled( enabled = %d, minPeople = %d\n", enabled ? 1 : 0, minPeople);
        if (enabled) {
            hiddenByUser_ = false;
            minPeople_ = minPeople;
        } else {
            minPeople_ = ChatWindowNeverMinimum;
        }
        showOrHideWindow();
    }
    int chatWindowMinPeople() override
    {
        // -1 reports a window that is turned off or that the user closed, even though minPeople_
        // keeps its value in the second case.
        return (minPeople_ >= AccManagerMaxAvatars || hiddenByUser_) ? -1 : minPeople_;
    }
    void setProfanityFilterEnabled(bool enabled) override
    {
        filtering_ = enabled;
        // Turning the filter off only takes it away from the balloons; filter_ keeps it, so it can
        // be handed back later.
        if (balloons_ != nullptr)
            balloons_->setProfanityFilter(enabled ? filter_ : nullptr);
        // guard_ is set while a value is being applied from the preferences; writing then would
        // send it straight back to where it came from.
        if (!guard_ && preferences_ != nullptr)
            preferences_->setIntegerPreference(StringId(ProfanityPreference), enabled ? 1 : 0);
    }
    bool profanityFilterEnabled() override { return filtering_; }
    void setPilotTextColor(u32 rgb) override
    {
        pilotColour_ = rgb;
        if (balloons_ != nullptr)
            balloons_->publicFace()->setPilotTextColor(rgb);
        if (!guard_ && preferences_ != nullptr)
            preferences_->setIntegerPreference(StringId(ColourPreference), static_cast<int>(rgb));
    }
    u32 pilotTextColor() override { return pilotColour_; }
    PixAccAvatarTracker* accAvatarTracker() override
    {
        return tracker_ != nullptr ? tracker_->accAvatarTracker() : nullptr;
    }

    // PixAccMessageSender
    void addMessageListener(PixAccMessageListener* listener) override
    {
        FidEntryScope entry(this);
        // New listeners go to the front, so the latest one is called first. Nothing looks for
        // duplicates: a listener added twice is called twice, and each removal takes away one
        // registration.
        listeners_.insert(listeners_.begin(), ZAMTA_NEW(ListenerNode)(listener));
    }
    void removeMessageListener(PixAccMessageListener* listener) override
    {
        FidEntryScope entry(this);
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [listener](ListenerNode* n) { return n->listener == listener; });
        if (it != listeners_.end()) {
            delete *it;
            listeners_.erase(it);
        }
    }
    void sendText(const WChar* text, AccMessageTrigger trigger) override
    {
        FidEntryScope entry(this);
        // The balloons are told before the message passes the privilege test in queue(), so they
        // hear of it even if it is then refused.
        if (balloons_ != nullptr)
            balloons_->notifyMessageSentFromPilot();
        // The only one of these records built without a sender; sendAccMessages makes up for that
        // when it builds the local copy.
        queue(NewAccMessageTypeMesg(text, trigger));
    }
    void sendBackspace() override
    {
        FidEntryScope entry(this);
        queue(NewAccMessageTypeBackspace(pilot_));
    }
    void sendNewline(const WChar* line, u8 balloonId, bool nextMessage) override
    {
        FidEntryScope entry(this);
        queue(NewAccMessageTypeNewline(pilot_, balloonId, nextMessage));
        // The loop runs over a copy of the list, because a listener added during a call would
        // change listeners_ and could move its storage under the loop. The listeners hear of the
        // line whether or not queue() accepted the newline.
        const std::vector<ListenerNode*> nodes = listeners_;
        for (ListenerNode* node : nodes) {
            PixAccMessageListener* listener = node->listener;
            if (listener == nullptr)
                continue;
            FidGuardedCall(listener, [&] { listener->onAccMessageLine(pilot_, line); });
        }
    }
    void sendGesture(u8 gesture, bool flag, u64 target) override
    {
        FidEntryScope entry(this);
        // The gesture carries the pilot's head position from the tracker, or the origin when there
        // is no tracker.
        Triple position(0, 0, 0);
        if (tracker_ != nullptr)
            position = tracker_->accAvatarTracker()->avatarInfo(pilot_).headPos;
        // Target 0 means no explicit target. Such a gesture goes out as the plain type, and
        // dispatch fills in the sender's current emotion target on arrival.
        if (target == 0)
            queue(NewAccMessageTypeGesture(pilot_, gesture, flag, position));
        else
            queue(NewAccMessageTypeTargettedGesture(pilot_, gesture, flag, target, position));
    }
    void sendEmotionTarget(u64 target) override
    {
        FidEntryScope entry(this);
        // Nothing is stored here; the pilot's own target changes when the local copy passes
        // through dispatch. Target 0 clears it.
        queue(NewAccMessageTypeEmotionTarget(pilot_, target));
    }
    void sendBalloonReference(u64 doid, u8 balloonId) override
    {
        FidEntryScope entry(this);
        queue(NewAccMessageTypeBalloonReference(pilot_, doid, balloonId));
    }
    void sendChatDisplay(AccChatDisplayAttribute attribute) override
    {
        FidEntryScope entry(this);
        queue(NewAccMessageTypeChatDisplay(pilot_, attribute));
    }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        ZLOG(sLog, 5, u"AccManager::onAvatarNewlyAvailable - Doid: %llu, not taking any action.\n", static_cast<unsigned long long>(doid));
    }
    void onAvatarNoLongerAvailable(u64 doid) override
    {
        ZLOG(sLog, 5, u"AccManager::onAvatarNoLongerAvailable - Doid: %llu, not taking any action.\n", static_cast<unsigned long long>(doid));
    }

    // PixAccChatGroupStatusListener
    void notifyChatGroupStatusChange(u64 doid, bool flag, bool inGroup) override
    {
        ZLOG(sLog, 5, u"AccManager::notifyChatGroupStatusChange( %llu, %s, %s )\n", static_cast<unsigned long long>(doid), TrueFalse(flag),
             TrueFalse(inGroup));
        // The pilot is left out because setChatSource announces it to the listener and
        // makeChatWindow adds it to the window.
        if (doid == pilot_)
            return;
        if (window_ != nullptr) {
            if (inGroup)
                window_->addMember(doid);
            else
                window_->removeMember(doid);
        }
        if (groupListener_ != nullptr) {
            if (inGroup)
                groupListener_->onAccJoined(doid);
            else
                groupListener_->onAccLeft(doid);
        }
        // The group's size may have crossed the minimum, so the visibility is worked out again
        // after each change.
        showOrHideWindow();
    }

    // Transport faces
    bool receiveAccMessage(AccMessage* message) override
    {
        FidEntryScope entry(this);
        // True tells the transport that the message has been deleted; false leaves it with the
        // transport, which happens for the recipient records.
        return dispatch(message);
    }
    void onAccMessageSinkReady(PixAccMessageSink*) override { ZLOG(sLog, 5, u"AccManager::onAccMessageSinkReady.\n"); }
    // A change of the link in either direction drops the unsent messages, so none queued under one
    // connection goes out over the next.
    void onAccLinkUp() override { discardQueue(); }
    void onAccLinkDown() override { discardQueue(); }

    // PixAccBalloonUser
    void attrFor(u64 doid, AccChatDisplayAttribute* out) override
    {
        // Clearing the flags first discards whatever the caller's attribute had marked as set, so
        // that the merge starts from nothing.
        out->flags = 0;
        out->mergeIn(display(doid).attribute);
    }
    u64 emotionTargetFor(u64 doid) override { return display(doid).emotionTarget; }
    void onBalloonText(u64 doid, const WChar* line) override
    {
        if (line == nullptr || line[0] == 0)
            return;
        // Only lines from members of the pilot's own chat group go further; everyone else's text
        // stays in the balloons.
        if (chatMates_ == nullptr || !chatMates_->inSameChatGroup(doid, pilot_) || !chatMates_->inChatGroup(doid))
            return;
        if (window_ != nullptr) {
            window_->addMessage(doid, line);
            // The line is added first, then a window that should be visible but is not gets shown,
            // with the hint on how to hide it. A window the user closed stays closed, because
            // chatWindowIdeallyVisible() is false for it.
            if (chatWindowIdeallyVisible() && !window_->isVisible()) {
                if (PixSysMesgSender* sender = sysMesgSender()) {
                    WChar hint[ChatWindowHintUnits];
                    DataDrivenFormatter(ChatWindowHint()).format(hint, ChatWindowHintUnits);
                    sender->sendSysMesg(0, 0, hint);
                }
                window_->setVisible(true);
            }
        }
        if (groupListener_ != nullptr)
            groupListener_->onAccChatLine(doid, line);
    }
    void onBalloonFocusLost() override {}

    // PixClientPreferencesNotify
    void onPreferenceChanged(const StringId& name, const StringId& value, int) override
    {
        // The setters called below would otherwise write the value back into the preferences. For
        // the filter, "0" turns it off, while "1" and unreadable text turn it on. A colour stored
        // as "16744448" becomes 0xFF8000.
        guard_ = true;
        if (name == StringId(ProfanityPreference))
            setProfanityFilterEnabled(PreferenceNumber(value, 1) != 0);
        else if (name == StringId(ColourPreference))
            setPilotTextColor(static_cast<u32>(PreferenceNumber(value, 0)));
        guard_ = false;
    }
    void onPreferencesReady(bool ok) override
    {
        // Only a failure needs work here: the defaults are applied, under the guard so that they
        // are not written to the preferences.
        if (ok)
            return;
        guard_ = true;
        setProfanityFilterEnabled(true);
        setPilotTextColor(0);
        guard_ = false;
    }

    // PixAccChatWindowUser
    void sendMessage(const WChar* text) override
    {
        // Text typed into the window goes through the balloons and not directly into the message
        // queue, so without balloons it is dropped.
        if (balloons_ != nullptr && text != nullptr)
            balloons_->enqueueText(text);
    }
    u32 colourFor(u64 doid) override
    {
        const AccChatDisplayAttribute& a = display(doid).attribute;
        // Packs the bytes as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. An attribute without the
        // colour flag gives 0.
        if ((a.flags & AccChatDisplayFlagFontColor) == 0)
            return 0;
        return (static_cast<u32>(a.fontColor[0]) << 16) | (static_cast<u32>(a.fontColor[1]) << 8) | a.fontColor[2];
    }
    void invite(u64) override {}
    void remove(u64) override {}
    void requestClose() override
    {
        // Remembered so that later group changes and chat lines do not show the window again;
        // setChatWindowEnabled(true, ...) lifts it.
        hiddenByUser_ = true;
        if (window_ != nullptr)
            window_->setVisible(false);
    }
    void memberAdded(u64) override {}
    void memberRemoved(u64) override {}
    void focusGained() override {}
    void focusLost() override {}

    // PixWobLocatarUser
    void onLocatarChanged(PiWobAvatar* locatar, bool) override
    {
        // The avatar is kept because queue() reads the chat privilege from it; the doid is read
        // again from the directory.
        pilotAvatar_ = locatar;
        pilot_ = locatars_ != nullptr ? locatars_->pilotDoid() : 0;
    }

private:
    // The first queued_ slots hold live messages owned by the manager. The pointers are left in
    // place, and resetting the count is what marks them as gone.
    void discardQueue()
    {
        for (int i = 0; i < queued_; ++i)
            delete queue_[static_cast<size_t>(i)];
        queued_ = 0;
    }
    // Takes ownership in every case: the message is stored, or deleted when the privilege is
    // missing or the queue is full.
    void queue(AccMessage* message)
    {
        if (message == nullptr)
            return;
        if (AccMessageTypeRestrictedByPrivileges(message->type_)) {
            // Starts as blocked, so a restricted message is refused when there is no pilot avatar
            // or when the guarded call does not get as far as the test.
            bool blocked = true;
            double suspendedUntil = 0.0;
            if (PiWobAvatar* avatar = pilotAvatar_) {
                FidGuardedCall(avatar, [&] {
                    u32 words[2] = {0, 0};
                    avatar->privileges(words);
                    blocked = (words[0] & AvPrivCanChatBit) == 0;
                    suspendedUntil = 0.0;
                });
            }
            if (blocked) {
                // Tells the assistant why nothing was sent; without an avatar the message is
                // dropped silently.
                if (assistant_ != nullptr && pilotAvatar_ != nullptr)
                    assistant_->avPrivDenied(AvPrivIdCanChat, suspendedUntil, 0);
                delete message;
                return;
            }
        }
        if (queued_ < AccManagerQueueLength) {
            queue_[static_cast<size_t>(queued_++)] = message;
            return;
        }
        // A full queue drops the newest message and keeps those waiting, so the order of what is
        // sent stays intact.
        ZLOG(sLog, 3, u"Overflowed AccManager outgoingMessageList\n");
        delete message;
    }
    void sendAccMessages()
    {
        // Without a pilot the messages are not sent but wait in the queue until there is one.
        if (pilot_ == 0)
            return;
        PixAccMessageSink* sink = transport_ != nullptr ? transport_->sender() : nullptr;
        int handled = 0;
        // queued_ is read again on each turn, so a message queued while a local copy is dispatched
        // can go out in the same pass.
        for (; handled < queued_; ++handled) {
            AccMessage* message = queue_[static_cast<size_t>(handled)];
            AccMessage* local = nullptr;
            // A plain text record names no speaker, and dispatch would credit it to
            // currentSender_, the last remote speaker. The locally routed type makes dispatch use
            // the pilot; the other types are cloned and get the pilot as sender.
            if (message->type_ == AccMessageTypeMesg) {
                local = NewAccMessageTypeLocallyRoutedMesg(message->message);
            } else {
                local = message->clone();
                if (local != nullptr)
                    local->senderDoid = pilot_;
            }
            // A missing sink counts as acceptance, so the pilot still sees its own chat without a
            // transport. The sink does not take over the message, which is deleted at the end of
            // the turn.
            const bool accepted = sink == nullptr || sink->sendAccMessage(message);
            if (!accepted) {
                ZLOG(sLog, 4, u"AccManager::sendAccMessages - sink did not accept\n");
                delete local;
                // The refused message and those behind it stay queued, in order, and are offered
                // again in the next step.
                break;
            }
            const AccMessageType type = message->type_;
            // Recipient records concern the transport alone and have no local effect, so their
            // copy is thrown away.
            if (type == AccMessageTypeAddRecipient || type == AccMessageTypeRemoveRecipient) {
                delete local;
            } else {
                logSent(*message);
                // dispatch deletes what it consumes, so the copy is deleted here only when it
                // returns false.
                if (local != nullptr && !dispatch(local))
                    delete local;
            }
            delete message;
        }
        // Closes the gap left by the handled messages: with 5 queued and 3 handled, slots 3 and 4
        // move to 0 and 1 and queued_ becomes 2.
        std::copy(queue_.begin() + handled, queue_.begin() + queued_, queue_.begin());
        queued_ -= handled;
    }
    void logSent(const AccMessage& m)
    {
        switch (m.type_) {
        case AccMessageTypeMesg:
        case AccMessageTypeMesgFromNewSender:
        case AccMessageTypeLocallyRoutedMesg:
            ZLOG(sLog, 5, u"AccManager sending message %s\n", m.message != nullptr ? m.message : u"");
            break;
        case AccMessageTypeBackspace:
            ZLOG(sLog, 5, u"AccManager sending backspace\n");
            break;
        case AccMessageTypeNewline:
            ZLOG(sLog, 5, u"AccManager sending newline (balloonid %d, nextMsg: %s)\n", m.newline.balloonId,
                 TrueFalse(m.newline.nextMessage));
            break;
        default:
            break;
        }
    }
    // For reading. An unknown doid yields the shared default entry, so writing through this
    // reference could change every avatar without an entry of its own; displayEntry() is the one
    // for writing.
    AccAvatarNode& display(u64 doid)
    {
        auto it = displays_.find(doid);
        return it != displays_.end() ? it->second : displays_[0];
    }
    // For writing: creates the entry on first use, starting from a plain AccAvatarNode and not
    // from a copy of the default. The reference stays valid when later entries are added, since
    // unordered_map does not move its elements.
    AccAvatarNode& displayEntry(u64 doid)
    {
        auto it = displays_.find(doid);
        if (it != displays_.end())
            return it->second;
        AccAvatarNode& node = displays_[doid];
        node.doid = doid;
        return node;
    }
    PixDoidDiraMap* doidMap()
    {
        // Looked up on first use and kept. While the environment has no map the lookup is repeated
        // on each call, so one registered later is still found.
        if (doidMap_ == nullptr && environment_ != nullptr)
            doidMap_ = static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName));
        return doidMap_;
    }
    PixSysMesgSender* sysMesgSender()
    {
        if (sysMesg_ == nullptr && environment_ != nullptr)
            sysMesg_ = GetSysMesgSender(environment_);
        return sysMesg_;
    }
    // Finds the speaker's own chat interface through the doid map. Null means there is no map or
    // no such interface, and the callers then skip the call.
    PixAccInterestedChatAuthor* author(u64 doid)
    {
        PixDoidDiraMap* map = doidMap();
        if (map == nullptr)
            return nullptr;
        static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PixAccInterestedChatAuthor)));
        return static_cast<PixAccInterestedChatAuthor*>(map->interfaceOfDoid(doid, name, -1));
    }
    void showText(const WChar* text, u64 speaker, AccMessageTrigger trigger)
    {
        PixAccInterestedChatAuthor* face = author(speaker);
        // The group listener gets the text only when the balloons did not take it, either because
        // there are none or because receiveText returned false. The speaker's own interface gets
        // it in both cases.
        const bool shown = balloons_ != nullptr && balloons_->receiveText(speaker, text, trigger);
        if (!shown && groupListener_ != nullptr)
            groupListener_->onAccChatText(speaker, text);
        if (face != nullptr)
            FidGuardedCall(face, [&] { face->accChatText(text); });
    }
    void gesture(u64 speaker, u8 index, bool flag, u64 target)
    {
        if (PixAccInterestedChatAuthor* face = author(speaker))
            FidGuardedCall(face, [&] { face->accGesture(index, flag, target); });
    }
    // True when the record was consumed (and released).
    bool dispatch(AccMessage* m)
    {
        const u64 sender = m->senderDoid;
        switch (m->type_) {
        case AccMessageTypeMesg:
            // Plain text belongs to whoever last sent a new-sender record: after "hi" from doid 7
            // as a new sender, a plain "there" is shown for 7 too. This relies on the records
            // being dispatched in the order they were sent.
            showText(m->message, currentSender_, m->trigger);
            break;
        case AccMessageTypeMesgFromNewSender:
            currentSender_ = sender;
            showText(m->message, sender, m->trigger);
            break;
        case AccMessageTypeLocallyRoutedMesg:
            showText(m->message, pilot_, m->trigger);
            break;
        case AccMessageTypeBackspace:
            if (balloons_ != nullptr)
                balloons_->addBackSpace(sender);
            break;
        case AccMessageTypeNewline:
            if (balloons_ != nullptr)
                balloons_->addNewline(sender, m->newline.balloonId, m->newline.nextMessage);
            break;
        case AccMessageTypeChatdisplay: {
            AccAvatarNode& node = displayEntry(sender);
            // Merged before colourFor reads the entry back below, so the window and the listener
            // are told the new colour. The balloons get just the part that changed.
            node.attribute.mergeIn(m->accChatDisplayAttribute);
            if (balloons_ != nullptr)
                balloons_->applyDisplayAttribute(sender, m->accChatDisplayAttribute);
            if ((m->accChatDisplayAttribute.flags & AccChatDisplayFlagFontColor) != 0) {
                const u32 colour = colourFor(sender);
                if (window_ != nullptr)
                    window_->partnerColourChanged(sender, colour);
                if (groupListener_ != nullptr)
                    groupListener_->onAccNameColourChanged(sender, colour);
            }
            break;
        }
        case AccMessageTypeGesture:
            // An untargeted gesture is aimed at the sender's stored emotion target, which is 0 if
            // none has been set.
            gesture(sender, m->gesture.index, m->gesture.turnOn, display(sender).emotionTarget);
            break;
        case AccMessageTypeTargettedGesture:
            gesture(sender, m->gesture.index, m->gesture.turnOn, m->gesture.targetDoid);
            break;
        case AccMessageTypeEmotionTarget: {
            AccAvatarNode& node = displayEntry(sender);
            // Only the pilot's own target gets a label change. The earlier one is removed first,
            // since lookAtLabel_ holds a single handle; target 0 just removes it.
            if (sender == pilot_) {
                removeLookAtLabel();
                if (m->targetDoid != 0 && labels_ != nullptr)
                    lookAtLabel_ = labels_->addLabelModification(m->targetDoid, 0, 1.3);
            }
            node.emotionTarget = m->targetDoid;
            if (PixAccInterestedChatAuthor* face = author(sender)) {
                const u64 target = m->targetDoid;
                FidGuardedCall(face, [&] { face->accEmotionTarget(target); });
            }
            break;
        }
        case AccMessageTypeBalloonReference:
            if (balloons_ != nullptr)
                balloons_->setBalloonReference(sender, m->balloon.doid, m->balloon.id);
            break;
        // Not consumed: the record is not deleted and still belongs to the caller.
        case AccMessageTypeAddRecipient:
        case AccMessageTypeRemoveRecipient:
            return false;
        // Types without a case are ignored but still count as consumed, so they are deleted below.
        default:
            break;
        }
        delete m;
        return true;
    }
    void removeLookAtLabel()
    {
        // Handle 0 means that no label is changed, so repeated calls do nothing.
        if (lookAtLabel_ != 0 && labels_ != nullptr)
            labels_->removeLabelModification(lookAtLabel_);
        lookAtLabel_ = 0;
    }
    bool chatWindowIdeallyVisible()
    {
        ZLOG(sLog, 5,
             u"AccManager[%llu]::chatWindowIdeallyVisible(): accChatWindowHiddenByUser_ = %s, accChatWindowMinAvatars_ = %d\n",
             static_cast<unsigned long long>(pilot_), TrueFalse(hiddenByUser_), minPeople_);
        const int n = chatMates_ != nullptr ? chatMates_->numAvatarsInChatGroup(pilot_) : 0;
        // With a minimum of 3, a group of 3 around a known pilot gives true unless the user closed
        // the window. A disabled window has a minimum of 201, which a group of at most 200 does
        // not reach.
        const bool visible = n >= minPeople_ && !hiddenByUser_ && pilot_ != 0;
        ZLOG(sLog, 5, u"AccManager::chatWindowIdeallyVisible(): numAvatarsInChatGroup = %d, returning %s\n", n,
             TrueFalse(visible));
        return visible;
    }
    void showOrHideWindow()
    {
        if (window_ != nullptr)
            window_->setVisible(chatWindowIdeallyVisible());
    }
    void makeChatWindow()
    {
        auto* factory = environment_ != nullptr
                            ? static_cast<PixAccChatWindowFactory*>(environment_->variable(StringId(AccChatWindowFactoryEnvName)))
                            : nullptr;
        // Without a factory there is no window; the next setChatSource with a pilot tries again.
        if (factory == nullptr)
            return;
        window_ = factory->newAccChatWindow();
        if (window_ == nullptr)
            return;
        ZLOG(sLog, 4, u"AccManager::setChatSource(): creating accChatWindow for pilotDoid_ == %llu\n", static_cast<unsigned long long>(pilot_));
        window_->setEnvironment(environment_);
        window_->setGroupId(0);
        window_->setPilotDoid(pilot_);
        window_->setUser(this);
        window_->setPartner(AccChatWindowSystemPartner);
        // Kept hidden while it is being set up; the last line of this method decides whether it
        // shows.
        window_->setVisible(false);
        window_->setMode(AccChatWindowModeHistory);
        window_->setWindowName(u"Zamta_ChatHistory");
        window_->setRunMode(RunModeOperating);
        window_->setTitle(u"Chat History");
        window_->addMember(pilot_);
        // Passes the current settings through the normal path, which works out the new window's
        // visibility from them.
        setChatWindowEnabled(!hiddenByUser_, minPeople_);
    }

    PixEnvironment* environment_ = nullptr;
    void* fileSystem_ = nullptr;
    void* clientScreen_ = nullptr;
    PixAccMessageTransportConfiguration* transport_ = nullptr;
    PixAccProfanityFilter* filter_ = nullptr;
    PixAccChatGroupListener* groupListener_ = nullptr;
    PixLabelManager* labels_ = nullptr;
    PixWobLocatarDirectory* locatars_ = nullptr;
    PoxAvPrivClientAssistant1* assistant_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PixDoidDiraMap* doidMap_ = nullptr;
    PixSysMesgSender* sysMesg_ = nullptr;
    PiWobAvatar* pilotAvatar_ = nullptr;
    // 0 while there is no pilot; sending and the chat window both depend on it.
    u64 pilot_ = 0;
    // The speaker of plain text records, set by the latest new-sender record.
    u64 currentSender_ = 0;
    // Slots 0 to queued_ - 1 hold owned messages, oldest first; what lies beyond is stale.
    std::array<AccMessage*, AccManagerQueueLength> queue_{};
    int queued_ = 0;
    std::vector<ListenerNode*> listeners_;
    // Holds the default under key 0 from setUpResources on, so real avatars need a doid other than
    // 0.
    std::unordered_map<u64, AccAvatarNode> displays_;
    PoxViewableHelper1* viewable_ = nullptr;
    PoxAccAvatarTracker1* tracker_ = nullptr;
    PoxAccChatMateManager1* chatMateOwner_ = nullptr;
    PixAccChatMates* chatMates_ = nullptr;
    PixAccChatBalloonsDriver* balloons_ = nullptr;
    PixAccChatWindow* window_ = nullptr;
    PoxAccScriptHook* hook_ = nullptr;
    int minPeople_ = ChatWindowNeverMinimum;
    bool hiddenByUser_ = false;
    bool windowAllowed_ = true;
    bool filtering_ = true;
    u32 pilotColour_ = 0;
    // True while preference values are being applied, which keeps the setters from storing them
    // again.
    bool guard_ = false;
    u32 lookAtLabel_ = 0;
};

} // namespace

// Setting up is a separate step after construction, and the balloons factory has to be in place
// before this call.
PoxAccManager* NewAccManager()
{
    AccManager* manager = ZAMTA_NEW(AccManager)();
    manager->setUpResources();
    return manager;
}

// The pointer is kept, not owned, so the factory has to outlive the managers' creation; null makes
// later managers run without balloons.
void SetAccChatBalloonsFactory(PixAccChatBalloonsFactory* factory)
{
    sBalloonsFactory = factory;
}
