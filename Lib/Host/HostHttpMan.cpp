// The "zivoz" admin service and its pages about the host as a whole.
#include "Host/HostHttpMan.h"

#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "HostApi/PixTeleportService.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Sec/PiSectorMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Tns/TnsHostId.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EditableObjectFunctions.h"
#include "Env/PixEnvironment.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Zamta/InterfaceStringId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"

#include <algorithm>
#include <cstring>

namespace {

// Formats into a fixed buffer of 4,096 units: a longer result is cut at 4,095, and a negative
// return from SnprintfU gives an empty string. Text of unbounded length, such as an object's
// state, is therefore appended to out_ directly and does not go through F.
template <typename... A>
std::u16string F(const WChar* format, const A&... args)
{
    std::u16string out(4096, u'\0');
    const int n = SnprintfU(out.data(), out.size(), format, args...);
    out.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), out.size() - 1));
    return out;
}

// F escapes nothing, so text from a query, an object or a name needs this call before it goes into
// a page.
std::u16string Esc(const std::u16string& text) { return HtmlEscape(text.c_str()); }

// UCS-2 text as UTF-8 bytes.
std::string Utf8Of(const std::u16string& text)
{
    // Each unit is encoded alone: 0x41 gives 41, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    // Surrogates are not paired; each half takes three bytes of its own.
    std::string utf8;
    for (const char16_t u : text) {
        const u32 c = u;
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
    return utf8;
}

LogFacilityHandle sLog(u"HostHttpMan");
using ULL = unsigned long long;

// Commands that change records, keys, the load or the test faults. The first ones show a form
// when the query is empty and act only with keys.
const WChar* const kActWithKeys[] = {u"loginStatus", u"sobAdd",    u"sobRelease", u"deleteDob",
                                     u"hideDob",     u"unhideDob", u"teleport",   u"overrideLoad"};
// These count as changing whatever the query holds, so their confirmation pages need the same
// identity as the action. dumpUuDobs belongs here because it replaces a file, although it alters
// no record.
const WChar* const kAlwaysChanging[] = {u"terminateDob",    u"putAwayDob", u"doReposition", u"migrateRequest",
                                        u"migrateComplete", u"evilSet",    u"evilAdd",      u"evilRemove",
                                        u"wakeUpDob",       u"notifyPobLost", u"dumpUuDobs"};
// Pages that show a record's session key or the memory of its fault domain: the administrator's
// alone, from anywhere.
const WChar* const kAdminPages[] = {u"avPosAndAuthInfo", u"dumpDobMemory"};

// Drops one leading slash only, so a command with two slashes matches no name in the tables.
std::u16string WithoutSlash(const std::u16string& command)
{
    return !command.empty() && command[0] == u'/' ? command.substr(1) : command;
}

// Ties the name used in links and queries to its option through a pointer to member. evil,
// evilQuery and evilSet all work from the one table below, so a new option needs a single new row.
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

// Accepts only text that decodes to exactly 16 bytes, which in padded Base64 is 24 characters. The
// buffer is larger than a key, so that a slightly longer one is refused by its length and not cut.
// key is written only on success.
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

bool HostHttpCommandIsAdminPage(const std::u16string& command)
{
    const std::u16string c = WithoutSlash(command);
    return std::any_of(std::begin(kAdminPages), std::end(kAdminPages), [&c](const WChar* name) { return c == name; });
}

// Decides whether a request acts or only shows a page. details acts when it carries state. The
// commands with forms act once any key is there, even an unknown one, and a null query counts as
// acting for them, the stricter answer. hideDob with just a doid therefore counts as a change,
// although it only shows the confirmation page.
bool HostHttpCommandChangesState(const std::u16string& command, PixStringMap* query)
{
    const std::u16string c = WithoutSlash(command);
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

// Returns the mode held before the call. The argument is only compared: a mode other than the
// current one switches runMode_ to 3 when it was 1, and to 1 otherwise.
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

// Creates the service and hooks it into the admin server. The host is set before the factory is
// published, because a session copies the host pointer when it is built and would keep whatever
// was there before.
HostHttpMan* RegisterHostHttpMan(PoxAvMan* serviceHost, HostMan* host, const WChar* appName)
{
    HostHttpMan* service = NewHostHttpMan();
    service->setName(F(u"%s.hmHttp", appName != nullptr ? appName : u"").c_str());
    service->setHost(host);
    serviceHost->setAvManSessionFactory(u"zivoz", static_cast<PixAvManSessionFactory*>(service));
    serviceHost->setDoidRootOnly(u"zivoz", false);
    serviceHost->setAllowDoidNull(u"zivoz", true);
    return service;
}

namespace {

// One admin request, from its setters to its answer. The setters come first, startRequest picks a
// handler, the handlers append to out_ or call fail, and finish sends the result. The object lives
// on the heap and is deleted once: in finish, in delegateMigration when the host's own session
// takes over, or in releaseSession. No member may be touched after any of these. It is also the
// user of the file that dumpUuDobs writes, whose completion calls finish.
class HostHttpManSession final : public PixAvManSession, public PiTfsFileUser
{
public:
    // The host is read from the service once, here. It may be null, and a later change in the
    // service does not reach this session.
    explicit HostHttpManSession(HostHttpMan* service) : service_(service), host_(service->host()) {}

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int) override {}
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    // Fills query_, which the handlers read; a null map adds nothing. It has to run before
    // requiresRootIdentity and startRequest, since both judge the command by its keys.
    void setQuery(PixStringMap* query) override
    {
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
            query_.setValue(query->nthKey(i), query->value(query->nthKey(i)), false);
    }
    // Takes the body chain over: the bytes are copied out and the chain is released here. Each
    // byte becomes one character of body_. hasBody_ is separate so that sobAdd can tell an empty
    // body from none.
    void setTbufChain(PoTbufChain* body) override
    {
        if (body == nullptr)
            return;
        std::vector<u8> bytes;
        HostChainBytes(body, &bytes, 1u << 20);
        body->deleteMe(TBUF_HERE);
        body_.assign(bytes.begin(), bytes.end());
        hasBody_ = true;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    // Remembers only that some call gave a nonzero address; a later 0 does not clear it. While
    // network_ is false the caller counts as being in this process, which relaxes the root check
    // in startRequest and lets avPosAndAuthInfo print the key itself.
    void setPeerHostAddr(u64 hostAddr) override { network_ = network_ || hostAddr != 0; }
    // Meaningful only after setCommand and setQuery. It ignores where the caller is, so it can ask
    // for root where startRequest, for a caller in this process, does not.
    bool requiresRootIdentity() override
    {
        return HostHttpCommandIsAdminPage(command_) || HostHttpCommandChangesState(command_, &query_);
    }
    void releaseSession() override { delete this; }
    void startRequest() override;

private:
    // --- query helpers ---
    const WChar* text(const WChar* key, bool required)
    {
        // The missing-key line appears only when required is set, and the status stays 200.
        // Handlers with an error text of their own test query_.value first, so that an absent key
        // does not put both lines on the page.
        const WChar* v = query_.value(key);
        if (v == nullptr && required)
            out_ += F(u"Query is missing value for key `<b>%s</b>'<br></br>\n", Esc(key).c_str());
        return v;
    }
    // Shared by doid and uint64, which differ only in the text for a bad value. The whole value
    // must be one number that fits 64 bits: 12x is refused because end does not reach the
    // terminator. An empty value returns false without a line on the page. *value may already be
    // overwritten when the result is false.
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
    // The whole text must be one number. NaN is not looked for here; overrideLoad does that itself
    // by comparing the value with itself.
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
    // "(x,y,z)"; what follows the ")" is not examined.
    bool location(const WChar* key, Triple* at, bool required)
    {
        const WChar* v = text(key, required);
        if (v == nullptr)
            return false;
        double c[3] = {};
        const WChar* p = v;
        // Without the opening parenthesis ok is false and the loop never reads p, which for an
        // empty value already lies past the terminator. The same holds for p = end + 1 after a
        // wrong separator. In (1,2,3) the first two numbers must end at a comma and the third at
        // the closing parenthesis.
        bool ok = *p == u'(';
        ++p;
        for (int i = 0; ok && i < 3; ++i) {
            WChar* end = nullptr;
            c[i] = StrtodU(p, &end);
            ok = end != p && *end == (i < 2 ? u',' : u')');
            p = end + 1;
        }
        // When the key is optional the failure is silent and *at keeps the caller's value: sobAdd
        // then relies on its delegate, and teleport prints its own error.
        if (!ok) {
            if (required)
                out_ += F(u"Malformed location: %s<br></br>\n", Esc(v).c_str());
            return false;
        }
        *at = Triple(c[0], c[1], c[2]);
        return true;
    }
    bool flag(const WChar* key) const
    {
        const WChar* v = query_.value(key);
        if (v == nullptr)
            return false;
        const std::u16string t(v);
        return t == u"1" || t == u"true" || t == u"yes" || t == u"on";
    }
    void unknownDira(u64 d) { out_ += F(u"HostMan does not know about dira %lld\n", static_cast<long long>(d)); }
    void success(u64 d)
    {
        out_ += F(u"<%s>1</%s>\n<%s>%lld</%s>\n", u"zivozSuccess", u"zivozSuccess", u"doid", static_cast<long long>(d),
                  u"doid");
    }
    // Turns the request into an error. finish sends only this text for a status of 400 or more, so
    // lines already in out_, such as that of unknownDira, do not reach the requester. The caller
    // still has to return.
    void fail(const WChar* text)
    {
        status_ = 404;
        statusText_ = text;
    }
    // Each key is there; else a 404 with the text of the first one missing.
    bool present(std::initializer_list<std::pair<const WChar*, const WChar*>> keys)
    {
        // Checks presence, not content. An empty or malformed value passes here and stops at the
        // number readers later, with the status still 200.
        for (const auto& [key, missing] : keys)
            if (query_.value(key) == nullptr) {
                fail(missing);
                return false;
            }
        return true;
    }
    // The confirmation page of a command acting on one record.
    void confirm(const WChar* command, const WChar* title, const WChar* action, u64 d);
    // With "yes", true for a known doid (else the unknown lines); without, the confirmation page
    // of a known doid (else the cannot-find line).
    bool confirmedKnown(const WChar* command, const WChar* title, const WChar* action, u64* d);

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
    void sobAdd();
    void sobRelease();
    void hideDob(bool hide);
    void deleteDob();
    void terminateDob();
    void putAwayDob();
    void wakeUpDob();
    void dumpDobMemory();
    void timing();
    void notifyPobLost();
    void giveLendAllowed();
    void dobLocation();
    u64 requesterPrivileges();
    // The object's teleport destination for the query's requester; false when it gives none.
    bool teleportDestination(HostManDira* dira, u64 d, DiraPosition* pos, double* heading);
    void reposition();
    void doReposition();
    void teleport();
    void inventory();
    void coordPoly();
    // The record of a Sob of doid; else the error lines of teleport and inventory.
    HostManDira* sobRecord(u64 d);
    // True when the file write was started (it finishes the session).
    bool dumpUuDobs();
    void finish();

    // PiTfsFileUser: the written file of "dumpUuDobs" ends the session.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        if (data != nullptr)
            data->deleteMe(TBUF_HERE);
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onEndOfFile(PiTfsFile*) override {}
    // finish deletes the session, so it has to be the last statement here and in onWriteError. The
    // lines about the objects are already in out_ from dumpUuDobs.
    void onWriteComplete(PiTfsFile*) override
    {
        out_ += u"<p>uu files dumped</p>";
        finish();
    }
    void onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        status_ = 404;
        statusText_ = F(u"write error: %s(%d)", details != nullptr ? details : u"", static_cast<int>(result));
        finish();
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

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
    std::u16string body_;
    bool hasBody_ = false;
    PiTfsFile* file_ = nullptr;
};

void HostHttpManSession::startRequest()
{
    std::u16string c = command_;
    if (!c.empty() && c[0] == u'/')
        c.erase(0, 1);
    // The service host refuses these already; a session reached another way checks again. An
    // admin page needs the root identity from a caller in this process too.
    const bool needsRoot =
        HostHttpCommandIsAdminPage(c) || (network_ && HostHttpCommandChangesState(c, &query_));
    // The identity is settled before a handler can run. A caller in this process may use an
    // ordinary changing command with any identity, but the admin pages still need DoidRoot.
    // authDoid_ starts as DoidNull, so a session whose identity was never set does not count as
    // root.
    if (authDoid_ != DoidRoot && needsRoot) {
        status_ = 407;
        statusText_ = u"Only DoidRoot has permission to do this";
        finish();
        return;
    }
    // Taken out before out_ is started, since the session that takes over writes the answer. The
    // table in dispatch has no row for these two names.
    if (c == u"migrateRequest" || c == u"migrateComplete") {
        delegateMigration();
        return;
    }
    out_ = u"<answer>\n";
    if (c == u"dumpUuDobs") {
        // Once the file write runs, its completion finishes (and deletes) the session.
        if (!dumpUuDobs())
            finish();
        return;
    }
    dispatch(c);
    finish();
}

// What the requester needs is moved into locals first, because the object is gone by the time the
// callback runs. The file is released while file_ can still be read. Without a requester the
// answer is dropped, but the session is deleted all the same.
void HostHttpManSession::finish()
{
    out_ += u"</answer>";
    PixAvManRequester* requester = requester_;
    const int status = status_;
    const std::u16string statusText = statusText_;
    const std::u16string page = std::move(out_);
    if (file_ != nullptr)
        file_->releaseTfsFile();
    delete this;
    if (requester == nullptr)
        return;
    // Below 400 the whole page goes out. From 400 on only the status text does, and the number
    // itself is not passed along.
    if (status < 400) {
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(page.c_str());
        requester->onAvManResult(chain.getTbufChain(), AvManResultText);
    } else {
        requester->onAvManRequestError(statusText.c_str(), -1, 0);
    }
}

// Hands identity, command, query and requester to a session of the host's own service and starts
// that one. The requester is then answered by the new session, so finish must not run here as
// well, except when there is no session to hand over to.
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
    // command_ is not empty here: startRequest comes this way only for the two migration names,
    // with or without a slash.
    s->setCommand(command_[0] == u'/' ? command_.c_str() + 1 : command_.c_str());
    s->setQuery(&query_);
    s->setRequester(requester_);
    // Only the fact that the address was nonzero was kept, so all ones are passed on to preserve
    // it.
    if (network_)
        s->setPeerHostAddr(~0ull);
    delete this;
    s->startRequest();
}

// Runs the one handler whose name matches exactly, case included; the empty name is the main page.
// The lambdas capture nothing, so they convert to plain function pointers, and they supply the
// argument where one method serves two commands, as with hideDob and unhideDob. A new command that
// changes something also needs an entry in the lists read by HostHttpCommandChangesState, or it
// runs without the root check.
void HostHttpManSession::dispatch(const std::u16string& c)
{
    using Handler = void (*)(HostHttpManSession*);
    static const std::pair<const WChar*, Handler> table[] = {
        {u"", [](HostHttpManSession* s) { s->mainPage(); }},
        {u"stats", [](HostHttpManSession* s) { s->stats(); }},
        {u"layerStatus", [](HostHttpManSession* s) { s->layerStatus(); }},
        {u"overrideLoad", [](HostHttpManSession* s) { s->overrideLoad(); }},
        {u"evil", [](HostHttpManSession* s) { s->evil(); }},
        {u"evilQuery", [](HostHttpManSession* s) { s->evilQuery(); }},
        {u"evilSet", [](HostHttpManSession* s) { s->evilSet(); }},
        {u"evilAdd", [](HostHttpManSession* s) { s->evilAdd(true); }},
        {u"evilRemove", [](HostHttpManSession* s) { s->evilAdd(false); }},
        {u"details", [](HostHttpManSession* s) { s->details(); }},
        {u"loginStatus", [](HostHttpManSession* s) { s->loginStatus(); }},
        {u"sobCheck", [](HostHttpManSession* s) { s->sobCheck(); }},
        {u"avPosAndAuthInfo", [](HostHttpManSession* s) { s->avPosAndAuthInfo(); }},
        {u"sobAdd", [](HostHttpManSession* s) { s->sobAdd(); }},
        {u"sobRelease", [](HostHttpManSession* s) { s->sobRelease(); }},
        {u"hideDob", [](HostHttpManSession* s) { s->hideDob(true); }},
        {u"unhideDob", [](HostHttpManSession* s) { s->hideDob(false); }},
        {u"deleteDob", [](HostHttpManSession* s) { s->deleteDob(); }},
        {u"terminateDob", [](HostHttpManSession* s) { s->terminateDob(); }},
        {u"putAwayDob", [](HostHttpManSession* s) { s->putAwayDob(); }},
        {u"wakeUpDob", [](HostHttpManSession* s) { s->wakeUpDob(); }},
        {u"dumpDobMemory", [](HostHttpManSession* s) { s->dumpDobMemory(); }},
        {u"timing", [](HostHttpManSession* s) { s->timing(); }},
        {u"notifyPobLost", [](HostHttpManSession* s) { s->notifyPobLost(); }},
        {u"givelendallowed", [](HostHttpManSession* s) { s->giveLendAllowed(); }},
        {u"doblocation", [](HostHttpManSession* s) { s->dobLocation(); }},
        {u"reposition", [](HostHttpManSession* s) { s->reposition(); }},
        {u"doReposition", [](HostHttpManSession* s) { s->doReposition(); }},
        {u"teleport", [](HostHttpManSession* s) { s->teleport(); }},
        {u"inventory", [](HostHttpManSession* s) { s->inventory(); }},
        {u"coordPoly", [](HostHttpManSession* s) { s->coordPoly(); }},
    };
    for (const auto& [name, handler] : table)
        if (c == name) {
            handler(this);
            return;
        }
    status_ = 404;
    statusText_ = u"Not found";
    out_ += F(u"No such object: %s\n", Esc(c).c_str());
}

// title goes in unescaped, so callers pass fixed text only. Without a host the address stays
// empty.
void HostHttpManSession::header(const WChar* title)
{
    const WChar* address = host_ != nullptr ? HostAddrString(host_->ownHostAddress(), false) : u"";
    out_ += F(u"<html><title>Host %s</title><h1>%s</h1>", address, title);
    out_ += F(u"<hr></hr>name: %s<br></br>\naddress: %s<br></br>\n", Esc(service_->name()).c_str(), address);
}

// Shows the host's sector, the links to the other pages and one table row for each object record.
// The records are first copied as rows with diraInfo, which ends the list with doid 0; each row is
// then joined with the live record through findDira, which may find none.
void HostHttpManSession::mainPage()
{
    header(u"Host management");
    if (host_ == nullptr) {
        out_ += u"</html>\n";
        return;
    }
    // Layers are counted up to the first empty slot, and 64 at most, which bounds the loop when no
    // slot is empty. Without a map or a sector both numbers stay 0.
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
    // The rows are kept because the counts are printed above the table and need a full pass first.
    // A count is indexed by the state's number, 3 for Operating; a state outside 0 to 7 adds to
    // the total only.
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
        HostManDira* dira = host_->findDira(row.doid);
        DiraPosition at;
        // The record may be gone or hold no object; the cell then says so and the row continues.
        // The order of the tests keeps determinePosition from being called without an object.
        if (dira != nullptr && dira->object() != nullptr && dira->determinePosition(&at) == 0) {
            const Triple& p = at.position;
            const int layer = static_cast<int>(at.layer);
            out_ += F(u"(%.0f,%.0f,%.0f) layer %d ", p.x(), p.y(), p.z(), layer);
            out_ += F(u"<a href=\"/zonetestservice/listzones?xpos=%0.6f&ypos=%0.6f&zpos=%0.6f&layer=%d\">zones</a>\n",
                      p.x(), p.y(), p.z(), layer);
        } else {
            out_ += u"dira inactive";
        }
        out_ += F(u"<td>%d", static_cast<int>(row.sectorHostLow));
        out_ += F(u"<td>%s", row.transient ? u"<font COLOR=\"#FF0000\">yes</font>" : u"no");
        out_ += F(u"<td><!-- status%d -->%s", i, Esc(row.label).c_str());
        bool mayNotHibernate = false;
        if (dira != nullptr && dira->hibernating(&mayNotHibernate))
            out_ += F(u"<td>%s<a href=\"/zivoz/wakeUpDob?doid=%lld\">Wake Up!</a>\n",
                      mayNotHibernate ? u"Lucid Dreaming" : u"Hibernating", d);
        else
            out_ += u"<td>No\n";
        static const WChar* const actions[][2] = {{u"dumpDobMemory", u"show"},      {u"timing", u"timing info"},
                                                  {u"deleteDob", u"delete"},        {u"terminateDob", u"terminate"},
                                                  {u"putAwayDob", u"put away"},      {u"hideDob", u"hideDob"},
                                                  {u"unhideDob", u"unhideDob"}};
        // The links carry no yes, so delete, terminate, put away, hide and unhide show their
        // confirmation page first.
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

// Counts the records by state and kind, as an HTML table or, with xml=1 or xml=true, as bare
// elements. Without a host all counts are 0.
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
        // A transient sob counts under Transient only and not under Sobs too, so the three columns
        // add up to the row's total. Three operating sobs, one of them transient, and two clobs
        // give 2, 2 and 1, total 5.
        const int column = row.operatingSob ? (row.transient ? 2 : 0) : 1;
        ++cells[row.state][column];
    }
    // The entry with state -1 has to stay last: it prints sum, which the rows before it fill while
    // they are printed.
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
        // offloadBuddy 0 means there is none. The text is copied within the expression, because
        // the HostIdentifier is a temporary that is gone at the end of the statement.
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

// Without keys shows the form and the present values; with any key it sets the load override and
// the record limit. fakeload is then compulsory and maxavatars optional, and nothing is changed
// when fakeload cannot be read.
void HostHttpManSession::overrideLoad()
{
    if (host_ == nullptr)
        return;
    if (hasKeys()) {
        double load = 0;
        // load != load is true only for NaN. It is refused because std::clamp would hand it on
        // unchanged, both of its comparisons being false for NaN.
        if (query_.value(u"fakeload") == nullptr || !real(u"fakeload", &load) || load != load) {
            out_ += u"<error>load override value not present or unreadable</error>";
            return;
        }
        load = std::clamp(load, 0.0, 1.0);
        host_->setLoadOverride(load);
        // Starts from the limit in force, so leaving maxavatars out keeps it, up to the cap of
        // 1,000 applied below in either case. The cap also makes the narrowing to u32 lossless.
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

// Prints the options and both ignore lists with links to change them. evilSet and evilAdd call it
// last, so their answer shows the new values below the success line.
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

// The names in the form come from the table and not from the query, so they need no escaping.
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

// Changes one option of the host. The field must be present and known and the value readable
// before the assignment, so a bad request leaves the option as it was.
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
    // Together the middle tests mean that the whole text was one number; the last one refuses NaN.
    if (v == nullptr || end == v || *end != 0 || value != value) {
        out_ += u"<error>error: unable to find a valid value in the request</error>\n";
        return;
    }
    host_->evilOptions().*f->field = value;
    out_ += F(u"Successfully changed parameter %s to %lf<p>", f->name, value);
    evil();
}

// Adds to or removes from one of the two ignore lists. doid wins when the query has both keys, and
// clide is then not looked at. Adding an entry that is already there or removing an absent one
// changes nothing and still reports success.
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

// Shows one record with its state in an editable box, and first replaces the state when the query
// carries one. The update comes before the record is read, so the page shows what it holds
// afterwards, also when the update failed. The form posts back to the same command with a state
// key, which is what makes it count as a change.
void HostHttpManSession::details()
{
    u64 d = 0;
    if (host_ == nullptr || !doid(u"doid", &d))
        return;
    const long long dl = static_cast<long long>(d);
    if (const WChar* state = query_.value(u"state")) {
        const std::string utf8 = Utf8Of(state);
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
    // The chain handed out by diraState is released here once its bytes are copied. They are then
    // widened one by one to UTF-16 units for the page.
    std::vector<u8> bytes;
    HostChainBytes(state, &bytes, 16u << 20);
    state->deleteMe(TBUF_HERE);
    std::u16string text;
    for (u8 b : bytes)
        text.push_back(static_cast<char16_t>(b));
    out_ += u"<form action=details method=post>\nDetails: <textarea name=state rows=30 cols=80>\n";
    // Escaped, so that a closing textarea tag inside the state cannot end the box early.
    out_ += Esc(text);
    out_ += F(u"</textarea><input name=submit type=submit value=Update><input name=doid type=hidden "
              u"value=\"%lld\"></form>\n",
              dl);
}

// Logs a record in or out. A nonzero state is a login and needs sessionkey, sessionNumber and
// timestamp; zero is a logout and needs only sessionNumber. All values are read before the host is
// called, so a bad request leaves the record alone.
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
        // The local key is overwritten right after the call and before the result is looked at, so
        // success and failure both clear it.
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

// Reads a comma-separated list of up to 100 doids and asks the host about them in one call. A
// single bad entry or a 101st refuses the whole list before the host is asked.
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
        // In 5,7 the first number ends at the comma and the second at the terminator. A trailing
        // comma is accepted, since p then stands on the terminator and the loop ends; 5,,7 is
        // refused, because no number starts at the second comma.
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
    // The host gets the array itself, and the loop prints what it holds after the call: a nonzero
    // entry as bad, a zero as good. A zero result prints no such line.
    if (!doids.empty() && host_->sobCheck(doids.data(), static_cast<u32>(doids.size())))
        for (u64 d : doids)
            out_ += F(d != 0 ? u"<bad>%llu</bad>\n" : u"<good>%llu</good>\n", static_cast<unsigned long long>(d));
    out_ += F(u"<%s>1</%s>\n", u"zivozSuccess", u"zivozSuccess");
}

// Prints a record's position together with its login session. Everything is looked up before the
// first result line, so the answer is either complete or an error. startRequest lets only DoidRoot
// come this far.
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
    // The identity is tested again at the place where the key is revealed. A root caller from the
    // network gets the fingerprint.
    if (!network_ && authDoid_ == DoidRoot) {
        // 16 bytes encode to 24 characters, which leaves room for the terminator that the
        // assignment to keyText needs.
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


// First half of a two-step command: the form's submit button is named yes, so sending it repeats
// the command with that key and the handler then acts. An unknown doid gets the unknown line and
// still the form, with an empty name.
void HostHttpManSession::confirm(const WChar* command, const WChar* title, const WChar* action, u64 d)
{
    const long long dl = static_cast<long long>(d);
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr)
        unknownDira(d);
    const std::u16string name = Esc(dira != nullptr ? dira->diraName() : u"");
    out_ += F(u"<title>%s</title>\n<h1>%s %s (doid %lld)</h1>\nAre you sure?\n", title, action, name.c_str(), dl);
    out_ += F(u"<form action=\"/zivoz/%s\"><input type=hidden name=doid value=\"%lld\">"
              u"<input type=submit name=yes value=\"%s\"></form>\n",
              command, dl, action);
}

// Stricter than calling confirm directly: an unknown doid gets no form, and with yes it gets an
// error instead of the action. The record can go away between the two requests, so it is looked up
// in both. Callers act only on true.
bool HostHttpManSession::confirmedKnown(const WChar* command, const WChar* title, const WChar* action, u64* d)
{
    if (!doid(u"doid", d))
        return false;
    const long long dl = static_cast<long long>(*d);
    const bool known = host_->findDira(*d) != nullptr;
    if (query_.value(u"yes") == nullptr) {
        if (known)
            confirm(command, title, action, *d);
        else
            out_ += F(u"cannot find dira with doid %lld\n", dl);
        return false;
    }
    if (!known) {
        unknownDira(*d);
        out_ += F(u"Dob %lld does not exist\n", dl);
    }
    return known;
}

// Creates a sob on this host from a doid, a clide, a place and its edprops. The place is pos or
// posdelegate, and one of them must be usable. Missing edprops and a refusal by the host end in a
// 404, the other errors in a page with status 200.
void HostHttpManSession::sobAdd()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/sobAdd\" method=post>doid: <input name=doid><br></br>\n"
                u"clide: <input name=clide><br></br>\n"
                u"transient: <input type=radio name=transient value=1>yes <input type=radio name=transient value=0 "
                u"checked>no<br></br>\n"
                u"hostManData: <input name=hostmandata><br></br>\nposDelegate: <input name=posdelegate><br></br>\n"
                u"pos: <input name=pos>  Pos: (in the form (x,y,z) with NO whitespace)<br></br>\n"
                u"edprops: <textarea name=edprops rows=10 cols=80>"
                u"&lt;edprops&gt;&lt;WAVP&gt;&lt;WA&gt;/dummyEdprop&lt;/&gt;&lt;WAT&gt;EdpropTypeString&lt;/&gt;"
                u"&lt;WV&gt;blah&lt;/&gt;&lt;/&gt;&lt;/&gt;</textarea><br></br>\n"
                u"<input type=submit></form>\n";
        return;
    }
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    const WChar* clide = text(u"clide", true);
    if (clide == nullptr)
        return;
    u64 delegate = 0;
    if (const WChar* v = query_.value(u"posdelegate")) {
        WChar* end = nullptr;
        bool fits = true;
        delegate = StrtoullUFits(v, &end, 0, &fits);
        if (end == v || *end != 0 || !fits)
            delegate = 0;
    }
    const bool transient = flag(u"transient");
    Triple at(0, 0, 0);
    // location runs first, so at is filled when both keys are given. With a delegate and no
    // readable pos it stays (0,0,0). A delegate that did not parse counts as none.
    if (!location(u"pos", &at, false) && delegate == 0) {
        out_ += u"Must have either pos or posDelegate.\n";
        return;
    }
    std::u16string edprops;
    // A body wins over the edprops key, even when it is empty. Without a body an empty edprops
    // value counts as missing.
    if (hasBody_)
        edprops = body_;
    else if (const WChar* e = query_.value(u"edprops"); e != nullptr && *e != 0)
        edprops = e;
    else {
        fail(u"sobAdd failed, no edprops present");
        return;
    }
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(edprops.c_str());
    PoTbufChain* taken = chain.getTbufChain();
    double start = 0;
    const WChar* version = query_.value(u"hostmandata");
    if (host_->sobAdd(d, StringId(clide), delegate, at.x(), at.y(), at.z(), taken, version != nullptr ? version : u"",
                      transient, &start) != 0) {
        fail(u"sobAdd failed");
        return;
    }
    success(d);
    out_ += F(u"<sobtime>%.3lf</sobtime>\n", start);
}

// Gives up the host's sob of that doid. removed is passed through to sobAbandon; deleteDob makes
// the same call with false, after a confirmation step. A nonzero result becomes a 404.
void HostHttpManSession::sobRelease()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/sobRelease\">doid: <input name=doid> removed: "
                u"<input type=checkbox name=removed value=1><input type=submit></form>\n";
        return;
    }
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    if (host_->sobAbandon(d, flag(u"removed")) != 0) {
        fail(u"Not sob");
        return;
    }
    success(d);
}

