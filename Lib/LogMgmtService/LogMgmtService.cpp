/*
 * Answers one page request over a log service: it shows or changes which sinks a facility's
 * priorities reach. A session checks method, command and service first, then turns the query into
 * form state, applies an Assign if asked, and builds the page last, so the page shows the levels
 * after the change. The same form state limits the assignment and preselects the lists. A level is
 * the index of the highest sink reached, so sinks 0 up to that index are active. The factory makes
 * a new session on each call, so form state does not pass from one session to the next.
 */
#include "LogMgmtService/LogMgmtService.h"

#include "AvMan/AvManPageSession.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Log");

using Text = std::u16string;

constexpr const WChar* AllFacilities = u"ALL FACILITIES";
constexpr const WChar* Defaults = u"Defaults";
// Stands for no sink in particular: assign() then takes each priority's own default level. It must
// stay apart from the real sink indices.
constexpr int SinkDefaults = 255;

Text Esc(const Text& text)
{
    return HtmlEscape(text.c_str());
}

// A decimal priority, 0 when absent or unreadable, held to 0..12.
int Priority(const WChar* text)
{
    // Reading ends at the first character that is no digit, so 7x gives 7.
    long long v = 0;
    bool negative = false;
    const WChar* p = text;
    if (p && *p == u'-') {
        negative = true;
        ++p;
    }
    for (; p && *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + (*p - u'0');
        // Stopping here keeps a long run of digits from overflowing v: 99 stops at its second
        // digit and is returned as 12.
        if (v > LogPriorityCount)
            break;
    }
    if (negative)
        return 0;
    return v >= LogPriorityCount ? LogPriorityCount - 1 : static_cast<int>(v);
}

class LogMgmtService final : public AvManPageSession
{
public:
    explicit LogMgmtService(PixLogService* service) : service_(service) {}
    void startRequest() override;

private:
    // The length is in bytes, two for each UTF-16 unit: a page of 500 units is 1000 bytes.
    void answer(const Text& page) { answerChain(HttpChainFromBytes(page.data(), page.size() * 2), AvManResultText); }
    const WChar* value(const WChar* key) const { return queryValue(key); }
    // The facility of exactly that name among the service's own; null for any other name.
    PixLogFacility* findFacility(const Text& name)
    {
        // A facility with a null name is passed over, since the comparison would read through the
        // null. Of equal names the first in the service's order is taken.
        for (PixLogFacility* f = service_->firstFacility(); f; f = service_->nextFacility(f))
            if (f->name() && name == f->name())
                return f;
        return nullptr;
    }
    void assign(PixLogFacility* facility, int sink);
    Text page(PixLogFacility* shown);

    PixLogService* service_;
    // These starting values, the whole range and Defaults, show only for a request without query
    // keys. Once there are keys, an absent from or to is read as 0.
    int from_ = 0;
    int to_ = LogPriorityCount - 1;
    Text highestSink_ = Defaults;
};

void LogMgmtService::startRequest()
{
    ZLOG(sLog, 6, u"LogMgmtService::startRequest: method %d, command %s\n", method_, command_.c_str());
    // An empty command passes with any method, any other needs method 1. The method is checked
    // before the command, so when both are wrong the method error is answered.
    if (!command_.empty() && method_ != 1) {
        fail(u"bad method");
        return;
    }
    if (!command_.empty() && command_ != u"top") {
        fail(u"bad command");
        return;
    }
    if (!service_) {
        fail(u"no log service");
        return;
    }
    if (!query_ || query_->numKeys() == 0) {
        answer(page(nullptr));
        return;
    }
    // Needed by any request that has keys, a plain Query as well.
    const WChar* sink = value(u"highestSink");
    if (!sink) {
        fail(u"missing \"HighestSink\" field for action \"ChangeHighestSink\"\n");
        return;
    }
    highestSink_ = sink;
    from_ = Priority(value(u"from"));
    to_ = Priority(value(u"to"));
    const WChar* action = value(u"action");
    const Text act = action ? action : u"Query";
    const WChar* facilityName = value(u"facility");
    // A missing facility field counts as all facilities. An unknown name also leaves the pointer
    // null, so the assignment below tells the two apart by name and not by pointer.
    const Text name = facilityName ? facilityName : AllFacilities;
    PixLogFacility* facility = name == AllFacilities ? nullptr : findFacility(name);
    if (act == u"Query") {
        answer(page(facility));
    } else if (act == u"Assign") {
        // The first sink of the given name supplies the level; without a match, as for the
        // Defaults entry, the index stays SinkDefaults.
        int index = SinkDefaults;
        for (int i = 0; i < service_->sinkCount(); ++i) {
            PixLogSink* s = service_->sink(i);
            if (s && s->name() && highestSink_ == s->name()) {
                index = i;
                break;
            }
        }
        if (name == AllFacilities) {
            for (PixLogFacility* f = service_->firstFacility(); f; f = service_->nextFacility(f))
                assign(f, index);
            // Saved once after the walk, not once per facility.
            service_->saveConfig();
        } else if (facility) {
            assign(facility, index);
            service_->saveConfig();
        }
        answer(page(facility));
    } else {
        fail(u"bad action");
    }
}

