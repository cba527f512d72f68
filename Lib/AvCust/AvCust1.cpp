// The pilot's buddy, ignore and watched groups, kept from the group manager; membership changes
// sent to "PersonalGroups"; the buddy and ignore options of the menu over another avatar.
#include "AvCust/PixAvCustManager.h"

#include "AvCustResource/PixAvCustResource1.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Group/PoxGroupManager.h"
#include "GuiMenu/PixPullDownMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvCust");

constexpr double RetrySeconds = 3.0;

// %llu reads an unsigned long long, which u64 need not be on every platform, so values are cast
// before they go into a variable argument list.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

std::u16string DoidText(u64 doid)
{
    // The largest u64 has 20 digits, so 32 characters hold it with its terminator.
    WChar text[32];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%llu", Ull(doid));
    return text;
}

// One membership change of a personal group.
struct AvCustGroupUpdateKind
{
    // The number change() computes to find its row; an add is even and the matching remove is one
    // higher.
    int kind;
    const WChar* command;
    // Name of the query value that carries the member's doid.
    const WChar* key;
    // Takes one number, the result. The format and the arguments passed in
    // onAvManClientXmlUserResult() have to agree.
    const WChar* resultZero;
    // Takes the member's doid and then the error text, in that order.
    const WChar* failed;
};

const AvCustGroupUpdateKind UpdateKinds[] = {
    {2, u"inviteBuddy", u"inviteBuddyDoid", u"Error Adding Buddy, result = %llu\n", u"Error Adding Buddy (%llu): %s\n"},
    {3, u"removeBuddy", u"removeBuddyDoid", u"Error Removing Buddy, result = %llu\n",
     u"Error Removing Buddy (%llu): %s\n"},
    {4, u"addIgnore", u"addIgnoreDoid", u"Error Adding to Ignore list, result = %llu\n",
     u"Error Adding to Ignore list (%llu): %s\n"},
    {5, u"removeIgnore", u"removeIgnoreDoid", u"Error Removing from Ignore list, result = %llu\n",
     u"Error Removing from Ignore list (%llu): %s\n"},
    {6, u"addWatched", u"addWatchedDoid", u"Error Adding Watched, result = %llu\n",
     u"Error Adding to Watched list (%llu): %s\n"},
    {7, u"removeWatched", u"removeWatchedDoid", u"Error Removing Watched, result = %llu\n",
     u"Error Removing from Watched list (%llu): %s\n"},
};

// Sends one change and logs a refusal; it deletes itself when its request ends and never touches
// the local group.
class AvCustGroupUpdateOperation final : public PixAvManClientXmlUser
{
public:
    // The kind is kept by reference, so it must outlive the request. The rows of UpdateKinds do,
    // being static.
    AvCustGroupUpdateOperation(const AvCustGroupUpdateKind& kind, u64 owner, u64 member,
                               PoxAvManClientFactory* factory)
        : kind_(kind), owner_(owner), member_(member), factory_(factory)
    {
    }
    void start()
    {
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        client->setService(u"PersonalGroups");
        client->setCommand(kind_.command);
        client->setAuthDoid(owner_);
        client->httpQuery()->setValue(kind_.key, DoidText(member_).c_str(), true);
        client->setXmlUser(this);
        // From here the object belongs to its request: either callback deletes it, so nothing may
        // use it after start() returns.
        client->avManClientRequest()->startRequest();
    }
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        // A reply without a root element is treated like one without a "Result" value.
        const WChar* result = root != nullptr ? root->searchTreeForStringValue(u"Result", -1) : nullptr;
        if (result == nullptr) {
            ZLOG(sLog, 2, u"tag=9608997d Invalid result from PersGroupsService");
        } else {
            WChar* end = nullptr;
            // "17" is logged nowhere and counts as success, while "0" is logged as a refusal.
            const u64 value = StrtoullU(result, &end, 10);
            if (value == 0)
                ZLOG(sLog, 4, kind_.resultZero, Ull(value));
        }
        // Comes last because the log lines above still read the object's members.
        delete this;
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 4, kind_.failed, Ull(member_), text != nullptr ? text : u"");
        delete this;
    }