// Serves hideDob and unhideDob. The command name in the confirmation form has to follow hide, or
// the second request would do the opposite.
void HostHttpManSession::hideDob(bool hide)
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    if (query_.value(u"yes") == nullptr) {
        confirm(hide ? u"hideDob" : u"unhideDob", hide ? u"hideDob confirmation" : u"unhideDob confirmation",
                hide ? u"hideDob" : u"unhideDob", d);
        return;
    }
    host_->setSobInvisible(d, hide);
    out_ += F(hide ? u"Dob %lld hidden!\n" : u"Dob %lld unhidden!\n", static_cast<long long>(d));
}

// Uses confirm and not confirmedKnown, so an unknown doid is left to sobAbandon, whose nonzero
// result becomes the 404.
void HostHttpManSession::deleteDob()
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    if (query_.value(u"yes") == nullptr) {
        confirm(u"deleteDob", u"Delete confirmation", u"Delete", d);
        return;
    }
    if (host_->sobAbandon(d, false) != 0) {
        fail(u"Not sob");
        return;
    }
    success(d);
}

// The closing text is built from the number alone, since the record may no longer exist after
// killDira.
void HostHttpManSession::terminateDob()
{
    u64 d = 0;
    if (!confirmedKnown(u"terminateDob", u"Terminate confirmation", u"Terminate", &d))
        return;
    const long long dl = static_cast<long long>(d);
    host_->killDira(d);
    out_ += F(u"Dob %lld terminated!\n", dl);
}

