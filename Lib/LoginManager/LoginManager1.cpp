/*
 * Logs avatars in, keeps their session keys and tells the rest of the program who is logged in.
 * Each LoginManagerSession claims a LoginEntry in the manager's fixed table, sends its request to
 * the login service and turns the XML answer into a completed or failed login. Completing a login
 * fills the entry, sets cookies, starts the keep-alive and updates the cache file of known
 * avatars. The manager answers key and avatar lookups from that same table. The environment and
 * file system must be set before startOperating, which fetches the services that sessions need.
 * Sessions delete themselves when they end.
 */
#include "LoginManager/LoginManager1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fact/PoxFactSender.h"
#include "Fid/Fid.h"
#include "Html/PoDobCluster.h"
#include "Http/HttpText.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Lex/PoLexTbufChainScanner.h"
#include "LogApi/Log.h"
#include "LoginManager/LoginAdminPages.h"
#include "LoginManager/LoginManagerPeers.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "ZamtaText/Base64.h"

#include <array>
#include <ctime>
#include <list>
#include <string>

namespace {

LogFacilityHandle sLog(u"LoginManager");

constexpr int LogInfo = 5;
constexpr int LogError = 3;

inline unsigned long long Ull(u64 value) { return value; }

// An entry goes from Free to Reserved when a session claims it, to LoggedIn when the login
// completes and to LoggedOut when that session is cancelled. A login that does not complete
// returns from Reserved to Free. Reserved without a session marks an older login of a doid that
// has logged in again.
enum EntryState
{
    EntryFree = 1,
    EntryReserved = 2,
    EntryLoggedIn = 3,
    EntryLoggedOut = 4,
};

// Also limits passwords and session key text. A 16-byte key takes 24 Base64 characters, so a
// proper key is not cut.
constexpr size_t NameMax = 31;
constexpr size_t ClientNameMax = 19;
constexpr size_t SessionKeyBytes = 16;
// A login over TLS goes to the login port lowered by this much.
constexpr u16 TlsPortOffset = 15536;

// The text cut to at most max characters (null reads as empty).
std::u16string Cut(const WChar* text, size_t max)
{
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    if (out.size() > max)
        out.resize(max);
    return out;
}

// Overwrites the characters before clearing, because clear alone would leave them in the string's
// memory.
void WipeText(std::u16string& text)
{
    if (!text.empty())
        SecretWipe(text.data(), text.size() * sizeof(WChar));
    text.clear();
}

std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[1024];
    SnprintfU(text, 1024, format, args...);
    return text;
}

// The answer printed as XML with the values of secret elements replaced by "******".
std::u16string RedactedAnswer(const PoXmlElement* root)
{
    // Prints the tree into a chain, copies it to a string and masks the string, so the tree itself
    // stays unchanged. Without a chain the result is empty.
    PoTbufChain* chain = root->tbufChain(__FILE__, __LINE__, true, true, false);
    std::u16string text;
    if (chain != nullptr) {
        // The chain counts bytes, so a length of 200 gives 100 characters.
        const u32 length = chain->chainLength();
        text.resize(length / sizeof(WChar));
        chain->copyChainData(0, text.data(), text.size() * sizeof(WChar));
        TbufChainDelete(chain, TBUF_HERE);
    }
    for (const std::u16string tag : {u"sessionkey", u"ticket", u"sslticket", u"password"}) {
        // The opening bracket is part of the search, so ticket does not match inside sslticket,
        // and each has its own turn.
        const std::u16string open = u"<" + tag + u">";
        size_t at = 0;
        while ((at = text.find(open, at)) != std::u16string::npos) {
            const size_t start = at + open.size();
            size_t end = text.find(u"</", start);
            // A value without a closing tag is masked to the end of the text rather than left
            // readable.
            if (end == std::u16string::npos)
                end = text.size();
            text.replace(start, end - start, u"******");
            // Continues behind the six asterisks, so the same value is not found again and a
            // second element of that name is masked too.
            at = start + 6;
        }
    }
    return text;
}

// The fields of a login, read the same way from a login answer and from a login-data file. The
// text members are the pointers returned by the XML searches, so whoever keeps a value copies it
// while the document is still there.
struct LoginValues
{
    const WChar* avName = nullptr;
    const WChar* sessionKey = nullptr;
    const WChar* dobHome = nullptr;
    const WChar* ticket = nullptr;
    const WChar* sslTicket = nullptr;
    const WChar* domain = nullptr;
    u64 sessionNumber = 0;
    u64 doid = 0;
    // Numbers need a flag of their own, because 0 may be a value that was really sent; a missing
    // text is simply null.
    bool hasSessionNumber = false;
    bool hasDoid = false;
    // Filled by check and zero until then; the destructor wipes it on every way out.
    u8 key[SessionKeyBytes] = {};
    u64 dobHomeAddr = 0;

    ~LoginValues() { SecretWipe(key, sizeof key); }

    void read(const PoXmlElement* root)
    {
        avName = root->searchTreeForStringValue(u"avname", -1);
        sessionKey = root->searchTreeForStringValue(u"sessionkey", -1);
        dobHome = root->searchTreeForStringValue(u"dobhome", -1);
        ticket = root->searchTreeForStringValue(u"ticket", -1);
        sslTicket = root->searchTreeForStringValue(u"sslticket", -1);
        domain = root->searchTreeForStringValue(u"domain", -1);
        hasSessionNumber = root->searchTreeForNumericValue(u"sessionnumber", &sessionNumber, -1);
        hasDoid = root->searchTreeForNumericValue(u"avdoid", &doid, -1);
    }
    // Null when the values make a login, else the failure message.
    const WChar* check()
    {
        // Every field is required, including the tickets and the domain. An element that is
        // present but empty passes this test.
        if (avName == nullptr || sessionKey == nullptr || dobHome == nullptr || !hasSessionNumber || !hasDoid ||
            ticket == nullptr || sslTicket == nullptr || domain == nullptr)
            return u"can't find all of the expected fields in the response";
        if (!DecodeKey(sessionKey, key))
            return u"invalid session key format";
        dobHomeAddr = ParseHostAddr(dobHome);
        // An address of 0 counts as unreadable; the rest of the code uses 0 for no address.
        if (dobHomeAddr == 0)
            return u"the returned hostaddr was null";
        return nullptr;
    }

    // Accepts only text that decodes to exactly 16 bytes and leaves key untouched otherwise.
    static bool DecodeKey(const WChar* text, u8* key)
    {
        const size_t length = std::char_traits<char16_t>::length(text);
        // Sixteen bytes are written as six Base64 groups of up to 3 bytes, 18 in all, so the
        // buffer has room to spare. A key one byte too long is then caught by the length test.
        u8 out[SessionKeyBytes + 3];
        size_t written = 0;
        const bool ok = Base64DecodeStrict(text, text + length, out, out + sizeof out, &written) &&
                        written == SessionKeyBytes;
        if (ok)
            std::copy(out, out + SessionKeyBytes, key);
        // The scratch copy is wiped whether or not the text was accepted, since a rejected key may
        // be partly decoded.
        SecretWipe(out, sizeof out);
        return ok;
    }
};

class LoginManager1;
class LoginManagerSession;

// One slot of the manager's login table. It can outlast its session: after a logout the session is
// null, but the key and number stay readable until the slot is taken again.
struct LoginEntry
{
    int state = EntryFree;
    LoginManagerSession* session = nullptr;
    u64 doid = 0;
    std::u16string avName;
    u8 sessionKey[SessionKeyBytes] = {};
    u32 sessionNumber = 0;
    // The cookie domain; unset when hasDomain is false.
    std::u16string domain;
    // Tells an empty domain from none: with an empty domain setInWorldCookie uses localhost,
    // without a domain it sets no cookie.
    bool hasDomain = false;
    u64 dobHome = 0;

    void clearDomain()
    {
        domain.clear();
        hasDomain = false;
    }
    // Back to Free: the key is wiped.
    void free()
    {
        // The doid, name and home address stay behind, so a search by doid must test the state as
        // well.
        state = EntryFree;
        session = nullptr;
        SecretWipe(sessionKey, sizeof sessionKey);
        sessionNumber = 0;
        clearDomain();
    }
};

struct LoginCacheEntry
{
    u64 doid;
    std::u16string name;
    u64 dobHome;
};

