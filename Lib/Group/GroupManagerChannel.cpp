// The group manager's channel traffic: connections offered by the channel service, messages
// held until their connection opens, and the group messages received from hosts and connection points.
#include "Group/GroupManager.h"

namespace group_manager {

namespace {

// A connection point asked for a group this manager has no entry for.
class ForwardedGetGroupRequest final : public PixGroupManagerRequester
{
public:
    ForwardedGetGroupRequest(GroupManager* manager, const GroupMessage* m, u64 pointDoid, u64 pointHostAddr)
        : manager_(manager), id_(m->groupId), name_(m->groupName),
          owner_(m->type == GroupMessageTypeGetGroupFromGroupName ? m->getGroup.groupOwnerDoid : 0),
          pointDoid_(pointDoid), pointHostAddr_(pointHostAddr)
    {
    }
    void go()
    {
        ZLOG(sLog, 4,
             u"GroupManagerForwardedGetGroupRequest::go - asked to get groupId: %llu, groupName: %s for "
             u"connectionPointDoid: %llu, connectionPointHostAddr: %s.\n",
             Ull(id_), name_.c_str(), Ull(pointDoid_), Addr(pointHostAddr_));
        PixRequest* request = id_ != 0 ? manager_->groupManager()->getGroupById(id_, this)
                                       : manager_->groupManager()->getGroupByName(name_.c_str(), owner_, this);
        request->startRequest();
    }
    void onCreateGroupComplete(PixRequest*, PixGroup*) override { delete this; }
    void onGetGroupComplete(PixRequest*, PixGroup* group) override
    {
        ZLOG(sLog, 5, u"GroupManagerForwardedGetGroupRequest::onGetGroupComplete - GroupId: %llu\n", Ull(group->groupId()));
        if (PixGroupInterestList* interest = manager_->groupInterestList(group))
            interest->addConnectionPointInterest(pointHostAddr_, pointDoid_);
        delete this;
    }
    void onRemoveGroupComplete(PixRequest*) override { delete this; }
    StringId requesterName() override
    {
        Text text;
        text.sprintf(u"ForwardedGetGroupRequest(%llu,%s)", Ull(pointDoid_), Addr(pointHostAddr_));
        return StringId(text.text());
    }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"GroupManagerForwardedGetGroupRequest::onGroupManagerRequestError - error: '%s' for GroupId: %llu\n",
             text, Ull(id_));
        manager_->sendGroupMessage(NewMessage(GroupMessageTypeGroupPurged, id_, name_), pointHostAddr_, pointDoid_);
        delete this;
    }

private:
    GroupManager* manager_;
    u64 id_;
    std::u16string name_;
    u64 owner_;
    u64 pointDoid_;
    u64 pointHostAddr_;
};

}  // namespace

EtpRecord* GroupManager::findConnection(u64 hostAddr, u64 doid)
{
    if (hostAddr == 0 && doid == 0) {
        if (mode_ != GroupManagerModeClient)
            return nullptr;
        return records_.empty() ? nullptr : records_.front();
    }
    for (EtpRecord* r : records_)
        if (r->hostAddr == hostAddr && r->doid == doid)
            return r;
    return nullptr;
}

void GroupManager::sendDirect(EtpRecord* record, GroupMessage* message)
{
    if (record->endpoint != nullptr) {
        PoTbuf* tbuf = MakeTbufForGroupMessage(message);
        record->endpoint->sendTbufChain(PoTbufChain::fromTbuf(tbuf));
    }
    delete message;
}

