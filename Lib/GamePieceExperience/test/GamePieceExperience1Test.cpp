// A piece's experience made through the pieces' factory as a real experience framework: configured
// in the piece's order, seats from the piece's model with component ids from the piece's host face,
// stepped, its interfaces answered, released, and its emotion reports reaching the piece's listener.
#include "GamePieceExperience/GamePieceExperience1.h"
#include "HostApi/PiWobInteractable.h"
#include "Som/Som1.h"
#include "Zamta/InterfaceStringId.h"

#include "ExpectTriple.h"
#include "RecordingCameraAdvisors.h"
#include "RecordingGameKit.h"
#include "TextSysMesgSender.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The piece's host face: component ids from 156 on, as the kit's allocator gives them.
class RecordingHost final : public PixExperienceHost
{
public:
    StringId experienceScriptName() override { return GetStringId(u"exp/bench.lua"); }
    bool experienceHostQuery() override { return false; }
    u8 allocateExperienceComponentId() override
    {
        allocated.push_back(next);
        return next++;
    }
    void releaseExperienceComponentId(u8 id) override { released.push_back(id); }
    u64 ownerDoid() override { return 0x4242; }
    void addPendingLink(u32, u64) override {}
    void releasePendingLink(u32, u64) override {}

    u8 next = 156;
    std::vector<u8> allocated, released;
};

class RecordingListener final : public PixGamePieceEmotionListener
{
public:
    void onEmotionStarting(u32 slot, s32 id) override { add("starting", slot, id); }
    void onEmotionAnnotation(u32 slot, s32 id, const WChar* a) override
    {
        add("annotation", slot, id);
        annotations.push_back(a);
    }
    void onEmotionStopping(u32 slot, s32 id) override { add("stopping", slot, id); }
    void onEmotionStopped(u32 slot, s32 id) override { add("stopped", slot, id); }

    std::vector<std::string> events;
    std::vector<std::u16string> annotations;

private:
    void add(const char* what, u32 slot, s32 id)
    {
        events.push_back(std::string(what) + " " + std::to_string(slot) + " " + std::to_string(id));
    }
};

// The pieces' factory as registered, put back afterwards.
GamePieceExperienceFactory RegisteredFactory()
{
    const GamePieceExperienceFactory current = SetGamePieceExperienceFactory(nullptr);
    SetGamePieceExperienceFactory(current);
    return current;
}

class GamePieceExperience1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = RegisterGamePieceExperience1();
        models.files.putFile(u"/Resources/bench.model",
                             SomWrittenJointModel({u"slot00", u"slot01", u"slot02", u"slot04"},
                                                  {Triple(1, 0, 0), Triple(0, 0, 1), Triple(-1, 0, 0), Triple(0, 0, -1)}));
        som = models.manager->somFactory()->makeSom(GetStringId(u"bench.model"));
        models.settle();
        ASSERT_TRUE(som->isLoaded());
    }
    void TearDown() override
    {
        if (made)
            made->releaseExperience();
        som->releaseSom();
        SetGamePieceExperienceFactory(previous);
    }

    // A framework made by the pieces' factory and configured as a piece on the source of truth
    // configures it.
    GamePieceExperience1* makeConfigured()
    {
        GamePieceExperienceFactory factory = RegisteredFactory();
        EXPECT_NE(factory, nullptr);
        made = factory ? factory() : nullptr;
        auto* e = dynamic_cast<GamePieceExperience1*>(made);
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        made->setHostDoid(0x1111);
        made->setComponentId(200);
        made->setHost(&host);
        made->setEnvironment(models.env);
        made->setDoid(0x2222);
        made->setDiraType(1);
        made->setUser(nullptr);
        made->setModel(som);
        made->setPosition(Triple(10, 2, -3));
        made->setOrientation(FastOri(0, 0.6, 0, 0.8));
        made->setHeading(73.5);
        made->setRecordCode(((0 + 130) * 256 + 144 + 4) * 256);
        made->setHostParentId(0x3333);
        made->setFlags(0);
        made->setPoid(0x5555, u"/p_gamekit");
        made->setAttachment(&host);
        made->setCameraService(&cameraAdvisors);
        made->setEmotionListener(&listener);
        made->setRunMode(RunModeOperating);
        made->setEnabled(true);
        return e;
    }

    GamePieceExperienceFactory previous = nullptr;
    SomLoadRig models;
    PixSom* som = nullptr;
    RecordingHost host;
    RecordingListener listener;
    RecordingCameraAdvisors cameraAdvisors;
    PixGamePieceExperience* made = nullptr;
};