// Puts an object back into its owner's inventory by asking another service to do it. This method
// only starts that request and does not wait, so a later failure of the request does not appear on
// the page.
void HostHttpManSession::putAwayDob()
{
    u64 d = 0;
    if (!confirmedKnown(u"putAwayDob", u"Put Away confirmation", u"Put Away", &d))
        return;
    const long long dl = static_cast<long long>(d);
    PoxAvManClientFactory* factory = service_->clientFactory();
    if (factory == nullptr) {
        out_ += F(u"Dob %lld NOT being put away! -- hostMan not configured\n", dl);
        return;
    }
    // Owner 0 means none; there is then no inventory to name in requesterDoid, and no request is
    // started.
    const u64 owner = host_->ownerOf(d);
    if (owner == 0) {
        ZLOG(sLog, 3, u"putAwayDob cannot put away doid %llu since it has no ownerDoid", ULL(d));
        out_ += F(u"Dob %lld NOT being put away! -- has no owner\n", dl);
        return;
    }
    PixAvManClient* client = factory->newAvManClient(TBUF_HERE);
    client->setService(u"reposervice");
    client->setCommand(u"repositionobject");
    client->setAvManDoid(d);
    client->setAuthDoid(1);
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"requesterDoid", owner, true);
    q->setNumericValue(u"doidtoreposition", d, true);
    q->setValue(u"position", u"avatar", true);
    ZLOG(sLog, 4, u"putAwayDob starting repo request (%s)\n", q->queryString());
    client->avManClientRequest()->startRequest();
    out_ += F(u"Dob %lld being put away (to doid %llu's inventory)!\n", dl, ULL(owner));
}

