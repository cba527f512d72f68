#include "ProfMgmtService/ProfMgmtService.h"

#include "AvMan/AvManPageSession.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "LogApi/Log.h"
#include "Prof/Prof.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Prof");

using Text = std::u16string;

constexpr const WChar* ServiceName = u"ProfMgmtService";

Text Esc(const WChar* text)
{
    return HtmlEscape(text ? text : u"");
}

Text Link(PixProfAccount* account)
{
    return Text(u"<a href=\"/") + ServiceName + u"/view?account=" + Esc(account->name()) + u"\">";
}

// Sorted by name.
std::vector<PixProfAccount*> Sorted(std::vector<PixProfAccount*> accounts)
{
    std::sort(accounts.begin(), accounts.end(), [](PixProfAccount* a, PixProfAccount* b) {
        return Text(a->name() ? a->name() : u"") < Text(b->name() ? b->name() : u"");
    });
    return accounts;
}

std::vector<PixProfAccount*> Subaccounts(PixProfAccount* account)
{
    std::vector<PixProfAccount*> out;
    for (int i = 0; i < account->numSubaccounts(); ++i)
        if (PixProfAccount* sub = account->subaccount(i))
            out.push_back(sub);
    return Sorted(out);
}

class ProfMgmtService final : public AvManPageSession
{
public:
    explicit ProfMgmtService(PixProfService* service) : service_(service) {}
    void startRequest() override;

private:
    void answer(const Text& page) { answerChain(HttpChainFromBytes(page.data(), page.size() * 2), AvManResultText); }
    Text mainPage();
    Text accountPage(const WChar* name);
    void accountRows(Text& page, PixProfAccount* account, int depth, int guard);

    PixProfService* service_;
};

const WChar* const PageStart = u"<html><head><title>Zamta Profiling Service</title></head><body>\n"
                               u"<h1>Zamta Profiling Service</h1>\n";
const WChar* const NotCompiledIn = u"<h1><font color=\"#d00000\">This service isn't compiled in.</font></h1>\n";

void ProfMgmtService::startRequest()
{
    ZLOG(sLog, 6, u"ProfMgmtService::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (method_ != 1) {
        fail(u"bad method");
    } else if (command_.empty()) {
        answer(mainPage());
    } else if (command_ == u"view" && queryValue(u"account")) {
        answer(accountPage(queryValue(u"account")));
    } else {
        fail(u"bad command");
    }
}

Text ProfMgmtService::mainPage()
{
    Text page = PageStart;
    if (!service_)
        return page + NotCompiledIn;
    if (const WChar* enable = queryValue(u"enable")) {
        if (enable[0] == u'E')
            service_->enable();
        else if (enable[0] == u'D')
            service_->disable();
        else
            page += u"(surprising value of enable: " + Esc(enable) + u")<p>\n";
    }
    const bool on = service_->isEnabled();
    page += Text(u"<form>") + (on ? u"<input type=submit name=r value=Refresh>" : u"") +
            u"<input type=submit name=enable value=\"" + (on ? u"Dis" : u"En") + u"able Profiling\"></form>";
    if (!on)
        return page + u"<h2>Profiling is currently disabled.</h2><\n";
    page += u"<hr><table><tr><td><i>Account</i></td><td><i>usec/step</i></td><td><i>#users</i></td>"
            u"<td><i>usec/step/user</i></td><td><i>budget</i></td><td><i>% of budget</td></tr>\n";
    std::vector<PixProfAccount*> top;
    double all = 0;
    for (int i = 0; i < service_->numAccounts(); ++i) {
        PixProfAccount* a = service_->account(i);
        if (!a)
            continue;
        all += a->selfMicrosPerStep();
        if (!a->isSubaccount())
            top.push_back(a);
    }
    for (PixProfAccount* a : Sorted(top))
        accountRows(page, a, 0, 0);
    page += StaticBufPrintfU(u"<tr><td><b>All accounts</b></td><td align=right>%.1f</td></tr>\n</table><p>\n", all);
    page += u"Notes:<ul><li>Content-object accounts include both render() setup time and physics, but do not "
            u"include the time Ren spends executing deferred drawing ops.</li>\n</ul>\n";
    return page;
}

