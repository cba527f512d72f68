/*
 * Turns privilege ids and remaining times into the sentences a user reads, fetches an avatar's
 * privilege bits, and reports denials to the user at a limited rate. The sentences are built from
 * registered templates into static buffers, so a caller that wants to keep one must copy it.
 * AvPrivWait sends a request, parses the answer into an element it owns and passes the outcome to
 * its requester. The assistant is given its collaborators first and takes its clock when it starts
 * operating; each denial then runs through the observer, the rate limit, the message sender and
 * the avatar's helper, in that order.
 */
#include "AvPrivCommon/AvPrivCommon.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Name.h"

#include <cstring>

namespace {

constexpr size_t kTextSize = 256;

// The data-driven texts, registered when the library loads. The timed texts name their time
// "$amountOfTimeString", so the time is passed under that name too.
_dataDrivenSprintfHandle* const sFullDenialIndefinite = RegisterDataDrivenSprintfHandle(
    u"A Moderator has restricted your experience. You cannot $action indefinitely.", u"action=%s");
_dataDrivenSprintfHandle* const sFullDenialTimed = RegisterDataDrivenSprintfHandle(
    u"A Moderator has restricted your experience. You cannot $action for $amountOfTimeString.",
    u"action=%s&amountOfTime=%s&amountOfTimeString=%s");
_dataDrivenSprintfHandle* const sPartialDenialIndefinite =
    RegisterDataDrivenSprintfHandle(u"You cannot $action indefinitely.", u"action=%s");
_dataDrivenSprintfHandle* const sPartialDenialTimed = RegisterDataDrivenSprintfHandle(
    u"You cannot $action for $amountOfTimeString.", u"action=%s&amountOfTime=%s&amountOfTimeString=%s");
_dataDrivenSprintfHandle* const sFullGrant =
    RegisterDataDrivenSprintfHandle(u"A Moderator has changed your status. You can now $action again.", u"action=%s");
_dataDrivenSprintfHandle* const sPartialGrant =
    RegisterDataDrivenSprintfHandle(u"You can now $action again.", u"action=%s");

// The time has a buffer of its own because it is an input while gDenialText is being written.
WChar gDenialText[kTextSize];
WChar gGrantText[kTextSize];
WChar gTimeText[kTextSize];

// The indefinite templates take only the action, the timed ones the time as well, so remaining is
// ignored when indefinite is true. For id 2 and 61 seconds the partial text reads "You cannot move
// for another 2 minutes."
const WChar* Denial(_dataDrivenSprintfHandle* indefiniteText, _dataDrivenSprintfHandle* timedText, u32 id,
                    double remaining, bool indefinite)
{
    DataDrivenFormatter f(indefinite ? indefiniteText : timedText);
    f.setArg(u"action", AvPrivIdToActionString(id));
    if (!indefinite) {
        const WChar* time = AvPrivClientAssistant1FormatTime(remaining);
        f.setArg(u"amountOfTime", time);
        f.setArg(u"amountOfTimeString", time);
    }
    f.format(gDenialText, kTextSize);
    return gDenialText;
}

const WChar* Grant(_dataDrivenSprintfHandle* text, u32 id)
{
    DataDrivenFormatter f(text);
    f.setArg(u"action", AvPrivIdToActionString(id));
    f.format(gGrantText, kTextSize);
    return gGrantText;
}

// Zero takes the plural too, as in "0 minutes".
const WChar* Plural(long long n) { return n == 1 ? u"" : u"s"; }

}  // namespace

bool AvPrivPrivilegeIsARight(u32 id)
{
    // Relies on the rights being numbered without a gap; a right added outside this range would
    // not be recognised.
    return id >= AvPrivIdCanMove && id <= AvPrivIdCanMail;
}

const WChar* AvPrivIdToActionString(u32 id)
{
    // Indexed by privilege id, so the order must follow the enum. An entry left out would shift
    // those after it and leave a null at the end, which still compiles.
    static const WChar* const kActions[NumDefinedAvPrivIds] = {
        u"act as a moderator",
        u"act as a manager",
        u"move",
        u"chat",
        u"send IMs",
        u"call for help",
        u"grab or drop",
        u"login",
        u"send RizurIzev",
        u"submit painter assets",
        u"submit builder assets",
        u"give, lend or receive items",
        u"act as a commerce representative",
        u"use voice features",
        u"be prohibited from newbie areas",
        u"host events",
        u"use broadband features",
        u"mentor a newbie",
        u"use streaming music",
        u"mentor an unlimited number of newbies per day",
        u"pick up anything",
        u"set favorite places",
        u"summon people to your location",
        u"use the compass",
        u"teleport to another avatar's location",
        u"access ZamtaCentral and the world during maintenance",
        u"lead clubs",
        u"rent",
        u"use vending machines",
        u"increase your Merry Card level",
        u"act as customer support/employee",
        u"not see your avName in listings",
    };
    return id < NumDefinedAvPrivIds ? kActions[id] : u"use undefined privilege";
}

