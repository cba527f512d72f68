// The "GiveLend" service: one session per request, each step a request to another service.
#include "GiveLend/PoxGiveLendServiceFactory.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fiber/Scheduler.h"
#include "HistoryCommon/PoHistory.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaText/Name.h"
#include "ZamtaText/Utf8.h"

#include <string>
#include <utility>

namespace {

// Carries out gives, lends, copies and Zamtabucks tips, with one self-deleting session object for
// each request. A session reads the query, gets a transaction id, checks privileges and the item,
// asks the recipient unless told not to, moves the item or money, writes history and answers. Each
// awaited service request stores a State through start(), and the two XML callbacks use that state
// to choose the next step. Waits for task requests run on a fiber if there is a scheduler,
// otherwise through onRequestComplete and onRequestError. Answering ends in finish(), which
// deletes the session, so no member may be touched after it.
LogFacilityHandle sLog(u"GiveLend");

// Serves as the upper limit in ParseUnsigned and as the transaction id by which a caller asks for
// a new one.
constexpr u64 AllOnes = ~u64{0};

// Item flags of pobs and world objects.
constexpr u64 PobFlagsIsInvolvedInTransfer = 1;
constexpr u64 PobFlagsNoGive = 2;
// This flag alone leaves an item free to give. Together with the next one (0x4000 + 0x8000 =
// 0xC000) it makes itemChecked refuse the give, unless overridepobflags is set. giveOnce sets or
// clears the second flag after a give.
constexpr u64 PobFlagsIsGiveOnce = 0x4000;
constexpr u64 PobFlagsDoneGiving = 0x8000;

// The copy step gets this value in ErrorCode when the copy was given, so it must not be taken for
// a failure there.
constexpr u64 CopyGivenCode = 2900000;
constexpr u64 ResultNotLoggedIn = 0xFFFE;

// Follows from which of the three item values the query holds. Lend and copy are not kinds of
// their own but the flags isLend_ and isCopy_ next to this value.
enum Kind
{
    KindPob = 0,
    KindWorldObject = 1,
    KindZamtabucks = 2,
};

// Tells which answer the session is waiting for. start() sets it just before sending, and the
// result and error callbacks switch on it, so a new kind of awaited request needs a state and a
// case in both. The numbers appear in the log when an answer is ignored.
enum State
{
    StateNone = 0,
    StateInitiatorPrivileges = 1,
    StateRecipientPrivileges = 2,
    StatePobOwner = 3,
    StateObjectOwner = 4,
    StatePossession = 5,
    StateBalance = 6,
    StateAskRecipient = 7,
    StatePobTransfer = 10,
    StateObjectTransfer = 11,
    StatePossessionAfterGive = 12,
    StateGiveOnce = 13,
    StateLend = 14,
    StateCopy = 15,
    StateDebit = 16,
    StateCredit = 17,
    StateInitiatorName = 18,
    StateHistory = 19,
    StateFailureMessage = 20,
};

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The limit counts a terminating null as the fixed buffers of the receivers do, so Cut(text, 32)
// keeps at most 31 characters. It must be at least 1, because 0 - 1 would wrap to a huge size.
std::u16string Cut(std::u16string text, size_t characters)
{
    if (text.size() > characters - 1)
        text.resize(characters - 1);
    return text;
}

std::u16string Decimal(u64 v)
{
    // The digits are plain ASCII, so widening char by char gives correct UTF-16.
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// Whole unsigned decimal text.
bool ParseUnsigned(const WChar* text, u64* out)
{
    // Missing and empty text both fail. Signs, blanks and hexadecimal digits fail in the loop
    // below.
    if (text == nullptr || *text == 0)
        return false;
    u64 value = 0;
    for (const WChar* p = text; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        const u64 digit = static_cast<u64>(*p - u'0');
        // Tests before multiplying, so that value * 10 + digit cannot wrap. For
        // 18446744073709551615 the last step compares 1844674407370955161 with (AllOnes - 5) / 10,
        // which is equal and passes; a final 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (value > (AllOnes - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    // The output is written only on success, so a failed parse leaves the caller's variable as it
    // was.
    return true;
}

// Handles of the message texts and fact types. They are registered once for the process and shared
// by the sessions, which only read them.
struct Formats
{
    _dataDrivenSprintfHandle* failure;
    _dataDrivenSprintfHandle* lacksPrivilege;
    _dataDrivenSprintfHandle* basicAnswer;
    _dataDrivenSprintfHandle* basicNotice;
    _dataDrivenSprintfHandle* mailSubject;
    _dataDrivenSprintfHandle* mailBody;
    RegisteredFactData* giveNonZamtaBucks;
    RegisteredFactData* lend;
    RegisteredFactData* giveZamtaBucks;
    RegisteredFactData* receiveZamtaBucks;
    RegisteredFactData* giveACopy;
};

const Formats& Registered()
{
    // A local static is initialised once, even if several threads come here first. The factory's
    // constructor calls this function, so registration happens before the first session needs a
    // text.
    static const Formats f = [] {
        Formats r{};
        r.failure = RegisterDataDrivenSprintfHandle(
            u"System Message: The offer that $initiator made to you for $item cannot be completed.\nInfo: $info.",
            u"initiator=%s&item=%s&info=%s");
        r.lacksPrivilege = RegisterDataDrivenSprintfHandle(
            u"Give/Lend Message: The $recipientOrInitiator lacks the privileges to engage in Give/Lend operations.",
            u"recipientOrInitiator=%s&item=%s&initiatorName=%s");
        r.basicAnswer = RegisterDataDrivenSprintfHandle(
            u"Give/Lend Message: We're sorry, but the receipient is a Basic Member, so they cannot be given the $item. "
            u"You may give it to them when they become a Premium member.",
            u"item=%s");
        r.basicNotice = RegisterDataDrivenSprintfHandle(
            u"Give/Lend Message: We're sorry, $initiatorName tried to Give you a $item, but you cannot receive it as "
            u"long as you are a Basic Member. They may give it to you when you become a Premium member.",
            u"initiatorName=%s&item=%s");
        r.mailSubject = RegisterDataDrivenSprintfHandle(
            u"GiveLend: Zamtabucks Gift: Email Subject: to recipient of zamtabucks", u"amount=%llu&fromAvatarName=%s");
        r.mailBody = RegisterDataDrivenSprintfHandle(u"GiveLend: Zamtabucks Gift: Email Body: to recipient of zamtabucks",
                                                     u"amount=%llu&fromAvatarName=%s&fromAvatarDoid=%llu");
        // Names and sample values of the details that sendFact fills in. This list serves items
        // and the next one serves money.
        const WChar* five = u"Poid=999&Doid=999&Initiator=999&Receiver=999&accepted=1";
        const WChar* four = u"ZamtabucksAmount=999&Initiator=999&Receiver=999&accepted=1";
        r.giveNonZamtaBucks = RegisterFactType(32, u"GiveNonZamtaBucks", five, DataWarehouseFactOriginClient);
        r.lend = RegisterFactType(33, u"Lend", five, DataWarehouseFactOriginClient);
        r.giveZamtaBucks = RegisterFactType(144, u"GiveZamtaBucks", four, DataWarehouseFactOriginClient);
        r.receiveZamtaBucks = RegisterFactType(145, u"ReceiveZamtaBucks", four, DataWarehouseFactOriginClient);
        r.giveACopy = RegisterFactType(190, u"GiveACopy", five, DataWarehouseFactOriginClient);
        return r;
    }();
    return f;
}

// Formats into a buffer of the given size and returns a string without padding. An error or an
// empty result gives an empty string, and a count beyond the buffer is brought back to characters
// - 1 by Cut.
std::u16string Format(_dataDrivenSprintfHandle* handle, const PoxHttpQuery& args, size_t characters)
{
    std::u16string out(characters, u'\0');
    const int n = DataDrivenSnprintfU(out.data(), characters, handle, args);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return Cut(out, characters);
}

class GiveLendServiceFactory;

// State machine of one request. It is at the same time the session, the request handed to the
// host, and the receiver of XML answers, privilege results and task completions. A step normally
// ends by starting the next request or by answering; after either call it must return at once, as
// the object may already be deleted.
class GiveLendService final : public PixAvManSession,
                              public PixRequest,
                              public PixAvManClientXmlUser,
                              public PixGiveLendPrivilegeUser,
                              public PixRequester
{
public:
    explicit GiveLendService(GiveLendServiceFactory* factory) : factory_(factory) {}

    // PixAvManSession
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        // The session owns the body: a second chain replaces and frees the first, and the
        // destructor frees what is left. The query set above is only read and is not freed here.
        if (body_ != nullptr)
            body_->deleteMe(TBUF_HERE);
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    PixRequest* request() override { return this; }
    void startRequest() override;
    // Release and cancel both end the session without calling the requester; outstanding work is
    // cancelled in finish().
    void releaseSession() override { finish(); }
    void cancelRequest() override { finish(); }

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // PixGiveLendPrivilegeUser
    void onPrivilegesLoaded(u64 doid) override;
    void onPrivilegesFailed(u64 doid, const WChar* text) override;

    // PixRequester: a fiber task of the session ended, or (without a scheduler) a wait ended.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

private:
    // Names the step that follows a finished PixTaskRequest. State does the same for the XML
    // requests, which answer through other callbacks.
    enum class Wait
    {
        None,
        TransactionId,
        Preferences,
        History,
    };

    // Private because finish() is to do the deleting, after it has cancelled what could still call
    // back.
    ~GiveLendService()
    {
        if (body_ != nullptr)
            body_->deleteMe(TBUF_HERE);
    }

    const WChar* value(const WChar* key) const { return query_ != nullptr ? query_->value(key) : nullptr; }
    bool has(const WChar* key) const { return value(key) != nullptr; }
    bool number(const WChar* key, u64* out) const { return ParseUnsigned(value(key), out); }
    // Treats a missing value and a malformed one alike: "12x" gives 0. It suits optional
    // parameters where 0 means not used.
    u64 numberOr0(const WChar* key) const
    {
        u64 v = 0;
        return number(key, &v) ? v : 0;
    }
    // Only the exact text "1" switches a flag on; "01", "true" and an empty value count as off.
    bool flag(const WChar* key) const
    {
        const WChar* v = value(key);
        return v != nullptr && v[0] == u'1' && v[1] == 0;
    }
    bool emptyQuery() const { return query_ == nullptr || query_->numKeys() == 0; }

    using Step = void (GiveLendService::*)();
    friend class StepTask;

    // Runs the step as a fiber task on the scheduler (inline when a task of the session is
    // already running; directly without a scheduler).
    void runTask(Step step);
    void runStep(Step step, PixFiber* fiber);
    void handler();
    void giveLend();
    void tip();
    bool readDoids();
    void newTransactionId();
    // Waits for the request: on the running task's fiber, or (without a scheduler) with the
    // session as its requester. Goes on with waitDone or waitFailed.
    void waitFor(Wait wait, PixTaskRequest* request);
    void waitDone(Wait wait);
    void waitFailed(Wait wait, int code, const std::u16string& text);
    // Waits on the running task's fiber; false when the wait did not complete (failed: *error
    // holds the text; cancelled: the session is ending and must not be touched).
    bool waitOnFiber(PixTaskRequest* request, bool* canceled, std::u16string* error, int* code);
    void afterTransactionId();
    void initiatorPrivileges();
    void recipientPrivileges(PoXmlElement* root);
    void initiatorName();
    void checkItem();
    void itemChecked(PoXmlElement* root);
    void askRecipient();
    void askRecipientStep();
    void askRecipientNow();
    void recipientAnswered(PoXmlElement* root);
    void transfer();
    void movePossession(State state);
    void giveOnce();
    void history();
    void historyStep();
    void commerceEvent(bool forInitiator);
    void commerceEventDone();
    void historyRecord();
    void success();
    void sendFact(bool accepted);
    void sendMail();
    void debit();
    void credit();
    void compensate();

    // A request addressed to the doid's host; waited for unless told otherwise.
    PixAvManClient* newRequest(u64 target, bool authRoot, const WChar* service, const WChar* command, bool waited);
    void start(PixAvManClient* client, State state);
    void sendUnwaited(PixAvManClient* client);

    // Answers; each finishes the session.
    void answerXml(const std::u16string& text, int type);
    void plainError(const std::u16string& text);
    void handleErrorResult(const std::u16string& text, u32 code);
    void failureReport(const std::u16string& text);
    void finish();

    const WChar* itemWord() const { return kind_ == KindWorldObject ? u"doid" : u"poid"; }
    u64 itemId() const { return kind_ == KindWorldObject ? objectDoid_ : poid_; }

    GiveLendServiceFactory* factory_;
    u64 authDoid_ = 0;
    int method_ = 0;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PoTbufChain* body_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    // Set through start(), or directly by steps that wait for something other than an XML answer,
    // such as the privilege load.
    State state_ = StateNone;
    u64 initiator_ = 0;
    u64 recipient_ = 0;
    // May be filled in later by the transaction id source, which receives its address. FillMoney
    // leaves the transaction fields out when it is 0.
    u64 transactionId_ = 0;
    u64 initiatorType_ = 0;
    u64 recipientType_ = 0;
    u64 application_ = 0;
    u64 applicationReference_ = 0;
    bool isLend_ = false;
    bool isCopy_ = false;
    u64 auctionItemId_ = 0;
    u64 resetDoneGiving_ = 0;
    bool noAsk_ = false;
    bool overridePobFlags_ = false;
    bool manualGift_ = false;
    bool noFailureMessages_ = false;
    bool sendMail_ = false;
    // Starts as true, so a missing preference leaves a forced gift forced.
    bool acceptFromAnyone_ = true;
    bool tipEmpty_ = false;
    int kind_ = KindPob;
    u64 poid_ = 0;
    u64 objectDoid_ = 0;
    u64 amount_ = 0;
    // Comes from doid1name, from a lookup of the initiator, or is the fixed name used for emptying
    // a tip jar.
    std::u16string initiatorName_;
    std::u16string sysMesg_;
    std::u16string description_;
    // Holds the failure text while the notice to the recipient is under way; the requester gets it
    // afterwards.
    std::u16string failureText_;
    u64 initiatorPrivileges_ = 0;
    u64 recipientPrivileges_ = 0;
    // Filled from the ownership check and used again by giveOnce, which writes the whole flag word
    // back with one bit changed.
    u64 itemFlags_ = 0;
    // The balance returned by the debit, after the amount was taken; it goes into the note of the
    // history record.
    u64 initiatorBalance_ = 0;
    u64 recipientBalance_ = 0;
    // The XML request whose answer is awaited. Both callbacks clear it first, so finish() cancels
    // only a request that is still open.
    PixRequest* current_ = nullptr;
    // The session's fiber task, or (without a scheduler) the request waited for.
    PixTaskRequest* task_ = nullptr;
    // The fiber of the task while it runs.
    PixFiber* fiber_ = nullptr;
    Wait wait_ = Wait::None;
    // 0 while the initiator's commerce event is under way, 1 during the recipient's, and 2 once
    // the history record is next.
    int historyStep_ = 0;
    // Filled by the preference read and released in finish().
    PixOidpropSubtree* preferences_ = nullptr;
    // True once the privilege assistant has been given a pointer to this session, which finish()
    // must then withdraw.
    bool privilegeUser_ = false;
    bool finished_ = false;
};

// Holds the collaborators that the sessions share and creates a session for each request. Sessions
// keep a pointer to this object and read its members when they need them, so it has to live longer
// than they do.
class GiveLendServiceFactory final : public PoxGiveLendServiceFactory, public PixAvManSessionFactory
{
public:
    GiveLendServiceFactory() { Registered(); }

    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients = factory; }
    void setDataWarehouseFactSender(PixDataWarehouseFactSender* sender) override { facts = sender; }
    void setTimeClock(PiTimeClock* c) override { clock = c; }
    void setHistorySender(PixHistorySender* sender) override { histories = sender; }
    void setDocumentManager(const void* manager) override { documents = manager; }
    void setPrivilegeAssistant(PixGiveLendPrivilegeAssistant* assistant) override { privileges = assistant; }
    void setScheduler(PixScheduler* s) override { scheduler = s; }
    void setTransactionIdSource(PixTransactionIdSource* source) override { transactionIds = source; }
    void setOidpropManager(PixOidpropManager* o) override { oidprops = o; }
    PixAvManSessionFactory* sessionFactory() override { return this; }
    PixOidpropManager* oidpropManager() override { return oidprops; }
    void deleteMe() override { delete this; }

    // A local service host keeps flags per service: requests without an identity are refused.
    void registerWithHost(PixAvManServiceHost* host) override
    {
        host->registerAvManService(u"GiveLend", this);
        // The cast gives null for a host of another type, and the setting is then skipped.
        if (auto* avMan = dynamic_cast<PoxAvMan*>(host))
            avMan->setAllowDoidNull(u"GiveLend", false);
    }
    // The caller does not delete the session; it deletes itself in finish().
    PixAvManSession* newAvManSession() override { return new GiveLendService(this); }
    const WChar* description() override { return u"GiveLendService service"; }

    // This one is required, as newRequest uses it without a test. Most of the others may be null:
    // without a clock times are 0, without facts or histories nothing is recorded, and without a
    // scheduler the steps run directly.
    PoxAvManClientFactory* clients = nullptr;
    PixDataWarehouseFactSender* facts = nullptr;
    PiTimeClock* clock = nullptr;
    PixHistorySender* histories = nullptr;
    const void* documents = nullptr;
    PixGiveLendPrivilegeAssistant* privileges = nullptr;
    PixScheduler* scheduler = nullptr;
    PixTransactionIdSource* transactionIds = nullptr;
    PixOidpropManager* oidprops = nullptr;
};

// --- Session start and parameters ------------------------------------------------------------------

void GiveLendService::startRequest()
{
    // The commands take their parameters from the query alone, so the body is freed before work
    // begins.
    if (body_ != nullptr) {
        body_->deleteMe(TBUF_HERE);
        body_ = nullptr;
    }
    // The menu page comes before the method test, so it is returned for any method.
    if (command_.empty()) {
        answerXml(u"<HTML><ul>\n<li><A HREF=/GiveLend/initiategivelend>Initiate a Give/Lend</A>\n</ul></HTML>\n",
                  AvManResultText);
        return;
    }
    if (method_ != 1) {
        plainError(u"bad method");
        return;
    }
    // The work runs as a task because it may have to wait for a transaction id. The session can be
    // gone when runTask returns.
    if (command_ == u"initiategivelend" || command_ == u"givelendtip" || command_ == u"givelendtipempty")
        return runTask(&GiveLendService::handler);
    plainError(u"bad command");
}

void GiveLendService::handler()
{
    if (command_ == u"initiategivelend")
        giveLend();
    else
        tip();
}

std::u16string Input(const WChar* caption, const WChar* name)
{
    return std::u16string(caption) + u"    <INPUT NAME=" + name + u"><BR>\n";
}
std::u16string Checkbox(const WChar* caption, const WChar* name)
{
    return std::u16string(caption) + u"    <INPUT NAME=" + name + u" type=checkbox value=\"1\"><BR>\n";
}
std::u16string Zero(const WChar* caption, const WChar* name)
{
    return std::u16string(caption) + u"    <input name=" + name + u" value=\"0\"><br>\n";
}
const WChar* const FormEnd = u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n";

void GiveLendService::giveLend()
{
    // A request without parameters gets an input form, whose field names are the query names read
    // further down. A parameter added below should be added to the form as well.
    if (emptyQuery()) {
        std::u16string form = u"<HTML>\n  <FORM METHOD=GET ACTION=/GiveLend/initiategivelend>\n";
        form += Input(u"    Doid of initiator? ", u"doid1");
        form += Input(u"    Name of initiator? ", u"doid1name");
        form += Input(u"    Doid of recipient? ", u"doid2");
        form += Input(u"    Textual description of item to give/lend? ", u"description");
        form += Input(u"    Is this a lend or give operationg?  (0 = Give, 1 = lend) ", u"islend");
        form += Checkbox(u"    Do *not* ask the recipient and check 10 meter limit (must be authorized)? ", u"noask");
        form += Checkbox(u"", u"sendMail");
        form += Checkbox(u"    Override pob flags concerning giving? ", u"overridepobflags");
        form += Checkbox(u"    Do *not* send any system messages about failures to participants?", u"donotsendfailuremesgs");
        form += Input(u"    (Optional) Auction item id?", u"auctionitemid");
        form += Input(u"    (Optional) Reset doneGiving?", u"resetdonegiving");
        form += u"    <BR>You must specify one (and only one) of the following.<BR>\n";
        form += u"    <BR>You can only lend a Doid.<BR>\n";
        form += Input(u"    Poid to Give? ", u"poidtogive");
        form += Input(u"    (OR) Doid to Give/Lend? ", u"doidtogive");
        form += Input(u"    (OR) Amount of Zamtabucks to Give? ", u"zamtabucksamount");
        form += u"    <BR>\n";
        form += u"    Transaction information. If you are a person and you just want this work then enter 0 in each "
                u"of these<br>\n";
        form += Zero(u"    Transaction id? ", u"TransactionId");
        form += Zero(u"    Initiator transaction type? ", u"initiatorTransactionType");
        form += Zero(u"    Recipient transaction type? ", u"recipientTransactionType");
        form += Zero(u"    Application? ", u"Application");
        form += Zero(u"    Application reference? ", u"ApplicationReference");
        form += FormEnd;
        answerXml(form, AvManResultText);
        return;
    }
    // On false the error has been sent and the session deleted, so a bare return is all that is
    // allowed here.
    if (!readDoids())
        return;
    if (initiator_ == recipient_)
        return plainError(u"Initiator same as recipient");
    // There is no default: a missing value, or one other than 0 and 1, is refused rather than
    // taken as a give.
    u64 lend = 0;
    if (!number(u"islend", &lend) || lend > 1)
        return plainError(u"Bad/No indication of whether this is a lend or a give");
    isLend_ = lend == 1;
    isCopy_ = flag(u"iscopy");
    auctionItemId_ = numberOr0(u"auctionitemid");
    resetDoneGiving_ = numberOr0(u"resetdonegiving");
    manualGift_ = flag(u"manualGift");
    noAsk_ = flag(u"noask");
    overridePobFlags_ = flag(u"overridepobflags");
    noFailureMessages_ = flag(u"donotsendfailuremesgs");
    sendMail_ = flag(u"sendMail");
    // Skipping the question takes the choice away from the recipient, so only root or the
    // initiator may ask for it. With initiator 9, a caller with identity 7 is refused.
    if (noAsk_ && authDoid_ != DoidRoot && authDoid_ != initiator_)
        return plainError(u"You are not authorized to force this operation");
    if (noFailureMessages_ && authDoid_ != DoidRoot)
        return plainError(u"You are not authorized to not send failure messages");
    // A value that does not parse counts as absent, whereas 0 counts as present. All three are
    // read before counting, so naming two things is noticed whatever their order.
    const bool hasPoid = number(u"poidtogive", &poid_);
    const bool hasDoid = number(u"doidtogive", &objectDoid_);
    const bool hasAmount = number(u"zamtabucksamount", &amount_);
    const int things = (hasPoid ? 1 : 0) + (hasDoid ? 1 : 0) + (hasAmount ? 1 : 0);
    if (things == 0)
        return plainError(u"You must specify a thing to be Given/Lended");
    if (things > 1)
        return plainError(u"Only 1 thing can be given.");
    // Exactly one of the three is present here, so the order of the tests does not matter.
    kind_ = hasPoid ? KindPob : hasDoid ? KindWorldObject : KindZamtabucks;
    if (isLend_ && kind_ != KindWorldObject)
        return plainError(u"You can only lend world objects");
    if (!has(u"description"))
        return plainError(u"You must provide a description of what you are giving/lending.");
    description_ = Cut(value(u"description"), 192);
    // Optional: if it is missing or empty, initiatorName() looks the name up later.
    if (has(u"doid1name"))
        initiatorName_ = Cut(value(u"doid1name"), 32);
    if (has(u"sysmesg"))
        sysMesg_ = Cut(value(u"sysmesg"), 192);
    // The five transaction fields must be present, but 0 is accepted in them, as the form tells
    // people to enter.
    if (!number(u"TransactionId", &transactionId_))
        return plainError(u"Missing transaction id");
    if (!number(u"initiatorTransactionType", &initiatorType_))
        return plainError(u"Missing initiator transaction type");
    if (!number(u"recipientTransactionType", &recipientType_))
        return plainError(u"Missing recipient type");
    if (!number(u"Application", &application_))
        return plainError(u"Missing application");
    if (!number(u"ApplicationReference", &applicationReference_))
        return plainError(u"Missing application reference");
    // Only root may act for another avatar. This stands before any outgoing request, so a refused
    // caller has caused no change elsewhere.
    if (authDoid_ == DoidNull || (authDoid_ != DoidRoot && authDoid_ != initiator_))
        return plainError(u"You cannot make a request for someone else!");
    if (transactionId_ == AllOnes)
        return newTransactionId();
    afterTransactionId();
}

void GiveLendService::tip()
{
    if (emptyQuery()) {
        // The tip form always posts to the tip command.
        std::u16string form = u"<HTML>\n  <FORM METHOD=GET ACTION=/GiveLend/givelendtip>\n";
        form += Input(u"    Doid of initiator? ", u"doid1");
        form += Input(u"    Doid of recipient? ", u"doid2");
        form += Input(u"    Amount of Zamtabucks to Tip? ", u"zamtabucksamount");
        form += u"    <BR>\n";
        form += Zero(u"    Commerce History Application reference? ", u"ApplicationReference");
        form += FormEnd;
        answerXml(form, AvManResultText);
        return;
    }
    // As in giveLend, false means that the session has already answered and is gone.
    if (!readDoids())
        return;
    if (!number(u"zamtabucksamount", &amount_))
        return plainError(u"Bad/No Tip amount");
    if (!number(u"ApplicationReference", &applicationReference_))
        return plainError(u"Bad/No Application reference");
    const bool anonymous = numberOr0(u"tipanonymously") != 0;
    tipEmpty_ = command_ == u"givelendtipempty";
    // Tips carry no description of their own, but the fact and message texts need one.
    description_ = tipEmpty_ ? u"Empty" : u"Tip";
    kind_ = KindZamtabucks;
    // A tip is not confirmed by the recipient. manualGift_ stays false here, so askRecipientStep
    // does not read the preference that could turn the question back on.
    noAsk_ = true;
    if (authDoid_ != DoidRoot && authDoid_ != initiator_)
        return plainError(u"You are not authorized to force this operation");
    if (has(u"sysmesg"))
        sysMesg_ = Cut(value(u"sysmesg"), 192);
    // Emptying takes precedence over anonymity: givelendtipempty with tipanonymously=1 gives 35,
    // while givelendtip gives 34 with it and 33 without. Both sides get the same type.
    initiatorType_ = recipientType_ = tipEmpty_ ? 35 : anonymous ? 34 : 33;
    application_ = 18;
    // The test above lets a null identity through if doid1 holds the same null value; this one
    // refuses it.
    if (authDoid_ == DoidNull || (authDoid_ != DoidRoot && authDoid_ != initiator_))
        return plainError(u"You cannot make a request for someone else!");
    newTransactionId();
}

// Returns false after sending an error, which deletes the session; callers must then return
// without using a member.
bool GiveLendService::readDoids()
{
    if (!number(u"doid1", &initiator_)) {
        plainError(u"Bad/No Initiator doid");
        return false;
    }
    if (!number(u"doid2", &recipient_)) {
        plainError(u"Bad/No Recipient doid");
        return false;
    }
    return true;
}

void GiveLendService::newTransactionId()
{
    if (factory_->transactionIds == nullptr)
        return plainError(u"No transaction id source");
    // The source writes the id straight into transactionId_, and waitDone continues with
    // afterTransactionId.
    waitFor(Wait::TransactionId, factory_->transactionIds->newTransactionIdRequest(&transactionId_));
}

void GiveLendService::afterTransactionId()
{
    // Chooses how much checking comes first. Emptying a tip jar needs neither privileges nor a
    // name lookup, a lend needs only the name, and gives and ordinary tips pass both privilege
    // checks.
    if (tipEmpty_) {
        initiatorName_ = u"Tipjar";
        checkItem();
    } else if (isLend_) {
        initiatorName();
    } else {
        initiatorPrivileges();
    }
}

// --- Privileges and the initiator's name ----------------------------------------------------------

void GiveLendService::initiatorPrivileges()
{
    state_ = StateInitiatorPrivileges;
    if (factory_->privileges == nullptr) {
        handleErrorResult(u"GiveLendService error getting AvPriv information for InitiatorDoid " + Decimal(initiator_) +
                              u": no privilege assistant",
                          0);
        return;
    }
    // Set before the call, because the assistant could answer inside it and end the session;
    // nothing may be written to the object afterwards.
    privilegeUser_ = true;
    factory_->privileges->loadPrivileges(initiator_, this);
}

void GiveLendService::onPrivilegesLoaded(u64)
{
    // start() moves the state on, so a later notification for the same avatar does not send the
    // recipient's check a second time.
    if (state_ != StateInitiatorPrivileges)
        return;
    if (!factory_->privileges->privileges(initiator_, &initiatorPrivileges_)) {
        handleErrorResult(u"After being told that privileges for InitiatorDoid: " + Decimal(initiator_) +
                              u" was loaded I cannot get them.",
                          0);
        return;
    }
    // For a tip the privileges are read from the doid in ApplicationReference, not from the
    // recipient; the other commands that come here check the recipient.
    const u64 target = command_ == u"givelendtip" ? applicationReference_ : recipient_;
    PixAvManClient* c = newRequest(target, true, u"AvPriv", u"getpriv", true);
    c->httpQuery()->setNumericValue(u"doid", target, true);
    start(c, StateRecipientPrivileges);
}

void GiveLendService::onPrivilegesFailed(u64, const WChar* text)
{
    if (state_ != StateInitiatorPrivileges)
        return;
    handleErrorResult(u"GiveLendService error getting AvPriv information for InitiatorDoid " + Decimal(initiator_) + u": " +
                          (text != nullptr ? text : u""),
                      0);
}

void GiveLendService::recipientPrivileges(PoXmlElement* root)
{
    u8 bits[8] = {};
    if (root == nullptr || !root->searchTreeForFixedSizeBinaryValue(u"avprivbtst", bits, 8, -1)) {
        handleErrorResult(u"Problem getting privileges for RecipientDoid: " + Decimal(recipient_) + u".", 0);
        return;
    }
    recipientPrivileges_ = 0;
    // Byte 0 holds the lowest bits: bits[1] = 0x02 becomes 0x200, which is privilege number 9. The
    // cast comes before the shift because a u8 would be widened only to int, too narrow for shifts
    // up to 56.
    for (int i = 0; i < 8; ++i)
        recipientPrivileges_ |= static_cast<u64>(bits[i]) << (8 * i);
    const u64 representative = u64{1} << AvPrivIdZamtaCommerceRepresentative;
    const u64 commerce = u64{1} << AvPrivIdCanParticipateInCommerce;
    // A commerce representative on either side, or an auction item id, lets the transfer go on
    // without the ordinary commerce privilege.
    if ((initiatorPrivileges_ & representative) || (recipientPrivileges_ & representative) || auctionItemId_ != 0)
        return initiatorName();
    if (!(initiatorPrivileges_ & commerce)) {
        PoxHttpQuery args;
        args.setValue(u"recipientOrInitiator", u"initiator", true);
        args.setValue(u"initiatorName", initiatorName_.c_str(), true);
        args.setValue(u"item", description_.c_str(), true);
        handleErrorResult(Format(Registered().lacksPrivilege, args, 2048), GiveLendErrorNoCommercePrivilege);
        return;
    }
    // Two texts go out: a notice to the recipient, who may not know of the attempt, and the
    // refusal to the requester. The notice must be sent first, because handleErrorResult deletes
    // the session.
    if (!(recipientPrivileges_ & commerce)) {
        PoxHttpQuery args;
        args.setValue(u"item", description_.c_str(), true);
        args.setValue(u"initiatorName", initiatorName_.c_str(), true);
        PixAvManClient* notice = newRequest(recipient_, true, u"message", u"add", false);
        PoxHttpQuery* q = notice->httpQuery();
        q->setNumericValue(u"initiatordoid", 1, true);
        q->setNumericValue(u"doid", recipient_, true);
        q->setNumericValue(u"timeout", 15, true);
        q->setNumericValue(u"messagetype", 1, true);
        q->setValue(u"text", Format(Registered().basicNotice, args, 256).c_str(), true);
        sendUnwaited(notice);
        PoxHttpQuery answer;
        answer.setValue(u"item", description_.c_str(), true);
        handleErrorResult(Format(Registered().basicAnswer, answer, 2048), GiveLendErrorBasicRecipient);
        return;
    }
    initiatorName();
}

// Ensures that a name is there before the item is checked, as the offer and the failure texts show
// it. A name from the query is used without a lookup.
void GiveLendService::initiatorName()
{
    if (!initiatorName_.empty())
        return checkItem();
    PixAvManClient* c = newRequest(initiator_, true, u"AvPro", u"doidtoname", true);
    c->httpQuery()->setNumericValue(u"AvatarDoid", initiator_, true);
    start(c, StateInitiatorName);
}

// --- Ownership, possession, balance ----------------------------------------------------------------

void GiveLendService::checkItem()
{
    PixAvManClient* c = nullptr;
    switch (kind_) {
    case KindPob:
        c = newRequest(poid_, true, u"pobman", u"checkpobowner", true);
        c->httpQuery()->setNumericValue(u"poid", poid_, true);
        c->httpQuery()->setNumericValue(u"ownerdoid", initiator_, true);
        return start(c, StatePobOwner);
    case KindWorldObject:
        // Giving an object or a copy of it needs ownership, while a plain lend needs only
        // possession, so an avatar who holds an object without owning it can pass it on as a loan.
        if (!isLend_ || isCopy_) {
            c = newRequest(objectDoid_, true, u"pobman", u"checkdobowner", true);
            c->httpQuery()->setNumericValue(u"doid", objectDoid_, true);
            c->httpQuery()->setNumericValue(u"ownerdoid", initiator_, true);
            return start(c, StateObjectOwner);
        }
        c = newRequest(objectDoid_, false, u"reposervice", u"checkpossession", true);
        c->httpQuery()->setNumericValue(u"objectdoid", objectDoid_, true);
        c->httpQuery()->setNumericValue(u"possessordoid", initiator_, true);
        return start(c, StatePossession);
    default:
        c = newRequest(initiator_, false, u"moneyman", u"getbalance", true);
        c->httpQuery()->setNumericValue(u"avatardoid", initiator_, true);
        return start(c, StateBalance);
    }
}

// Handles the answers to the four item checks, told apart by state_. Each branch either goes on to
// askRecipient or answers with an error.
void GiveLendService::itemChecked(PoXmlElement* root)
{
    u64 v = 0;
    if (state_ == StatePobOwner || state_ == StateObjectOwner) {
        // A missing Owner value is treated like 0, so an unclear answer does not count as
        // ownership.
        if (!root->searchTreeForNumericValue(u"Owner", &v, -1) || v == 0) {
            Name text;
            text.sprintf(u"Avatar %llu is not the owner of %s %llu", Ull(initiator_), itemWord(), Ull(itemId()));
            return plainError(text.text());
        }
        if (!root->searchTreeForNumericValue(u"Flags", &itemFlags_, -1)) {
            Name text;
            text.sprintf(u"Cannot find the PobFlags for %s %llu", itemWord(), Ull(itemId()));
            return plainError(text.text());
        }
        // A plain lend is checked by possession, so a lend that comes here has iscopy set; the
        // give flags below do not apply to it.
        if (isLend_)
            return askRecipient();
        // The override covers the no-give and give-once rules only. The test for a running
        // transfer stands outside it and still applies.
        if (!overridePobFlags_) {
            if (itemFlags_ & PobFlagsNoGive) {
                Name text;
                text.sprintf(u"The %s %llu has PobFlags indicating that it cannot be given", itemWord(), Ull(itemId()));
                return plainError(text.text());
            }
            // Both bits are needed: 0x4000 alone is an item whose single give is still open.
            if ((itemFlags_ & PobFlagsIsGiveOnce) && (itemFlags_ & PobFlagsDoneGiving))
                return plainError(u"This object can no longer be given");
        }
        if (itemFlags_ & PobFlagsIsInvolvedInTransfer) {
            Name text;
            text.sprintf(u"The %s %llu has PobFlags indicating that it is in a transfer and therefore cannot be given at "
                         u"this time",
                         itemWord(), Ull(itemId()));
            return plainError(text.text());
        }
        return askRecipient();
    }
    if (state_ == StatePossession) {
        if (root->searchTreeForNumericValue(u"HasPossession", &v, -1) && v != 0)
            return askRecipient();
        return plainError(u"You must be holding the world object to lend it");
    }
    // Balance.
    if (!root->searchTreeForNumericValue(u"Balance", &v, -1))
        return plainError(u"Unable to get the balance for the initiator");
    // Spending the whole balance is allowed: 50 of 50 passes, and 50 of 49 is refused. The debit
    // later has its own failure path, in case the balance has dropped by then.
    if (v < amount_)
        return handleErrorResult(u"You don't have enough Zamtabucks", GiveLendErrorNotEnoughZamtabucks);
    askRecipient();
}

// --- Asking the recipient ------------------------------------------------------------------------

void GiveLendService::askRecipient()
{
    // Set before the task runs, because the step may spend time reading preferences before it
    // sends anything.
    state_ = StateAskRecipient;
    runTask(&GiveLendService::askRecipientStep);
}

void GiveLendService::askRecipientStep()
{
    // Only a forced gift of Zamtabucks marked as manual looks at the recipient's preference.
    // Without a property manager the preference is not read and the gift stays forced.
    if (noAsk_ && manualGift_ && kind_ == KindZamtabucks && factory_->oidprops != nullptr) {
        waitFor(Wait::Preferences, factory_->oidprops->newGetSubtreeRequest(
                                       recipient_, GetStringId(u"/p_preferences"), StringIdNull, &preferences_));
        return;
    }
    askRecipientNow();
}

void GiveLendService::askRecipientNow()
{
    if (noAsk_)
        return transfer();
    PixAvManClient* c = newRequest(recipient_, true, u"message", u"add", true);
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", initiator_, true);
    q->setNumericValue(u"doid", recipient_, true);
    q->setNumericValue(u"messagetype", 5, true);
    q->setNumericValue(u"timeout", 20, true);
    // A copy is offered as a gift even if islend is 1. With the name Ann and the description
    // "Map", a copy reads "Ann has offered to give you a copy of Map."
    const std::u16string text = initiatorName_ + u" has offered to " + (isLend_ && !isCopy_ ? u"lend" : u"give") +
                                u" you " + (isCopy_ ? u"a copy of " : u"") + description_ + u".\n";
    q->setValue(u"text", Cut(text, 1024).c_str(), true);
    // The order matters: recipientAnswered reads Result 0 as the first answer, Accept, and 1 as
    // Decline.
    q->setValue(u"answer0", u"Accept", true);
    q->setValue(u"answer1", u"Decline", true);
    start(c, StateAskRecipient);
}

void GiveLendService::recipientAnswered(PoXmlElement* root)
{
    u64 result = 0;
    // An answer without a Result is not interpreted; it is printed back to XML and handed to the
    // requester as it came.
    if (!root->searchTreeForNumericValue(u"Result", &result, -1)) {
        PoPrintableTbufChain out(TBUF_HERE);
        root->printToTbufChain(&out, true, true, false);
        PoTbufChain* chain = out.getTbufChain();
        // The pointer is taken and cleared before the call, so finish() or a callback cannot lead
        // to a second answer.
        PixAvManRequester* r = requester_;
        requester_ = nullptr;
        if (r != nullptr)
            r->onAvManResult(chain, AvManResultXml);
        else if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        return finish();
    }
    if (result == 0)
        return transfer();
    // Records the offer as not accepted for every Result other than 0. It must come before the
    // error answers, which delete the session.
    sendFact(false);
    if (result == 1)
        return handleErrorResult(u"the offer was declined", GiveLendErrorDeclined);
    if (result == ResultNotLoggedIn)
        return handleErrorResult(u"Sorry, that avatar is not logged in", GiveLendErrorNotLoggedIn);
    handleErrorResult(u"Sorry, that avatar could not be reached at this time, please try again later.",
                      GiveLendErrorUnreachable);
}

// --- Transfer -----------------------------------------------------------------------------------

void GiveLendService::transfer()
{
    PixAvManClient* c = nullptr;
    if (kind_ == KindPob) {
        c = newRequest(poid_, false, u"pobman", u"changepobowner", true);
        c->setTimeout(120.0);
        c->httpQuery()->setNumericValue(u"poid", poid_, true);
        c->httpQuery()->setNumericValue(u"currentownerdoid", initiator_, true);
        c->httpQuery()->setNumericValue(u"newownerdoid", recipient_, true);
        return start(c, StatePobTransfer);
    }
    if (kind_ == KindWorldObject && isCopy_) {
        // The document manager serves only as a sign that copying is configured; the copy itself
        // is made by a service request.
        if (factory_->documents == nullptr)
            return failureReport(u"ZamtaDocManager is not configured");
        c = newRequest(objectDoid_, true, u"ZamtaDoc", u"giveALink", true);
        c->httpQuery()->setNumericValue(u"doid", objectDoid_, true);
        c->httpQuery()->setNumericValue(u"recipientDoid", recipient_, true);
        return start(c, StateCopy);
    }
    // Giving an object takes two steps. The deed changes owner here, and possession follows when
    // that has succeeded.
    if (kind_ == KindWorldObject && !isLend_) {
        c = newRequest(objectDoid_, false, u"pobman", u"changedobowner", true);
        c->httpQuery()->setNumericValue(u"doid", objectDoid_, true);
        c->httpQuery()->setNumericValue(u"currentownerdoid", initiator_, true);
        c->httpQuery()->setNumericValue(u"newownerdoid", recipient_, true);
        return start(c, StateObjectTransfer);
    }
    if (kind_ == KindWorldObject) {
        // A lend moves possession only; the owner stays the same.
        return movePossession(StateLend);
    }
    debit();
}

// Used by lends and as the second half of a give. The state passed in decides how the answer is
// read: StateLend requires HasPossession, whereas StatePossessionAfterGive goes on with any XML
// answer.
void GiveLendService::movePossession(State state)
{
    PixAvManClient* c = newRequest(recipient_, false, u"reposervice", u"checkandchangepossession", true);
    c->httpQuery()->setNumericValue(u"objectdoid", objectDoid_, true);
    c->httpQuery()->setNumericValue(u"oldpossessordoid", initiator_, true);
    c->httpQuery()->setNumericValue(u"newpossessordoid", recipient_, true);
    start(c, state);
}

// Debit (from the initiator) or credit (to the recipient) of the amount.
void FillMoney(PoxHttpQuery* q, u64 avatar, u64 other, u64 amount, u64 transactionId, u64 type, u64 application,
               u64 reference)
{
    q->setNumericValue(u"avatardoid", avatar, true);
    q->setNumericValue(u"purchasingdoid", avatar, true);
    q->setNumericValue(u"amount", amount, true);
    // With transaction id 0 only the avatar and the amount are sent, so none of the transaction
    // fields travels without an id.
    if (transactionId != 0) {
        q->setNumericValue(u"SecondaryAvatar", other, true);
        q->setNumericValue(u"TransactionId", transactionId, true);
        q->setNumericValue(u"TransactionType", type, true);
        q->setNumericValue(u"Application", application, true);
        q->setNumericValue(u"ApplicationReference", reference, true);
    }
}

// The money is taken before it is credited, so a failure between the two cannot leave both avatars
// with it. The balance in the answer starts the credit.
void GiveLendService::debit()
{
    PixAvManClient* c = newRequest(initiator_, false, u"moneyman", u"debitzamtabucksaccount", true);
    FillMoney(c->httpQuery(), initiator_, recipient_, amount_, transactionId_, initiatorType_, application_,
              applicationReference_);
    start(c, StateDebit);
}

// Mirror image of debit(): avatar and other are swapped, and the recipient's transaction type is
// used.
void GiveLendService::credit()
{
    PixAvManClient* c = newRequest(recipient_, false, u"moneyman", u"creditzamtabucksaccount", true);
    FillMoney(c->httpQuery(), recipient_, initiator_, amount_, transactionId_, recipientType_, application_,
              applicationReference_);
    start(c, StateCredit);
}

// The debit went through and the credit did not: the amount goes back to the initiator.
void GiveLendService::compensate()
{
    ZLOG(sLog, 2,
         u"GiveLendService: credit of %llu Zamtabucks to %llu failed after the debit from %llu; crediting the "
         u"initiator back\n",
         Ull(amount_), Ull(recipient_), Ull(initiator_));
    // Sent unwaited, as the session goes on to report the failure and may be deleted before an
    // answer comes. Callers must run this before failureReport for the same reason.
    PixAvManClient* c = newRequest(initiator_, false, u"moneyman", u"creditzamtabucksaccount", false);
    FillMoney(c->httpQuery(), initiator_, recipient_, amount_, transactionId_, initiatorType_, application_,
              applicationReference_);
    sendUnwaited(c);
}

// Reached only after a world object changed hands, so objectDoid_ is the right target. Objects
// without the give-once flag go straight to history.
void GiveLendService::giveOnce()
{
    if (!(itemFlags_ & PobFlagsIsGiveOnce))
        return history();
    // Starting from 0x4000, a normal give writes 0xC000 and so closes the item to further gives.
    // With resetdonegiving set, 0xC000 becomes 0x4000 and the new owner may give it once more. The
    // other bits stay as they were read.
    const u64 flags = resetDoneGiving_ != 0 ? (itemFlags_ & ~PobFlagsDoneGiving) : (itemFlags_ | PobFlagsDoneGiving);
    PixAvManClient* c = newRequest(objectDoid_, true, u"pobman", u"updatepob", true);
    c->httpQuery()->setNumericValue(u"doid", objectDoid_, true);
    c->httpQuery()->setNumericValue(u"flags", flags, true);
    c->httpQuery()->setNumericValue(u"notetouhost", 1, true);
    start(c, StateGiveOnce);
}

// --- History ---------------------------------------------------------------------------------------

void GiveLendService::history()
{
    state_ = StateHistory;
    // Run as a task because the history writes are waited for.
    runTask(&GiveLendService::historyStep);
}

void GiveLendService::historyStep()
{
    // A lend changes no ownership, so it writes neither commerce events nor a history record.
    if (isLend_)
        return success();
    // Money skips the two commerce events, as the debit and credit already carried the transaction
    // fields; only the record is written.
    if (kind_ == KindZamtabucks) {
        historyStep_ = 2;
        return historyRecord();
    }
    historyStep_ = 0;
    commerceEvent(true);
}

void GiveLendService::commerceEvent(bool forInitiator)
{
    // Called twice, once from each side. For a gift from 7 to 9 the first event has primary 7 and
    // secondary 9, and the second has them swapped.
    const u64 self = forInitiator ? initiator_ : recipient_;
    const u64 other = forInitiator ? recipient_ : initiator_;
    // On a fiber the task waits for the request's outcome; otherwise the answer comes back here.
    PixAvManClient* c = newRequest(self, true, u"History", u"addcommerceevent", fiber_ == nullptr);
    PoxHttpQuery* q = c->httpQuery();
    WChar when[64] = {};
    TSecondsToString(factory_->clock != nullptr ? factory_->clock->time() : 0.0, when, 24);
    q->setValue(u"EventTime", when, true);
    q->setNumericValue(u"TransactionId", transactionId_, true);
    q->setNumericValue(u"Application", application_, true);
    q->setNumericValue(u"ApplicationReference", applicationReference_, true);
    q->setNumericValue(u"ObjectType", kind_ == KindPob ? 1 : 2, true);
    q->setNumericValue(u"ObjectOid", itemId(), true);
    // The giver's event shows one item leaving and none left (-1 and 0), the receiver's one item
    // arriving and one held (1 and 1).
    q->setSignedNumericValue(u"Quantity", forInitiator ? -1 : 1, true);
    q->setNumericValue(u"Balance", forInitiator ? 0 : 1, true);
    q->setNumericValue(u"PrimaryAvatar", self, true);
    q->setNumericValue(u"SecondaryAvatar", other, true);
    q->setNumericValue(u"TransactionType", forInitiator ? initiatorType_ : recipientType_, true);
    if (fiber_ == nullptr)
        return start(c, StateHistory);
    bool canceled = false;
    std::u16string error;
    int code = -1;
    if (waitOnFiber(c->avManClientTaskRequest(), &canceled, &error, &code))
        return commerceEventDone();
    // After a cancel the session may be gone, so not even an error can be sent.
    if (!canceled)
        plainError(u"GiveLendService::onAvManClientXmlUserError propagating errorString " + error);
}

// Called after each event, by the fiber path and the callback path alike. historyStep_ tells
// whether the recipient's event is still to come or both are done.
void GiveLendService::commerceEventDone()
{
    if (historyStep_ == 0) {
        historyStep_ = 1;
        return commerceEvent(false);
    }
    historyStep_ = 2;
    historyRecord();
}

void GiveLendService::historyRecord()
{
    // The transfer has already taken place, so a missing history sender does not make it fail.
    if (factory_->histories == nullptr)
        return success();
    PoHistory* record = NewHistory();
    PiHistory* h = record->history();
    h->setTime(factory_->clock != nullptr ? factory_->clock->time() : 0.0);
    h->setCategory(4);
    h->setFromDoid(initiator_);
    h->setToDoid(recipient_);
    // Pob, object and money are 1, 2 and 3, and an auction adds 3: an auctioned world object is 2
    // + 3 = 5 and carries the auction item id in value 5.
    u32 type = kind_ == KindPob ? 1 : kind_ == KindWorldObject ? 2 : 3;
    if (auctionItemId_ != 0) {
        type += 3;
        h->setValue5(auctionItemId_);
    }
    h->setKind(type);
    h->setTransaction(transactionId_);
    // Money has no object id, so the note holds the amount and the initiator's remaining balance:
    // 25 given with 75 left is written as "25 75".
    if (kind_ != KindZamtabucks)
        h->setObjectId(itemId());
    else
        h->setNote((Decimal(amount_) + u" " + Decimal(initiatorBalance_)).c_str());
    PixTaskRequest* send = factory_->histories->newSendHistoryRequest(h);
    h->release();
    waitFor(Wait::History, send);
}

// --- Fiber tasks and waits ----------------------------------------------------------------------

// Runs one step of a session on a fiber.
class StepTask final : public PixTask
{
public:
    StepTask(GiveLendService* session, GiveLendService::Step step) : session_(session), step_(step) {}
    // The session may end inside the step: nothing of it is touched afterwards.
    void run(PixFiber* fiber) override { session_->runStep(step_, fiber); }
    StringId name() override { return GetStringId(u"GiveLendService"); }
    void deleteMe() override { delete this; }

private:
    GiveLendService* session_;
    GiveLendService::Step step_;
};

void GiveLendService::runTask(Step step)
{
    // A step already on a fiber must not open a second task, since task_ and fiber_ hold only one
    // each.
    if (fiber_ != nullptr || factory_->scheduler == nullptr)
        return (this->*step)();
    task_ = factory_->scheduler->newFiber(new StepTask(this, step));
    // The session becomes the requester, so the end of the task reaches onRequestComplete or
    // onRequestError, which clear task_ and fiber_.
    task_->setRequester(this);
    task_->startRequest();
}

void GiveLendService::runStep(Step step, PixFiber* fiber)
{
    // Set before the step so that waitFor and nested runTask calls use this fiber. It is not reset
    // after the step, because the step may have deleted the session; the completion callbacks do
    // that.
    fiber_ = fiber;
    (this->*step)();
}

bool GiveLendService::waitOnFiber(PixTaskRequest* request, bool* canceled, std::u16string* error, int* code)
{
    // Kept in a local because the session can be deleted during the wait, and reading fiber_
    // afterwards would then touch freed memory.
    PixFiber* fiber = fiber_;
    const WaitResult result = fiber->wait(request);
    if (result == WaitResultCanceled || fiber->status() == 2) {
        *canceled = true;
        return false;
    }
    if (result == WaitResultCompleted)
        return true;
    // The text is copied out before clearError removes the failure from the fiber.
    const Name text = fiber->lastError(code);
    *error = text.text() != nullptr ? text.text() : u"";
    // The failure is the step's to handle, not the task's.
    fiber->clearError();
    return false;
}

void GiveLendService::waitFor(Wait wait, PixTaskRequest* request)
{
    if (fiber_ == nullptr) {
        // Both members are set before the request starts, so a completion that arrives inside
        // startRequest finds the right wait. Nothing is touched after that call.
        wait_ = wait;
        task_ = request;
        task_->setRequester(this);
        task_->startRequest();
        return;
    }
    bool canceled = false;
    std::u16string error;
    int code = -1;
    // On a fiber the next step runs deeper on the same stack, so the session may be deleted when
    // waitDone returns.
    if (waitOnFiber(request, &canceled, &error, &code))
        return waitDone(wait);
    if (!canceled)
        waitFailed(wait, code, error);
}

void GiveLendService::waitDone(Wait wait)
{
    switch (wait) {
    case Wait::TransactionId:
        return afterTransactionId();
    case Wait::Preferences:
        // A missing subtree, node or value leaves acceptFromAnyone_ true, so only a stated
        // preference can bring the question back.
        if (preferences_ != nullptr && preferences_->rootNode() != nullptr) {
            PixOidpropNode* node = preferences_->rootNode()->child(GetStringId(u"AcceptTFromAnyone"));
            const StringId v = node != nullptr ? node->value() : StringIdNull;
            if (!v.isNull() && v.chars()[0] != 0) {
                u64 n = 0;
                // Text that is not a number counts as a refusal, like 0: "1" accepts, while "0"
                // and "no" do not.
                acceptFromAnyone_ = ParseUnsigned(v.chars(), &n) && n != 0;
            }
        }
        // The gift is not blocked but turned into an ordinary offer, which the recipient can
        // accept or decline.
        if (!acceptFromAnyone_)
            noAsk_ = false;
        return askRecipientNow();
    case Wait::History:
        return success();
    default:
        return;
    }
}

void GiveLendService::waitFailed(Wait wait, int code, const std::u16string& text)
{
    // The item or money has already moved at this point, so the failure is reported to the
    // recipient as well as to the requester.
    if (wait == Wait::History)
        return failureReport(u"Error adding member services record: " + Cut(text, 128));
    // A failed transaction id or preference read ends the session with the error.
    ZLOG(sLog, 2, u"GiveLendService: wait failed (%d): %s\n", code, text.c_str());
    plainError(text.empty() ? u"GiveLendService: wait failed" : text);
}

void GiveLendService::onRequestComplete()
{
    // Cleared before going on, because waitDone may end the session and finish() would otherwise
    // cancel a request that is already complete.
    task_ = nullptr;
    fiber_ = nullptr;
    // The wait is taken out first, since waitDone may begin another one. None means that a fiber
    // task has ended; its step has then either answered or left an XML request running, and there
    // is nothing to do.
    const Wait w = std::exchange(wait_, Wait::None);
    if (w != Wait::None)
        waitDone(w);
}

void GiveLendService::onRequestError(int code, const WChar* text)
{
    task_ = nullptr;
    fiber_ = nullptr;
    const std::u16string error = text != nullptr ? text : u"";
    const Wait w = std::exchange(wait_, Wait::None);
    // With a wait pending, the error belongs to the awaited request; otherwise the fiber task
    // failed and its code goes to the requester in the answer.
    if (w != Wait::None)
        return waitFailed(w, code, error);
    // The task itself failed.
    handleErrorResult(error, static_cast<u32>(code));
}

// --- Answers of requests --------------------------------------------------------------------------

void GiveLendService::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    current_ = nullptr;
    // An empty answer is treated as an error in the same state, so a credit without an answer also
    // returns the money.
    if (root == nullptr)
        return onAvManClientXmlUserError(nullptr, u"no answer");
    u64 v = 0;
    switch (state_) {
    case StateRecipientPrivileges:
        return recipientPrivileges(root);
    case StateInitiatorName: {
        const WChar* name = root->searchTreeForStringValue(u"AvatarName", -1);
        if (name == nullptr)
            return plainError(u"Cannot get avatar name");
        initiatorName_ = Cut(name, 32);
        return checkItem();
    }
    case StatePobOwner:
    case StateObjectOwner:
    case StatePossession:
    case StateBalance:
        return itemChecked(root);
    case StateAskRecipient:
        return recipientAnswered(root);
    case StatePobTransfer:
        if (root->searchTreeForNumericValue(u"Success", &v, -1) && v != 0)
            return history();
        return failureReport(u"Could not transfer paper object");
    case StateObjectTransfer: {
        if (!root->searchTreeForNumericValue(u"Success", &v, -1) || v == 0)
            return failureReport(u"Could not change deed ownership");
        // Possession moves only after the deed did, so a failed change of owner leaves the object
        // where it was.
        return movePossession(StatePossessionAfterGive);
    }
    case StatePossessionAfterGive:
        // The content of this answer is not examined: the object already belongs to the recipient,
        // and a failed move of possession does not undo that.
        return giveOnce();
    case StateGiveOnce:
        // The presence of an ErrorCode is the failure here, whatever its value.
        if (root->searchTreeForNumericValue(u"ErrorCode", &v, -1))
            return failureReport(u"Cannot update the pob flags");
        return history();
    case StateLend:
        if (root->searchTreeForNumericValue(u"HasPossession", &v, -1) && v != 0)
            return history();
        return failureReport(u"Initiator does not have possession of world object.");
    case StateCopy:
        // No ErrorCode at all, or the code for a given copy, both count as success. Copies go
        // straight to success() and write no history.
        if (root->searchTreeForNumericValue(u"ErrorCode", &v, -1) && v != CopyGivenCode)
            return failureReport(u"Cannot Give A copy of ZamtaDoc");
        return success();
    case StateDebit: {
        // A Balance in the answer is the proof that the money was taken. Without it no credit is
        // started, so there is nothing to give back.
        if (!root->searchTreeForNumericValue(u"Balance", &initiatorBalance_, -1)) {
            const WChar* details = root->searchTreeForStringValue(u"ErrorDetails", -1);
            return failureReport(u"Error in removing Zamtabucks from account.  Error: " +
                                 std::u16string(details != nullptr ? details : u"Unknown error"));
        }
        return credit();
    }
    case StateCredit: {
        if (!root->searchTreeForNumericValue(u"Balance", &recipientBalance_, -1)) {
            const WChar* details = root->searchTreeForStringValue(u"ErrorDetails", -1);
            const std::u16string text = u"Error in adding Zamtabucks to account.  Error: " +
                                        std::u16string(details != nullptr ? details : u"Unknown error");
            // Must come before failureReport, which can delete the session at once when failure
            // messages are switched off.
            compensate();
            return failureReport(text);
        }
        // The mail goes out only after the credit is confirmed and is not waited for, so a mail
        // problem does not hold up the history. An amount of 0 sends none.
        if (sendMail_ && amount_ != 0 && recipient_ != 0)
            sendMail();
        return history();
    }
    case StateHistory:
        return commerceEventDone();
    case StateFailureMessage:
        // The recipient's reaction to the notice does not matter; it only marks the moment to give
        // the stored text to the requester.
        return plainError(failureText_);
    default:
        ZLOG(sLog, 3, u"GiveLendService: answer in state %d ignored\n", static_cast<int>(state_));
        return;
    }
}

void GiveLendService::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    current_ = nullptr;
    const std::u16string error = text != nullptr ? text : u"";
    switch (state_) {
    // The debit has succeeded by now, so an error here needs the same return of money as a refused
    // credit.
    case StateCredit:
        compensate();
        return failureReport(error);
    // In these states the recipient gets a notice before the requester hears of the failure.
    case StateRecipientPrivileges:
    case StatePobTransfer:
    case StateObjectTransfer:
    case StatePossessionAfterGive:
    case StateGiveOnce:
    case StateLend:
    case StateCopy:
        return failureReport(error);
    case StateAskRecipient:
        return plainError(u"Error encountered while contacting recipient, please try again");
    // If the notice cannot be delivered, the requester still gets the original failure and not the
    // error of the notice.
    case StateFailureMessage:
        return plainError(failureText_);
    // Other states, such as the item checks and the debit, end with an error to the requester
    // alone.
    default:
        return plainError(u"GiveLendService::onAvManClientXmlUserError propagating errorString " + error);
    }
}

