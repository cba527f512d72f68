// The "zivoz" admin service and its pages about the host as a whole.
#include "Host/HostHttpMan.h"

#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Sec/PiSectorMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename... A>
std::u16string F(const WChar* format, const A&... args)
{
    std::u16string out(4096, u'\0');
    const int n = SnprintfU(out.data(), out.size(), format, args...);
    out.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), out.size() - 1));
    return out;
}

std::u16string Esc(const std::u16string& text) { return HtmlEscape(text.c_str()); }

// Commands that change records, keys, the load or the test faults. The first ones show a form
// when the query is empty and act only with keys.
const WChar* const kActWithKeys[] = {u"loginStatus", u"sobAdd",    u"sobRelease", u"deleteDob",
                                     u"hideDob",     u"unhideDob", u"teleport",   u"overrideLoad"};
const WChar* const kAlwaysChanging[] = {u"terminateDob",    u"putAwayDob", u"doReposition", u"migrateRequest",
                                        u"migrateComplete", u"evilSet",    u"evilAdd",      u"evilRemove",
                                        u"wakeUpDob",       u"notifyPobLost", u"dumpUuDobs"};

struct EvilField
{
    const WChar* name;
    double HostManEvilOptions::*field;
};
const EvilField kEvilFields[] = {
    {u"bounceRate", &HostManEvilOptions::bounceRate},         {u"shootdownRate", &HostManEvilOptions::shootdownRate},
    {u"danimDelayRate", &HostManEvilOptions::danimDelayRate}, {u"danimDelayRange", &HostManEvilOptions::danimDelayRange},
    {u"deveDelayRate", &HostManEvilOptions::deveDelayRate},   {u"deveDelayRange", &HostManEvilOptions::deveDelayRange},
    {u"daspDelayRate", &HostManEvilOptions::daspDelayRate},   {u"daspDelayRange", &HostManEvilOptions::daspDelayRange},
};

const EvilField* FindEvilField(const WChar* name)
{
    for (const EvilField& f : kEvilFields)
        if (name != nullptr && std::u16string(name) == f.name)
            return &f;
    return nullptr;
}

}  // namespace

bool DecodeSessionKey(const WChar* text, u8 key[16])
{
    if (text == nullptr)
        return false;
    const WChar* end = text + std::char_traits<char16_t>::length(text);
    u8 bytes[24];
    size_t written = 0;
    if (!Base64DecodeStrict(text, end, bytes, bytes + sizeof bytes, &written) || written != 16)
        return false;
    std::memcpy(key, bytes, 16);
    return true;
}

bool HostHttpCommandChangesState(const std::u16string& command, PixStringMap* query)
{
    std::u16string c = command;
    if (!c.empty() && c[0] == u'/')
        c.erase(0, 1);
    if (c == u"details")
        return query != nullptr && query->value(u"state") != nullptr;
    for (const WChar* name : kActWithKeys)
        if (c == name)
            return query == nullptr || query->numKeys() > 0;
    for (const WChar* name : kAlwaysChanging)
        if (c == name)
            return true;
    return false;
}

int HostHttpMan::setRunMode(int mode)
{
    const int old = runMode_;
    if (mode != runMode_)
        runMode_ = runMode_ == 1 ? 3 : 1;
    return old;
}

void HostHttpMan::setName(const WChar* name)
{
    name_ = name != nullptr ? name : u"";
    if (name_.size() > 127)
        name_.resize(127);
}

void HostHttpMan::registerWithHost(PixAvManServiceHost* serviceHost)
{
    serviceHost->registerAvManService(u"zivoz", this);
}

HostHttpMan* NewHostHttpMan() { return new HostHttpMan(); }