void HostHttpManSession::wakeUpDob()
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        unknownDira(d);
        out_ += F(u"Dob %llu does not exist\n", ULL(d));
        return;
    }
    dira->wakeUp(true, false);
    out_ += F(u"Dob %llu woken up!  However, it will probably be hibernating again REAL soon!\n", ULL(d));
}

// Shows the name and the byte counts of the fault domain that holds the object, not the bytes in
// it. The domain is found from the object's address, so a record without an object has none.
void HostHttpManSession::dumpDobMemory()
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        unknownDira(d);
        return;
    }
    const unsigned fid = FidManagerFidIdFromAddress(dira->object());
    // Domain 1 is treated like a failed lookup, so an object there gets no table.
    if (dira->object() == nullptr || fid == 1) {
        out_ += F(u"Could not convert doid %lld to a FidId!\n", static_cast<long long>(d));
        return;
    }
    out_ += F(u"<h2>Domain %u of doid %lld</h2>\n", fid, static_cast<long long>(d));
    if (StdFidImpl* fids = FidProcessManager())
        out_ += F(u"<table border=\"1\"><tr><td>Name</td><td>%s</td></tr>\n<tr><td>Committed</td><td>%u bytes</td></tr>\n"
                  u"<tr><td>Free</td><td>%u bytes</td></tr>\n<tr><td>Reserved</td><td>%u bytes</td></tr>\n</table>\n",
                  Esc(fids->fidName(fid) != nullptr ? fids->fidName(fid) : u"").c_str(), fids->fidCommittedBytes(fid),
                  fids->fidFreeBytes(fid), fids->fidReservedBytes(fid));
}

