/*
 * Serves the loginMan pages and runs the logins started from them. LoginAdminPages makes an
 * AdminPage for each page session, and the page picks its answer by command. A login does not
 * answer at once: it starts a manager session with a LoginAdminTrampoline as its user, and the
 * page waits until that trampoline reports back. On success the trampoline moves into the shared
 * list behind the active-logins table; on failure it deletes itself. Page and trampoline point at
 * each other while waiting, so whichever finishes first must cut both links before it answers or
 * goes away.
 */
#include "LoginManager/LoginAdminPages.h"

#include "AvMan/AvManPageSession.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "Inet/InetAddr.h"
#include "Unicode/UniString.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <list>
#include <string>

namespace {

inline unsigned long long Ull(u64 value) { return value; }

// The text is built in a buffer of 1024 characters, so callers format one row or sentence at a
// time and join the pieces as strings.
std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[1024];
    SnprintfU(text, 1024, format, args...);
    return text;
}

// Null reads as empty text, so optional callback strings can be passed straight in.
std::u16string Escape(const WChar* text)
{
    return HtmlEscape(text != nullptr ? text : u"");
}

// A decimal number; false when the text is not one.
bool ReadNumber(const WChar* text, u64* out)
{
    // Missing and empty text both fail without touching out, which is why callers preset their
    // variable to the default they want.
    if (text == nullptr || *text == 0)
        return false;
    u64 value = 0;
    for (const WChar* p = text; *p != 0; ++p) {
        // The limit is tested before multiplying, so value cannot wrap. The largest value let
        // through is 1844674407370955160, and ten times that plus 9 still fits in 64 bits. Signs
        // and spaces are rejected as well.
        if (*p < u'0' || *p > u'9' || value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<u64>(*p - u'0');
    }
    *out = value;
    return true;
}

// Each of these doids becomes a one-click login link in loginList, sent with empty name, password
// and home.
const u64 QuickLinkDoids[8] = {69201, 69301, 100001, 100002, 100003, 200001, 200002, 200003};

class AdminPage;

}  // namespace

// One login started from the pages: the session user that answers the waiting page and, once
// logged in, the line of the active-logins table.
class LoginAdminTrampoline final : public PixLoginManagerSessionUser
{
public:
    LoginAdminTrampoline(LoginAdminPages* pages, AdminPage* page) : pages(pages), page(page) {}

    void onLoginSucceeded(PixLoginManagerSession* session, u64 doid, const WChar* avName, u64 dobHome,
                          const WChar* versionWarningUrl, const WChar* ticket, const WChar* sslTicket,
                          const WChar* domain) override;
    void onLoginFailed(PixLoginManagerSession* session, int code, const WChar* message, double suspensionTimeLeft,
                       const WChar* versionErrorUrl) override;
    void onLoggedOut(PixLoginManagerSession* session) override;

    // Not owned; the pages own this object instead, from add until take, clear or their
    // destructor.
    LoginAdminPages* pages;
    // The page waiting for the result; null once a result has been handed to it.
    AdminPage* page;
    // Set by startLogin before the request starts, and null again when the session is ending by
    // itself.
    PixLoginManagerSession* session = nullptr;
    u64 doid = 0;
    std::u16string name;
    u64 dobHome = 0;
    // Given out by add on success; 0 means the login is not in the list.
    u32 handle = 0;
};

// Holds the successful logins and owns them; a login still in progress is held by its waiting
// page.
struct LoginAdminPagesList
{
    std::list<LoginAdminTrampoline*> logins;
    // The handle given out last, not the next free one: add increments it before use, so the first
    // login gets 1.
    u32 nextHandle = 0;
};

namespace {

// One page session that is also its own request, so deleting the object ends both.
class AdminPage final : public AvManPageSession, public PixRequest
{
public:
    AdminPage(LoginAdminPages* pages, PixLoginManager* manager) : pages_(pages), manager_(manager) {}

