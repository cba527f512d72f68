/*
 * Checks the page builder by comparing the markup it prints. The fixture writes a small style
 * sheet and script below a temporary root, makes one builder per test and turns its wide output
 * into narrow text. The root is set before the fixture's first builder, because the shared texts
 * are read once per process. A separate test swaps the root for a prepared tree and checks which
 * resource names are read.
 */
#include "Html/PoDobCluster.h"
#include "Html/PoxHtmlPageBuilder.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "PathRuleTree.h"
#include "VirtualClock.h"
#include "Os/OsThread.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Text(PoTbufChain* chain)
{
    std::string bytes(chain != nullptr ? chain->chainLength() : 0, '\0');
    if (chain != nullptr) {
        chain->copyChainData(0, bytes.data(), chain->chainLength());
        // getTbufChain hands the chain over, so it is deleted here once its bytes are copied.
        chain->deleteMe(TBUF_HERE);
    }
    std::string text;
    // A UTF-16 unit takes two bytes, and on a little-endian machine the one at the even offset is
    // the ASCII character. Text outside ASCII would not survive this, and an odd last byte is
    // ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char>(bytes[i]);
    return text;
}

class HtmlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A root of this process's own: the suite's tests run as processes of their own at once, and
        // rewriting one shared file let a page read it empty.
        root = std::filesystem::temp_directory_path().string() + "/zamta-html-test-" +
               std::to_string(OsCurrentProcessId());
        std::filesystem::create_directories(root + "/resources");
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement, before a builder reads it.
        std::ofstream(root + "/resources/cluman.css") << "a{color:red}";
        std::ofstream(root + "/resources/helpers.js") << "function invoke(){}";
        SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str());
    }
    static void TearDownTestSuite()
    {
        // With an error code the removal does not throw, so a leftover directory cannot fail the
        // suite.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static inline std::string root;
    void SetUp() override
    {
        builder = NewHtmlPageBuilder(__FILE__, __LINE__);
        // The mode is fixed so that results do not depend on how the test was built; in a Final
        // build the dangerous commands would be held back.
        builder->setBuildMode(BuildMode::Debug);
    }
    void TearDown() override { builder->deleteMe(); }
    std::string take() { return Text(builder->getTbufChain()); }

    PoxHtmlPageBuilder* builder = nullptr;
};

// The three rows also show that a dangerous command passes its description to the script, while
// the others pass an empty text, and that an empty command shows the prefix as link text.
TEST_F(HtmlTest, CommandRowsOpenOneTableClosedBeforeTheBodyEnds)
{
    builder->addCommandRow(HtmlCommandSafe, u"Lists things", u"svc", u"list");
    builder->addCommandRow(HtmlCommandDangerous, u"Drops all", u"svc", u"drop");
    builder->addCommandRow(HtmlCommandSafe, u"The service", u"svc", u"");
    builder->endPage();
    EXPECT_EQ(take(),
              "<table width='100%' border=0>\n"
              "<tr><td width=100><a CLASS=safe href=\"/svc/list\" onclick=\"return parent.invoke(this,'','top')\">"
              "<b>list</b></A></td>\n<td>Lists things</td></tr>\n"
              "<tr><td width=100><a CLASS=dangerous href=\"/svc/drop\" onclick=\"return "
              "parent.invoke(this,'Drops all','top')\"><b>drop</b></A></td>\n<td>Drops all</td></tr>\n"
              "<tr><td width=100><a CLASS=safe href=\"/svc/\" onclick=\"return parent.invoke(this,'','top')\">"
              "<b>svc</b></A></td>\n<td>The service</td></tr>\n"
              "</table>\n</body></html>\n");
}

TEST_F(HtmlTest, LinksAndBracketedLinks)
{
    // The null prefix adds no path part, so the address is /restart, without a doubled slash.
    builder->addCommandLink(HtmlCommandStateChanging, u"Restart", nullptr, u"restart");
    builder->addBracketedCommandLink(HtmlCommandSafe, u"Log", u"x", u"log");
    EXPECT_EQ(take(), "<a CLASS=stateChanging href=\"/restart\" onclick=\"return parent.invoke(this,'Restart','top')\">"
                      "<b>Restart</b></A>\n"
                      "[<a CLASS=safe href=\"/x/log\" onclick=\"return parent.invoke(this,'','top')\"><b>Log</b></A>] \n");
}

