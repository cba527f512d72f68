// The group manager's status: the XML status page, the cached entries by index and their log lines.
#include "Group/GroupManager.h"

namespace group_manager {

void GroupManager::writeStatusXml(PoPrintableTbufChain* out)
{
    const double t = now();
    out->print(u"<LocalGroups>\n");
    for (GroupInfo* info : allEntries()) {
        out->print(u"<LocalGroup>\n");
        out->print(u"<GroupPointerNonNull>%d</GroupPointerNonNull>\n", info->group != nullptr ? 1 : 0);
        if (info->group != nullptr) {
            info->group->writeStatusXml(out);
        } else {
            out->print(u"<GroupId>%llu</GroupId>\n", Ull(info->groupId));
            out->print(u"<GroupName>%s</GroupName>\n", XmlEntityEscapeStatic(info->name.c_str()));
            out->print(u"<GroupOwnerDoid>%llu</GroupOwnerDoid>\n", Ull(info->ownerDoid));
        }
        out->print(u"<DependentConnectionPointHostAddr>%s</DependentConnectionPointHostAddr>\n",
                   Addr(info->dependentHostAddr));
        out->print(u"<GroupServiceRequest>%d</GroupServiceRequest>\n", info->serviceRequest != nullptr ? 1 : 0);
        out->print(u"<GetGroupObHomeRequest>%d</GetGroupObHomeRequest>\n", info->obHome != nullptr ? 1 : 0);
        out->print(u"<GroupInfoState>%s</GroupInfoState>\n", InfoStateName(info->state));
        out->print(u"<InterestedRequests>\n");
        for (ManagerRequest* r : info->requests) {
            Name requester;
            out->print(u"<InterestedRequest>\n");
            out->print(u"<RequesterName>%s</RequesterName>\n", XmlEntityEscapeStatic(r->requesterText(requester)));
            out->print(u"<GroupId>%llu</GroupId>\n", Ull(r->id()));
            out->print(u"<GroupName>%s</GroupName>\n", XmlEntityEscapeStatic(r->name().c_str()));
            out->print(u"<GroupOwnerDoid>%llu</GroupOwnerDoid>\n", Ull(r->owner()));
            out->print(u"<GroupRequestState>%s</GroupRequestState>\n", RequestStateName(r->state()));
            out->print(u"</InterestedRequest>\n");
        }
        out->print(u"</InterestedRequests>\n");
        out->print(u"</LocalGroup>\n");
    }
    out->print(u"</LocalGroups>\n");
    out->print(u"<EtpConnections>\n");
    for (EtpRecord* r : records_) {
        out->print(u"<EtpConnection>\n");
        out->print(u"<ConnectionPointDoid>%llu</ConnectionPointDoid>\n", Ull(r->doid));
        out->print(u"<ConnectionPointHostAddr>%s</ConnectionPointHostAddr>\n", Addr(r->hostAddr));
        out->print(u"<EtpEndPoint>%d</EtpEndPoint>\n", r->endpoint != nullptr ? 1 : 0);
        out->print(u"</EtpConnection>\n");
    }
    out->print(u"</EtpConnections>\n");
    out->print(u"<PendingEtpMessages>\n");
    for (const PendingMessage& p : pending_) {
        out->print(u"<PendingEtpMessage>\n");
        out->print(u"<IntendedHostAddr>%s</IntendedHostAddr>\n", Addr(p.hostAddr));
        out->print(u"<GroupMessageType>%s</GroupMessageType>\n", MessageTypeName(static_cast<int>(p.message->type)));
        out->print(u"<MessageCreationTime>%0.4f</MessageCreationTime>\n", p.created);
        out->print(u"<Age>%0.4f</Age>\n", t - p.created);
        out->print(u"</PendingEtpMessage>\n");
    }
    out->print(u"</PendingEtpMessages>\n");
}

bool GroupManager::cachedGroupInfo(int index, GroupManagerCachedGroup* out)
{
    if (index < 0 || static_cast<unsigned>(index) >= table_.members())
        return false;
    GroupInfo* info = *table_.nthMember(static_cast<unsigned>(index));
    out->groupId = info->groupId;
    const size_t n = std::min(info->name.size(), static_cast<size_t>(GroupTextUnits));
    std::copy(info->name.begin(), info->name.begin() + static_cast<long>(n), out->groupName);
    out->groupName[n] = 0;
    out->groupOwnerDoid = info->ownerDoid;
    out->state = info->state;
    out->age = now() - info->created;
    return true;
}

void GroupManager::logCachedGroupInfo(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= table_.members())
        return;
    GroupInfo* info = *table_.nthMember(static_cast<unsigned>(index));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupPointer: %d.\n", info->group != nullptr ? 1 : 0);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupId: %llu.\n", Ull(info->groupId));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupName: %s.\n", info->name.c_str());
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupOwnerDoid: %llu.\n", Ull(info->ownerDoid));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - state: %s.\n", InfoStateName(info->state));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - age: %0.4f.\n", now() - info->created);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - DependentConnectionPointHostAddr: %s.\n",
         Addr(info->dependentHostAddr));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - GroupServiceRequest: %d.\n", info->serviceRequest != nullptr ? 1 : 0);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - GetGroupObHomeRequest: %d.\n", info->obHome != nullptr ? 1 : 0);
    if (info->group != nullptr)
        info->group->logGroupInfo();
    for (ManagerRequest* r : info->requests) {
        Name requester;
        ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - interestedRequest name: %s, state: %s.\n",
             r->requesterText(requester), RequestStateName(r->state()));
    }
}

}  // namespace group_manager
