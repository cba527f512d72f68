/*
 * Decides whether a pilot may drop the obstacle in a real estate zone, by asking a service and,
 * for some replies, the pilot as well. checkDrop starts the service request; its reply leads to
 * permission, to a refusal with a message, or to a yes/no question whose answer settles the
 * matter. Replies are matched to their request by pointer and checked against state_, so late or
 * unexpected ones do not permit a drop. The outcome reaches the user through notifyObstacle.
 * Reports of other actions are sent on the side and do not touch this state.
 */
#include "Obstacle/ObstacleRealEstateHelper.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/PixSysMesgSender.h"
#include "Obstacle/ObstacleRequests.h"
#include "Obstacle/ObstacleTexts.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

namespace {

// The log formats print ids with %lld, so they are cast to exactly that type.
long long Ll(u64 v)
{
    return static_cast<long long>(v);
}

constexpr u32 kTextSize = 250;
constexpr u32 kMessageSize = 1024;

// The formats of the decisions (registered in the obstacle's text table).
enum Format : int
{
    AskRentDue = 0,
    AskNewNeighborhood = 1,
    AskStillPaidUp = 2,
    MustJoinClub = 3,
    CannotLeadClub = 4,
    LacksFunds = 5,
    NeighborhoodNotInitialized = 6,
    // Also the starting value in onServiceOpinion, where it marks a code that has no text of its
    // own.
    Unknown = 7,
};

enum class Decision
{
    Allow,
    Refuse,
    Ask,
};

// The service's reply with its defaults. A number whose tag is missing keeps the value set here,
// so a reply without a rate counts as 100 and one without a period as 30.
struct Answer
{
    s64 result = 0;
    s64 errorCode = 0;
    s64 zoneOid = 0;
    s64 clubId = 0;
    s64 avatarDoid = 0;
    s64 rate = 100;
    s64 period = 30;
    WChar title[kTextSize] = {};
    WChar name[kTextSize] = {};
    WChar avatarName[kTextSize] = {};
};

// Takes the first element with the tag. A null root gives null, so the readers below also work on
// an empty reply.
PoXmlElement* Child(PoXmlElement* root, const WChar* tag)
{
    return root != nullptr ? root->nthTagElement(tag, 0) : nullptr;
}

// Writes nothing if the tag or its value is missing, which is how the defaults in Answer survive.
void Number(PoXmlElement* root, const WChar* tag, s64* out)
{
    if (PoXmlElement* e = Child(root, tag))
        if (e->value() != nullptr)
            *out = e->value()->int64Value();
}

// out must hold kTextSize characters; longer text is cut. The fallback stands in for a null text
// only, so a value that is present but empty stays empty.
void Text(PoXmlElement* root, const WChar* tag, WChar* out, const WChar* fallback)
{
    const WChar* v = nullptr;
    if (PoXmlElement* e = Child(root, tag))
        if (e->value() != nullptr)
            v = e->value()->stringValue();
    SnprintfU(out, kTextSize, u"%s", v != nullptr ? v : fallback);
}

// Sets the format for a refusal or a question and leaves it alone for Allow, so the caller must
// give it a starting value. Code 4900030, for example, yields Ask with AskRentDue.
Decision Decide(s64 code, int* format)
{
    // Codes beyond 32 bits are unknown.
    const bool fits = code >= 0 && code <= 0xFFFFFFFFll;
    // An out-of-range code becomes -1, which matches no case and so ends in the default refusal.
    switch (fits ? code : -1) {
    case 4900000: return Decision::Allow;
    case 4900010: *format = CannotLeadClub; return Decision::Refuse;
    case 4900011: *format = LacksFunds; return Decision::Refuse;
    case 4900012: *format = MustJoinClub; return Decision::Refuse;
    case 4900030: *format = AskRentDue; return Decision::Ask;
    case 4900031: *format = AskNewNeighborhood; return Decision::Ask;
    case 4900032: *format = AskStillPaidUp; return Decision::Ask;
    case 4900033: *format = NeighborhoodNotInitialized; return Decision::Refuse;
    default: *format = Unknown; return Decision::Refuse;
    }
}

}  // namespace

