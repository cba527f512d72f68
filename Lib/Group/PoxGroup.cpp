#include "Group/Group.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "Group/DoidSet.h"
#include "Group/GroupText.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Group");

using group_text::Cut;
using group_text::Ptr;
using group_text::Text;
using group_text::Ull;

PixAvManClient* NewGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user, u64 authDoid,
                               const WChar* command)
{
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setAuthDoid(authDoid);
    client->setService(u"Group");
    client->setCommand(command);
    client->setXmlUser(user);
    return client;
}

void SetNumber(PixAvManClient* client, const WChar* key, u64 value)
{
    client->httpQuery()->setNumericValue(key, value, true);
}

// A request to the group service to add or remove one member.
class GroupRequest final : public PixRequest, public PixAvManClientXmlUser, public FidTerminationWatch::Context
{
public:
    GroupRequest(bool add, u64 groupId, u64 authDoid, u64 doid, bool routeHome, PoxAvManClientFactory* factory,
                 PixRequester* requester)
        : add_(add), groupId_(groupId), authDoid_(authDoid), doid_(doid), routeHome_(routeHome), factory_(factory),
          requester_(requester)
    {
        watch_.setContext(this);
        watch_.watch(requester);
    }
    ~GroupRequest() { watch_.watch(nullptr); }

    void startRequest() override
    {
        if (requester_ == nullptr) {
            const WChar* text = add_ ? u"GroupRequest: addUser died before request completion"
                                     : u"GroupRequest: removeUser died before request completion";
            ZLOG(sLog, 3, u"%s\n", text);
            delete this;
            return;
        }
        if (add_)
            ZLOG(sLog, 5, u"GroupRequest::addMemberRequest for GroupId: %llu, Doid: %llu.\n", Ull(groupId_), Ull(doid_));
        else
            ZLOG(sLog, 5, u"GroupRequest::removeMemberRequest for GroupId: %llu, Doid: %llu.\n", Ull(groupId_),
                 Ull(doid_));
        client_ = add_ ? NewAddMemberToGroupClient(factory_, this, authDoid_, groupId_, doid_)
                       : NewRemoveMemberFromGroupClient(factory_, this, authDoid_, groupId_, doid_);
        if (routeHome_)
            client_->setAvManDoid(groupId_);
        client_->avManClientRequest()->startRequest();
    }
    void cancelRequest() override
    {
        ZLOG(sLog, 3, u"GroupRequest::cancelRequest\n");
        if (client_ != nullptr)
            client_->avManClientRequest()->cancelRequest();
        delete this;
    }

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        client_ = nullptr;
        const WChar* result = root != nullptr ? GetXmlStringValueAtPath(root, u"Result") : nullptr;
        if (result != nullptr && StrtoullU(result, nullptr, 10) != 0) {
            finish(nullptr);
            return;
        }
        u64 code = 0;
        const WChar* details = u"unknown error";
        if (root != nullptr)
            XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, root);
        Text text;
        if (add_)
            text.sprintf(u"Could not add Doid: %llu to GroupId: %llu - errorCode: %llu, errorDetails: %s", Ull(doid_),
                         Ull(groupId_), Ull(code), details);
        else
            text.sprintf(u"Could not remove Doid: %llu from GroupId: %llu - errorCode: %llu, errorDetails: %s",
                         Ull(doid_), Ull(groupId_), Ull(code), details);
        finish(text.text());
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        ZLOG(sLog, 3, u"GroupRequest::onAvManClientXmlUserError: %s.\n", text != nullptr ? text : u"");
        finish(text != nullptr ? text : u"");
    }
    void onWatchedFidTerminated() override { requester_ = nullptr; }