void HostHttpManSession::timing()
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    // The chain is released here once its bytes are copied; a null one leaves the answer without
    // content.
    if (PoTbufChain* page = host_->deveTimingPage(d)) {
        std::vector<u8> bytes;
        HostChainBytes(page, &bytes, 16u << 20);
        page->deleteMe(TBUF_HERE);
        // The page arrives as UTF-16 with the low byte first: 3C 00 becomes the character 003C.
        // The condition drops an odd last byte and is false at once for an empty page, where
        // size() - 1 would wrap.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out_.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
}

// Tells the avatar object behind doid that it no longer owns poid. The checks narrow down: keys
// present, numbers readable, record known, object an avatar. Apart from an unreadable number, each
// failure is a 404.
void HostHttpManSession::notifyPobLost()
{
    u64 d = 0, poid = 0;
    if (!present({{u"doid", u"Error no doid provided by requester"}, {u"poid", u"Error no poid provided by requester"}}))
        return;
    if (!doid(u"doid", &d) || !uint64(u"poid", &poid))
        return;
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        unknownDira(d);
        fail(u"Not sob");
        return;
    }
    // The type in the static_cast must be the one named in typeid, since the cast itself checks
    // nothing at run time.
    auto* avatar =
        static_cast<PiWobAvatar*>(host_->interfaceOfDoid(d, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), -1));
    if (avatar == nullptr) {
        fail(u"That doid is not an avatar");
        return;
    }
    // Calls into the object go through FidGuardedCall with the object's address, here as in
    // teleportDestination and doReposition.
    FidGuardedCall(dira->object(), [&] { avatar->onPobOwnershipLost(poid); });
}