void LogMgmtService::assign(PixLogFacility* facility, int sink)
{
    // Both ends are included. A from above to, such as 5 to 3, sets nothing, though the caller
    // still saves.
    for (int p = from_; p <= to_; ++p)
        facility->setLevel(p, sink == SinkDefaults ? service_->defaultLevel(p) : sink);
}

Text LogMgmtService::page(PixLogFacility* shown)
{
    Text out = u"<HTML>\n  <HEAD>\n    <TITLE>Zamta Log Service</TITLE>\n  </HEAD>\n\n  <BODY>\n"
               u"    <H1>Log Service</H1>\n    <FORM>\n";
    // elements[1] is the Query button, the form's second control, so choosing a facility submits a
    // Query at once. A control added ahead of that button would shift the index.
    out += u"      <SELECT size=\"1\" name=\"facility\" onChange=\"this.form.elements[1].click()\">\n";
    out += StaticBufPrintfU(u"        <OPTION%s>%s</OPTION>\n", shown ? u"" : u" selected", AllFacilities);
    for (PixLogFacility* f = service_->firstFacility(); f; f = service_->nextFacility(f))
        out += Text(u"        <OPTION") + (f == shown ? u" selected" : u"") + u">" + Esc(f->name() ? f->name() : u"") +
               u"</OPTION>\n";
    out += u"      </SELECT>\n      <INPUT type=\"submit\" value=\"Query\" name=\"action\">\n";
    if (shown) {
        const Text facility = Esc(shown->name() ? shown->name() : u"");
        out += u"      <DIV align=\"left\">\n        <TABLE border=\"1\">\n          <TR>\n            <TH>Pri\n"
               u"            <TH>(A,c,t,i,v,e) Sinks\n          </TR>\n";
        for (int p = 0; p < LogPriorityCount; ++p) {
            const int level = shown->level(p);
            out += StaticBufPrintfU(u"        <TR>\n          <TD>%d\n          <TD>(\n", p);
            for (int i = 0; i < service_->sinkCount(); ++i) {
                PixLogSink* s = service_->sink(i);
                Text name = s && s->name() ? s->name() : u"";
                // Cut before escaping, so that the cut cannot split an escaped character.
                if (name.size() > 63)
                    name.resize(63);
                // Sinks above the level are inactive and shown in lower case, ASCII letters only.
                // At level 2, sinks 0 and 1 are followed by commas, sink 2 is bracketed and closes
                // the parenthesis, and the rest follow in lower case.
                if (i > level)
                    for (WChar& c : name)
                        if (c >= u'A' && c <= u'Z')
                            c = static_cast<WChar>(c + 32);
                name = Esc(name);
                // Each sink but the current highest is a link that assigns it to this one
                // priority. The link carries the uncut name in its own case, because
                // startRequest() compares names exactly.
                if (i != level)
                    out += u"            <A HREF=\"/LogManagementService/?facility=" + facility +
                           StaticBufPrintfU(u"&from=%d&to=%d&highestSink=", p, p) + Esc(s && s->name() ? s->name() : u"") +
                           u"&action=Assign\">";
                if (i == level)
                    out += u"            [" + name + u"])\n";
                else
                    out += name + (i < level ? u"</A>,\n" : u"</A>\n");
            }
            out += u"        </TR>\n";
        }
        out += u"        </TABLE>\n      </DIV>\n";
    }
    out += u"      <P>\n";
    for (int which = 0; which < 2; ++which) {
        const int current = which == 0 ? from_ : to_;
        out += which == 0 ? u"      <SELECT size=\"1\" name=\"from\">\n" : u"      <SELECT size=\"1\" name=\"to\">\n";
        for (int p = 0; p < LogPriorityCount; ++p)
            out += StaticBufPrintfU(u"        <OPTION%s>%d</OPTION>\n", p == current ? u" selected" : u"", p);
        out += u"      </SELECT>\n";
        if (which == 0)
            out += u"      -\n";
    }
    out += u"      <SELECT size=\"1\" name=\"highestSink\">\n";
    bool anySelected = false;
    // Gathered apart because Defaults stands first in the list, yet whether it is selected is
    // known only after the sinks have been compared.
    Text options;
    for (int i = 0; i < service_->sinkCount(); ++i) {
        PixLogSink* s = service_->sink(i);
        const Text name = s && s->name() ? s->name() : u"";
        // Of sinks with equal names only the first is selected, the same one startRequest() picks.
        const bool selected = !anySelected && name == highestSink_;
        anySelected = anySelected || selected;
        options += Text(u"        <OPTION") + (selected ? u" selected" : u"") + u">" + Esc(name) + u"</OPTION>\n";
    }
    out += Text(u"        <OPTION") + (anySelected ? u"" : u" selected") + u">" + Defaults + u"</OPTION>\n" + options;
    out += u"      </SELECT>\n      <INPUT type=\"submit\" value=\"Assign\" name=\"action\">\n";
    out += u"    </FORM>\n  </BODY>\n</HTML>\n";
    return out;
}

}  // namespace

LogMgmtServiceFactory::LogMgmtServiceFactory(PixLogService* service) : service_(service ? service : LogManager()) {}

PixAvManSession* LogMgmtServiceFactory::newAvManSession()
{
    // The factory keeps no pointer to the session it hands out.
    return new LogMgmtService(service_);
}

LogMgmtServiceFactory* NewLogMgmtServiceFactory()
{
    return new LogMgmtServiceFactory();
}