const WChar* AvPrivClientAssistant1FormatTime(double seconds)
{
    // Clamped so that huge or non-finite times cannot overflow the conversion.
    const double clamped = seconds != seconds ? 0.0 : seconds > 9.0e15 ? 9.0e15 : seconds;
    // Fractions are cut off, so 10.9 counts as 10 and still gives "another few seconds", as do
    // negative times such as -5.
    const long long n = static_cast<long long>(clamped);
    if (n <= 10)
        return u"another few seconds";
    if (n <= 60)
        return u"another minute";
    // Rounds up to whole minutes, so the text does not promise too short a wait: 61 s gives (61 +
    // 59) / 60 = 2. For 90000 s, m is 1500, which splits into 1 day, 1 hour and 0 minutes.
    const long long m = (n + 59) / 60;
    const long long minutes = m % 60;
    const long long hours = (m / 60) % 24;
    const long long days = m / 1440;
    // The largest unit that is not zero picks the form, and smaller units are shown even at zero.
    // The last form needs no singular, since n is at least 61 here and m therefore at least 2.
    if (days > 0)
        SnprintfU(gTimeText, kTextSize, u"another %lld day%s %lld hour%s %lld minute%s", days, days > 1 ? u"s" : u"",
                  hours, Plural(hours), minutes, Plural(minutes));
    else if (hours > 0)
        SnprintfU(gTimeText, kTextSize, u"another %lld hour%s %lld minute%s", hours, Plural(hours), minutes,
                  Plural(minutes));
    else
        SnprintfU(gTimeText, kTextSize, u"another %lld minutes", minutes);
    return gTimeText;
}

const WChar* AvPrivFullDenialString(u32 id, double secondsRemaining, bool indefinite)
{
    return Denial(sFullDenialIndefinite, sFullDenialTimed, id, secondsRemaining, indefinite);
}

const WChar* AvPrivPartialDenialString(u32 id, double secondsRemaining, bool indefinite)
{
    return Denial(sPartialDenialIndefinite, sPartialDenialTimed, id, secondsRemaining, indefinite);
}

const WChar* AvPrivFullGrantString(u32 id)
{
    return Grant(sFullGrant, id);
}

const WChar* AvPrivPartialGrantString(u32 id)
{
    return Grant(sPartialGrant, id);
}

// --- AvPrivWait ---

AvPrivWait::AvPrivWait(PoxAvManClientFactory* factory, u64 avatar) : factory_(factory), avatar_(avatar) {}

// The client was bound to answer_, so the request is cancelled before that element is deleted. The
// requester is not told.
AvPrivWait::~AvPrivWait()
{
    if (request_ != nullptr)
        request_->cancelRequest();
    dropAnswer();
}

// Clearing the pointer lets every path call this freely, whether or not an answer is held.
void AvPrivWait::dropAnswer()
{
    if (answer_ != nullptr)
        answer_->deleteMe();
    answer_ = nullptr;
}

void AvPrivWait::startRequest()
{
    dropAnswer();
    answer_ = NewXmlElement();
    PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
    client->setService(u"AvPriv");
    client->setCommand(u"getpriv");
    client->setAvManDoid(avatar_);
    client->httpQuery()->setNumericValue(u"doid", avatar_, true);
    client->bindXmlElement(answer_);
    // request_ is stored and the requester set before the start, so an outcome delivered from
    // within startRequest() would still find both in place and clear request_ for good.
    request_ = client->avManClientTaskRequest();
    request_->setRequester(this);
    request_->startRequest();
}

void AvPrivWait::cancelRequest()
{
    // Forgotten first, so a callback during the cancelling reports nothing. The requester must be
    // set again before the next start.
    requester_ = nullptr;
    PixTaskRequest* request = request_;
    // Cleared before the call below, so that a nested cancel or callback does not meet the old
    // request.
    request_ = nullptr;
    if (request != nullptr)
        request->cancelRequest();
    dropAnswer();
}

