// Records of the group protocol on the channel (control id Group).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
class PoTbufChain;

enum GroupMessageType : u32
{
    GroupMessageTypeGetGroupFromGroupName = 0,
    GroupMessageTypeGetGroupFromGroupId = 1,
    GroupMessageTypeAddMember = 2,
    GroupMessageTypeRemoveMember = 3,
    GroupMessageTypeGroupRemoved = 4,
    GroupMessageTypeGroupSyncComplete = 5,
    GroupMessageTypeGroupSettings = 6,
    GroupMessageTypeUninterestedInGroup = 7,
    GroupMessageTypeGroupPurged = 8,
    GroupMessageTypeNull = 99,
};

constexpr int GroupNameUnits = 32;

struct GroupSettings
{
    u64 ownerDoid;
    bool allowAnyInspectMembership;
    bool allowMemberInspectMembership;
    bool allowAnyAdd;
    bool allowMemberAdd;
    bool allowMemberRemoveAny;
    bool allowMemberRemoveSelf;
};

struct ZAMTA_NETCLIENT_API GroupMessage
{
    GroupMessage();
    ~GroupMessage();
    // Plain assignment copies every field, the array pointer included (the copy does not own it).
    GroupMessage(const GroupMessage&) = default;
    GroupMessage& operator=(const GroupMessage&) = default;

    // A deep copy (the doid array of types 2 and 3 included), logged first.
    GroupMessage* clone() const;

    GroupMessageType type;
    u64 groupId;
    WChar groupName[GroupNameUnits];
    union
    {
        struct
        {
            u64 requesterDoid;
            u64 groupOwnerDoid;
        } getGroup;
        struct
        {
            int numDoids;
            u64* doids;
        } addOrRemoveMember;
        GroupSettings groupSettings;
    };
};

ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForGroupMessage(const GroupMessage* message);
ZAMTA_NETCLIENT_API GroupMessage* NewGroupMessageFromTbufChain(const PoTbufChain* chain);
ZAMTA_NETCLIENT_API void PrintGroupMessageContents(const WChar* prefix, const GroupMessage* message);
