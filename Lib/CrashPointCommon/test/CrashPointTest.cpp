#include "CrashPointCommon/CrashPoint.h"
#include "CrashPointCommon/PixCrashPointManager.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Crash points are registered for good; tests make them as never-freed objects.
CrashPoint* MakeCrashPoint(const WChar* project, const WChar* point, const WChar* process = u"proc",
                           const WChar* result = u"res")
{
    return ZAMTA_NEW_LEAKY(CrashPoint)(project, point, process, result);
}

std::u16string Text(const StringId& id)
{
    return id.chars() ? std::u16string(id.chars()) : std::u16string(u"<null>");
}

PixCrashPointManager* Manager()
{
    PixCrashPointManager* m = GlobalCrashPointManager();
    EXPECT_NE(m, nullptr);
    return m;
}

// --- Names ------------------------------------------------------------------------------------

struct NameCase
{
    const char* label;
    const WChar* project;
    const WChar* point;
    std::u16string expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class CrashPointNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(CrashPointNameTest, JoinsProjectAndPoint)
{
    const NameCase& c = GetParam();
    const StringId name = CrashPointNameFromProjectAndPoint(c.project, c.point);
    EXPECT_EQ(Text(name), c.expected);
    // Equal text gives the same interned name.
    EXPECT_TRUE(name == GetStringId(c.expected.c_str()));
}

const std::u16string kLongProject(900, u'p');
const std::u16string kLongPoint(900, u'q');

INSTANTIATE_TEST_SUITE_P(
    Cases, CrashPointNameTest,
    ::testing::Values(NameCase{"Plain", u"a", u"b", u"a;;;b"},
                      NameCase{"ProjectFirst", u"b", u"a", u"b;;;a"},
                      NameCase{"Empty", u"", u"", u";;;"},
                      NameCase{"SeparatorInside", u"x;;;y", u"z", u"x;;;y;;;z"},
                      NameCase{"NullProject", nullptr, u"b", u"(null);;;b"},
                      NameCase{"NonAscii", u"\u00e9t\u00e9", u"\u4e2d", u"\u00e9t\u00e9;;;\u4e2d"},
                      NameCase{"LongerThanAFormatBuffer", kLongProject.c_str(), kLongPoint.c_str(),
                               kLongProject + u";;;" + kLongPoint}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(CrashPointName, LongNamesDifferingOnlyAtTheEndStayApart)
{
    const std::u16string project(1100, u'L');
    CrashPoint* first = MakeCrashPoint(project.c_str(), u"end1");
    CrashPoint* second = MakeCrashPoint(project.c_str(), u"end2");
    EXPECT_FALSE(first->crashPointName() == second->crashPointName());
    EXPECT_EQ(Manager()->findCrashPoint(project.c_str(), u"end1"), first);
    EXPECT_EQ(Manager()->findCrashPoint(project.c_str(), u"end2"), second);
}

// --- Registry behaviour -----------------------------------------------------------------------

struct RegistryCase
{
    const char* label;
    std::function<void()> check;
};

void PrintTo(const RegistryCase& c, std::ostream* os)
{
    *os << c.label;
}

class CrashPointRegistryTest : public ::testing::TestWithParam<RegistryCase>
{
};

TEST_P(CrashPointRegistryTest, Holds)
{
    GetParam().check();
}

void NewCrashPointIsNamedOffAndFound()
{
    PixCrashPointManager* m = Manager();
    const unsigned before = m->numCrashPoints();
    CrashPoint* cp = MakeCrashPoint(u"reg-a", u"reg-b", u"the process", u"the result");
    EXPECT_EQ(Text(cp->crashPointName()), u"reg-a;;;reg-b");
    EXPECT_FALSE(cp->crashPointOn());
    EXPECT_EQ(Text(cp->projectName()), u"reg-a");
    EXPECT_EQ(Text(cp->pointName()), u"reg-b");
    EXPECT_EQ(Text(cp->process()), u"the process");
    EXPECT_EQ(Text(cp->result()), u"the result");
    EXPECT_EQ(m->numCrashPoints(), before + 1);
    EXPECT_EQ(m->findCrashPoint(u"reg-a", u"reg-b"), cp);
    EXPECT_TRUE(m->hasProject(GetStringId(u"reg-a")));
    // The names are not interchangeable.
    EXPECT_EQ(m->findCrashPoint(u"reg-b", u"reg-a"), nullptr);
    EXPECT_EQ(m->findCrashPoint(u"reg-a", u"reg-c"), nullptr);
}

void SameProjectGivesTwoRecordsOneProject()
{
    PixCrashPointManager* m = Manager();
    const unsigned points = m->numCrashPoints();
    const unsigned projects = m->numProjects();
    CrashPoint* one = MakeCrashPoint(u"twin-project", u"one");
    CrashPoint* two = MakeCrashPoint(u"twin-project", u"two");
    EXPECT_EQ(m->numCrashPoints(), points + 2);
    EXPECT_EQ(m->numProjects(), projects + 1);
    EXPECT_TRUE(m->hasProject(GetStringId(u"twin-project")));
    EXPECT_EQ(m->findCrashPoint(u"twin-project", u"one"), one);
    EXPECT_EQ(m->findCrashPoint(u"twin-project", u"two"), two);

    // Every record and the project appear once each when listed by index.
    int seenOne = 0, seenTwo = 0, seenProject = 0;
    for (unsigned i = 0; i < m->numCrashPoints(); ++i) {
        seenOne += m->nthCrashPoint(i) == one;
        seenTwo += m->nthCrashPoint(i) == two;
    }
    for (unsigned i = 0; i < m->numProjects(); ++i)
        seenProject += m->nthProject(i) == GetStringId(u"twin-project");
    EXPECT_EQ(seenOne, 1);
    EXPECT_EQ(seenTwo, 1);
    EXPECT_EQ(seenProject, 1);
}

void EqualNamesAreBothListed()
{
    PixCrashPointManager* m = Manager();
    const unsigned points = m->numCrashPoints();
    CrashPoint* first = MakeCrashPoint(u"dup-project", u"dup-point");
    CrashPoint* second = MakeCrashPoint(u"dup-project", u"dup-point");
    EXPECT_EQ(m->numCrashPoints(), points + 2);
    CrashPoint* found = m->findCrashPoint(u"dup-project", u"dup-point");
    EXPECT_TRUE(found == first || found == second);
}

void IndexAtCountGivesNull()
{
    PixCrashPointManager* m = Manager();
    MakeCrashPoint(u"index-project", u"index-point");
    const unsigned points = m->numCrashPoints();
    const unsigned projects = m->numProjects();
    ASSERT_GT(points, 0u);
    ASSERT_GT(projects, 0u);
    EXPECT_NE(m->nthCrashPoint(points - 1), nullptr);
    EXPECT_FALSE(m->nthProject(projects - 1).isNull());
    EXPECT_EQ(m->nthCrashPoint(points), nullptr);
    EXPECT_TRUE(m->nthProject(projects).isNull());
    EXPECT_EQ(m->nthCrashPoint(~0u), nullptr);
    EXPECT_TRUE(m->nthProject(~0u).isNull());
}

void SetOnChangesOnlyThatCrashPoint()
{
    CrashPoint* target = MakeCrashPoint(u"flag-project", u"target");
    CrashPoint* other = MakeCrashPoint(u"flag-project", u"other");
    target->setCrashPointOn(true);
    EXPECT_TRUE(target->crashPointOn());
    EXPECT_FALSE(other->crashPointOn());
    // The registry hands out the same object, so readers at the point see the flag.
    EXPECT_TRUE(Manager()->findCrashPoint(u"flag-project", u"target")->crashPointOn());
    PixCrashPointManager* m = Manager();
    for (unsigned i = 0; i < m->numCrashPoints(); ++i) {
        CrashPoint* cp = m->nthCrashPoint(i);
        if (cp != target && cp->projectName() == GetStringId(u"flag-project")) {
            EXPECT_FALSE(cp->crashPointOn());
        }
    }
    target->setCrashPointOn(false);
    EXPECT_FALSE(target->crashPointOn());
}

void UnknownProjectIsNotHeld()
{
    PixCrashPointManager* m = Manager();
    EXPECT_FALSE(m->hasProject(GetStringId(u"never-registered-project")));
    EXPECT_FALSE(m->hasProject(StringId()));
    EXPECT_EQ(m->findCrashPoint(u"never-registered-project", u"x"), nullptr);
}

void ManagerIsOneObject()
{
    EXPECT_EQ(GlobalCrashPointManager(), GlobalCrashPointManager());
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashPointRegistryTest,
                         ::testing::Values(RegistryCase{"NewCrashPointIsNamedOffAndFound", NewCrashPointIsNamedOffAndFound},
                                           RegistryCase{"SameProjectGivesTwoRecordsOneProject",
                                                        SameProjectGivesTwoRecordsOneProject},
                                           RegistryCase{"EqualNamesAreBothListed", EqualNamesAreBothListed},
                                           RegistryCase{"IndexAtCountGivesNull", IndexAtCountGivesNull},
                                           RegistryCase{"SetOnChangesOnlyThatCrashPoint", SetOnChangesOnlyThatCrashPoint},
                                           RegistryCase{"UnknownProjectIsNotHeld", UnknownProjectIsNotHeld},
                                           RegistryCase{"ManagerIsOneObject", ManagerIsOneObject}),
                         [](const ::testing::TestParamInfo<RegistryCase>& info) {
                             return std::string(info.param.label);
                         });

// A crash point made by a static initialiser is registered before main runs.
CrashPoint gStaticCrashPoint(u"static-project", u"static-point", u"p", u"r");

TEST(CrashPointStatic, RegisteredBeforeMain)
{
    EXPECT_EQ(Manager()->findCrashPoint(u"static-project", u"static-point"), &gStaticCrashPoint);
    EXPECT_TRUE(Manager()->hasProject(GetStringId(u"static-project")));
}

} // namespace