void GroupManager::checkPendingGroupMessages()
{
    if (checking_) {
        recheck_ = true;
        return;
    }
    if (records_.empty()) {
        ZLOG(sLog, 4, u"GroupManager::checkPendingGroupMessages - no etp connections\n");
        // Messages that wait without any connection are still reported once they are stale.
        const double t = now();
        for (const PendingMessage& p : pending_)
            if (t - p.created > 2.0)
                ZLOG(sLog, 3,
                     u"GroupManager::checkPendingGroupMessages - pending group message for HostAddr: %s, Doid: %llu, "
                     u"GroupMessageType: %d, Age: %0.4f seconds old\n",
                     Addr(p.hostAddr), Ull(p.doid), static_cast<int>(p.message->type), t - p.created);
        return;
    }
    if (pending_.empty()) {
        ZLOG(sLog, 4, u"GroupManager::checkPendingGroupMessages - no pending messages\n");
        return;
    }
    checking_ = true;
    do {
        recheck_ = false;
        const double t = now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            EtpRecord* record = findConnection(it->hostAddr, it->doid);
            if (record == nullptr || record->endpoint == nullptr) {
                if (t - it->created > 2.0)
                    ZLOG(sLog, 3,
                         u"GroupManager::checkPendingGroupMessages - pending group message for HostAddr: %s, Doid: %llu, "
                         u"GroupMessageType: %d, Age: %0.4f seconds old\n",
                         Addr(it->hostAddr), Ull(it->doid), static_cast<int>(it->message->type), t - it->created);
                ++it;
                continue;
            }
            GroupMessage* m = it->message;
            ZLOG(sLog, 5, u"GroupManager::checkPendingGroupMessages - sending message to %s.\n", Addr(it->hostAddr));
            it = pending_.erase(it);
            PrintGroupMessageContents(u"Message being sent", m);
            if ((m->type == GroupMessageTypeGetGroupFromGroupName || m->type == GroupMessageTypeGetGroupFromGroupId) &&
                record->hostAddr != 0) {
                GroupInfo* info = lookup(m->groupId, m->groupName, m->groupId == 0);
                if (info != nullptr && info->dependentHostAddr == 0)
                    info->dependentHostAddr = record->hostAddr;
            }
            PoTbuf* tbuf = MakeTbufForGroupMessage(m);
            delete m;
            record->endpoint->sendTbufChain(PoTbufChain::fromTbuf(tbuf));
        }
    } while (recheck_);
    checking_ = false;
}

void GroupManager::onEtpConnectionOpened(PixEtpConnection* connection)
{
    const u64 doid = connection->connectionPointDoid();
    const u64 hostAddr = connection->connectionPointHostAddr();
    for (EtpRecord* r : records_) {
        if (r->doid == doid && r->hostAddr == hostAddr) {
            ZLOG(sLog, 2, u"GroupManager::onEtpConnectionOpened - connection for Doid: %llu, HostAddr: %s recorded twice\n",
                 Ull(doid), Addr(hostAddr));
            return;
        }
    }
    EtpRecord* record = ZAMTA_NEW(EtpRecord)();
    record->manager = this;
    record->doid = doid;
    record->hostAddr = hostAddr;
    records_.push_back(record);
    record->endpoint = connection->newEtpEndpoint(EtpControlIdGroup, record);
    ZLOG(sLog, 4, u"GroupManager::onEtpConnectionOpened created connection 0x%x with endpoint %x\n", Ptr(record),
         Ptr(record->endpoint));
    checkPendingGroupMessages();
}

void EtpRecord::receiveTbufChain(PoTbufChain* chain)
{
    GroupMessage* m = NewGroupMessageFromTbufChain(chain);
    TbufChainDelete(chain, TBUF_HERE);
    if (m == nullptr) {
        ZLOG(sLog, 3, u"GroupManagerEtpConnection::receiveTbufChain.  Got invalid GroupMessage tbuf.\n");
        return;
    }
    PrintGroupMessageContents(u"Etp Received message", m);
    manager->notifyNewGroupMessageReceived(m, this, false);
}

void EtpRecord::onEtpConnectionClosed()
{
    ZLOG(sLog, 3,
         u"GroupManagerEtpConnection::onEtpConnectionClosed connection 0x%x on machine %s for ConnectionPointDoid: %llu, "
         u"ConnectionPointHostAddr: %s.\n",
         Ptr(this), manager->name().c_str(), Ull(doid), Addr(hostAddr));
    endpoint = nullptr;
    manager->notifyEtpConnectionClosed(this);
}

