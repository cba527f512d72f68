// The requests that wait on a group manager's entry: get, create and remove through the group
// service, the home lookup of a group or its owner, and the task form of the get requests.
#include "Group/GroupManager.h"

namespace group_manager {

ManagerRequest::ManagerRequest(GroupManager* manager, GroupManagerRequestState state, u64 id, const WChar* name,
                               const WChar* type, const GroupSettings& settings, u64 owner,
                               PixGroupManagerRequester* requester)
    : manager_(manager), state_(state), id_(id), name_(Cut(name, GroupTextUnits)), type_(Cut(type, GroupTextUnits)),
      settings_(settings), owner_(owner), requester_(requester)
{
    watch_.setContext(this);
    watch_.watch(requester);
    manager_->remember(this);
}

ManagerRequest::~ManagerRequest()
{
    watch_.watch(nullptr);
    manager_->forget(this);
    if (causality_ != nullptr)
        causality_->release();
}

void ManagerRequest::startRequest()
{
    const WChar* kind = state_ == GroupManagerRequestStateCreateGroupStep1 ? u"CreateGroup"
                        : state_ == GroupManagerRequestStateRemoveGroupStep1 ? u"RemoveGroup"
                                                                              : u"GetGroup";
    ZLOG(sLog, 4, u"GroupManagerRequest::startRequest(0x%x) for %s, GroupId: %llu, GroupName: '%s', GroupOwnerDoid: %llu\n",
         Ptr(this), kind, Ull(id_), name_.c_str(), Ull(owner_));
    switch (state_) {
    case GroupManagerRequestStateCreateGroupStep1: createGroup(); break;
    case GroupManagerRequestStateRemoveGroupStep1: removeGroup(); break;
    default: getGroup(); break;
    }
}

void ManagerRequest::cancelRequest()
{
    if (client_ != nullptr)
        client_->avManClientRequest()->cancelRequest();
    client_ = nullptr;
    leaveEntry();
    delete this;
}

void ManagerRequest::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    client_ = nullptr;
    u64 code = 0;
    const WChar* details = u"unknown error";
    if (root != nullptr)
        XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, root);
    Text text;
    if (state_ == GroupManagerRequestStateCreateGroupStep1) {
        const WChar* id = root != nullptr ? GetXmlStringValueAtPath(root, u"GroupId") : nullptr;
        const u64 groupId = id != nullptr ? StrtoullU(id, nullptr, 10) : 0;
        if (groupId != 0) {
            id_ = groupId;
            state_ = GroupManagerRequestStateCreateGroupStep2;
            getGroup();
            return;
        }
        text.sprintf(u"Could not create the group - errorCode: %llu, errorDetails: %s", Ull(code), details);
    } else {
        const WChar* result = root != nullptr ? GetXmlStringValueAtPath(root, u"Result") : nullptr;
        if (result != nullptr && StrtoullU(result, nullptr, 10) == 1 && *result != 0) {
            PixGroupManagerRequester* requester = requester_;
            watch_.watch(nullptr);
            if (requester != nullptr)
                FidGuardedCall(requester, [&] { requester->onRemoveGroupComplete(this); });
            delete this;
            return;
        }
        text.sprintf(u"Could not remove the group - errorCode: %llu, errorDetails: %s", Ull(code), details);
    }
    notifyUserErrorResult(text.text());
}

void ManagerRequest::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    client_ = nullptr;
    ZLOG(sLog, 3, u"GroupManagerRequest::onAvManClientXmlUserError: %s.\n", text != nullptr ? text : u"");
    notifyUserErrorResult(text != nullptr ? text : u"");
}

void ManagerRequest::onGetOrCreateGroupComplete(PoxGroup* group)
{
    ZLOG(sLog, 4, u"GroupManagerRequest::onGetOrCreateGroupComplete(0x%x) for GroupId: %llu, GroupName: %s.\n",
         Ptr(this), Ull(id_), name_.c_str());
    entry_ = nullptr;
    CompleteCausality scope(causality_);
    notifyUserGetOrAddGroupComplete(group);
}

void ManagerRequest::onGetOrCreateGroupFailure(const WChar* text)
{
    ZLOG(sLog, 3, u"GroupManagerRequest::onGetOrCreateGroupFailure(0x%x) for GroupId: %llu, GroupName: %s, Error: %s.\n",
         Ptr(this), Ull(id_), name_.c_str(), text);
    entry_ = nullptr;
    CompleteCausality scope(causality_);
    notifyUserErrorResult(text);
}

