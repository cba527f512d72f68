/*
 * Runs one conversation's simulation as a self-renewing timer event over components that a kit
 * makes and owns. startOperating makes, configures and publishes the components in a fixed order
 * and queues the first event; onEvent runs a step, and each step queues the next. While no avatar
 * is ready, a step asks the host's map for the pilot's avatar, whose answer is passed to the
 * camera, world, chat system and listener. stopOperating undoes the start: it removes the event,
 * cancels the request, releases the components and withdraws their environment entries. The
 * environment and event queue must be set before the start.
 */
#include "ImLocalWorld/SimInABox.h"

#include "Camera/PixCameraAdvisor.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/MathFpu.h"
#include "TimeApi/PiTimeClock.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdint>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"SimInABox");

// Seconds on the queue's clock: the first step falls due this long after the start.
constexpr double FirstStepDelay = 1.0 / 30.0;
// Seconds; a step that begins this much or more after its due time restarts the schedule from the
// present.
constexpr double LateLimit = 0.1;
constexpr size_t HostNameUnits = 128;

// Started in this order once every component is configured.
constexpr SimComponent OperatingOrder[] = {SimComponentLights,        SimComponentTerrain,  SimComponentModels,
                                           SimComponentInteractables, SimComponentTextures, SimComponentMaterials,
                                           SimComponentUiDistributor, SimComponentHost,     SimComponentViewer,
                                           SimComponentWorld,         SimComponentMorphs,   SimComponentEmotions};

// Released in this order when the simulation stops.
constexpr SimComponent ReleaseOrder[] = {SimComponentChat,        SimComponentTerrainView,   SimComponentTerrain,
                                         SimComponentFilter,      SimComponentHotSpots,      SimComponentUiDistributor,
                                         SimComponentViewer,      SimComponentWorld,         SimComponentMorphs,
                                         SimComponentSkinFactory, SimComponentEmotions,      SimComponentModels,
                                         SimComponentTextures,    SimComponentInteractables, SimComponentMaterials,
                                         SimComponentHost,        SimComponentDupSink,       SimComponentLights};

}  // namespace

// The span views a constant array of static storage, so it stays valid after the call.
std::span<const SimComponent> SimInABoxReleaseOrder()
{
    return ReleaseOrder;
}

SimInABox* NewSimInABox(PixSimInABoxKit* kit)
{
    return ZAMTA_NEW(SimInABox)(kit);
}

// Takes back the two things that could still call into this object, the queued event and the
// avatar request. Components are released in stopOperating, not here.
SimInABox::~SimInABox()
{
    // A simulation deleted while Operating still takes its event off the queue.
    if (setup_.eventQueue != nullptr && stepEventId_ != EventIdNull)
        setup_.eventQueue->removeEvent(stepEventId_);
    dropMapRequest();
}

// The clock always follows the queue, so a null queue clears both. startOperating uses both
// without a check.
void SimInABox::setEventQueue(PiEventQueue* queue)
{
    setup_.eventQueue = queue;
    clock_ = queue != nullptr ? queue->timeClock() : nullptr;
}

// The presence is not stored: a call that comes too early is dropped, and onDoidDiraMappingChanged
// passes one on again with its next report.
void SimInABox::setChatSource(PiWobPresence* presence)
{
    if (made(SimComponentChat) && kit_->operating(SimComponentChat))
        kit_->setChatSource(presence);
}

// Stored first, so a call before the start still reaches the components through the setup; an
// interactable manager already made is told directly.
void SimInABox::setUiFocusDistributor(PiUiFocusDistributor* distributor)
{
    setup_.uiFocusDistributor = distributor;
    if (made(SimComponentInteractables))
        kit_->setUiFocusDistributor(distributor);
}

void SimInABox::setAccMessageTransport(void* transport)
{
    setup_.accTransport = transport;
    if (made(SimComponentChat))
        kit_->setAccMessageTransport(transport);
}

// The setup copy serves components configured later. A pending request asks for the former doid,
// so it is cancelled; step makes a new one once the doid is not 0 and no avatar is ready.
void SimInABox::setPilotDoid(u64 doid)
{
    setup_.pilotDoid = doid;
    for (SimComponent component : {SimComponentHost, SimComponentWorld, SimComponentViewer, SimComponentInteractables})
        if (made(component))
            kit_->setPilotDoid(component, doid);
    dropMapRequest();
}