namespace {

class HostHttpManSession final : public PixAvManSession
{
public:
    explicit HostHttpManSession(HostHttpMan* service) : service_(service), host_(service->host()) {}

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int) override {}
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override
    {
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
            query_.setValue(query->nthKey(i), query->value(query->nthKey(i)), false);
    }
    void setTbufChain(PoTbufChain* body) override
    {
        if (body != nullptr)
            body->deleteMe(TBUF_HERE);
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void setPeerHostAddr(u64 hostAddr) override { network_ = network_ || hostAddr != 0; }
    bool requiresRootIdentity() override { return HostHttpCommandChangesState(command_, &query_); }
    void releaseSession() override { delete this; }
    void startRequest() override;

private:
    // --- query helpers ---
    const WChar* text(const WChar* key, bool required)
    {
        const WChar* v = query_.value(key);
        if (v == nullptr && required)
            out_ += F(u"Query is missing value for key `<b>%s</b>'<br></br>\n", Esc(key).c_str());
        return v;
    }
    bool number(const WChar* key, u64* value, const WChar* malformed)
    {
        const WChar* v = text(key, true);
        if (v == nullptr || *v == 0)
            return false;
        WChar* end = nullptr;
        bool fits = true;
        *value = StrtoullUFits(v, &end, 0, &fits);
        if (end == v || *end != 0 || !fits) {
            out_ += F(malformed, Esc(v).c_str());
            return false;
        }
        return true;
    }
    bool doid(const WChar* key, u64* value) { return number(key, value, u"Malformed doid: %s<br></br>\n"); }
    bool uint64(const WChar* key, u64* value) { return number(key, value, u"Malformed uint64: %s<br></br>\n"); }
    bool real(const WChar* key, double* value)
    {
        const WChar* v = text(key, true);
        if (v == nullptr)
            return false;
        WChar* end = nullptr;
        *value = StrtodU(v, &end);
        if (end == v || *end != 0) {
            out_ += F(u"Malformed double: %s<br></br>\n", Esc(v).c_str());
            return false;
        }
        return true;
    }
    bool hasKeys() const { return query_.numKeys() > 0; }

    void dispatch(const std::u16string& c);
    void mainPage();
    void header(const WChar* title);
    void stats();
    void layerStatus();
    void overrideLoad();
    void evil();
    void evilQuery();
    void evilSet();
    void evilAdd(bool add);
    void details();
    void loginStatus();
    void sobCheck();
    void avPosAndAuthInfo();
    void delegateMigration();
    void finish();

    HostHttpMan* service_;
    HostMan* host_;
    u64 authDoid_ = DoidNull;
    bool network_ = false;
    std::u16string command_;
    PoxHttpQuery query_;
    PixAvManRequester* requester_ = nullptr;
    std::u16string out_;
    int status_ = 200;
    std::u16string statusText_ = u"Ok";
};

void HostHttpManSession::startRequest()
{
    std::u16string c = command_;
    if (!c.empty() && c[0] == u'/')
        c.erase(0, 1);
    // The service host refuses these already; a session reached another way checks again.
    if (network_ && authDoid_ != DoidRoot && HostHttpCommandChangesState(c, &query_)) {
        status_ = 407;
        statusText_ = u"Only DoidRoot has permission to do this";
        finish();
        return;
    }
    if (c == u"migrateRequest" || c == u"migrateComplete") {
        delegateMigration();
        return;
    }
    out_ = u"<answer>\n";
    dispatch(c);
    finish();
}

void HostHttpManSession::finish()
{
    out_ += u"</answer>";
    PixAvManRequester* requester = requester_;
    const int status = status_;
    const std::u16string statusText = statusText_;
    const std::u16string page = std::move(out_);
    delete this;
    if (requester == nullptr)
        return;
    if (status < 400) {
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(page.c_str());
        requester->onAvManResult(chain.getTbufChain(), AvManResultText);
    } else {
        requester->onAvManRequestError(statusText.c_str(), -1, 0);
    }
}

void HostHttpManSession::delegateMigration()
{
    // The host's own migration session checks that the caller is a host of the cluster.
    PixAvManSession* s = host_ != nullptr ? host_->zivozService()->newAvManSession() : nullptr;
    if (s == nullptr) {
        status_ = 503;
        statusText_ = u"no host";
        out_ = u"<answer>\n";
        finish();
        return;
    }
    s->setAuthDoid(authDoid_);
    s->setCommand(command_[0] == u'/' ? command_.c_str() + 1 : command_.c_str());
    s->setQuery(&query_);
    s->setRequester(requester_);
    if (network_)
        s->setPeerHostAddr(~0ull);
    delete this;
    s->startRequest();
}

void HostHttpManSession::dispatch(const std::u16string& c)
{
    if (c.empty())
        mainPage();
    else if (c == u"stats")
        stats();
    else if (c == u"layerStatus")
        layerStatus();
    else if (c == u"overrideLoad")
        overrideLoad();
    else if (c == u"evil")
        evil();
    else if (c == u"evilQuery")
        evilQuery();
    else if (c == u"evilSet")
        evilSet();
    else if (c == u"evilAdd")
        evilAdd(true);
    else if (c == u"evilRemove")
        evilAdd(false);
    else if (c == u"details")
        details();
    else if (c == u"loginStatus")
        loginStatus();
    else if (c == u"sobCheck")
        sobCheck();
    else if (c == u"avPosAndAuthInfo")
        avPosAndAuthInfo();
    else {
        status_ = 404;
        statusText_ = u"Not found";
        out_ += F(u"No such object: %s\n", Esc(c).c_str());
    }
}

void HostHttpManSession::header(const WChar* title)
{
    const WChar* address = host_ != nullptr ? HostAddrString(host_->ownHostAddress(), false) : u"";
    out_ += F(u"<html><title>Host %s</title><h1>%s</h1>", address, title);
    out_ += F(u"<hr></hr>name: %s<br></br>\naddress: %s<br></br>\n", Esc(service_->name()).c_str(), address);
}

void HostHttpManSession::mainPage()
{
    header(u"Host management");
    if (host_ == nullptr) {
        out_ += u"</html>\n";
        return;
    }
    int sectorNumber = 0, layers = 0;
    if (PiSectorMap* map = host_->sectorMap())
        if (PiSector* sector = map->sectorForHost(host_->sectorHost())) {
            sectorNumber = sector->sectorId();
            while (layers < 64 && sector->hostAt(layers) != 0)
                ++layers;
        }
    out_ += F(u"I am layer %d of sector %d, which has %d layers<br></br>", host_->layer(), sectorNumber, layers);
    out_ += u"<hr></hr>\n<ul>\n";
    static const WChar* const links[][2] = {
        {u"/zivoz/dumpUuDobs", u"Package up the uudobs for this ihost"},
        {u"/zivoz/layerStatus", u"Get status of this sector's layers"},
        {u"/zivoz/notifyPobLost", u"Notify an avatar Sob that a pob was lost"},
        {u"/zivoz/givelendallowed", u"Check to see whether a give/lend operation would be allowed"},
        {u"/zivoz/evil", u"Edit Evil options"},
        {u"#doblist", u"Dob list"},
        {u"#dobcreation", u"Dob creation (broken)"},
        {u"/zivoz/createconfig", u"Create and configure dob"},
        {u"/zivoz/loginStatus", u"Change the login status of a dob"},
        {u"/zivoz/inventory", u"Get Product Ids and Doids for every item in a Doid's inventory"},
        {u"/zivoz/sobAdd", u"Instantiate a sob on this Zivoz"},
        {u"/zivoz/sobRelease", u"Remove a sob from this Zivoz"},
        {u"/zivoz/sobCheck", u"Verify that a set of dira are sobs on this Zivoz"},
        {u"/zivoz/doblocation", u"Get the position and heading of a dira"},
        {u"/zivoz/terminateDob", u"Cause a dira to fid terminate"},
        {u"/zivoz/putAwayDob", u"Cause a dira to be returned to inventory"},
        {u"/zivoz/teleport", u"Ask a sob to initiate a teleport"},
        {u"/zivoz/coordPoly", u"Sectormap CoordPoly Calculator"},
        {u"/zivoz/overrideLoad", u"Layer Scuttling Temporary Load Override"},
    };
    for (const auto& link : links)
        out_ += F(u"<li><a href=\"%s\">%s</a>\n", link[0], link[1]);
    out_ += u"</ul>\n<a name=sectors><h2>Sectors</h2>\n";
    out_ += host_->sectorPage(0);
    out_ += u"</table>\n";

    // States in the order of the list: Operating, WaitingToBeReadyToGo, WaitingForStateRecord,
    // MigratingOut, Embryonic, Shutdown, Limbo.
    int counts[8] = {};
    int total = 0;
    std::vector<HostMan::DiraInfo> rows;
    for (u32 i = 0;; ++i) {
        HostMan::DiraInfo row = host_->diraInfo(i);
        if (row.doid == 0)
            break;
        if (row.state >= 0 && row.state < 8)
            ++counts[row.state];
        ++total;
        rows.push_back(std::move(row));
    }
    out_ += F(u"<a name=doblist><h2>Dob list</h2>\ntotal thobs: %d\n<ul>\n", total);
    out_ += F(u"<li>Operating:             %d\n", counts[3]);
    out_ += F(u"<li>WaitingToBeReadyToGo:  %d\n", counts[2]);
    out_ += F(u"<li>WaitingForStateRecord: %d\n", counts[1]);
    out_ += F(u"<li>MigratingOut:          %d\n", counts[4]);
    out_ += F(u"<li>Embryonic:             %d\n", counts[0]);
    out_ += F(u"<li>Shutdown:              %d\n", counts[5]);
    out_ += F(u"<li>Limbo:                 %d\n", counts[6]);
    out_ += u"</ul>\n<table border=\"1\"><tr><th>Doid<th>Clide<th>Type<th>State<th>Position<th>SSoT<th>Transient"
            u"<th>Status<th>Hibernating<th>Memory<th>Timing<th>Delete<th>Terminate<th>Put Away<th>hideDob"
            u"<th>unhideDob\n";
    int i = 0;
    for (const HostMan::DiraInfo& row : rows) {
        const long long d = static_cast<long long>(row.doid);
        out_ += F(u"<tr><td><a href=\"/zivoz/details?doid=%lld\">%lld</a>\n<td>%s<td>%s<td><!-- state%d -->%s<td>", d,
                  d, Esc(row.clide).c_str(), row.operatingSob ? u"sob" : u"clob", i, Esc(row.stateName).c_str());
        out_ += u"dira inactive";
        out_ += F(u"<td>%d", static_cast<int>(row.sectorHostLow));
        out_ += F(u"<td>%s", row.transient ? u"<font COLOR=\"#FF0000\">yes</font>" : u"no");
        out_ += F(u"<td><!-- status%d -->%s", i, Esc(row.label).c_str());
        out_ += u"<td>No\n";
        static const WChar* const actions[][2] = {{u"dumpDobMemory", u"show"},      {u"timing", u"timing info"},
                                                  {u"deleteDob", u"delete"},        {u"terminateDob", u"terminate"},
                                                  {u"putAwayDob", u"put away"},      {u"hideDob", u"hideDob"},
                                                  {u"unhideDob", u"unhideDob"}};
        for (const auto& a : actions)
            out_ += F(u"<td><a href=\"/zivoz/%s?doid=%lld\">%s</a>\n", a[0], d, a[1]);
        ++i;
    }
    out_ += u"</table><hr></hr>\n";
    out_ += u"<form action=\"/zivoz/doblocation\">Doid: <input name=doid> Type: <input name=type> "
            u"(optional.  example: teleportdest) Requester: <input name=requester> "
            u"Requester privs (hex-encoded bitset): <input name=requesterPrivs><input type=submit></form>\n";
    out_ += u"<form action=\"/zivoz/terminateDob\">Doid: <input name=doid><input type=submit value=terminate></form>\n";
    out_ += u"</html>\n";
}

void HostHttpManSession::stats()
{
    const WChar* xml = query_.value(u"xml");
    const bool asXml = xml != nullptr && (std::u16string(xml) == u"1" || std::u16string(xml) == u"true");
    if (!asXml)
        header(u"HostMan Stats");
    // Per state: sobs, clobs, transient.
    int cells[8][3] = {};
    for (u32 i = 0; host_ != nullptr; ++i) {
        const HostMan::DiraInfo row = host_->diraInfo(i);
        if (row.doid == 0)
            break;
        if (row.state < 0 || row.state >= 8)
            continue;
        const int column = row.operatingSob ? (row.transient ? 2 : 0) : 1;
        ++cells[row.state][column];
    }
    static const std::pair<int, const WChar*> order[] = {
        {3, u"Operating"}, {2, u"WaitingToBeReadyToGo"}, {1, u"WaitingForStateRecord"}, {4, u"MigratingOut"},
        {0, u"Embryonic"}, {5, u"Shutdown"},             {6, u"Limbo"},                 {-1, u"Total"}};
    if (!asXml)
        out_ += u"<table border=\"1\"><tr><td>State</td><td>Sobs</td><td>Clobs</td><td>Transient</td><td>Total</td></tr>\n";
    int sum[3] = {};
    for (const auto& [state, name] : order) {
        int c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = state >= 0 ? cells[state][k] : sum[k];
            if (state >= 0)
                sum[k] += c[k];
        }
        const int total = c[0] + c[1] + c[2];
        if (asXml)
            out_ += F(u"<%s><Sobs>%d</Sobs><Clobs>%d</Clobs><Transient>%d</Transient><Total>%d</Total></%s>\n", name,
                      c[0], c[1], c[2], total, name);
        else
            out_ += F(u"<tr><td>%s</td><td>%d</td><td>%d</td><td>%d</td><td>%d</td></tr>\n", name, c[0], c[1], c[2],
                      total);
    }
    if (!asXml)
        out_ += u"</table>\n</html>\n";
}