// Answers whether two objects are close enough for a give or lend: 0 yes, 1 not both on this host,
// 2 a position is unknown, 3 too far apart or on different layers. It changes nothing, and the
// refusals are ordinary pages with status 200.
void HostHttpManSession::giveLendAllowed()
{
    u64 initiator = 0, recipient = 0;
    if (!present({{u"initiatordoid", u"no initiatorDoid provided by requester"},
                  {u"recipientdoid", u"no recipientDoid provided by requester"}}))
        return;
    if (!doid(u"initiatordoid", &initiator) || !doid(u"recipientdoid", &recipient))
        return;
    HostManDira* a = host_->findDira(initiator);
    HostManDira* b = host_->findDira(recipient);
    if (a == nullptr)
        unknownDira(initiator);
    if (b == nullptr)
        unknownDira(recipient);
    out_ += u"<Answer>";
    DiraPosition pa, pb;
    if (a == nullptr || b == nullptr) {
        out_ += u"<Result>1</Result><Error>One or more of the thobs are not on this Zivoz</Error>"
                u"<Description>Move closer to one another to perform the exchange</Description>";
    } else if (b->determinePosition(&pb) != 0) {
        // The conditions of this chain also fill pb and pa, so the distance test is reached only
        // when both are set. The recipient is asked first: if both positions are unknown, the
        // answer names the recipient.
        out_ += u"<Result>2</Result><Error>Could not get position of the recipient</Error>"
                u"<Description>Could not perform the exchange.  Try moving closer together.</Description>";
    } else if (a->determinePosition(&pa) != 0) {
        out_ += u"<Result>2</Result><Error>Could not get position of the initiator</Error>"
                u"<Description>Could not perform the exchange.  Try moving closer together.</Description>";
    } else if (Triple::distance(pa.position, pb.position) > 3.5 || pa.layer != pb.layer) {
        // Exactly 3.5 still passes. Equal coordinates on different layers do not, and get the same
        // result number as a distance.
        out_ += u"<Result>3</Result><Error>Distance is larger than 3.5</Error>"
                u"<Description>Could not perform the exchange.  You must be within 10 feet of one "
                u"another.</Description>";
    } else {
        out_ += u"<Result>0</Result>";
    }
    out_ += u"</Answer>";
}

// Prints the place of a record or, with type=teleportdest, the destination the object gives for
// the requester. Only the second way sets a heading; otherwise it prints as 0.00.
void HostHttpManSession::dobLocation()
{
    u64 d = 0;
    if (!doid(u"doid", &d))
        return;
    const WChar* type = query_.value(u"type");
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        out_ += u"<Error>Could not find dira</Error>\n";
        return;
    }
    DiraPosition pos;
    double heading = 0.0;
    if (type != nullptr && std::u16string(type) == u"teleportdest") {
        if (!teleportDestination(dira, d, &pos, &heading)) {
            out_ += u"<Error>This dira is not a teleport destination</Error>\n";
            return;
        }
    } else if (!dira->isOperating() || dira->determinePosition(&pos) != 0) {
        out_ += u"<Error>Could not find position</Error>\n";
        return;
    }
    out_ += F(u"<%s>%.2f</%s>\n", u"posX", pos.position.x(), u"posX");
    out_ += F(u"<%s>%.2f</%s>\n", u"posY", pos.position.y(), u"posY");
    out_ += F(u"<%s>%.2f</%s>\n", u"posZ", pos.position.z(), u"posZ");
    out_ += F(u"<%s>%.2f</%s>\n", u"heading", heading, u"heading");
    out_ += F(u"<%s>%d</%s>\n", u"layer", static_cast<int>(pos.layer), u"layer");
}

// All or nothing: a character that is no hexadecimal digit, or a seventeenth digit, gives 0 and
// not part of a set. 1F is read as (1 << 4) | 15, which is 31.
u64 HostHttpManSession::requesterPrivileges()
{
    // Up to 16 hexadecimal digits: the last 8 the low word, those before them the high word.
    const WChar* v = query_.value(u"requesterPrivs");
    if (v == nullptr)
        return 0;
    u64 set = 0;
    size_t n = 0;
    for (; v[n] != 0; ++n) {
        const WChar c = v[n];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        // The length is tested before the shift, which would otherwise push the first digit out of
        // the 64 bits.
        if (digit < 0 || n == 16)
            return 0;
        set = (set << 4) | static_cast<u64>(digit);
    }
    return set;
}

bool HostHttpManSession::teleportDestination(HostManDira* dira, u64 d, DiraPosition* pos, double* heading)
{
    u64 requester = 0;
    if (const WChar* v = query_.value(u"requester")) {
        WChar* end = nullptr;
        bool fits = true;
        // Decimal only, unlike the doid keys, which are read with base 0. A requester that does
        // not parse counts as 0, the same as none.
        requester = StrtoullUFits(v, &end, 10, &fits);
        if (end == v || *end != 0 || !fits)
            requester = 0;
    }
    const u64 privileges = requesterPrivileges();
    auto* face = static_cast<PixTeleportServiceTeleportDestProvider*>(
        host_->interfaceOfDoid(d, InterfaceStringIdFromTypeInfo(typeid(PixTeleportServiceTeleportDestProvider)), -1));
    if (face == nullptr || dira->object() == nullptr)
        return false;
    // Starts as a refusal, so a guarded call that ends before the assignment counts as no
    // destination.
    int answer = 1;
    int layer = 0;
    FidGuardedCall(dira->object(),
                   [&] { answer = face->teleportDestination(requester, privileges, &pos->position, &layer, heading); });
    pos->layer = static_cast<u32>(layer);
    return answer == 0;
}

// Shows the form for doReposition and changes nothing itself. The doid is passed on unparsed, so
// it is escaped for the value attribute.
void HostHttpManSession::reposition()
{
    const WChar* d = query_.value(u"doid");
    out_ += F(u"<form action=\"/zivoz/doReposition\">doid: <input name=doid value=\"%s\"> location: <input "
              u"name=location value=\"(0,0,6000000)\"> layer: <input name=layer value=\"0\"><input type=submit></form>\n",
              Esc(d != nullptr ? d : u"").c_str());
}

// Moves an object through its editable interface and reports its place before and after. The page
// is a log: a position that cannot be read leaves out or changes its own line and does not stop
// the rest.
void HostHttpManSession::doReposition()
{
    u64 d = 0, layer = 0;
    Triple to(0, 0, 0);
    if (!doid(u"doid", &d) || !location(u"location", &to, true) || !uint64(u"layer", &layer))
        return;
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr || dira->object() == nullptr) {
        out_ += u"HostMan::dira() returned NULL<br></br>\n";
        return;
    }
    const std::u16string label = Esc(F(u"%s-%lld", dira->diraName(), static_cast<long long>(d)));
    const int layerNumber = static_cast<int>(layer);
    DiraPosition from;
    if (dira->determinePosition(&from) == 0)
        out_ += F(u"Repositioning %s from (%.2f,%.2f,%.2f) layer %d<br></br>\n", label.c_str(), from.position.x(),
                  from.position.y(), from.position.z(), static_cast<int>(from.layer));
    else
        out_ += F(u"Repositioning %s from unknown location<br></br>\n", label.c_str());
    // This program has no physics world to probe the location with: the point stays as given.
    out_ += F(u"where is (%.2f,%.2f,%.2f)<br></br>", to.x(), to.y(), to.z());
    out_ += F(u"repositioning %s to (%.2f,%.2f,%.2f) layer %d using ", label.c_str(), to.x(), to.y(), to.z(),
              layerNumber);
    auto* editable = static_cast<PixEditableObject*>(
        host_->interfaceOfDoid(d, InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
    // Without the interface nothing is moved, and no name follows the word using on the page.
    if (editable != nullptr) {
        out_ += u"PixEditableObject";
        EdpropPosOrDel where{};
        where.posMode = 0;
        where.layer = static_cast<u8>(layer);
        where.position = to;
        FidGuardedCall(dira->object(), [&] { EditorSetEditablePosition(editable, where); });
    }
    out_ += u"<br></br>\n";
    // Read again from the record and not taken from to, so the line shows the place the record
    // reports after the call.
    DiraPosition now;
    if (dira->determinePosition(&now) == 0)
        out_ += F(u"%s is now at (%.2f,%.2f,%.2f) layer %d<br></br>\n", label.c_str(), now.position.x(),
                  now.position.y(), now.position.z(), static_cast<int>(now.layer));
}

HostManDira* HostHttpManSession::sobRecord(u64 d)
{
    HostManDira* dira = host_->findDira(d);
    if (dira == nullptr) {
        out_ += F(u"<error>unable to find the dira for doid %llu</error>\n", ULL(d));
        return nullptr;
    }
    if (dira->kind() != DiraTypeSob) {
        out_ += F(u"<error>dira %llu is not a sob</error>\n", ULL(d));
        return nullptr;
    }
    return dira;
}

// Checks doid, pos, layer and heading in that order, then the record, and stops at the first that
// fails. pos is read as optional, so location adds no line of its own and the page has a single
// error for it.
void HostHttpManSession::teleport()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/teleport\">doid: <input name=doid> pos: <input name=pos> layer: <input "
                u"name=layer value=0>  Heading: (required)<input name=heading value=0><input type=submit></form>\n";
        return;
    }
    u64 d = 0, layer = 0;
    Triple to(0, 0, 0);
    double heading = 0;
    if (query_.value(u"doid") == nullptr || !doid(u"doid", &d)) {
        out_ += u"<error>doid not present or unreadable</error>";
        return;
    }
    if (!location(u"pos", &to, false)) {
        out_ += u"<error>pos not present or unreadable</error>";
        return;
    }
    if (query_.value(u"layer") == nullptr || !uint64(u"layer", &layer)) {
        out_ += u"<error>layer not present or unreadable in zivoz/teleport</error>";
        return;
    }
    if (query_.value(u"heading") == nullptr || !real(u"heading", &heading)) {
        out_ += u"<error>heading not present or unreadable</error>";
        return;
    }
    if (sobRecord(d) == nullptr)
        return;
    // No object of this program offers the teleportable face.
    out_ += F(u"<error>dira %llu does not implement the PiTeleportServiceTeleportable interface</error>\n", ULL(d));
}

