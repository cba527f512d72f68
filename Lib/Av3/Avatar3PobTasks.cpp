// Items acting on the avatar.
#include "Av3/Avatar3PobTasks.h"

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Texts.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "Script/PixScriptEngine.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <string>

static LogFacilityHandle sLog(u"Avatar3");


namespace {

// What the outstanding request of a task is for. It picks both the query that request() builds and
// the handler its answer goes to, so it must be set before request() is called.
enum Stage : u32
{
    StageItem = 0,
    StageOutfit = 1,
    StageLookset = 2,
};

// The log formats use %llu, which needs exactly this type in a variable argument list, whatever
// type u64 stands for.
unsigned long long U(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Script text as a string; an invalid or nil value gives the empty string, so callers can compare
// the result without checking first.
std::u16string Text(const ScriptValue& v)
{
    const WChar* t = v.isValid() && !v.isNil() ? static_cast<const WChar*>(v) : nullptr;
    return t != nullptr ? t : u"";
}

const WChar* ChildText(PoXmlElement* root, const WChar* tag)
{
    return root != nullptr ? root->searchTreeForStringValue(tag, 1) : nullptr;
}

// An element's text (the value its character data gave it).
const WChar* ValueText(const PoXmlElement* e)
{
    const PiXmlValue* v = e != nullptr ? e->value() : nullptr;
    return v != nullptr ? v->stringValue() : nullptr;
}

// Reads a whole decimal number. It returns false for a missing or empty text and for one with any
// other character, such as "12a", and then leaves *out as it was, so callers keep the default they
// set.
bool ChildNumber(PoXmlElement* root, const WChar* tag, u64* out)
{
    const WChar* t = ChildText(root, tag);
    if (t == nullptr || t[0] == 0)
        return false;
    u64 v = 0;
    for (const WChar* p = t; *p != 0; ++p) {
        // The limit is tested before the multiplication: with v at most 1844674407370955160, v *
        // 10 + 9 still fits in 64 bits. The few highest 64-bit values are refused with the larger
        // ones.
        if (*p < u'0' || *p > u'9' || v > (~0ull - 9) / 10)
            return false;
        v = v * 10 + static_cast<u64>(*p - u'0');
    }
    *out = v;
    return true;
}

// The scripts of outfits (1002) and looksets (1001) by their product id.
const WChar* ProductScript(u64 type, u64 pid)
{
    if (type == 1002 && pid == 1)
        return u"Av/mt0/zs1.zs";
    if (type == 1002 && pid == 2)
        return u"Av/ft0/zs2.zs";
    if (type == 1001 && pid == 4)
        return u"Av/mt0/zs4.zs";
    if (type == 1001 && pid == 5)
        return u"Av/ft0/zs5.zs";
    return nullptr;
}

}  // namespace

// One verb on one item, from the first request to its end. An owned item goes through the item
// answer, its script and finish(), and an outfit or lookset adds one more request; a try-on starts
// at the script. The task is its own callback object and lives in the owner's list until drop()
// deletes it, so nothing may touch it after a call that can end in drop().
struct Avatar3PobTasks::Task final : PixAvManClientXmlUser, PixScriptEngineUser
{
    void onAvManClientXmlUserResult(PixRequest* r, PoXmlElement* root) override
    {
        // Only the answer to the current request counts; drop() clears the field before it
        // cancels, so an answer given during the cancel stops here.
        if (r != request)
            return;
        // Cleared before the handlers run: the request is over, so drop() must not cancel it, and
        // a handler may store the request of the next stage here.
        request = nullptr;
        // The answer to a lookset request is not read; its arrival just ends the task.
        if (stage == StageItem)
            owner->itemAnswer(this, root);
        else if (stage == StageOutfit)
            owner->outfitAnswer(this, root);
        else
            owner->drop(this);
    }
    void onAvManClientXmlUserError(PixRequest* r, const WChar* text) override
    {
        if (r != request)
            return;
        request = nullptr;
        ZLOG(sLog, 4, u"Avatar %llu could not activate pob with poid %llu\n", U(owner->a_.doid_), U(poid));
        (void)text;
        owner->drop(this);
    }
    void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result) override
    {
        arrived(u"onGetAndExecuteScriptComplete", result);
    }
    void onScriptReload(StringId, void*, ScriptValue result) override { arrived(u"onScriptReload", result); }
    // The item's script value is in: the task finishes.
    void arrived(const WChar* how, const ScriptValue& result)
    {
        // The script request is over, so the drop() at the end of finish() must not cancel it.
        script = nullptr;
        ZLOG(sLog, 3, u"ActivatablePobTask::%s, doid is %llu, poid is %llu, pid is %llu, verb is %s\n", how,
             U(owner->a_.doid_), U(poid), U(pid), verb.c_str());
        item = result;
        owner->finish(this);
    }
    void onGetAndExecuteScriptError(StringId name, void*, int code, const WChar*) override
    {
        script = nullptr;
        ZLOG(sLog, 4, u"Avatar %llu could not load script %s for pob with poid %llu and pid %llu:\n", U(owner->a_.doid_),
             name.chars() != nullptr ? name.chars() : u"", U(poid), U(pid));
        // The pilot gets a message only for error code 1 in pilot mode 2; other failures are just
        // logged. The task ends either way.
        if (code == 1 && owner->a_.pilotMode_ == 2) {
            PoxHttpQuery none;
            WChar out[DataDrivenFormatBufferSize];
            DataDrivenSnprintfU(out, DataDrivenFormatBufferSize, Avatar3CrossDressingText, none);
            owner->a_.sendMessageToPilot(out);
        }
        owner->drop(this);
    }

