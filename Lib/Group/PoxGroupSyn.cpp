/*
 * Keeps a handle on one group and hands out its operations as task requests that the caller
 * starts. A reference-counted shared object holds the handle's state, including copies of the
 * group's id, name, type and settings, and is itself the request for load, create and delete.
 * Member operations are separate objects that delete themselves when they report or are cancelled.
 * One that starts before the group is known waits for the running whole-group operation, or starts
 * a load, and is resumed when that ends.
 */
#include "Group/PoxGroupSyn.h"

#include "Fid/Fid.h"
#include "Group/GroupText.h"
#include "Group/PoxGroupManager.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/ToidHashTable.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Group");

std::u16string Cut(const WChar* text)
{
    return group_text::Cut(text, GroupSynTextUnits);
}

// Held in pending_ from the moment the handle gives out the request. It selects the manager call,
// and decides how an error is reported.
enum WholeOperation
{
    WholeNone = 0,
    WholeCreate = 1,
    WholeDelete = 2,
    WholeLoad = 3,
};

// The order must match the names table in MemberOperation::name, which is indexed by these values.
enum MemberKind
{
    MemberAdd,
    MemberRemove,
    MemberIsMember,
    MemberAll,
};

}  // namespace

class MemberOperation;

// Shared by the handle and its running operations; it is also the whole-group task request.
class PoxGroupSyn::Shared final : public PixTaskRequest, public PixGroupManagerRequester, public PixGroupUser
{
public:
    explicit Shared(PixGroupManager* manager) : manager_(manager) {}

    // The count starts at 1 for the handle. A started whole-group operation holds one more, and a
    // member operation holds one from its construction.
    void ref() { ++refs_; }
    void unref()
    {
        if (--refs_ == 0)
            delete this;
    }

    // --- PixTaskRequest ---
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"GroupSyn(manager operation)");
        return buffer.text();
    }
    void startRequest() override
    {
        if (requester_ == nullptr)
            ZAMTA_FATAL("GroupSyn::startRequest - no requester");
        // Released by endWhole or cancelRequest, so the handle may be destroyed while the
        // operation runs.
        ref();
        wholeRunning_ = true;
        internal_ = false;
        startWhole();
    }
    void cancelRequest() override
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        request_ = nullptr;
        pending_ = WholeNone;
        // A request cancelled before its start took no reference. After initGroup alone the count
        // is 1 and must stay 1; after a start it is 2 and drops back to 1.
        const bool running = wholeRunning_;
        wholeRunning_ = false;
        requester_ = nullptr;
        if (running)
            unref();
    }

    // --- PixGroupManagerRequester ---
    void onCreateGroupComplete(PixRequest*, PixGroup* group) override
    {
        // The manager's request frees itself after reporting, so the pointer must go before a
        // later cancelRequest could use it.
        request_ = nullptr;
        takeGroup(group);
        endWhole(0, nullptr);
    }
    void onGetGroupComplete(PixRequest*, PixGroup* group) override
    {
        request_ = nullptr;
        takeGroup(group);
        endWhole(0, nullptr);
    }
    void onRemoveGroupComplete(PixRequest*) override
    {
        request_ = nullptr;
        takeGroup(nullptr);
        endWhole(0, nullptr);
    }
    StringId requesterName() override { return StringId(u"GroupSyn"); }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        request_ = nullptr;
        takeGroup(nullptr);
        // A failed load is taken as the answer that there is no group: the requester sees success
        // and reads GroupStatusNoGroup from status(). Failed creates and deletes report code 1
        // with the text.
        if (pending_ == WholeLoad)
            endWhole(0, nullptr);
        else
            endWhole(1, text);
    }

    // --- PixGroupUser ---
    void onMemberAdded(PixGroup*, u64) override {}
    void onMemberRemoved(PixGroup*, u64) override {}
    void onGroupRemoved(PixGroup*, u64) override
    {
        group_ = nullptr;
        clearCopies();
        // With this status later member operations answer at once instead of loading: isMember
        // gives false and addMember reports code 4.
        status_ = GroupStatusNoGroup;
    }
    void onGroupStopped(PixGroup*, u64) override
    {
        // The status and the copies stay, so the next member operation finds no group pointer and
        // loads the group again by its id.
        group_ = nullptr;
        pending_ = WholeNone;
    }

    void setPending(WholeOperation op) { pending_ = op; }
    void startLoadForMember()
    {
        ref();
        pending_ = WholeLoad;
        wholeRunning_ = true;
        // Makes endWhole skip the requester, as nobody outside asked for this load; only the
        // waiting member operation is resumed.
        internal_ = true;
        startWhole();
    }
    void takeGroup(PixGroup* group)
    {
        // Leaves the old group before its pointer is overwritten. Taking the same group twice
        // registers no second time and just refreshes the copies.
        if (group_ != nullptr && group_ != group)
            group_->removeGroupUser(this);
        if (group == nullptr) {
            group_ = nullptr;
            status_ = GroupStatusNoGroup;
            clearCopies();
            return;
        }
        if (group != group_)
            group->addGroupUser(this);
        group_ = group;
        status_ = GroupStatusHaveGroup;
        groupId_ = group->groupId();
        groupName_ = Cut(group->groupName());
        groupType_ = Cut(group->groupType());
        settings_ = group->groupSettings();
    }
    void clearCopies()
    {
        groupId_ = 0;
        groupName_.clear();
        groupType_.clear();
        settings_ = GroupSettings{};
    }

    PixGroupManager* manager_;
    u64 authDoid_ = 0;
    GroupStatus status_ = GroupStatusUnknown;
    PixGroup* group_ = nullptr;
    // 0 while unknown; a load then goes by groupName_ and settings_.ownerDoid, which the by-name
    // constructor fills in beforehand.
    u64 groupId_ = 0;
    std::u16string groupName_, groupType_;
    GroupSettings settings_{};
    WholeOperation pending_ = WholeNone;
    // Values of a create.
    std::u16string createName_, createType_;
    GroupSettings createSettings_{};
    // The one member operation that exists, started or not; it clears this pointer itself before
    // it is deleted.
    MemberOperation* member_ = nullptr;
    bool wholeRunning_ = false;