// Narrows down step by step: readable doid, known record, sob, avatar. Each step has its own
// error, so the text tells how far the request came.
void HostHttpManSession::inventory()
{
    if (!hasKeys()) {
        out_ += u"<form action=\"/zivoz/inventory\">doid: <input name=doid><input type=submit></form>\n";
        return;
    }
    u64 d = 0;
    if (query_.value(u"doid") == nullptr || !doid(u"doid", &d)) {
        out_ += u"<error>doid not present or unreadable</error>";
        return;
    }
    if (sobRecord(d) == nullptr)
        return;
    auto* avatar =
        static_cast<PiWobAvatar*>(host_->interfaceOfDoid(d, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), -1));
    if (avatar == nullptr) {
        out_ += F(u"<error>there is no avatar for doid %llu on this ihost</error>\n", ULL(d));
        return;
    }
    // The avatars of this program carry no inventory the host can list.
    out_ += F(u"<error>the avatar for doid %llu has no inventory</error>\n", ULL(d));
}

// Turns up to 12 points into the text face,count,x,y and so on, and back into a form. Points come
// from poly as cells of a cube face, or from p0 to p11 as world coordinates; both become
// CubeFacePoints, which are snapped to the grid and shown again as world coordinates. Nothing on
// the host changes.
void HostHttpManSession::coordPoly()
{
    PoxEarthCoordSystem* earth = service_->earthCoordSystem();
    PixTerrainCoordSystem* coords = earth != nullptr ? earth->coordinateSystem() : nullptr;
    if (host_ == nullptr || host_->environment() == nullptr || coords == nullptr) {
        out_ += u"<error>terrainCoordSystem not available</error>";
        return;
    }
    // Face units for each cell: a coordinate of 20000 lies in cell 2, since 20000 / 8192 is 2 with
    // the rest dropped.
    constexpr u32 Grid = 8192;
    constexpr u32 MaxPoints = 12;
    std::vector<CubeFacePoint> points;
    // "face,count,x,y,...": numbers each followed by one separating character.
    if (const WChar* poly = query_.value(u"poly")) {
        std::vector<u64> numbers;
        // Reads at most 26 numbers: the face, the count and 12 pairs. Any one character after a
        // number counts as the separator, and text that is no number ends the list without an
        // error.
        for (const WChar* p = poly; *p != 0 && numbers.size() < 2 + 2 * MaxPoints;) {
            WChar* end = nullptr;
            const u64 v = StrtoullU(p, &end, 10);
            if (end == p)
                break;
            numbers.push_back(v);
            p = *end != 0 ? end + 1 : end;
        }
        // The count is known to be 1 to 12 before it enters the product, so the sum cannot wrap
        // and the indexes below stay inside numbers. 2,2,1,1,4,1 has the 6 numbers it needs and
        // gives two points on face 2; with one number missing no point is taken.
        if (numbers.size() >= 2 && numbers[0] < 6 && numbers[1] >= 1 && numbers[1] <= MaxPoints &&
            numbers.size() >= 2 + 2 * numbers[1])
            for (u64 i = 0; i < numbers[1]; ++i) {
                CubeFacePoint c;
                c.face = static_cast<u16>(numbers[0]);
                c.x = static_cast<int32_t>(std::min<u64>(numbers[2 + 2 * i] * Grid, CubeFaceSize));
                c.y = static_cast<int32_t>(std::min<u64>(numbers[3 + 2 * i] * Grid, CubeFaceSize));
                points.push_back(c);
            }
    }
    // These points are added behind those from poly until there are 12. Empty fields are skipped
    // and the numbering closes up: p0 and p3 alone become the points with index 1 and 2.
    for (u32 i = 0; i < MaxPoints && points.size() < MaxPoints; ++i) {
        const WChar* v = query_.value(F(u"p%u", i).c_str());
        if (v == nullptr || *v == 0)
            continue;
        // The opening parenthesis is optional, and the character after each number is skipped
        // whatever it is. A value that breaks off leaves the remaining coordinates at 0.
        const WChar* p = *v == u'(' ? v + 1 : v;
        double c[3] = {};
        for (int k = 0; k < 3; ++k) {
            WChar* end = nullptr;
            c[k] = StrtodU(p, &end);
            if (end == p)
                break;
            p = *end != 0 ? end + 1 : end;
        }
        const Triple at(c[0], c[1], c[2]);
        // Drops points no farther than 5,000,000 from the origin, which also catches a field
        // without a number, since it reads as (0,0,0).
        if (at.length() <= 5000000.0)
            continue;
        CubeFacePoint f;
        coords->worldToCubeFace(at, &f);
        points.push_back(f);
    }
    // The text has one face for all points, taken from the first. Without points it is just 0,0
    // and a comma.
    const u32 face = points.empty() ? 0 : points[0].face;
    std::u16string result = F(u"%u,%u,", face, static_cast<u32>(points.size()));
    for (CubeFacePoint& c : points) {
        // The text gets whole cells. The point then moves to one unit past the cell's lower edge:
        // 20000 gives cell 2 and becomes 2 * 8192 + 1 = 16385, which divides to cell 2 again in
        // the table below.
        result += F(u"%u,%u,", static_cast<u32>(c.x) / Grid, static_cast<u32>(c.y) / Grid);
        c.x = static_cast<int32_t>(static_cast<u32>(c.x) / Grid * Grid + 1);
        c.y = static_cast<int32_t>(static_cast<u32>(c.y) / Grid * Grid + 1);
    }
    out_ += u"<title>CoordPoly</title>\n<h1>CoordPoly</h1>\n<FORM ACTION=\"/zivoz/coordPoly\">\n";
    const u64 pilot = host_->environment()->integerVariable(StringId(u"pilotDoid"), 0);
    DiraPosition at;
    if (HostManDira* dira = pilot != 0 ? host_->findDira(pilot) : nullptr; dira != nullptr && dira->determinePosition(&at) == 0)
        out_ += F(u"Current Pilot (avoid %llu) is at approximately: <FONT color=800080>(%0.2f,%0.2f,%0.2f)</FONT>\n<BR></BR>",
                  ULL(pilot), at.position.x(), at.position.y(), at.position.z());
    out_ += u"<TABLE border=1><TR><td>Index</td>\n<td>Cartesian Coords: '(x,y,z)' (no spaces!)</td>\n<td>Sector Map "
            u"Coords</td>\n</TR>\n";
    for (u32 i = 0; i < MaxPoints; ++i) {
        out_ += F(u"<TR><td>%u</td><td>\n", i + 1);
        if (i < points.size()) {
            Triple shown(0, 0, 0);
            coords->cubeFaceToWorld(points[i], 0, &shown);
            out_ += F(u"    <INPUT NAME=p%u SIZE=40 VALUE=(%0.2f,%0.2f,%0.2f)>\n", i, shown.x(), shown.y(), shown.z());
            out_ += F(u"</td><td>face %u: (%u, %u)</td>\n</TR>\n", static_cast<u32>(points[i].face),
                      static_cast<u32>(points[i].x) / Grid, static_cast<u32>(points[i].y) / Grid);
        } else {
            out_ += F(u"    <INPUT NAME=p%u SIZE=40 VALUE=>\n</td><td>(not set)</td>\n</TR>\n", i);
        }
    }
    out_ += u"</TABLE>\n";
    // After a submit the result is shown as text to copy. On the first visit it fills an input
    // named poly instead, where an existing text can be entered.
    if (hasKeys())
        out_ += F(u"CoordPoly (the string you need for the dasp):<BR></BR><CENTER><FONT color=800080>%s</FONT></CENTER>",
                  result.c_str());
    else
        out_ += F(u"Initialize from this CoordPoly: (cubeFace,count,x,y...x,y)<BR></BR><INPUT NAME=poly SIZE=80 "
                  u"VALUE=\"%s\">",
                  result.c_str());
    out_ += u"<INPUT TYPE=SUBMIT>\n</FORM>\n<HR></HR>";
    out_ += u"Use this form to build a 'coordPoly' string suitable for use with a polygonal activity zone using the "
            u"'useCoordPoly' feature.";
    out_ += u"Enter the cartesian coordinates of your convex polygon, in order, then press submit. NOTE: Cartesian "
            u"coords will be 'snapped to closest sector coord'";
}