// --- Success, facts, mail -----------------------------------------------------------------------

void GiveLendService::success()
{
    // The fact and the optional system message go out before answerXml, which deletes the session
    // and with it the texts they are built from.
    sendFact(true);
    if (!sysMesg_.empty()) {
        PixAvManClient* c = newRequest(recipient_, true, u"message", u"add", false);
        c->httpQuery()->setNumericValue(u"initiatordoid", initiator_, true);
        c->httpQuery()->setNumericValue(u"doid", recipient_, true);
        c->httpQuery()->setNumericValue(u"messagetype", 1, true);
        c->httpQuery()->setValue(u"text", sysMesg_.c_str(), true);
        sendUnwaited(c);
    }
    answerXml(u"<Answer><Success>1</Success><Message>All is well!</Message></Answer>", AvManResultXml);
}

void GiveLendService::sendFact(bool accepted)
{
    PixDataWarehouseFactSender* sender = factory_->facts;
    if (sender == nullptr)
        return;
    const Formats& f = Registered();
    // The copy test comes first because a copy may also have isLend_ set and is to be counted as a
    // copy.
    const RegisteredFactData* type = isCopy_                    ? f.giveACopy
                                     : isLend_                  ? f.lend
                                     : kind_ == KindZamtabucks ? f.giveZamtaBucks
                                                                : f.giveNonZamtaBucks;
    PoxHttpQuery details;
    if (kind_ == KindPob)
        details.setNumericValue(u"Poid", poid_, true);
    else if (kind_ == KindWorldObject)
        details.setNumericValue(u"Doid", objectDoid_, true);
    else
        details.setNumericValue(u"ZamtabucksAmount", amount_, true);
    details.setNumericValue(u"Initiator", initiator_, true);
    details.setNumericValue(u"Receiver", recipient_, true);
    details.setNumericValue(u"accepted", accepted ? 1 : 0, true);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const double now = factory_->clock != nullptr ? factory_->clock->time() : 0.0;
    sender->sendRegisteredFact(type, initiator_, origin, now, &details);
    // Money produces a second fact placed with the recipient; items get one fact only. A declined
    // offer sends the same facts with accepted set to 0.
    if (kind_ == KindZamtabucks)
        sender->sendRegisteredFact(f.receiveZamtaBucks, recipient_, origin, now, &details);
}

