// The user's avatar in the change-me window's local world: the first look that arrives makes it,
// standing alone at the world's centre; a later look is put on the avatar that is there.
#pragma once

#include "Math/Triple.h"

#include <string>

// What the change-me window asks of its local world.
class PixImChangeMeWorld
{
public:
    virtual bool hasObject(u64 doid) = 0;
    // A new source-of-truth object of the class at the position with its edprops document.
    virtual bool addObject(const WChar* objectClass, u64 doid, const Triple& position,
                           const std::u16string& edprops) = 0;
    // Puts the edprops document on the existing object; false when they do not apply.
    virtual bool applyEdprops(u64 doid, const std::u16string& edprops) = 0;
    // The window shows the view of that code (0: the current tab's).
    virtual void setView(int code) = 0;
    virtual void repaint() = 0;

protected:
    ~PixImChangeMeWorld() = default;
};

constexpr double ImChangeMeAvatarHeight = 6000000.0;

class ImChangeMeAvatar
{
public:
    ImChangeMeAvatar(PixImChangeMeWorld* world, u64 avatarDoid) : world_(world), doid_(avatarDoid) {}

    static Triple position() { return Triple(0.0, ImChangeMeAvatarHeight, 0.0); }
    // The first step that reports the view ready.
    void setViewReady() { viewReady_ = true; }
    // The edprops manager's answer for an avatar; others than the window's are ignored.
    void onEdprops(u64 doid, const std::u16string& edprops);

private:
    PixImChangeMeWorld* world_;
    u64 doid_;
    bool viewReady_ = false;
};

class PiWobAvatar;
class PoXmlElement;

// What the change-me window's pilot logic tells the wardrobe and the edprops manager.
class PixImChangeMeWardrobe
{
public:
    // The inventory's pilot (null: none).
    virtual void setPilot(PiWobAvatar* avatar) = 0;
    // 0 unknown, 1 female, 2 male.
    virtual void setAvatarGender(int gender) = 0;
    virtual void buildWardrobeTabs(int gender) = 0;
    // Keeps the edprops as the avatar's current ones and, when asked, saves them to the server.
    virtual void updateEdprops(u64 doid, PoXmlElement* edprops, bool saveToServer) = 0;

protected:
    ~PixImChangeMeWardrobe() = default;
};

// The user's avatar as the change-me window drives it: its gender, decided once from its skeleton,
// sets up the wardrobe; "Apply Changes" saves its edprops; the wardrobe's item actions go to it.
class ImChangeMePilot
{
public:
    ImChangeMePilot(PixImChangeMeWardrobe* wardrobe, u64 avatarDoid) : wardrobe_(wardrobe), doid_(avatarDoid) {}

    // The avatar in the local world appeared (or went: null).
    void setPilotDira(PiWobAvatar* avatar);
    int gender() const { return gender_; }
    // True when edprops were handed on to be saved.
    bool applyOutfit();
    // Puts an item on or takes it off; ignored while no avatar is known (nothing to dress).
    void onInventoryItemAction(u64 poid, const WChar* action);

private:
    PixImChangeMeWardrobe* wardrobe_;
    u64 doid_;
    PiWobAvatar* avatar_ = nullptr;
    int gender_ = 0;
};
