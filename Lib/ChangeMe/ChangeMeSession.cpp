/*
 * Answers one web request to price, buy, configure, rename, put on or give away an avatar's
 * looksets and outfits, by running a stack of small steps against other services. startRequest
 * picks a handler from the command table; the handler checks the query and pushes its steps, and
 * advance runs the one on top. A step takes itself off the stack before it sends a request, so the
 * reply callbacks find the step that reads the reply on top. Steps share answer_, the last reply,
 * and working_, the XML being built, as well as poid_, name_ and product_, so their order within a
 * sequence matters. A failed check goes to screamAndDie, which sends an error answer instead of
 * going on.
 */
#include "ChangeMe/ChangeMeSession.h"

#include "ChangeMe/ChangeMeServiceFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>

static LogFacilityHandle sLog(u"ChangeMe");

namespace {

// Gives %llu exactly the type it expects: a variadic call does not convert its arguments, and u64
// may be a different 64-bit type.
unsigned long long U(u64 v) { return v; }

bool IsWhite(WChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// Works in one pass over the input, so the ampersand that starts an entity is not escaped again.
// screamAndDie depends on this because its details can contain text from another service's reply.
std::u16string Escaped(const std::u16string& text)
{
    std::u16string out;
    for (WChar c : text) {
        switch (c) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Serializes an element through a temporary buffer chain. A null element or a null chain gives an
// empty string, so callers need no check of their own.
std::u16string XmlText(const PoXmlElement* e)
{
    if (e == nullptr)
        return {};
    PoTbufChain* chain = e->tbufChain(__FILE__, __LINE__, true, true, false);
    if (chain == nullptr)
        return {};
    // The chain length is in bytes, so it is divided by the character size: 20 bytes make a string
    // of 10 characters.
    std::u16string text(chain->chainLength() / sizeof(char16_t), u'\0');
    chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * sizeof(char16_t)));
    TbufChainDelete(chain, __FILE__, __LINE__);
    return text;
}

// An element without a tag matches nothing; the null test must come first because a string cannot
// be built from a null pointer.
bool IsTag(const PoXmlElement* e, const WChar* tag) { return e->tag() != nullptr && std::u16string(e->tag()) == tag; }

// A child element's signed number (one level below), or false when it is missing or not a number.
bool ChildInt64(PoXmlElement* root, const WChar* tag, s64* out)
{
    const WChar* text = root->searchTreeForStringValue(tag, 1);
    if (text == nullptr)
        return false;
    // The sign is split off because ChangeMeParseNumber accepts digits only. For "-5" the
    // magnitude is 5, and 0 - 5 wraps in unsigned arithmetic to the bit pattern of -5.
    const bool negative = *text == u'-';
    u64 magnitude = 0;
    if (!ChangeMeParseNumber(negative ? text + 1 : text, &magnitude) || magnitude > (1ull << 63))
        return false;
    *out = negative ? static_cast<s64>(0 - magnitude) : static_cast<s64>(magnitude);
    return true;
}

// Every element with the tag below root, in document order.
void CollectTagged(PoXmlElement* e, const WChar* tag, std::vector<PoXmlElement*>& out)
{
    // The walk covers e itself, its later siblings and all their descendants. To search only
    // inside an element, pass its firstChild. The collected pointers stay owned by the tree and
    // are valid only as long as it is.
    for (; e != nullptr; e = e->nextSibling()) {
        if (IsTag(e, tag))
            out.push_back(e);
        CollectTagged(e->firstChild(), tag, out);
    }
}

// Removes the children that have no children and no text other than spaces, tabs and line feeds.
void RemoveBlankChildren(PoXmlElement* parent)
{
    PoXmlElement* c = parent->firstChild();
    while (c != nullptr) {
        // The next sibling is read before c can be removed, since c may not be used to continue
        // the walk afterwards.
        PoXmlElement* next = c->nextSibling();
        if (!c->children()) {
            const WChar* t = c->value() != nullptr ? c->value()->stringValue() : nullptr;
            bool blank = true;
            for (; t != nullptr && *t != 0 && blank; ++t)
                blank = *t == u' ' || *t == u'\t' || *t == u'\n';
            if (blank)
                parent->removeChild(c, true);
        }
        c = next;
    }
}

// The values are indexes into kFields, so both must keep the same order. FieldEnd has to stay 0,
// because it is also what unfilled entries of CommandDef::fields contain.
enum Field
{
    FieldEnd,
    FieldAvatar,
    FieldLooksetName,
    FieldLooksetPoid,
    FieldItemPoid,
    FieldOldName,
    FieldNewName,
    FieldOutfitName,
    FieldOutfitPoids,
    FieldOutfitPoid,
    FieldReceiver,
};

// One input of the HTML form: the prompt and the query key it fills. A null label selects the
// special wording that formAnswered has for the optional poid list.
struct FieldDef
{
    const WChar* label;
    const WChar* key;
};

const FieldDef kFields[] = {
    {nullptr, nullptr},          {u"Avatar ID?", u"avoid"},       {u"Lookset Name?", u"name"},
    {u"Lookset Poid?", u"poid"}, {u"Lookset/Outfit Poid?", u"poid"}, {u"Old Name?", u"oldname"},
    {u"New Name?", u"name"},     {u"Outfit Name?", u"name"},      {nullptr, u"poid"},
    {u"Outfit Poid?", u"poid"},  {u"Give To Avatar?", u"avoid2"},
};

// One row of the command table: the link text, the command name to match, the handler that starts
// it and the inputs its form shows.
struct CommandDef
{
    const WChar* title;
    const WChar* command;
    ChangeMeSession::Handler handler;
    // Ends with FieldEnd. Rows name four fields at most and the initializer zeroes the rest, so a
    // terminator is present; a row that filled all five entries would let formAnswered read past
    // the array.
    int fields[5];
};

}  // namespace

// Accepts decimal digits only: a null or empty text, a sign, a space or an overflow gives false.
// The output is written only on success, so a caller's earlier value survives a failure.
bool ChangeMeParseNumber(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0)
        return false;
    u64 v = 0;
    for (; *text != 0; ++text) {
        if (*text < u'0' || *text > u'9')
            return false;
        const u64 digit = static_cast<u64>(*text - u'0');
        // Tests for overflow before multiplying. With v at 1844674407370955161 a next digit of 5
        // still passes and yields the largest 64-bit value, while a 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (v > (~0ull - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *out = v;
    return true;
}

// Skips leading white space, drops markup characters and quotes, and cuts the result at
// ChangeMeNameMax. Two spaces followed by R&B give RB. The result is false when nothing but white
// space remains, even though out may then hold some.
bool ChangeMeParseName(const WChar* text, std::u16string* out)
{
    out->clear();
    if (text == nullptr)
        return false;
    while (*text != 0 && IsWhite(*text))
        ++text;
    bool printable = false;
    // The limit applies to the characters kept, so dropped ones do not use up any of the length.
    for (; *text != 0 && out->size() < ChangeMeNameMax; ++text) {
        const WChar c = *text;
        if (c == u'<' || c == u'>' || c == u'&' || c == u'\'' || c == u'"')
            continue;
        printable = printable || !IsWhite(c);
        out->push_back(c);
    }
    return printable;
}

// Splits at commas and requires a number in each part, so "12,34" gives 12 and 34, while "12,"
// fails on its empty last part. After a failure out may still hold the parts read so far, so the
// result must be checked before using it.
bool ChangeMeParsePoidList(const WChar* text, std::vector<u64>* out)
{
    out->clear();
    if (text == nullptr || *text == 0)
        return false;
    std::u16string all(text);
    size_t start = 0;
    for (;;) {
        const size_t comma = all.find(u',', start);
        const std::u16string part = all.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
        u64 v = 0;
        // The size is tested before the push, so a list of exactly ChangeMeGivenPoidsMax numbers
        // passes and one more fails.
        if (!ChangeMeParseNumber(part.c_str(), &v) || out->size() == ChangeMeGivenPoidsMax)
            return false;
        out->push_back(v);
        if (comma == std::u16string::npos)
            return true;
        start = comma + 1;
    }
}

using S = ChangeMeSession;

struct ChangeMeCommands
{
    static const CommandDef table[10];
};

// startRequest compares the command with these names exactly, and sendIndexPage lists the same
// rows, so adding a row makes a command both reachable and visible. The field lists only shape the
// form; the handlers check the query themselves.
const CommandDef ChangeMeCommands::table[10] = {
    {u"Lookset Pricing", u"GetLooksetPricing", &S::doGetLooksetPricing, {FieldAvatar}},
    {u"Buy and Configure New Lookset", u"BuyConfigureNewLookset", &S::doBuyConfigureNewLookset,
     {FieldAvatar, FieldLooksetName}},
    {u"Reconfigure Old Lookset", u"ReconfigureOldLookset", &S::doReconfigureOldLookset,
     {FieldAvatar, FieldLooksetPoid}},
    {u"Put On Lookset", u"PutOnLookset", &S::doPutOnLookset, {FieldAvatar, FieldLooksetPoid}},
    {u"Put On Safe Lookset", u"PutOnSafeLookset", &S::doPutOnSafeLookset, {FieldAvatar}},
    {u"Rename Lookset", u"RenameLookset", &S::doRenameLookset,
     {FieldAvatar, FieldItemPoid, FieldOldName, FieldNewName}},
    {u"Buy and Configure New Outfit", u"BuyConfigureNewOutfit", &S::doBuyConfigureNewOutfit,
     {FieldAvatar, FieldOutfitName, FieldOutfitPoids}},
    {u"Get Realized Outfit", u"GetRealizedOutfit", &S::doGetRealizedOutfit, {FieldAvatar, FieldOutfitPoid}},
    {u"Give Complete Outfit", u"GiveCompleteOutfit", &S::doGiveCompleteOutfit,
     {FieldAvatar, FieldReceiver, FieldOutfitPoid}},
    {u"Rename Outfit", u"RenameOutfit", &S::doRenameOutfit, {FieldAvatar, FieldItemPoid, FieldOldName, FieldNewName}},
};

// --- Life --------------------------------------------------------------------------------------

ChangeMeSession::~ChangeMeSession()
{
    // The pointer is cleared before the cancel, so the session no longer refers to the request
    // while it is being cancelled.
    if (PixRequest* r = current_) {
        current_ = nullptr;
        r->cancelRequest();
    }
    // The list is swapped out first, so a dropRequest made during a cancel cannot change the
    // vector this loop is walking.
    std::vector<PixRequest*> parallel;
    parallel.swap(parallel_);
    for (PixRequest* r : parallel)
        r->cancelRequest();
    setWorkingXml(nullptr);
    deleteAnswer();
}

// The session's entry points run in the session's own domain, so that what its steps allocate
// stays with the session whoever starts or answers it.
void ChangeMeSession::startRequest()
{
    FidInnerScope scope(this);
    // Reserves the limit that push and pushSequence enforce, so the stack does not reallocate
    // while steps run.
    steps_.reserve(MaxSteps);
    // Pushed first and so reached last: a sequence that runs out of steps of its own ends with the
    // plain success answer. Sequences that send their own answer stop without advancing to it.
    push(&S::sendSuccessAnswer);
    if (command_.empty()) {
        sendIndexPage();
        return;
    }
    for (const CommandDef& c : ChangeMeCommands::table) {
        if (command_ == c.command) {
            // A true result means that the form was already sent as the reply, so the handler must
            // not run as well.
            if (!formAnswered(c.fields))
                (this->*c.handler)();
            return;
        }
    }
    screamAndDie(2, StaticBufPrintfU(u"No Such Command: %s", command_.c_str()));
}

void ChangeMeSession::cancelRequest()
{
    FidInnerScope scope(this);
    // Only an activity that was begun and is still open is reported as failed; clearing the flag
    // first keeps it from being reported twice.
    if (activity_) {
        activity_ = false;
        if (PixChangeMeActivityLog* log = factory_->activityLog())
            log->reportActivityFailure(u"ChangeMeSession::cancelRequest");
    }
    finish();
}

void ChangeMeSession::sendIndexPage()
{
    std::u16string page = u"<HTML><BODY>All of these go to the Avatar's Home Avman:<br><br>\n";
    for (const CommandDef& c : ChangeMeCommands::table)
        AppendPage(page, u"<a href=\"/%s/%s\">%s</a><br>", u"ChangeMe", c.command, c.title);
    page += u"</BODY></HTML>";
    sendAnswer(page, AvManResultText);
}

// Replies with an input form when the request has no query keys, and returns true if it did.
// Handlers run only after a false result, which is why their checks can use query_ without testing
// it for null.
bool ChangeMeSession::formAnswered(const int* fields)
{
    if (query_ != nullptr && query_->numKeys() > 0)
        return false;
    std::u16string page = u"<HTML><BODY><FORM>\n";
    for (; *fields != FieldEnd; ++fields) {
        const FieldDef& f = kFields[*fields];
        if (f.label == nullptr)
            AppendPage(page,
                       u"Outfit Poids (optional) (comma-delimited poids of outfit items.) <INPUT NAME=%s><BR>\n",
                       f.key);
        else
            AppendPage(page, u"%s<br/><input name=\"%s\"><br/>\n", f.label, f.key);
    }
    page += u"<br/><input type=\"submit\"><br/></FORM></BODY></HTML>\n";
    sendAnswer(page, AvManResultText);
    return true;
}

// --- Checks ------------------------------------------------------------------------------------

bool ChangeMeSession::checkAvatar()
{
    // Parses into avoid_ before the comparison below, which needs it. As with the other checks, a
    // false result means the error answer has been sent and the caller just returns.
    if (!ChangeMeParseNumber(query_->value(u"avoid"), &avoid_)) {
        screamAndDie(3, u"no doid supplied");
        return false;
    }
    // Only the host's authenticated root acts for any avatar; a request without an identity
    // acts for none.
    if (authDoid_ != DoidRoot && (authDoid_ == DoidNull || authDoid_ != avoid_)) {
        screamAndDie(4, u"Authdoid does not match ChangeMeAvoidKey");
        return false;
    }
    return true;
}

bool ChangeMeSession::checkPoid()
{
    if (!ChangeMeParseNumber(query_->value(u"poid"), &poid_)) {
        screamAndDie(5, u"no poid supplied");
        return false;
    }
    return true;
}

// Stores the filtered name and sets haveName_, which makes a following purchase pass the name
// along.
bool ChangeMeSession::checkName()
{
    if (!ChangeMeParseName(query_->value(u"name"), &name_)) {
        screamAndDie(6, u"no name supplied");
        return false;
    }
    haveName_ = true;
    return true;
}

bool ChangeMeSession::checkOldName()
{
    if (query_->value(u"oldname") == nullptr) {
        screamAndDie(6, u"no old name supplied");
        return false;
    }
    // Only the presence of the old name matters here; its text is not kept. The flag makes
    // updatePob add notetouhost to its request, so that happens for renames alone.
    noteToHost_ = true;
    return true;
}

bool ChangeMeSession::checkReceiver()
{
    if (!ChangeMeParseNumber(query_->value(u"avoid2"), &avoid2_)) {
        screamAndDie(3, u"no avoid2 supplied");
        return false;
    }
    return true;
}

// Looks up a configured product and keeps it in product_. buyProduct, getProductEdprops and
// allocateLooksetPob use product_ without a null test, so this check has to succeed before they
// run.
bool ChangeMeSession::checkProduct(int n)
{
    ChangeMeProductDef* p = factory_->product(n);
    if (p == nullptr || !p->ready()) {
        screamAndDie(1, u"ChangeMe service is improperly configured");
        return false;
    }
    product_ = p;
    return true;
}

// --- Commands ----------------------------------------------------------------------------------

void ChangeMeSession::doGetLooksetPricing()
{
    // The answer is built from the gender that onSkeletonName finds, so the skeleton has to be
    // read before the pricing step.
    if (checkAvatar() && pushSequence({&S::readSkeletonName, &S::onSkeletonName, &S::sendLooksetPricing}))
        advance(true);
}

void ChangeMeSession::doBuyConfigureNewLookset()
{
    if (!checkAvatar() || !checkName())
        return;
    beginActivity(u"ChangeMeSession::doBuyConfigureNewLookset");
    // The purchase has to come first because it supplies poid_, which is recorded on the avatar as
    // last applied and later written into the stored XML. The first working XML is dropped before
    // the avatar's edprops are fetched to become the second.
    if (pushSequence({&S::readSkeletonName, &S::onSkeletonName, &S::buyLookset, &S::onBuyProductResult,
                      &S::makeLastAppliedEdprops, &S::setAvatarEdprops, &S::onStoreResult, &S::dropWorkingXml,
                      &S::getProductEdprops, &S::onGetProductEdpropsResult, &S::setWorkingName, &S::setWorkingPoid,
                      &S::updatePob, &S::onUpdatePobResult}))
        advance(true);
}

void ChangeMeSession::doReconfigureOldLookset()
{
    if (!checkAvatar() || !checkPoid() || !checkProduct(ChangeMeLooksetRefresh))
        return;
    // Buys the refresh product for an existing poid, then reads the old extras just for their
    // name. takeNameFromExtras must run before dropWorkingXml, since the name is in that XML, and
    // the name is then written into the newly fetched edprops.
    if (pushSequence({&S::buyProduct, &S::onBuyProductResult, &S::getPob, &S::getPobXmlExtrasSuccess,
                      &S::takeNameFromExtras, &S::dropWorkingXml, &S::getProductEdprops,
                      &S::onGetProductEdpropsResult, &S::setWorkingName, &S::setWorkingPoid, &S::updatePob,
                      &S::onUpdatePobResult}))
        advance(true);
}

void ChangeMeSession::doPutOnLookset()
{
    // The XML taken from the pob's extras becomes working_, and setAvatarEdprops sends that same
    // XML to the avatar.
    if (checkAvatar() && checkPoid() &&
        pushSequence({&S::getPob, &S::getPobXmlExtrasSuccess, &S::setAvatarEdprops, &S::onStoreResult}))
        advance(true);
}

void ChangeMeSession::doPutOnSafeLookset()
{
    if (checkAvatar() && pushSequence({&S::readLastAppliedLookset}))
        advance(true);
}

void ChangeMeSession::doRenameLookset()
{
    // Loads the stored XML, changes only its name child and writes it back, so the rest of the
    // extras is kept.
    if (checkAvatar() && checkPoid() && checkName() && checkOldName() &&
        pushSequence({&S::getPob, &S::getPobXmlExtrasSuccess, &S::setWorkingName, &S::updatePob,
                      &S::onUpdatePobResult}))
        advance(true);
}

// The rename steps do not depend on what kind of pob the extras describe, so one sequence serves
// both commands.
void ChangeMeSession::doRenameOutfit() { doRenameLookset(); }

void ChangeMeSession::doBuyConfigureNewOutfit()
{
    if (!checkAvatar() || !checkName())
        return;
    // A missing or malformed list is not an error. givenList_ stays false and getItemPids then
    // takes the items from the avatar's fetched edprops.
    givenList_ = ChangeMeParsePoidList(query_->value(u"poid"), &givenPoids_);
    lastAppliedName_ = u"lastAppliedOutfit";
    beginActivity(u"ChangeMeSession::doBuyConfigureNewOutfit");
    if (pushSequence({&S::readSkeletonName, &S::onSkeletonName, &S::buyOutfit, &S::onBuyProductResult,
                      &S::makeLastAppliedEdprops, &S::setAvatarEdprops, &S::onStoreResult, &S::dropWorkingXml,
                      &S::getProductEdprops, &S::onGetProductEdpropsResult, &S::getItemPids, &S::setWorkingName,
                      &S::setWorkingPoid, &S::updatePob, &S::onUpdatePobResult}))
        advance(true);
}

void ChangeMeSession::doGetRealizedOutfit()
{
    // None of these steps reads product_; the product check only stops the command when that
    // product is not configured and ready.
    if (checkAvatar() && checkPoid() && checkProduct(ChangeMeOutfitMale) &&
        pushSequence({&S::getPob, &S::getPobXmlExtrasSuccess, &S::doPoidsForPidsBegin, &S::onPoidsForPidsResult,
                      &S::nameMissingItems, &S::sendWorkingXmlAnswer}))
        advance(true);
}

void ChangeMeSession::doGiveCompleteOutfit()
{
    // Realizes the outfit just as doGetRealizedOutfit does, but then hands over the outfit and the
    // items found instead of reporting them.
    if (checkAvatar() && checkPoid() && checkReceiver() && checkProduct(ChangeMeOutfitMale) &&
        pushSequence({&S::getPob, &S::getPobXmlExtrasSuccess, &S::doPoidsForPidsBegin, &S::onPoidsForPidsResult,
                      &S::givePobs}))
        advance(true);
}

// --- Step machine ------------------------------------------------------------------------------

bool ChangeMeSession::push(Handler success, Handler failure)
{
    // The limit is tested before the push, so the stack never holds more than MaxSteps entries.
    if (steps_.size() >= MaxSteps) {
        screamAndDie(0, u"Unspecified Failure Condition");
        return false;
    }
    steps_.push_back({success, failure, u"Unspecified Failure Condition"});
    return true;
}

// Adds a command's steps as a whole or not at all, with failStep as the failure handler of each.
// The longest sequences have fifteen steps above the success step, so MaxSteps must allow for
// sixteen entries.
bool ChangeMeSession::pushSequence(std::initializer_list<Handler> steps)
{
    if (steps_.size() + steps.size() > MaxSteps) {
        screamAndDie(0, u"Unspecified Failure Condition");
        return false;
    }
    // Pushed from last to first, because the stack runs from its top: for A, B, C the order of
    // pushing is C, B, A, and A runs first.
    for (auto it = std::rbegin(steps); it != std::rend(steps); ++it)
        steps_.push_back({*it, &S::failStep, u"Unspecified Failure Condition"});
    return true;
}

void ChangeMeSession::pop()
{
    if (!steps_.empty())
        steps_.pop_back();
}

// Runs the top step's success or failure handler without removing it; the handler pops itself when
// it is done. That lets one entry serve several parallel replies until countDown removes it.
void ChangeMeSession::advance(bool success)
{
    if (steps_.empty()) {
        if (success)
            finish();
        else
            screamAndDie(0, u"Unspecified Failure Condition");
        return;
    }
    // This reference is not to be used after the call, because the handler usually pops the very
    // entry it refers to.
    const Step& top = steps_.back();
    (this->*(success ? top.success : top.failure))();
}

// For steps that have finished with a reply: it is freed first, so pointers taken from answer_
// must have been copied by then.
void ChangeMeSession::next()
{
    deleteAnswer();
    advance(true);
}

void ChangeMeSession::failStep()
{
    // Copied before the pop, which destroys the entry that holds the text.
    const std::u16string text = steps_.empty() ? u"Unspecified Failure Condition" : steps_.back().errorText;
    pop();
    screamAndDie(0, text.c_str());
}

// Ends the session's work with an error answer and, if an activity is open, reports that as
// failed. Callers must return right after it and not advance.
void ChangeMeSession::screamAndDie(int code, const WChar* text)
{
    // Copied first, since the text may come from StaticBufPrintfU, which is called again below.
    const std::u16string details = text != nullptr ? text : u"";
    ZLOG(sLog, 4, u"ChangeMeSession returning error '%s', errorCode %d\n", details.c_str(), code);
    if (activity_) {
        activity_ = false;
        if (PixChangeMeActivityLog* log = factory_->activityLog())
            log->reportActivityFailure(
                StaticBufPrintfU(u"ChangeMeSession::screamAndDie - %d '%s'", code, details.c_str()));
    }
    std::u16string answer;
    AppendPage(answer, u"<%s><%s>%d</%s>", u"ChangeMe", u"ErrorCode", code, u"ErrorCode");
    answer += u"<ErrorDetails>" + Escaped(details) + u"</ErrorDetails></ChangeMe>";
    sendAnswer(answer, AvManResultXml);
}

void ChangeMeSession::beginActivity(const WChar* name)
{
    // The flag is set only when a log exists and was told of the start, so a failure is reported
    // only for an activity that was begun.
    if (PixChangeMeActivityLog* log = factory_->activityLog()) {
        log->beginActivity(name);
        activity_ = true;
    }
}

// Treats a reply as good unless it contains an Error element; an absent reply passes too. On false
// the error answer has been sent with that element's text.
bool ChangeMeSession::storeCheck()
{
    const WChar* error = answer_ != nullptr ? answer_->searchTreeForStringValue(u"Error", -1) : nullptr;
    if (error == nullptr)
        return true;
    const std::u16string text = error;
    screamAndDie(10, text.c_str());
    return false;
}

// Stricter than storeCheck: the reply must state a nonzero Success, so a missing element counts as
// failure. It needs a non-null answer_, which holds for steps run only on success, because a null
// reply is turned into an error.
bool ChangeMeSession::pobmanCheck()
{
    u64 success = 0;
    if (answer_->searchTreeForNumericValue(u"Success", &success, 1) && success != 0)
        return true;
    ZLOG(sLog, 3, u"pobman returned unsuccessful result: %X\n", static_cast<const PoXmlElement*>(answer_));
    const WChar* error = answer_->searchTreeForStringValue(u"Error", 1);
    const std::u16string text = error != nullptr ? error : u"pobman had unspecified error";
    screamAndDie(9, text.c_str());
    return false;
}

// --- Requests ----------------------------------------------------------------------------------

PixAvManClient* ChangeMeSession::newClient(const WChar* service, const WChar* command, u64 target, u64 auth)
{
    PixAvManClient* c = factory_->clientFactory()->newAvManClient(__FILE__, __LINE__);
    // A target of 0 means that no destination is set on the client.
    if (target != 0)
        c->setAvManDoid(target);
    c->setAuthDoid(auth);
    c->setService(service);
    c->setCommand(command);
    c->setXmlUser(this);
    // The session owns the XML it receives, which is why takeAnswer keeps it and deleteAnswer has
    // to free it.
    c->setXmlUserOwnsXmlResult(true);
    return c;
}

void ChangeMeSession::send(PixAvManClient* client, bool parallel)
{
    PixRequest* r = client->avManClientRequest();
    // The request is recorded before it starts, so a reply that arrives during startRequest can
    // already be dropped again. Recording it afterwards would leave a finished request in current_
    // or parallel_.
    if (parallel)
        parallel_.push_back(r);
    else
        current_ = r;
    r->startRequest();
}

// Forgets a request that has answered, so that the destructor does not cancel it later.
void ChangeMeSession::dropRequest(PixRequest* request)
{
    if (current_ == request)
        current_ = nullptr;
    std::erase(parallel_, request);
}

void ChangeMeSession::takeAnswer(PoXmlElement* answer)
{
    deleteAnswer();
    answer_ = answer;
}

void ChangeMeSession::deleteAnswer()
{
    if (answer_ != nullptr)
        answer_->deleteMe();
    answer_ = nullptr;
}

// Takes ownership of xml and frees the previous tree, unless it is the same one. Passing null just
// clears it.
void ChangeMeSession::setWorkingXml(PoXmlElement* xml)
{
    if (working_ != nullptr && working_ != xml)
        working_->deleteMe();
    working_ = xml;
}

void ChangeMeSession::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidInnerScope scope(this);
    dropRequest(request);
    if (root == nullptr) {
        // The request was dropped above, so null is passed on and the second drop changes nothing.
        onAvManClientXmlUserError(nullptr, u"no answer");
        return;
    }
    takeAnswer(root);
    advance(true);
}