private:
    void finish(const WChar* error)
    {
        PixRequester* requester = requester_;
        watch_.watch(nullptr);
        if (requester != nullptr) {
            std::u16string text = error != nullptr ? std::u16string(error) : std::u16string();
            FidGuardedCall(requester, [&] {
                if (error == nullptr)
                    requester->onRequestComplete();
                else
                    requester->onRequestError(1, text.c_str());
            });
        }
        delete this;
    }

    bool add_;
    u64 groupId_, authDoid_, doid_;
    bool routeHome_;
    PoxAvManClientFactory* factory_;
    PixRequester* requester_;
    FidTerminationWatch watch_;
    PixAvManClient* client_ = nullptr;
};

class Group final : public PoxGroup,
                    public PixGroup,
                    public PixGroupInterestList
{
    // One entry of the notification list: a local user, watched so that it leaves when its
    // domain ends, or a connection point.
    struct Entry final : FidTerminationWatch::Context
    {
        Group* group = nullptr;
        PixGroupUser* user = nullptr;
        u64 doid = 0;
        u64 hostAddr = 0;
        bool needsSync = false;
        bool dead = false;
        FidTerminationWatch watch;
        ~Entry() { watch.watch(nullptr); }
        void onWatchedFidTerminated() override { group->userDomainEnded(this); }
    };

public:
    Group() { setUpResources(); }
    ~Group() override
    {
        if (queue_ != nullptr && purgeEvent_ != EventIdNull)
            queue_->removeEvent(purgeEvent_);
        for (Entry* e : entries_)
            delete e;
    }

    // --- PoxGroup ---
    void setGroupId(u64 id) override { id_ = id; }
    void setGroupName(const WChar* name) override { name_ = Cut(name, GroupTextUnits); }
    void setGroupType(const WChar* type) override { type_ = Cut(type, GroupTextUnits); }
    void setRouteToGroupHome(bool on) override { routeHome_ = on; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setGroupMessageSender(PixGroupMessageSender* sender) override { sender_ = sender; }
    void setGroupUsageRecipient(PixGroupUsageRecipient* recipient) override { usage_ = recipient; }
    void loadFromXml(PoTbufChain* chain) override;
    void receiveGroupMessage(GroupMessage* message) override;
    bool isValidGroup() override
    {
        ZLOG(sLog, 4, u"Group::isValidGroup (0x%x) - groupId: %llu, groupSettingsSet: %d, groupMembersSet: %d\n", Ptr(this),
             Ull(id_), settingsSet_ ? 1 : 0, membersSet_ ? 1 : 0);
        return id_ != 0 && settingsSet_ && membersSet_;
    }
    void noteUsed() override
    {
        if (liveEntries() == 0)
            schedulePurgeCheck();
    }
    void writeStatusXml(PoPrintableTbufChain* out) override;
    void logGroupInfo() override;
    PixGroup* pixGroup() override { return this; }
    PixGroupInterestList* interestList() override { return this; }

    // --- RunModeMixIn ---
    void startOperating() override { schedulePurgeCheck(); }
    void stopOperating() override;
    void clearConfiguredState() override
    {
        id_ = 0;
        name_.clear();
        type_.clear();
        settings_ = GroupSettings{};
        settingsSet_ = membersSet_ = routeHome_ = false;
        factory_ = nullptr;
        sender_ = nullptr;
        usage_ = nullptr;
        for (Entry* e : entries_)
            e->dead = true;
        sweep();
        members_.reset(32);
    }
    void setUpResources() override { members_.reset(32); }

    // --- PixGroup ---
    const GroupSettings& groupSettings() override { return settings_; }
    u64 groupId() override { return id_; }
    const WChar* groupName() override { return name_.c_str(); }
    u64 groupOwner() override { return settings_.ownerDoid; }
    const WChar* groupType() override { return type_.c_str(); }
    void addGroupUser(PixGroupUser* user) override
    {
        Entry* e = new Entry;
        e->group = this;
        e->user = user;
        e->watch.setContext(e);
        e->watch.watch(user);
        entries_.push_back(e);
    }
    void removeGroupUser(PixGroupUser* user) override
    {
        for (Entry* e : entries_) {
            if (!e->dead && e->user == user && user != nullptr) {
                removeEntry(e);
                break;
            }
        }
        if (liveEntries() == 0) {
            ZLOG(sLog, 4, u"Group::removeGroupUser(0x%x) - GroupId: %llu, no more users, setting event to purge myself.\n",
                 Ptr(user), Ull(id_));
            schedulePurgeCheck();
        }
    }
    u32 memberCount() override { return members_.size(); }
    u64 nthMember(u32 index) override { return index < members_.size() ? members_.at(index) : 0; }
    bool isMember(u64 doid) override { return members_.contains(doid); }
    PixRequest* addMember(u64 authDoid, u64 doid, PixRequester* requester) override
    {
        return ZAMTA_NEW(GroupRequest)(true, id_, authDoid, doid, routeHome_, factory_, requester);
    }
    PixRequest* removeMember(u64 authDoid, u64 doid, PixRequester* requester) override
    {
        return ZAMTA_NEW(GroupRequest)(false, id_, authDoid, doid, routeHome_, factory_, requester);
    }
    PixZsGroup* scriptInterface(const char*) override { return &script_; }

    // --- PixGroupInterestList ---
    void addMemberLocally(u64 doid) override { addOneMember(doid); }
    void removeMemberLocally(u64 doid) override { removeOneMember(doid); }
    void addConnectionPointInterest(u64 hostAddr, u64 doid) override;
    void removeConnectionPointInterest(u64 hostAddr, u64 doid) override;
    bool hasConnectionPointInterest(u64 hostAddr, u64 doid) override { return findPoint(hostAddr, doid) != nullptr; }

private:
    // The script face and the purge timer: their operations share names with the group's own.
    struct ScriptFace final : PixZsGroup
    {
        Group* g;
        explicit ScriptFace(Group* group) : g(group) {}
        const WChar* name() override { return g->name_.empty() ? nullptr : g->name_.c_str(); }
        int memberCount() override { return static_cast<int>(g->members_.size()); }
        bool member(u64 doid) override { return g->members_.contains(doid); }
    };
    struct PurgeTimer final : PiEventHandler
    {
        Group* g;
        explicit PurgeTimer(Group* group) : g(group) {}
        void onEvent(unsigned) override
        {
            g->purgeEvent_ = EventIdNull;
            g->doPurgeCheck();
        }
        Name name() override { return Name(u"GroupPurgeCheck"); }
    };

    u32 liveEntries() const
    {
        u32 n = 0;
        for (const Entry* e : entries_)
            n += e->dead ? 0 : 1;
        return n;
    }
    Entry* findPoint(u64 hostAddr, u64 doid)
    {
        for (Entry* e : entries_)
            if (!e->dead && e->user == nullptr && e->doid == doid && e->hostAddr == hostAddr)
                return e;
        return nullptr;
    }
    void removeEntry(Entry* e)
    {
        e->dead = true;
        e->watch.watch(nullptr);
        sweep();
    }
    // Frees dead entries unless a walk of the list is under way.
    void sweep()
    {
        if (walking_ > 0)
            return;
        std::vector<Entry*> keep;
        for (Entry* e : entries_) {
            if (e->dead)
                delete e;
            else
                keep.push_back(e);
        }
        entries_.swap(keep);
    }
    // Runs inside the entry's own watch: the entry is freed by a later sweep, not here.
    void userDomainEnded(Entry* e)
    {
        if (e->dead)
            return;
        e->dead = true;
        if (liveEntries() == 0)
            schedulePurgeCheck();
    }

    GroupMessage* newMessage(GroupMessageType type)
    {
        GroupMessage* m = ZAMTA_NEW(GroupMessage)();
        m->type = type;
        m->groupId = id_;
        const size_t n = std::min(name_.size(), static_cast<size_t>(GroupNameUnits - 1));
        std::copy(name_.begin(), name_.begin() + static_cast<long>(n), m->groupName);
        m->groupName[n] = 0;
        return m;
    }
    GroupMessage* newMemberMessage(GroupMessageType type, const u64* doids, int count)
    {
        GroupMessage* m = newMessage(type);
        m->addOrRemoveMember.numDoids = count;
        m->addOrRemoveMember.doids = count > 0 ? ZAMTA_NEW_ARRAY(u64, static_cast<size_t>(count)) : nullptr;
        if (count > 0)
            std::memcpy(m->addOrRemoveMember.doids, doids, static_cast<size_t>(count) * sizeof(u64));
        return m;
    }
    void send(GroupMessage* m, const Entry* e)
    {
        if (sender_ != nullptr)
            sender_->sendGroupMessage(m, e->hostAddr, e->doid);
        else
            delete m;
    }

    // Tells every entry; calls into users run inside their domains. False when the group was
    // released meanwhile (then nothing of it may be touched).
    template <class UserCall, class PointCall>
    bool tellEntries(UserCall&& userCall, PointCall&& pointCall)
    {
        lockMe();
        ++walking_;
        const size_t n = entries_.size();
        for (size_t i = 0; i < n && i < entries_.size(); ++i) {
            Entry* e = entries_[i];
            if (e->dead)
                continue;
            if (e->user != nullptr) {
                PixGroupUser* user = e->user;
                FidGuardedCall(user, [&] { userCall(user); });
            } else {
                pointCall(e);
            }
        }
        --walking_;
        if (unlockMe())
            return false;
        sweep();
        return true;
    }

    bool addOneMember(u64 doid)
    {
        if (!members_.add(doid))
            return true;
        return tellEntries([&](PixGroupUser* u) { u->onMemberAdded(this, doid); },
                           [&](Entry* e) { send(newMemberMessage(GroupMessageTypeAddMember, &doid, 1), e); });
    }
    bool removeOneMember(u64 doid)
    {
        if (!members_.remove(doid))
            return true;
        return tellEntries([&](PixGroupUser* u) { u->onMemberRemoved(this, doid); },
                           [&](Entry* e) { send(newMemberMessage(GroupMessageTypeRemoveMember, &doid, 1), e); });
    }

    // Takes every entry off the list, tells each, then releases the group.
    void notifyGroupRemovedAndRemoveGroup()
    {
        ZLOG(sLog, 4, u"Group::notifyGroupRemovedAndRemoveGroup - groupId: %llu is being removed.\n", Ull(id_));
        lockMe();
        takeEntriesAndTell(true);
        if (!unlockMe())
            deleteMe();
    }
    void takeEntriesAndTell(bool removed)
    {
        std::vector<Entry*> taken;
        taken.swap(entries_);
        const u64 id = id_;
        // While the last reference goes (stopOperating on the way out) the count is already 0.
        const bool hold = refCount() > 0;
        if (hold)
            lockMe();
        for (Entry* e : taken) {
            if (e->dead)
                continue;
            e->watch.watch(nullptr);
            if (e->user != nullptr) {
                PixGroupUser* user = e->user;
                FidGuardedCall(user, [&] {
                    if (removed)
                        user->onGroupRemoved(this, id);
                    else
                        user->onGroupStopped(this, id);
                });
            } else {
                send(newMessage(removed ? GroupMessageTypeGroupRemoved : GroupMessageTypeGroupPurged), e);
            }
        }
        for (Entry* e : taken)
            delete e;
        if (hold)
            unlockMe();
    }

    void synchronize(Entry* e)
    {
        ZLOG(sLog, 4,
             u"Group::synchronizeGroupStateWithNotificationElement - groupId: %llu to be synchronized with "
             u"connectionPointDoid: %llu, connectionPointHostAddr: '%s'.\n",
             Ull(id_), Ull(e->doid), HostAddrString(e->hostAddr, true));
        e->needsSync = false;
        GroupMessage* settings = newMessage(GroupMessageTypeGroupSettings);
        settings->groupSettings = settings_;
        send(settings, e);
        const std::vector<u64>& all = members_.members();
        for (size_t at = 0; at < all.size(); at += GroupSyncBatchDoids) {
            const int count = static_cast<int>(std::min(all.size() - at, static_cast<size_t>(GroupSyncBatchDoids)));
            send(newMemberMessage(GroupMessageTypeAddMember, all.data() + at, count), e);
        }
        send(newMessage(GroupMessageTypeGroupSyncComplete), e);
    }
    void maybeSynchronizeGroupStateWithNotificationList()
    {
        ZLOG(sLog, 4, u"Group::maybeSynchronizeGroupStateWithNotificationList(0x%x) - groupId: %llu.\n", Ptr(this),
             Ull(id_));
        if (liveEntries() == 0) {
            ZLOG(sLog, 4, u"Group::maybeSynchronizeGroupStateWithNotificationList(0x%x) - no one to synchronize\n",
                 Ptr(this));
            return;
        }
        if (!isValidGroup()) {
            ZLOG(sLog, 4, u"Group::maybeSynchronizeGroupStateWithNotificationList(0x%x) - group not yet valid\n",
                 Ptr(this));
            return;
        }
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry* e = entries_[i];
            if (!e->dead && e->user == nullptr && e->needsSync)
                synchronize(e);
        }
    }

    void schedulePurgeCheck()
    {
        ZLOG(sLog, 5, u"Group::schedulePurgeCheck(0x%x) - GroupId: %llu\n", Ptr(this), Ull(id_));
        if (purgeEvent_ == EventIdNull) {
            if (queue_ != nullptr)
                purgeEvent_ = queue_->addEventWithDelay(&timer_, GroupPurgeCheckSeconds);
        } else {
            accessedRecently_ = true;
        }
    }
    void doPurgeCheck()
    {
        if (liveEntries() != 0) {
            ZLOG(sLog, 4, u"Group::doPurgeCheck(0x%x) - GroupId: %llu, notification list not NULL - not purging\n",
                 Ptr(this), Ull(id_));
            return;
        }
        if (accessedRecently_) {
            ZLOG(sLog, 4, u"Group::doPurgeCheck(0x%x) - GroupId: %llu, I've been access recently - not purging\n",
                 Ptr(this), Ull(id_));
            accessedRecently_ = false;
            schedulePurgeCheck();
            return;
        }
        ZLOG(sLog, 4,
             u"Group::doPurgeCheck(0x%x) - GroupId: %llu, NULL notification list and not being used.  Notifying my "
             u"groupUsageRecipient_ that no one wants me.\n",
             Ptr(this), Ull(id_));
        if (usage_ != nullptr) {
            lockMe();
            usage_->onGroupUnused(this);
            unlockMe();
        }
    }

    u64 id_ = 0;
    std::u16string name_, type_;
    GroupSettings settings_{};
    bool settingsSet_ = false;
    bool membersSet_ = false;
    DoidSet members_;
    std::vector<Entry*> entries_;
    int walking_ = 0;
    unsigned purgeEvent_ = EventIdNull;
    bool accessedRecently_ = false;
    bool routeHome_ = false;
    PixGroupUsageRecipient* usage_ = nullptr;
    PixGroupMessageSender* sender_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    ScriptFace script_{this};
    PurgeTimer timer_{this};
};

}  // namespace