private:
    // Private, so that deletion goes through unref. Leaving the group here keeps it from calling a
    // deleted user.
    ~Shared()
    {
        if (group_ != nullptr)
            group_->removeGroupUser(this);
    }
    void startWhole()
    {
        PixRequest* request = nullptr;
        switch (pending_) {
        case WholeCreate:
            request = manager_->createGroup(createName_.c_str(), createType_.c_str(), createSettings_, this);
            break;
        case WholeDelete: request = manager_->removeGroup(groupId_, this); break;
        case WholeLoad:
            // With id 42 the load asks for group 42; with id 0, name "Crew" and owner 7 it asks
            // for "Crew" of owner 7.
            request = groupId_ != 0 ? manager_->getGroupById(groupId_, this)
                                    : manager_->getGroupByName(groupName_.c_str(), settings_.ownerDoid, this);
            break;
        default:
            ZLOG(sLog, 2, u"tag=cf0651eb GroupSyn::startRequest unknown state %d\n", static_cast<int>(pending_));
            return;
        }
        // Stored before the start, because a request that completes at once clears request_ and
        // may release this object; nothing here may touch members after the start.
        request_ = request;
        request->startRequest();
    }
    // Ends the whole-group operation, then runs a member operation that waited for it.
    void endWhole(int code, const WChar* text);

    int refs_ = 1;
    PixRequester* requester_ = nullptr;
    PixRequest* request_ = nullptr;
    bool internal_ = false;
};