void SimInABox::setLocatar(PiWobAvatar* avatar)
{
    if (made(SimComponentWorld))
        kit_->setLocatar(avatar);
}

void SimInABox::setHostName(const std::u16string& name)
{
    if (made(SimComponentHost))
        kit_->setHostName(name.substr(0, HostNameUnits));
}

void SimInABox::setInteractionValues(u32 first, u32 second)
{
    setup_.interactionValues[0] = first;
    setup_.interactionValues[1] = second;
}

// The value is kept even without an avatar, so avatarView() reports the last one set.
void SimInABox::setAvatarView(u32 value)
{
    avatarView_ = value;
    if (avatar_ == nullptr)
        return;
    // The local copy keeps the guarded call on one pointer even if avatar_ changes meanwhile.
    PiWobAvatar* avatar = avatar_;
    FidGuardedCall(avatar, [&] {
        auto* controls = static_cast<PixAvatarViewControls*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0));
        if (controls != nullptr)
            controls->setAvatarView(value);
    });
}

// Sets an environment variable and, for a non-null value of our own, records the pair so that
// stopOperating can withdraw it. The record copies the name but holds only the pointer, which is
// later compared, not dereferenced.
void SimInABox::publish(const WChar* name, void* value, bool ours)
{
    setup_.environment->setVariable(StringId(name), value, true);
    if (ours && value != nullptr)
        published_.emplace_back(name, value);
}

// Fifteen components are made up front; the skin factory, terrain view and dup sink follow between
// configure calls. configure may use the faces of components configured earlier, so moving a call
// can leave a later component without what it looks up.
void SimInABox::startOperating()
{
    for (SimComponent component : {SimComponentWorld, SimComponentViewer, SimComponentHost}) {
        kit_->make(component);
        made_[component] = true;
    }
    avatarView_ = 1;
    for (SimComponent component :
         {SimComponentChat, SimComponentInteractables, SimComponentTextures, SimComponentMaterials,
          SimComponentEmotions, SimComponentMorphs, SimComponentModels, SimComponentTerrain, SimComponentHotSpots,
          SimComponentLights, SimComponentUiDistributor, SimComponentFilter}) {
        kit_->make(component);
        made_[component] = true;
    }

    kit_->configure(SimComponentUiDistributor, setup_);
    uiEventSink_ = kit_->face(SimFaceUiEventSink);

    void* textures = kit_->face(SimFaceContentTextures);
    // One texture manager serves both names. Textures, models and morphs are published before
    // their own configure call, while the world, viewer and host are published after theirs.
    publish(u"contentTexAssetManager", textures);
    publish(u"interfaceTexAssetManager", textures);
    kit_->configure(SimComponentTextures, setup_);

    kit_->configure(SimComponentMaterials, setup_);

    publish(u"somAssetManager", kit_->face(SimFaceModels));
    kit_->configure(SimComponentModels, setup_);

    // Passed as not ours, so it is never recorded and stays in the environment after the stop.
    publish(u"renderSystem", setup_.renderSystem, false);
    kit_->make(SimComponentSkinFactory);
    made_[SimComponentSkinFactory] = true;
    kit_->configure(SimComponentSkinFactory, setup_);
    publish(u"renVbufFactory", kit_->face(SimFaceVbufFactory));

    kit_->configure(SimComponentEmotions, setup_);
    publish(u"emotionInstanceFactory", kit_->face(SimFaceEmotionInstances));

    kit_->configure(SimComponentFilter, setup_);

    kit_->configure(SimComponentWorld, setup_);
    publish(u"world", kit_->face(SimFaceWorld));
    publish(u"diraFactoryManager", kit_->face(SimFaceDiraFactories));
    publish(u"renLightSource", kit_->face(SimFaceLightSource));

    kit_->configure(SimComponentInteractables, setup_);

    kit_->configure(SimComponentTerrain, setup_);
    kit_->make(SimComponentTerrainView);
    made_[SimComponentTerrainView] = true;

    kit_->configure(SimComponentViewer, setup_);
    publish(u"viewer", kit_->face(SimFaceViewer));
    publish(u"uiRenSceneRenderer", kit_->face(SimFaceSceneRenderer));

    kit_->configure(SimComponentLights, setup_);

    kit_->make(SimComponentDupSink);
    made_[SimComponentDupSink] = true;
    kit_->configure(SimComponentHost, setup_);
    publish(u"diraMan", kit_->face(SimFaceDiraMan));
    publish(u"hostMan", kit_->face(SimFaceHost));

    publish(u"morphAssetManager", kit_->face(SimFaceMorphs));
    kit_->configure(SimComponentMorphs, setup_);

    kit_->configure(SimComponentChat, setup_);

    for (SimComponent component : OperatingOrder)
        kit_->setOperating(component);
    // Sent again once these two are started; the world and viewer get the doid here only through
    // the setup given to configure.
    kit_->setPilotDoid(SimComponentHost, setup_.pilotDoid);
    kit_->setPilotDoid(SimComponentInteractables, setup_.pilotDoid);

    const double due = clock_->time() + FirstStepDelay;
    // Remembered so that step can measure how late it really runs.
    nextStepTime_ = due;
    stepEventId_ = setup_.eventQueue->addEvent(this, due);
    ZLOG(sLog, 4, u"SimInABox::startOperating stepEventId_  %d", static_cast<int>(stepEventId_));
}