private:
    const AvCustGroupUpdateKind& kind_;
    u64 owner_;
    u64 member_;
    PoxAvManClientFactory* factory_;
};

// Whether the pilot may have a watched group. Unknown means that the privileges have not been read
// yet, which keeps the groups from being ready and leads to a retry; the other two are final until
// stop().
enum CustomerSupportState
{
    CustomerSupportUnknown = 0,
    CustomerSupportNo = 1,
    CustomerSupportYes = 2,
};

// Setting the pilot or entering the operating mode runs start(), which asks for the ignore and
// buddy groups and, depending on the privilege, the watched one. Answers come back through
// onGetGroupComplete(), failures through onGroupManagerRequestError(). Whatever is still open is
// asked for again from onEvent() after RetrySeconds, and stop() undoes a start. Lookups read the
// groups held here; changes go to the service and return by way of the group manager.
class AvCust1 final : public PixAvCustManager,
                      public PixAvCustInterfaces,
                      public PixAvCustGroups,
                      public PixWobPullDownMenuProvider,
                      public PixPullDownMenuUser,
                      public PixGroupManagerRequester,
                      public PixGroupUser,
                      public PixAvCustGroupUiAdaListener,
                      public PiEventHandler,
                      public PixAvManClientXmlUser
{
public:
    // A virtual call made in a destructor runs this class's version, so deletion shares the
    // teardown used for leaving the operating mode.
    ~AvCust1() { setRunMode(RunModeReboot); }

    // PixAvCustManager
    void setGroupManager(PixGroupManager* manager) override { groupManager_ = manager; }
    void setPullDownMenuManager(PixPullDownMenuManager* manager) override { menuManager_ = manager; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setAvatarDirectory(void* directory) override { avatarDirectory_ = directory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setPilotDoid(u64 doid) override
    {
        // Stored before start(), which reads it. Setting the same doid again also restarts, and 0
        // ends in stop().
        pilot_ = doid;
        start();
    }
    PixAvCustInterfaces* avCustInterfaces() override { return this; }
    void setRunMode(int mode) override
    {
        if (mode == RunModeOperating) {
            // Only the step out of reboot starts anything, so a repeated operating call does not
            // disturb running requests.
            if (runMode_ == RunModeReboot) {
                runMode_ = RunModeOperating;
                start();
            }
            return;
        }
        // stop() has to run before the pointers below are cleared, since it needs queue_ to take
        // back the pending event.
        if (runMode_ == RunModeOperating)
            stop();
        groupManager_ = nullptr;
        menuManager_ = nullptr;
        clientFactory_ = nullptr;
        avatarDirectory_ = nullptr;
        queue_ = nullptr;
        environment_ = nullptr;
        causalityFactory_ = nullptr;
        ignoreWindow_ = nullptr;
        buddyWindow_ = nullptr;
        pilot_ = 0;
        customerSupport_ = CustomerSupportUnknown;
        // An empty name tells onEvent() that there is nothing to ask for. users_ is left alone, so
        // registrations outlast a reboot.
        for (Group& g : groups_)
            g.name.clear();
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }
    void deleteMe() override { delete this; }

    // PixAvCustInterfaces
    PixAvCustGroups* avCustGroups() override { return this; }
    PixWobPullDownMenuProvider* pullDownMenuProvider() override { return this; }
    PixAvCustResource1* newAvCustResource() override
    {
        // The resource gets the pilot and services as they are at this call; later setter calls
        // here do not reach it.
        PoxAvCustResource1* r = NewAvCustResource1();
        r->setAvatarDoid(pilot_);
        r->setAvManClientFactory(clientFactory_);
        r->setEventQueue(queue_);
        r->setEnvironment(environment_);
        r->setCausalityFactory(causalityFactory_);
        return r->avCustResource();
    }

    // PixAvCustGroups
    bool ready() override
    {
        // Starts as false, which is the answer if the guarded body does not get as far as setting
        // it.
        bool r = false;
        FidGuardedCall(this, [&] { r = isReady(); });
        return r;
    }
    bool isMember(int type, u64 doid) override
    {
        bool r = false;
        // A group the pilot does not have (the watched one without the privilege) has no members.
        FidGuardedCall(this, [&] {
            // Before the groups are ready the answer is false for everyone, so false can also mean
            // "not known yet". Callers who must tell the two apart ask ready().
            PixGroup* g = isReady() ? groups_[Index(type)].group : nullptr;
            r = g != nullptr && g->isMember(doid);
        });
        return r;
    }
    void addMember(int type, u64 doid) override { change(type, doid, true); }
    void removeMember(int type, u64 doid) override { change(type, doid, false); }
    PixGroup* group(int type) override
    {
        PixGroup* g = nullptr;
        // Null until the whole set is ready, even if the requested group has already arrived.
        FidGuardedCall(this, [&] { g = isReady() ? groups_[Index(type)].group : nullptr; });
        return g;
    }
    u64 groupId(int type) override
    {
        u64 id = 0;
        FidGuardedCall(this, [&] {
            // Unlike group(), this does not wait for the others: an id is available as soon as its
            // own group is there. The range test is needed because type is used directly as the
            // index, without Index().
            if (type >= 0 && type <= 2 && groups_[type].group != nullptr)
                id = groups_[type].group->groupId();
        });
        return id;
    }
    void requestShowGui(int type) override
    {
        FidGuardedCall(this, [&] {
            if (!isReady())
                return;
            // The watched group has no window, so asking for it shows nothing.
            PixAvCustGroupUiAda* window = type == AvCustGroupTypeIgnore  ? ignoreWindow_
                                          : type == AvCustGroupTypeBuddy ? buddyWindow_
                                                                         : nullptr;
            if (window != nullptr)
                window->showGui();
        });
    }
    void setAvCustGroupGui(int type, PixAvCustGroupUiAda* window) override
    {
        FidGuardedCall(this, [&] {
            if (type == AvCustGroupTypeIgnore)
                ignoreWindow_ = window;
            else if (type == AvCustGroupTypeBuddy)
                buddyWindow_ = window;
            else
                return;
            // A null window takes the old one out. A real one reports to this object, so that
            // onAvCustGroupUiAdaGone() can clear the pointer before it dangles.
            if (window != nullptr)
                window->setAvCustGroupUiAdaListener(this);
        });
    }
    void registerAvCustGroupsUser(PiAvCustGroupsUser* user) override
    {
        // Registering does not call back, even if the groups are ready already; a late user has to
        // ask ready(). Duplicates are not filtered, so a user added twice is told twice and must
        // be removed twice.
        FidGuardedCall(this, [&] { users_.push_back(user); });
    }
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser* user) override
    {
        FidGuardedCall(this, [&] {
            auto it = std::find(users_.begin(), users_.end(), user);
            if (it != users_.end())
                users_.erase(it);
        });
    }

    // PixWobPullDownMenuProvider
    void addPullDownMenuOptions(u64 doid, int x, int y, int appearance1, int appearance2) override;
    // PixPullDownMenuUser
    void onPullDownMenuSelect(int option) override;

    // PixGroupManagerRequester
    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onGetGroupComplete(PixRequest* request, PixGroup* group) override;
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override { return StringId(u"AvCust1"); }
    void onGroupManagerRequestError(PixRequest* request, const WChar* text) override;

    // PixGroupUser
    void onMemberAdded(PixGroup*, u64) override {}
    // Nothing to update: isMember() asks the group itself and no copy of the members is kept here.
    void onMemberRemoved(PixGroup*, u64) override {}
    void onGroupRemoved(PixGroup* group, u64) override
    {
        for (int type : {AvCustGroupTypeIgnore, AvCustGroupTypeBuddy}) {
            if (groups_[type].group == group)
                groups_[type].group = nullptr;
        }
    }
    void onGroupStopped(PixGroup* group, u64) override
    {
        for (int type = 0; type < 3; ++type) {
            if (groups_[type].group != group)
                continue;
            // Clearing the slot makes onEvent() ask for the group again and keeps stop() from
            // detaching from a group that has ended. For the ignore and buddy groups isReady()
            // turns false until the new one arrives.
            groups_[type].group = nullptr;
            if (PixAvCustGroupUiAda* window = windowOf(type))
                window->setAvCustGroup(nullptr);
            scheduleRetry();
        }
    }

    // PixAvCustGroupUiAdaListener
    void onAvCustGroupUiAdaGone(PixAvCustGroupUiAda* window) override
    {
        if (window == ignoreWindow_)
            ignoreWindow_ = nullptr;
        else
            buddyWindow_ = nullptr;
    }

    // PiEventHandler: the retry.
    void onEvent(unsigned) override;
    Name name() override { return Name(u"AvCust"); }

    // PixAvManClientXmlUser: "addWatchedGroup".
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override
    {
        ZLOG(sLog, 4, u"Successfully created watched group for avatar %lld\n", static_cast<long long>(pilot_));
        // The reply is not read for a group. The pointer is cleared so that creation can be tried
        // again, and the retry then fetches the group by name.
        addWatchedRequest_ = nullptr;
        scheduleRetry();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"Failed to create watched group for avatar %lld : %s\n", static_cast<long long>(pilot_),
             text != nullptr ? text : u"");
        // The same path as success: the next lookup finds the group or fails and leads to another
        // attempt at creating it.
        addWatchedRequest_ = nullptr;
        scheduleRetry();
    }

private:
    // A slot is waiting while request is set and filled while group is set. With both null and a
    // name present, onEvent() asks again.
    struct Group
    {
        std::u16string name;
        PixRequest* request = nullptr;
        PixGroup* group = nullptr;
    };

    // Types other than ignore and buddy fall to the watched slot. Elsewhere groups_ is indexed
    // with the type constants themselves, so ignore, buddy and watched must stay 0, 1 and 2.
    static int Index(int type) { return type == AvCustGroupTypeIgnore ? 0 : type == AvCustGroupTypeBuddy ? 1 : 2; }
    PixAvCustGroupUiAda* windowOf(int type)
    {
        return type == AvCustGroupTypeIgnore ? ignoreWindow_ : type == AvCustGroupTypeBuddy ? buddyWindow_ : nullptr;
    }
    // Ignore and buddy are required. A pilot without the privilege is ready with these two, one
    // with it also needs the watched group, and while the privilege is unknown the answer is
    // false.
    bool isReady() const
    {
        if (groups_[0].group == nullptr || groups_[1].group == nullptr)
            return false;
        return customerSupport_ == CustomerSupportNo ||
               (customerSupport_ == CustomerSupportYes && groups_[2].group != nullptr);
    }
    void start();
    void stop();
    void tellUsers()
    {
        // The loop runs over a copy because a user may register or unregister from inside its
        // callback, which would invalidate iterators into users_.
        const std::vector<PiAvCustGroupsUser*> told = users_;
        for (PiAvCustGroupsUser* user : told)
            FidGuardedCall(user, [&] { user->onAvCustGroupsReady(); });
    }
    void requestGroup(int type);
    void checkWatched();
    void scheduleRetry()
    {
        // One pending event serves all open slots: if buddy fails at 10.0 s and ignore at 11.0 s,
        // a single event at 13.0 s asks for both.
        if (retryEvent_ != EventIdNull || queue_ == nullptr)
            return;
        retryEvent_ = queue_->addEvent(this, queue_->timeClock()->time() + RetrySeconds);
    }
    void change(int type, u64 doid, bool add)
    {
        FidGuardedCall(this, [&] {
            const int index = Index(type);
            // Ignore 4/5, buddy 2/3, watched 6/7.
            const int kind = (index == 0 ? 4 : index == 1 ? 2 : 6) + (add ? 0 : 1);
            if (clientFactory_ != nullptr) {
                for (const AvCustGroupUpdateKind& k : UpdateKinds) {
                    if (k.kind != kind)
                        continue;
                    auto* operation = ZAMTA_NEW(AvCustGroupUpdateOperation)(k, pilot_, doid, clientFactory_);
                    operation->start();
                }
            }
        });
        // The matching window is brought up after a change was sent, without waiting for the
        // reply. Nothing appears for the watched group or before the groups are ready.
        requestShowGui(type);
    }

    int runMode_ = RunModeReboot;
    PixGroupManager* groupManager_ = nullptr;
    PixPullDownMenuManager* menuManager_ = nullptr;
    PoxAvManClientFactory* clientFactory_ = nullptr;
    void* avatarDirectory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    u64 pilot_ = 0;
    // Ignore, buddy, watched.
    Group groups_[3];
    // Set while the watched group is being created, which stops a second creation from being sent
    // alongside.
    PixRequest* addWatchedRequest_ = nullptr;
    // Both windows belong to others; the pointers are cleared when a window reports that it has
    // gone.
    PixAvCustGroupUiAda* ignoreWindow_ = nullptr;
    PixAvCustGroupUiAda* buddyWindow_ = nullptr;
    std::vector<PiAvCustGroupsUser*> users_;
    // EventIdNull means that no retry is pending.
    unsigned retryEvent_ = EventIdNull;
    int customerSupport_ = CustomerSupportUnknown;
    // Tells start() that an earlier start has to be undone first.
    bool started_ = false;
    // The avatar the menu was opened on. The selection callback brings just an option number, so
    // the doid is remembered here.
    u64 menuDoid_ = 0;
    int menuX_ = 0;
    int menuY_ = 0;
};