void ChangeMeSession::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    FidInnerScope scope(this);
    dropRequest(request);
    // Leaves answer_ null, which is how steps registered for both outcomes recognize a failed
    // request.
    deleteAnswer();
    // The top entry is the step waiting for this reply, so the text is stored there for failStep
    // or for the step's own log line.
    if (!steps_.empty())
        steps_.back().errorText = text != nullptr ? text : u"";
    advance(false);
}

// --- Steps -------------------------------------------------------------------------------------

void ChangeMeSession::sendSuccessAnswer()
{
    std::u16string answer;
    AppendPage(answer, u"<%s><%s>0</%s>", u"ChangeMe", u"ErrorCode", u"ErrorCode");
    const std::pair<const WChar*, u64> ids[] = {{u"avoid", avoid_}, {u"avoid2", avoid2_}, {u"poid", poid_}};
    for (const auto& [tag, id] : ids) {
        // An id that is 0 was not used by the command and is left out. With avoid 5, no receiver
        // and poid 9, only avoid and poid follow the error code.
        if (id != 0)
            AppendPage(answer, u"<%s>%llu</%s>", tag, U(id), tag);
    }
    answer += u"</ChangeMe>";
    sendAnswer(answer, AvManResultXml);
}

void ChangeMeSession::readSkeletonName()
{
    pop();
    PixAvManClient* c = newClient(u"dobRepository", u"getEdprops");
    c->httpQuery()->setNumericValue(u"doid", avoid_, true);
    c->httpQuery()->setValue(u"edprop0", u"skeletonName", true);
    send(c);
}

