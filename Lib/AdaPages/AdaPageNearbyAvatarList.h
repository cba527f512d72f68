// The "Local Avatars" page: an avatar list filled every 2 seconds with the avatars within 25 units
// of the user's avatar, with the buttons "Avatar Information" and "Close".
#pragma once

class PiEventQueue;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PiGuiWindowUser;
class PixAvatarDirectory;
class PixEnvironment;

// Run mode 1 until shown with 3.
class PoAdaPageNearbyAvatarList
{
public:
    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    virtual void setAvatarDirectory(PixAvatarDirectory* directory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Fills this window and becomes its user.
    virtual void setGuiWindow(PiGuiWindowStandard* window) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PiGuiWindowUser* guiWindowUser() = 0;
    virtual void setRunMode(int mode) = 0;
    // Hides the window at once; the page goes when none of its events waits any more.
    virtual void deleteMe() = 0;
    virtual int runMode() = 0;

protected:
    ~PoAdaPageNearbyAvatarList() = default;
};

PoAdaPageNearbyAvatarList* NewAdaPageNearbyAvatarList();