// Owns the login table, the cache and the pages. Sessions reach all of it through their manager
// pointer and hold pointers into the table, so they must end before the table is cleared. The
// environment, file system, queue and clock are borrowed.
class LoginManager1 final : public PoxLoginManager1,
                            public PixLoginManager,
                            public PixLoginServiceSessionKeyDirectory,
                            public PiTfsFileUser
{
public:
    // The table and pages are already built at this point, so there is no session to abandon.
    LoginManager1() { clearConfiguredState(); }
    ~LoginManager1() override;

    // --- PoxLoginManager1 ----------------------------------------------------------------------
    void setTfsFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixLoginManager* loginManager() override { return this; }
    PixLoginServiceSessionKeyDirectory* loginServiceSessionKeyDirectory() override { return this; }
    // The pages are a member, so the returned factory lives only as long as the manager.
    PixAvManSessionFactory* avManSessionFactory() override { return &pages_; }
    void setLoginHostAddr(u64 hostAddr) override { loginHostAddr_ = hostAddr; }
    void setUseSsl(bool useSsl) override { useSsl_ = useSsl; }
    void playLoginSound(int kind) override;

    void startOperating() override;
    void clearConfiguredState() override;

    // --- PixLoginManager -----------------------------------------------------------------------
    PixLoginManagerSession* newLoginManagerSession() override;
    int nthLoggedInAvatar(int n, u64* doid, const WChar** name) override;
    int numLoggedInAvatars() override;

    // --- PixLoginServiceSessionKeyDirectory ----------------------------------------------------
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override;
    void onSessionKeyFailure(u64 doid, u32 sessionNumber) override;

    // --- PiTfsFileUser: the cache file ---------------------------------------------------------
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    void addCacheEntry(u64 doid, const WChar* name, u64 dobHome);
    void removeCacheEntry(u64 doid, const WChar* name);
    void readCache();
    void writeToCache();
    void processReadCacheData(PoTbufChain* data);
    // The cache file's text: one line per entry, newest first.
    std::string cacheText() const;
    void releaseCacheFile();

    // For the sessions.
    LoginEntry* reserveEntry(LoginManagerSession* session);
    // Every LoggedOut entry of the doid but keep turns Reserved.
    void reserveOlderEntries(u64 doid, const LoginEntry* keep);
    void learnCache(u64 doid, const WChar* name, u64 dobHome);
    void forgetCache(u64 doid, const WChar* name);

    PixEnvironment* environment_ = nullptr;
    u64 loginHostAddr_ = 0;
    bool useSsl_ = false;
    // Null until startOperating finds it in the environment; without it newClient returns null and
    // logins fail.
    PoxAvManClientFactory* requests_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixFactSender* factSender_ = nullptr;
    PixLoginSoundInstance* sounds_[3] = {};
    // A fixed array, so the entry pointers held by sessions stay valid for the manager's whole
    // life.
    std::array<LoginEntry, LoginManagerEntryCount> entries_;
    PiTfsFileSystem* fileSystem_ = nullptr;
    // Set only while a read or write of the cache file is running, which is what keeps the two
    // from overlapping.
    PiTfsFile* cacheFile_ = nullptr;
    bool cacheReadDone_ = false;
    // A write was asked for while none could start. Several such requests end in a single write,
    // as the whole list is written each time.
    bool cacheWritePending_ = false;
    std::list<LoginCacheEntry> cache_;
    // The pages only store the pointer here; the manager is not fully built yet when they receive
    // it.
    LoginAdminPages pages_{this};
};

// One login from its creation to its logout. It claims a table entry when constructed, is filled
// through the setters, and begins work in startRequest. It ends through cancelRequest or abandon,
// both of which delete it, so nobody may use the pointer after either call or after a failure
// report.
class LoginManagerSession final : public PixLoginManagerSession,
                                  public PixRequest,
                                  public PixAvManClientXmlUser,
                                  public PiEventHandler
{
public:
    explicit LoginManagerSession(LoginManager1* manager) : manager_(manager)
    {
        // Null when no entry can be had. The constructor cannot report that, so startRequest does.
        entry_ = manager->reserveEntry(this);
    }
    ~LoginManagerSession()
    {
        // Each secret is wiped by hand because a string's own destructor does not clear its
        // memory.
        WipeText(password_);
        WipeText(sessionKeyText_);
        WipeText(loadedSessionKey_);
        WipeText(ticket_);
        WipeText(sslTicket_);
        if (loginData_ != nullptr)
            TbufChainDelete(loginData_, TBUF_HERE);
    }

    // --- PixLoginManagerSession ----------------------------------------------------------------
    void setLoginManagerSessionType(int type) override
    {
        // A bad type is logged and the earlier type stays in place.
        if (type == LoginManagerSessionTypeAvatarLogin || type == LoginManagerSessionTypeLoginData)
            type_ = type;
        else
            ZLOG(sLog, LogError, u"LoginManagerSession::setLoginManagerSessionType: bad type %d\n", type);
    }
    void setDoid(u64 doid) override { doid_ = doid; }
    void setAvName(const WChar* name) override { avName_ = Cut(name, NameMax); }
    void setPassword(const WChar* password) override
    {
        // The old password is wiped first, since assigning a new one may leave the old characters
        // in memory.
        WipeText(password_);
        password_ = Cut(password, NameMax);
    }
    void setLoginOverride(bool override) override { loginOverride_ = override; }
    void setLoginFileData(PoTbufChain* data) override
    {
        // The session owns the chain it is given, so a chain set earlier is deleted here.
        if (loginData_ != nullptr)
            TbufChainDelete(loginData_, TBUF_HERE);
        loginData_ = data;
    }
    void setSessionKey(const WChar* key) override
    {
        WipeText(sessionKeyText_);
        sessionKeyText_ = Cut(key, NameMax);
    }
    void setSessionNumber(u32 number) override { sessionNumber_ = number; }
    void setHostAddr(u64 hostAddr) override { hostAddr_ = hostAddr; }
    void setNoInstantiate(bool noInstantiate) override { noInstantiate_ = noInstantiate; }
    void setClientName(const WChar* name) override { clientName_ = Cut(name, ClientNameMax); }
    void setClientVersion(const WChar* version) override
    {
        // Null and empty differ: null makes clientVersionText fall back to the program's own
        // version, while an empty text is sent as it is.
        clientVersion_ = version != nullptr ? version : u"";
        hasClientVersion_ = version != nullptr;
    }
    void setLoginManagerSessionUser(PixLoginManagerSessionUser* user) override { user_ = user; }
    PixRequest* request() override { return this; }

    // --- PixRequest ----------------------------------------------------------------------------
    void startRequest() override;
    void cancelRequest() override;

    // --- PixAvManClientXmlUser -----------------------------------------------------------------
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // --- PiEventHandler ------------------------------------------------------------------------
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"PixLoginManagerSession"); }

    void sendVerifyRequest();
    // The manager is going away: requests and the keep-alive stop, nothing more is sent, and the
    // session is deleted.
    void abandon();
    void handleVerifyResult(PoXmlElement* root, const WChar* error);
    LoginEntry* entry() const { return entry_; }