void ChangeMeSession::onSkeletonName()
{
    pop();
    if (!storeCheck())
        return;
    PoXmlElement* edprops = answer_->searchTreeForXmlElement(u"edprops", 1);
    // Only the first letter of the skeleton name counts. Any other letter, or no value, leaves
    // gender_ as it was and still goes on; the purchase steps refuse an unknown gender later, but
    // pricing does not.
    const WChar* skeleton = edprops != nullptr ? edprops->searchTreeForStringValue(u"WV", 2) : nullptr;
    if (skeleton == nullptr)
        ZLOG(sLog, 1, u"Avatar %llu has corrupted or unknown edprops!\n", U(avoid_));
    else if (*skeleton == u'm')
        gender_ = 2;
    else if (*skeleton == u'f')
        gender_ = 1;
    next();
}

bool ChangeMeSession::checkGenderProduct(int female, int male)
{
    // An unknown gender or a product missing from the configuration is the service's fault.
    if (gender_ == 0) {
        screamAndDie(1, u"ChangeMe service is improperly configured");
        return false;
    }
    return checkProduct(gender_ == 1 ? female : male);
}

// The product depends on the gender, so it is chosen here, after onSkeletonName, and not in the
// command handler.
void ChangeMeSession::buyLookset()
{
    pop();
    if (checkGenderProduct(ChangeMeLooksetFemale, ChangeMeLooksetMale))
        buyProduct();
}