const WChar* AvPrivWait::name(Name& buffer)
{
    buffer.sprintf(u"AvPrivWait");
    return buffer.text();
}

void AvPrivWait::onRequestComplete()
{
    // The request is over; a later cancel or the destructor must not touch it again.
    request_ = nullptr;
    u8 bytes[8];
    // The value must be exactly 8 bytes, the size of the two words. It is copied out here, so the
    // answer can be dropped before anyone is told.
    const bool found = answer_ != nullptr && answer_->searchTreeForFixedSizeBinaryValue(u"avprivbtst", bytes, 8, -1);
    dropAnswer();
    // Taken into a local, and no member is touched after the callbacks below, so the requester may
    // delete this object from within them.
    PixRequester* requester = requester_;
    if (found) {
        // A raw copy, so the words take the machine's byte order: on a little-endian one, bytes 0C
        // 00 00 00 make word 0 equal 12, which is privileges 2 and 3. A failed run leaves the
        // earlier bits in place.
        std::memcpy(bits_.words, bytes, sizeof bits_.words);
        if (requester != nullptr)
            requester->onRequestComplete();
        return;
    }
    if (requester != nullptr) {
        Name text;
        text.sprintf(u"Could not retreive privileges for doid: %llu", static_cast<unsigned long long>(avatar_));
        requester->onRequestError(-1, text.text());
    }
}

void AvPrivWait::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    dropAnswer();
    if (requester_ != nullptr)
        requester_->onRequestError(code, text);
}

// --- The client assistant ---

namespace {

// Owns none of the objects it is given, so they must outlive their use here or be replaced by
// null.
class AvPrivClientAssistant1 final : public PoxAvPrivClientAssistant1
{
public:
    AvPrivClientAssistant1() { forgetDenials(); }

    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setDenialObserver(PixAvPrivDenialObserver* observer) override { observer_ = observer; }
    void setAvatarHelper(PixAvPrivAvatarHelper* helper) override { helper_ = helper; }

    // The clock is looked up only here, so an environment set later has no effect until the next
    // start.
    void startOperating() override { clock_ = environment_ != nullptr ? GetClusterTimeClock(environment_) : nullptr; }
    // observer_ is left as it is and goes on hearing of attempts; the other collaborators must be
    // set again.
    void clearConfiguredState() override
    {
        forgetDenials();
        sender_ = nullptr;
        environment_ = nullptr;
        clock_ = nullptr;
        helper_ = nullptr;
    }

    void avPrivDenied(u32 id, double end, u64 value) override
    {
        // Placed before the checks, so the observer also hears of undefined ids and of attempts
        // the rate limit silences.
        if (observer_ != nullptr)
            FidGuardedCall(observer_, [&] { observer_->onAvPrivDenialAttempt(0); });
        // Must come before lastDenial_ is indexed, as it has a slot only for each defined id.
        if (id >= NumDefinedAvPrivIds)
            return;
        const double now = clock_ != nullptr ? clock_->time() : 0.0;
        // At most one message per privilege in 8 seconds.
        if (lastDenial_[id] >= 0.0 && now - lastDenial_[id] < 8.0)
            return;
        // Silenced attempts do not get here and so do not prolong the wait: after a message at
        // 1000, one at 1005 is dropped and one at 1008 is sent.
        lastDenial_[id] = now;
        // An end of zero or below means indefinite, and the difference is then unused. An end of
        // 1065 at time 1005 leaves 60 s, "another minute"; a positive end already past gives
        // "another few seconds".
        const WChar* text = AvPrivFullDenialString(id, end - now, end < 1e-12);
        if (sender_ != nullptr)
            sender_->sendSysMesg(0, 0, text);
        if (helper_ != nullptr)
            FidGuardedCall(helper_, [&] { helper_->onAvPrivDenied(value); });
    }

private:
    void forgetDenials()
    {
        // The mark for "not yet denied" has to be negative, because 0.0 is a time the clock may
        // give and would count as a denial.
        for (double& t : lastDenial_)
            t = -1.0;
    }

    PixSysMesgSender* sender_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixAvPrivDenialObserver* observer_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixAvPrivAvatarHelper* helper_ = nullptr;
    double lastDenial_[NumDefinedAvPrivIds];
};

}  // namespace

PoxAvPrivClientAssistant1* NewAvPrivClientAssistant1()
{
    // Lives until the return, so the assistant is constructed while this scope is in force.
    FidSystemScope system;
    return new AvPrivClientAssistant1;
}