private:
    PixAvManClient* newClient(u64 hostAddr, const WChar* command);
    void sendLoginRequest();
    void sendVersionVerifyRequest();
    void sendLogoutRequest();
    void handleLoginResult(PoXmlElement* root, const WChar* error);
    void handleVersionVerifyResult(PoXmlElement* root, const WChar* error);
    void passClusterId(PoXmlElement* root);
    bool loadLoginFileImmediately();
    void failLogin(const WChar* message, const WChar* versionWarningUrl);
    void processLoginOrVersionVerifyError(PoXmlElement* root, const WChar* message);
    void completeLogin(const WChar* name, u64 doid, u64 dobHome, const u8* key, u32 number, const WChar* domain,
                       const WChar* versionWarningUrl, const WChar* ticket, const WChar* sslTicket);
    void setOrClearAuthenticationCookie(const WChar* domain, const WChar* ticket, const WChar* sslTicket,
                                        const WChar* name, u64 doid);
    void setInWorldCookie();
    void scheduleKeepAlive();
    std::u16string clientVersionText() const;
    PixUiCookieSetter* cookieSetter() const;

    LoginManager1* manager_;
    int type_ = 0;
    // Where requests go. Before a login it may be 0, which means the manager's login host;
    // afterwards it holds the avatar's home address, used for verify and logout.
    u64 hostAddr_ = 0;
    u64 doid_ = 0;
    std::u16string avName_;
    std::u16string password_;
    std::u16string sessionKeyText_;
    u32 sessionNumber_ = 0;
    // Owned until loadLoginFileImmediately takes it; whatever is still here at the end is deleted
    // by the destructor.
    PoTbufChain* loginData_ = nullptr;
    bool loginOverride_ = false;
    bool noInstantiate_ = false;
    std::u16string clientName_;
    std::u16string clientVersion_;
    bool hasClientVersion_ = false;
    // Not owned and may be null, so each callback is guarded.
    PixLoginManagerSessionUser* user_ = nullptr;
    // Each of the three request pointers is set only while that request is running. Answers are
    // told apart by comparing with them.
    PixRequest* loginRequest_ = nullptr;
    PixRequest* verifyRequest_ = nullptr;
    PixRequest* versionRequest_ = nullptr;
    LoginEntry* entry_ = nullptr;
    // The pending keep-alive, or EventIdNull. It must be removed before the session is deleted, or
    // the event would reach a deleted object.
    unsigned keepAliveEvent_ = EventIdNull;
    bool requestStarted_ = false;

    // Read from a login-data file.
    std::u16string loadedName_;
    u64 loadedDoid_ = 0;
    u64 loadedDobHome_ = 0;
    // Kept as text and decoded again when the login completes; wiped by the destructor.
    std::u16string loadedSessionKey_;
    u32 loadedSessionNumber_ = 0;
    std::u16string loadedDomain_;
    std::u16string ticket_;
    std::u16string sslTicket_;
    // Makes a second load return at once, and tells later steps that the loaded fields are valid.
    bool loginDataLoaded_ = false;
};

// --- LoginManager1 -------------------------------------------------------------------------------

LoginManager1::~LoginManager1()
{
    // Abandons the sessions instead of cancelling them, so no logout requests are sent while the
    // manager goes away. This runs before the pages member is destroyed, so the sessions end
    // before the pages' logins do.
    for (LoginEntry& entry : entries_)
        if (entry.session != nullptr)
            entry.session->abandon();
    for (PixLoginSoundInstance*& sound : sounds_)
        if (sound != nullptr) {
            sound->releaseSoundInstance();
            sound = nullptr;
        }
    for (LoginEntry& entry : entries_)
        entry.free();
}

void LoginManager1::clearConfiguredState()
{
    // Sessions still holding entries would point into a cleared table.
    for (LoginEntry& entry : entries_)
        if (entry.session != nullptr)
            entry.session->abandon();
    // Comes after the abandoning, and wipes the keys of all entries, including those already
    // logged out.
    for (LoginEntry& entry : entries_)
        entry.free();
    // Abandoned sessions do not tell their users, so the pages' logins have to be dropped
    // separately.
    pages_.clear();
    releaseCacheFile();
    cache_.clear();
    cacheReadDone_ = false;
    cacheWritePending_ = false;
    fileSystem_ = nullptr;
    environment_ = nullptr;
    loginHostAddr_ = 0;
    useSsl_ = false;
    // Cleared only after the sessions are gone, because abandon still needs the queue to remove
    // the keep-alive event.
    requests_ = nullptr;
    queue_ = nullptr;
    clock_ = nullptr;
    factSender_ = nullptr;
    for (PixLoginSoundInstance*& sound : sounds_)
        if (sound != nullptr) {
            sound->releaseSoundInstance();
            sound = nullptr;
        }
}

// Fetches the services that sessions depend on from the environment and starts reading the cache.
// Without an environment it does nothing; without a file system only the cache read is skipped.
void LoginManager1::startOperating()
{
    if (environment_ == nullptr)
        return;
    if (auto* sounds = static_cast<PixLoginSoundManager*>(environment_->variable(GetStringId(SoundManagerEnvName)))) {
        // The order matters: playLoginSound finds kind 1, 2 or 3 at index 0, 1 or 2.
        const WChar* names[3] = {u"Login/login_failure.ogg", u"Login/login_cancel.ogg", u"Login/login_logout.ogg"};
        for (int i = 0; i < 3; ++i)
            if (sounds_[i] == nullptr)
                sounds_[i] = sounds->newSoundInstance(names[i], 0.75);
    }
    requests_ = static_cast<PoxAvManClientFactory*>(environment_->variable(GetStringId(u"avManClientFactory")));
    queue_ = static_cast<PiEventQueue*>(environment_->variable(GetStringId(u"eventQueue")));
    // The clock belongs to the queue, so both are present or keep-alives are not scheduled.
    clock_ = queue_ != nullptr ? queue_->timeClock() : nullptr;
    factSender_ = static_cast<PixFactSender*>(environment_->variable(GetStringId(u"factSenderExplicit")));
    readCache();
}

// Kind 1 is a login that ended without success, 2 one cancelled while a request was running, and 3
// a logout. Other values, such as the 0 passed after a successful login, play nothing.
void LoginManager1::playLoginSound(int kind)
{
    if (kind < 1 || kind > 3)
        return;
    if (PixLoginSoundInstance* sound = sounds_[kind - 1])
        sound->play();
}

// The manager does not own the session. It deletes itself, and the manager sees it only through
// its table entry.
PixLoginManagerSession* LoginManager1::newLoginManagerSession()
{
    return ZAMTA_NEW(LoginManagerSession)(this);
}

// Looks for a slot in three rounds: a Free one, then a LoggedOut one, then an older Reserved one
// that has no session. Null means every entry belongs to a living session. Reusing a LoggedOut
// entry gives up its key, so that login can no longer be looked up.
LoginEntry* LoginManager1::reserveEntry(LoginManagerSession* session)
{
    LoginEntry* found = nullptr;
    for (LoginEntry& entry : entries_)
        if (entry.state == EntryFree) {
            found = &entry;
            break;
        }
    if (found == nullptr)
        for (LoginEntry& entry : entries_)
            if (entry.state == EntryLoggedOut) {
                found = &entry;
                break;
            }
    // Older logins of a re-logged doid are held Reserved without a session; they are free to take
    // once nothing else is left, or a process would run out of entries after 300 logins.
    if (found == nullptr)
        for (LoginEntry& entry : entries_)
            if (entry.state == EntryReserved && entry.session == nullptr) {
                found = &entry;
                break;
            }
    if (found == nullptr)
        return nullptr;
    // Wipes the previous login's key and domain before the slot changes hands.
    found->free();
    found->state = EntryReserved;
    found->session = session;
    return found;
}

// Hides older logins from sessionKeyAndNumber, which returns the first match in table order. If
// doid 500 logged out in entry 0 and logs in again in entry 1, entry 0 would otherwise answer with
// its old key.
void LoginManager1::reserveOlderEntries(u64 doid, const LoginEntry* keep)
{
    for (LoginEntry& entry : entries_)
        if (&entry != keep && entry.state == EntryLoggedOut && entry.doid == doid)
            entry.state = EntryReserved;
}

// Counts only LoggedIn entries, from 0 and in table order. With the states LoggedOut, LoggedIn,
// LoggedIn, an n of 1 gives the third entry. Returns 0 when found and 1 when not. The name points
// into the entry, so it should be copied before that entry can change.
int LoginManager1::nthLoggedInAvatar(int n, u64* doid, const WChar** name)
{
    int seen = 0;
    for (LoginEntry& entry : entries_) {
        if (entry.state != EntryLoggedIn)
            continue;
        if (seen++ == n) {
            if (doid != nullptr)
                *doid = entry.doid;
            if (name != nullptr)
                *name = entry.avName.c_str();
            return 0;
        }
    }
    return 1;
}

int LoginManager1::numLoggedInAvatars()
{
    int count = 0;
    for (const LoginEntry& entry : entries_)
        count += entry.state == EntryLoggedIn ? 1 : 0;
    return count;
}

// Finds the key for a doid and returns 0, or returns 1 when there is none. LoggedOut entries count
// too: cancelRequest sets that state before it sends the logout request.
int LoginManager1::sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber)
{
    for (LoginEntry& entry : entries_) {
        if (entry.doid != doid || (entry.state != EntryLoggedIn && entry.state != EntryLoggedOut))
            continue;
        ZLOG(sLog, LogInfo, u"LoginManager1::sessionKeyAndNumber: found entry, doid %llu, state %d\n", Ull(doid),
             entry.state);
        // Copies at most keyLength bytes; a buffer of 8 receives the first 8 of the 16.
        if (key != nullptr && keyLength > 0)
            std::copy(entry.sessionKey, entry.sessionKey + std::min<size_t>(SessionKeyBytes, keyLength), key);
        if (sessionNumber != nullptr)
            *sessionNumber = entry.sessionNumber;
        return 0;
    }
    ZLOG(sLog, LogInfo, u"LoginManager1::sessionKeyAndNumber: did not find an entry for doid %llu\n", Ull(doid));
    return 1;
}