void ChangeMeSession::buyOutfit()
{
    pop();
    if (checkGenderProduct(ChangeMeOutfitFemale, ChangeMeOutfitMale))
        buyProduct();
}

void ChangeMeSession::buyProduct()
{
    // Serves both as a step and as a helper. Reconfiguring has it on the stack and it must pop
    // itself; buyLookset and buyOutfit have already popped their own entry, and another pop would
    // remove onBuyProductResult.
    if (!steps_.empty() && steps_.back().success == &S::buyProduct)
        pop();
    PixAvManClient* c = newClient(u"Commerce", u"BuyObject");
    c->httpQuery()->setNumericValue(u"Avoid", avoid_, true);
    c->httpQuery()->setNumericValue(u"ProductId", product_->productId(), true);
    if (haveName_)
        c->httpQuery()->setValue(u"hackurl", name_.c_str(), true);
    send(c);
}

void ChangeMeSession::onBuyProductResult()
{
    pop();
    u64 result = 0;
    // Only a Result of exactly 1 counts as a purchase. Otherwise the commerce code goes into the
    // error text, with -1 standing for a missing or unreadable code.
    if (!answer_->searchTreeForNumericValue(u"Result", &result, 1) || result != 1) {
        s64 code = 0;
        const bool hasCode = ChildInt64(answer_, u"ErrorCode", &code);
        const WChar* error = answer_->searchTreeForStringValue(u"Error", 1);
        const std::u16string text =
            StaticBufPrintfU(u"Purchase Failed; commerce code=%lld, commerce error=%s",
                             static_cast<long long>(hasCode ? code : -1), error != nullptr ? error : u"(none)");
        screamAndDie(8, text.c_str());
        return;
    }
    u64 doid = 0;
    // When the reply has no Doid, a poid taken from the request stays in use, as a refresh may
    // need. If there is still none, the later steps would have nothing to work on, so the command
    // ends.
    if (answer_->searchTreeForNumericValue(u"Doid", &doid, 1))
        poid_ = doid;
    if (poid_ == 0) {
        screamAndDie(8, u"No Poid supplied, and Commerce did not return one");
        return;
    }
    next();
}