void HostHttpManSession::layerStatus()
{
    out_ += u"<html><head><title>Layer Status</title></head>\n<body>\n";
    if (host_ != nullptr) {
        const HostLoadReportInfo report = host_->loadReport();
        out_ += F(u"<p>My load is %.2f. I am %s.</p>\n", report.load,
                  report.overloaded ? u"overloaded" : u"normally loaded");
        const std::u16string primary =
            report.offloadBuddy != 0 ? std::u16string(HostIdentifier(report.offloadBuddy).chars()) : u"(none)";
        out_ += F(u"<p>Primary load host: %s</p>\n", primary.c_str());
        out_ += u"<table border=\"1\">\n<tr><th>RoleId</th><th>Role</th><th>Load</th><th>State</th><th>Tns</th>"
                u"<th>Etp</th></tr>\n";
        const WChar* no = u"<font color=#c00000><b>NO</b></font>";
        HostBuddyInfo buddy;
        for (u32 i = 0; host_->buddyInfo(i, &buddy); ++i)
            out_ += F(u"<tr%s><td>0x%x</td><td>%s</td><td>%.2f</td><td>%s</td><td>%s</td><td>%s</td></tr>\n",
                      buddy.hostId == report.offloadBuddy ? u" bgcolor='#40ffc0'" : u"", buddy.hostId,
                      HostIdentifier(buddy.hostId).chars(), static_cast<double>(buddy.load),
                      buddy.overloaded ? u"<b>overloaded</b>" : u"normal", buddy.hasAddress ? u"Ok" : no,
                      buddy.connected ? u"Ok" : no);
        out_ += u"</table>\n";
    }
    out_ += u"</body></html>\n";
}