// Called when a key was refused for a doid. It does not end the login but has the session ask the
// login service whether the avatar is still logged in.
void LoginManager1::onSessionKeyFailure(u64 doid, u32 sessionNumber)
{
    ZLOG(sLog, LogInfo, u"LoginManager::onSessionKeyFailure( %llu, %lu )\n", Ull(doid), sessionNumber);
    for (LoginEntry& entry : entries_) {
        if (entry.state != EntryLoggedIn || entry.doid != doid)
            continue;
        // A different number means the report concerns another login of the same doid, so the
        // current one is left alone.
        if (entry.session != nullptr && entry.sessionNumber == sessionNumber)
            entry.session->sendVerifyRequest();
        else
            ZLOG(sLog, LogInfo, u"  ignoring, sessionNumber is %lu\n", entry.sessionNumber);
        return;
    }
}

// Changes only the list in memory; the file follows with the next writeToCache, which
// completeLogin calls.
void LoginManager1::learnCache(u64 doid, const WChar* name, u64 dobHome)
{
    addCacheEntry(doid, name, dobHome);
}

void LoginManager1::forgetCache(u64 doid, const WChar* name)
{
    removeCacheEntry(doid, name);
}

namespace {

constexpr const WChar* CacheFileName = u"/loginCache.txt";

// A doid of 0 or an empty name means that part is not compared, and with both unset nothing
// matches. For an entry with doid 7 and name Ann, 7 alone or Ann alone matches, but 7 with Bob
// does not.
bool CacheMatches(const LoginCacheEntry& entry, u64 doid, const std::u16string& name)
{
    if (doid == 0 && name.empty())
        return false;
    return (doid == 0 || doid == entry.doid) && (name.empty() || name == entry.name);
}

}  // namespace

// Keeps doids and names unique by removing matches for each separately. With 7 Ann and 8 Bob
// listed, adding 7 Bob removes both and leaves one entry.
void LoginManager1::addCacheEntry(u64 doid, const WChar* name, u64 dobHome)
{
    const std::u16string text = Cut(name, NameMax);
    cache_.remove_if([&](const LoginCacheEntry& e) { return CacheMatches(e, doid, u""); });
    cache_.remove_if([&](const LoginCacheEntry& e) { return CacheMatches(e, 0, text); });
    cache_.push_front({doid, text, dobHome});
}

void LoginManager1::removeCacheEntry(u64 doid, const WChar* name)
{
    // The name is cut just as addCacheEntry cuts it; without that, a longer name would not match
    // its stored form.
    const std::u16string text = Cut(name, NameMax);
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (CacheMatches(*it, doid, text)) {
            cache_.erase(it);
            // Returns at once, because the erased iterator must not be advanced.
            return;
        }
}

void LoginManager1::releaseCacheFile()
{
    if (cacheFile_ != nullptr) {
        PiTfsFile* file = cacheFile_;
        // Cleared before the release, so that anything the release leads to already sees the file
        // as not in use.
        cacheFile_ = nullptr;
        file->releaseTfsFile();
    }
}

void LoginManager1::readCache()
{
    // A file that is already open means a read or write is running, and the two must not overlap.
    if (fileSystem_ == nullptr || cacheFile_ != nullptr)
        return;
    cacheFile_ = fileSystem_->newFile(__FILE__, __LINE__);
    cacheFile_->setFileUser(this);
    cacheFile_->setName(CacheFileName);
    cacheFile_->setAuthDoid(1);
    cacheFile_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
}

// The parse comes before the pending write. A write replaces the whole file, so writing first
// would lose the entries that are only in the file. The chain belongs to this callback and is
// deleted here.
void LoginManager1::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    releaseCacheFile();
    cacheReadDone_ = true;
    processReadCacheData(data);
    if (data != nullptr)
        TbufChainDelete(data, TBUF_HERE);
    if (cacheWritePending_)
        writeToCache();
}

void LoginManager1::onReadError(PiTfsFile*, u32, TfsResult, const WChar*)
{
    // An unreadable file counts as an empty cache: the entries in memory stay, and a write that
    // was waiting goes ahead.
    releaseCacheFile();
    cacheReadDone_ = true;
    if (cacheWritePending_)
        writeToCache();
}

void LoginManager1::onWriteComplete(PiTfsFile*)
{
    // Must come first, because writeToCache only marks the write as pending while a file is still
    // set.
    releaseCacheFile();
    if (cacheWritePending_)
        writeToCache();
}

void LoginManager1::onWriteError(PiTfsFile*, u32, TfsResult result, const WChar* details)
{
    // The failed write is not repeated by itself; the entries stay in memory and go out with the
    // next write.
    ZLOG(sLog, LogError, u"LoginManager1::writeToCache: write failed, %s %s\n", TfsResultToString(result),
         details != nullptr ? details : u"");
    releaseCacheFile();
    if (cacheWritePending_)
        writeToCache();
}

// Reads lines of home address, doid and quoted name, with # starting a comment. The first
// unexpected token ends the reading, but the entries read before it are kept.
void LoginManager1::processReadCacheData(PoTbufChain* data)
{
    if (data == nullptr)
        return;
    ZLOG(sLog, LogInfo, u"LoginManager1::processReadCacheData:\n%s\n", HttpFromUtf8(HttpChainBytes(data)).c_str());
    PoLexTbufChainScanner* scanner = NewLexTbufChainScanner();
    scanner->setChain(data);
    scanner->setCommentChar(u'#');
    LexToken token;
    for (;;) {
        const int type = scanner->nextToken(&token);
        if (type == LexTokenEnd)
            break;
        // Line breaks arrive as tokens of their own, so blank lines and line ends are skipped
        // here.
        if (type == LexTokenChar && token.character() == u'\n')
            continue;
        if (type != LexTokenHostAddr) {
            ZLOG(sLog, LogError, u"Bad token in config file, should be HostAddr, aborting\n");
            break;
        }
        // Copied out now, because the next call to nextToken fills the same token again.
        const u64 home = token.hostAddr;
        if (scanner->nextToken(&token) != LexTokenNumber) {
            ZLOG(sLog, LogError, u"%s: Bad token in config file, should be Integer, aborting\n", token.text);
            break;
        }
        const u64 doid = token.number;
        if (scanner->nextToken(&token) != LexTokenString) {
            ZLOG(sLog, LogError, u"%s: Bad token in config file, should be String, aborting\n", token.text);
            break;
        }
        // The scanner hands bytes on as characters; the file is UTF-8.
        std::string nameBytes;
        // An é is stored as the bytes C3 A9 and arrives as two characters; taking the low byte of
        // each restores the pair, which HttpFromUtf8 then turns back into one character.
        for (const WChar* p = token.text; *p != 0; ++p)
            nameBytes.push_back(static_cast<char>(*p & 0xFF));
        addCacheEntry(doid, HttpFromUtf8(nameBytes).c_str(), home);
    }
    // The loop leaves by break in every case, so the scanner is always released here.
    scanner->deleteMe();
}

std::string LoginManager1::cacheText() const
{
    std::u16string text;
    for (const LoginCacheEntry& entry : cache_) {
        // A quote or line break would end the name early when read back.
        std::u16string name = entry.name;
        // Works on a copy, so the name in memory keeps its characters; in the file, a name written
        // A"B becomes A_B.
        for (WChar& c : name)
            if (c == u'"' || c == u'\n' || c == u'\r')
                c = u'_';
        // Must stay in the order that processReadCacheData expects: address, doid, name.
        text += Format(u"%s %llu \"%s\"\n", HostAddrString(entry.dobHome, true), Ull(entry.doid), name.c_str());
    }
    return HttpUtf8(text);
}

