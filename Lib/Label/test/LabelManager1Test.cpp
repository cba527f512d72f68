/*
 * Drives LabelManager1 by hand and reads the outcome from the tags in its layout. Recording
 * doubles stand in for the manager's surroundings: the tracker reports avatars coming and going,
 * the directory holds name lookups until a test answers them, and the store keeps the pilot's
 * settings. A tag therefore passes through arrival, name answer and steps, and a test has to
 * trigger these in that order. Screen size is set before any tag is measured, and time passes only
 * when a test calls step().
 */
#include "Label/LabelManager1.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Label/LabeledObjectTracker1.h"
#include "SteppedPresence.h"

#include "AvatarTrackerRecords.h"
#include "MapAvCustStore.h"
#include "ObjectInOwnDomain.h"
#include "ProjectFonts.h"
#include "RecordingAvatarDirectory.h"
#include "RecordingPilotAvatar.h"
#include "TestLogCapture.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

namespace {

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

// Each test gets a fresh manager, already started on a 1024 x 768 screen. Tests that turn pixels
// into layout units rely on that width.
class LabelManager1Test : public ::testing::Test
{
protected:
    LabelManager1Test()
    {
        labels.layout().setScreenSize(1024, 768);
        labels.start();
    }

    AvatarTrackerRecords tracker;
    RecordingAvatarDirectory directory;
    ZoneManDouble zones;
    MapAvCustStore store;
    // Declared last, so it is destroyed first, while the doubles whose addresses it received still
    // exist. Keep it below them.
    LabelManager1 labels{&tracker, &directory, &zones};
};

TEST_F(LabelManager1Test, TrackedAvatarsGetNamedTagsAndLoseThem)
{
    // The started manager has entered itself with the tracker; without that entry, the arrivals
    // below would not reach it.
    ASSERT_EQ(tracker.users.size(), 1u);
    tracker.place(7, 10.0, 0.5f);
    tracker.comes(7);
    // The tag exists as soon as the avatar arrives, but stays unbuilt until the directory answers
    // its lookup.
    ASSERT_NE(labels.layout().tag(7), nullptr);
    EXPECT_FALSE(labels.layout().tag(7)->built);
    ASSERT_EQ(directory.lookups.size(), 1u);
    EXPECT_TRUE(directory.lookups[0]->started);
    EXPECT_EQ(directory.lookups[0]->doid, 7u);
    directory.answer(u"", 7);
    const LabelTag* t = labels.layout().tag(7);
    EXPECT_TRUE(t->built);
    EXPECT_EQ(t->text, u"7");
    EXPECT_GT(t->textWidth, 0);
    labels.step();
    EXPECT_FALSE(labels.layout().tag(7)->hidden);

    // A second report of the same avatar asks for no second name.
    tracker.comes(7);
    EXPECT_EQ(directory.lookups.size(), 1u);
    tracker.comes(8);
    tracker.goes(8);
    // Avatar 8 left before its name was answered, so its pending lookup, the second one made, has
    // to be cancelled.
    EXPECT_TRUE(directory.lookups[1]->cancelled);
    EXPECT_EQ(labels.layout().tag(8), nullptr);
    tracker.goes(7);
    EXPECT_EQ(labels.layout().tag(7), nullptr);
}

TEST_F(LabelManager1Test, ModificationsByHandleScaleTheTag)
{
    tracker.place(7, 10.0, 0.5f);
    tracker.comes(7);
    directory.answer(u"Ann", 7);
    // The handle alone identifies the modification when it is removed, so no doid is passed then.
    // A handle of 0 would not count as a valid one here.
    const u32 handle = labels.addLabelModification(7, 0, 1.3);
    EXPECT_NE(handle, 0u);
    EXPECT_DOUBLE_EQ(labels.layout().tag(7)->scale, 1.3);
    labels.removeLabelModification(handle);
    EXPECT_DOUBLE_EQ(labels.layout().tag(7)->scale, 1.0);
}

TEST_F(LabelManager1Test, ModesAreNamedAndKeptInThePilotsStore)
{
    EXPECT_EQ(std::u16string(labels.nameTagModeName(0)), u"Show 10 nearest");
    EXPECT_EQ(std::u16string(labels.nameTagModeName(3)), u"Show none");
    labels.setPilot(42, &store);
    // The value is placed before ready() because the manager takes the mode from the store once it
    // reports ready.
    store.values["labelVisibility"] = "1";
    store.ready();
    EXPECT_EQ(labels.nameTagMode(), 1);
    labels.setNameTagMode(2);
    // The mode is stored as decimal text, and the change is saved at once.
    EXPECT_EQ(store.values["labelVisibility"], "2");
    EXPECT_EQ(store.saves, 1);
    // The current mode again writes nothing.
    labels.setNameTagMode(2);
    EXPECT_EQ(store.saves, 1);
}

// The pilot's avatar lives in a domain of its own: when that domain ends the manager forgets the
// pilot, its doid and its store, so a later mode change writes nothing.
TEST_F(LabelManager1Test, ThePilotIsForgottenWhenItsDomainEnds)
{
    ObjectInOwnDomain<RecordingPilotAvatar> pilot(42);
    labels.setPilotPresence(pilot.object, 42, &store);
    EXPECT_EQ(labels.pilotAvatar(), pilot.object);
    EXPECT_EQ(labels.pilotDoid(), 42u);
    EXPECT_EQ(store.made, 1);
    EXPECT_EQ(store.name, "LabelManager.conf");
    store.values["labelVisibility"] = "1";
    store.ready();
    EXPECT_EQ(labels.nameTagMode(), 1);

    pilot.end();
    EXPECT_EQ(labels.pilotAvatar(), nullptr);
    EXPECT_EQ(labels.pilotDoid(), 0u);
    labels.setNameTagMode(2);
    // The mode itself still changes in memory; just the store is left alone, keeping its "1".
    EXPECT_EQ(labels.nameTagMode(), 2);
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(store.values["labelVisibility"], "1");
}

// Without an avatar there is no pilot, whatever doid comes with it; no store is opened.
TEST_F(LabelManager1Test, ANullPilotHasNoDoidAndNoStore)
{
    labels.setPilotPresence(nullptr, 42, &store);
    EXPECT_EQ(labels.pilotDoid(), 0u);
    EXPECT_EQ(store.made, 0);
}

TEST_F(LabelManager1Test, AnnotationFlagWidensTheTagAndAnUnknownAvatarIsLogged)
{
    TestLogCapture log(u"Label");
    labels.setAnnotationFlag(99, true);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message,
              u"LabelManager1::setAnnotationFlag - please do not notify me about an annotation when I don't know "
              u"about this avatar\n");