void Group::loadFromXml(PoTbufChain* chain)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    if (!doc->readFromTbufChain(chain)) {
        doc->release();
        return;
    }
    PoXmlElement* root = doc->rootElement();
    PoXmlElement* row = GetXmlElementAtPath(root, u"Group/tsqlresult/answer/r");
    if (row == nullptr) {
        doc->release();
        return;
    }
    u64 id = 0;
    std::u16string name, type;
    GroupSettings settings{};
    bool* flags[] = {&settings.allowAnyInspectMembership, &settings.allowMemberInspectMembership,
                     &settings.allowAnyAdd,               &settings.allowMemberAdd,
                     &settings.allowMemberRemoveAny,      &settings.allowMemberRemoveSelf};
    int column = 0;
    for (PoXmlElement* c = row->firstChild(); c != nullptr && column < 10; c = c->nextSibling()) {
        const WChar* text = c->value() != nullptr ? c->value()->stringValue() : nullptr;
        if (text == nullptr || *text == 0)
            continue;
        switch (column) {
        case 0: id = StrtoullU(text, nullptr, 10); break;
        case 1: name = Cut(text, GroupTextUnits); break;
        case 2: type = Cut(text, GroupTextUnits); break;
        case 3: settings.ownerDoid = StrtoullU(text, nullptr, 10); break;
        default: *flags[column - 4] = StrtoullU(text, nullptr, 10) != 0; break;
        }
        ++column;
    }
    if (column < 10) {
        doc->release();
        return;
    }
    id_ = id;
    name_ = name;
    type_ = type;
    settings_ = settings;
    settingsSet_ = true;
    std::vector<u64> doids;
    if (PoXmlElement* answer = GetXmlElementAtPath(root, u"GroupMembers/tsqlresult/answer")) {
        for (PoXmlElement* r = answer->firstChild(); r != nullptr; r = r->nextSibling()) {
            if (r->tag() == nullptr || std::u16string_view(r->tag()) != u"r")
                continue;
            const WChar* text = GetXmlStringValueAtPath(r, u"c");
            if (text != nullptr && *text != 0)
                doids.push_back(StrtoullU(text, nullptr, 10));
        }
    }
    doc->release();
    for (u64 doid : doids)
        if (!addOneMember(doid))
            return;
    membersSet_ = true;
    maybeSynchronizeGroupStateWithNotificationList();
}