// Replaces the whole file with the current list. While another operation is running, or without a
// file system, it only notes that a write is wanted, and the callback that ends the operation
// calls it again.
void LoginManager1::writeToCache()
{
    if (cacheFile_ != nullptr || fileSystem_ == nullptr) {
        cacheWritePending_ = true;
        return;
    }
    // Cleared before the text is built, so a change made during this write sets it again and
    // causes another write.
    cacheWritePending_ = false;
    const std::string text = cacheText();
    ZLOG(sLog, LogInfo, u"LoginManager1::writeToCache:\n%s\n", HttpFromUtf8(text).c_str());
    cacheFile_ = fileSystem_->newFile(__FILE__, __LINE__);
    cacheFile_->setFileUser(this);
    cacheFile_->setName(CacheFileName);
    cacheFile_->setAuthDoid(1);
    // An empty list writes an empty file (a null chain).
    PoTbufChain* chain = HttpChainFromBytes(text.data(), text.size());
    cacheFile_->newWriteRequest(TfsWriteModeTruncateAndReplace, chain)->startRequest();
}

// --- LoginManagerSession -------------------------------------------------------------------------

PixUiCookieSetter* LoginManagerSession::cookieSetter() const
{
    // Looked up for each use and not kept; null when there is no environment or it holds no
    // setter.
    PixEnvironment* env = manager_->environment_;
    return env != nullptr ? static_cast<PixUiCookieSetter*>(env->variable(GetStringId(UiCookieSetterEnvName))) : nullptr;
}

// The answer's cluster id goes to the environment's cluster, which checks it names a folder.
void LoginManagerSession::passClusterId(PoXmlElement* root)
{
    PixEnvironment* env = manager_->environment_;
    const WChar* id = root->searchTreeForStringValue(u"clusterid", -1);
    if (id == nullptr || env == nullptr)
        return;
    if (PoDobCluster* cluster = GetDobCluster(env))
        cluster->setClusterId(id);
}

// Prepares a request to the login service but does not start it. Returns null without a request
// factory, that is before startOperating or after the configured state was cleared.
PixAvManClient* LoginManagerSession::newClient(u64 hostAddr, const WChar* command)
{
    if (manager_->requests_ == nullptr)
        return nullptr;
    PixAvManClient* client = manager_->requests_->newAvManClient(__FILE__, __LINE__);
    client->setHostAddr(hostAddr);
    client->setService(u"login");
    client->setCommand(command);
    // Keys such as loginOverride and sessionNumber are in mixed case.
    client->httpQuery()->setCaseSensitive(true);
    return client;
}

std::u16string LoginManagerSession::clientVersionText() const
{
    PixEnvironment* env = manager_->environment_;
    // The environment variable outranks everything: values 1 to 4 select a fixed text. With 0 or
    // another value, the version set by the caller is used, and the program's own version if none
    // was set.
    const u64 forced = env != nullptr ? env->integerVariable(GetStringId(u"clientVersion"), 0) : 0;
    switch (forced) {
    case 1:
        return u"badversion";
    case 2:
        return u"verybadversion";
    case 3:
        return u"goodversion";
    case 4:
        return u"unknownversion";
    default:
        break;
    }
    if (hasClientVersion_)
        return clientVersion_;
    return ZamtaVersionString();
}

// Starts one of two flows. An avatar login sends name and password to the login service. A
// login-data login already has its key, so it only checks the client version before completing.
// The session may have deleted itself when this returns.
void LoginManagerSession::startRequest()
{
    if (entry_ == nullptr) {
        setOrClearAuthenticationCookie(nullptr, nullptr, nullptr, nullptr, 0);
        if (user_ != nullptr)
            user_->onLoginFailed(this, 5, u"out of available login sessions", -1.0, nullptr);
        // Deletes the session, so the return must follow directly.
        cancelRequest();
        return;
    }
    requestStarted_ = true;
    if (type_ == LoginManagerSessionTypeAvatarLogin) {
        sendLoginRequest();
    } else if (type_ == LoginManagerSessionTypeLoginData) {
        if (loginData_ != nullptr || loginDataLoaded_) {
            // The data is read before the version check because its home address is where that
            // check is sent. On false the session has already been deleted, so no member may be
            // touched.
            if (!loadLoginFileImmediately())
                return;
            hostAddr_ = loadedDobHome_;
        }
        sendVersionVerifyRequest();
    } else {
        ZLOG(sLog, LogError, u"LoginManagerSession::startRequest: bad LoginManagerSessionType, %d\n", type_);
    }
}

void LoginManagerSession::sendLoginRequest()
{
    // An address given by the caller comes first, then the manager's login host.
    u64 host = hostAddr_ != 0 ? hostAddr_ : manager_->loginHostAddr_;
    if (manager_->useSsl_) {
        const u16 port = InetPortFromNet(HostAddrNetPort(host));
        // Port 20000 becomes 4464. The test is strict because 15536 itself would give port 0; that
        // port and lower ones are used unchanged.
        if (port > TlsPortOffset)
            host = MakeHostAddr(HostAddrInetAddr(host), InetPortToNet(static_cast<u16>(port - TlsPortOffset)));
        else
            ZLOG(sLog, LogError, u"LoginManagerSession::sendLoginRequest: port %d is too low to lower for TLS, using it\n",
                 static_cast<int>(port));
    }
    PixAvManClient* client = newClient(host, u"avatarlogin");
    if (client == nullptr) {
        failLogin(u"no request factory", nullptr);
        return;
    }
    if (manager_->useSsl_)
        client->setUseSsl(true);
    PoxHttpQuery* query = client->httpQuery();
    query->setNumericValue(u"avdoid", doid_, true);
    query->setValue(u"avname", avName_.c_str(), true);
    query->setValue(u"password", password_.c_str(), true);
    query->setNumericValue(u"loginOverride", loginOverride_ ? 1 : 0, true);
    query->setBoolValue(u"noinstantiate", noInstantiate_, true);
    if (!clientName_.empty())
        query->setValue(u"clientname", clientName_.c_str(), true);
    query->setValue(u"clientversion", clientVersionText().c_str(), true);
    client->setXmlUser(this);
    const WChar* queryText = query->queryString();
    // The query contains the password, so it is redacted before it reaches the log.
    ZLOG(sLog, LogInfo, u"Starting login request, query: %s\n",
         HttpRedactSecrets(queryText != nullptr ? queryText : u"").c_str());
    // The request holds its own copy now.
    WipeText(password_);
    // Stored before the start, so that an answer arriving during startRequest is recognised.
    loginRequest_ = client->avManClientRequest();
    loginRequest_->startRequest();
}

void LoginManagerSession::sendVersionVerifyRequest()
{
    // One version check at a time; a second call leaves the running one alone.
    if (versionRequest_ != nullptr)
        return;
    PixAvManClient* client = newClient(hostAddr_, u"versionverify");
    if (client == nullptr) {
        failLogin(u"no request factory", nullptr);
        return;
    }
    client->httpQuery()->setValue(u"clientversion", clientVersionText().c_str(), true);
    client->setXmlUser(this);
    const WChar* queryText = client->httpQuery()->queryString();
    ZLOG(sLog, LogInfo, u"LoginManagerSession::sendVersionVerifyRequest. Request: %s\n",
         HttpRedactSecrets(queryText != nullptr ? queryText : u"").c_str());
    versionRequest_ = client->avManClientRequest();
    versionRequest_->startRequest();
}

// Asks the avatar's home whether the login still stands. Several key failures in a row share one
// request, since a running one is not repeated. If no client can be made, the login simply stays
// as it is.
void LoginManagerSession::sendVerifyRequest()
{
    if (verifyRequest_ != nullptr || entry_ == nullptr)
        return;
    ZLOG(sLog, LogInfo, u"LoginManagerSession::sendVerifyRequest: doid %llu\n", Ull(entry_->doid));
    PixAvManClient* client = newClient(hostAddr_, u"loginverify");
    if (client == nullptr)
        return;
    client->setAuthDoid(entry_->doid);
    client->httpQuery()->setNumericValue(u"avdoid", entry_->doid, true);
    client->setXmlUser(this);
    const WChar* queryText = client->httpQuery()->queryString();
    ZLOG(sLog, LogInfo, u"Sending verify request: %s\n", HttpRedactSecrets(queryText != nullptr ? queryText : u"").c_str());
    verifyRequest_ = client->avManClientRequest();
    verifyRequest_->startRequest();
}