class MemberOperation final : public PixTaskRequest, public PixRequester
{
public:
    MemberOperation(PoxGroupSyn::Shared* shared, MemberKind kind, u64 doid, bool* result, ToidHashTable* table)
        : shared_(shared), kind_(kind), doid_(doid), result_(result), table_(table)
    {
        shared_->ref();
        // The pointer is occupied from creation, so an operation must be started to its end or
        // cancelled before the next one is created.
        if (shared_->member_ != nullptr)
            ZAMTA_FATAL("GroupSyn - a member operation exists already");
        shared_->member_ = this;
    }

    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        static const WChar* const names[] = {u"AddMemberOperation", u"RemoveMemberOperation", u"IsMemberOperation",
                                             u"AllMembersOperation"};
        buffer.sprintf(u"%s", names[kind_]);
        return buffer.text();
    }
    void startRequest() override
    {
        if (requester_ == nullptr || started_)
            ZAMTA_FATAL("GroupSyn - member operation started without a requester or twice");
        started_ = true;
        // A group known not to exist is also an answer, so no load is started for it.
        if (shared_->group_ != nullptr || shared_->status_ == PoxGroupSyn::GroupStatusNoGroup) {
            run();
            return;
        }
        // Set before the load starts: if the load ended at once, runIfWaiting would otherwise
        // ignore this operation and it would never report.
        waiting_ = true;
        if (!shared_->wholeRunning_)
            shared_->startLoadForMember();
    }
    void cancelRequest() override
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        request_ = nullptr;
        end();
    }
    void onRequestComplete() override
    {
        request_ = nullptr;
        report(0, nullptr);
    }
    void onRequestError(int, const WChar* text) override
    {
        request_ = nullptr;
        // The inner error code is replaced: 2 for a failed add, 3 for a failed remove, the only
        // kinds that start a group request.
        report(kind_ == MemberAdd ? 2 : 3, text);
    }

    // The group is loaded (or known not to exist).
    void runIfWaiting()
    {
        // endWhole calls this for whatever operation exists, including one that its caller has not
        // started yet.
        if (!waiting_)
            return;
        waiting_ = false;
        run();
    }

private:
    void run()
    {
        PixGroup* group = shared_->group_;
        switch (kind_) {
        case MemberAdd:
            if (group == nullptr) {
                report(4, u"Add Member Operation: group doesn't exist");
                return;
            }
            // Adding a present member succeeds without a request, just as removing an absent one
            // does below.
            if (group->isMember(doid_)) {
                report(0, nullptr);
                return;
            }
            startGroupRequest(group->addMember(shared_->authDoid_, doid_, this));
            return;
        case MemberRemove:
            if (group == nullptr || !group->isMember(doid_)) {
                report(0, nullptr);
                return;
            }
            startGroupRequest(group->removeMember(shared_->authDoid_, doid_, this));
            return;
        case MemberIsMember:
            *result_ = group != nullptr && group->isMember(doid_);
            report(0, nullptr);
            return;
        // Members are added to what the table already holds; without a group it stays as it was.
        case MemberAll:
            if (group != nullptr)
                for (u32 i = 0; i < group->memberCount(); ++i)
                    table_->add(group->nthMember(i));
            report(0, nullptr);
            return;
        }
    }
    void startGroupRequest(PixRequest* request)
    {
        request_ = request;
        request->startRequest();
    }
    void report(int code, const WChar* text)
    {
        PixRequester* requester = requester_;
        // Copied because the text may belong to something that goes away before the requester
        // reads it.
        const std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
        PoxGroupSyn::Shared* shared = shared_;
        // Cleared before the callback, so the requester can create its next member operation from
        // inside it.
        shared->member_ = nullptr;
        delete this;
        if (code == 0)
            requester->onRequestComplete();
        else
            requester->onRequestError(code, copy.c_str());
        shared->unref();
    }
    void end()
    {
        PoxGroupSyn::Shared* shared = shared_;
        shared->member_ = nullptr;
        delete this;
        shared->unref();
    }

    PoxGroupSyn::Shared* shared_;
    MemberKind kind_;
    u64 doid_;
    bool* result_;
    ToidHashTable* table_;
    PixRequester* requester_ = nullptr;
    PixRequest* request_ = nullptr;
    bool started_ = false;
    bool waiting_ = false;
};