void AvCust1::start()
{
    if (pilot_ == 0) {
        stop();
        return;
    }
    // A new start replaces whatever the last one began.
    if (started_)
        stop();
    // Checked after stop(), so the previous pilot's groups are let go even if no new ones can be
    // requested.
    if (groupManager_ == nullptr) {
        ZLOG(sLog, 3, u"AvCust1: no group manager to get the groups of %llu from\n", Ull(pilot_));
        return;
    }
    started_ = true;
    const WChar* formats[3] = {u"Ignore%lld", u"Buddy%lld", u"Watched%lld"};
    for (int type = 0; type < 3; ++type) {
        WChar name[GroupNameMaxLength];
        // Pilot 42 gives "Ignore42", "Buddy42" and "Watched42". The three names are filled before
        // the first request, since requestGroup() and the retry read them from the slots.
        SnprintfU(name, GroupNameMaxLength, formats[type], static_cast<long long>(pilot_));
        groups_[type].name = name;
    }
    requestGroup(AvCustGroupTypeIgnore);
    requestGroup(AvCustGroupTypeBuddy);
    checkWatched();
    // Groups the manager held already arrived before the pilot's privilege was known.
    if (isReady())
        tellUsers();
}

void AvCust1::requestGroup(int type)
{
    if (groupManager_ == nullptr)
        return;
    PixRequest* r = groupManager_->getGroupByName(groups_[type].name.c_str(), pilot_, this);
    // Stored before startRequest(), because an answer may come from inside that call and
    // onGetGroupComplete() recognises it by this pointer.
    groups_[type].request = r;
    r->startRequest();
}