    Avatar3PobTasks* owner = nullptr;
    Task* next = nullptr;
    // Step and length are given only for a try-on, where they set its end; other tasks leave them
    // 0.
    u64 step = 0;
    u32 length = 0;
    // An item is known by its poid, a try-on by its pid; the other one stays 0 for the life of the
    // task.
    u64 poid = 0;
    u64 pid = 0;
    std::u16string verb;
    ScriptValue item;
    // Set by itemAnswer() before it goes on to the script or to finish(). A try-on leaves it
    // false, which does no harm since finish() handles that verb before it looks here.
    bool ownerConfirmed = false;
    u32 stage = StageItem;
    // Not null only while a request is outstanding; drop() cancels whatever is still set here or
    // in script.
    PixRequest* request = nullptr;
    PixTaskRequest* script = nullptr;
};

Avatar3PobTasks::~Avatar3PobTasks()
{
    cancelAll();
}

int Avatar3PobTasks::count() const
{
    int n = 0;
    for (const Task* t = tasks_; t != nullptr; t = t->next)
        ++n;
    return n;
}

void Avatar3PobTasks::cancelAll()
{
    // drop() unlinks the task it is given, so the head moves on each time and the loop ends with
    // an empty list.
    while (tasks_ != nullptr)
        drop(tasks_);
}

void Avatar3PobTasks::drop(Task* task)
{
    // Walks the links rather than the tasks, so that the head and a later entry are unlinked in
    // the same way. This comes before the cancels, so code they call no longer finds the task in
    // the list.
    for (Task** link = &tasks_; *link != nullptr; link = &(*link)->next)
        if (*link == task) {
            *link = task->next;
            break;
        }
    if (task->request != nullptr) {
        // The field is cleared first, so that a callback made from within cancelRequest() no
        // longer matches and cannot drop the task a second time.
        PixRequest* r = task->request;
        task->request = nullptr;
        r->cancelRequest();
    }
    if (task->script != nullptr) {
        PixTaskRequest* s = task->script;
        task->script = nullptr;
        s->cancelRequest();
    }
    delete task;
}

// Starts a new task for the item, without looking for one already running for the same poid. The
// task may already be gone when begin() returns, so nothing follows that call.
void Avatar3PobTasks::performVerbOnPob(u64 poid, const WChar* verb)
{
    FidInnerScope inside(&a_);
    auto* task = new Task();
    task->owner = this;
    task->poid = poid;
    task->verb = verb != nullptr ? verb : u"";
    task->next = tasks_;
    tasks_ = task;
    begin(task);
}