// This object is the receiver of both requests, so they are cancelled before it goes; an answer
// must not reach a deleted helper.
ObstacleRealEstateHelper::~ObstacleRealEstateHelper()
{
    for (PixRequest** r : {&serviceRequest_, &questionRequest_})
        if (*r != nullptr) {
            (*r)->cancelRequest();
            *r = nullptr;
        }
}

// Builds a request in the given slot but does not start it; that is left to the caller. The
// neighborhood is looked up at the given point, since a drop is checked where it starts from and
// an action is reported where the obstacle stands.
PixRequest* ObstacleRealEstateHelper::request(PixRequest** slot, PixAvManClientXmlUser* receiver,
                                              const WChar* command, u64 avatar, const Triple& at)
{
    WChar zoneName[kTextSize] = {};
    user_->realEstateZoneName(zoneName, kTextSize);
    return ObstacleRealEstateRequest(slot, user_->realEstateRequestFactory(), receiver, command,
                                     user_->realEstateNeighborhoodDoidAt(at), user_->realEstateDoid(), avatar,
                                     user_->realEstateClubDoid(), user_->realEstateZoneType(),
                                     user_->realEstateProductId(), zoneName);
}

// Entry point of a check. The pilot is remembered because the later question and any refusal
// message go to the same avatar.
void ObstacleRealEstateHelper::checkDrop(u64 avatar)
{
    pilot_ = avatar;
    const Triple from = user_->realEstateDropFrom();
    const u64 self = user_->realEstateDoid();
    ObstacleLog(4, u"%lld RealEstateHelper checking if drop is OK by av %lld in real estate zone %lld, owned by %lld",
                Ll(self), Ll(avatar), Ll(user_->realEstateNeighborhoodDoidAt(from)),
                Ll(user_->realEstateNeighborhoodOwnerAt(from)));
    // A question is still open. It is withdrawn and this attempt is refused, so the pilot never
    // has two questions at once; a new call is needed to try again.
    if (questionRequest_ != nullptr) {
        questionRequest_->cancelRequest();
        questionRequest_ = nullptr;
        ObstacleLog(3, u"%lld RealEstateHelper got request to ask pilot a yesNo question before previous answer known.",
                    Ll(self));
        notifyObstacle(false);
        return;
    }
    // Stays false until notifyObstacle has given the answer.
    done_ = false;
    askService(avatar);
}

void ObstacleRealEstateHelper::askService(u64 avatar)
{
    // Set before the request starts, because onServiceOpinion refuses a reply that comes in any
    // other state.
    state_ = AskingService;
    ObstacleLog(4, u"%lld RealEstateHelper asking Real Estate Service if it is OK for av%lld to drop here.",
                Ll(user_->realEstateDoid()), Ll(avatar));
    // The slot's request in flight is cancelled by the builder.
    if (PixRequest* r = request(&serviceRequest_, this, u"isdropallowed", avatar, user_->realEstateDropFrom()))
        r->startRequest();
}

void ObstacleRealEstateHelper::reportRealEstateAction(u64 avatar, const WChar* command)
{
    const Triple at = user_->realEstatePosition();
    const u64 self = user_->realEstateDoid();
    ObstacleLog(4, u"%llu sending rmq RealEstateRequest( %s ) avoid %llu pid %llu",
                static_cast<unsigned long long>(self), command, static_cast<unsigned long long>(avatar),
                static_cast<unsigned long long>(user_->realEstateProductId()));
    ObstacleLog(4,
                u"%lld RealEstateHelper sendReliableRealEstateRequest( '%s', zone:%lld, drop:%lld, dropper:%lld, "
                u"club:%lld, zoneType:%d  )",
                Ll(self), command, Ll(user_->realEstateNeighborhoodDoidAt(at)), Ll(self), Ll(avatar),
                Ll(user_->realEstateClubDoid()), static_cast<int>(user_->realEstateZoneType()));
    // Started and not kept: nobody hears its answer.
    PixRequest* slot = nullptr;
    // The local slot keeps this request apart from serviceRequest_, so a report does not cancel a
    // check that is under way.
    if (PixRequest* r = request(&slot, nullptr, command, avatar, at))
        r->startRequest();
}