void AvCust1::checkWatched()
{
    // A settled answer is kept until stop(), so a retry for a lost watched group does not read the
    // privileges again.
    if (customerSupport_ == CustomerSupportUnknown) {
        PixWobLocatarDirectory* directory = environment_ != nullptr ? GetWobLocatarDirectory(environment_) : nullptr;
        if (directory == nullptr) {
            // Without a directory the privilege cannot be found out; settling on No lets the other
            // two groups become ready by themselves.
            customerSupport_ = CustomerSupportNo;
        } else if (PiWobAvatar* avatar = directory->locatar(); avatar != nullptr && avatar->doid() == pilot_) {
            u32 words[2] = {0, 0};
            // The bits are used only if the call succeeded. Otherwise the two zero words would
            // pass for a pilot without the privilege.
            if (FidGuardedCall(avatar, [&] { avatar->privileges(words); })) {
                AvPrivBits bits;
                bits.words[0] = words[0];
                bits.words[1] = words[1];
                customerSupport_ = bits.has(AvPrivIdCustomerSupport) ? CustomerSupportYes : CustomerSupportNo;
            }
        }
    }
    if (customerSupport_ == CustomerSupportYes)
        requestGroup(AvCustGroupTypeWatch);
    else if (customerSupport_ == CustomerSupportUnknown)
        scheduleRetry();
}