// Sends the task's next request, with the task as its user. With targetItem the request is
// addressed to the item's own id; without it, an item query names the item as homedoid and the
// avatar as owner instead. If the avatar has no request source the task is dropped, so callers
// must not use it afterwards.
void Avatar3PobTasks::request(Task* task, const WChar* service, const WChar* command, bool targetItem)
{
    if (a_.requests_ == nullptr) {
        drop(task);
        return;
    }
    PixAvManClient* client = a_.requests_->newAvManClient(__FILE__, __LINE__);
    client->setService(service);
    client->setCommand(command);
    client->setXmlUser(task);
    if (targetItem)
        client->setAvManDoid(task->poid);
    // Stored before startRequest(), because the callbacks compare against this field: an answer
    // that came during the start would otherwise be ignored.
    task->request = client->avManClientRequest();
    PoxHttpQuery* q = client->httpQuery();
    if (task->stage == StageItem) {
        if (!targetItem) {
            q->setNumericValue(u"homedoid", task->poid, true);
            q->setNumericValue(u"owner", a_.doid_, true);
        }
        // Both forms of the item query carry the poid; the outfit and lookset queries below name
        // the avatar as avoid as well.
        q->setNumericValue(u"poid", task->poid, true);
    } else {
        q->setNumericValue(u"avoid", a_.doid_, true);
        q->setNumericValue(u"poid", task->poid, true);
    }
    task->request->startRequest();
}

void Avatar3PobTasks::begin(Task* task)
{
    PixEnvironment* env = a_.environment_;
    const bool messenger = env != nullptr && env->integerVariable(GetStringId(u"ZamtaIm"), 0) != 0;
    const u64 pilot = env != nullptr ? static_cast<u64>(env->integerVariable(GetStringId(u"pilotDoid"), 0)) : 0;
    // With ZamtaIm set, only the pilot's own avatar asks about its items. With pilotDoid 7, a task
    // on avatar 9 ends here, while avatar 7 goes on. An unknown pilot (0) does not block anything.
    if (messenger && pilot != 0 && pilot != a_.doid_) {
        ZLOG(sLog, 4, u"Avatar3::beginPobActivation - skipping \"check pob owner\" for non-pilot doid %llu, poid %llu\n",
             U(a_.doid_), U(task->poid));
        drop(task);
        return;
    }
    ZLOG(sLog, 4, u"Avatar3::beginPobActivation (check pob owner), doid is %llu, poid is %llu, verb is %s\n", U(a_.doid_),
         U(task->poid), task->verb.c_str());
    task->stage = StageItem;
    request(task, u"pobman", u"getpobs", !messenger);
}