void Group::receiveGroupMessage(GroupMessage* m)
{
    switch (m->type) {
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember: {
        const bool add = m->type == GroupMessageTypeAddMember;
        const std::vector<u64> doids(m->addOrRemoveMember.doids,
                                     m->addOrRemoveMember.doids + std::max(m->addOrRemoveMember.numDoids, 0));
        delete m;
        for (u64 doid : doids)
            if (!(add ? addOneMember(doid) : removeOneMember(doid)))
                return;
        return;
    }
    case GroupMessageTypeGroupRemoved:
        delete m;
        notifyGroupRemovedAndRemoveGroup();
        return;
    case GroupMessageTypeGroupSyncComplete:
        delete m;
        membersSet_ = true;
        maybeSynchronizeGroupStateWithNotificationList();
        return;
    case GroupMessageTypeGroupSettings:
        settings_ = m->groupSettings;
        delete m;
        settingsSet_ = true;
        maybeSynchronizeGroupStateWithNotificationList();
        return;
    case GroupMessageTypeUninterestedInGroup:
    case GroupMessageTypeNull:
        delete m;
        return;
    case GroupMessageTypeGroupPurged:
        delete m;
        ZLOG(sLog, 3, u"Group::receiveGroupMessage(0x%x) - GroupId: %llu\n", Ptr(this), Ull(id_));
        deleteMe();
        return;
    default:
        ZLOG(sLog, 3, u"Group::receiveGroupMessage(0x%x) - got invalid groupMessageType: %d.\n", Ptr(this),
             static_cast<int>(m->type));
        delete m;
        return;
    }
}