    PixRequest* request() override { return this; }
    void startRequest() override;
    // The page is dropped before it was answered. A login still in progress goes with it: its
    // session is cancelled, and as cancelling makes no callback to the session's user, the
    // trampoline has to be deleted here.
    void cancelRequest() override
    {
        if (LoginAdminTrampoline* trampoline = waitingFor) {
            waitingFor = nullptr;
            if (trampoline->session != nullptr)
                trampoline->session->request()->cancelRequest();
            delete trampoline;
        }
        delete this;
    }
    // The chain takes a length in bytes and a character has two, so a page of 500 characters is
    // sent as 1000 bytes.
    void answerPage(const std::u16string& text) { answerChain(HttpChainFromBytes(text.data(), text.size() * 2), AvManResultText); }

    // Set only between startLogin and the login's result. While it is set, cancelling the page
    // also cancels the login.
    LoginAdminTrampoline* waitingFor = nullptr;

private:
    void startLogin();
    void logout();
    void versionPage(bool warning);

    LoginAdminPages* pages_;
    PixLoginManager* manager_;
};

void AdminPage::startRequest()
{
    if (command_.empty()) {
        answerPage(u"<HTML>\n" + pages_->loginList() +
                   u"<p><A HREF=/loginMan/versionwarningurl>Version Warning screen</A>\n"
                   u"<p><A HREF=/loginMan/versionerrorurl>Version Error screen</A>\n</HTML>\n");
    } else if (command_ == u"login") {
        // Any query key starts a login straight away, which is how the quick links work; a bare
        // login command shows the form instead.
        if (queryHasKeys()) {
            startLogin();
        } else if (requester_ == nullptr) {
            // Without a requester there is nobody to send the form to, so the page just ends.
            delete this;
        } else {
            answerPage(u"<HTML>\n"
                       u"  <FORM METHOD=GET ACTION=/loginMan/login>\n"
                       u"    Doid (only need to specify one of doid or name):     <INPUT NAME=doid><BR>\n"
                       u"    Name (only need to specify one of doid or name):     <INPUT NAME=name><BR>\n"
                       u"    Password:     <INPUT NAME=password><BR>\n"
                       u"    DobHome (optional):     <INPUT NAME=home><BR>\n"
                       u"    Force login (if set overrides previous logins):     <INPUT NAME=loginOverride type=checkbox value=\"1\"><BR>\n"
                       u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n"
                       u"  </FORM>\n"
                       u"</HTML>\n");
        }
    } else if (command_ == u"logout") {
        logout();
    } else if (command_ == u"versionwarningurl") {
        versionPage(true);
    } else if (command_ == u"versionerrorurl") {
        versionPage(false);
    } else {
        fail(u"bad method");
    }
}

// Leaves the page unanswered; onLoginSucceeded or onLoginFailed answers it later. Everything must
// be linked and set before the session starts, because a failure such as a full login table is
// reported from inside startRequest.
void AdminPage::startLogin()
{
    auto* trampoline = ZAMTA_NEW(LoginAdminTrampoline)(pages_, this);
    waitingFor = trampoline;
    // Stays 0 when the form field is empty or not a number, and the login then relies on the name.
    u64 doid = 0;
    ReadNumber(queryValue(u"doid"), &doid);
    u64 loginOverride = 0;
    ReadNumber(queryValue(u"loginOverride"), &loginOverride);
    PixLoginManagerSession* session = manager_->newLoginManagerSession();
    trampoline->session = session;
    session->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
    session->setDoid(doid);
    if (const WChar* name = queryValue(u"name"))
        session->setAvName(name);
    // Without a home the session's address stays 0, and the session then uses the manager's login
    // host address.
    if (const WChar* home = queryValue(u"home"))
        session->setHostAddr(ParseHostAddr(home));
    if (const WChar* password = queryValue(u"password"))
        session->setPassword(password);
    if (const WChar* clientName = queryValue(u"clientname"))
        session->setClientName(clientName);
    if (const WChar* noInstantiate = queryValue(u"noinstantiate"))
        session->setNoInstantiate(StringBoolValue(noInstantiate));
    if (loginOverride != 0)
        session->setLoginOverride(true);
    session->setLoginManagerSessionUser(trampoline);
    // Has to be the last statement: the trampoline may already have deleted itself when this
    // returns.
    session->request()->startRequest();
}

void AdminPage::logout()
{
    // A missing or malformed session value leaves 0, which add never gives out, so it ends in the
    // error page below.
    u64 handle = 0;
    ReadNumber(queryValue(u"session"), &handle);
    LoginAdminTrampoline* found = pages_->take(handle);
    if (found == nullptr) {
        answerPage(u"<HTML>\n" + Format(u"Error, could not find session %llu\n", Ull(handle)));
        return;
    }
    // Built before the delete below, because it reads the name and doid of the login that is about
    // to go.
    const std::u16string text =
        u"<HTML>\n" + Format(u"Logged out %s, doid %llu\n", Escape(found->name.c_str()).c_str(), Ull(found->doid));
    PixLoginManagerSession* session = found->session;
    // The trampoline goes before its session. This order relies on the session's cancelRequest
    // sending the logout without calling its user.
    found->session = nullptr;
    delete found;
    if (session != nullptr)
        session->request()->cancelRequest();
    answerPage(text);
}

// Builds either page from the optional clientversion and serverversion values. A missing value
// leaves its part empty, so the sentence still reads properly; a given 1.2 appears in bold within
// quotes.
void AdminPage::versionPage(bool warning)
{
    const WChar* client = queryValue(u"clientversion");
    const WChar* server = queryValue(u"serverversion");
    const std::u16string clientPart = client != nullptr ? Format(u" <B>\"%s\"</B>", Escape(client).c_str()) : u"";
    const std::u16string serverPart = server != nullptr ? Format(u" <B>\"%s\"</B>", Escape(server).c_str()) : u"";
    if (warning)
        answerPage(u"<HTML>\n<HEAD>\n<TITLE>Warning: Zamta Client Version Mismatch</TITLE>\n</HEAD>\n<BODY>\n"
                   u"<H2>Warning: Zamta Client Version Mismatch</H2>\n<P>Zamta Client version" +
                   clientPart + u" that you are running might be incompatible with Zamta\nServer version" + serverPart +
                   u". Proceed at your own risk.</P>\n</BODY>\n</HTML>\n");
    else
        answerPage(u"<HTML>\n<HEAD>\n<TITLE>Error: Zamta Client Version Mismatch</TITLE>\n</HEAD>\n<BODY>\n"
                   u"<H2>Error: Login Failed: Zamta Client Version Mismatch</H2>\n<P>Zamta Client version" +
                   clientPart + u" that you are running is not compatible with Zamta\nServer version" + serverPart +
                   u". Please exit Zamta Client and install another client\nversion if you want to access this server.</P>\n"
                   u"</BODY>\n</HTML>\n");
}

}  // namespace