// Settles whether the avatar owns the item, then finds the item's script. A reported failure drops
// the task and leaves the avatar unchanged, whereas an answer that does not confirm ownership goes
// to finish(), which takes the item off.
void Avatar3PobTasks::itemAnswer(Task* task, PoXmlElement* root)
{
    const u64 doid = a_.doid_;
    const WChar* verb = task->verb.c_str();
    // Starts as 1, so an answer with a missing or unreadable Success element counts as a success;
    // only a plain 0 is a failure.
    u64 success = 1;
    if (ChildText(root, u"Success") != nullptr && ChildNumber(root, u"Success", &success) && success == 0) {
        const WChar* error = ChildText(root, u"Error");
        ZLOG(sLog, 4, u"Avatar %llu could not activate pob with poid %llu\n", U(doid), U(task->poid));
        (void)error;
        drop(task);
        return;
    }
    u64 owner = 0, type = 0;
    bool owned = false;
    // Ownership needs all three: an Owner that can be read, that equals this avatar, and a Type
    // that can be read. The order also decides which reason is logged.
    if (!ChildNumber(root, u"Owner", &owner)) {
        ZLOG(sLog, 3, u"ActivatablePobTask::onAvManClientXmlUserResult owner element not found, doid is %llu, poid is %llu, verb is %s\n",
             U(doid), U(task->poid), verb);
    } else if (owner != doid) {
        ZLOG(sLog, 3,
             u"ActivatablePobTask::onAvManClientXmlUserResult owner element found, but false, doid is %llu, poid is %llu, verb is %s\n",
             U(doid), U(task->poid), verb);
    } else if (!ChildNumber(root, u"Type", &type)) {
        ZLOG(sLog, 3,
             u"ActivatablePobTask::onAvManClientXmlUserResult 'Type' element missing, doid is %llu, poid is %llu, verb is %s\n",
             U(doid), U(task->poid), verb);
    } else {
        owned = true;
    }
    if (!owned) {
        task->ownerConfirmed = false;
        finish(task);
        return;
    }
    std::u16string script;
    // These two types take their script from the fixed table by product id; every other type names
    // its script in Url. For example, type 1002 with ProductsPid 2 gives Av/ft0/zs2.zs, while type
    // 1001 with ProductsPid 2 has no entry and ends as not owned.
    if (type == 1001 || type == 1002) {
        u64 pid = 0;
        const WChar* name = ChildNumber(root, u"ProductsPid", &pid) ? ProductScript(type, pid) : nullptr;
        if (name == nullptr) {
            ZLOG(sLog, 2, u"tag=5ef6e0c0 ActivatablePobTask::onAvManClientXmlUserResult: no %s in pob data; doid=%llu poid=%llu\n",
                 u"ProductsPid", U(doid), U(task->poid));
            task->ownerConfirmed = false;
            finish(task);
            return;
        }
        script = name;
    } else {
        const WChar* url = ChildText(root, u"Url");
        if (url == nullptr || url[0] == 0) {
            ZLOG(sLog, 3, u"ActivatablePobTask::onAvManClientXmlUserResult: no Url, doid is %llu, poid is %llu, verb is %s\n",
                 U(doid), U(task->poid), verb);
            task->ownerConfirmed = false;
            finish(task);
            return;
        }
        script = url;
    }
    ZLOG(sLog, 3, u"ActivatablePobTask::onAvManClientXmlUserResult, all good, doid is %llu, poid is %llu, verb is %s\n", U(doid),
         U(task->poid), verb);
    // Set before the load starts, since the script's arrival calls finish(), which would otherwise
    // remove the item.
    task->ownerConfirmed = true;
    loadScript(task, script.c_str());
}

void Avatar3PobTasks::loadScript(Task* task, const WChar* name)
{
    PixScriptEngine* engine = a_.scriptEngine_;
    // Without an engine, or when it gives no request, the task ends here and finish() is not
    // reached. The task is passed as the user, so the result comes back to its script callbacks.
    task->script = engine != nullptr ? engine->newGetAndExecuteScriptRequest(GetStringId(name), task, nullptr) : nullptr;
    if (task->script == nullptr) {
        drop(task);
        return;
    }
    task->script->startRequest();
}

bool Avatar3PobTasks::allowed(const WChar* verb)
{
    // A permission object set on this class decides alone; the permission manager is asked only
    // without one.
    if (permission_ != nullptr)
        return permission_->accoutrementChangeAllowed(verb);
    // "AccoutrementChange" at the avatar's place, asked of the permission manager with the avatar,
    // the verb and the zone there; without a place or the managers the change is allowed.
    PixEnvironment* env = a_.environment_;
    Triple where(0, 0, 0);
    FastOri facing = FastOri::identity();
    if (env == nullptr || !a_.stateAtStep(a_.worldStep(), &where, &facing))
        return true;
    auto* perms = static_cast<PixPermMan*>(env->variable(PermManEnvName));
    PixZoneMan* zones = GetZoneMan(env);
    auto* avatars = static_cast<PixZsAvInfoManager*>(env->variable(ZsAvInfoManEnvName));
    if (perms == nullptr || zones == nullptr || avatars == nullptr)
        return true;
    void* av = nullptr;
    void* zone = nullptr;
    a_.permissionSubjects(where, &av, &zone);
    const PermissionBinding bindings[] = {
        {"av", ScriptValue(av)},
        {"verb", ScriptValue(verb)},
        {"zone", ScriptValue(zone)},
    };
    // The answer starts as 1, which is also the default handed to checkPerm, so the change stays
    // allowed unless the check gives something else. Any result that is not the number 1 refuses
    // it.
    ScriptValue answer(1);
    FidGuardedCall(perms, [&] { answer = perms->checkPerm(u"AccoutrementChange", where, 3, bindings, ScriptValue(1), false); });
    return answer.isNumber() && static_cast<double>(answer) == 1.0;
}

