/*
 * Buys a refill for the gun and tells the user how it went. doReload() checks the holder and the
 * ammunition, fills in a web request and starts it; the answer comes back to one of the two
 * callbacks. Each callback first clears request_, the one mark that a purchase is running, and
 * then reports success to the gun or sends a system message.
 */
#include "Paintgun4Reload.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Paintgun");

_dataDrivenSprintfHandle* const sCannotAfford =
    RegisterDataDrivenSprintfHandle(u"System Message: Sorry, you cannot afford to reload your paintgun.", u"");
_dataDrivenSprintfHandle* const sNotAvailable = RegisterDataDrivenSprintfHandle(
    u"System Message: Sorry, reloads for this paintgun are not currently available for purchase.", u"");
// The argument name errorCode is used again by setArg() in message(); keep them the same.
_dataDrivenSprintfHandle* const sSystemError = RegisterDataDrivenSprintfHandle(
    u"System Message: Sorry, the paintgun cannot be reloaded at this time because of system errors: Error code "
    u"$errorCode.",
    u"errorCode=%u");
_dataDrivenSprintfHandle* const sUnknownError = RegisterDataDrivenSprintfHandle(
    u"System Message: Sorry, the paintgun cannot be reloaded at this time because of unknown system errors.", u"");

constexpr u64 CannotAffordCode = 100000;
constexpr u64 NotAvailableCode = 100019;
constexpr u64 NotForSaleCode = 100023;

}  // namespace

bool Paintgun4Reload::doReload(u64 avatar)
{
    ZLOG(sLog, 4, u"doReload()\n");
    // A second press while a purchase runs is dropped here, so one answer belongs to one request.
    if (request_ != nullptr) {
        ZLOG(sLog, 4, u"reload request already active\n");
        return false;
    }
    // Zero is tested on its own because reloadHolderDoid() is 0 when nobody holds the gun; an
    // avatar of 0 would otherwise match.
    if (avatar == 0 || user_->reloadHolderDoid() != avatar) {
        ZLOG(sLog, 3, u"Paintgun %llu: reload refused for %llu, who does not hold the gun\n",
             static_cast<unsigned long long>(user_->reloadGunDoid()), static_cast<unsigned long long>(avatar));
        return false;
    }
    if (!user_->reloadHasAmmo() || user_->reloadAmmoCount() >= UnlimitedCount)
        return false;
    PoxAvManClientFactory* factory = GetAvManClientFactory(user_->reloadEnvironment());
    if (factory == nullptr)
        return false;
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"Commerce");
    client->setCommand(u"BuyRefill");
    client->setXmlUser(this);
    client->setAuthDoid(avatar);
    PoxHttpQuery* query = client->httpQuery();
    query->setNumericValue(u"Avoid", avatar, true);
    query->setNumericValue(u"ProductId", user_->reloadProductId(), true);
    query->setNumericValue(u"Doid", user_->reloadGunDoid(), true);
    query->setNumericValue(u"RefillLimit", u64{user_->reloadMaxAmmo()}, true);
    // Kept before the start: if the answer came inside startRequest(), a later assignment would
    // undo the callback's clearing and leave the reload busy.
    request_ = client->avManClientRequest();
    request_->startRequest();
    return true;
}

void Paintgun4Reload::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // Cleared before anything else, so that every way out below, and a call made from
    // onReloadDone(), finds the reload free again.
    request_ = nullptr;
    u64 result = 0;
    // An answer with no document or no "Result" tells nothing about the purchase, so the user gets
    // the unknown error text.
    if (root == nullptr || !root->searchTreeForNumericValue(u"Result", &result, -1)) {
        ZLOG(sLog, 3, u"Error in trying to reload gun: Couldn't even find \"result\" clause.\n");
        message(sUnknownError, 0);
        return;
    }
    // Any value other than 0 is success; 0 is failure, and only then is "ErrorCode" read.
    if (result != 0) {
        user_->onReloadDone();
        return;
    }
    u64 code = 0;
    if (!root->searchTreeForNumericValue(u"ErrorCode", &code, -1)) {
        message(sUnknownError, 0);
    } else if (code == CannotAffordCode) {
        message(sCannotAfford, 0);
    } else if (code == NotAvailableCode || code == NotForSaleCode) {
        message(sNotAvailable, 0);
        message(sSystemError, static_cast<u32>(code));
    } else {
        message(sSystemError, static_cast<u32>(code));
    }
    // The service's own error text goes to the log only; the user sees one of the fixed messages.
    const WChar* error = root->searchTreeForStringValue(u"Error", -1);
    ZLOG(sLog, 3, u"Error in trying to reload gun: %s\n", error != nullptr ? error : u"No error string provided");
}

void Paintgun4Reload::onAvManClientXmlUserError(PixRequest*, const WChar*)
{
    // The reload must be freed here too, or a failed request would block every later one.
    request_ = nullptr;
    message(sUnknownError, 0);
}

void Paintgun4Reload::message(_dataDrivenSprintfHandle* handle, u32 errorCode)
{
    PixSysMesgSender* sender = GetSysMesgSender(user_->reloadEnvironment());
    // Without a sender the message is dropped.
    if (sender == nullptr)
        return;
    DataDrivenFormatter formatter(handle);
    // Zero stands for no code: the callers pass it with the texts that have no $errorCode to fill.
    if (errorCode != 0)
        formatter.setArg(u"errorCode", errorCode);
    WChar text[256];
    formatter.format(text, 256);
    sender->sendSysMesg(0, 0, text);
}