    tracker.place(7, 10.0, 0.5f);
    tracker.comes(7);
    directory.answer(u"Ann", 7);
    // Measured after the name is answered, so the difference below comes from the annotation flag
    // alone.
    const float plain = labels.layout().tag(7)->contentWidth;
    labels.setAnnotationFlag(7, true);
    // Widths are fractions of the screen width: 20 pixels on 1024 give about 0.0195.
    EXPECT_FLOAT_EQ(labels.layout().tag(7)->contentWidth - plain, 20.0f / 1024.0f);
    EXPECT_TRUE(labels.layout().tag(7)->annotation);
    EXPECT_EQ(log.lines.size(), 1u);
}

// A labelled object with a presence at a distance along z.
class Sign final : public PixLabeledObject
{
public:
    // Keeps the text pointer without copying, so the string must outlive the sign; the literals
    // used here do.
    Sign(u64 doid, double distance, const WChar* text, u32 priority) : text_(text), priority_(priority)
    {
        presence_.doid = doid;
        presence_.current = Triple(0, 0, distance);
    }
    u32 labelPriority() override { return priority_; }
    const WChar* labelText() override { return text_; }
    // Points into the sign itself, so it is valid only as long as the sign lives.
    PiWobPresence* labelPresence() override { return &presence_; }

private:
    SteppedPresence presence_;
    const WChar* text_;
    u32 priority_;
};

TEST_F(LabelManager1Test, ObjectLabelsFollowTheTrackerWhileShown)
{
    LabeledObjectTracker1* objects = NewLabeledObjectTracker1();
    Sign shop(500, 12.0, u"Shop", 2), bare(501, 8.0, u"", 0), lost(0, 5.0, u"x", 0);
    // Added before the manager knows the tracker, to show that objects already present get tags
    // when labels are switched on.
    objects->addLabeledObject(&shop);
    TestLogCapture log(u"Label");
    labels.setLabeledObjectTracker(objects->labeledObjectTracker());
    labels.setShowObjectLabels(true);
    ASSERT_NE(labels.layout().tag(500), nullptr);
    EXPECT_EQ(labels.layout().tag(500)->text, u"Shop");
    EXPECT_EQ(labels.layout().tag(500)->score, LabelObjectScore(2));

    // Added while labels are shown, so its tag appears at once, without a step. The returned node
    // is what removes it later.
    LabelTrackerNode* bareNode = objects->addLabeledObject(&bare);
    EXPECT_EQ(labels.layout().tag(501)->text, u"501");
    // This sign's presence has doid 0, which the manager logs as no doid at all.
    objects->addLabeledObject(&lost);
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the message's beginning and
    // leaves its ending open.
    EXPECT_EQ(log.lines[0].message.rfind(u"LabelManager1::onLabeledObjectAdded unable to get doid from presence.", 0), 0u);

    objects->removeLabeledObject(bareNode);
    EXPECT_EQ(labels.layout().tag(501), nullptr);
    labels.setShowObjectLabels(false);
    EXPECT_EQ(labels.layout().tag(500), nullptr);
    objects->deleteMe();
    objects->unlockMe();
}

}  // namespace