void Avatar3PobTasks::callDoVerb(Task* task)
{
    const ScriptValue doVerb = task->item["doVerb"];
    PixScriptEngine* engine = a_.scriptEngine_;
    // An item whose script has no doVerb function is passed over silently; the task goes on as if
    // the verb had been done.
    if (!doVerb.isFunction() || engine == nullptr)
        return;
    ScriptValue args = engine->newTable();
    args.set("avatar", engine->makeUserTypeValue(static_cast<PiWobAvatar*>(&a_), "PiWobAvatar"));
    args.set("poid", ScriptValue(task->poid));
    args.set("verb", ScriptValue(task->verb.c_str()));
    // The item goes in as the first argument, ahead of the table, so that the script function
    // knows which item it acts on.
    FidGuardedCall(&a_, [&] { doVerb(task->item, args); });
}

// Carries out the verb once the script is in, or once ownership has failed. Every path ends in
// drop() except an outfit or lookset that was allowed, which sends another request and keeps the
// task.
void Avatar3PobTasks::finish(Task* task)
{
    const u64 doid = a_.doid_;
    if (task->verb == u"tryOn") {
        // The factor is 64 bits wide, so the product cannot wrap at 32 bits. A try-on at step 1000
        // with length 10 ends at 1300; if the current end is 1500 that one stays, so a shorter
        // try-on never cuts a longer one off.
        const u64 end = task->step + 30ull * task->length;
        if (end <= a_.accoutrements_->tryOnEnd()) {
            ZLOG(sLog, 4, u"TryOn: Doid %llu Not Extending Time\n", U(doid));
        } else {
            ZLOG(sLog, 4, u"TryOn: Doid %llu Extending Time\n", U(doid));
            a_.accoutrements_->setTryOnEnd(end);
        }
        a_.accoutrements_->doVerbForActivePobResult(task->verb.c_str(), task->item, task->poid);
        if (a_.diraType_ == 1) {
            const ScriptValue nameFunc = task->item["nameFunc"];
            // An item without a nameFunc, or one that returns nil, gives an empty name in the
            // message.
            const std::u16string name = nameFunc.isFunction() ? Text(nameFunc()) : u"";
            PoxHttpQuery args;
            args.setNumericValue(u"length", task->length, true);
            args.setValue(u"name", name.c_str(), true);
            WChar out[DataDrivenFormatBufferSize];
            DataDrivenSnprintfU(out, DataDrivenFormatBufferSize, Avatar3TryOnText, args);
            a_.sendMessageToPilot(out);
        }
        drop(task);
        return;
    }
    const WChar* verb = task->verb.c_str();
    // This comes before the script value is read, because no script was loaded on this path and
    // the item is empty. The verb does not matter: even a putOn leads to removal.
    if (!task->ownerConfirmed) {
        ZLOG(sLog, 3,
             u"ActivatablePobTask::finishActivatingPob: avatar does not own accoutrement, removing, doid is %llu, poid is %llu, verb is %s\n",
             U(doid), U(task->poid), verb);
        a_.accoutrements_->removeUnknownAccoutrement(task->poid);
        drop(task);
        return;
    }
    const std::u16string kind = Text(task->item["pobType"]);
    // Reads the verb from the task rather than from the pointer taken above, because the verb may
    // be replaced by then and the old characters with it.
    const auto unknownVerb = [&] {
        ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob: unknown verb, doid is %llu, poid is %llu, verb is %s\n", U(doid),
             U(task->poid), task->verb.c_str());
    };
    const auto denied = [&] {
        ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob: permission denied, doid is %llu, poid is %llu, verb is %s\n",
             U(doid), U(task->poid), task->verb.c_str());
        auto* helper = static_cast<PixPermAvatarHelper*>(a_.getInterface(StringId(PermAvatarHelperInterfaceName), 0));
        if (helper != nullptr)
            helper->reportPermissionViolation(u"canChangeClothes");
    };
    if (kind == u"accoutrement") {
        // The ownership check has passed by now, so the verb turns into a plain putOn, provided
        // the item's type maps to a slot from 1 to 10. Otherwise it keeps its name and is logged
        // as unknown just below.
        if (a_.diraType_ == 1 && task->verb == u"__checkOwnershipAndPutOn") {
            const u32 slot = Av3AccoutrementSlot(Text(task->item["accoutrementType"]).c_str());
            if (slot >= 1 && slot <= 10)
                task->verb = u"putOn";
        }
        if (task->verb != u"putOn" && task->verb != u"takeOff") {
            unknownVerb();
        } else if (!allowed(task->verb.c_str())) {
            denied();
        } else {
            // Only a takeOff sends a fact, and it does so before the script runs; both verbs then
            // leave the actual change to the item's doVerb.
            if (task->verb == u"putOn") {
                ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob: applying accoutrement, doid is %llu, poid is %llu, verb is %s\n",
                     U(doid), U(task->poid), task->verb.c_str());
            } else {
                ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob: removing accoutrement, doid is %llu, poid is %llu, verb is %s\n",
                     U(doid), U(task->poid), task->verb.c_str());
                PoxHttpQuery query;
                query.setNumericValue(u"poid", task->poid, true);
                query.setNumericValue(u"avatardoid", doid, true);
                a_.sendFact(Avatar3TakeOffFact, &query);
            }
            callDoVerb(task);
        }
    } else if (kind == u"outfit" || kind == u"lookset") {
        if (task->verb != u"putOn" && task->verb != u"takeOff") {
            unknownVerb();
        } else if (!allowed(task->verb.c_str())) {
            denied();
        } else {
            const bool messenger = a_.environment_ != nullptr &&
                                   a_.environment_->integerVariable(GetStringId(u"ZamtaIm"), 0) == 1;
            if (kind == u"outfit") {
                ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob(outfit): , doid is %llu, poid is %llu, verb is %s\n",
                     U(doid), U(task->poid), task->verb.c_str());
                // The outfit's own doVerb runs first; its pieces are handled later, when
                // outfitAnswer() gets the list of them.
                callDoVerb(task);
                task->stage = StageOutfit;
                request(task, u"ChangeMe", u"GetRealizedOutfit", !messenger);
            } else {
                ZLOG(sLog, 3, u"ActivatablePobTask::finishActivatingPob(lookset): , doid is %llu, poid is %llu, verb is %s\n",
                     U(doid), U(task->poid), task->verb.c_str());
                // A lookset does not run its doVerb here: the change is left to the PutOnLookset
                // request.
                task->stage = StageLookset;
                request(task, u"ChangeMe", u"PutOnLookset", true);
            }
            // Leaves without the drop() at the end: the task now waits for its answer, or
            // request() has already dropped it.
            return;
        }
    } else {
        ZLOG(sLog, 3,
             u"ActivatablePobTask::finishActivatingPob: unknown activatable pob kind %s, doid is %llu, poid is %llu, verb is %s\n",
             kind.c_str(), U(doid), U(task->poid), task->verb.c_str());
    }
    drop(task);
}