// Builds an edprops tree with a single pair that points from lastAppliedName_ to poid_. For
// looksets, readLastAppliedLookset asks for this entry again when a fallback is needed.
void ChangeMeSession::makeLastAppliedEdprops()
{
    pop();
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    PoXmlElement* pair = AddComplexSubElement(edprops, u"WAVP");
    AddWcharSubElement(pair, u"WAT", u"EdpropTypeDoid");
    AddWcharSubElement(pair, u"WA", lastAppliedName_);
    AddUint64SubElement(pair, u"WV", poid_);
    setWorkingXml(edprops);
    advance(true);
}

void ChangeMeSession::setAvatarEdprops()
{
    pop();
    PixAvManClient* c = newClient(u"dobRepository", u"setEdprops");
    c->httpQuery()->setValue(u"edprops", XmlText(working_).c_str(), true);
    c->httpQuery()->setNumericValue(u"doid", avoid_, true);
    send(c);
}

void ChangeMeSession::onStoreResult()
{
    pop();
    if (storeCheck())
        next();
}

void ChangeMeSession::dropWorkingXml()
{
    pop();
    setWorkingXml(nullptr);
    advance(true);
}

void ChangeMeSession::getProductEdprops()
{
    pop();
    PixAvManClient* c = newClient(u"dobRepository", u"getEdprops");
    c->httpQuery()->setNumericValue(u"doid", avoid_, true);
    int i = 0;
    // Numbers the keys from 0, so three names go out as edprop0, edprop1 and edprop2. The names
    // come from the product, while the values are read from the avatar.
    for (const StringId& name : product_->edpropNames()) {
        WChar key[32];
        SnprintfU(key, 32, u"%s%d", u"edprop", i++);
        c->httpQuery()->setValue(key, name.chars(), true);
    }
    send(c);
}

void ChangeMeSession::onGetProductEdpropsResult()
{
    pop();
    if (!storeCheck())
        return;
    PoXmlElement* edprops = answer_->searchTreeForXmlElement(u"edprops", 1);
    if (edprops == nullptr) {
        screamAndDie(10, u"no edprops in the appearance store's answer");
        return;
    }
    // next frees answer_, so the edprops must leave it first. If they are the root, the pointer is
    // simply given up; otherwise they are detached without being deleted. Either way working_
    // becomes the only owner.
    if (edprops == answer_)
        answer_ = nullptr;
    else
        answer_->removeChild(edprops, false);
    setWorkingXml(edprops);
    next();
}