// An event with any other id is ignored. The id is cleared before the step because this event is
// spent: a stop from within the step must not try to remove it.
void SimInABox::onEvent(unsigned id)
{
    if (id != stepEventId_)
        return;
    stepEventId_ = EventIdNull;
    step();
}

Name SimInABox::name()
{
    return Name(u"SimInABox");
}

// Steps the world first, since its goal offset decides below whether the run is on schedule, then
// the viewer, chat, textures and models. The next event is queued last.
void SimInABox::step()
{
    const double now = clock_->time();
    ++stepCount_;
    const s64 goalOffset = kit_->stepWorld();
    kit_->step(SimComponentViewer);
    // The chat system is not in OperatingOrder, so its state is asked for at every step.
    if (kit_->operating(SimComponentChat))
        kit_->step(SimComponentChat);
    kit_->step(SimComponentTextures);
    kit_->step(SimComponentModels);

    bool onSchedule;
    // On schedule, the next due time is counted from the last due time, so small delays do not add
    // up: with a period of 1/30 s, a step due at 10.00 but run at 10.05 sets 10.033. Run at 10.20,
    // it is late and sets 10.233, giving up the lost time. A negative offset, with the world ahead
    // of its goal, also takes the second branch, however punctual the step was.
    if (now - nextStepTime_ < LateLimit && goalOffset >= 0) {
        nextStepTime_ += kit_->worldStepPeriod();
        kit_->updatePendingMaterials();
        onSchedule = true;
    } else {
        nextStepTime_ = now + kit_->worldStepPeriod();
        kit_->lateStep();
        onSchedule = false;
    }

    // One request at a time: an answer does not clear mapRequest_, so no other is made until
    // dropMapRequest. If the map is null or gives no request, the next step tries again.
    if (!avatarReady_ && mapRequest_ == nullptr && setup_.pilotDoid != 0) {
        auto* map = static_cast<PixDoidDiraMap*>(kit_->face(SimFaceDoidDiraMap));
        if (map != nullptr) {
            ZLOG(sLog, 4, u"Kicking off diraMapRequest_ \n");
            // Stored before it is started, so that an answer arriving during startRequest already
            // finds it in place.
            mapRequest_ =
                map->interfaceOf(setup_.pilotDoid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), -1, this);
            if (mapRequest_ != nullptr)
                mapRequest_->startRequest();
        }
    }

    if (stepListener_ != nullptr)
        stepListener_->onStepDone(onSchedule);

    // Holds at steps 29, 61, 93 and so on, once in 32 steps, which is roughly once a second.
    if (stepCount_ % 32 == 29 && MathCheckAndSetFpuPrecisionAndRounding() != Ok)
        ZLOG(sLog, 2, u"tag=7e09af73 FPU precision/rounding problem detected; applying fix.\n");

    // A listener may have stopped the simulation.
    if (runMode() != RunModeOperating || setup_.eventQueue == nullptr)
        return;
    // Queued only here, after the spent id was cleared, so at most one step event is pending.
    stepEventId_ = setup_.eventQueue->addEvent(this, nextStepTime_);
    ZLOG(sLog, 4, u"SimInABox::handleStepEvent stepEventId_  %d", static_cast<int>(stepEventId_));
}

