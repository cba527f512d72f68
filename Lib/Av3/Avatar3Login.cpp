// The avatar's login state, passed to every copy while fresh, and the first page the pilot sees
// after a login, read from the pilot's "/p_login" object properties.
#include "Av3/Avatar3.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ZamtaCore/PixOidpropManager.h"

#include "Math/MathFunc.h"

namespace {

// Shared by the log calls below; their second argument is the level, 1 for the failed request and
// 5 or 6 for ordinary tracing.
LogFacilityHandle sLog(u"Avatar3");

// A change is fresh while its time lies less than ten seconds from the world's time, before or
// after it.
constexpr double kFreshLoginSeconds = 10.0;
// Turns world steps into seconds: step 300 is 10.0 s.
constexpr double kStepsPerSecond = 30.0;

}  // namespace

// Only a non-empty run of decimal digits that fits 64 bits.
bool Avatar3ParseDecimal(const WChar* text, u64* out)
{
    // The empty text needs its own test: the loop would run zero times and accept it as 0.
    if (text == nullptr || *text == 0)
        return false;
    u64 value = 0;
    for (const WChar* p = text; *p != 0; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        const u64 digit = static_cast<u64>(*p - u'0');
        // Tested before multiplying, because unsigned overflow would wrap unnoticed. For a last
        // digit of 5 the limit is 1844674407370955161, so 18446744073709551615 passes; for a 6 it
        // is one less, so 18446744073709551616 is refused.
        if (value > (~0ull - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// Records the state here in every case, but sends a record with code 34 only for a fresh one, so
// an old login is still answered by loginState without being passed on.
void Avatar3::setLoginState(bool loggedIn, double when)
{
    FidInnerScope inside(this);
    const double now = static_cast<double>(worldStep()) / kStepsPerSecond;
    ZLOG(sLog, 5, u"0x%x: setLoginState: %d, when %lf, current time %lf\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), loggedIn ? 1 : 0, when, now);
    loginTime_ = when;
    loggedIn_ = loggedIn;
    // With the world at 100 s, a time of 95 is sent and 90 is not, as a difference of exactly 10
    // is no longer fresh. The negated form also returns for a NaN time.
    if (!(MathFabs(now - when) < kFreshLoginSeconds))
        return;
    Avatar3Danim record{};
    record.code = 34;
    // Whole seconds in 32 bits; a time outside that range keeps its low bits.
    const double whole = std::trunc(when);
    // The range test must precede the cast, since converting a double outside the u64 range is
    // undefined. 4294967297.0 becomes 1, and a negative time becomes 0.
    record.loginState.timestamp =
        whole >= 0 && whole < 18446744073709551616.0 ? static_cast<u32>(static_cast<u64>(whole)) : 0;
    record.loginState.loggedIn = loggedIn ? 1 : 0;
    sendDanim(record);
}

bool Avatar3::loginState(double* when)
{
    if (when != nullptr)
        *when = loginTime_;
    return loggedIn_;
}

void Avatar3::handleLoginStateDanim(const Avatar3Danim& record)
{
    ZLOG(sLog, 6, u"%x: Avatar3::handleLoginStateDanim\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    loggedIn_ = record.loginState.loggedIn != 0;
    loginTime_ = static_cast<double>(static_cast<u32>(record.loginState.timestamp));
    hideDummyDira_ = record.loginState.loggedIn == 0;
}

// Starts fetching the login properties, for pilot mode 2 only; the answer is handled in
// onLoginRequestComplete or onLoginRequestError.
void Avatar3::requestPilotOidprops()
{
    FidInnerScope inside(this);
    PixOidpropManager* manager = environment_ != nullptr ? GetOidpropManager(environment_) : nullptr;
    if (pilotMode_ != 2 || manager == nullptr)
        return;
    ZLOG(sLog, 5, u"Called Avatar3::requestPilotOidprops, setting loginOidpropRequest_\n");
    // Must come before the new request, which is given the address of loginSubtree_: a subtree
    // still held there would lose its only pointer unreleased.
    releaseLoginRequest();
    PixTaskRequest* request = nullptr;
    FidGuardedCall(manager, [&] {
        request = manager->newGetSubtreeRequest(doid_, StringId(u"/p_login"), StringId(), &loginSubtree_);
    });
    if (request == nullptr)
        return;
    if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(environment_))
        request = adapter->adaptTaskRequest(request);
    // Stored before startRequest, so that a completion arriving during that call clears the member
    // and is not overwritten afterwards. It is the adapted request that is kept, and so the one
    // cancelled.
    loginRequest_ = request;
    request->setRequester(&loginRequester_);
    request->startRequest();
}

// Each member is cleared before its object is called, so code re-entered from the call finds null
// and does not cancel or release twice. With nothing held it does nothing.
void Avatar3::releaseLoginRequest()
{
    if (loginRequest_ != nullptr) {
        PixTaskRequest* request = loginRequest_;
        loginRequest_ = nullptr;
        request->cancelRequest();
    }
    if (loginSubtree_ != nullptr) {
        PixOidpropSubtree* subtree = loginSubtree_;
        loginSubtree_ = nullptr;
        FidGuardedCall(subtree, [&] { subtree->release(); });
    }
}

// The finished request is only forgotten, not cancelled. The subtree stays held, as all three
// steps below read it or update through it.
void Avatar3::onLoginRequestComplete()
{
    FidInnerScope inside(this);
    loginRequest_ = nullptr;
    ZLOG(sLog, 5, u"Called Avatar3::onRequestComplete, clearing loginOidpropRequest_\n");
    if (!recentLoginFromOidprops())
        return;
    ZLOG(sLog, 5, u"In Avatar3::onRequestComplete, recentLoginFromOidprops is true. \n");
    triggerInitialPage();
    // Comes after the page is triggered; once the property reads 0, a later fetch opens no page
    // for the same login.
    clearRecentLoginOidprop();
}

void Avatar3::onLoginRequestError(int code, const WChar* text)
{
    FidInnerScope inside(this);
    loginRequest_ = nullptr;
    ZLOG(sLog, 5, u"Called Avatar3::onRequestError, clearing loginOidpropRequest_\n");
    ZLOG(sLog, 1, u"Avatar3::onRequestError Doid: %llu, Errorcode: %u, Message: %s.\n",
         static_cast<unsigned long long>(doid_), static_cast<unsigned>(code), text != nullptr ? text : u"");
}

// A missing subtree, root or node and a text that is not decimal all count as no recent login. "0"
// gives false, "2" true, and "-1" is refused by the parser.
bool Avatar3::recentLoginFromOidprops()
{
    PixOidpropNode* root = loginSubtree_ != nullptr ? loginSubtree_->rootNode() : nullptr;
    PixOidpropNode* node = root != nullptr ? root->child(StringId(u"recentLogin")) : nullptr;
    if (node == nullptr)
        return false;
    u64 value = 0;
    if (!Avatar3ParseDecimal(node->value().chars(), &value)) {
        ZLOG(sLog, 3, u"Avatar3::recentLoginFromOidprops - NumericValue( recentLoginNode->value(), &retVal ) is false\n");
        return false;
    }
    return value != 0;
}

// 0 also stands for missing or unreadable, so triggerInitialPage cannot take a failed read for a
// first login.
u64 Avatar3::numLoginsFromOidprops()
{
    PixOidpropNode* root = loginSubtree_ != nullptr ? loginSubtree_->rootNode() : nullptr;
    PixOidpropNode* node = root != nullptr ? root->child(StringId(u"numLogins")) : nullptr;
    if (node == nullptr)
        return 0;
    u64 value = 0;
    if (!Avatar3ParseDecimal(node->value().chars(), &value)) {
        ZLOG(sLog, 3, u"numLoginsFromOidprops - NumericValue( numLoginsNode->value(), &retVal ) fails\n");
        return 0;
    }
    return value;
}

void Avatar3::triggerInitialPage()
{
    PixGuiManActionFacilitator* facilitator =
        environment_ != nullptr ? GetGuiManActionFacilitator(environment_) : nullptr;
    if (facilitator == nullptr || loginSubtree_ == nullptr)
        return;
    PoxHttpQuery query;
    query.setNumericValue(u"av", doid_, true);
    // Exactly one login opens the guide; 0, which includes an unreadable count, and 2 or more open
    // the other page.
    if (numLoginsFromOidprops() == 1) {
        query.setValue(u"action", u"guide", true);
        query.setBoolValue(u"veil", true, true);
    } else {
        query.setValue(u"action", u"zamtaCentral", true);
    }
    FidGuardedCall(facilitator, [&] { facilitator->performQuery(&query); });
}

void Avatar3::clearRecentLoginOidprop()
{
    ZLOG(sLog, 5, u"Called Avatar3::clearRecentLoginOidprop\n");
    if (loginSubtree_ == nullptr)
        return;
    OidpropUpdate update;
    update.type = 2;
    update.path = StringId(u"recentLogin");
    update.value = StringId(u"0");
    PixTaskRequest* request = nullptr;
    PixOidpropSubtree* subtree = loginSubtree_;
    FidGuardedCall(subtree, [&] { request = subtree->newUpdateRequest(&update, 1); });
    if (request == nullptr)
        return;
    if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(environment_))
        request = adapter->adaptTaskRequest(request);
    // The null requester means that the outcome of this update is not reported back to the avatar.
    request->setRequester(PixRequester::null());
    request->startRequest();
}