// Replaces the text of the first child with this tag, or creates the child if there is none, so a
// repeated call does not add a second one. working_ must not be null.
void ChangeMeSession::setChildText(const WChar* tag, const std::u16string& text)
{
    PoXmlElement* child = working_->nthTagElement(tag, 0);
    if (child == nullptr) {
        child = NewXmlElement();
        child->setTag(tag);
        working_->insert(child, 0);
    }
    // The old content is removed first so that it does not remain beside the new text.
    child->removeAllChildren();
    child->setStringValue(text.c_str());
}

void ChangeMeSession::setWorkingName()
{
    pop();
    setChildText(u"name", name_);
    advance(true);
}

void ChangeMeSession::setWorkingPoid()
{
    pop();
    WChar text[32];
    SnprintfU(text, 32, u"%llu", U(poid_));
    setChildText(u"poid", text);
    advance(true);
}

void ChangeMeSession::updatePob()
{
    pop();
    PixAvManClient* c = newClient(u"pobman", u"updatepob");
    if (noteToHost_)
        c->httpQuery()->setNumericValue(u"notetouhost", 1, true);
    c->httpQuery()->setNumericValue(u"poid", poid_, true);
    c->httpQuery()->setValue(u"xmlextras", XmlText(working_).c_str(), true);
    // The url is taken from the XML itself, so it agrees with the extras being stored. The pointer
    // leads into working_ and must be used before the tree is freed below.
    const WChar* name = working_->searchTreeForStringValue(u"name", 2);
    c->httpQuery()->setValue(u"url", name != nullptr ? name : u"", true);
    setWorkingXml(nullptr);
    send(c);
}

void ChangeMeSession::onUpdatePobResult()
{
    pop();
    if (pobmanCheck())
        next();
}

void ChangeMeSession::getPob()
{
    pop();
    PixAvManClient* c = newClient(u"pobman", u"getpobs", poid_);
    c->httpQuery()->setNumericValue(u"owner", avoid_, true);
    c->httpQuery()->setNumericValue(u"poid", poid_, true);
    c->httpQuery()->setNumericValue(u"xtratoo", 1, true);
    send(c);
}

void ChangeMeSession::getPobXmlExtrasSuccess()
{
    pop();
    if (!pobmanCheck())
        return;
    PoXmlElement* pob = answer_->searchTreeForXmlElement(u"Pob", 1);
    if (pob == nullptr) {
        screamAndDie(9, u"No Such Pob");
        return;
    }
    PoXmlElement* extras = pob->searchTreeForXmlElement(u"XmlExtras", 1);
    // White space between elements would count as children. Extras holding a line feed, one
    // element and another line feed have three children, and only after this cleanup the single
    // one required below.
    if (extras != nullptr)
        RemoveBlankChildren(extras);
    if (extras == nullptr || extras->numChildren() != 1) {
        ZLOG(sLog, 3, u"ChangeMeSession:getPobXmlExtrasSuccess found no/bad extras!\n");
        screamAndDie(9, StaticBufPrintfU(u"no xml extras for poid %llu", U(poid_)));
        return;
    }
    if (extras->searchTreeForXmlElement(u"Error", -1) != nullptr) {
        ZLOG(sLog, 3, u"getPobXmlExtrasSuccess avoid=%llu poid=%llu <error> for extras\n", U(avoid_), U(poid_));
        screamAndDie(9, StaticBufPrintfU(u"xml extras error for poid %llu", U(poid_)));
        return;
    }
    PoXmlElement* child = extras->firstChild();
    // Detached without being deleted, because working_ takes it over before next frees the rest of
    // the reply.
    extras->removeChild(child, false);
    setWorkingXml(child);
    next();
}

void ChangeMeSession::takeNameFromExtras()
{
    pop();
    const WChar* name = working_->searchTreeForStringValue(u"name", -1);
    if (name == nullptr) {
        screamAndDie(9, u"Pob Extras contained no name element");
        return;
    }
    // Copied because the name belongs to the working XML, which the next step frees. It is cut at
    // the same length as a name from the query.
    name_.assign(name, std::min<size_t>(std::char_traits<char16_t>::length(name), ChangeMeNameMax));
    haveName_ = true;
    advance(true);
}

void ChangeMeSession::readLastAppliedLookset()
{
    pop();
    // The same handler serves both outcomes, so a failed request leads to the search for an owned
    // lookset instead of ending the command.
    push(&S::onLastAppliedLookset, &S::onLastAppliedLookset);
    PixAvManClient* c = newClient(u"dobRepository", u"getEdprops");
    c->httpQuery()->setNumericValue(u"doid", avoid_, true);
    c->httpQuery()->setValue(u"edprop0", u"lastAppliedLookset", true);
    send(c);
}

void ChangeMeSession::onLastAppliedLookset()
{
    pop();
    // Null means that the request itself failed, and the search continues elsewhere. A reply that
    // arrived but contains an error ends the command in storeCheck.
    if (answer_ == nullptr) {
        findOwnedLookset();
        return;
    }
    if (!storeCheck())
        return;
    u64 poid = 0;
    if (!answer_->searchTreeForNumericValue(u"WV", &poid, 3))
        poid = 0;
    deleteAnswer();
    poid_ = poid;
    if (poid_ != 0)
        putOnLooksetThroughService();
    else
        findOwnedLookset();
}

// Runs the PutOnLookset command as a request of its own, so its failure comes back as a reply that
// can lead to another try. The avatar is passed both as identity and as avoid, the pairing that
// checkAvatar accepts.
void ChangeMeSession::putOnLooksetThroughService()
{
    push(&S::onPutOnLooksetResult, &S::onPutOnLooksetResult);
    PixAvManClient* c = newClient(u"ChangeMe", u"PutOnLookset", 0, avoid_);
    c->httpQuery()->setNumericValue(u"avoid", avoid_, true);
    c->httpQuery()->setNumericValue(u"poid", poid_, true);
    send(c);
}

void ChangeMeSession::onPutOnLooksetResult()
{
    pop();
    s64 code = 0;
    // A reply without a readable ErrorCode counts as success, just like code 0. Any other code and
    // a failed request both lead to the retry below.
    if (answer_ != nullptr && (!ChildInt64(answer_, u"ErrorCode", &code) || code == 0)) {
        deleteAnswer();
        sendSuccessAnswer();
        return;
    }
    deleteAnswer();
    // Allows one more try. A first failure searches for an owned lookset, a second one ends with
    // code 13, so the put-on and search steps cannot call each other forever.
    if (retried_) {
        screamAndDie(13, u"attempts to apply safe lookset have failed");
        return;
    }
    retried_ = true;
    findOwnedLookset();
}

void ChangeMeSession::findOwnedLookset()
{
    push(&S::onFindOwnedLookset, &S::onFindOwnedLookset);
    PixAvManClient* c = newClient(u"pobman", u"poidsfortypes");
    c->httpQuery()->setNumericValue(u"owner", avoid_, true);
    // The type is the same number that allocateLooksetPob sends; change both together.
    c->httpQuery()->setNumericValue(u"type", 1001, true);
    send(c);
}