// Finds out by pointer which of the two requests was answered; an answer to neither is ignored.
// The slot is cleared first, because the request is finished and must not be cancelled later.
void ObstacleRealEstateHelper::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request != nullptr && request == questionRequest_) {
        questionRequest_ = nullptr;
        onPilotAnswer(true, root);
    } else if (request != nullptr && request == serviceRequest_) {
        serviceRequest_ = nullptr;
        onServiceOpinion(true, root);
    }
}

// Sends a failure down the same path as an answer, with ok false and no document, so a failed
// request ends as a refusal and the obstacle is not left waiting.
void ObstacleRealEstateHelper::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    ObstacleLog(3, u"%lld RealEstateHelper got xmlUserError while in state %d: %s", Ll(user_->realEstateDoid()),
                static_cast<int>(state_), text != nullptr ? text : u"");
    if (request != nullptr && request == questionRequest_) {
        questionRequest_ = nullptr;
        onPilotAnswer(false, nullptr);
    } else if (request != nullptr && request == serviceRequest_) {
        serviceRequest_ = nullptr;
        onServiceOpinion(false, nullptr);
    }
}

// Weighs the service's reply. A failed request or a wrong state refuses at once; otherwise the
// reply is read and its code decides.
void ObstacleRealEstateHelper::onServiceOpinion(bool ok, PoXmlElement* root)
{
    const u64 self = user_->realEstateDoid();
    // The low 32 bits of the document's address, used in log lines only.
    const unsigned tag = static_cast<unsigned>(reinterpret_cast<uintptr_t>(root));
    if (!ok || state_ != AskingService) {
        ObstacleLog(3, u"%lld RealEstateHelper got unexpected Real Estate Service Opinion (last pilot %lld) %X",
                    Ll(self), Ll(pilot_), tag);
        notifyObstacle(false);
        return;
    }
    Answer a;
    Number(root, u"Result", &a.result);
    Number(root, u"ErrorCode", &a.errorCode);
    Number(root, u"ZoneOid", &a.zoneOid);
    Number(root, u"ClubId", &a.clubId);
    Number(root, u"AvatarDoid", &a.avatarDoid);
    Number(root, u"Rate", &a.rate);
    Number(root, u"Period", &a.period);
    Text(root, u"Title", a.title, u"Unknown Zone Name");
    Text(root, u"Name", a.name, u"Unknown Club Name");
    Text(root, u"AvatarName", a.avatarName, u"Unknown Zone Owner");
    Decision decision = Decision::Allow;
    int format = Unknown;
    // A result of 1 allows the drop and the error code is not looked at. With any other result,
    // the code decides.
    if (a.result != 1) {
        ObstacleLog(4, u"%lld RealEstateHelper gave opinion to RealEstateIsDropAllowedCommand (last pilot %lld) err: %lld %X",
                    Ll(self), Ll(pilot_), static_cast<long long>(a.errorCode), tag);
        decision = Decide(a.errorCode, &format);
        if (format == Unknown)
            ObstacleLog(2,
                        u"%lld RealEstateHelper gave unknown errorCode (%lld) to RealEstateIsDropAllowedCommand (last "
                        u"pilot %lld) %X",
                        Ll(self), static_cast<long long>(a.errorCode), Ll(pilot_), tag);
    }
    if (decision == Decision::Allow) {
        notifyObstacle(true);
        return;
    }
    DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(format)));
    f.setArg(u"errorCode", static_cast<int>(a.errorCode));
    // The rent goes under the name the registered sample query declares.
    f.setArg(u"rentZB", a.rate);
    f.setArg(u"rentDays", a.period);
    f.setArg(u"zoneId", a.zoneOid);
    f.setArg(u"clubId", a.clubId);
    f.setArg(u"ownerDoid", a.avatarDoid);
    // Names are passed on only when they hold text. Missing tags have already got a fallback, so
    // this leaves out names that arrived empty.
    if (a.title[0] != 0)
        f.setArg(u"zoneName", a.title);
    if (a.name[0] != 0)
        f.setArg(u"clubName", a.name);
    if (a.avatarName[0] != 0)
        f.setArg(u"ownerName", a.avatarName);
    WChar text[kMessageSize] = {};
    f.format(text, kMessageSize);
    // No answer goes to the obstacle yet; it follows from onPilotAnswer once the pilot has
    // replied.
    if (decision == Decision::Ask) {
        askPilot(text);
        return;
    }
    sendErrorToPilot(text);
    notifyObstacle(false);
}