void GiveLendService::sendMail()
{
    PoxHttpQuery args;
    args.setNumericValue(u"amount", amount_, true);
    args.setValue(u"fromAvatarName", initiatorName_.empty() ? u"<unknown>" : initiatorName_.c_str(), true);
    const std::u16string subject = Format(Registered().mailSubject, args, 256);
    // Added after the subject is formatted, as only the body's format takes the doid.
    args.setNumericValue(u"fromAvatarDoid", initiator_, true);
    const std::u16string body = Format(Registered().mailBody, args, 2048);
    PixAvManClient* c = newRequest(recipient_, true, u"Email", u"sendemail", false);
    c->httpQuery()->setNumericValue(u"receiverd", recipient_, true);
    c->httpQuery()->setValue(u"Subject", subject.c_str(), true);
    c->httpQuery()->setValue(u"FromEmail", u"billing", true);
    // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units, so this is enough with one byte for the terminator: 10 characters give 31 bytes. The
    // next line shrinks it to the length written.
    std::string utf8(body.size() * 3 + 1, '\0');
    utf8.resize(WcharsToUtf8(utf8.data(), utf8.size(), body.c_str()));
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendData(utf8.data(), static_cast<u32>(utf8.size()));
    c->setTbufChain(out.getTbufChain());
    sendUnwaited(c);
}