// The request asked for the PiWobAvatar interface, so the untyped face is cast to that type.
void SimInABox::onDoidInterface(u64 doid, void* face)
{
    onDoidDiraMappingChanged(doid, static_cast<PiWobAvatar*>(face));
}

// Takes over a new avatar, or null when it is gone. Calls into the avatar run under a guard, and
// the outcome goes to the camera, world, chat and listener alike.
void SimInABox::onDoidDiraMappingChanged(u64 doid, PiWobAvatar* avatar)
{
    ZLOG(sLog, 4, u"onDoidDiraMappingChanged: doid=%lld av=0x%x \n", static_cast<long long>(doid),
         static_cast<u32>(reinterpret_cast<uintptr_t>(avatar)));
    avatar_ = avatar;
    PiWobPresence* presence = nullptr;
    void* advisor = nullptr;
    if (avatar != nullptr) {
        // Both are fetched from the kit beforehand, so the guarded part holds only calls on the
        // avatar.
        const u64 hostAddress = kit_->hostAddress();
        void* distributor = kit_->uiDistributor();
        const bool completed = FidGuardedCall(avatar, [&] {
            avatarReady_ = true;
            (void)avatar->doid();
            avatar->setPilotMode(hostAddress, distributor);
            presence = avatar->avatarMainPresence();
            advisor = avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)), 0);
        });
        // A call that broke off may have filled in some results already; all are dropped, so the
        // report counts as no avatar.
        if (!completed) {
            avatarReady_ = false;
            avatar_ = nullptr;
            presence = nullptr;
            advisor = nullptr;
        }
    } else {
        avatarReady_ = false;
    }
    // Told on null as well, so that none of them keeps the former avatar.
    kit_->setCameraAdvisor(advisor);
    setLocatar(avatar_);
    setChatSource(presence);
    if (stepListener_ != nullptr)
        stepListener_->onAvatarChanged(avatar_);
}

// The member is cleared before the cancel, so a call that comes back here meanwhile finds nothing
// to cancel twice.
void SimInABox::dropMapRequest()
{
    if (mapRequest_ == nullptr)
        return;
    PixRequest* request = mapRequest_;
    mapRequest_ = nullptr;
    request->cancelRequest();
}

// The event and the request go first, so neither can reach a component being released. Components
// not made are skipped, so a second stop releases nothing.
void SimInABox::stopOperating()
{
    if (setup_.eventQueue != nullptr && stepEventId_ != EventIdNull)
        setup_.eventQueue->removeEvent(stepEventId_);
    stepEventId_ = EventIdNull;
    dropMapRequest();
    for (SimComponent component : ReleaseOrder) {
        if (!made_[component])
            continue;
        // The viewer's name is emptied before its release, so components released after it cannot
        // look it up; the other names are withdrawn after the loop. An entry that someone else has
        // replaced no longer matches its recorded value and is left alone.
        if (component == SimComponentViewer && setup_.environment != nullptr)
            publish(u"viewer", nullptr);
        kit_->release(component);
        made_[component] = false;
    }
    // The components are gone; the environment may outlive them, and a later reader must not find
    // them there (the render system is not ours and stays).
    if (setup_.environment != nullptr)
        for (const auto& [name, value] : published_)
            if (setup_.environment->variable(StringId(name.c_str())) == value)
                setup_.environment->setVariable(StringId(name.c_str()), nullptr, true);
    published_.clear();
}

// Forgets the queue without removing an event from it, so stopOperating must come first. The file
// systems, UI window, focus distributor and chat transport keep their values for the next start.
void SimInABox::clearConfiguredState()
{
    stepEventId_ = EventIdNull;
    nextStepTime_ = 0.0;
    setup_.interactionValues[0] = setup_.interactionValues[1] = 0;
    avatarView_ = 0;
    stepCount_ = 0;
    avatar_ = nullptr;
    avatarReady_ = false;
    dropMapRequest();
    uiEventSink_ = nullptr;
    stepListener_ = nullptr;
    setup_.viewerListener = nullptr;
    setup_.eventQueue = nullptr;
    clock_ = nullptr;
    setup_.environment = nullptr;
    setup_.renderSystem = nullptr;
    setup_.pilotDoid = 0;
}
