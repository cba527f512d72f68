// The logging page over a small log service double (exact page texts, assignments, errors) and
// over the process's log service (the saved file).
#include "LogMgmtService/LogMgmtService.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using Text = std::u16string;

// A facility that is just a name and its levels, all 0 at first. Tests write and read the levels
// directly, past the page, to set the start state and check the outcome. The priority is used as
// an index unchecked, so it must lie in 0..12.
class FakeFacility final : public PixLogFacility
{
public:
    explicit FakeFacility(Text n) : name_(std::move(n)) {}
    const WChar* name() override { return name_.c_str(); }
    int level(int p) override { return levels[p]; }
    void setLevel(int p, int l) override { levels[p] = l; }
    int levels[LogPriorityCount] = {};

private:
    Text name_;
};

// Only the name and the position in the service's list matter to the page, so write() drops its
// line.
class FakeSink final : public PixLogSink
{
public:
    explicit FakeSink(Text n) : name_(std::move(n)) {}
    void write(PixLogFacility*, int, const WChar*) override {}
    const WChar* name() override { return name_.c_str(); }

private:
    Text name_;
};

// Six sinks and the facilities it is given, in order; counts saves.
class FakeLogService final : public PixLogService
{
public:
    FakeLogService()
    {
        // The order fixes the levels the tests expect: Null is 0, File 1, Console 2, Syslog 3,
        // Message 4 and Assert 5.
        for (const Text n : {u"Null", u"File", u"Console", u"Syslog", u"Message", u"Assert"})
            sinks.push_back(std::make_unique<FakeSink>(n));
    }
    // The service owns the facility. The returned pointer stays good as more are added, since a
    // growing vector moves the unique_ptrs and not the facilities they hold.
    FakeFacility* add(const Text& name)
    {
        facilities.push_back(std::make_unique<FakeFacility>(name));
        return facilities.back().get();
    }
    void setEnvironment(PixEnvironment*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    PixEnvironment* environment() override { return nullptr; }
    // Priorities 0 to 4 get 5, 4, 3, 2 and 1, the rest 0, so a default taken for the wrong
    // priority among the first five shows as a wrong level.
    int defaultLevel(int p) override { return p < 5 ? 5 - p : 0; }
    void addSink(PixLogSink*) override {}
    int sinkCount() override { return static_cast<int>(sinks.size()); }
    // at() throws for an index outside the list, so a loop running past sinkCount() would not go
    // unnoticed.
    PixLogSink* sink(int i) override { return sinks.at(i).get(); }
    PixLogFacility* lookupFacility(const WChar*) override
    {
        // Both ways of asking for a facility by name count here. The page is expected to walk the
        // list instead, so the count must stay 0.
        ++made;
        return nullptr;
    }
    PixLogFacility* firstFacility() override { return facilities.empty() ? nullptr : facilities[0].get(); }
    PixLogFacility* nextFacility(PixLogFacility* f) override
    {
        // Null ends the walk, after the last facility and also for a pointer the service does not
        // hold. Adding 1 to i, rather than taking 1 from size(), keeps an empty list from wrapping
        // the unsigned size.
        for (size_t i = 0; i + 1 < facilities.size(); ++i)
            if (facilities[i].get() == f)
                return facilities[i + 1].get();
        return nullptr;
    }
    void saveConfig() override { ++saves; }
    void setLogTags(const WChar*) override {}
    PixLogFacility* facility(const WChar*) override
    {
        ++made;
        return nullptr;
    }

    std::vector<std::unique_ptr<FakeSink>> sinks;
    std::vector<std::unique_ptr<FakeFacility>> facilities;
    int saves = 0;
    int made = 0;
};

// Narrows a text for the failure messages, which go through a char stream.
std::string N(const Text& t)
{
    return NarrowText(t.c_str());
}

TEST(LogMgmtService, RowOfAFacilityAtLevelTwo)
{
    FakeLogService service;
    service.add(u"Alpha");
    FakeFacility* net = service.add(u"Net");
    // At priority 4 Null, File and Console are reached, Console being the highest. The other
    // priorities stay at 0, which the last check relies on.
    net->levels[4] = 2;
    LogMgmtServiceFactory factory(&service);
    EXPECT_EQ(Text(factory.description()), u"System logging configuration service");
    // highestSink has to be there even for a Query, or the answer is an error instead of a page.
    const Text page = AskPage(factory, u"", u"facility=Net&action=Query&highestSink=Defaults");
    // Inactive sinks are shown in lower case, but their links keep the name as the service has it.
    // Both from and to hold the row's own priority, so a click changes that priority alone.
    const Text row =
        u"        <TR>\n          <TD>4\n          <TD>(\n"
        u"            <A HREF=\"/LogManagementService/?facility=Net&from=4&to=4&highestSink=Null&action=Assign\">Null</A>,\n"
        u"            <A HREF=\"/LogManagementService/?facility=Net&from=4&to=4&highestSink=File&action=Assign\">File</A>,\n"
        u"            [Console])\n"
        u"            <A HREF=\"/LogManagementService/?facility=Net&from=4&to=4&highestSink=Syslog&action=Assign\">syslog</A>\n"
        u"            <A HREF=\"/LogManagementService/?facility=Net&from=4&to=4&highestSink=Message&action=Assign\">message</A>\n"
        u"            <A HREF=\"/LogManagementService/?facility=Net&from=4&to=4&highestSink=Assert&action=Assign\">assert</A>\n"
        u"        </TR>\n";
    EXPECT_TRUE(PageHas(page, row)) << N(page);
    // Running on to the closing tag shows that Net is the last entry, and that it is selected in
    // place of ALL FACILITIES.
    EXPECT_TRUE(PageHas(page, u"        <OPTION>ALL FACILITIES</OPTION>\n        <OPTION>Alpha</OPTION>\n"
                          u"        <OPTION selected>Net</OPTION>\n      </SELECT>\n"));
    // Priority 0 at level 0: the first sink bracketed, the others inactive.
    EXPECT_TRUE(PageHas(page, u"          <TD>0\n          <TD>(\n            [Null])\n"));
}

// Compares the whole start page: all facilities, the range 0 to 12, Defaults, and no table because
// no facility is shown. A change to the markup in page() has to be made here too.
TEST(LogMgmtService, PageWithoutQueryExactly)
{
    FakeLogService service;
    service.add(u"Net");
    LogMgmtServiceFactory factory(&service);
    Text expected = u"<HTML>\n  <HEAD>\n    <TITLE>Zamta Log Service</TITLE>\n  </HEAD>\n\n  <BODY>\n"
                    u"    <H1>Log Service</H1>\n    <FORM>\n"
                    u"      <SELECT size=\"1\" name=\"facility\" onChange=\"this.form.elements[1].click()\">\n"
                    u"        <OPTION selected>ALL FACILITIES</OPTION>\n        <OPTION>Net</OPTION>\n"
                    u"      </SELECT>\n      <INPUT type=\"submit\" value=\"Query\" name=\"action\">\n      <P>\n"
                    u"      <SELECT size=\"1\" name=\"from\">\n";
    auto options = [](int selected) {
        Text out;
        for (int p = 0; p < 13; ++p) {
            const std::string n = std::to_string(p);
            // The digits are widened one by one, which works because they are ASCII.
            out += Text(u"        <OPTION") + (p == selected ? u" selected" : u"") + u">" + Text(n.begin(), n.end()) +
                   u"</OPTION>\n";
        }
        return out;
    };
    expected += options(0);
    expected += u"      </SELECT>\n      -\n      <SELECT size=\"1\" name=\"to\">\n";
    expected += options(12);
    expected += u"      </SELECT>\n      <SELECT size=\"1\" name=\"highestSink\">\n"
                u"        <OPTION selected>Defaults</OPTION>\n        <OPTION>Null</OPTION>\n        <OPTION>File</OPTION>\n"
                u"        <OPTION>Console</OPTION>\n        <OPTION>Syslog</OPTION>\n        <OPTION>Message</OPTION>\n"
                u"        <OPTION>Assert</OPTION>\n      </SELECT>\n"
                u"      <INPUT type=\"submit\" value=\"Assign\" name=\"action\">\n    </FORM>\n  </BODY>\n</HTML>\n";
    EXPECT_EQ(AskPage(factory, u"", u""), expected);
    // The command top is the same page as no command.
    EXPECT_EQ(AskPage(factory, u"top", u""), expected);
}

// The two arrays are the levels expected for Net and Other after the request, by priority. Each
// row runs on a service of its own, so neither levels nor saves carry over to the next.
TEST(LogMgmtService, AssignmentsTable)
{
    const struct {
        Text query;
        int netLevels[13];
        int otherLevels[13];
        int saves;
    } cases[] = {
        {u"facility=Net&from=2&to=4&highestSink=File&action=Assign", {9, 9, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1},
        // An empty range changes nothing but still saves.
        {u"facility=Net&from=5&to=3&highestSink=File&action=Assign", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1},
        // Defaults on every facility.
        {u"facility=ALL FACILITIES&from=0&to=12&highestSink=Defaults&action=Assign",
         {5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        // An unknown sink name means the defaults.
        {u"facility=Other&from=1&to=1&highestSink=Nowhere&action=Assign", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         {9, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1},
        // Priorities beyond the range are held to it.
        {u"facility=Net&from=-4&to=99&highestSink=Message&action=Assign", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1},
        // An unknown facility changes nothing and makes nothing.
        {u"facility=Ghost&from=0&to=12&highestSink=File&action=Assign", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 0},
        {u"facility=Net&from=0&to=12&highestSink=File&action=Query", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 0},
    };
    for (const auto& c : cases) {
        FakeLogService service;
        FakeFacility* net = service.add(u"Net");
        FakeFacility* other = service.add(u"Other");
        // 9 is neither a sink index (0 to 5) nor a default level of this service, so a 9 left
        // afterwards was not written. In the first row File is sink 1, so priorities 2, 3 and 4
        // become 1 and the others keep 9.
        for (int p = 0; p < 13; ++p)
            net->levels[p] = other->levels[p] = 9;
        LogMgmtServiceFactory factory(&service);
        const Text page = AskPage(factory, u"", c.query);
        EXPECT_TRUE(PageHas(page, u"<H1>Log Service</H1>")) << N(c.query);
        for (int p = 0; p < 13; ++p) {
            EXPECT_EQ(net->levels[p], c.netLevels[p]) << N(c.query) << " priority " << p;
            EXPECT_EQ(other->levels[p], c.otherLevels[p]) << N(c.query) << " priority " << p;
        }
        // An assignment to all facilities saves once, not once for each of them.
        EXPECT_EQ(service.saves, c.saves) << N(c.query);
        EXPECT_EQ(service.made, 0) << N(c.query);
        // PageHas picks out the Ghost row by looking in the query text. The name is not found, so
        // the page is built with no facility shown and selects ALL FACILITIES.
        if (PageHas(c.query, u"Ghost")) {
            EXPECT_TRUE(PageHas(page, u"<OPTION selected>ALL FACILITIES</OPTION>"));
        }
    }
}

// The rows follow the order of the checks in startRequest(). Command x gives the method error with
// method 2 and the command error only with method 1. The last two rows send no command and get as
// far as the query; Delete is refused only once highestSink has been found.
TEST(LogMgmtService, ErrorsTable)
{
    FakeLogService service;
    service.add(u"Net");
    LogMgmtServiceFactory factory(&service);
    const struct {
        Text command, query;
        int method;
        Text error;
    } cases[] = {
        {u"top", u"", 3, u"error: bad method"},
        {u"x", u"", 2, u"error: bad method"},
        {u"x", u"", 1, u"error: bad command"},
        {u"", u"facility=Net&action=Assign", 1,
         u"error: missing \"HighestSink\" field for action \"ChangeHighestSink\"\n"},
        {u"", u"facility=Net&highestSink=File&action=Delete", 1, u"error: bad action"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AskPage(factory, c.command, c.query, c.method), c.error) << N(c.query);
    // One row asks for an Assign without highestSink, so this also shows that it was turned away
    // before the save.
    EXPECT_EQ(service.saves, 0);
}

TEST(LogMgmtService, NamesAreEscaped)
{
    FakeLogService service;
    FakeFacility* f = service.add(u"<b>fac");
    // Takes the place of File at index 1. With priority 0 at level 0 this sink is inactive, so its
    // shown name is put in lower case before it is escaped.
    service.sinks[1] = std::make_unique<FakeSink>(u"Fi\"le<");
    f->levels[0] = 0;
    LogMgmtServiceFactory factory(&service);
    // Without an action the request counts as a Query, and without from and to both are 0.
    const Text page = AskPage(factory, u"", u"facility=<b>fac&highestSink=Defaults");
    // The page's own tags are in upper case, so this lower-case tag could come only from the
    // facility's name.
    EXPECT_FALSE(PageHas(page, u"<b>"));
    EXPECT_TRUE(PageHas(page, u"&lt;b&gt;fac"));
    EXPECT_TRUE(PageHas(page, u"fi&quot;le&lt;</A>"));
    // Covers the links and the sink list too, where the name keeps its capital F.
    EXPECT_FALSE(PageHas(page, u"Fi\"le<"));
}

// Works on the log service shared by the whole process. The facility and its levels outlast the
// test, and the request also sets priorities 6 to 12 of the other facilities in the process to
// their defaults.
TEST(LogMgmtService, DefaultsOnAllFacilitiesAreSavedByTheLogService)
{
    char pattern[] = "/tmp/zamta-logpage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const auto previous = std::filesystem::current_path();
    // The saved file is looked for in the current directory, so the test moves to a fresh one
    // where no earlier file can be mistaken for it.
    std::filesystem::current_path(pattern);
    PixLogService* log = LogManager();
    // Asked for before the request, so that the facility is on the list the page walks.
    PixLogFacility* a = log->facility(u"LogMgmtTestA");
    for (int p = 0; p < 13; ++p)
        a->setLevel(p, 2);
    LogMgmtServiceFactory factory;
    AskPage(factory, u"", u"facility=ALL FACILITIES&from=6&to=12&highestSink=Defaults&action=Assign");
    std::ifstream file("logservice.cfg");
    std::stringstream text;
    text << file.rdbuf();
    // The file has been read in full by now. The directory is left before it is removed, so the
    // process does not stay in one that no longer exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    // Six levels of 2 for priorities 0 to 5, untouched by the request, then seven defaults of 0
    // for 6 to 12. A space follows the last level too.
    EXPECT_NE(text.str().find("LogMgmtTestA 2 2 2 2 2 2 0 0 0 0 0 0 0 \n"), std::string::npos) << text.str();
    for (int p = 0; p < 13; ++p)
        EXPECT_EQ(a->level(p), p < 6 ? 2 : 0);
}

}  // namespace