// Writes a description of the host's objects to a file, while out_ collects a report for the page.
// False means that no write was started and startRequest must finish. After true the file
// callbacks finish, perhaps even before this returns, so no member may be touched once the write
// has started.
bool HostHttpManSession::dumpUuDobs()
{
    std::vector<u64> doids;
    if (query_.value(u"doid") != nullptr) {
        u64 d = 0;
        if (!doid(u"doid", &d))
            return false;
        doids.push_back(d);
    } else {
        for (HostManDira* dira : host_->diras())
            doids.push_back(dira->doid());
    }
    std::u16string file = u"\n";
    // Only layer 0 lists objects. On another layer the file gets a status line with the host and
    // the layer, and it is still written.
    if (host_->layer() != 0) {
        file += F(u"<status>host 0x%08x primary layer %d</status>\n", host_->sectorHost(), host_->layer());
    } else {
        unsigned uu = 0, other = 0;
        for (u64 d : doids) {
            HostManDira* dira = host_->findDira(d);
            if (dira == nullptr)
                continue;
            const std::u16string clide = Esc(HostClideText(dira->clide()));
            const WChar* c = clide.c_str();
            const unsigned long long du = ULL(d);
            u64 carrier = 0;
            DiraPosition pos;
            double radius = 0;
            // The first filter that applies gives the reason on the page and in the log. The order
            // matters: pos and radius are filled by conditions late in the chain, so only the last
            // branch can use them. A record that cannot tell its carrier is treated like one that
            // has a carrier.
            if (!dira->isOperating()) {
                out_ += F(u"<p>%llu, %s is not operating, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping non-operating dira, %llu\n", du);
            } else if (clide.empty()) {
                out_ += F(u"<p>%llu, %s has a bad clide, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping dira with a bad clide, %llu, %s\n", du, c);
            } else if (dira->kind() != DiraTypeSob) {
                out_ += F(u"<p>%llu, %s is not a sob, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping non-sob, %llu\n", du);
            } else if (dira->transient()) {
                out_ += F(u"<p>%llu, %s is transient, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping transient dob, %llu\n", du);
            } else if (!dira->carrierDoid(&carrier) || carrier != 0) {
                out_ += F(u"<p>%llu, %s is delegated, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping delegated dob, %llu\n", du);
            } else if (dira->determinePosition(&pos) != 0) {
                out_ += F(u"<p>%llu, %s returns error for pos, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping dob since can't determine pos, %llu\n", du);
            } else if (dira->viewRadius(&radius) != 0) {
                out_ += F(u"<p>%llu, %s returns error for radius, skipping\n", du, c);
                ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: skipping dob since can't determine radius, %llu\n",
                     du);
            } else {
                file += F(u" <dob>\n  <doid>%llu</doid>\n", du);
                // A uu dob gets a full entry; any other sob that passed the filters gets only its
                // doid and the flag 0.
                if (dira->isUuDob()) {
                    ++uu;
                    ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: found dob, %llu\n", du);
                    const Triple& p = pos.position;
                    out_ += F(u"<p>%llu, %s, pos (%.2lf,%.2lf,%.2lf), radius %.2f\n", du, c, p.x(), p.y(), p.z(), radius);
                    file += F(u"  <isuudob>1</isuudob>\n  <clide>%s</clide>\n", c);
                    file += F(u"  <x>%.2lf</x>\n  <y>%.2lf</y>\n  <z>%.2lf</z>\n  <r>%.2lf</r>\n", p.x(), p.y(), p.z(),
                              radius);
                    file += F(u"  <uuversion>%d</uuversion>\n  <visclass>%d</visclass>\n",
                              static_cast<int>(dira->staticUploadVersion()), static_cast<int>(dira->visClass()));
                } else {
                    ++other;
                    ZLOG(sLog, 5, u"HostHttpManSession::dumpUuDobs: found non-uu dob, %llu\n", du);
                    out_ += F(u"<p>%llu, %s is not uu\n", du, c);
                    file += u"  <isuudob>0</isuudob>\n";
                }
                file += u" </dob>\n";
            }
        }
        out_ += F(u"<p>found %u valid uudobs</p>\n<p>found %u valid non-uudobs</p>\n", uu, other);
    }
    PoxDobCluster* cluster = host_->cluster();
    if (cluster != nullptr && cluster->clusterId() != nullptr && *cluster->clusterId() != 0)
        file += F(u"  <clusterid>%s</clusterid>\n", Esc(cluster->clusterId()).c_str());
    PiTfsFileSystem* fs = cluster != nullptr ? cluster->fileSystem() : nullptr;
    if (fs == nullptr) {
        fail(u"write error: no file system(0)");
        return false;
    }
    const std::string utf8 = Utf8Of(file);
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendData(utf8.data(), static_cast<u32>(utf8.size()));
    PoTbufChain* data = chain.getTbufChain();
    file_ = fs->newFile(TBUF_HERE);
    // The callbacks need this session alive until one of them has called finish. User, name and
    // access are set before the request starts, as the completion may follow at once.
    file_->setFileUser(this);
    file_->setName(u"/uudobdata.xml");
    file_->setOwnerOnly();
    file_->newWriteRequest(TfsWriteModeTruncateAndReplace, data)->startRequest();
    return true;
}

}  // namespace

// Each request gets its own session, which deletes itself in the end. The service must outlive it,
// since header and putAwayDob still read from it.
PixAvManSession* HostHttpMan::newAvManSession() { return new HostHttpManSession(this); }