TEST_F(GamePieceExperience1Test, TheRegistrationMakesPiecesHostTheFramework)
{
    EXPECT_EQ(RegisteredFactory(), &NewGamePieceExperience1);
    // Registering again hands back the framework's own factory.
    EXPECT_EQ(RegisterGamePieceExperience1(), &NewGamePieceExperience1);
}

TEST_F(GamePieceExperience1Test, ConfiguredAsThePieceOrdersSeatsFromItsModelWithTheHostsIds)
{
    GamePieceExperience1* e = makeConfigured();
    ASSERT_NE(e, nullptr);
    ExperienceFramework1* f = e->framework();
    EXPECT_EQ(f->doid(), 0x2222u);
    EXPECT_EQ(f->diraType(), 1u);
    EXPECT_TRUE(f->isServer());
    EXPECT_TRUE(f->enabled());
    EXPECT_EQ(f->environment(), models.env);
    ExpectTriple(f->rootPosition(), 10, 2, -3, 0.0);
    EXPECT_EQ(f->rootOrientation().y, 0.6f);
    EXPECT_EQ(f->rootOrientation().w, 0.8f);
    EXPECT_EQ(f->carriedState(), 0);
    EXPECT_EQ(f->runMode(), RunModeOperating);
    // "slot00" to "slot02" exist, "slot03" does not: three seats, each with a component id that the
    // piece's host face gave out.
    EXPECT_EQ(f->numSlots(), 3);
    ASSERT_EQ(host.allocated, (std::vector<u8>{156, 157, 158}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f->slot(i)->partId(), 156 + i);
    // The source of truth takes the script name from the piece's host face.
    EXPECT_EQ(f->warehouse().script, u"exp/bench.lua");
    EXPECT_FALSE(f->warehouse().isAutoChatGroup);
    // The camera service is the view's advisor manager it takes a seated pilot's view through.
    EXPECT_EQ(f->services().cameraAdvisors, &cameraAdvisors);
    // Its part face and its controller's controls are the framework's own.
    EXPECT_EQ(made->experienceInfo(), f->subthob());
    EXPECT_EQ(made->experienceControls(), f->experienceControls());
    // Values the framework has no use for stay with the adapter.
    EXPECT_EQ(e->attachment(), &host);
}

TEST_F(GamePieceExperience1Test, SteppedItAnswersItsInterfacesAndMovesWithThePiece)
{
    GamePieceExperience1* e = makeConfigured();
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 5; ++i)
        made->step();
    ExperienceFramework1* f = e->framework();
    EXPECT_TRUE(f->subthob()->readyToGoOperating());
    EXPECT_EQ(f->numSlots(), 3);

    struct Case
    {
        s32 componentId;
        bool interactable;
    };
    // A seat's component id reaches that seat's menu; a stranger's id does not.
    for (const Case& c : {Case{156, true}, Case{158, true}, Case{201, false}, Case{7, false}}) {
        void* answer = made->getInterface(InterfaceStringId<PiWobInteractable>(), c.componentId);
        EXPECT_EQ(answer != nullptr, c.interactable) << c.componentId;
    }
    // No chat prop: no presence.
    EXPECT_EQ(made->getInterface(InterfaceStringId<PiWobPresence>(), 200), nullptr);

    made->setPosition(Triple(-4, 0, 9));
    made->step();
    ExpectTriple(f->rootPosition(), -4, 0, 9, 0.0);

    // Nobody sits anywhere: no avatar pose or looks.
    Triple p(1, 2, 3);
    FastOri o = FastOri::identity();
    EXPECT_FALSE(made->avatarNodePosOri(0, u"head", &p, &o));
    ExpectTriple(p, 1, 2, 3, 0.0);
    EXPECT_TRUE(made->avatarLooksName(0).isNull());
    made->playEmotion(0, 230, u"wave", 0, 0, 0, 45, 0, 600, 0, 600, 1.0f, 1.0f, false);
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(GamePieceExperience1Test, ReleasedItStopsAndGoesWithItsSlots)
{
    makeConfigured();
    made->step();
    made->setEnabled(false);
    made->setRunMode(RunModeFrozen);
    made->releaseExperience();
    made = nullptr;
    // The sanitizer's leak check sees the framework, its slots and the adapter gone.
    EXPECT_TRUE(host.released.empty());
}

TEST_F(GamePieceExperience1Test, TheFrameworksEmotionReportsReachThePiecesListenerByRequestId)
{
    GamePieceExperience1* e = makeConfigured();
    ASSERT_NE(e, nullptr);
    PixExperienceEmotionListener* l = e->framework()->emotionListener();
    ASSERT_NE(l, nullptr);
    l->emotionStarting(2, 0x100, false, 231, 0x100, 2);
    l->emotionAnnotation(2, 0x100, false, 231, 0x100, 2, u"hit");
    l->emotionStopping(1, 0x101, true, 245, 0x101, 1);
    l->emotionStopped(1, 0x101, true, 245, 0x101, 1);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"starting 2 231", "annotation 2 231", "stopping 1 245", "stopped 1 245"}));
    EXPECT_EQ(listener.annotations, (std::vector<std::u16string>{u"hit"}));

    // Without a listener the reports go nowhere.
    made->setEmotionListener(nullptr);
    l->emotionStopped(1, 0x101, true, 245, 0x101, 1);
    EXPECT_EQ(listener.events.size(), 4u);
}