void ChangeMeSession::onFindOwnedLookset()
{
    pop();
    u64 poid = 0;
    PoXmlElement* group = answer_ != nullptr ? answer_->searchTreeForXmlElement(u"TypeGroup", -1) : nullptr;
    // A failed request, a missing group and a Poid of 0 all mean that no owned lookset is known,
    // and a new one is then created.
    if (group == nullptr || !group->searchTreeForNumericValue(u"Poid", &poid, -1))
        poid = 0;
    deleteAnswer();
    poid_ = poid;
    if (poid_ != 0)
        putOnLooksetThroughService();
    else
        tryCreateNewFreeLookset();
}

// Last resort of the safe lookset command: allocates a pob directly instead of buying one, then
// configures it with the same steps as a purchase and reports it.
void ChangeMeSession::tryCreateNewFreeLookset()
{
    name_ = u"First Lookset";
    haveName_ = true;
    // Cleared because the product is chosen again by gender in allocateLooksetPob.
    product_ = nullptr;
    lastAppliedName_ = u"lastAppliedLookset";
    beginActivity(u"ChangeMeSession::tryCreateNewFreeLookset");
    if (pushSequence({&S::readSkeletonName, &S::onSkeletonName, &S::allocateLooksetPob, &S::onAllocateLooksetPob,
                      &S::makeLastAppliedEdprops, &S::setAvatarEdprops, &S::onStoreResult, &S::dropWorkingXml,
                      &S::getProductEdprops, &S::onGetProductEdpropsResult, &S::setWorkingName, &S::setWorkingPoid,
                      &S::updatePob, &S::onUpdatePobResult, &S::reportFreeLooksetFact}))
        advance(true);
}

void ChangeMeSession::allocateLooksetPob()
{
    pop();
    if (!checkGenderProduct(ChangeMeLooksetFemale, ChangeMeLooksetMale))
        return;
    PixAvManClient* c = newClient(u"pobman", u"allocatepob");
    c->httpQuery()->setNumericValue(u"piad", 1, true);
    c->httpQuery()->setNumericValue(u"type", 1001, true);
    c->httpQuery()->setNumericValue(u"details", 0, true);
    c->httpQuery()->setNumericValue(u"owner", avoid_, true);
    c->httpQuery()->setNumericValue(u"productspid", product_->productId(), true);
    send(c);
}

void ChangeMeSession::onAllocateLooksetPob()
{
    pop();
    if (!pobmanCheck())
        return;
    u64 poid = 0;
    // A poid of 0 is refused as well, since the following steps would record it on the avatar and
    // update it.
    if (!answer_->searchTreeForNumericValue(u"Poid", &poid, 2) || poid == 0) {
        screamAndDie(9, u"unable to create new lookset poid");
        return;
    }
    poid_ = poid;
    next();
}

void ChangeMeSession::reportFreeLooksetFact()
{
    pop();
    ZLOG(sLog, 4, u"Reporting Data Warehouse fact; poid is %llu doid is %llu\n", U(poid_), U(avoid_));
    // The sender is optional. The fact is handed over without waiting for a reply, so the command
    // goes on to its success answer at once.
    if (PixDataWarehouseFactSender* sender = factory_->factSender()) {
        PoxHttpQuery extras;
        extras.setNumericValue(u"poid", poid_, true);
        extras.setNumericValue(u"pid", product_ != nullptr ? product_->productId() : 0, true);
        sender->sendDataWarehouseFact(194, avoid_, nullptr, PlatformDefaultTimeClock()->time(), &extras);
    }
    advance(true);
}

// Collects the poids of the outfit's items, starts a new outfit tree as working XML and asks for
// each item's product in parallel. The pids are added to that tree as the replies come in.
void ChangeMeSession::getItemPids()
{
    pop();
    std::vector<u64> items;
    if (givenList_) {
        items = givenPoids_;
    } else {
        std::vector<PoXmlElement*> pairs;
        CollectTagged(working_, u"WAVP", pairs);
        for (PoXmlElement* pair : pairs) {
            const WChar* name = pair->searchTreeForStringValue(u"WA", 1);
            const size_t length = name != nullptr ? std::char_traits<char16_t>::length(name) : 0;
            u64 item = 0;
            // Takes pairs whose name ends in Poid and whose value is a nonzero number: hatPoid
            // with 71 gives item 71, while hatPoid with 0 or a name such as hat gives none.
            if (length >= 4 && std::u16string(name + length - 4) == u"Poid" &&
                pair->searchTreeForNumericValue(u"WV", &item, 1) && item != 0)
                items.push_back(item);
        }
    }
    PoXmlElement* outfit = NewXmlElement();
    outfit->setTag(u"outfit");
    AddWcharSubElement(outfit, u"name", name_.c_str());
    AddUint64SubElement(outfit, u"poid", poid_);
    // This frees the edprops that the collected pairs point into, so the items had to be gathered
    // before.
    setWorkingXml(outfit);
    // Without items no reply would ever arrive to count down, so the step must advance by itself.
    if (items.empty()) {
        advance(true);
        return;
    }
    // The full count and the shared handler must be in place before the first send, because a
    // reply may arrive during the loop and must not be taken for the last one.
    countdown_ = static_cast<int>(items.size());
    push(&S::translatePoidsToPidsSuccess, &S::translatePoidsToPidsSuccess);
    for (u64 item : items) {
        PixAvManClient* c = newClient(u"pobman", u"getpobs", item);
        c->httpQuery()->setNumericValue(u"poid", item, true);
        c->httpQuery()->setNumericValue(u"owner", avoid_, true);
        send(c, true);
    }
}

// Called once for each parallel reply. With three requests the count goes 3, 2, 1, 0, and only the
// third call pops the shared handler and starts the next step.
void ChangeMeSession::countDown()
{
    if (--countdown_ > 0)
        return;
    pop();
    advance(true);
}

void ChangeMeSession::translatePoidsToPidsSuccess()
{
    if (answer_ != nullptr) {
        u64 pid = 0;
        // A failed request or a reply without a product is logged and still counted, so the outfit
        // is stored without that item. Pid 1 or 2 marks another outfit and ends the command.
        if (answer_->searchTreeForNumericValue(u"ProductsPid", &pid, 2)) {
            if (pid == 1 || pid == 2) {
                ZLOG(sLog, 3, u"ChangeMeSession::translatePoidsToPidsSuccess - illegal outfit pid %llu\n", U(pid));
                screamAndDie(14, u"cannot create outfit that contains another outfit");
                return;
            }
            AddUint64SubElement(working_, u"pid", pid);
        } else {
            ZLOG(sLog, 3, u"ChangeMeSession::translatePoidsToPidsSuccess - no product id\n");
        }
        deleteAnswer();
    } else {
        ZLOG(sLog, 3, u"ChangeMeSession::translatePoidsToPidsSuccess - avman error=%s\n",
             steps_.back().errorText.c_str());
    }
    countDown();
}