// Lists the login first and answers the waiting page second, so that the table in the answer
// already contains the new login.
void LoginAdminTrampoline::onLoginSucceeded(PixLoginManagerSession*, u64 loggedDoid, const WChar* avName, u64 home,
                                            const WChar* versionWarningUrl, const WChar*, const WChar*, const WChar*)
{
    doid = loggedDoid;
    name = avName != nullptr ? avName : u"";
    // Longer names are cut to 127 characters; the stored name is raw and is escaped each time it
    // is printed.
    if (name.size() > 127)
        name.resize(127);
    dobHome = home;
    pages->add(this);
    AdminPage* waiting = page;
    page = nullptr;
    if (waiting == nullptr)
        return;
    // Without this, cancelling the page later would also cancel and delete the login that is now
    // in the list.
    waiting->waitingFor = nullptr;
    std::u16string text = u"<HTML>\n" + Format(u"%s, doid %llu, is logged in at dobHome %s\n", Escape(name.c_str()).c_str(),
                                               Ull(doid), HostAddrString(dobHome, true));
    if (versionWarningUrl != nullptr)
        text += Format(u"<p>Version warning: %s\n", Escape(versionWarningUrl).c_str());
    text += u"<p>\n" + pages->loginList() + u"</HTML>\n";
    waiting->answerPage(text);
}

void LoginAdminTrampoline::onLoginFailed(PixLoginManagerSession*, int, const WChar* message, double,
                                         const WChar* versionErrorUrl)
{
    // This login was never added to the list, so only the link to the page has to be cut. The
    // message is used before returning, as it belongs to the caller.
    AdminPage* waiting = page;
    page = nullptr;
    if (waiting != nullptr) {
        waiting->waitingFor = nullptr;
        std::u16string text = u"<HTML>\n" + Format(u"Login failed, %s\n", Escape(message).c_str());
        if (versionErrorUrl != nullptr)
            text += Format(u"<p>Version error: %s\n", Escape(versionErrorUrl).c_str());
        text += u"<p>\n" + pages->loginList() + u"</HTML>\n";
        waiting->answerPage(text);
    }
    // The session ends itself after telling us.
    session = nullptr;
    delete this;
}

