// An emotion instance and its moodicloud group: the group it is given and configures, the clouds it
// launches towards a target, releases and waits for, and its faces found by interface name.
#include "Emotion/EmotionInstance.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "FixedSkeletonControlPoints.h"

#include "Fid/Fid.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Viewer/PixViewer.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Records the calls it gets, one line each.
class RecordingMoodicloudGroup final : public PixMoodicloudGroup
{
public:
    // The log belongs to the test and must outlive the group, which still writes to it while it is
    // being deleted.
    explicit RecordingMoodicloudGroup(std::vector<std::string>* log) : log_(log) {}
    void setRenderRecord(ViewerSubviewableDescNode* r) override { record = r; }
    // Keeps the environment pointer alone out of the whole block; that is enough to tell whether
    // the block was passed on.
    void setRenderContext(const RenderSettingsBlock& c) override { environment = c.environment; }
    void setSkeleton(PixSkeletonControlPoints* s) override { skeleton = s; }
    void setMaxMoodicons(u32 n) override { maxMoodicons = n; }
    void setSparkleTrailSize(u32 n) override { sparkleBytes = n; }
    void setCompass(PixRovivCompass*) override {}
    void setSoundManager(PixSoundManager3*) override {}
    void setUser(PixMoodicloudGroupUser* u) override { user = u; }
    // Ids count up from 0 in launch order, so targets[id] is the target that cloud was given. A
    // null target is recorded too.
    int launchMoodicloud(const EmotionMoodicloudData& d, PixSkeletonControlPoints* target) override
    {
        targets.push_back(target);
        log_->push_back("launch " + EmotionTestUtf8(d.textureName.chars()) + " as " + std::to_string(next));
        return next++;
    }
    void releaseMoodicloud(int id, u64 step) override
    {
        released.push_back(id);
        log_->push_back("release " + std::to_string(id) + " @" + std::to_string(step));
    }
    // A cloud counts as released only after releaseMoodicloud() was called for its id; stopping it
    // does not make it so.
    bool moodicloudReleased(int id) override
    {
        for (int r : released)
            if (r == id)
                return true;
        return false;
    }
    void stopMoodicloud(int id) override { log_->push_back("stop " + std::to_string(id)); }
    void step(u64 t) override { log_->push_back("step @" + std::to_string(t)); }
    // Writes its line before the object goes away. The group must have been created with new.
    void deleteMe() override
    {
        log_->push_back("deleted");
        delete this;
    }

    ViewerSubviewableDescNode* record = nullptr;
    PixEnvironment* environment = nullptr;
    PixSkeletonControlPoints* skeleton = nullptr;
    u32 maxMoodicons = 0;
    u32 sparkleBytes = 0;
    PixMoodicloudGroupUser* user = nullptr;
    std::vector<PixSkeletonControlPoints*> targets;
    std::vector<int> released;
    int next = 0;

private:
    std::vector<std::string>* log_;
};

// Knows a single target, number 9, and returns null for other numbers. Each question is noted, so
// a test can see how often the instance looks.
class OneTarget final : public PixMoodicloudTargetLookup
{
public:
    PixSkeletonControlPoints* moodicloudTarget(u64 doid) override
    {
        asked.push_back(doid);
        return doid == 9 ? &skeleton : nullptr;
    }
    FixedSkeletonControlPoints skeleton;
    std::vector<u64> asked;
};

// An instance with a recording group and an emotion "cheer" that has two clouds and neither
// expressions nor gestures.
class EmotionInstanceMoodicloudTest : public ::testing::Test
{
protected:
    EmotionInstanceMoodicloudTest()
    {
        FidEnableFidsInThread();
        EmotionFileWriter w;
        // The last count, 2, has to agree with the two cloud records that follow.
        w.header(6).groups(1).group(u"g", 0, 0, 2).moodicloud(u"star").moodicloud(u"heart");
        assets.add("cheer.emotion", w.bytes);
        // Held by a plain pointer so that a test can delete it early and look at the log
        // afterwards.
        instance = new EmotionInstance();
        instance->setEmotionAssetManager(&assets);
        instance->setAssetNameProvider(&names);
        group = new RecordingMoodicloudGroup(&log);
        // Given before the group, so the group can only have this skeleton if the instance passes
        // on what it already held.
        instance->setMoodicloudSkeleton(&skeleton);
        // From here on the instance owns the group and deletes it through deleteMe().
        instance->setMoodicloudGroup(group);
        instance->setMoodicloudTargetLookup(&targets);
    }
    // Runs before the members are destroyed, so the log is still there for the group's last line.
    // After a test has deleted the instance, the pointer is null and this does nothing.
    ~EmotionInstanceMoodicloudTest() override { delete instance; }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            instance->step(++step);
    }

    std::vector<std::string> log;
    MemoryEmotionAssets assets;
    EmotionTestNames names;
    FixedSkeletonControlPoints skeleton;
    OneTarget targets;
    EmotionInstance* instance = nullptr;
    // For looking only; it dangles once the instance is deleted.
    RecordingMoodicloudGroup* group = nullptr;
    u64 step = 0;
};