// Resets the running state before reporting, and reads member_ only afterwards, since the
// requester may have created or cancelled a member operation meanwhile.
void PoxGroupSyn::Shared::endWhole(int code, const WChar* text)
{
    PixRequester* requester = internal_ ? nullptr : requester_;
    const std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
    wholeRunning_ = false;
    pending_ = WholeNone;
    requester_ = nullptr;
    // The operation's own reference keeps the object while the requester and a waiting member
    // operation run.
    if (requester != nullptr) {
        if (code == 0)
            requester->onRequestComplete();
        else
            requester->onRequestError(code, copy.c_str());
    }
    if (member_ != nullptr)
        member_->runIfWaiting();
    unref();
}

PoxGroupSyn::PoxGroupSyn(PixGroupManager* manager) : shared_(ZAMTA_NEW(Shared)(manager)) {}

PoxGroupSyn::PoxGroupSyn(PixGroupManager* manager, u64 groupId) : shared_(ZAMTA_NEW(Shared)(manager))
{
    shared_->groupId_ = groupId;
}

PoxGroupSyn::PoxGroupSyn(PixGroupManager* manager, u64 ownerDoid, const WChar* groupName)
    : shared_(ZAMTA_NEW(Shared)(manager))
{
    shared_->settings_.ownerDoid = ownerDoid;
    shared_->groupName_ = Cut(groupName);
}

PoxGroupSyn::~PoxGroupSyn()
{
    // Drops only the handle's reference; operations still running finish and report.
    shared_->unref();
}

void PoxGroupSyn::setAuthDoid(u64 doid)
{
    // Read when an add or remove reaches the group, not when the operation is created.
    shared_->authDoid_ = doid;
}
u64 PoxGroupSyn::authDoid() const
{
    return shared_->authDoid_;
}
PoxGroupSyn::GroupStatus PoxGroupSyn::status() const
{
    return shared_->status_;
}
u64 PoxGroupSyn::groupId() const
{
    return shared_->groupId_;
}
const WChar* PoxGroupSyn::groupName() const
{
    return shared_->groupName_.c_str();
}
const WChar* PoxGroupSyn::groupType() const
{
    return shared_->groupType_.c_str();
}
const GroupSettings& PoxGroupSyn::groupSettings() const
{
    return shared_->settings_;
}
u64 PoxGroupSyn::groupOwner() const
{
    return shared_->settings_.ownerDoid;
}

PixTaskRequest* PoxGroupSyn::initGroup()
{
    // Takes no reference, so the handle must live at least until the request is started.
    shared_->setPending(WholeLoad);
    return shared_;
}

PixTaskRequest* PoxGroupSyn::createGroup(const WChar* name, const WChar* type, const GroupSettings& settings)
{
    shared_->setPending(WholeCreate);
    // Copied, so the caller's strings need not last until the start.
    shared_->createName_ = Cut(name);
    shared_->createType_ = Cut(type);
    shared_->createSettings_ = settings;
    return shared_;
}

PixTaskRequest* PoxGroupSyn::deleteGroup()
{
    // The group is removed by the id known at the start, which comes from the constructor or an
    // earlier load or create.
    shared_->setPending(WholeDelete);
    return shared_;
}

PixTaskRequest* PoxGroupSyn::addMember(u64 doid)
{
    return ZAMTA_NEW(MemberOperation)(shared_, MemberAdd, doid, nullptr, nullptr);
}

PixTaskRequest* PoxGroupSyn::removeMember(u64 doid)
{
    return ZAMTA_NEW(MemberOperation)(shared_, MemberRemove, doid, nullptr, nullptr);
}

PixTaskRequest* PoxGroupSyn::isMember(u64 doid, bool* result)
{
    // The result is written just before the report, so it must stay valid until then.
    return ZAMTA_NEW(MemberOperation)(shared_, MemberIsMember, doid, result, nullptr);
}

PixTaskRequest* PoxGroupSyn::getAllMembers(ToidHashTable* table)
{
    return ZAMTA_NEW(MemberOperation)(shared_, MemberAll, 0, nullptr, table);
}