void AvCust1::onGetGroupComplete(PixRequest* request, PixGroup* group)
{
    for (int type = 0; type < 3; ++type) {
        // Idle slots hold a null request, so a null argument would match one of them without the
        // second test.
        if (groups_[type].request != request || request == nullptr)
            continue;
        groups_[type].request = nullptr;
        groups_[type].group = group;
        // Joins the group's users, so that its end is reported to onGroupStopped().
        if (group != nullptr)
            group->addGroupUser(this);
        // The window gets its group right away, even if another group is still on its way.
        if (PixAvCustGroupUiAda* window = windowOf(type))
            window->setAvCustGroup(group);
        if (isReady())
            tellUsers();
        return;
    }
}

void AvCust1::onGroupManagerRequestError(PixRequest* request, const WChar* text)
{
    const WChar* t = text != nullptr ? text : u"";
    // Idle slots are null as well, and a null request would be taken for a failed buddy lookup.
    if (request == nullptr)
        return;
    if (request == groups_[AvCustGroupTypeBuddy].request) {
        ZLOG(sLog, 4, u"AvCust1::onGroupManagerRequestError - unable to get buddy group: '%s'.\n", t);
        // With the request gone and no group held, the slot meets the condition onEvent() uses to
        // ask again.
        groups_[AvCustGroupTypeBuddy].request = nullptr;
        scheduleRetry();
    } else if (request == groups_[AvCustGroupTypeIgnore].request) {
        ZLOG(sLog, 4, u"AvCust1::onGroupManagerRequestError - unable to get ignore group: '%s'.\n", t);
        groups_[AvCustGroupTypeIgnore].request = nullptr;
        scheduleRetry();
    } else if (request == groups_[AvCustGroupTypeWatch].request) {
        ZLOG(sLog, 4, u"AvCust1::onGroupManagerRequestError - unable to get watch group: '%s'.\n", t);
        groups_[AvCustGroupTypeWatch].request = nullptr;
        // A failed lookup is answered by creating the group, which needs a factory and no creation
        // already under way. Otherwise the lookup is just repeated later.
        if (clientFactory_ == nullptr || addWatchedRequest_ != nullptr) {
            scheduleRetry();
            return;
        }
        PixAvManClient* client = clientFactory_->newAvManClient(__FILE__, __LINE__);
        client->setService(u"PersonalGroups");
        client->setCommand(u"addWatchedGroup");
        client->setAuthDoid(pilot_);
        client->httpQuery()->setValue(u"homedoid", DoidText(pilot_).c_str(), true);
        client->httpQuery()->setValue(u"groupOwnerDoid", DoidText(pilot_).c_str(), true);
        client->setXmlUser(this);
        // Kept before the start so that stop() can cancel the creation and a further failure does
        // not send another.
        addWatchedRequest_ = client->avManClientRequest();
        addWatchedRequest_->startRequest();
    }
}