TEST_F(EmotionInstanceMoodicloudTest, TheGroupIsConfiguredAndPassedTheOwnersRecordContextAndSteps)
{
    // The test sets neither this number nor the next; both come from the instance when it takes
    // the group.
    EXPECT_EQ(group->maxMoodicons, 10u);
    EXPECT_EQ(group->sparkleBytes, 3072u);
    EXPECT_EQ(group->user, static_cast<PixMoodicloudGroupUser*>(instance));
    EXPECT_EQ(group->skeleton, &skeleton);
    ViewerSubviewableDescNode record;
    instance->setMoodicloudRenderRecord(&record);
    EXPECT_EQ(group->record, &record);
    RenderSettingsBlock context;
    // The address serves only as a distinct value to compare and is not used as an environment.
    context.environment = reinterpret_cast<PixEnvironment*>(&record);
    instance->setMoodicloudRenderContext(context);
    EXPECT_EQ(group->environment, context.environment);
    // The step given here is handed on as it is: the instance itself has not been stepped at all.
    instance->stepMoodiclouds(77);
    EXPECT_EQ(log, std::vector<std::string>{"step @77"});
}

TEST_F(EmotionInstanceMoodicloudTest, CloudsAreLaunchedTowardsTheTargetReleasedAndEndThePart)
{
    EmotionStartInfo info;
    info.emotionName = StringId(u"cheer");
    // Parts 4 selects the clouds alone.
    info.parts = 4;
    info.moodicloudTargetDoid = 9;
    instance->emotionCommand(info);
    run(3);
    // Both clouds are launched before either is released, and the third step does not release them
    // again. There is no "step" line, because step() of the instance does not step the group;
    // stepMoodiclouds() does.
    const std::vector<std::string> expected{"launch star as 0", "launch heart as 1", "release 0 @2",
                                            "release 1 @2"};
    EXPECT_EQ(log, expected);
    // One lookup serves both clouds.
    EXPECT_EQ(targets.asked, std::vector<u64>{9});
    ASSERT_EQ(group->targets.size(), 2u);
    EXPECT_EQ(group->targets[0], &targets.skeleton);
    // Releasing a cloud does not end it. The part goes on until the group has reported the end of
    // each cloud.
    EXPECT_EQ(instance->slot(0)->moodicloudPart, EmotionPartPlaying);

    // Reported through the face the group was given, as a real group would do it.
    group->user->moodicloudEnded(0);
    EXPECT_EQ(instance->slot(0)->moodicloudPart, EmotionPartPlaying);
    group->user->moodicloudEnded(1);
    EXPECT_EQ(instance->slot(0)->moodicloudPart, EmotionPartDone);
    // The part is done, but the slot is freed by the stepping that follows.
    run(2);
    EXPECT_EQ(instance->slot(0)->state, EmotionEventFree);
}

TEST_F(EmotionInstanceMoodicloudTest, StoppingStopsTheCloudsAndDeletingDeletesTheGroup)
{
    EmotionStartInfo info;
    info.emotionName = StringId(u"cheer");
    instance->emotionCommand(info);
    run(2);
    // Drops the launches and releases, so the comparison below sees what the stop wrote.
    log.clear();
    instance->emotionCommandForAll(4, 7, true);
    EXPECT_EQ(log, (std::vector<std::string>{"stop 0", "stop 1"}));
    delete instance;
    // Keeps the fixture's destructor from deleting the instance a second time.
    instance = nullptr;
    // The group is gone with its instance, so the log is all that may be read now.
    EXPECT_EQ(log.back(), "deleted");
}

TEST_F(EmotionInstanceMoodicloudTest, FacesAreFoundByInterfaceName)
{
    const StringId sink = InterfaceStringIdFromTypeInfo(typeid(PixEmotionSink));
    const StringId user = InterfaceStringIdFromTypeInfo(typeid(PixMoodicloudGroupUser));
    const StringId morphs = InterfaceStringIdFromTypeInfo(typeid(PixSkuteMorphDataProvider));
    EXPECT_EQ(instance->queryInterface(sink, 0), instance->emotionSink());
    // Index -1 finds the same face as 0, while index 1 finds nothing since there is one of each.
    EXPECT_EQ(instance->queryInterface(sink, -1), instance->emotionSink());
    EXPECT_EQ(instance->queryInterface(sink, 1), nullptr);
    // queryInterface() returns an untyped pointer, so it must be the address of this very base.
    // The cast gives that address, which may differ from the instance's own.
    EXPECT_EQ(instance->queryInterface(user, 0), static_cast<PixMoodicloudGroupUser*>(instance));
    EXPECT_EQ(instance->queryInterface(morphs, 0), nullptr);  // no morph weights given
    EXPECT_EQ(instance->queryInterface(StringId(u"PixSomethingElse"), 0), nullptr);
}

}  // namespace