TEST_F(HtmlTest, FinalBuildOffersNoDangerousCommands)
{
    builder->setBuildMode(BuildMode::Final);
    // Held-back rows return before the table is opened. The expected text therefore starts with
    // two bare rows, has nothing for the bracketed link, and opens the table only for the last
    // row. Without endPage no closing tag follows.
    builder->addCommandRow(HtmlCommandDangerous, u"Drops all", u"svc", u"drop");
    builder->addCommandLink(HtmlCommandDangerous, u"Wipe", u"svc", u"wipe");
    builder->addBracketedCommandLink(HtmlCommandDangerous, u"Kill", u"svc", u"kill");
    builder->addCommandRow(HtmlCommandSafe, u"Lists", nullptr, u"list");
    EXPECT_EQ(take(), "<tr><td>drop (disabled)</td><td>Drops all</td></tr>\n"
                      "<tr><td>wipe (disabled)</td><td>Wipe</td></tr>\n"
                      "<table width='100%' border=0>\n"
                      "<tr><td width=100><a CLASS=safe href=\"/list\" onclick=\"return parent.invoke(this,'','top')\">"
                      "<b>list</b></A></td>\n<td>Lists</td></tr>\n");
}

TEST_F(HtmlTest, TextsAreEscapedForHtmlAndScriptStrings)
{
    builder->addCommandRow(HtmlCommandDangerous, u"it's <b>\"x\"</b> & more", u"s<", u"c\"");
    const std::string page = take();
    // Address and visible cell use entities, while the script argument below uses hex escapes,
    // such as \x3c for the less-than sign.
    EXPECT_NE(page.find("href=\"/s&lt;/c&quot;\""), std::string::npos) << page;
    EXPECT_NE(page.find("parent.invoke(this,'it\\x27s \\x3cb\\x3e\\x22x\\x22\\x3c/b\\x3e \\x26 more','top')"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>it&#39;s &lt;b&gt;&quot;x&quot;&lt;/b&gt; &amp; more</td>"), std::string::npos) << page;
}

class Cluster final : public PoDobCluster
{
public:
    const WChar* clusterDomain() override { return u"test.zamta"; }
    const WChar* clusterColor() override { return color; }
    // Left empty, so setEnvironment falls back to white, which the expected head shows.
    const WChar* color = u"";
};

TEST_F(HtmlTest, PageFrameWithClusterModeVersionAndTime)
{
    Cluster cluster;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    SetDobCluster(env->environment(), &cluster);
    builder->setEnvironment(env->environment());
    builder->setBuildMode(BuildMode::Release);
    setenv("TZ", "UTC", 1);
    // 365 days of 86400 seconds are 31536000 seconds after the start of 1970, which is midnight on
    // the first of January 1971. The page prints local time, hence the zone set above.
    VirtualClock clock(86400.0 * 365);
    builder->setTimeClock(&clock);
    builder->beginPage(u"Host <1>");
    builder->endPage();
    const std::string page = take();
    // The comparison stops after the mode line, because the version line behind it changes with
    // the build.
    const std::string head = "<html>\n<style type=\"text/css\">\na{color:red}\n</style>\n"
                             "<script type=\"text/javascript\">\nfunction invoke(){}\n</script>\n"
                             "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">\n\n<body bgcolor=adfb97>\n"
                             "<table width='100%' border=2><tr><td bgcolor='white'>\n"
                             "<big><big>Zamta System Cockpit</big></big>\n"
                             "<br><font color=gray>Domain:</font> <font color=green><b>test.zamta</b></font>\n"
                             "<br><font color=gray>Mode:</font> <font color=green><b>Release</b></font>\n";
    EXPECT_EQ(page.substr(0, head.size()), head);
    EXPECT_NE(page.find("<br><font color=gray>Time:</font> <font color=green><b>Fri Jan 01 00:00:00 UTC 1971</b>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h2>Host &lt;1&gt; services</h2>"), std::string::npos);
    // Fifteen characters are the two closing tags of seven each and the line end.
    EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n");
    env->deleteMe();
}

// Resource files are read below the root only: the one rule for names below a root.
TEST(HtmlResources, ResourceFilesAreReadBelowTheRootOnly)
{
    PathRuleTree tree;
    // A copy, because the root is replaced on the next line and has to be put back for later tests
    // in the process.
    const std::u16string before = ZamtaRootPath();
    SetZamtaRootPath(tree.rootWide().c_str());
    PoxHtmlPageBuilder* builder = NewHtmlPageBuilder(__FILE__, __LINE__);
    // loadResourceFile looks up the root at each call, so the new root counts here even when the
    // shared texts were already loaded from another one.
    for (const PathRuleTree::Name& name : tree.refused(false))
        EXPECT_EQ(builder->loadResourceFile(PathRuleTree::Narrow(name.name).c_str()), "") << name.what;
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken())
        EXPECT_EQ(builder->loadResourceFile(PathRuleTree::Narrow(taken.name).c_str()), taken.bytes);
    builder->deleteMe();
    SetZamtaRootPath(before.c_str());
    EXPECT_TRUE(tree.outsideUntouched());
}

}  // namespace
