// The deployment of one edit session: deleting the world's 3-D terrain modification objects that
// the terrain database lists (in batches of 100, waiting 15 seconds between rounds, at most 20
// rounds), then creating one "VectorThreedTerrainModification" object per edited block through the
// object-creation service. Undeploying runs the same deletion loop and shows the edits locally.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "DallocClient/PoxDallocMan1.h"
#include "EventApi/PiEventQueue.h"

#include <deque>
#include <vector>

class PixEnvironment;
class PixTerrainDb;
class TerrainEditor2;
class TerrainEditSession2;

constexpr int TerrainDeployListBatch = 100;
constexpr double TerrainDeployWaitSeconds = 15.0;
constexpr int TerrainDeployMaxDeleteRounds = 20;

class TerrainEditDeployment final : public PixAvManClientXmlUser, public PixDallocManRequestUser, public PiEventHandler
{
public:
    TerrainEditDeployment(TerrainEditor2* editor, TerrainEditSession2* session, PixTerrainDb* db);
    ~TerrainEditDeployment();
    TerrainEditDeployment(const TerrainEditDeployment&) = delete;
    TerrainEditDeployment& operator=(const TerrainEditDeployment&) = delete;

    // The request factory of the environment (taken when the session starts).
    void setAvManClientFactory(PoxAvManClientFactory* factory) { factory_ = factory; }
    // Deleting rounds, then creating the objects.
    void deploy(u64 zivozAddr);
    // Deleting rounds, then the edits shown again and the session saved.
    void undeploy(u64 zivozAddr);
    void reset();

    bool running() const { return !steps_.empty() || pendingAnswers_ > 0 || eventId_ != EventIdNull; }
    int pendingAnswers() const { return pendingAnswers_; }
    int deleteRounds() const { return deleteRounds_; }

    // PixAvManClientXmlUser: the answers of "deleteDob".
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    // PixDallocManRequestUser: the answers of the object creations.
    void onDallocManRequestResult(PixRequest* request, u64 doid) override;
    void onDallocManRequestError(PixRequest* request, const WChar* text) override;
    // PiEventHandler: the 15-second wait.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"TerrainEditSession2"); }

private:
    enum Step
    {
        DeleteWorldModifications = 0,
        CreateModifications = 1,
        Wait = 2,
        AwaitAnswers = 3,
    };

    void run();
    // False when the run stops here.
    bool deleteWorldModifications();
    void createModifications();
    bool sendModification(class PoxSandboxVectorThreedTerrainModification* object);
    void answered(PixRequest* request);
    void finishDeletion();

    TerrainEditor2* editor_;
    TerrainEditSession2* session_;
    PixTerrainDb* db_;
    PoxAvManClientFactory* factory_ = nullptr;
    std::deque<int> steps_;
    u64 zivozAddr_ = 0;
    int pendingAnswers_ = 0;
    unsigned eventId_ = EventIdNull;
    int deleteRounds_ = 0;
    bool running_ = false;
    std::vector<PixRequest*> inFlight_;
};