// The client makes the manager before the chat manager's tracker exists, and takes the tracker
// back before the chat manager goes.
TEST(LabelManager1Tracker, ALateTrackerIsFollowedAndALostOneTakesItsTags)
{
    AvatarTrackerRecords tracker;
    RecordingAvatarDirectory directory;
    ZoneManDouble zones;
    LabelManager1 labels(nullptr, &directory, &zones);
    labels.layout().setScreenSize(1024, 768);
    labels.start();
    labels.setPilot(42, nullptr);
    // Stepping has to work while there is no tracker yet.
    labels.step();
    labels.setAvatarTracker(&tracker);
    ASSERT_EQ(tracker.users.size(), 1u);
    tracker.place(7, 10.0, 0.5f);
    tracker.comes(7);
    directory.answer(u"Ann", 7);
    labels.step();
    EXPECT_FALSE(labels.layout().tag(7)->hidden);
    // Left unanswered on purpose: losing the tracker must cancel this lookup as well as remove
    // both tags.
    tracker.comes(8);
    labels.setAvatarTracker(nullptr);
    EXPECT_TRUE(tracker.users.empty());
    EXPECT_EQ(labels.layout().tag(7), nullptr);
    EXPECT_EQ(labels.layout().tag(8), nullptr);
    EXPECT_TRUE(directory.lookups[1]->cancelled);
    labels.step();
}

// The environment's "showObjectLabels" is read every 30th step and switches object labels when
// its value changes.
TEST(LabelManager1Environment, ShowObjectLabelsIsPolledEveryThirtySteps)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    LabeledObjectTracker1* objects = NewLabeledObjectTracker1();
    // The manager is never handed this tracker directly; it finds it through the environment
    // variable.
    env->setVariable(StringId(u"labeledObjectTracker"), objects->labeledObjectTracker(), true);
    Sign shop(500, 12.0, u"Shop", 2);
    objects->addLabeledObject(&shop);
    {
        // The inner scope destroys the manager before the object tracker and environment it uses
        // are deleted.
        AvatarTrackerRecords tracker;
        LabelManager1 labels(&tracker, nullptr, nullptr);
        labels.layout().setScreenSize(1024, 768);
        labels.setEnvironment(env);
        labels.start();
        for (int i = 0; i < 30; ++i)
            labels.step();
        EXPECT_EQ(labels.layout().tag(500), nullptr);
        env->setIntegerVariable(StringId(u"showObjectLabels"), 1);
        int steps = 0;
        // The limit of 40 makes a tag that never appears fail the checks below instead of looping
        // forever.
        while (labels.layout().tag(500) == nullptr && steps < 40) {
            labels.step();
            ++steps;
        }
        EXPECT_GE(steps, 1);
        // Wherever the polling count stands when the variable is set, the next read is 1 to 30
        // steps away.
        EXPECT_LE(steps, 30);
        ASSERT_NE(labels.layout().tag(500), nullptr);
        // The manager's own choice stands until the environment's value changes again.
        labels.setShowObjectLabels(false);
        for (int i = 0; i < 30; ++i)
            labels.step();
        EXPECT_EQ(labels.layout().tag(500), nullptr);
        env->setIntegerVariable(StringId(u"showObjectLabels"), 0);
        for (int i = 0; i < 30; ++i)
            labels.step();
        EXPECT_EQ(labels.layout().tag(500), nullptr);
        labels.stop();
    }
    objects->deleteMe();
    objects->unlockMe();
    henv->deleteMe();
}

// Unstacked, a tag settles at its avatar's screen height; frozen, it stays where it is.
TEST_F(LabelManager1Test, UnstackedTagsFollowTheScreenHeightAndFrozenOnesStay)
{
    tracker.place(7, 10.0, 0.5f, 0.4f);
    tracker.comes(7);
    directory.answer(u"Ann", 7);
    PixLabelManager* face = &labels;
    face->setStacked(false);
    // The tag moves over several steps, so it gets 40 to come within 0.0001 of its target.
    for (int i = 0; i < 40; ++i)
        labels.step();
    EXPECT_NEAR(labels.layout().tag(7)->y, 0.4f, 1e-4f);
    labels.setFrozen(true);
    // The avatar moves from 0.4 to 0.1, but the frozen tag must still read 0.4 after ten steps.
    tracker.place(7, 10.0, 0.5f, 0.1f);
    for (int i = 0; i < 10; ++i)
        labels.step();
    EXPECT_NEAR(labels.layout().tag(7)->y, 0.4f, 1e-4f);
    face->setStacked(true);
    labels.setFrozen(false);
    for (int i = 0; i < 40; ++i)
        labels.step();
    // Stacked again, the lone tag settles at 0.0, which is neither its frozen height nor the
    // avatar's 0.1.
    EXPECT_NEAR(labels.layout().tag(7)->y, 0.0f, 1e-4f);
}