void AvCust1::onEvent(unsigned)
{
    // Cleared first: the requests below may fail and call scheduleRetry(), which does nothing
    // while an event id is still held.
    retryEvent_ = EventIdNull;
    if (pilot_ == 0)
        return;
    for (int type : {AvCustGroupTypeBuddy, AvCustGroupTypeIgnore}) {
        Group& g = groups_[type];
        // Slots that are still waiting or already filled are left alone, so a retry for one group
        // does not ask twice for the other.
        if (g.request == nullptr && g.group == nullptr && !g.name.empty())
            requestGroup(type);
    }
    Group& watched = groups_[AvCustGroupTypeWatch];
    // Unknown passes this test too, which gives checkWatched() another chance to read the pilot's
    // privileges.
    if (customerSupport_ != CustomerSupportNo && watched.request == nullptr && watched.group == nullptr &&
        !watched.name.empty())
        checkWatched();
}

void AvCust1::addPullDownMenuOptions(u64 doid, int x, int y, int appearance1, int appearance2)
{
    // There is nothing to offer for no avatar or for the pilot's own.
    if (doid == 0 || doid == pilot_ || menuManager_ == nullptr)
        return;
    PixPullDownMenu* menu = menuManager_->menuBeingFilled();
    if (menu == nullptr)
        return;
    menuDoid_ = doid;
    menuX_ = x;
    menuY_ = y;
    menu->place(doid, x, y);
    menu->setPullDownMenuUser(this);
    // Option numbers 3 to 6 have to match the switch in onPullDownMenuSelect(). Before the groups
    // are ready isMember() says false, so the menu then offers "Ignore" and "Add to friends".
    if (isMember(AvCustGroupTypeIgnore, doid))
        menu->addOption(u"Remove from ignore list", 3, false);
    else
        menu->addOption(u"Ignore", 4, false);
    if (isMember(AvCustGroupTypeBuddy, doid))
        menu->addOption(u"Remove from friends", 5, false);
    else
        menu->addOption(u"Add to friends", 6, false);
    menu->setColor(0xFFFFFF);
    menu->setTextAppearance(appearance1);
    menu->setHighlightAppearance(appearance1);
    menu->setBorderAppearance(appearance2);
    menu->setShadowAppearance(appearance2);
    menu->finish(3);
}