// The kit's system-message sender, one line per message.
class LineMessages final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        lines.push_back(std::to_string(target) + " " + std::to_string(type) + " " +
                        std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }
    std::vector<std::string> lines;
};

TEST_F(GamePieceExperience1Test, ItsPilotMessagesAndNamesAreTheKitsAndWithoutHostRecordNoRiders)
{
    GamePieceExperience1* e = makeConfigured();
    ASSERT_NE(e, nullptr);
    RecordingGameKit kit(4660, 1, 42);
    LineMessages sender;
    kit.sender = &sender;
    kit.names[42] = u"Ann";
    made->setKit(&kit, nullptr);
    const ExperienceServices& s = e->framework()->services();
    EXPECT_EQ(s.pilotDoid, 42u);
    EXPECT_EQ(s.clock, nullptr) << "the clock is the host record's";
    ASSERT_NE(s.messages, nullptr);
    s.messages->sendSystemMessage(42, u"System Message: You've been banned from the experience.");
    EXPECT_EQ(sender.lines, (std::vector<std::string>{"42 2 System Message: You've been banned from the experience."}));
    WChar name[3];
    ASSERT_TRUE(s.messages->avatarName(42, name, 3));
    EXPECT_EQ(std::u16string(name), u"An") << "cut to the room given";
    EXPECT_FALSE(s.messages->avatarName(43, name, 3));
    ASSERT_NE(s.riders, nullptr);
    EXPECT_EQ(s.riders->riderOf(42), nullptr);
    Triple p;
    FastOri o;
    EXPECT_FALSE(s.riders->avatarPose(42, &p, &o));
    // Its records go nowhere without a host record.
    e->framework()->setWarehouseSlot(0, 42, 1);
    made->flushState(nullptr);
    made->step();
}

TEST(GamePieceExperience1Registration, PiecesHostTheFrameworkFromStartUp)
{
    EXPECT_EQ(RegisteredFactory(), &NewGamePieceExperience1);
}

}  // namespace