const WChar* ManagerRequest::requesterText(Name& buffer)
{
    if (requester_ == nullptr)
        return u"NULL";
    StringId name = requester_->requesterName();
    buffer.sprintf(u"%s", name.chars() != nullptr ? name.chars() : u"");
    return buffer.text();
}

void ManagerRequest::getGroup()
{
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerOid: %llu\n",
         Ptr(this), Ull(id_), name_.c_str(), Ull(owner_));
    GroupInfo* info = manager_->lookup(id_, name_.c_str(), true);
    if (info == nullptr) {
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) no GroupInfo, must be first request.\n", Ptr(this));
        info = manager_->addEntry(id_, name_, owner_);
        join(info);
        manager_->loadEntry(info);
        return;
    }
    if (info->group == nullptr) {
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) GroupInfo exists, but no group yet.\n", Ptr(this));
        logInformation(info);
        join(info);
        return;
    }
    if (info->group->isValidGroup()) {
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) calling back user with group.\n", Ptr(this));
        info->group->noteUsed();
        notifyUserGetOrAddGroupComplete(info->group);
        return;
    }
    ZLOG(sLog, 4,
         u"GroupManagerRequest::getGroup(0x%x) found GroupInfo however group is not yet valid (GroupId: %llu, "
         u"GroupName: %s, GroupOwnerOid: %llu)\n",
         Ptr(this), Ull(info->groupId), info->name.c_str(), Ull(info->ownerDoid));
    logInformation(info);
    join(info);
}

void ManagerRequest::logInformation(GroupInfo* info)
{
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) Information about group:\n", Ptr(this));
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupId: %llu.\n", Ptr(this), Ull(info->groupId));
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupName: %s.\n", Ptr(this), info->name.c_str());
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupOwnerDoid: %llu.\n", Ptr(this), Ull(info->ownerDoid));
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    Group: 0x%x.\n", Ptr(this), Ptr(info->group));
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    State: %d.\n", Ptr(this), static_cast<int>(info->state));
    ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    obHomeRequest: 0x%x.\n", Ptr(this), Ptr(info->obHome));
}

void ManagerRequest::join(GroupInfo* info)
{
    ZLOG(sLog, 5,
         u"GroupManagerGroupInfo::addGroupManagerRequestInterestedInGroupInfo for GroupId: %llu, GroupName: '%s'.\n",
         Ull(info->groupId), info->name.c_str());
    entry_ = info;
    info->requests.push_front(this);
    // Held while waiting; the user is called back in it.
    if (causality_ == nullptr)
        causality_ = GetGlobalCausalityRef(u"GroupManagerRequest::getGroup");
}

void ManagerRequest::leaveEntry()
{
    if (entry_ != nullptr)
        entry_->requests.remove(this);
    entry_ = nullptr;
}

void ManagerRequest::createGroup()
{
    owner_ = settings_.ownerDoid;
    ZLOG(sLog, 5, u"GroupManagerRequest::createGroup for OwnerDoid: %llu, GroupName: '%s'.\n", Ull(owner_),
         name_.c_str());
    PixAvManClient* client =
        NewCreateGroupClient(manager_->factory(), this, 1, owner_, name_.c_str(), type_.c_str(), settings_);
    if (manager_->home() != nullptr)
        client->setAvManDoid(owner_);
    client_ = client;
    client->avManClientRequest()->startRequest();
}

void ManagerRequest::removeGroup()
{
    ZLOG(sLog, 4, u"GroupManagerRequest::removeGroup for GroupId: %llu\n", Ull(id_));
    PixAvManClient* client = NewRemoveGroupClient(manager_->factory(), this, 1, id_);
    client->setAvManDoid(id_);
    client_ = client;
    client->avManClientRequest()->startRequest();
}

void ManagerRequest::notifyUserGetOrAddGroupComplete(PoxGroup* group)
{
    ZLOG(sLog, 4, u"GroupManagerRequest::notifyUserGetOrAddGroupComplete for GroupId: %llu, GroupName: %s.\n",
         Ull(group->pixGroup()->groupId()), group->pixGroup()->groupName());
    PixGroupManagerRequester* requester = requester_;
    watch_.watch(nullptr);
    PixGroup* face = group->pixGroup();
    if (requester != nullptr) {
        FidGuardedCall(requester, [&] {
            if (state_ == GroupManagerRequestStateCreateGroupStep2)
                requester->onCreateGroupComplete(this, face);
            else
                requester->onGetGroupComplete(this, face);
        });
    }
    delete this;
}

