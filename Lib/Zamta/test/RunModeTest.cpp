/*
 * Drives RunModeMixIn through mode changes and reference drops, and compares the hooks it calls
 * with an expected list. The test objects append a word to a journal in each hook and in the
 * destructor, so order and omissions both show. The journal belongs to the test and is declared
 * before the object, because it is read after the object has destroyed itself. Objects come from
 * new and end when their last reference goes, usually through deleteMe(), so a test must not touch
 * one after that.
 */
#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Records its hook calls in a journal that outlives it.
class Recorder : public RunModeMixIn
{
public:
    // The journal is borrowed and must outlive the object, since the destructor still writes to
    // it.
    explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {}
    ~Recorder() override { journal_->push_back("destroyed"); }
    void startOperating() override
    {
        journal_->push_back("start");
        // A second mode change while the first is still running its hook; here it must not call
        // the hook again.
        if (setModeInsideStart)
            setRunMode(RunModeOperating);
        // Read after the optional nested call, so the test sees the mode that call left behind.
        if (modeInsideStart)
            *modeInsideStart = runMode();
    }
    void stopOperating() override { journal_->push_back("stop"); }
    void clearConfiguredState() override { journal_->push_back("clear"); }
    void releaseResources() override { journal_->push_back("release"); }
    void setUpResources() override { journal_->push_back("setUp"); }

    using RunModeMixIn::refCount;
    bool setModeInsideStart = false;
    RunMode* modeInsideStart = nullptr;

private:
    std::vector<std::string>* journal_;
};

struct Transition
{
    // The mode the object is brought to before the step under test.
    RunMode from;
    RunMode to;
    // Hooks expected from this one step, in call order; empty means that none may run.
    std::vector<std::string> hooks;
    RunMode after;
};

TEST(RunModeMixIn, NewObjectIsFrozenWithOneReference)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    EXPECT_EQ(RunModeFrozen, r->runMode());
    EXPECT_EQ(1, r->refCount());
    // Installed just before the final release, so the one line counted below comes from destroying
    // the object.
    TestLogCapture log;
    r->deleteMe();
    // Without ever operating there is no "stop": the object clears, releases and is then
    // destroyed.
    EXPECT_EQ((std::vector<std::string>{"clear", "release", "destroyed"}), journal);
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("Zamta 3 RunModeMixIn::unlockMe() - object being destroyed without going operating\n",
              log.narrowLines(true)[0]);
}

TEST(RunModeMixIn, TransitionTable)
{
    // Null and Reboot are requests and not resting modes: both leave the object Frozen. Null runs
    // stop even on a Frozen object, while Reboot runs stop only when it was Operating and then
    // adds clear.
    const Transition table[] = {
        {RunModeFrozen, RunModeOperating, {"start"}, RunModeOperating},
        {RunModeOperating, RunModeOperating, {}, RunModeOperating},
        {RunModeFrozen, RunModeFrozen, {}, RunModeFrozen},
        {RunModeFrozen, RunModeNull, {"stop"}, RunModeFrozen},
        {RunModeOperating, RunModeNull, {"stop"}, RunModeFrozen},
        {RunModeOperating, RunModeFrozen, {"stop"}, RunModeFrozen},
        {RunModeOperating, RunModeReboot, {"stop", "clear"}, RunModeFrozen},
        {RunModeFrozen, RunModeReboot, {"clear"}, RunModeFrozen},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE(testing::Message() << "from " << t.from << " to " << t.to);
        std::vector<std::string> journal;
        Recorder* r = new Recorder(&journal);
        // A new object is already Frozen, so only rows that begin in Operating need this step.
        if (t.from == RunModeOperating)
            r->setRunMode(RunModeOperating);
        ASSERT_EQ(t.from, r->runMode());
        // Drops the "start" left by the preparation, so the journal holds just the hooks of the
        // tested change.
        journal.clear();
        r->setRunMode(t.to);
        EXPECT_EQ(t.hooks, journal);
        EXPECT_EQ(t.after, r->runMode());
        EXPECT_EQ(1, r->refCount());
        // Rows that end in Operating are stopped here; for the others this is Frozen to Frozen and
        // runs nothing.
        r->setRunMode(RunModeFrozen);
        r->deleteMe();
    }
}

