// The profiling page: as this program has it (no profiling service), and over a recording double
// of the service with a small tree of accounts.
#include "ProfMgmtService/ProfMgmtService.h"

#include "Prof/PixProfService.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Text = std::u16string;

class FakeAccount final : public PixProfAccount
{
public:
    FakeAccount(Text n, double self, double total, int users, double budget, bool sub)
        : name_(std::move(n)), self_(self), total_(total), users_(users), budget_(budget), sub_(sub)
    {
    }
    const WChar* name() override { return name_.c_str(); }
    double selfMicrosPerStep() override { return self_; }
    double totalMicrosPerStep() override { return total_; }
    int numUsers() override { return users_; }
    double budgetMicrosPerStep() override { return budget_; }
    bool isSubaccount() override { return sub_; }
    int numSubaccounts() override { return static_cast<int>(subs.size()); }
    PixProfAccount* subaccount(int i) override { return subs.at(i); }
    int numRegions() override { return static_cast<int>(regions.size()); }
    ProfRegionFigures region(int i) override { return regions.at(i); }
    std::vector<PixProfAccount*> subs;
    std::vector<ProfRegionFigures> regions;

private:
    Text name_;
    double self_, total_;
    int users_;
    double budget_;
    bool sub_;
};

class FakeProfService final : public PixProfService
{
public:
    void enable() override { calls.push_back("enable"), on = true; }
    void disable() override { calls.push_back("disable"), on = false; }
    bool isEnabled() override { return on; }
    int numAccounts() override { return static_cast<int>(accounts.size()); }
    PixProfAccount* account(int i) override { return accounts.at(i).get(); }
    PixProfAccount* accountByName(const WChar* name) override
    {
        for (auto& a : accounts)
            if (Text(a->name()) == name)
                return a.get();
        return nullptr;
    }
    FakeAccount* add(Text n, double self, double total, int users, double budget, bool sub = false)
    {
        accounts.push_back(std::make_unique<FakeAccount>(std::move(n), self, total, users, budget, sub));
        return accounts.back().get();
    }
    bool on = false;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<FakeAccount>> accounts;
};

std::string N(const Text& t)
{
    return NarrowText(t.c_str());
}

const Text kNotCompiledIn = u"<html><head><title>Zamta Profiling Service</title></head><body>\n"
                            u"<h1>Zamta Profiling Service</h1>\n"
                            u"<h1><font color=\"#d00000\">This service isn't compiled in.</font></h1>\n";

TEST(ProfMgmtService, WithoutAProfilingServiceEveryPageSaysItIsNotCompiledIn)
{
    // This program has no profiling service (DefaultProfService answers none).
    std::unique_ptr<ProfMgmtServiceFactory> factory(NewProfMgmtServiceFactory());
    EXPECT_EQ(Text(factory->description()), u"CPU profiling service");
    EXPECT_EQ(AskPage(*factory, u"", u""), kNotCompiledIn);
    EXPECT_EQ(AskPage(*factory, u"", u"enable=Enable"), kNotCompiledIn);
    EXPECT_EQ(AskPage(*factory, u"view", u"account=Net"), kNotCompiledIn);
}

class ProfPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory.setProfService(&service);
        FakeAccount* ai = service.add(u"Ai", 6, 10, 0, 20);
        FakeAccount* path = service.add(u"Ai.Path", 4, 4, 0, -1, true);
        ai->subs.push_back(path);
        net = service.add(u"Net", 30, 50, 2, 0);
        FakeAccount* sub = service.add(u"Net.Sub", 6, 6, 0, -1, true);
        FakeAccount* tiny = service.add(u"Net.Tiny", 0.5, 0.5, 0, -1, true);
        net->subs = {tiny, sub};
        net->regions = {{u"b", 4, 10, 16, 0}, {u"a", 0.05, 2, 2, 2}, {u"c", 0.05, 7, 7, 0.5}};
    }
    FakeProfService service;
    ProfMgmtServiceFactory factory;
    FakeAccount* net = nullptr;
};