void ChangeMeSession::doPoidsForPidsBegin()
{
    pop();
    // The name is copied into name_ because the working XML that holds it is freed before the
    // request is sent.
    const WChar* name = working_->searchTreeForStringValue(u"name", -1);
    name_ = name != nullptr ? name : u"";
    haveName_ = name != nullptr;
    std::u16string query;
    AppendPage(query, u"%s=%llu", u"owner", U(avoid_));
    for (PoXmlElement* e = working_->firstChild(); e != nullptr; e = e->nextSibling()) {
        if (!IsTag(e, u"pid"))
            continue;
        u64 pid = 0;
        const WChar* text = e->value() != nullptr ? e->value()->stringValue() : nullptr;
        if (!ChangeMeParseNumber(text, &pid) || pid == 0) {
            ZLOG(sLog, 3, u"ChangeMeSession::doPoidsForPidsBegin - unable to parse pid correctly\n");
            continue;
        }
        if (pid == 1 || pid == 2) {
            ZLOG(sLog, 3, u"ChangeMeSession::doPoidsForPidsBegin - skipping outfit pid %llu\n", U(pid));
            continue;
        }
        std::u16string part;
        AppendPage(part, u"&%s=%llu", u"pid", U(pid));
        // Keeps the query below 2000 characters; the first pid that would reach the limit ends the
        // list and later ones are not asked for. With owner 5 and pids 30 and 41 the text is
        // owner=5&pid=30&pid=41.
        if (query.size() + part.size() >= 2000)
            break;
        query += part;
    }
    setWorkingXml(nullptr);
    PixAvManClient* c = newClient(u"pobman", u"poidsforpids");
    c->httpQuery()->setQueryString(query.c_str());
    send(c);
}

// Sorts the reply into the realized outfit: each product group adds one owned poid to the found
// element, or its pid to missingPids_ when the avatar has none.
void ChangeMeSession::onPoidsForPidsResult()
{
    pop();
    PoXmlElement* realized = NewXmlElement();
    realized->setTag(u"ChangeMe");
    AddUint64SubElement(realized, u"avoid", avoid_);
    AddUint64SubElement(realized, u"poid", poid_);
    AddWcharSubElement(realized, u"name", name_.c_str());
    PoXmlElement* found = AddComplexSubElement(realized, u"found");
    setWorkingXml(realized);
    std::vector<PoXmlElement*> groups;
    CollectTagged(answer_, u"PidGroup", groups);
    for (PoXmlElement* group : groups) {
        u64 pid = 0;
        if (group->searchTreeForXmlElement(u"ProductsPid", 1) == nullptr) {
            screamAndDie(9, u"getpoidsforpids pidgroup had no productspid child");
            return;
        }
        (void)group->searchTreeForNumericValue(u"ProductsPid", &pid, 1);
        std::vector<PoXmlElement*> poids;
        CollectTagged(group->firstChild(), u"Poid", poids);
        u64 owned = 0;
        for (PoXmlElement* p : poids) {
            const WChar* text = p->value() != nullptr ? p->value()->stringValue() : nullptr;
            // Stops at the first nonzero poid, so a group with 0, 71 and 72 contributes only 71,
            // however many copies are owned.
            if (ChangeMeParseNumber(text, &owned) && owned != 0)
                break;
            owned = 0;
        }
        if (owned != 0)
            AddUint64SubElement(found, u"poid", owned);
        else
            missingPids_.push_back(pid);
    }
    next();
}

void ChangeMeSession::nameMissingItems()
{
    pop();
    // With nothing missing, no missing element is added and no request is sent.
    if (missingPids_.empty()) {
        advance(true);
        return;
    }
    countdown_ = static_cast<int>(missingPids_.size());
    // The handler and the missing element must both exist before the requests go out, since each
    // reply looks that element up to add its name.
    push(&S::onMissingItemName, &S::onMissingItemName);
    (void)AddComplexSubElement(working_, u"missing");
    for (u64 pid : missingPids_) {
        PixAvManClient* c = newClient(u"Product", u"getproducts");
        c->httpQuery()->setNumericValue(u"ProductId", pid, true);
        send(c, true);
    }
}

void ChangeMeSession::onMissingItemName()
{
    // A failed request or an empty name still adds a placeholder, so the list has one entry for
    // each missing pid. The entries follow the order of the replies, not that of the pids.
    const WChar* name = answer_ != nullptr ? answer_->searchTreeForStringValue(u"ShortName", 2) : nullptr;
    AddWcharSubElement(working_->nthTagElement(u"missing", 0), u"name",
                       name != nullptr && *name != 0 ? name : u"[unknown article of clothing]");
    deleteAnswer();
    countDown();
}

void ChangeMeSession::sendWorkingXmlAnswer()
{
    pop();
    sendAnswer(XmlText(working_), AvManResultXml);
}

void ChangeMeSession::givePobs()
{
    pop();
    // The outfit's own poid is always in the list, so the countdown starts at 1 or more even if no
    // item was found. Missing items do not hold back the others.
    std::vector<u64> items{poid_};
    if (PoXmlElement* found = working_->nthTagElement(u"found", 0)) {
        for (PoXmlElement* e = found->firstChild(); e != nullptr; e = e->nextSibling()) {
            u64 item = 0;
            const WChar* text = e->value() != nullptr ? e->value()->stringValue() : nullptr;
            if (IsTag(e, u"poid") && ChangeMeParseNumber(text, &item) && item != 0)
                items.push_back(item);
            else
                ZLOG(sLog, 2, u"tag=ced4fc6e got a <poid> element without a numeric value xml=%X\n",
                     static_cast<const PoXmlElement*>(working_));
        }
    }
    countdown_ = static_cast<int>(items.size());
    push(&S::onGivePobResult, &S::onGivePobResult);
    for (u64 item : items) {
        PixAvManClient* c = newClient(u"pobman", u"changepobowner", item);
        c->httpQuery()->setNumericValue(u"poid", item, true);
        c->httpQuery()->setNumericValue(u"currentownerdoid", avoid_, true);
        c->httpQuery()->setNumericValue(u"newownerdoid", avoid2_, true);
        send(c, true);
    }
}

void ChangeMeSession::onGivePobResult()
{
    // A failed transfer is only logged and still counted, so the remaining ones continue and the
    // sequence can end.
    if (answer_ != nullptr)
        deleteAnswer();
    else
        ZLOG(sLog, 3, u"%s\n", steps_.back().errorText.c_str());
    countDown();
}

void ChangeMeSession::sendLooksetPricing()
{
    pop();
    std::u16string answer;
    AppendPage(answer, u"<%s><%s>%llu</%s>", u"ChangeMe", u"avoid", U(avoid_), u"avoid");
    // Gender 1 gets the female price and any other value, including unknown, the male one. A
    // product that is not configured just leaves its price element out.
    if (ChangeMeProductDef* p = factory_->product(gender_ == 1 ? ChangeMeLooksetFemale : ChangeMeLooksetMale))
        AppendPage(answer, u"<%s>%llu</%s>", u"looksetprice", U(p->price()), u"looksetprice");
    if (ChangeMeProductDef* p = factory_->product(ChangeMeLooksetRefresh))
        AppendPage(answer, u"<%s>%llu</%s>", u"looksetrefreshprice", U(p->price()), u"looksetrefreshprice");
    answer += u"</ChangeMe>";
    sendAnswer(answer, AvManResultXml);
}