TEST(RunModeMixIn, ReleaseOfOperatingObjectStopsClearsAndReleasesInOrder)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    r->setRunMode(RunModeOperating);
    journal.clear();
    TestLogCapture log;
    r->deleteMe();
    EXPECT_EQ((std::vector<std::string>{"stop", "clear", "release", "destroyed"}), journal);
    // The "without going operating" line must not appear, because this object did operate.
    EXPECT_TRUE(log.lines.empty());
}

TEST(RunModeMixIn, ReferencesKeepDeletedObjectAlive)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    r->lockMe();
    r->lockMe();
    // One reference from creation plus two locks.
    EXPECT_EQ(3, r->refCount());
    // Goes from 3 to 2; false because deleteMe() has not been called yet.
    EXPECT_FALSE(r->unlockMe());  // alive, not deleted
    r->deleteMe();                // creator's reference goes; one holder remains
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(1, r->refCount());
    EXPECT_TRUE(r->unlockMe());  // last reference: destroyed
    EXPECT_EQ((std::vector<std::string>{"clear", "release", "destroyed"}), journal);
}

TEST(RunModeMixIn, UnlockOfDeletedLiveObjectReportsDeleted)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    r->lockMe();
    r->lockMe();
    r->deleteMe();
    // Goes from 2 to 1. The same call returned false for an undeleted object, so true means
    // deleted, not necessarily destroyed.
    EXPECT_TRUE(r->unlockMe());  // still alive, but marked deleted
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(r->unlockMe());
    EXPECT_EQ("destroyed", journal.back());
}

// The owner drops its reference while a hook runs: the object lives until setRunMode ends.
class DropsOwnerInStop : public Recorder
{
public:
    using Recorder::Recorder;
    void stopOperating() override
    {
        Recorder::stopOperating();
        // Drops the creator's reference, the only one besides the one setRunMode holds during the
        // hooks.
        unlockMe();
    }
};

TEST(RunModeMixIn, SetRunModeHoldsAReferenceWhileHooksRun)
{
    std::vector<std::string> journal;
    DropsOwnerInStop* r = new DropsOwnerInStop(&journal);
    // Null calls stop even from Frozen, which triggers the drop. The object is gone when this
    // returns, so r is not used again.
    r->setRunMode(RunModeNull);
    EXPECT_EQ((std::vector<std::string>{"stop", "clear", "release", "destroyed"}), journal);
}

TEST(RunModeMixIn, SetRunModeFromInsideStartOperatingOnlySetsMode)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    RunMode inside = RunModeNull;
    r->setModeInsideStart = true;
    r->modeInsideStart = &inside;
    r->setRunMode(RunModeOperating);
    EXPECT_EQ(RunModeOperating, inside);
    // A single "start" shows that the nested call did not run the hook a second time.
    EXPECT_EQ((std::vector<std::string>{"start"}), journal);
    r->setRunMode(RunModeFrozen);
    r->deleteMe();
}

class NestsInStop : public Recorder
{
public:
    using Recorder::Recorder;
    // Unlike a nested call from startOperating, one made from this hook ends the process.
    void stopOperating() override { setRunMode(RunModeOperating); }
};

TEST(RunModeMixInDeathTest, NestedSetRunModeIsFatal)
{
    // The block runs in a child process, and the text is matched against what that child writes to
    // stderr.
    EXPECT_DEATH(
        {
            std::vector<std::string> journal;
            NestsInStop* r = new NestsInStop(&journal);
            r->setRunMode(RunModeNull);
        },
        "nested run mode change");
}

TEST(RunModeMixIn, CopyCopiesModeCountAndFlags)
{
    std::vector<std::string> journal;
    Recorder* r = new Recorder(&journal);
    r->setRunMode(RunModeOperating);
    r->lockMe();
    // The copy lives on the stack and ends with the scope, so its copied count of 2 is never
    // counted down.
    Recorder copy(*r);
    EXPECT_EQ(RunModeOperating, copy.runMode());
    EXPECT_EQ(2, copy.refCount());
    // Takes r back to 1, so that deleteMe() below drops the last reference.
    r->unlockMe();
    r->setRunMode(RunModeFrozen);
    r->deleteMe();
}

}  // namespace