// Sends the logout without waiting for the result. The session is deleted right afterwards, so the
// answer goes to a null user, and the request is not kept in a member that cancelRequest would
// cancel. The entry must still be attached, as it supplies the session number.
void LoginManagerSession::sendLogoutRequest()
{
    PixAvManClient* client = newClient(hostAddr_, u"avatarlogout");
    if (client == nullptr)
        return;
    client->setAuthDoid(doid_);
    client->httpQuery()->setNumericValue(u"avdoid", doid_, true);
    client->httpQuery()->setNumericValue(u"sessionNumber", entry_ != nullptr ? entry_->sessionNumber : 0, true);
    client->setXmlUser(NewNullAvManClientXmlUser());
    client->avManClientRequest()->startRequest();
}

// Matches the answer to its request and passes it on. The pointer is cleared first, because the
// handler may end the session, and cancelRequest would otherwise cancel a finished request and
// play the wrong sound. An unknown request is ignored.
void LoginManagerSession::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request == loginRequest_) {
        loginRequest_ = nullptr;
        handleLoginResult(root, nullptr);
    } else if (request == versionRequest_) {
        versionRequest_ = nullptr;
        handleVersionVerifyResult(root, nullptr);
    } else if (request == verifyRequest_) {
        verifyRequest_ = nullptr;
        handleVerifyResult(root, nullptr);
    }
}

void LoginManagerSession::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    // The handlers recognise a failure by a non-null error, so a missing text needs a replacement.
    const WChar* error = text != nullptr ? text : u"request failed";
    if (request == loginRequest_) {
        loginRequest_ = nullptr;
        handleLoginResult(nullptr, error);
    } else if (request == versionRequest_) {
        versionRequest_ = nullptr;
        handleVersionVerifyResult(nullptr, error);
    } else if (request == verifyRequest_) {
        verifyRequest_ = nullptr;
        handleVerifyResult(nullptr, error);
    }
}

// Ends a login with code 4. The user is told first, because cancelRequest deletes the session.
// Callers must return at once.
void LoginManagerSession::failLogin(const WChar* message, const WChar* versionWarningUrl)
{
    ZLOG(sLog, LogError, u"LoginManagerSession::handleLoginResult(): login failed: %s\n", message);
    if (user_ != nullptr)
        user_->onLoginFailed(this, 4, message, -1.0, versionWarningUrl);
    setOrClearAuthenticationCookie(nullptr, nullptr, nullptr, nullptr, 0);
    cancelRequest();
}

void LoginManagerSession::handleLoginResult(PoXmlElement* root, const WChar* error)
{
    if (error != nullptr) {
        failLogin(error, nullptr);
        return;
    }
    if (root == nullptr) {
        failLogin(u"not data in response", nullptr);
        return;
    }
    // An answer that contains a patch element is a failure even when it also reports success.
    if (root->searchTreeForStringValue(u"success", -1) == nullptr ||
        root->searchTreeForStringValue(u"patch", -1) != nullptr) {
        processLoginOrVersionVerifyError(root, nullptr);
        // The error handler only reports; ending the session is left to its callers.
        cancelRequest();
        return;
    }
    LoginValues values;
    values.read(root);
    passClusterId(root);
    // Read before the check, so that a failed check can pass the address on as well.
    const WChar* versionWarningUrl = root->searchTreeForStringValue(u"versionwarningurl", -1);
    if (const WChar* failure = values.check()) {
        failLogin(failure, versionWarningUrl);
        return;
    }
    ZLOG(sLog, LogInfo, u"LoginManagerSession::handleLoginResult: %s, %llu, sessionNumber %ld\n", values.avName,
         Ull(values.doid), static_cast<long long>(static_cast<u32>(values.sessionNumber)));
    // Done before completeLogin, so the ticket cookies have been handed over when the user hears
    // of the success.
    setOrClearAuthenticationCookie(values.domain, values.ticket, values.sslTicket, values.avName, values.doid);
    completeLogin(values.avName, values.doid, values.dobHomeAddr, values.key, static_cast<u32>(values.sessionNumber),
                  values.domain, versionWarningUrl, values.ticket, values.sslTicket);
}

// Common end of both login flows. It fills the entry, marks it LoggedIn, starts the cookie and
// keep-alive, updates the cache and then tells the user. It needs an entry, which startRequest has
// made sure of.
void LoginManagerSession::completeLogin(const WChar* name, u64 doid, u64 dobHome, const u8* key, u32 number,
                                        const WChar* domain, const WChar* versionWarningUrl, const WChar* ticket,
                                        const WChar* sslTicket)
{
    LoginEntry* entry = entry_;
    std::copy(key, key + SessionKeyBytes, entry->sessionKey);
    entry->dobHome = dobHome;
    // From here on, verify and logout requests go to the avatar's home instead of the login host.
    hostAddr_ = dobHome;
    entry->avName = Cut(name, NameMax);
    entry->doid = doid;
    entry->sessionNumber = number;
    entry->domain = domain != nullptr ? domain : u"";
    entry->hasDomain = domain != nullptr;
    doid_ = doid;
    manager_->reserveOlderEntries(doid, entry);
    // Set after the key and number are in place, and before setInWorldCookie, which writes a doid
    // of 0 for any other state.
    entry->state = EntryLoggedIn;
    setInWorldCookie();
    scheduleKeepAlive();
    manager_->learnCache(doid, entry->avName.c_str(), dobHome);
    manager_->writeToCache();
    if (user_ != nullptr)
        user_->onLoginSucceeded(this, doid, entry->avName.c_str(), dobHome, versionWarningUrl, ticket, sslTicket,
                                domain);
    // Kind 0 lies outside the playable range, so a successful login is silent.
    manager_->playLoginSound(0);
}

// Turns a refused login into a code, a message and optional extras for the user, and updates the
// cache and cookies on the way. It does not end the session. A null root leaves only the given
// message.
void LoginManagerSession::processLoginOrVersionVerifyError(PoXmlElement* root, const WChar* message)
{
    u64 errorCode = 0;
    double suspension = -1.0;
    std::u16string versionErrorUrl;
    bool hasVersionErrorUrl = false;
    std::u16string text = message != nullptr ? message : u"";
    bool hasMessage = message != nullptr;
    if (root != nullptr) {
        ZLOG(sLog, LogError, u"processLoginOrVersionVerifyError - %s\n", RedactedAnswer(root).c_str());
        root->searchTreeForNumericValue(u"errorCode", &errorCode, -1);
        if (errorCode == 7) {
            if (const WChar* url = root->searchTreeForStringValue(u"versionerrorurl", -1)) {
                versionErrorUrl = url;
                hasVersionErrorUrl = true;
            }
            ZLOG(sLog, LogError, u"processLoginOrVersionVerifyError - versionMisMatchUrl = %s\n",
                 hasVersionErrorUrl ? versionErrorUrl.c_str() : u"");
        } else if (errorCode == 6) {
            // Stays at -1.0, meaning no time known, when the answer does not give one.
            if (!root->searchTreeForDoubleNumericValue(u"suspensionTmLeft", &suspension, -1))
                suspension = -1.0;
        } else if (errorCode == 2) {
            const WChar* name = root->searchTreeForStringValue(u"avname", -1);
            const WChar* home = root->searchTreeForStringValue(u"dobhome", -1);
            u64 doid = 0;
            const bool hasDoid = root->searchTreeForNumericValue(u"avdoid", &doid, -1);
            ZLOG(sLog, LogError, u"processLoginOrVersionVerifyError - already logged in as %s (%llu)\n",
                 name != nullptr ? name : u"?", Ull(doid));
            const u64 homeAddr = home != nullptr ? ParseHostAddr(home) : 0;
            // The avatar is already logged in, so the answer tells where its home is. That is
            // remembered only if name, doid and address are all there.
            if (name != nullptr && hasDoid && homeAddr != 0)
                manager_->learnCache(doid, name, homeAddr);
        }
        // The service's own text replaces the message passed in.
        if (const WChar* error = root->searchTreeForStringValue(u"error", -1)) {
            text = error;
            hasMessage = true;
        }
        if (root->searchTreeForStringValue(u"patch", -1) != nullptr) {
            // Built once per process from the first login data seen.
            static const std::u16string patchUrl =
                Format(u"http://www.%s/patcher/backdoor.html", loginDataLoaded_ ? loadedDomain_.c_str() : u"");
            ZLOG(sLog, LogError, u"processLoginOrVersionVerifyError - has patch, changing mismatch url from %s to %s\n",
                 hasVersionErrorUrl ? versionErrorUrl.c_str() : u"", patchUrl.c_str());
            // Replaces an address taken from the answer itself, so with a patch element the user
            // is sent to the patch page.
            versionErrorUrl = patchUrl;
            hasVersionErrorUrl = true;
        }
    }
    if (!hasMessage)
        text = u"login failed";
    // A refused login drops its avatar from the cache. Code 2 is exempt, because the entry learned
    // just above would be removed again.
    if (errorCode != 2)
        manager_->forgetCache(doid_, avName_.c_str());
    // Translates the service's numbers to those of onLoginFailed: 5 becomes 6 and 13 becomes 12.
    // Anything not listed, including a missing code, becomes 4. No case gives 5, which
    // startRequest uses when no login entry is left.
    int code = 4;
    switch (errorCode) {
    case 2:
        code = 2;
        break;
    case 3:
        code = 3;
        break;
    case 5:
        code = 6;
        break;
    case 6:
        code = 7;
        break;
    case 7:
        code = 8;
        break;
    case 8:
        code = 9;
        break;
    case 9:
        code = 10;
        break;
    case 10:
        code = 11;
        break;
    case 13:
        code = 12;
        break;
    default:
        code = 4;
        break;
    }
    ZLOG(sLog, LogError, u"LoginManagerSession::processLoginOrVersionVerifyError(): login failed (%llu): %s\n",
         Ull(errorCode), text.c_str());
    setOrClearAuthenticationCookie(nullptr, nullptr, nullptr, nullptr, 0);
    // The strings are local, so the user must copy what it wants to keep.
    if (user_ != nullptr)
        user_->onLoginFailed(this, code, text.c_str(), suspension, hasVersionErrorUrl ? versionErrorUrl.c_str() : nullptr);
}