// Turns the answer for an outfit into one new task per piece found, then tells the pilot which
// pieces are missing. The outfit's task itself ends here on every path.
void Avatar3PobTasks::outfitAnswer(Task* task, PoXmlElement* root)
{
    const u64 doid = a_.doid_;
    u64 error = 0;
    // A missing or unreadable ErrorCode does not count as an error; the id checks below still have
    // to pass.
    if (ChildNumber(root, u"ErrorCode", &error) && error != 0) {
        ZLOG(sLog, 3, u"ChangeMe::ChangeMeGetRealizedOutfitCommand::returned ErrorCode: %d\n", static_cast<int>(error));
        drop(task);
        return;
    }
    u64 avoid = 0, poid = 0;
    // The answer must name this avatar, and then this outfit, before anything is changed. A null
    // root also fails here, which is why root can be used directly further down.
    if (!ChildNumber(root, u"avoid", &avoid) || avoid != doid) {
        ZLOG(sLog, 1, u"ChangeMe::ChangeMeGetRealizedOutfitCommand::returned invalid avoid: %llu\n", U(avoid));
        drop(task);
        return;
    }
    if (!ChildNumber(root, u"poid", &poid) || poid != task->poid) {
        ZLOG(sLog, 1, u"ChangeMe::ChangeMeGetRealizedOutfitCommand::returned invalid outfit poid: %llu\n", U(poid));
        drop(task);
        return;
    }
    const std::u16string verb = task->verb;
    // Must come before the loop, since the pieces are put on over a cleared avatar. A takeOff
    // skips it, so items outside the outfit stay on.
    if (verb == u"putOn")
        a_.accoutrements_->removeAllAccoutrements();
    if (PoXmlElement* found = root->searchTreeForXmlElement(u"found", 1))
        for (PoXmlElement* e = found->firstChild(); e != nullptr; e = e->nextSibling()) {
            const WChar* tag = e->tag();
            u64 item = 0;
            const WChar* text = tag != nullptr && std::u16string(tag) == u"poid" ? ValueText(e) : nullptr;
            if (text == nullptr)
                continue;
            // Reads leading digits only, so "12ab" gives 12. Text that starts with anything else
            // gives 0, which is skipped.
            for (const WChar* p = text; *p >= u'0' && *p <= u'9' && item < (~0ull - 9) / 10; ++p)
                item = item * 10 + static_cast<u64>(*p - u'0');
            // Each piece runs through the whole sequence by itself, with its own ownership and
            // permission checks, so one refused piece does not stop the others.
            if (item != 0)
                performVerbOnPob(item, verb.c_str());
        }
    const WChar* outfitName = ChildText(root, u"name");
    if (outfitName == nullptr) {
        ZLOG(sLog, 3, u"ActivatablePobTask::onAvManClientXmlUserResult - unable to determine outfit name.\n");
        ZLOG(sLog, 5, u"ActivatablePobTask::onAvManClientXmlUserResult - XML is: %lX\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(root)));
        outfitName = u"unknown";
    }
    std::u16string names;
    if (PoXmlElement* missing = root->searchTreeForXmlElement(u"missing", 1))
        for (PoXmlElement* e = missing->firstChild(); e != nullptr; e = e->nextSibling()) {
            const WChar* tag = e->tag();
            const WChar* text = ValueText(e);
            if (tag != nullptr && std::u16string(tag) == u"name" && text != nullptr && text[0] != 0)
                names += std::u16string(text) + u", ";
        }
    if (!names.empty()) {
        // Each name was added with a comma and a space after it, so the last two characters become
        // the full stop: "Hat, Shoes, " turns into "Hat, Shoes."
        names.replace(names.size() - 2, 2, u".");
        PoxHttpQuery args;
        args.setValue(u"outfitName", outfitName, true);
        WChar out[1025];
        DataDrivenSnprintfU(out, 1025, Avatar3OutfitMissingText, args);
        std::u16string message = out + names;
        // Holds the joined message to the same 1024 characters as the buffer above, which has one
        // more for the terminator. A long list is cut at the end.
        if (message.size() > 1024)
            message.resize(1024);
        a_.sendMessageToPilot(message.c_str());
    }
    drop(task);
}

// Starts a try-on of a product; other verbs and null are ignored. The product is known by its pid,
// so the item request is skipped and the task goes straight to its script, after which finish()
// takes the try-on branch.
void Avatar3PobTasks::onProductAction(u64 step, const WChar* verb, u64 pid, u32 length)
{
    FidInnerScope inside(&a_);
    if (verb == nullptr || std::u16string(verb) != u"tryOn")
        return;
    ZLOG(sLog, 4, u"TryOn: Doid %llu onProductAction for Step %llu, Pid %llu, Length %u\n", U(a_.doid_), U(step), U(pid), length);
    auto* task = new Task();
    task->owner = this;
    task->step = step;
    task->length = length;
    task->pid = pid;
    task->verb = u"tryOn";
    task->next = tasks_;
    tasks_ = task;
    WChar name[SkuteAssetNameUnits];
    // The file name is derived from the pid, and any result but 0 means there is none.
    if (a_.assetNames_.scriptFileName(u"", pid, name) != 0) {
        // Without a name there is nothing to load: the task ends here.
        drop(task);
        return;
    }
    loadScript(task, name);
}
