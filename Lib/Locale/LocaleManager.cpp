#include "Locale/LocaleManager.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Locale");

const LocaleResources::KeyEntry kEnglishKeys[] = {
    {u"DT_Addr_StreetMin", u"Address error: Please enter a Street name."},
    {u"DT_Addr_CityMin", u"Address error: Please enter a City name."},
    {u"DT_Addr_StateMin", u"Address error: Please enter a State name."},
    {u"DT_Addr_InvCountry", u"Address error: Invalid country."},
    {u"DT_Addr_PostalMin", u"Address error: Please enter a Postal code."},
    {u"DT_Addr_PostalMax", u"Address error: Invalid Postal code."},
    {u"DT_AvNam_AvNameVulg", u"Avatar name error: Please enter a more polite avatar name."},
    {u"DT_AvNam_AvNameMin", u"Avatar name error: Avatar names must be at least 1 characters long."},
    {u"DT_AvNam_AvNameMax", u"Avatar name error: Avatar names must be less than 32 characters long."},
    {u"DT_AvNam_AvNameSpc", u"Avatar name error: Avatar names must contain no spaces."},
    {u"DT_AvNam_AvNameChar", u"Avatar name error: Avatar names may only contain letters, numbers and '_'s."},
    {u"DT_CC_InvLen", u"Credit Card error: Invalid credit card number."},
    {u"DT_CC_ExpPast", u"Credit Card error: Credit card has expired!"},
    {u"DT_CC_InvBrand", u"Credit Card error: Invalid credit card type."},
    {u"DT_Date_InvMonth", u"Date error: Invalid month."},
    {u"DT_Date_InvDay", u"Date error: Invalid day."},
    {u"DT_Date_InvYear", u"Date error: Invalid year."},
    {u"DT_Date_InvBirthDate", u"Date error: Invalid birth date."},
    {u"DT_Email_EmailMin", u"Email address error: Email addresses must be at least 5 characters long."},
    {u"DT_Email_EmailMax", u"Email address error: Email address is too long."},
    {u"DT_Email_InvEmail", u"Email address error: Invalid email address."},
    {u"DT_Pass_PasswdMin", u"Password error: Passwords must be at least 6 characters long."},
    {u"DT_Pass_PasswdMax", u"Password error: Password is too long."},
    {u"DT_Pass_PasswdSpc", u"Password error: Passwords may contain no spaces."},
    {u"DT_Phone_PhoneMin", u"Phone Number error: Phone numbers must have at least 7 digits."},
    {u"DT_Phone_PhoneMax", u"Phone Number error: Phone number is too long."},
    {u"DT_Phone_PhoneSpc", u"Phone Number error: Phone numbers may contain no spaces."},
    {u"DT_Phone_InvPhone", u"Phone Number error: Invalid phone number."},
    {u"OZLogin/LogoutSuccessMessage", u"You have been logged out successfully."},
    {u"OZLogin/MustSupplyLoginAndPasswordMessage", u"Please enter both your avatar name and your password."},
    {u"OZLogin/EmptyAvatarNameMessage", u"Please enter an avatar name."},
    {u"OZLogin/AvatarRecordRetrievalErrorMessage",
     u"Sorry, your avatar's record could not be retrieved.  Please try again later."},
    {u"OZLogin/ErrorRetrievingUserForAvatarMessage",
     u"Sorry, the account of this avatar could not be retrieved.  Please try again later."},
    {u"OZLogin/AvatarNameOrPasswordIncorrectMessage", u"The avatar name or password is incorrect.  Please try again."},
    {u"OZLogin/SuccessfulLoginMessageFormatString", u"Login as %s successful"},
    {u"OZLogin/ServerErrorMessage", u"Sorry, the server could not complete your login.  Please try again later."},
    {u"OZLogin/PwdLockoutErrorMessage",
     u"Sorry, too many bad password attempts have been made recently on your account.  Please try again in 15 "
     u"minutes."},
    {u"OZLogin/BannedErrorMessage",
     u"Your account has been suspended.  Please contact Member Services for assistance."},
    {u"OZLogin/LoginsDisabledErrorMessage", u"Sorry, logins are disabled at the moment.  Please try again later."},
    {u"OZLogin/AccountExpiredErrorMessage",
     u"Your account is currently expired.  Please contact Member Services for assistance."},
    {u"OZLogin/AccountClosedErrorMessage",
     u"Your account has been closed.  Please contact Member Services for assistance."},
    {u"WAF-Add-NULL", u"WebAvatarFactory error: No avatar given to add!"},
    {u"WAF-Add-NoTemp", u"WebAvatarFactory error: Avatar template id is 0!"},
    {u"WAF-Update-NULL", u"WebAvatarFactory error: No avatar given to update!"},
    {u"WAF-Update-NoAvMan", u"WebAvatarFactory error: No avatar manager to update the avatar with!"},
    {u"WUF_NoAvForUser", u"WebUserFactory error: No avatar found for the user!"},
    {u"OZNewYou/NotLoggedIn", u"You must be logged in to make a new avatar."},
    {u"OZNewYou/NoAvatarReturnedByAvMan", u"The avatar manager returned no avatar."},
    {u"OZNewYou/InvalidSource", u"The source of the new avatar is not valid."},
    {u"OZNewYou/NegativeAvatarsForUser", u"The user's number of avatars is negative."},
    {u"OZNewYou/NoAvatarsForUser", u"Users in ZIroRez should have at least one avatar already."},
    {u"OZNewYou/UserAlreadyHasAnAvatar", u"This user already has an avatar."},
    {u"OZNewYou/NoSource", u"No source was given for the new avatar."},
    {u"OZNewYou/NoUserId", u"No user id was given for the new avatar."},
    {u"", nullptr},
};