void Group::stopOperating()
{
    ZLOG(sLog, 5, u"Group::stopOperating(0x%x) for GroupName: %s, GroupId: %llu.\n", Ptr(this), name_.c_str(), Ull(id_));
    takeEntriesAndTell(false);
}

void Group::addConnectionPointInterest(u64 hostAddr, u64 doid)
{
    Entry* e = findPoint(hostAddr, doid);
    if (e == nullptr) {
        e = new Entry;
        e->group = this;
        e->doid = doid;
        e->hostAddr = hostAddr;
        e->needsSync = true;
        entries_.push_back(e);
    }
    ZLOG(sLog, 5,
         u"Group::addConnectionPointInterest for GroupId: %llu, GroupName: '%s', connectionPointDoid: %llu, "
         u"connectionPointHostAddr: '%s'.\n",
         Ull(id_), name_.c_str(), Ull(doid), HostAddrString(hostAddr, true));
    if (isValidGroup()) {
        synchronize(e);
        return;
    }
    ZLOG(sLog, 4,
         u"Group::addConnectionPointInterest - group not yet ready, groupId: %llu, groupSettingsSet_: %d, "
         u"groupMembersSet_: %d.\n",
         Ull(id_), settingsSet_ ? 1 : 0, membersSet_ ? 1 : 0);
}