void LoginAdminTrampoline::onLoggedOut(PixLoginManagerSession*)
{
    // Unlinking must come before the delete, or the list would keep a pointer to a deleted login.
    // The session cancels itself after this call, so it is not cancelled here.
    pages->take(handle);
    session = nullptr;
    delete this;
}

LoginAdminPages::LoginAdminPages(PixLoginManager* manager)
    : manager_(manager), list_(ZAMTA_NEW(LoginAdminPagesList))
{
}

LoginAdminPages::~LoginAdminPages()
{
    // Deletes the trampolines but not their sessions. The pages are a member of the login manager,
    // whose destructor body abandons the sessions before this runs.
    for (LoginAdminTrampoline* trampoline : list_->logins)
        delete trampoline;
    delete list_;
}

void LoginAdminPages::registerWithHost(PixAvManServiceHost* host)
{
    // The links in the pages start with /loginMan, so they depend on this service name.
    host->registerAvManService(u"loginMan", this);
}

PixAvManSession* LoginAdminPages::newAvManSession()
{
    return ZAMTA_NEW(AdminPage)(this, manager_);
}

// Takes ownership of the login and puts it at the front, so the table shows the newest first.
void LoginAdminPages::add(LoginAdminTrampoline* trampoline)
{
    // A 32-bit counter, skipping 0 and handles still listed.
    for (;;) {
        const u32 handle = ++list_->nextHandle;
        // Handles run from 1 to 0x7FFFFFFF. The step after the last one gives 0x80000000, which
        // resets the counter so that the next try is 1.
        if (handle == 0 || handle > 0x7FFFFFFFu) {
            list_->nextHandle = 0;
            continue;
        }
        bool used = false;
        for (const LoginAdminTrampoline* t : list_->logins)
            used = used || t->handle == handle;
        if (!used) {
            trampoline->handle = handle;
            break;
        }
    }
    list_->logins.push_front(trampoline);
}

// The caller owns the returned login. The handle is compared in 64 bits, so a query value of
// 4294967297 does not match handle 1.
LoginAdminTrampoline* LoginAdminPages::take(u64 handle)
{
    for (auto it = list_->logins.begin(); it != list_->logins.end(); ++it)
        if ((*it)->handle == handle) {
            LoginAdminTrampoline* found = *it;
            list_->logins.erase(it);
            return found;
        }
    return nullptr;
}

void LoginAdminPages::clear()
{
    // The sessions are not cancelled, so they have to be gone already, as they are when
    // clearConfiguredState calls this. The handle counter runs on, so an old logout link does not
    // hit the next login.
    for (LoginAdminTrampoline* trampoline : list_->logins)
        delete trampoline;
    list_->logins.clear();
}

int LoginAdminPages::numLogins() const
{
    return static_cast<int>(list_->logins.size());
}

// Returns a fragment without the outer HTML tags, because the start page and both login result
// pages place it inside their own text.
std::u16string LoginAdminPages::loginList() const
{
    std::u16string text = u"<ul>\n<li><A HREF=/loginMan/login>login</A>\n";
    for (u64 doid : QuickLinkDoids)
        text += Format(u"<li><A HREF=/loginMan/login?doid=%llu&name=&password=&home=>login %llu</A>\n", Ull(doid), Ull(doid));
    text += u"</ul>\n</p>\n<a name=Active Logins><h3>Active Logins(<a href=\"/loginMan\">update</a>)</h3></a>\n"
            u"<table border=\"1\">\n<tr><th>Name</th><th>Doid</th><th>DobHome</th><th></th></tr>\n";
    for (const LoginAdminTrampoline* t : list_->logins)
        text += Format(u"<tr><td>%s</td><td>%llu</td><td>%s</td><td><a href=\"/loginMan/logout?session=%ld\">logout</a></td></tr>\n",
                       Escape(t->name.c_str()).c_str(), Ull(t->doid), HostAddrString(t->dobHome, true),
                       static_cast<long long>(t->handle));
    return text + u"</table>\n";
}