const LocaleResources::NumberEntry kEnglishNumbers[] = {
    {800023, u"We're sorry, but you are not allowed to try this item. This may be because you Avatar cannot wear this "
             u"item."},
    {1800001, u"Sorry, but the auction service is not available right now. Please try again later."},
    {1800002, u"Item %llu not found."},
    {1800003, u"Sorry, but you do not have enough Zamtabucks to complete this purchase."},
    {1800004, u"Sorry, but you do not have enough Zamtabucks. You can get more from the <a href=\"%s\">Banker</a>."},
    {1800005, u"Sorry, but this item is not for sale."},
    {1800006, u"Sorry, but this item is no longer available."},
    {1800007, u"Sorry, but you cannot sell an item that you do not own."},
    {1800008, u"Sorry, but you cannot sell an item that you are wearing or using."},
    {1800009, u"Sorry, but this item cannot be sold or traded."},
    {1800010, u"Sorry, but this item is already listed for sale."},
    {1800011, u"Item's Title must not be empty!"},
    {1800012, u"Item's Title must not exceed 30 characters!"},
    {1800013, u"Item's Description must not exceed 200 characters!"},
    {1801106, u"Sorry, but this auction has already ended."},
    {1801107, u"Sorry, but your bid must be higher than the current bid. Please correct your bid and try again."},
    {1801109, u"We're sorry, but your bid could not be placed. Please try again later."},
    {1801110, u"Sorry, but your bid must be at least the minimum bid. Please correct your bid and try again."},
    {1801203, u"Sorry, but this bid can no longer be retracted."},
    {1801600, u"Sorry, but this auction is open to Zamta members only."},
    {1800014, u"Item's Starting price must be at least 1 Zamtabuck!"},
    {1800015, u"Item's Starting price must not exceed 1,000,000 Zamtabucks!"},
    {1800016, u"Item's Reserve price must not be lower than its Starting price!"},
    {1800017, u"Item's Buy-it-now price must not be lower than its Starting price!"},
    {1800018, u"Item's Bid increment must be at least 1 Zamtabuck!"},
    {1800019, u"Item's Price must be at least 1 Zamtabuck!"},
    {1800020, u"Item's Price must not exceed 1,000,000 Zamtabucks!"},
    {1800021, u"Item's Duration should be 1, 2, 3, 4, 5, 6, or 7 days!"},
    {1800022, u"Item's Extra description must not exceed 200 characters!"},
    {1800035, u"Item's Alternate title must not exceed 30 characters!"},
    {1800027, u"Item's Category is not valid!"},
    {1800028, u"Item's Start time must not be in the past!"},
    {1802200, u"Sorry, but you must provide a valid quantity from 1 to 9999. Please correct the quantity and try "
              u"again."},
    {1802201, u"Sorry, but there are not enough of this item left. Please correct the quantity and try again."},
    {1802202, u"Sorry, but you do not have enough Zamtabucks for this quantity. Please correct the quantity and try "
              u"again."},
    {1800033, u"Sorry, but the quantity must be at least 1. Please correct the quantity and try again."},
    {1800034, u"Sorry, but the quantity may not be more than 10,000. Please correct the quantity and try again."},
    {1801303, u"Sorry, but this sale can no longer be cancelled."},
    {1801400, u"Sorry, but your item could not be listed. Please try again later."},
    {1801401, u"Sorry, but you have listed as many items as you may at one time."},
    {1801402, u"Sorry, but you cannot list an item that you do not own."},
    {1801403, u"Sorry, but you cannot list an item that is lent to you."},
    {1801404, u"Sorry, but you cannot list an item that you have lent to another avatar."},
    {1801405, u"Sorry, but you cannot list an item that is part of a trade."},
    {1801407, u"Sorry, but you do not have enough Zamtabucks to pay the listing fee."},
    {1801408, u"Sorry, but this listing has already ended."},
    {1801304, u"Your sale has been cancelled. <a href=\"/items/view?ItemId=%llu\">View the item</a>"},
    {1800029, u"Item's End time must be after its Start time!"},
    {1801410, u"Sorry, but this listing cannot be changed because it already has bids."},
    {1801500, u"Sorry, but bidding on this item is closed."},
    {1801501, u"Sorry, but you already hold the highest bid on this item!"},
    {1801502, u"Sorry, but you are not allowed to bid on your own items!"},
    {1801700, u"Sorry, but you have no bid on this item to retract."},
    {1801701, u"Sorry, but bids cannot be retracted in the last hour of an auction."},
    {1801702, u"We're sorry, but your bid could not be retracted. Please try again later."},
    {1801703, u"Your bid has been retracted."},
    {1801900, u"Sorry, but only the seller may cancel bids on this item."},
    {1801901, u"Sorry, but there is no such bid to cancel."},
    {1801902, u"Sorry, but bids cannot be cancelled after the auction has ended."},
    {1801903, u"Sorry, but you must give a reason for cancelling this bid."},
    {1801904, u"Sorry, but the reason for cancelling a bid must not exceed 200 characters."},
    {1801905, u"We're sorry, but the bid could not be cancelled. Please try again later."},
    {1801906, u"The bid has been cancelled."},
    {1801800, u"Sorry, but only the seller may cancel this sale."},
    {1801801, u"Sorry, but this sale has already ended."},
    {1801802, u"We're sorry, but your sale could not be cancelled. Please try again later."},
    {1801803, u"Your sale has been cancelled."},
    {1802000, u"Sorry, but this auction is open to members only. Become a Zamta member to bid on it!"},
    {1802300, u"Sorry, but this item cannot be tried on."},
    {1802301, u"Sorry, but you are already trying an item on. Please wait until your trial is over."},
    {1802302, u"Sorry, but you cannot try this item on right now. Please try again later."},
    {1802303, u"Your trial of this item has ended."},
    {1802600, u"You item has been placed in your Gear Tray or ChangeMe menu. You may try it for 2 minutes."},
    {1802601, u"Sorry, but you have tried this item recently. Please buy it to wear it again."},
    {1802602, u"Sorry, but you cannot try an item on while you are away from Zamta."},
    {1805011, u"Item %llu not found."},
    {1805067, u"Sorry, but this item cannot be given away."},
    {1805068, u"Sorry, but this avatar cannot receive items right now."},
    {1805069, u"Sorry, but you cannot give an item to yourself."},
    {1805070, u"We're sorry, but the item could not be given. Please try again later."},
    {4200001, u"Sorry, but this product is not available."},
    {4200002, u"Sorry, but this product could not be found."},
    {0, nullptr},
};

