/*
 * Tests a tracker that keeps chosen environment variables in PerfKnob.xml. Entering
 * RunModeOperating loads the file; later changes to tracked variables are saved through an event
 * queue after a delay, or at once when there is no queue or the tracker stops. Time comes from a
 * virtual clock, so a test moves it with sleep() and then calls runDueEvents() to let a due save
 * happen. Each test deletes its trackers itself, while the stores they use are still alive.
 */
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "EventApi/PoEventScheduler.h"
#include "TimeApi/PoVirtTimeClock.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class EnvSubsetTrackerTest : public EnvStoreTest
{
protected:
    EnvSubsetTrackerTest()
    {
        scheduler_->setTimeClock(&clock_);
    }
    // The fixture's TearDown() has run by now, so the stores are released before the scheduler.
    ~EnvSubsetTrackerTest() override { scheduler_->deleteMe(); }

    // The tracker is returned not yet running, so a test can still change its settings or add
    // variables. The caller must call deleteMe() on it.
    PoxEnvSubsetTracker* newTracker(PixEnvironment* env)
    {
        PoxEnvSubsetTracker* tracker = NewEnvSubsetTracker();
        tracker->setEnvironment(env);
        tracker->setFileName(u"PerfKnob.xml");
        tracker->setEventQueue(scheduler_->eventQueue());
        return tracker;
    }
    static std::string FileText()
    {
        // A file that cannot be opened gives an empty string, not a failure.
        std::ifstream in("PerfKnob.xml", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Must outlive the scheduler that uses it: deleteMe() runs in the destructor's body, before
    // members are destroyed.
    PoVirtTimeClock clock_;
    PoEventScheduler* scheduler_ = NewEventScheduler();
};

TEST_F(EnvSubsetTrackerTest, SavesChangesTogetherAndLoadsThemBack)
{
    EnvLog log;
    PixEnvironment* env = newStore()->environment();
    const StringId speed = Id(u"Speed"), count = Id(u"Count"), title = Id(u"Title"), ptr = Id(u"Ptr"),
                   missing = Id(u"Missing");
    int x = 0;
    env->setDoubleVariable(speed, 1.0);
    env->setIntegerVariable(count, 7);
    env->setStringVariable(title, Id(u"hi"));
    env->setVariable(ptr, &x);

    PoxEnvSubsetTracker* tracker = newTracker(env);
    double speedCopy = 0;
    void* ptrCopy = nullptr;
    tracker->trackedSet()->trackInteger(speed, nullptr);
    tracker->trackedSet()->trackDouble(speed, &speedCopy);  // tracked twice: one record, new kind
    tracker->trackedSet()->trackInteger(count, nullptr);
    tracker->trackedSet()->trackString(title, nullptr);
    tracker->trackedSet()->trackVariable(ptr, &ptrCopy);
    tracker->trackedSet()->trackDouble(missing, nullptr);
    tracker->setRunMode(RunModeOperating);
    EXPECT_TRUE(log.has(u"tag=8e59dda3 ATTN OPS: Warning: cannot open 'PerfKnob.xml' for reading\n", 2));
    // The copies are filled on starting, from values the variables already had, without waiting
    // for a change.
    EXPECT_EQ(1.0, speedCopy);
    EXPECT_EQ(&x, ptrCopy);

    // Ten changes within ten seconds of the first make one save, ten seconds after it.
    for (int i = 1; i <= 10; ++i) {
        // The changes fall at 0, 0.9 and so on up to 8.1 seconds, and the loop ends at 9.0, so one
        // more second reaches the save. The last value is 1.0 + 10 * 0.25 = 3.5.
        env->setDoubleVariable(speed, 1.0 + i * 0.25, true);
        clock_.sleep(0.9);
        scheduler_->runDueEvents();
    }
    // The copy follows each change immediately; only the file waits.
    EXPECT_EQ(3.5, speedCopy);
    EXPECT_FALSE(std::filesystem::exists("PerfKnob.xml"));
    clock_.sleep(1.0);
    scheduler_->runDueEvents();
    ASSERT_TRUE(std::filesystem::exists("PerfKnob.xml"));
    EXPECT_TRUE(scheduler_->eventQueue()->isEmpty());
    const std::string saved = FileText();
    // Entries in list order (the most recently tracked first), values in their printed forms.
    const size_t s = saved.find("<N>Title<"), i = saved.find("<N>Count<"), d = saved.find("<N>Speed<");
    // npos is the largest size_t, so once Speed is known to be found, the two comparisons below
    // also prove that Title and Count were.
    ASSERT_NE(std::string::npos, d);
    EXPECT_LT(s, i);
    EXPECT_LT(i, d);
    EXPECT_NE(std::string::npos, saved.find("<V>3.50000000000000<", d));
    EXPECT_NE(std::string::npos, saved.find("<V>7<", i));
    EXPECT_EQ(std::string::npos, saved.find("Ptr"));
    EXPECT_EQ(std::string::npos, saved.find("Missing"));
    // A change followed by a stop saves at once.
    env->setIntegerVariable(count, 8, true);
    // No time passes here: stopping writes the pending change and takes the waiting event off the
    // queue.
    tracker->setRunMode(RunModeFrozen);
    EXPECT_NE(saved, FileText());
    EXPECT_TRUE(scheduler_->eventQueue()->isEmpty());
    tracker->deleteMe();

    // Loading: a variable that already holds a string refuses the double and keeps its value.
    PixEnvironment* other = newStore()->environment();
    other->setStringVariable(speed, Id(u"fast"));
    PoxEnvSubsetTracker* loader = newTracker(other);
    loader->setRunMode(RunModeOperating);
    EXPECT_EQ(std::u16string(u"fast"), Text(other->stringVariable(speed)));
    EXPECT_EQ(8u, other->integerVariable(count, 0));
    EXPECT_EQ(std::u16string(u"hi"), Text(other->stringVariable(title)));
    EXPECT_EQ(EnvVarUnset, other->variablePresence(ptr));
    EXPECT_EQ(EnvVarUnset, other->variablePresence(missing));
    loader->deleteMe();

    // A store without a conflicting string takes 3.5, which shows that the refusal above left the
    // file's entry intact.
    PixEnvironment* third = newStore()->environment();
    PoxEnvSubsetTracker* again = newTracker(third);
    again->setRunMode(RunModeOperating);
    EXPECT_EQ(3.5, third->doubleVariable(speed, 0.0));
    again->deleteMe();
}

TEST_F(EnvSubsetTrackerTest, UnknownTagsAreLoggedAndSkipped)
{
    {
        // The inner scope closes the stream, so the content is on disk before the tracker reads
        // it.
        std::ofstream out("PerfKnob.xml", std::ios::binary);
        out << "<Environment><I><N>A</N><V>5</V></I><D><N>B</N><V>2.5</V></D><S><N>C</N></S>"
               "<X><N>Z</N><V>1</V></X><I><V>9</V></I><I><N>E</N></I><S><N>F</N><V>\xc3\xa9t\xc3\xa9</V></S>"
               "</Environment>";
    }
    EnvLog log;
    PixEnvironment* env = newStore()->environment();
    PoxEnvSubsetTracker* tracker = newTracker(env);
    tracker->setRunMode(RunModeOperating);
    // The index counts from 0 over all entries, so X, the fourth, is 3.
    EXPECT_TRUE(log.has(u"Unknown XML tag 'X' in file 'PerfKnob.xml' at root index 3\n", 4));
    EXPECT_EQ(5u, env->integerVariable(Id(u"A"), 0));
    EXPECT_EQ(2.5, env->doubleVariable(Id(u"B"), 0.0));
    // A string entry without a value still sets an empty string, whereas the integer E without one
    // stays unset.
    EXPECT_EQ(EnvVarString, env->variablePresence(Id(u"C")));
    EXPECT_EQ(std::u16string(), Text(env->stringVariable(Id(u"C"))));
    EXPECT_EQ(EnvVarUnset, env->variablePresence(Id(u"Z")));
    EXPECT_EQ(EnvVarUnset, env->variablePresence(Id(u"E")));
    // The bytes c3 a9 are UTF-8 for one character and must arrive as such.
    EXPECT_EQ(std::u16string(u"\u00e9t\u00e9"), Text(env->stringVariable(Id(u"F"))));
    tracker->deleteMe();
}

TEST_F(EnvSubsetTrackerTest, UnwritableFileIsReportedAndRetried)
{
    EnvLog log;
    std::filesystem::create_directory("PerfKnob.xml");  // a folder cannot be written as a file
    PixEnvironment* env = newStore()->environment();
    PoxEnvSubsetTracker* tracker = newTracker(env);
    tracker->setEventQueue(nullptr);  // without a queue every change saves at once
    tracker->trackedSet()->trackInteger(Id(u"N"), nullptr);
    tracker->setRunMode(RunModeOperating);
    env->setIntegerVariable(Id(u"N"), 1);
    EXPECT_TRUE(log.has(u"tag=64125d82 ATTN OPS: Warning: cannot open 'PerfKnob.xml' for writing!\n", 2));
    std::filesystem::remove("PerfKnob.xml");
    // The failed save is made good by the next change, now that the folder is gone.
    env->setIntegerVariable(Id(u"N"), 2);
    EXPECT_TRUE(std::filesystem::is_regular_file("PerfKnob.xml"));
    tracker->deleteMe();
}

} // namespace
