// The chat window as its conversation drives it, and what the window asks of the conversation.
// Free of toolkit types, for the conversation's side.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class ImWindowManager;
class PiEventQueue;
class PiImChatSource;
class PiUiEventSink;
class PixEnvironment;
class PixRenScenePainter;
class PixRenderSystem;
class PixTexAssetManager;
class PixViewer;

struct ImChatParticipantEntry
{
    u64 doid;
    std::u16string name;
    bool present;
};

// The conversation controller, as the window calls it.
class PiImChatWindowController
{
public:
    virtual void leaveChat() = 0;
    // The text entered in the invite dialog.
    virtual void invite(const WChar* name) = 0;
    virtual void addBuddy(const WChar* name) = 0;
    // The conversation's participants, for the participants menu.
    virtual std::vector<ImChatParticipantEntry> chatParticipants() = 0;
    // The window is gone (closed by the user).
    virtual void chatWindowGone() = 0;

protected:
    ~PiImChatWindowController() = default;
};

class PiUiFocusDistributor;
class PiUiWindow;

class PiImChatWindow
{
public:
    // Frozen until Operating: the window manager takes the window at the start.
    virtual void setRunMode(RunMode mode) = 0;
    // Stops, and frees the window and itself.
    virtual void deleteMe() = 0;
    virtual void setWindowManager(ImWindowManager* manager) = 0;
    // Where the 3-D view's painter finds its services; set before Operating.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // What the 3-D view's painter draws each frame (the local world's scene; null: nothing).
    virtual void setPainterSubject(PixRenScenePainter* subject) = 0;
    // What the typing hint is drawn through: the viewer of the view's scene and the queue its
    // viewable runs on (the hint is drawn once both are set; a null viewer takes it away), and the
    // texture manager of the hint's picture.
    virtual void setViewTarget(PixViewer* viewer) = 0;
    virtual void setViewSettings(PiEventQueue* queue) = 0;
    virtual void setHintTexture(PixTexAssetManager* textures) = 0;
    // The render target of the 3-D view's painter while Operating; null when no painter draws the
    // view (a display without OpenGL windows).
    virtual PixRenderSystem* paintTarget() = 0;
    // The painter draws the whole 3-D view again (nothing once the view went).
    virtual void repaintView() = 0;
    virtual void setController(PiImChatWindowController* controller) = 0;
    // The history joins the source; its keys go to the source's input sink.
    virtual void setChatSource(PiImChatSource* source) = 0;
    // Where keys go that the source does not take.
    virtual void setFallbackEventSink(PiUiEventSink* sink) = 0;
    virtual void setCanInvite(bool canInvite) = 0;
    virtual void setInitiatorName(const char* utf8) = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void setSelfDoid(u64 doid) = 0;
    virtual void conversationEnded(bool ownerLeft) = 0;
    virtual void flushPendingInput() = 0;
    // The window manager's id of the window.
    virtual u32 windowId() = 0;
    // The window as a QWidget.
    virtual void* windowWidget() = 0;
    // The veil in place of the 3-D view while the scene is built, the view again, and one step
    // of the veil's animation.
    virtual void showVeil() = 0;
    virtual void hideVeil() = 0;
    virtual void veilTick() = 0;
    // The platform window over the 3-D view, made Operating on first use (null after the view went).
    virtual PiUiWindow* qtUiWindow() = 0;
    // The focus holders the local world's components keep in this window.
    virtual PiUiFocusDistributor* uiFocusDistributor() = 0;

protected:
    ~PiImChatWindow() = default;
};

// Null without the toolkit's application object (a build or run without windows).
PiImChatWindow* NewImChatWindow();