// --- Requests and answers ------------------------------------------------------------------------

PixAvManClient* GiveLendService::newRequest(u64 target, bool authRoot, const WChar* service, const WChar* command,
                                            bool waited)
{
    PixAvManClient* c = factory_->clients->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(target);
    // Requests made with false leave the identity unset at this point, so the client's own default
    // applies.
    if (authRoot)
        c->setAuthDoid(DoidRoot);
    c->setService(service);
    c->setCommand(command);
    // An unwaited request gets no pointer to the session, so its answer cannot reach an object
    // that has been deleted meanwhile.
    if (waited)
        c->setXmlUser(this);
    return c;
}

// state_ and current_ are set before startRequest, since an answer arriving inside that call is
// sorted by the one and clears the other. Callers must return straight after this call.
void GiveLendService::start(PixAvManClient* client, State state)
{
    state_ = state;
    current_ = client->avManClientRequest();
    current_->startRequest();
}

void GiveLendService::sendUnwaited(PixAvManClient* client)
{
    client->avManClientRequest()->startRequest();
}

void GiveLendService::answerXml(const std::u16string& text, int type)
{
    // Taking the pointer out first limits the session to one answer. If it is already gone, the
    // text is dropped and the session just ends.
    PixAvManRequester* r = requester_;
    requester_ = nullptr;
    if (r != nullptr) {
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(text.c_str());
        r->onAvManResult(out.getTbufChain(), type);
    }
    finish();
}

