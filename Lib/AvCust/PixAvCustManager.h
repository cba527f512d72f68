// The pilot's three personal groups of other avatars (buddies, ignored and, for customer-support
// staff, watched), their membership changes through the service "PersonalGroups", the buddy and
// ignore entries of the menu over another avatar, and the pilot's customisation stores.
//
//     PixAvCustManager* m = NewAvCust1();
//     m->setGroupManager(groups); m->setAvManClientFactory(factory);
//     m->setEventQueue(queue); m->setEnvironment(env);
//     SetVariable(env, AvCustGroupsEnvName, m->avCustInterfaces()->avCustGroups());
//     m->setRunMode(RunModeOperating);
//     m->setPilotDoid(pilot);                        // asks for the groups
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGroup;

enum AvCustGroupType : int
{
    AvCustGroupTypeIgnore = 0,
    AvCustGroupTypeBuddy = 1,
    AvCustGroupTypeWatch = 2,
};

// Told when the groups are ready.
class PiAvCustGroupsUser
{
public:
    virtual void onAvCustGroupsReady() = 0;

protected:
    ~PiAvCustGroupsUser() = default;
};

class PixAvCustGroupUiAda;

// Told by a group window that goes away.
class PixAvCustGroupUiAdaListener
{
public:
    virtual void onAvCustGroupUiAdaGone(PixAvCustGroupUiAda* window) = 0;

protected:
    ~PixAvCustGroupUiAdaListener() = default;
};

// The window that shows the buddy or the ignore group.
class PixAvCustGroupUiAda
{
public:
    // Null: the window has no group.
    virtual void setAvCustGroup(PixGroup* group) = 0;
    virtual void showGui() = 0;
    virtual void setAvCustGroupUiAdaListener(PixAvCustGroupUiAdaListener* listener) = 0;

protected:
    ~PixAvCustGroupUiAda() = default;
};

// Type 0 is the ignore group, 1 the buddy group, any other value the watched group.
class PixAvCustGroups
{
public:
    // The ignore and buddy groups are there, and the watched one where the pilot needs it.
    virtual bool ready() = 0;
    virtual bool isMember(int type, u64 doid) = 0;
    // Asks "PersonalGroups" for the change, then asks the group's window to show itself. The
    // group changes only when the group manager reports it.
    virtual void addMember(int type, u64 doid) = 0;
    virtual void removeMember(int type, u64 doid) = 0;
    // Null until ready.
    virtual PixGroup* group(int type) = 0;
    // The id of group 0, 1 or 2 once it arrived, else 0.
    virtual u64 groupId(int type) = 0;
    virtual void requestShowGui(int type) = 0;
    virtual void setAvCustGroupGui(int type, PixAvCustGroupUiAda* window) = 0;
    virtual void registerAvCustGroupsUser(PiAvCustGroupsUser* user) = 0;
    virtual void unregisterAvCustGroupsUser(PiAvCustGroupsUser* user) = 0;

protected:
    ~PixAvCustGroups() = default;
};

PixAvCustManager* NewAvCust1();