void HostHttpManSession::overrideLoad()
{
    if (host_ == nullptr)
        return;
    if (hasKeys()) {
        double load = 0;
        if (query_.value(u"fakeload") == nullptr || !real(u"fakeload", &load) || load != load) {
            out_ += u"<error>load override value not present or unreadable</error>";
            return;
        }
        load = std::clamp(load, 0.0, 1.0);
        host_->setLoadOverride(load);
        u64 limit = host_->diraLimit();
        if (query_.value(u"maxavatars") != nullptr)
            uint64(u"maxavatars", &limit);
        limit = std::min<u64>(limit, 1000);
        host_->setDiraLimit(static_cast<u32>(limit));
        out_ += F(u"<%s>1</%s>\n<%s>%0.4f</%s>\n<%s>%d</%s>\n", u"zivozSuccess", u"zivozSuccess", u"fakeload", load,
                  u"fakeload", u"maxavatars", static_cast<int>(limit), u"maxavatars");
        return;
    }
    const HostLoadReportInfo report = host_->loadReport();
    out_ += u"<title>OverrideLoad</title>\n<h1>Override Layer Load</h1>\n";
    out_ += u"Use this page to pretend this layer is more (or less) loaded than it is.<br></br>\n"
            u"A load above the scuttle threshold makes this layer hand new sobs to its primary load host.<br></br>\n"
            u"A load of 0 removes the override and uses the real load again.<br></br>\n"
            u"Max avatars: once that many sobs are here, the load counts as 1.0.<br></br>\n";
    out_ += F(u"My real load is: %s.\n", F(u"%.2f", report.load).c_str());
    const std::u16string primary =
        report.offloadBuddy != 0 ? std::u16string(HostIdentifier(report.offloadBuddy).chars()) : u"(none)";
    out_ += F(u"My primary load host is: %s (I will scuttle new sobs there, when I am overloaded)\n", primary.c_str());
    out_ += F(u"The current load override is: %0.2f %s\n ", host_->loadOverride(),
              host_->loadOverride() > 0 ? u"" : u"(no override)");
    out_ += F(u"The current max avatars is: %d %s (with %d avatars now on zIvoz)\n", static_cast<int>(host_->diraLimit()),
              u"", 0);
    out_ += F(u"<form action=\"/zivoz/overrideLoad\">fakeload: <input name=fakeload> maxavatars: "
              u"<input name=maxavatars value=\"%d\"><input type=submit></form>\n",
              static_cast<int>(host_->diraLimit()));
}