// Reports a failure of the request itself. handleErrorResult instead delivers a regular XML answer
// with Success 0 and a code, which the sender passes on to its user as failed.
void GiveLendService::plainError(const std::u16string& text)
{
    PixAvManRequester* r = requester_;
    requester_ = nullptr;
    if (r != nullptr)
        r->onAvManRequestError(text.c_str(), -1, 0);
    finish();
}

void GiveLendService::handleErrorResult(const std::u16string& text, u32 code)
{
    std::u16string xml = u"<Answer>\n<Success>0</Success>";
    xml += u"<ErrorCode>" + Decimal(code) + u"</ErrorCode>";
    // The text may contain names and descriptions from the query, so the two angle brackets and
    // the ampersand are replaced; unescaped, they would break the XML.
    std::u16string escaped;
    for (WChar c : text) {
        if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else if (c == u'&')
            escaped += u"&amp;";
        else
            escaped += c;
    }
    xml += u"<Message>" + escaped + u"</Message>";
    xml += u"</Answer>\n";
    answerXml(xml, AvManResultXml);
}

void GiveLendService::failureReport(const std::u16string& text)
{
    // Copied into a member, as the notice below is waited for and the caller's string will be gone
    // when the answer comes. At most 191 characters are kept.
    failureText_ = Cut(text, 192);
    // Only root can switch the notice off; the requester then gets the text at once.
    if (noFailureMessages_)
        return plainError(failureText_);
    PoxHttpQuery args;
    args.setValue(u"initiator", initiatorName_.c_str(), true);
    args.setValue(u"item", description_.c_str(), true);
    args.setValue(u"info", failureText_.c_str(), true);
    // Sent as a waited request, so the session stays alive until it is answered or fails; both
    // paths in StateFailureMessage then pass failureText_ on.
    PixAvManClient* c = newRequest(recipient_, true, u"message", u"add", true);
    c->httpQuery()->setNumericValue(u"initiatordoid", initiator_, true);
    c->httpQuery()->setNumericValue(u"doid", recipient_, true);
    c->httpQuery()->setNumericValue(u"messagetype", 0, true);
    c->httpQuery()->setValue(u"text", Format(Registered().failure, args, 256).c_str(), true);
    c->httpQuery()->setValue(u"answer0", u"Ok", true);
    start(c, StateFailureMessage);
}

void GiveLendService::finish()
{
    // Cancelling below may call back into the session and lead here again; the flag stops a second
    // round of cancelling and a double delete.
    if (finished_)
        return;
    finished_ = true;
    // The pointer is cleared before the cancel, so a nested call does not find it. The task goes
    // first because a preference read still under way could write to preferences_.
    if (task_ != nullptr) {
        PixTaskRequest* t = task_;
        task_ = nullptr;
        t->cancelRequest();
    }
    if (preferences_ != nullptr) {
        preferences_->release();
        preferences_ = nullptr;
    }
    if (current_ != nullptr) {
        PixRequest* r = current_;
        current_ = nullptr;
        r->cancelRequest();
    }
    // The assistant was given a plain pointer to this object and must drop it before the delete,
    // or a late privilege result would reach freed memory.
    if (privilegeUser_ && factory_->privileges != nullptr)
        factory_->privileges->forgetUser(this);
    // The last statement on purpose: nothing here, or in the callers up the stack, may use the
    // session after it.
    delete this;
}

}  // namespace

PoxGiveLendServiceFactory* NewGiveLendServiceFactory()
{
    return new GiveLendServiceFactory();
}