void GroupManager::notifyEtpConnectionClosed(EtpRecord* record)
{
    ZLOG(sLog, 4, u"GroupManager::notifyEtpConnectionClosed for Doid: %llu, HostAddr: %s.\n", Ull(record->doid),
         Addr(record->hostAddr));
    for (GroupInfo* info : allEntries()) {
        const bool dependent = mode_ == GroupManagerModeClient ||
                               (info->dependentHostAddr != 0 && info->dependentHostAddr == record->hostAddr);
        if (!dependent)
            continue;
        ZLOG(sLog, 4,
             u"GroupManager::notifyEtpConnectionClosed - destroying GroupId: %llu, GroupName: '%s' because it is dependent "
             u"on this connection.\n",
             Ull(info->groupId), info->name.c_str());
        dropEntry(info);
    }
    if (mode_ == GroupManagerModeHost) {
        for (GroupInfo* info : allEntries()) {
            PoxGroup* group = info->group;
            if (group != nullptr && group->interestList()->hasConnectionPointInterest(record->hostAddr, record->doid))
                group->interestList()->removeConnectionPointInterest(record->hostAddr, record->doid);
        }
    }
    ZLOG(sLog, 4, u"GroupManagerEtpConnection::releaseAllOperatingResources connection 0x%x endpoint 0x%x\n", Ptr(record),
         Ptr(record->endpoint));
    if (record->endpoint != nullptr)
        record->endpoint->releaseEtpEndpoint();
    std::erase(records_, record);
    delete record;
}

bool GroupManager::fromHomeConnection(GroupInfo* info, EtpRecord* record, bool local)
{
    if (local)
        return true;
    if (mode_ == GroupManagerModeClient)
        return !records_.empty() && record == records_.front();
    return info->dependentHostAddr != 0 && record != nullptr && record->hostAddr == info->dependentHostAddr;
}

void GroupManager::groupForMessage(GroupInfo* info, const GroupMessage* m, const WChar* why)
{
    if (info->group == nullptr) {
        ZLOG(sLog, 4,
             u"GroupManager::notifyNewGroupMessageReceived for GroupId: %llu, GroupName: '%s', GroupMessageType: %d%s.  "
             u"Creating new PoxGroup for group.\n",
             Ull(m->groupId), m->groupName, static_cast<int>(m->type), why);
        info->group = newConfiguredGroup(info->groupId);
        if (m->groupName[0] != 0)
            info->group->setGroupName(m->groupName);
    }
    if (info->group->pixGroup()->groupId() == 0)
        info->group->setGroupId(m->groupId);
}

