// The chat balloons as the chat manager and the grouping see them: the public face (published as
// AccChatBalloonsEnvName), the face the manager drives, and the factory the manager makes them
// with (registered by whoever provides balloons, see SetAccChatBalloonsFactory).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include "AccMessage/AccMessage.h"

class PiEventQueue;
class PiUiEventSink;
class PiTimeClock;
class PixAccAvatarTracker;
class PixAccBalloonHandle;
class PixAccChatMates;
class PixEnvironment;
class PixSoundManager3;
struct RenderSettingsBlock;
struct ViewerSubviewableDescNode;
struct AccBalloonAvatarInfo;

enum AccChatBalloonVisibility : int
{
    AccChatBalloonVisibilityHidden = -2,
    AccChatBalloonVisibilityLowPriority = -1,
    AccChatBalloonVisibilityDefault = 0,
    AccChatBalloonVisibilityHighPriority = 1,
    AccChatBalloonVisibilitySuperHighPriority = 2,
};

class PixAccChatBalloonVisibility
{
public:
    virtual int balloonVisibility(u64 doid) = 0;

protected:
    ~PixAccChatBalloonVisibility() = default;
};

class PixAccChatBalloons
{
public:
    virtual bool selectedBalloon(u64* doid, float* y) = 0;
    virtual void selectNextBalloon(int steps) = 0;
    virtual void selectBalloonAt(u64 doid, float y, float tolerance) = 0;
    virtual void clearSelection() = 0;
    virtual void referenceSelectedBalloon() = 0;
    virtual void setFrozen(bool frozen) = 0;
    virtual void setPilotTextColor(u32 rgb) = 0;
    virtual u32 pilotTextColor() = 0;
    virtual void setVisibilitySource(PixAccChatBalloonVisibility* source) = 0;
    virtual void refreshVisibility() = 0;
    virtual PixAccChatBalloonVisibility* visibility() = 0;
    virtual void takeFocus() = 0;
    virtual bool canType() = 0;
    virtual const AccBalloonAvatarInfo* avatarInfo(u64 doid) = 0;
    virtual void setTypingSuppressed(bool suppressed) = 0;
    // The avatar's balloon handle (null when the balloons offer none).
    virtual PixAccBalloonHandle* balloonHandle(u64 doid)
    {
        (void)doid;
        return nullptr;
    }

protected:
    ~PixAccChatBalloons() = default;
};

// What the balloons ask of the chat manager.
class PixAccBalloonUser
{
public:
    // The attribute's flags are cleared and the avatar's settings merged in.
    virtual void attrFor(u64 doid, AccChatDisplayAttribute* out) = 0;
    virtual u64 emotionTargetFor(u64 doid) = 0;
    // A finished line of the avatar's balloon.
    virtual void onBalloonText(u64 doid, const WChar* line) = 0;
    virtual void onBalloonFocusLost() = 0;

protected:
    ~PixAccBalloonUser() = default;
};

// The face the chat manager drives.
class PixAccChatBalloonsDriver
{
public:
    virtual void setBalloonUser(PixAccBalloonUser* user) = 0;
    virtual void setAvatarTracker(PixAccAvatarTracker* tracker) = 0;
    virtual void setChatMates(PixAccChatMates* chatMates) = 0;
    virtual void setMaxAvatars(int n) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The resource file system and the client screen object, as the chat manager was given them.
    virtual void setFileSystem(void* fileSystem) = 0;
    virtual void setClientScreen(void* screen) = 0;
    // "interfaceTexAssetManager" and "uiFocusDistributor" of the environment.
    virtual void setTextureManager(void* textures) = 0;
    virtual void setFocusDistributor(void* distributor) = 0;
    virtual void setEventTimeClock(PiTimeClock* clock) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSoundManager(PixSoundManager3* sounds) = 0;
    // The chat manager's render settings and the subviewable record the balloons draw in.
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setSubviewable(ViewerSubviewableDescNode* record) = 0;
    // Before drawing: the balloons place themselves for the current view.
    virtual void positionForView() = 0;
    virtual void draw() = 0;
    virtual void setChatSource(void* pilotAvatar) = 0;
    virtual void setProfanityFilter(void* filter) = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void step() = 0;
    virtual void notifyMessageSentFromPilot() = 0;
    // False when the text was not shown.
    virtual bool receiveText(u64 doid, const WChar* text, AccMessageTrigger trigger) = 0;
    virtual void addNewline(u64 doid, int balloonId, bool nextMessage) = 0;
    virtual void addBackSpace(u64 doid) = 0;
    virtual void setBalloonReference(u64 doid, u64 referencedDoid, int balloonId) = 0;
    virtual void applyDisplayAttribute(u64 doid, const AccChatDisplayAttribute& attribute) = 0;
    virtual void enqueueText(const WChar* text) = 0;
    virtual PixAccChatBalloons* publicFace() = 0;
    // Where the window's keys go while the world view has the keyboard.
    virtual PiUiEventSink* keySink() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixAccChatBalloonsDriver() = default;
};

class PixAccChatBalloonsFactory
{
public:
    virtual PixAccChatBalloonsDriver* newAccChatBalloons() = 0;

protected:
    ~PixAccChatBalloonsFactory() = default;
};