void Group::removeConnectionPointInterest(u64 hostAddr, u64 doid)
{
    ZLOG(sLog, 4, u"Group::removeConnectionPointInterest for Doid: %llu, HostAddr: %s.\n", Ull(doid),
         HostAddrString(hostAddr, true));
    if (Entry* e = findPoint(hostAddr, doid)) {
        removeEntry(e);
        return;
    }
    ZLOG(sLog, 3,
         u"Group::removeConnectionPointInterest - for connectionPointDoid: %llu, connectionPointHostAddr: '%s'\n",
         Ull(doid), HostAddrString(hostAddr, true));
    ZLOG(sLog, 3, u"Group::removeConnectionPointInterest - but this connection point is not in my GroupNotificationList\n");
    ZLOG(sLog, 3, u"Group::removeConnectionPointInterest - we should not be asked to do this - some data structures\n");
    ZLOG(sLog, 3, u"Group::removeConnectionPointInterest - may be messed up!  Some Group Information follows:\n");
    logGroupInfo();
}

void Group::writeStatusXml(PoPrintableTbufChain* out)
{
    const bool valid = id_ != 0 && settingsSet_ && membersSet_;
    out->print(u"<Group>\n");
    out->print(u"<IsValidGroup>%d</IsValidGroup>\n", valid ? 1 : 0);
    out->print(u"<GroupId>%llu</GroupId>\n", Ull(id_));
    out->print(u"<GroupName>%s</GroupName>\n", XmlEntityEscapeStatic(name_.c_str()));
    out->print(u"<GroupOwnerDoid>%llu</GroupOwnerDoid>\n", Ull(settings_.ownerDoid));
    out->print(u"<NumberMembers>%u</NumberMembers>\n", members_.size());
    out->print(u"<GroupNotifications>\n");
    for (const Entry* e : entries_) {
        if (e->dead)
            continue;
        out->print(u"<GroupNotification>\n");
        out->print(u"<ConnectionPointDoid>%llu</ConnectionPointDoid>\n", Ull(e->doid));
        out->print(u"<ConnectionPointHostAddr>%s</ConnectionPointHostAddr>\n", HostAddrString(e->hostAddr, true));
        out->print(u"<User>%d</User>\n", e->user != nullptr ? 1 : 0);
        out->print(u"</GroupNotification>\n");
    }
    out->print(u"</GroupNotifications>\n");
    out->print(u"</Group>\n");
}

