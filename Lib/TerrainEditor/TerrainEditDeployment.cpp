/*
 * Works off a queue of steps that deletes the terrain modification objects the database lists and,
 * for a deployment, then creates one object for each session block with data. run() takes steps
 * from the front until one must wait for the timer or for answers; onEvent() and answered() call
 * it again when that wait ends. The session's own edits are unregistered before each listing and
 * registered again by finishDeletion(). A failed request counts as answered like a successful one,
 * so an error does not hold up the queue.
 */
#include "TerrainEditor/TerrainEditDeployment.h"

#include "TerrainEditor/TerrainEditor2.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainModifications/VectorThreedTerrainModification.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"TerrainEditor");

// Where the world's servers place a new modification object.
constexpr double NewObjectCoordinate = 10000000.0;

}  // namespace

TerrainEditDeployment::TerrainEditDeployment(TerrainEditor2* editor, TerrainEditSession2* session, PixTerrainDb* db)
    : editor_(editor), session_(session), db_(db)
{
}

TerrainEditDeployment::~TerrainEditDeployment()
{
    // The event queue and the open requests were given this object as their handler, so both are
    // withdrawn before it goes.
    reset();
}

void TerrainEditDeployment::reset()
{
    if (eventId_ != EventIdNull) {
        if (PiEventQueue* queue = DefaultEventQueue())
            queue->removeEvent(eventId_);
        eventId_ = EventIdNull;
    }
    // Requests still out are ended without a report.
    std::vector<PixRequest*> out;
    // The list moves to a local first, because answered() erases from inFlight_ and must not alter
    // the vector this loop walks.
    out.swap(inFlight_);
    for (PixRequest* r : out)
        r->cancelRequest();
    steps_.clear();
    pendingAnswers_ = 0;
    zivozAddr_ = 0;
    deleteRounds_ = 0;
}

void TerrainEditDeployment::deploy(u64 zivozAddr)
{
    // Set before the save, so that the file carries the new status. undeploy() leaves its save to
    // finishDeletion().
    session_->setStatus(EditSessionDeployed);
    editor_->saveEditSession(session_);
    for (int s : {Wait, DeleteWorldModifications, CreateModifications})
        steps_.push_back(s);
    zivozAddr_ = zivozAddr;
    deleteRounds_ = 0;
    run();
}

void TerrainEditDeployment::undeploy(u64 zivozAddr)
{
    session_->setStatus(EditSessionLocal);
    steps_.push_back(DeleteWorldModifications);
    zivozAddr_ = zivozAddr;
    deleteRounds_ = 0;
    run();
}

void TerrainEditDeployment::run()
{
    // startRequest() may answer before it returns, which leads back through answered(). The outer
    // loop goes on by itself, so a nested run would take steps out of turn.
    if (running_)
        return;
    running_ = true;
    while (!steps_.empty()) {
        const int step = steps_.front();
        // The step leaves the queue before it runs. One that stops the loop is therefore finished,
        // and the next run() starts with the step after it.
        steps_.pop_front();
        bool goOn = true;
        switch (step) {
        case DeleteWorldModifications:
            goOn = deleteWorldModifications();
            break;
        case CreateModifications:
            createModifications();
            break;
        case Wait: {
            PiEventQueue* queue = DefaultEventQueue();
            if (queue != nullptr)
                eventId_ = queue->addEvent(this, queue->timeClock()->time() + TerrainDeployWaitSeconds);
            goOn = false;
            break;
        }
        case AwaitAnswers:
            // Answers that came inside their requests' start have been counted off already.
            goOn = pendingAnswers_ == 0;
            break;
        default:
            break;
        }
        if (!goOn)
            break;
    }
    running_ = false;
}

void TerrainEditDeployment::finishDeletion()
{
    // For undeploy() this is the end, and the edits stay visible. In a deployment
    // createModifications() follows and unregisters them again.
    session_->tree().registerAll();
    editor_->saveEditSession(session_);
}

// Runs one round and returns true on each path; the pauses come from the steps it queues. A round
// handles at most TerrainDeployListBatch ids, and the next one lists again, so objects whose
// deletion failed get another try.
bool TerrainEditDeployment::deleteWorldModifications()
{
    // The session's edits are registered in the same database that is about to be listed, so they
    // are taken out first.
    session_->tree().unregisterAll();
    std::vector<u64> ids(TerrainDeployListBatch);
    int count = 0;
    db_->listThreedMods(ids.data(), TerrainDeployListBatch, &count);
    // Keeps the resize within the buffer that was handed out, whatever count comes back.
    count = std::clamp(count, 0, TerrainDeployListBatch);
    ids.resize(size_t(count));
    ids.erase(std::remove(ids.begin(), ids.end(), u64(0)), ids.end());
    // None (or only zero ids): the edits come back and the session is saved.
    if (ids.empty()) {
        finishDeletion();
        return true;
    }
    // Objects that refuse to go must not keep the loop alive. After the last permitted round the
    // deletion ends as if the list were empty, and a deployment still goes on to create its
    // objects.
    if (deleteRounds_ >= TerrainDeployMaxDeleteRounds) {
        ZLOG(sLog, 2,
             u"TerrainEditSession2: %d modification objects still listed after %d deletion rounds; deletion ends\n",
             int(ids.size()), deleteRounds_);
        finishDeletion();
        return true;
    }
    ++deleteRounds_;
    if (factory_ != nullptr) {
        for (u64 id : ids) {
            PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
            client->setHostAddr(zivozAddr_);
            client->setAuthDoid(1);
            client->setService(u"zivoz");
            client->setCommand(u"deleteDob");
            client->httpQuery()->setNumericValue(u"doid", id, true);
            client->httpQuery()->setNumericValue(u"yes", 1, true);
            client->setXmlUser(this);
            // Counted and listed before the start, since the answer may arrive inside
            // startRequest() and answered() then takes both back.
            ++pendingAnswers_;
            inFlight_.push_back(client->avManClientRequest());
            client->avManClientRequest()->startRequest();
        }
    }
    // Pushing to the front reverses the order: the queue now begins AwaitAnswers, Wait,
    // DeleteWorldModifications, ahead of a CreateModifications that is still to come.
    for (int s : {DeleteWorldModifications, Wait, AwaitAnswers})
        steps_.push_front(s);
    return true;
}

