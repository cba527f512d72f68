// One edit of an obstacle through the editor service, as an administrator sends it: the service
// finds the obstacle through the host's record of its doid and sets its properties by path.
#include "Obstacle/Obstacle.h"

#include "AvMan/PixAvManSession.h"
#include "EditorService/HostObjectFaces.h"
#include "EditorService/PoxEditorAvManSessionFactory.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"

#include "AvManAnswerRecorder.h"
#include "AvManFakes.h"
#include "LocalServices.h"
#include "StubDiraAdmin.h"
#include "StubHostMan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr u64 kAdmin = 7;
constexpr u64 kObstacle = 5001;
constexpr u64 kScomp = 9001;

// Hands the service the real obstacle as its dira and only counts the callbacks. Nothing is saved
// here: a checkpoint shows up as one more in edits.
class ObstacleAdmin final : public StubDiraAdmin
{
public:
    int kind() override { return DiraAdminKindSob; }
    PiDira* dira() override { return obstacle; }
    void wakeUp(bool, bool) override { ++stateChanges; }
    void checkpointSob() override { ++edits; }
    Obstacle* obstacle = nullptr;
    int stateChanges = 0;
    int edits = 0;
};

class Host final : public StubHostMan
{
public:
    // Any doid other than kObstacle finds no admin, so the edit reaches the obstacle only if the
    // query's doid is read correctly.
    PixDiraAdmin* findDiraAdmin(u64 doid) override { return doid == kObstacle ? admin : nullptr; }
    PixDiraAdmin* admin = nullptr;
};

TEST(ObstacleEditorServiceTest, SetEdpropsReachesTheObstacle)
{
    FidEnableFidsInThread();
    LocalServices local;
    FakeAvManService scene{u"Scene"};
    // The cast relies on the factory registered under this name making an Obstacle.
    Obstacle* obstacle = static_cast<Obstacle*>(GetOrMakeDiraFactory(GetStringId(u"Obstacle"))->createDira());
    obstacle->setDoid(kObstacle);
    obstacle->setDiraType(ObstacleSob);
    ObstacleAdmin admin;
    admin.obstacle = obstacle;
    Host host;
    host.admin = &admin;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    // The host must be in the environment for the doid lookup. It is set before the factory gets
    // the environment and before a session starts.
    env->environment()->setVariable(StringId(HostManEnvName), &host);
    PoxEditorAvManSessionFactory* factory = NewEditorAvManSessionFactory();
    factory->setEnvironment(env->environment());
    factory->setAvManClientFactory(local.factory);
    factory->setRunMode(RunModeOperating);
    local.serve(&scene);
    local.homeHere({kScomp});

    // The doid is decimal text and must spell the value of kObstacle. The edprops hold two path,
    // type and value triples, both of type S.
    PoxHttpQuery q;
    q.setValue(u"doid", u"5001", false);
    q.setValue(u"scompid", u"0", false);
    q.setValue(u"edprops",
               u"<edprops><WAVP><WA>/objectName</WA><WAT>S</WAT><WV>Town sign</WV></WAVP>"
               u"<WAVP><WA>/TextSlot2</WA><WAT>S</WAT><WV>Welcome</WV></WAVP></edprops>",
               false);
    AvManAnswerRecorder answer;
    PixAvManSession* session = factory->newAvManSession();
    session->setAuthDoid(kAdmin);
    session->setMethod(1);
    session->setCommand(u"setedprops");
    session->setQuery(&q);
    session->setRequester(&answer);
    session->startRequest();
    // The answer and the obstacle are looked at only after the local services have settled, since
    // the request need not be finished when startRequest returns.
    local.settle();

    EXPECT_EQ(answer.text, "<Answer>\n<setedprops>\n<Success>\n<Pairs>2</Pairs>\n<Errors>0</Errors>\n</Success>\n"
                           "</setedprops>\n</Answer>\n");
    const ObstacleDaspTable& w = obstacle->warehouse();
    EXPECT_EQ(std::u16string(w.name.name.chars()), u"Town sign");
    EXPECT_EQ(std::u16string(w.textSlot[2].text.chars()), u"Welcome");
    // The path's number is the slot index, and an edited slot is also marked for sending.
    EXPECT_TRUE(w.textSlotSendPending[2]);
    // Two pairs in one request make one checkpoint, not two.
    EXPECT_EQ(admin.edits, 1);

    // The factory goes before the environment it was given. The host and admin are locals and
    // outlive all three.
    factory->deleteMe();
    env->deleteMe();
    obstacle->deleteMe();
}

}  // namespace