void HostHttpManSession::evil()
{
    HostManEvilOptions& o = host_->evilOptions();
    out_ += u"<h2>Evil Options</h2>\n<a name=Options><h3>Options</h3>\n<table border=\"1\"><tr><th>Parameter<th>Value\n";
    for (const EvilField& f : kEvilFields)
        out_ += F(u"<tr><td>%s<td>%lf<td><a href=\"/zivoz/evilQuery?field=%s\">change</a>\n", f.name, o.*f.field,
                  f.name);
    out_ += u"</table>\n<p></p><h3>Doids that will not be affected by the Evil HostMan</h3><ul>\n";
    for (u64 d : o.doids)
        out_ += F(u"<li><A HREF=/zivoz/evilRemove?doid=%lld>remove</A> %lld\n", static_cast<long long>(d),
                  static_cast<long long>(d));
    if (o.doids.empty())
        out_ += u"<li>no ignored doids\n";
    out_ += u"</ul>\n<form action=\"/zivoz/evilAdd\">Doid: <input name=doid><input type=submit value=ignore></form>\n";
    out_ += u"<p></p><h3>Clides that will not be affected by the Evil HostMan</h3><ul>\n";
    for (const StringId& c : o.clides) {
        const std::u16string e = Esc(c.chars() != nullptr ? c.chars() : u"");
        out_ += F(u"<li><A HREF=/zivoz/evilRemove?clide=%s>remove</A> %s\n", e.c_str(), e.c_str());
    }
    if (o.clides.empty())
        out_ += u"<li>no ignored clides\n";
    out_ += u"</ul>\n<p><A HREF=/zivoz>up</A>\n";
}