// Parses the login data, checks it and copies the values into the loaded fields. Returns true when
// they are ready. On false the user has been told and the session deleted.
bool LoginManagerSession::loadLoginFileImmediately()
{
    if (loginDataLoaded_)
        return true;
    PoTbufChain* data = loginData_;
    // Taken out of the member first, so the destructor does not delete a chain that was already
    // handed to the document.
    loginData_ = nullptr;
    std::u16string reason;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    PoXmlElement* root = nullptr;
    if (data != nullptr && document->readFromTbufChain(data))
        root = document->rootElement();
    else if (data == nullptr)
        root = nullptr;
    LoginValues values;
    if (root == nullptr) {
        reason = u"not root was found when xml parsing the login file";
    } else {
        values.read(root);
        if (const WChar* failure = values.check())
            reason = failure;
    }
    if (reason.empty()) {
        ZLOG(sLog, LogInfo, u"LoginManagerSession::loadLoginFileImmediately: %s, %llu, sessionNumber %ld\n",
             values.avName, Ull(values.doid), static_cast<long long>(static_cast<u32>(values.sessionNumber)));
        setOrClearAuthenticationCookie(values.domain, values.ticket, values.sslTicket, values.avName, values.doid);
        loadedName_ = Cut(values.avName, NameMax);
        loadedDoid_ = values.doid;
        loadedDobHome_ = values.dobHomeAddr;
        WipeText(loadedSessionKey_);
        // The text was already checked by decoding it, so the later decode in
        // handleVersionVerifyResult works on a key known to be valid.
        loadedSessionKey_ = values.sessionKey;
        loadedSessionNumber_ = static_cast<u32>(values.sessionNumber);
        loadedDomain_ = values.domain;
        WipeText(ticket_);
        ticket_ = values.ticket;
        WipeText(sslTicket_);
        sslTicket_ = values.sslTicket;
        loginDataLoaded_ = true;
    }
    // Released only now, when every value that is still needed has been copied out of its tree.
    document->release();
    if (loginDataLoaded_)
        return true;
    ZLOG(sLog, LogError, u"LoginManagerSession::onReadError: error parsing login file data, %s\n", reason.c_str());
    setOrClearAuthenticationCookie(nullptr, nullptr, nullptr, nullptr, 0);
    if (user_ != nullptr)
        user_->onLoginFailed(this, 4, Format(u"unable to read login file data, %s", reason.c_str()).c_str(), -1.0,
                             nullptr);
    cancelRequest();
    return false;
}

// Completes a login-data login once the client version is accepted. The values come either from
// the loaded data or from the caller's setters, while an error or a missing success element ends
// the login.
void LoginManagerSession::handleVersionVerifyResult(PoXmlElement* root, const WChar* error)
{
    if (error != nullptr) {
        ZLOG(sLog, LogError, u"LoginManagerSession::handleVersionVerifyResult(): error: %s, failing login\n", error);
        processLoginOrVersionVerifyError(nullptr, Format(u"unable to check version, %s", error).c_str());
        cancelRequest();
        return;
    }
    if (root == nullptr || root->searchTreeForStringValue(u"success", -1) == nullptr) {
        ZLOG(sLog, LogError, u"LoginManagerSession::handleVersionVerifyResult(): client version mismatch.\n");
        processLoginOrVersionVerifyError(root, nullptr);
        cancelRequest();
        return;
    }
    ZLOG(sLog, LogInfo, u"LoginManagerSession::handleVersionVerifyResult(): client version Ok.\n");
    passClusterId(root);
    const WChar* warningFound = root->searchTreeForStringValue(u"versionwarningurl", -1);
    // Copied into a local string, which lives until completeLogin has passed the address to the
    // user.
    const std::u16string warning = warningFound != nullptr ? warningFound : u"";
    const WChar* warningUrl = warningFound != nullptr ? warning.c_str() : nullptr;
    if (loginData_ != nullptr || loginDataLoaded_) {
        // Normally returns true at once, since startRequest has loaded the data already; false
        // again means the session is gone.
        if (!loadLoginFileImmediately())
            return;
        u8 key[SessionKeyBytes];
        LoginValues::DecodeKey(loadedSessionKey_.c_str(), key);
        completeLogin(loadedName_.c_str(), loadedDoid_, loadedDobHome_, key, loadedSessionNumber_, loadedDomain_.c_str(),
                      warningUrl, ticket_.c_str(), sslTicket_.c_str());
        // Works on a local array, so the key does not stay on the stack after the login.
        SecretWipe(key, sizeof key);
        return;
    }
    u8 key[SessionKeyBytes] = {};
    if (!LoginValues::DecodeKey(sessionKeyText_.c_str(), key)) {
        failLogin(u"invalid session key format", warningUrl);
        return;
    }
    // These values come from the setters alone. With no domain the entry gets no in-world cookie,
    // and there are no tickets to pass on.
    completeLogin(avName_.c_str(), doid_, hostAddr_, key, sessionNumber_, nullptr, warningUrl, nullptr, nullptr);
    SecretWipe(key, sizeof key);
}

// Only a clear status of 0 ends the login. An error or an answer without a status leaves it
// standing, so a network failure does not log the avatar out.
void LoginManagerSession::handleVerifyResult(PoXmlElement* root, const WChar* error)
{
    ZLOG(sLog, LogInfo, u"LoginManagerSession::handleVerifyResult: doid %llu\n",
         Ull(entry_ != nullptr ? entry_->doid : doid_));
    if (error != nullptr) {
        ZLOG(sLog, LogInfo, u"    got an error: %s\n", error);
        return;
    }
    // Starts at 1, so a number that was not found is not taken for logged out.
    u64 status = 1;
    if (root != nullptr && root->searchTreeForNumericValue(u"status", &status, -1) && status == 0) {
        ZLOG(sLog, LogInfo, u"    the status is LoggedOut, so setting state to logged out\n");
        if (user_ != nullptr)
            user_->onLoggedOut(this);
        // The entry is still LoggedIn here, so this also sends a logout request before the session
        // is deleted.
        cancelRequest();
    }
}