void TerrainEditDeployment::createModifications()
{
    TerrainEditTree& tree = session_->tree();
    // The created objects carry the same samples, so the local edits are not shown beside them.
    tree.unregisterAll();
    PiDiraFactory* factory = GetOrMakeDiraFactory(GetStringId(SandboxVectorThreedTerrainModificationTypeName));
    if (factory == nullptr)
        return;
    std::vector<TerrainEditData*> blocks;
    tree.walk([&](TerrainEditBlock* b) {
        if (b->data != nullptr)
            blocks.push_back(b->data);
    });
    const u64 step = tree.stepNumber();
    for (TerrainEditData* data : blocks) {
        PiDira* dira = nullptr;
        {
            FidInnerScope inside(factory);
            dira = factory->createDira();
        }
        auto* object = dira != nullptr ? static_cast<PoxSandboxVectorThreedTerrainModification*>(dira->getInterface(
                                             InterfaceStringId<PoxSandboxVectorThreedTerrainModification>(), 0))
                                       : nullptr;
        if (object == nullptr)
            continue;
        // The 64-bit step number goes in as low half, then high half: 0x100000002 is passed as 2
        // and 1.
        object->configure(data->addr, 1, 1, data->edited, data->heights, data->attributes, u32(step),
                          u32(step >> 32));
        // The result is not used: a block that cannot be sent is passed over and the remaining
        // ones still go out.
        sendModification(object);
        FidInnerScope inside(factory);
        object->release();
    }
}

bool TerrainEditDeployment::sendModification(PoxSandboxVectorThreedTerrainModification* object)
{
    PixEnvironment* env = editor_->environment();
    // Without a server address, a request factory or an environment nothing is counted as pending,
    // so no answer is waited for.
    if (zivozAddr_ == 0 || factory_ == nullptr || env == nullptr)
        return false;
    auto* dalloc = static_cast<PixDallocMan*>(env->variable(GetStringId(u"dallocMan")));
    if (dalloc == nullptr)
        return false;
    PixDallocManRequest* request = dalloc->newCreateDobRequest();
    if (request == nullptr)
        return false;
    PoTbufChain* records = nullptr;
    object->writeStateRecords(&records);
    TbufChainDelete(records, __FILE__, __LINE__);
    object->addLargeDaspFile(request);
    request->setClide(GetStringId(VectorThreedTerrainModificationTypeName));
    request->setOwnerDoid(1);
    DallocPosition where;
    where.mode = 0;
    where.layer = 0;
    where.x = where.y = where.z = NewObjectCoordinate;
    request->setPosition(&where);
    request->setSuggestedDobHome(0);
    request->setUser(this);
    ++pendingAnswers_;
    inFlight_.push_back(request->request());
    request->request()->startRequest();
    return true;
}

void TerrainEditDeployment::answered(PixRequest* request)
{
    inFlight_.erase(std::remove(inFlight_.begin(), inFlight_.end(), request), inFlight_.end());
    if (pendingAnswers_ > 0)
        --pendingAnswers_;
    // If the first of several requests answers inside its start, the count drops to 0 while more
    // are still to be sent. running_ keeps that from resuming the queue early; the AwaitAnswers
    // step looks at the count later.
    if (pendingAnswers_ == 0 && !running_)
        run();
}

void TerrainEditDeployment::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    PoXmlElement* first = root != nullptr ? root->firstChild() : nullptr;
    if (first != nullptr && first->tag() != nullptr && std::u16string(first->tag()) == u"zivozSuccess" &&
        first->uint32Value() == 1)
        ZLOG(sLog, 4, u"Success\n");
    answered(request);
}

void TerrainEditDeployment::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    ZLOG(sLog, 3, u"error sending terrain data to server: %s\n", text != nullptr ? text : u"");
    answered(request);
}

void TerrainEditDeployment::onDallocManRequestResult(PixRequest* request, u64)
{
    ZLOG(sLog, 4, u"Success\n");
    answered(request);
}

void TerrainEditDeployment::onDallocManRequestError(PixRequest* request, const WChar* text)
{
    ZLOG(sLog, 3, u"error sending terrain data to server: %s\n", text != nullptr ? text : u"");
    answered(request);
}

void TerrainEditDeployment::onEvent(unsigned)
{
    // The event has fired, so its id must not be removed by reset() or keep running() true.
    eventId_ = EventIdNull;
    run();
}
