// The rules file: rule set names by Id, served from an in-memory resource file system.
#include "GunGameLogic/GunGameRules.h"
#include "GunGameLogic/GunRulesHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads the file as raw bytes, so the non-ASCII names reach the parser unchanged. A file that
// cannot be opened gives an empty string and no error here.
std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GunRulesFile : public ::testing::Test
{
protected:
    GunRulesFile()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        // The environment refers to fs by address, so the destructor deletes the environment while
        // fs still exists.
        henv->environment()->setVariable(FileSystemResourcesEnvName, &fs);
    }
    ~GunRulesFile() override
    {
        henv->deleteMe();
        // Checked after each test of this fixture, so a helper that left its file open after a
        // failed parse would be noticed too.
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // ruleName returns null for an id without a name, and a string must not be built from null.
    // The marker also keeps a missing name apart from an empty one.
    std::u16string name(GunRulesHelper& h, u32 i)
    {
        const char16_t* n = h.ruleName(i);
        return n ? n : u"<null>";
    }
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
};

TEST_F(GunRulesFile, NamesByIdLaterSetsReplaceEarlierOnes)
{
    fs.putFile(GunRulesHelper::FileName, Fixture("gunrules.xml"));
    TestLogCapture log;
    GunRulesHelper h;
    EXPECT_FALSE(h.loaded());
    EXPECT_EQ(h.titleName(1), u"Custom Rules");  // not loaded yet
    h.start(henv->environment());
    EXPECT_TRUE(h.loaded());
    // One start reads the file exactly once.
    EXPECT_EQ(fs.reads(), std::vector<std::u16string>{GunRulesHelper::FileName});
    EXPECT_EQ(name(h, 0), u"Custom Rules");
    EXPECT_EQ(name(h, 1), u"Team Rings");
    EXPECT_EQ(std::u16string(h.ruleDescription(1)), u"Two teams fight over the rings");
    EXPECT_EQ(name(h, 2), u"Free For All \u2014 \u00dcberall");
    EXPECT_EQ(name(h, 3), u"<null>");
    EXPECT_EQ(name(h, 4), u"<null>");
    EXPECT_EQ(name(h, 101), u"<null>");
    EXPECT_EQ(h.titleName(0), u"Custom Rules");
    // An id within 0..100 that has no rule set gives an empty title, while 200, outside the range,
    // falls back to Custom Rules and is logged.
    EXPECT_EQ(h.titleName(3), u"");
    EXPECT_EQ(h.titleName(200), u"Custom Rules");
    EXPECT_TRUE(log.contains(u"rule set Id 101 outside 0..100 ignored"));
    EXPECT_TRUE(log.contains(u"rule set Id -1 outside 0..100 ignored"));
    EXPECT_TRUE(log.contains(u"ruleIndex 200 outside 0..100 ignored"));

    GunKitConfig c;
    c.ruleIndex = 1;
    EXPECT_EQ(GunMatchRulesText(c, h.titleName(c.ruleIndex).c_str(), false).title, u"Team Rings\n15 Minute Match");
}

// A missing file counts as loaded with no rule sets, so title 1 is empty. A file that does not
// parse leaves the helper not loaded, so title 1 is Custom Rules, as before start.
TEST_F(GunRulesFile, MissingAndBrokenFiles)
{
    {
        // The inner scope ends this capture before the next begins, so each message is looked for
        // only among those of its own helper.
        TestLogCapture log;
        GunRulesHelper missing;
        missing.start(henv->environment());
        EXPECT_TRUE(missing.loaded());
        EXPECT_EQ(name(missing, 1), u"<null>");
        EXPECT_EQ(missing.titleName(1), u"");
        EXPECT_EQ(missing.titleName(0), u"Custom Rules");
        EXPECT_TRUE(log.contains(u"GunWeaponClassHelper: read error on config file /resources/gamekit/gunkit/gunrules.xml"));
    }
    fs.putFile(GunRulesHelper::FileName, "<Games><Game><Id>1</Id><Name>Cut");
    TestLogCapture log;
    GunRulesHelper broken;
    broken.start(henv->environment());
    EXPECT_FALSE(broken.loaded());
    EXPECT_EQ(broken.titleName(1), u"Custom Rules");
    EXPECT_TRUE(log.contains(u"GunRulesHelper: could not parse config file /resources/gamekit/gunkit/gunrules.xml"));
}

}  // namespace