void Group::logGroupInfo()
{
    ZLOG(sLog, 4, u"Group::logGroupInfo - isValidGroup: %d\n", id_ != 0 && settingsSet_ && membersSet_ ? 1 : 0);
    ZLOG(sLog, 4, u"Group::logGroupInfo - GroupId: %llu\n", Ull(id_));
    ZLOG(sLog, 4, u"Group::logGroupInfo - GroupName: %s\n", name_.c_str());
    ZLOG(sLog, 4, u"Group::logGroupInfo - GroupOwnerDoid: %llu\n", Ull(settings_.ownerDoid));
    for (const Entry* e : entries_)
        if (!e->dead)
            ZLOG(sLog, 4,
                 u"Group::logGroupInfo - GroupNotification connectionPointDoid: %llu, ConnectionPointHostAddr: %s, user: "
                 u"%d\n",
                 Ull(e->doid), HostAddrString(e->hostAddr, true), e->user != nullptr ? 1 : 0);
}

PoxGroup* NewGroup()
{
    return ZAMTA_NEW(Group)();
}

PixAvManClient* NewCreateGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user, u64 authDoid,
                                     u64 ownerDoid, const WChar* name, const WChar* type,
                                     const GroupSettings& settings)
{
    PixAvManClient* client = NewGroupClient(factory, user, authDoid, u"addGroup");
    SetNumber(client, u"OwnerDoid", ownerDoid);
    if (name != nullptr && *name != 0)
        client->httpQuery()->setValue(u"GroupName", name, true);
    if (type != nullptr && *type != 0)
        client->httpQuery()->setValue(u"GroupType", type, true);
    SetNumber(client, u"AnyInspect", settings.allowAnyInspectMembership ? 1 : 0);
    SetNumber(client, u"MemberInspect", settings.allowMemberInspectMembership ? 1 : 0);
    SetNumber(client, u"AnyAdd", settings.allowAnyAdd ? 1 : 0);
    SetNumber(client, u"MemberAdd", settings.allowMemberAdd ? 1 : 0);
    SetNumber(client, u"RemoveAny", settings.allowMemberRemoveAny ? 1 : 0);
    SetNumber(client, u"RemoveSelf", settings.allowMemberRemoveSelf ? 1 : 0);
    return client;
}