void ManagerRequest::notifyUserErrorResult(const WChar* text)
{
    ZLOG(sLog, 3,
         u"GroupManagerRequest::notifyUserErrorResult(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerOid: %llu, "
         u"Error: %s\n",
         Ptr(this), Ull(id_), name_.c_str(), Ull(owner_), text);
    PixGroupManagerRequester* requester = requester_;
    watch_.watch(nullptr);
    if (requester != nullptr) {
        const std::u16string copy(text);
        FidGuardedCall(requester, [&] { requester->onGroupManagerRequestError(this, copy.c_str()); });
    }
    delete this;
}

void ObHomeRequest::go()
{
    ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::go getting ObHome for GroupId: %llu, GroupOwnerDoid: %llu.\n",
         Ull(info_->groupId), Ull(info_->ownerDoid));
    byOwner_ = info_->groupId == 0;
    PixTaskRequest* task =
        manager_->home()->newHomeAvManRequest(byOwner_ ? info_->ownerDoid : info_->groupId, this);
    task_ = task;
    task->startRequest();
}

void ObHomeRequest::cancel()
{
    if (task_ != nullptr)
        task_->cancelRequest();
    delete this;
}

void ObHomeRequest::onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr)
{
    task_ = nullptr;
    GroupInfo* info = info_;
    if (byOwner_)
        ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess.  GroupOwnerDoid: %llu, HostAddr: %s\n",
             Ull(info->ownerDoid), Addr(homeHostAddr));
    else
        ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess.  GroupId: %llu, HostAddr: %s\n",
             Ull(info->groupId), Addr(homeHostAddr));
    info->obHome = nullptr;
    const bool local = manager_->localTest() != nullptr && manager_->localTest()->isLocalHostAddr(homeHostAddr);
    GroupManager* manager = manager_;
    delete this;
    if (local) {
        ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess - hostaddr is local.\n");
        manager->requestGetGroupViaGroupService(info);
    } else {
        ZLOG(sLog, 5,
             u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess - hostaddr is not local - forwarding via Etp.\n");
        manager->requestGetGroupViaEtp(info, homeHostAddr);
    }
}

void ObHomeRequest::onDobHomeError(PixTaskRequest*, u64, const WChar* text)
{
    task_ = nullptr;
    GroupInfo* info = info_;
    info->obHome = nullptr;
    const WChar* error = text != nullptr ? text : u"";
    Text message;
    if (byOwner_) {
        ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure for GroupOwnerDoid: %llu.\n",
             Ull(info->ownerDoid));
        message.sprintf(u"Group - unable to get ObHome for GroupOwnerDoid: %llu: %s", Ull(info->ownerDoid), error);
    } else {
        ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure for GroupId: %llu.\n",
             Ull(info->groupId));
        message.sprintf(u"Group - unable to get ObHome for GroupId: %llu: %s", Ull(info->groupId), error);
    }
    ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure Error: %s.\n", error);
    GroupManager* manager = manager_;
    delete this;
    if (manager->failRequests(info, message.text()))
        manager->dropEntry(info);
}

ManagerTaskRequest::ManagerTaskRequest(GroupManager* manager, u64 id, const WChar* name, u64 owner, PixGroup** out)
    : manager_(manager), id_(id), name_(Cut(name, GroupTextUnits)), owner_(owner), out_(out)
{
}

void ManagerTaskRequest::startRequest()
{
    PixRequest* inner = id_ != 0 ? manager_->getGroupById(id_, this)
                                 : manager_->getGroupByName(name_.c_str(), owner_, this);
    inner_ = inner;
    inner->startRequest();
    endStart();
}

void ManagerTaskRequest::cancelRequest()
{
    if (inner_ != nullptr)
        inner_->cancelRequest();
    delete this;
}

const WChar* ManagerTaskRequest::name(Name& buffer)
{
    buffer.sprintf(u"GroupManagerTaskRequest");
    return buffer.text();
}

void ManagerTaskRequest::onGetGroupComplete(PixRequest*, PixGroup* group)
{
    inner_ = nullptr;
    if (out_ != nullptr)
        *out_ = group;
    complete();
}

void ManagerTaskRequest::onRemoveGroupComplete(PixRequest*)
{
    inner_ = nullptr;
    complete();
}

void ManagerTaskRequest::onGroupManagerRequestError(PixRequest*, const WChar* text)
{
    inner_ = nullptr;
    fail(0, text);
}

}  // namespace group_manager