void GroupManager::notifyNewGroupMessageReceived(GroupMessage* m, EtpRecord* record, bool local)
{
    ZLOG(sLog, 5, u"GroupManager::notifyNewGroupMessageReceived for GroupId: %llu, GroupName: '%s'.\n", Ull(m->groupId),
         m->groupName);
    const u64 pointDoid = record != nullptr ? record->doid : 0;
    const u64 pointHostAddr = record != nullptr ? record->hostAddr : 0;
    const int type = static_cast<int>(m->type);
    GroupInfo* info = lookup(m->groupId, m->groupName, true);
    if (info == nullptr) {
        if (type == GroupMessageTypeGetGroupFromGroupName || type == GroupMessageTypeGetGroupFromGroupId) {
            ZLOG(sLog, 4, u"GroupManager::notifyNewGroupMessageReceived - this must be a forwarded request to get a group.");
            ForwardedGetGroupRequest* forward = ZAMTA_NEW(ForwardedGetGroupRequest)(this, m, pointDoid, pointHostAddr);
            delete m;
            forward->go();
            return;
        }
        ZLOG(sLog, 3,
             u"GroupManager::notifyNewGroupMessageReceived nothing known about GroupId: %llu.  Telling sender to stop "
             u"pestering me.\n",
             Ull(m->groupId));
        ZLOG(sLog, 3, u"GroupManager::notifyNewGroupMessageReceived sender is Doid: %llu, HostAddr: %s, GroupMessageType: %d.\n",
             Ull(pointDoid), Addr(pointHostAddr), type);
        if (type != GroupMessageTypeGroupRemoved && type != GroupMessageTypeUninterestedInGroup &&
            type != GroupMessageTypeGroupPurged && record != nullptr)
            sendDirect(record, NewMessage(GroupMessageTypeUninterestedInGroup, m->groupId, std::u16string()));
        delete m;
        return;
    }
    const bool update = type == GroupMessageTypeAddMember || type == GroupMessageTypeRemoveMember ||
                        type == GroupMessageTypeGroupRemoved || type == GroupMessageTypeGroupSyncComplete ||
                        type == GroupMessageTypeGroupSettings || type == GroupMessageTypeGroupPurged;
    if (update && !fromHomeConnection(info, record, local)) {
        ZLOG(sLog, 3,
             u"GroupManager::notifyNewGroupMessageReceived - dropping GroupMessageType: %d for GroupId: %llu from Doid: "
             u"%llu, HostAddr: %s: not the connection the group depends on.\n",
             type, Ull(info->groupId), Ull(pointDoid), Addr(pointHostAddr));
        delete m;
        return;
    }
    switch (type) {
    case GroupMessageTypeGetGroupFromGroupName:
    case GroupMessageTypeGetGroupFromGroupId:
        groupForMessage(info, m, u" (must be a forward)");
        delete m;
        info->group->interestList()->addConnectionPointInterest(pointHostAddr, pointDoid);
        return;
    case GroupMessageTypeGroupRemoved:
    case GroupMessageTypeGroupPurged: {
        PoxGroup* group = info->group;
        info->group = nullptr;
        if (group != nullptr)
            group->receiveGroupMessage(m);
        else
            delete m;
        if (failRequests(info, type == GroupMessageTypeGroupRemoved ? u"Group was removed" : u"Group was purged"))
            dropEntry(info);
        return;
    }
    case GroupMessageTypeGroupSyncComplete: {
        if (info->group == nullptr) {
            ZLOG(sLog, 3,
                 u"GroupManager::notifyNewGroupMessageReceived - null Group when received GroupMessageTypeGroupSyncComplete "
                 u"for GroupId: %llu, GroupName: %s.\n",
                 Ull(m->groupId), m->groupName);
            delete m;
            if (failRequests(info, u"Group data via etp incomplete - received a 'FullMemberList' when I have no Group"))
                dropEntry(info);
            return;
        }
        PoxGroup* group = info->group;
        group->receiveGroupMessage(m);
        if (group->runMode() != RunModeOperating)
            group->setRunMode(RunModeOperating);
        if (group->isValidGroup()) {
            info->state = GroupManagerGroupInfoStateGroupLoaded;
            completeRequests(info);
            return;
        }
        if (failRequests(info,
                         u"Group data via Etp incomplete - receieved a 'GroupSyncComplete' but group says it is invalid."))
            dropEntry(info);
        return;
    }
    case GroupMessageTypeUninterestedInGroup:
        if (info->group != nullptr) {
            PixGroupInterestList* interest = info->group->interestList();
            if (interest->hasConnectionPointInterest(pointHostAddr, pointDoid))
                interest->removeConnectionPointInterest(pointHostAddr, pointDoid);
            else
                ZLOG(sLog, 3,
                     u"GroupManager::notifyNewGroupMessageReceived - told I was uninterested in group but no record of "
                     u"interest exists!  GroupId: %llu, GroupName: %s, ConnectionPointDoid: %llu, connectionPointHostAddr: "
                     u"%s.\n",
                     Ull(m->groupId), m->groupName, Ull(pointDoid), Addr(pointHostAddr));
        }
        delete m;
        return;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember:
    case GroupMessageTypeGroupSettings:
        groupForMessage(info, m, u"");
        info->group->receiveGroupMessage(m);
        return;
    default:
        delete m;
        return;
    }
}

}  // namespace group_manager