void ProfMgmtService::accountRows(Text& page, PixProfAccount* account, int depth, int guard)
{
    // Accounts form a tree; a cycle is cut rather than followed for ever.
    if (guard > 32)
        return;
    page += u"<tr><td>";
    for (int i = 0; i < depth; ++i)
        page += u"&nbsp;";
    const double time = account->totalMicrosPerStep();
    page += Link(account) + Esc(account->name()) + StaticBufPrintfU(u"</a></td><td align=right>%6.1f </td>", time);
    const int users = account->numUsers();
    if (users > 0)
        page += StaticBufPrintfU(u"<td align=right> %d</td><td align=right> %6.1f</td>", users, time / users);
    else
        page += u"<td></td><td></td>";
    const double budget = account->budgetMicrosPerStep();
    if (budget >= 0) {
        const double b = std::max(budget, 0.001);
        double percent = 100.0 / b * time;
        if (users > 0)
            percent /= users;
        page += StaticBufPrintfU(u"<td align=right>%.1f</td><td align=right>%.1f%%%s</td>", b, percent,
                                 percent > 100.0 ? u": <b>over budget</b>" : u"");
    } else {
        page += u"<td></td><td></td>";
    }
    page += u"</tr>\n";
    for (PixProfAccount* sub : Subaccounts(account))
        accountRows(page, sub, depth + 2, guard + 1);
}

Text ProfMgmtService::accountPage(const WChar* name)
{
    if (!service_)
        return Text(PageStart) + NotCompiledIn;
    const Text shown = Esc(name);
    Text page = u"<title>Profiling account `" + shown + u"'</title><h1>Profiling account `" + shown + u"'</h1>\n";
    PixProfAccount* account = service_->accountByName(name);
    if (!account)
        return page + u"No such account: " + shown;
    const int users = account->numUsers();
    const double f = users > 0 ? 1.0 / users : 1.0;
    page += u"<form><input type=submit name=r value=Refresh><input type=hidden name=account value=" + shown +
            u"></form><p>\n<table><tr><td><i>Region name</i></td><td><i>Calls/step</i></td>"
            u"<td><i>usec/step self</i></td><td><i>usec/step kids</i></td><td><i>usec/step total</i></td></tr>\n";
    std::vector<ProfRegionFigures> regions;
    for (int i = 0; i < account->numRegions(); ++i) {
        const ProfRegionFigures r = account->region(i);
        if (r.callsPerStep > 0.1 || r.other > 1.0)
            regions.push_back(r);
    }
    std::sort(regions.begin(), regions.end(), [](const ProfRegionFigures& a, const ProfRegionFigures& b) {
        return Text(a.name ? a.name : u"") < Text(b.name ? b.name : u"");
    });
    double sum = 0;
    for (const ProfRegionFigures& r : regions) {
        page += u"<tr><td>" + Esc(r.name) +
                StaticBufPrintfU(u"</td><td align=right>%.1f</td><td align=right>%.1f</td><td align=right>%.1f</td>"
                                 u"<td align=right>%.1f</td></tr>\n",
                                 r.callsPerStep * f, r.selfMicros * f, (r.totalMicros - r.selfMicros) * f,
                                 r.totalMicros * f);
        sum += r.selfMicros;
    }
    for (PixProfAccount* sub : Subaccounts(account)) {
        const double time = sub->totalMicrosPerStep();
        if (time < 1.0)
            continue;
        page += u"<tr><td>" + Link(sub) + Esc(sub->name()) +
                StaticBufPrintfU(u"</a></td><td></td><td></td><td></td><td align=right>%.1f</td></tr>\n", time * f);
        sum += time;
    }
    page += StaticBufPrintfU(u"</table><h2>Total usec/step: %.1f", sum);
    if (users > 0)
        page += StaticBufPrintfU(u" (%.1f * %d users)", sum * f, users);
    const double budget = account->budgetMicrosPerStep();
    if (budget >= 0) {
        const double percent = f * sum * 100.0 / std::max(budget, 0.001);
        page += StaticBufPrintfU(u", %.1f%% of budget%s", percent, percent > 100.0 ? u"<b> --- OVER BUDGET</b>" : u"");
    }
    page += u"</h2><p>\nNotes:<ul><li>\"kids\" are other profiling regions that belong to the same account and were "
            u"called directly from the account.</li>\n<li>All numbers are per-user.</li>\n</ul>";
    return page;
}

}  // namespace

PixAvManSession* ProfMgmtServiceFactory::newAvManSession()
{
    return new ProfMgmtService(service_ ? service_ : DefaultProfService());
}

ProfMgmtServiceFactory* NewProfMgmtServiceFactory()
{
    return new ProfMgmtServiceFactory();
}