// Puts the question to the pilot stored by checkDrop. Yes is handed over before No, and
// onPilotAnswer relies on that order when it takes answer 0 as consent.
void ObstacleRealEstateHelper::askPilot(const WChar* text)
{
    state_ = AskingPilot;
    PixRequest* r = ObstacleAskAvatar(&questionRequest_, user_->realEstateRequestFactory(), pilot_, text,
                                      GuiConstantsCommonWordYes.text(), GuiConstantsCommonWordNo.text(), this);
    ObstacleLog(4, u"%lld RealEstateHelper asking pilot %lld a YesNo question: %s", Ll(user_->realEstateDoid()),
                Ll(pilot_), text);
    if (r != nullptr)
        r->startRequest();
}

// Permits the drop on a clear Yes alone. A failed request, a wrong state, a reply without a result
// and any number other than 0 all refuse.
void ObstacleRealEstateHelper::onPilotAnswer(bool ok, PoXmlElement* root)
{
    const u64 self = user_->realEstateDoid();
    if (!ok || state_ != AskingPilot) {
        ObstacleLog(3, u"%lld RealEstateHelper got unexpected yesNo answer. (last pilot %lld)", Ll(self), Ll(pilot_));
        notifyObstacle(false);
        return;
    }
    PoXmlElement* result = Child(root, u"Result");
    if (result == nullptr || result->value() == nullptr) {
        ObstacleLog(3, u"%lld RealEstateHelper received No 'Result' tag from YesNo question sent to pilot %lld. (%X)",
                    Ll(self), Ll(pilot_), static_cast<unsigned>(reinterpret_cast<uintptr_t>(root)));
        notifyObstacle(false);
        return;
    }
    // The first answer (Yes) allows.
    const bool yes = result->value()->int64Value() == 0;
    ObstacleLog(4, u"%lld RealEstateHelper received answer %s from pilot %lld.", Ll(self), yes ? u"YES" : u"NO",
                Ll(pilot_));
    notifyObstacle(yes);
}

// Without a sender the message is only logged, and the refusal itself still goes ahead in the
// caller.
void ObstacleRealEstateHelper::sendErrorToPilot(const WChar* text)
{
    ObstacleLog(4, u"%lld RealEstateHelper sending error message to pilot %llu, '%s'", Ll(user_->realEstateDoid()),
                static_cast<unsigned long long>(pilot_), text);
    if (PixSysMesgSender* sender = user_->realEstateSysMesgSender())
        sender->sendSysMesg(pilot_, SysMesgMessageTypePermissionDeny, text);
}

// The common end of each decision. The state is reset before the user is called, so a new check
// started from within that call is not overwritten on return.
void ObstacleRealEstateHelper::notifyObstacle(bool allowed)
{
    ObstacleLog(4, u"ObstacleRealEstateHelper, doid %llu, notifyingObstacle( %s ) that it is ok to complete drop.",
                static_cast<unsigned long long>(user_->realEstateDoid()), allowed ? u"true" : u"false");
    state_ = Idle;
    done_ = true;
    user_->onRealEstateDropAnswer(allowed);
}
