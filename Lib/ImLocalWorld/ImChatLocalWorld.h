// A conversation's local world as its chat uses it: the simulation over the real components, whose
// in-world chat system can be the chat window's chat source, speaking over the conversation's chat
// record transport, and whose UI distributor takes the keys the chat system leaves. The chat
// system speaks for the user's avatar: the world's user hears when that avatar enters the world
// and when it goes.
//
//     PixImChatLocalWorld* world = NewImChatLocalWorld();
//     world->setUser(chat);
//     if (world->start(setup))                 // the simulation operating, stepping on the queue
//         window->setFallbackEventSink(world->fallbackSink());
//     world->begin();                          // the chat system operating
//     world->beginScene();                     // the first chat prop
//     world->placeAvatar(doid, edprops);       // a participant's avatar at its seat
//     window->setPainterSubject(world->scenePainter());
//     // chat->onPilotAvatarChanged(true):
//     world->setTransport(trampoline);         // null leaves the conversation
//     window->setChatSource(world->chatSource());
//     ...
//     world->deleteMe();
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiImChatSource;
class PiTfsFileSystem;
class PiUiEventSink;
class PiUiFocusDistributor;
class PiUiWindow;
class PixAccMessageTransport;
class PixEnvironment;
class PixRenScenePainter;
class PoXmlElement;

// What the conversation hands its world; a member is null when the conversation has none.
struct ImChatLocalWorldSetup
{
    PixEnvironment* environment = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PiTfsFileSystem* resourcesFileSystem = nullptr;
    PiTfsFileSystem* localFileSystem = nullptr;
    void* dobCluster = nullptr;
    void* avMan = nullptr;
    void* perfKnobManager = nullptr;
    void* soundAdaptor = nullptr;
    u64 pilotDoid = 0;
    // The chat window's.
    PiUiFocusDistributor* uiFocusDistributor = nullptr;
    PiUiWindow* uiWindow = nullptr;
    // The chat window's paint target (PixRenderSystem); null: the world draws nothing.
    void* renderSystem = nullptr;
};

class ImChatScene;
class SimInABox;

class PixImChatLocalWorldUser
{
public:
    // The user's avatar entered the world (true) or left it.
    virtual void onPilotAvatarChanged(bool inWorld) = 0;
    // The user's avatar's look changed since it was made (the element is the world's).
    virtual void onLookChanged(u64 doid, PoXmlElement* edprops) = 0;
    // A step of the world ran, on its schedule or late.
    virtual void onStepDone(bool) {}

protected:
    ~PixImChatLocalWorldUser() = default;
};

class PixImChatLocalWorld
{
public:
    // Builds the world and sets it operating; false (nothing running) without an environment or
    // an event queue.
    virtual bool start(const ImChatLocalWorldSetup& setup) = 0;
    virtual void setUser(PixImChatLocalWorldUser* user) = 0;
    virtual void setTransport(PixAccMessageTransport* transport) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // The scene begins: the chat system operates (once).
    virtual void begin() = 0;
    // The scene's first chat prop is made (once).
    virtual void beginScene() = 0;
    // The participant's avatar in the scene, made with the edprops (null: the dummy look) at its
    // seat; false when it is there already or the host could not make it. The user's avatar's
    // edprops are kept as the look it was made with.
    virtual bool placeAvatar(u64 doid, const PoXmlElement* edprops) = 0;
    virtual bool hasAvatar(u64 doid) = 0;
    // Puts the edprops on the participant's avatar; false when it has none or they do not apply.
    virtual bool applyEdprops(u64 doid, const PoXmlElement* edprops) = 0;
    // The participant left: its avatar goes.
    virtual void removeAvatar(u64 doid) = 0;
    // The scene, null before start.
    virtual ImChatScene* scene() = 0;
    // Null before start.
    virtual PiImChatSource* chatSource() = 0;
    // What draws the world's view into a render system, one frame per call (the viewer's); null
    // before start.
    virtual PixRenScenePainter* scenePainter() = 0;
    virtual PiUiEventSink* fallbackSink() = 0;
    // The simulation, null before start.
    virtual SimInABox* simulation() = 0;
    // Stops the world and frees it; the window must have let go of the chat source and sink.
    virtual void deleteMe() = 0;

protected:
    ~PixImChatLocalWorld() = default;
};

PixImChatLocalWorld* NewImChatLocalWorld();