// Sets the ticket cookies for a domain, or overwrites them with empty values when the domain is
// null. Without a cookie setter it does nothing, and the login goes on.
void LoginManagerSession::setOrClearAuthenticationCookie(const WChar* domain, const WChar* ticket,
                                                         const WChar* sslTicket, const WChar* name, u64 doid)
{
    PixUiCookieSetter* setter = cookieSetter();
    if (setter == nullptr) {
        ZLOG(sLog, LogInfo, u"LoginManagerSession::setOrClearAuthenticationCookie: no ui manager, skipping cookie\n");
        return;
    }
    std::u16string url = u"http://localhost/";
    std::u16string cookieDomain;
    if (domain != nullptr && domain[0] != 0) {
        url = Format(u"http://www.%s/", domain);
        cookieDomain = Format(u".%s", domain);
    }
    if (domain == nullptr) {
        ticket = u"";
        sslTicket = u"";
    }
    const auto set = [&](const WChar* label, const WChar* format, const WChar* value, const WChar* shown) {
        // The same format is filled twice, once with the value for the setter and once with
        // asterisks for the log, so the two cannot drift apart.
        const std::u16string cookie = Format(format, value, cookieDomain.c_str());
        // The log shows the cookie's name and domain, never its value.
        const std::u16string logged = Format(format, shown, cookieDomain.c_str());
        ZLOG(sLog, LogInfo, label, logged.c_str(), url.c_str());
        setter->setCookie(url.c_str(), cookie.c_str());
    };
    set(u"LoginManagerSession::setOrClearAuthenticationCookie: setting cookie \"%s\" at URL %s\n",
        u"ticket=%s; path=/; domain=%s;", ticket != nullptr ? ticket : u"", u"******");
    set(u"LoginManagerSession::setOrClearAuthenticationCookie: setting ssl cookie \"%s\" at URL %s\n",
        u"ticketssl=%s; path=/; domain=%s; secure;", sslTicket != nullptr ? sslTicket : u"", u"******");
    // Written only with a domain; clearing rewrites the two ticket cookies and leaves these three
    // as they are.
    if (domain != nullptr) {
        set(u"LoginManagerSession::setOrClearAuthenticationCookie: setting cookie \"%s\" at URL %s\n",
            u"tv=%s; path=/; domain=%s;", u"1", u"******");
        const std::u16string doidText = Format(u"%llu", Ull(doid));
        set(u"LoginManagerSession::setOrClearAuthenticationCookie: setting cookie \"%s\" at URL %s\n",
            u"doid=%s; path=/; domain=%s;", doidText.c_str(), u"******");
        set(u"LoginManagerSession::setOrClearAuthenticationCookie: setting cookie \"%s\" at URL %s\n",
            u"av=%s; path=/; domain=%s;", name != nullptr ? name : u"", u"******");
    }
}

// Writes the it cookie, which holds the doid while logged in and 0 otherwise. It is called on
// login, on every keep-alive and on logout, and needs the entry still attached.
void LoginManagerSession::setInWorldCookie()
{
    if (entry_ == nullptr || !entry_->hasDomain)
        return;
    PixUiCookieSetter* setter = cookieSetter();
    if (setter == nullptr) {
        ZLOG(sLog, LogInfo, u"LoginManagerSession::setInWorldCookie: no ui manager, skipping inworld cookie\n");
        return;
    }
    const u64 doid = entry_->state == EntryLoggedIn ? entry_->doid : 0;
    const double now = manager_->clock_ != nullptr ? manager_->clock_->time() : static_cast<double>(std::time(nullptr));
    // The cookie lasts 120 seconds, so it runs out by itself when the keep-alives stop. At time
    // 1000 it expires at 1120, printed as Thu 01 Jan 1970 00:18:40 GMT.
    const std::time_t expiry = static_cast<std::time_t>(now) + 120;
    std::tm utc{};
    gmtime_r(&expiry, &utc);
    char expires[64];
    std::strftime(expires, sizeof expires, "%a %d %b %Y %H:%M:%S GMT", &utc);
    // The text is widened one character at a time, as the cookie is built from 16-bit characters.
    const std::u16string expiresText(expires, expires + std::char_traits<char>::length(expires));
    std::u16string url;
    std::u16string cookie;
    if (!entry_->domain.empty()) {
        url = Format(u"http://www.%s/", entry_->domain.c_str());
        cookie = Format(u"it=%llu; path=/; domain=.%s; expires=%s;", Ull(doid), entry_->domain.c_str(),
                        expiresText.c_str());
    } else {
        url = u"http://localhost/";
        cookie = Format(u"it=%llu; path=/; domain=; expires=%s;", Ull(doid), expiresText.c_str());
    }
    ZLOG(sLog, LogInfo, u"LoginManagerSession::setInWorldCookie: setting cookie \"%s\" at URL %s\n", cookie.c_str(),
         url.c_str());
    setter->setCookie(url.c_str(), cookie.c_str());
}

// Adds a single event; onEvent calls this again, which makes it repeat. Without a queue or clock
// there is no keep-alive, and the login still works.
void LoginManagerSession::scheduleKeepAlive()
{
    if (manager_->queue_ == nullptr || manager_->clock_ == nullptr)
        return;
    SuspendCausalityIf suspend(true);
    keepAliveEvent_ = manager_->queue_->addEvent(this, manager_->clock_->time() + LoginManagerKeepAliveSeconds);
}

void LoginManagerSession::onEvent(unsigned)
{
    // The event has fired, so its id must not be passed to removeEvent later.
    keepAliveEvent_ = EventIdNull;
    setInWorldCookie();
    // Tells the avatar's home that the login is still alive. Without a fact sender the cookie is
    // still renewed and the next event still scheduled.
    if (manager_->factSender_ != nullptr && entry_ != nullptr) {
        ZLOG(sLog, LogInfo, u"LoginManagerSession::onEvent: sending keepalivefact to %llu\n", Ull(entry_->dobHome));
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setNumericValue(u"doid", entry_->doid, true);
        query.setNumericValue(u"authDoid", entry_->doid, true);
        manager_->factSender_->sendFact(entry_->dobHome, u"login", u"keepAlive", &query);
    }
    scheduleKeepAlive();
}

void LoginManagerSession::abandon()
{
    // Each pointer is cleared before its request is cancelled, so a callback made during the
    // cancel finds no match and is ignored.
    for (PixRequest** slot : {&loginRequest_, &verifyRequest_, &versionRequest_})
        if (*slot != nullptr) {
            PixRequest* request = *slot;
            *slot = nullptr;
            request->cancelRequest();
        }
    if (keepAliveEvent_ != EventIdNull && manager_->queue_ != nullptr) {
        SuspendCausalityIf suspend(true);
        manager_->queue_->removeEvent(keepAliveEvent_);
    }
    // The entry keeps its state and key here; both callers in the manager free all entries
    // afterwards.
    if (entry_ != nullptr)
        entry_->session = nullptr;
    delete this;
}

// The regular end of a session, whether it failed, was cancelled or logs out. It settles the table
// entry, plays the matching sound, removes the keep-alive and deletes the session. The user is not
// called from here, so callers that want it told do so first.
void LoginManagerSession::cancelRequest()
{
    requestStarted_ = false;
    int sound = 1;
    for (PixRequest** slot : {&loginRequest_, &verifyRequest_, &versionRequest_})
        if (*slot != nullptr) {
            PixRequest* request = *slot;
            *slot = nullptr;
            request->cancelRequest();
            // A request was still running, so this is a cancel. A failed login arrives here with
            // its own request already cleared and keeps sound 1.
            sound = 2;
        }
    if (entry_ != nullptr) {
        if (entry_->state == EntryLoggedIn) {
            // Leaves this login as the one LoggedOut entry of its doid, so later key lookups find
            // the newest key.
            manager_->reserveOlderEntries(entry_->doid, entry_);
            entry_->state = EntryLoggedOut;
            ZLOG(sLog, LogInfo, u"LoginManagerSession::cancelRequest: logging out %llu\n", Ull(entry_->doid));
            // Must run while the entry is attached, since the request carries its session number.
            sendLogoutRequest();
            sound = 3;
        } else if (entry_->state == EntryReserved) {
            // The login never completed, so the slot goes back to Free at once.
            entry_->free();
        } else {
            ZLOG(sLog, LogError, u"LoginManagerSession::cancelRequest: bad state %d\n", entry_->state);
        }
        // After the state change, so a logout writes 0 into the cookie. For a freed entry the
        // domain is gone and nothing is written.
        setInWorldCookie();
        entry_->session = nullptr;
        entry_ = nullptr;
    }
    manager_->playLoginSound(sound);
    // Without this the queue would later call onEvent on a deleted session.
    if (keepAliveEvent_ != EventIdNull && manager_->queue_ != nullptr) {
        SuspendCausalityIf suspend(true);
        manager_->queue_->removeEvent(keepAliveEvent_);
        keepAliveEvent_ = EventIdNull;
    }
    delete this;
}

}  // namespace

// Creates a manager that is not yet configured: the caller sets the environment and file system
// and then calls startOperating.
PoxLoginManager1* NewLoginManager1()
{
    return ZAMTA_NEW_TAG("LoginManager1", SystemNew, false) LoginManager1;
}