void HostHttpManSession::evilQuery()
{
    const EvilField* f = FindEvilField(query_.value(u"field"));
    if (f == nullptr || host_ == nullptr) {
        out_ += u"<error>bad parameters</error>\n";
        return;
    }
    out_ += F(u"<title>Change parameter:</title>\n<h1>Change parameter:</h1>\n<form action=/zivoz/evilSet>%s: <input "
              u"type=hidden name=field value=%s>\n<input type=text name=value value=\"%lf\">\n<input type=submit "
              u"value=change\n</form>\n",
              f->name, f->name, host_->evilOptions().*f->field);
}

void HostHttpManSession::evilSet()
{
    const WChar* field = query_.value(u"field");
    if (field == nullptr) {
        out_ += u"<error>error: the parameter to change was not specified in the request</error>\n";
        return;
    }
    const EvilField* f = FindEvilField(field);
    if (f == nullptr) {
        out_ += u"<error>error: a bad parameter was specified in the request</error>\n";
        return;
    }
    const WChar* v = query_.value(u"value");
    WChar* end = nullptr;
    const double value = v != nullptr ? StrtodU(v, &end) : 0;
    if (v == nullptr || end == v || *end != 0 || value != value) {
        out_ += u"<error>error: unable to find a valid value in the request</error>\n";
        return;
    }
    host_->evilOptions().*f->field = value;
    out_ += F(u"Successfully changed parameter %s to %lf<p>", f->name, value);
    evil();
}