PixAvManClient* NewRemoveGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user, u64 authDoid,
                                     u64 groupId)
{
    PixAvManClient* client = NewGroupClient(factory, user, authDoid, u"removeGroup");
    SetNumber(client, u"GroupId", groupId);
    return client;
}

PixAvManClient* NewGetGroupByIdClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user, u64 authDoid,
                                      u64 groupId)
{
    PixAvManClient* client = NewGroupClient(factory, user, authDoid, u"getGroup");
    SetNumber(client, u"GroupId", groupId);
    return client;
}

PixAvManClient* NewAddMemberToGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user, u64 authDoid,
                                          u64 groupId, u64 doid)
{
    PixAvManClient* client = NewGroupClient(factory, user, authDoid, u"addMember");
    SetNumber(client, u"GroupId", groupId);
    SetNumber(client, u"AddMemberDoid", doid);
    return client;
}

PixAvManClient* NewRemoveMemberFromGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user,
                                               u64 authDoid, u64 groupId, u64 doid)
{
    PixAvManClient* client = NewGroupClient(factory, user, authDoid, u"removeMember");
    SetNumber(client, u"GroupId", groupId);
    SetNumber(client, u"RemoveMemberDoid", doid);
    return client;
}

static WChar* GroupNameOf(const WChar* format, u64 doid, WChar* buffer)
{
    if (buffer == nullptr)
        buffer = static_cast<WChar*>(ZAMTA_MALLOC(GroupNameMaxLength * sizeof(WChar)));
    SnprintfU(buffer, GroupNameMaxLength, format, Ull(doid));
    return buffer;
}

WChar* GenerateBuddyGroupName(u64 doid, WChar* buffer)
{
    return GroupNameOf(u"Buddy%llu", doid, buffer);
}
WChar* GenerateIgnoreGroupName(u64 doid, WChar* buffer)
{
    return GroupNameOf(u"Ignore%llu", doid, buffer);
}
WChar* GenerateWatchedGroupName(u64 doid, WChar* buffer)
{
    return GroupNameOf(u"Watched%llu", doid, buffer);
}
WChar* GenerateBuddyGroupName(u64 doid)
{
    return GroupNameOf(u"Buddy%llu", doid, nullptr);
}
WChar* GenerateIgnoreGroupName(u64 doid)
{
    return GroupNameOf(u"Ignore%llu", doid, nullptr);
}
WChar* GenerateWatchedGroupName(u64 doid)
{
    return GroupNameOf(u"Watched%llu", doid, nullptr);
}

bool DoidIsAdministrator(u64 doid)
{
    return doid >= 1 && doid < 1000000;
}