const LocaleResources::KeyEntry kNoKeys[] = {{u"", nullptr}};
const LocaleResources::NumberEntry kNoNumbers[] = {{0, nullptr}};

void CopyId(WChar* out, const WChar* id)
{
    int n = 0;
    for (; id && id[n] && n < LocaleIdMaxLength; ++n)
        out[n] = id[n];
    out[n] = 0;
}

bool SameText(const WChar* a, const WChar* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

}  // namespace

const LocaleResources::KeyEntry* LocaleEnglishKeyTable()
{
    return kEnglishKeys;
}

const LocaleResources::NumberEntry* LocaleEnglishNumberTable()
{
    return kEnglishNumbers;
}

LocaleResources::LocaleResources(const WChar* localeId)
{
    CopyId(localeId_, localeId);
    const bool english = SameText(localeId_, u"en");
    keys_ = english ? kEnglishKeys : kNoKeys;
    numbers_ = english ? kEnglishNumbers : kNoNumbers;
}

LocaleResources::~LocaleResources() = default;

const WChar* LocaleResources::localeId()
{
    return localeId_;
}

const WChar* LocaleResources::getResource(int number)
{
    for (const NumberEntry* e = numbers_; e->number != 0; ++e)
        if (e->number == number)
            return e->text;
    ZLOG(sLog, 2, u"tag=e50ec15a LocaleResources::getResource No resource %d (0x%x) found!\n", number, number);
    return nullptr;
}

const WChar* LocaleResources::getResource(const WChar* key)
{
    if (key) {
        for (const KeyEntry* e = keys_; e->key[0] != 0; ++e)
            if (SameText(e->key, key))
                return e->text;
    }
    ZLOG(sLog, 2, u"tag=2ad2234e LocaleResources::getResource No resource '%s' found!\n",
         key ? key : u"(NULL Pointer)");
    return nullptr;
}

void LocaleResources::deleteMe()
{
    delete this;
}

PoLocaleManager::PoLocaleManager()
{
    CopyId(localeId_, u"en");
}

PoLocaleManager::~PoLocaleManager() = default;

bool PoLocaleManager::setLocaleId(const WChar* localeId)
{
    CopyId(localeId_, localeId);
    return true;
}

const WChar* PoLocaleManager::localeId()
{
    return localeId_;
}

LocaleResources* PoLocaleManager::newLocaleResources(const WChar* localeId)
{
    return ZAMTA_NEW_TAG("LocaleResources(localeId)", DefaultNew, false) LocaleResources(localeId);
}

void PoLocaleManager::deleteMe()
{
    delete this;
}

PoLocaleManager* DefaultLocaleManager()
{
    // Made once, thread-safely, on first call; never destroyed.
    static PoLocaleManager* const manager = ZAMTA_NEW_TAG("LocaleManager()", DefaultNew, true) PoLocaleManager;
    return manager;
}