void AvCust1::onPullDownMenuSelect(int option)
{
    ZLOG(sLog, 4, u"AvCust1::onPullDownMenuSelect - option %d selected.\n", option);
    switch (option) {
    case 3:
        // menuDoid_ comes from the latest addPullDownMenuOptions() call that got as far as filling
        // a menu.
        removeMember(AvCustGroupTypeIgnore, menuDoid_);
        break;
    case 4:
        addMember(AvCustGroupTypeIgnore, menuDoid_);
        break;
    case 5:
        removeMember(AvCustGroupTypeBuddy, menuDoid_);
        break;
    case 6:
        addMember(AvCustGroupTypeBuddy, menuDoid_);
        break;
    default:
        break;
    }
}

void AvCust1::stop()
{
    // The queue would otherwise call onEvent() for a start that has been undone.
    if (retryEvent_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(retryEvent_);
    retryEvent_ = EventIdNull;
    auto release = [](PixRequest*& r) {
        if (r != nullptr) {
            PixRequest* request = r;
            // The slot is emptied before the cancel, so a group callback sent from inside
            // cancelRequest() matches no slot and cannot fill it or schedule a retry for it.
            r = nullptr;
            request->cancelRequest();
        }
    };
    release(groups_[AvCustGroupTypeWatch].request);
    release(addWatchedRequest_);
    release(groups_[AvCustGroupTypeIgnore].request);
    release(groups_[AvCustGroupTypeBuddy].request);
    // The next start may be for another pilot, whose privileges have to be read anew.
    customerSupport_ = CustomerSupportUnknown;
    for (int type : {AvCustGroupTypeWatch, AvCustGroupTypeIgnore, AvCustGroupTypeBuddy}) {
        if (PixGroup* g = groups_[type].group) {
            // The pointer goes first, so a notification raised while leaving the group no longer
            // finds it in a slot.
            groups_[type].group = nullptr;
            g->removeGroupUser(this);
        }
    }
    started_ = false;
}

} // namespace

PixAvCustManager* NewAvCust1()
{
    // The class has many bases; callers get the manager face and end the object with its
    // deleteMe().
    return static_cast<PixAvCustManager*>(ZAMTA_NEW(AvCust1)());
}