void HostHttpManSession::evilAdd(bool add)
{
    HostManEvilOptions& o = host_->evilOptions();
    if (query_.value(u"doid") != nullptr) {
        const WChar* v = query_.value(u"doid");
        WChar* end = nullptr;
        const u64 d = StrtoullU(v, &end, 0);
        if (end == v || *end != 0) {
            out_ += u"<error>error: bad doid parameter</error>\n";
            return;
        }
        auto at = std::find(o.doids.begin(), o.doids.end(), d);
        if (add && at == o.doids.end())
            o.doids.insert(o.doids.begin(), d);
        if (!add && at != o.doids.end())
            o.doids.erase(at);
        out_ += F(add ? u"Successfully added %lld to the ignored doids list<p>"
                      : u"Successfully removed doid %lld from the ignored doids list<p>",
                  static_cast<long long>(d));
    } else if (const WChar* clide = query_.value(u"clide")) {
        const StringId id(clide);
        auto at = std::find_if(o.clides.begin(), o.clides.end(), [&](const StringId& c) {
            return c.chars() != nullptr && std::u16string(c.chars()) == clide;
        });
        if (add && at == o.clides.end())
            o.clides.insert(o.clides.begin(), id);
        if (!add && at != o.clides.end())
            o.clides.erase(at);
        out_ += F(add ? u"Successfully added %s to the ignored clides list<p>"
                      : u"Successfully removed clide %s from the ignored clides list<p>",
                  Esc(clide).c_str());
    } else {
        out_ += u"<error>error: bad arguments</error>\n";
        return;
    }
    evil();
}

void HostHttpManSession::details()
{
    u64 d = 0;
    if (host_ == nullptr || !doid(u"doid", &d))
        return;
    const long long dl = static_cast<long long>(d);
    if (const WChar* state = query_.value(u"state")) {
        std::string utf8;
        for (const WChar* p = state; *p != 0; ++p) {
            const u32 c = *p;
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else if (c < 0x800) {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (c >> 12));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendData(utf8.data(), static_cast<u32>(utf8.size()));
        const WChar* error = nullptr;
        if (host_->setDiraState(d, chain.getTbufChain(), &error) != 0)
            out_ += F(u"Error updating doid %lld: %s\n", dl, Esc(error != nullptr ? error : u"").c_str());
        else
            out_ += F(u"Doid %lld updated successfully\n", dl);
    } else {
        out_ += F(u"<title>Doid %lld details</title>", dl);
    }
    out_ += F(u"<h1>Doid %lld details</h1>\n", dl);
    out_ += host_->diraPage(d);
    PoTbufChain* state = host_->diraState(d);
    if (state == nullptr) {
        out_ += u"No state found\n";
        return;
    }
    std::vector<u8> bytes;
    HostChainBytes(state, &bytes, 16u << 20);
    state->deleteMe(TBUF_HERE);
    std::u16string text;
    for (u8 b : bytes)
        text.push_back(static_cast<char16_t>(b));
    out_ += u"<form action=details method=post>\nDetails: <textarea name=state rows=30 cols=80>\n";
    out_ += Esc(text);
    out_ += F(u"</textarea><input name=submit type=submit value=Update><input name=doid type=hidden "
              u"value=\"%lld\"></form>\n",
              dl);
}

void HostHttpManSession::loginStatus()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/loginStatus\">doid: <input name=doid> state (1 login, 0 logout): "
                u"<input name=state> sessionkey: <input name=sessionkey> sessionNumber: <input name=sessionNumber> "
                u"timestamp: <input name=timestamp><input type=submit></form>\n";
        return;
    }
    u64 d = 0;
    if (query_.value(u"doid") == nullptr || !doid(u"doid", &d)) {
        out_ += u"<error><h3>error: you must specify a doid</h3></error>\n";
        return;
    }
    u64 state = 0;
    if (query_.value(u"state") == nullptr || !uint64(u"state", &state)) {
        out_ += u"<error><h3>error: you must choose either login or logout</h3></error>\n";
        return;
    }
    u64 session = 0;
    if (state != 0) {
        u8 key[16];
        const WChar* keyText = query_.value(u"sessionkey");
        if (keyText == nullptr) {
            out_ += u"<error><h3>error: you must specify the session key</h3></error>\n";
            return;
        }
        if (!DecodeSessionKey(keyText, key)) {
            out_ += u"<error><h3>error: you did not specify a valid login service key</h3></error>\n";
            return;
        }
        if (query_.value(u"sessionNumber") == nullptr || !uint64(u"sessionNumber", &session)) {
            out_ += u"<error><h3>error: you must specify the session number</h3></error>\n";
            return;
        }
        double timestamp = 0;
        if (query_.value(u"timestamp") == nullptr || !real(u"timestamp", &timestamp)) {
            out_ += u"<error><h3>error: you must specify the timestamp</h3></error>\n";
            return;
        }
        const int failed = host_->setDiraSessionKey(d, key, 16, static_cast<u32>(session), timestamp);
        std::memset(key, 0, sizeof key);
        if (failed != 0) {
            const WChar* reason = host_->failureReasonOf(d);
            if (reason != nullptr && *reason != 0)
                out_ += F(u"<error>error: setDiraSessionKey failed. dira error status is '%s'</error>\n",
                          Esc(reason).c_str());
            return;
        }
    } else {
        if (query_.value(u"sessionNumber") == nullptr || !uint64(u"sessionNumber", &session)) {
            out_ += u"<error><h3>error: you must specify the session number</h3></error>\n";
            return;
        }
        if (host_->clearDiraSessionKey(d, static_cast<u32>(session)) != 0) {
            out_ += u"<error><h3>error: clearDiraSessionKey failed</h3></error>\n";
            return;
        }
    }
    out_ += u"<success>Login status updated</success>\n";
}

