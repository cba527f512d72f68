// The labelled-object tracker: announcement orders, removal, and objects and users whose
// fault-isolation domain ends.
#include "Label/LabeledObjectTracker1.h"

#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& calls()
{
    static std::vector<std::string> c;
    return c;
}

class Object final : public PixLabeledObject
{
public:
    explicit Object(const char* name) : name(name) {}
    u32 labelPriority() override { return 0; }
    const WChar* labelText() override { return u""; }
    PiWobPresence* labelPresence() override { return nullptr; }
    const char* name;
};

class User final : public PixLabeledObjectTrackerUser
{
public:
    explicit User(const char* name) : name(name) {}
    // Names the object by its address only: an object whose domain ended is not read.
    void onLabeledObjectAdded(PixLabeledObject* object) override { record("+", object); }
    void onLabeledObjectRemoved(PixLabeledObject* object) override { record("-", object); }
    void record(const char* what, PixLabeledObject* object)
    {
        for (auto& [o, n] : names())
            if (o == object)
                calls().push_back(std::string(name) + what + n);
    }
    static std::vector<std::pair<PixLabeledObject*, std::string>>& names()
    {
        static std::vector<std::pair<PixLabeledObject*, std::string>> n;
        return n;
    }
    const char* name;
};

class LabeledObjectTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls().clear();
        User::names().clear();
        tracker = NewLabeledObjectTracker1();
    }
    void TearDown() override
    {
        tracker->deleteMe();
        tracker->unlockMe();
    }
    PixLabeledObject* named(PixLabeledObject* o, const char* n)
    {
        User::names().push_back({o, n});
        return o;
    }

    LabeledObjectTracker1* tracker = nullptr;
};

TEST_F(LabeledObjectTrackerTest, LateUserHearsEveryObjectNewestFirst)
{
    Object a("a"), b("b"), c("c");
    PixLabeledObjectTracker* t = tracker->labeledObjectTracker();
    t->addLabeledObject(named(&a, "a"));
    t->addLabeledObject(named(&b, "b"));
    t->addLabeledObject(named(&c, "c"));
    User u("u");
    t->addLabeledObjectTrackerUser(&u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"u+c", "u+b", "u+a"}));
}

TEST_F(LabeledObjectTrackerTest, ObjectIsAnnouncedToEveryUserNewestFirst)
{
    User u1("u1"), u2("u2");
    PixLabeledObjectTracker* t = tracker->labeledObjectTracker();
    t->addLabeledObjectTrackerUser(&u1);
    LabelTrackerNode* second = t->addLabeledObjectTrackerUser(&u2);
    Object a("a");
    LabelTrackerNode* node = t->addLabeledObject(named(&a, "a"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"u2+a", "u1+a"}));

    calls().clear();
    t->removeLabeledObject(node);
    EXPECT_EQ(calls(), (std::vector<std::string>{"u2-a", "u1-a"}));

    // A removed user hears nothing more.
    calls().clear();
    t->removeLabeledObjectTrackerUser(second);
    Object b("b");
    t->addLabeledObject(named(&b, "b"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"u1+b"}));
}

TEST_F(LabeledObjectTrackerTest, ObjectWhoseDomainEndsIsAnnouncedGone)
{
    User u("u");
    PixLabeledObjectTracker* t = tracker->labeledObjectTracker();
    t->addLabeledObjectTrackerUser(&u);
    ObjectInOwnDomain<Object> doomed("d");
    Object kept("k");
    t->addLabeledObject(named(doomed.object, "d"));
    t->addLabeledObject(named(&kept, "k"));
    calls().clear();
    doomed.end();
    EXPECT_EQ(calls(), (std::vector<std::string>{"u-d"}));

    // Only the kept object is announced to a later user.
    calls().clear();
    User late("late");
    t->addLabeledObjectTrackerUser(&late);
    EXPECT_EQ(calls(), (std::vector<std::string>{"late+k"}));
}

TEST_F(LabeledObjectTrackerTest, UserWhoseDomainEndsIsDroppedSilently)
{
    PixLabeledObjectTracker* t = tracker->labeledObjectTracker();
    ObjectInOwnDomain<User> doomed("d");
    User kept("k");
    t->addLabeledObjectTrackerUser(doomed.object);
    t->addLabeledObjectTrackerUser(&kept);
    doomed.end();
    EXPECT_TRUE(calls().empty());
    Object a("a");
    t->addLabeledObject(named(&a, "a"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"k+a"}));
}

TEST_F(LabeledObjectTrackerTest, StoppingDropsEverythingWithoutAnnouncements)
{
    PixLabeledObjectTracker* t = tracker->labeledObjectTracker();
    User u("u");
    Object a("a");
    t->addLabeledObjectTrackerUser(&u);
    t->addLabeledObject(named(&a, "a"));
    tracker->setRunMode(RunModeOperating);
    calls().clear();
    tracker->setRunMode(RunModeFrozen);
    EXPECT_TRUE(calls().empty());
    // Nothing is left: a new object reaches no user.
    Object b("b");
    t->addLabeledObject(named(&b, "b"));
    EXPECT_TRUE(calls().empty());
}

}  // namespace