TEST_F(ProfPage, EnableSwitchesProfilingOnBeforeThePageIsDrawn)
{
    const Text page = AskPage(factory, u"", u"enable=Enable");
    EXPECT_EQ(service.calls, std::vector<std::string>{"enable"});
    EXPECT_TRUE(PageHas(page, u"<form><input type=submit name=r value=Refresh><input type=submit name=enable "
                          u"value=\"Disable Profiling\"></form><hr><table>"))
        << N(page);
    const Text off = AskPage(factory, u"", u"enable=Disable");
    EXPECT_TRUE(PageHas(off, u"<form><input type=submit name=enable value=\"Enable Profiling\"></form>"
                         u"<h2>Profiling is currently disabled.</h2><\n"))
        << N(off);
    const Text odd = AskPage(factory, u"", u"enable=<x>");
    EXPECT_TRUE(PageHas(odd, u"(surprising value of enable: &lt;x&gt;)<p>\n")) << N(odd);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"enable", "disable"}));
}

TEST_F(ProfPage, AccountRowsWithUsersBudgetsAndSubaccounts)
{
    service.on = true;
    const Text page = AskPage(factory, u"", u"");
    const Text rows =
        u"<tr><td><a href=\"/ProfMgmtService/view?account=Ai\">Ai</a></td><td align=right>  10.0 </td>"
        u"<td></td><td></td><td align=right>20.0</td><td align=right>50.0%</td></tr>\n"
        u"<tr><td>&nbsp;&nbsp;<a href=\"/ProfMgmtService/view?account=Ai.Path\">Ai.Path</a></td>"
        u"<td align=right>   4.0 </td><td></td><td></td><td></td><td></td></tr>\n"
        // A budget of 0 counts as 0.001; per user 50 / 2.
        u"<tr><td><a href=\"/ProfMgmtService/view?account=Net\">Net</a></td><td align=right>  50.0 </td>"
        u"<td align=right> 2</td><td align=right>   25.0</td><td align=right>0.0</td>"
        u"<td align=right>2500000.0%: <b>over budget</b></td></tr>\n";
    EXPECT_TRUE(PageHas(page, rows)) << N(page);
    // The own times of every account: 6 + 4 + 30 + 6 + 0.5.
    EXPECT_TRUE(PageHas(page, u"<tr><td><b>All accounts</b></td><td align=right>46.5</td></tr>\n</table><p>\nNotes:"));
}

TEST_F(ProfPage, AccountPageSumsRegionsAndSubaccountsPerUser)
{
    const Text page = AskPage(factory, u"view", u"account=Net");
    const Text expected =
        u"<title>Profiling account `Net'</title><h1>Profiling account `Net'</h1>\n"
        u"<form><input type=submit name=r value=Refresh><input type=hidden name=account value=Net></form><p>\n"
        u"<table><tr><td><i>Region name</i></td><td><i>Calls/step</i></td><td><i>usec/step self</i></td>"
        u"<td><i>usec/step kids</i></td><td><i>usec/step total</i></td></tr>\n"
        u"<tr><td>a</td><td align=right>0.0</td><td align=right>1.0</td><td align=right>0.0</td>"
        u"<td align=right>1.0</td></tr>\n"
        u"<tr><td>b</td><td align=right>2.0</td><td align=right>5.0</td><td align=right>3.0</td>"
        u"<td align=right>8.0</td></tr>\n"
        u"<tr><td><a href=\"/ProfMgmtService/view?account=Net.Sub\">Net.Sub</a></td><td></td><td></td><td></td>"
        u"<td align=right>3.0</td></tr>\n"
        // 10 + 2 + 6 = 18; per user 9; against a budget of 0, counted as 0.001.
        u"</table><h2>Total usec/step: 18.0 (9.0 * 2 users), 900000.0% of budget<b> --- OVER BUDGET</b></h2><p>\n"
        u"Notes:<ul><li>\"kids\" are other profiling regions that belong to the same account and were called "
        u"directly from the account.</li>\n<li>All numbers are per-user.</li>\n</ul>";
    EXPECT_EQ(page, expected);
    EXPECT_EQ(AskPage(factory, u"view", u"account=<Ghost>"),
              u"<title>Profiling account `&lt;Ghost&gt;'</title><h1>Profiling account `&lt;Ghost&gt;'</h1>\n"
              u"No such account: &lt;Ghost&gt;");
}

TEST_F(ProfPage, ErrorsTable)
{
    const struct {
        Text command, query;
        int method;
        Text error;
    } cases[] = {
        {u"", u"", 3, u"error: bad method"},
        {u"view", u"account=Net", 2, u"error: bad method"},
        {u"view", u"", 1, u"error: bad command"},
        {u"list", u"", 1, u"error: bad command"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AskPage(factory, c.command, c.query, c.method), c.error) << N(c.command);
}

}  // namespace