void HostHttpManSession::sobCheck()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/sobCheck\">doidlist: <input name=doidlist><input type=submit></form>\n";
        return;
    }
    const WChar* list = text(u"doidlist", true);
    if (list == nullptr)
        return;
    std::vector<u64> doids;
    for (const WChar* p = list; *p != 0;) {
        WChar* end = nullptr;
        const u64 d = StrtoullU(p, &end, 0);
        if (end == p || (*end != 0 && *end != u',')) {
            out_ += F(u"error, poorly formatted doidlist: \"%s\"\n", Esc(list).c_str());
            return;
        }
        if (doids.size() == 100) {
            out_ += F(u"error, too many doids in doidlist: \"%s\"\n", Esc(list).c_str());
            return;
        }
        doids.push_back(d);
        p = *end == u',' ? end + 1 : end;
    }
    const std::vector<u64> asked = doids;
    if (!doids.empty() && host_->sobCheck(doids.data(), static_cast<u32>(doids.size())))
        for (u64 d : doids)
            out_ += F(d != 0 ? u"<bad>%llu</bad>\n" : u"<good>%llu</good>\n", static_cast<unsigned long long>(d));
    out_ += F(u"<%s>1</%s>\n", u"zivozSuccess", u"zivozSuccess");
}

void HostHttpManSession::avPosAndAuthInfo()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/avPosAndAuthInfo\">doid: <input name=doid><input type=submit></form>\n";
        return;
    }
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        out_ += F(u"HostMan does not know about dira %lld\n", static_cast<long long>(d));
        return;
    }
    DiraPosition pos;
    if (!dira->isOperating() || dira->determinePosition(&pos) != 0) {
        out_ += u"<error>unable to determine pos</error>\n";
        return;
    }
    u8 key[16];
    u32 session = 0;
    if (host_->sessionKeyOf(d, key, &session) != 0) {
        out_ += u"<error>unable to determine the session key</error>\n";
        return;
    }
    // The key itself only to a root caller in this process; elsewhere its fingerprint.
    std::u16string keyText;
    if (!network_ && authDoid_ == DoidRoot) {
        WChar encoded[32];
        Base64Encode(key, key + 16, encoded, encoded + 32);
        keyText = encoded;
        std::memset(encoded, 0, sizeof encoded);
    } else {
        keyText = u"fingerprint:" + HostSessionKeyFingerprint(key, 16);
    }
    std::memset(key, 0, sizeof key);
    out_ += F(u"<%s>%llu</%s>\n", u"doid", static_cast<unsigned long long>(d), u"doid");
    out_ += F(u"<%s>%llu</%s>\n", u"sessionnumber", static_cast<unsigned long long>(session), u"sessionnumber");
    out_ += F(u"<%s>%s</%s>\n", u"sessionkey", keyText.c_str(), u"sessionkey");
    std::fill(keyText.begin(), keyText.end(), u'\0');
    out_ += F(u"<%s>%.2f</%s>\n", u"posX", pos.position.x(), u"posX");
    out_ += F(u"<%s>%.2f</%s>\n", u"posY", pos.position.y(), u"posY");
    out_ += F(u"<%s>%.2f</%s>\n", u"posZ", pos.position.z(), u"posZ");
    out_ += F(u"<%s>%d</%s>\n", u"layer", static_cast<int>(pos.layer), u"layer");
}

}  // namespace

PixAvManSession* HostHttpMan::newAvManSession() { return new HostHttpManSession(this); }
