#include "Locale/LocaleManager.h"

#include "TestLogCapture.h"

#include "LogApi/Log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string Text(const WChar* t)
{
    return t ? std::u16string(t) : u"<null>";
}

TEST(LocaleManager, InputCheckerTextsVerbatim)
{
    LocaleResources* r = DefaultLocaleManager()->newLocaleResources(u"en");
    struct Case
    {
        const WChar* key;
        const WChar* text;
    };
    const Case cases[] = {
        {u"DT_Addr_StreetMin", u"Address error: Please enter a Street name."},
        {u"DT_Addr_PostalMax", u"Address error: Invalid Postal code."},
        {u"DT_AvNam_AvNameMax", u"Avatar name error: Avatar names must be less than 32 characters long."},
        {u"DT_AvNam_AvNameChar", u"Avatar name error: Avatar names may only contain letters, numbers and '_'s."},
        {u"DT_CC_ExpPast", u"Credit Card error: Credit card has expired!"},
        {u"DT_Date_InvBirthDate", u"Date error: Invalid birth date."},
        {u"DT_Email_EmailMin", u"Email address error: Email addresses must be at least 5 characters long."},
        {u"DT_Pass_PasswdMin", u"Password error: Passwords must be at least 6 characters long."},
        {u"DT_Phone_InvPhone", u"Phone Number error: Invalid phone number."},
        {u"OZLogin/SuccessfulLoginMessageFormatString", u"Login as %s successful"},
        {u"OZLogin/PwdLockoutErrorMessage",
         u"Sorry, too many bad password attempts have been made recently on your account.  Please try again in 15 "
         u"minutes."},
        {u"OZLogin/AccountExpiredErrorMessage",
         u"Your account is currently expired.  Please contact Member Services for assistance."},
        {u"WAF-Add-NoTemp", u"WebAvatarFactory error: Avatar template id is 0!"},
        {u"OZNewYou/NoAvatarsForUser", u"Users in ZIroRez should have at least one avatar already."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(r->getResource(c.key)), c.text);
    r->deleteMe();
}

TEST(LocaleManager, NumberTextsVerbatim)
{
    LocaleResources* r = DefaultLocaleManager()->newLocaleResources(u"en");
    struct Case
    {
        int number;
        const WChar* text;
    };
    const Case cases[] = {
        {800023, u"We're sorry, but you are not allowed to try this item. This may be because you Avatar cannot wear "
                 u"this item."},
        {1800002, u"Item %llu not found."},
        {1800021, u"Item's Duration should be 1, 2, 3, 4, 5, 6, or 7 days!"},
        {1800022, u"Item's Extra description must not exceed 200 characters!"},
        {1800035, u"Item's Alternate title must not exceed 30 characters!"},
        {1800033, u"Sorry, but the quantity must be at least 1. Please correct the quantity and try again."},
        {1800034, u"Sorry, but the quantity may not be more than 10,000. Please correct the quantity and try again."},
        {1802200, u"Sorry, but you must provide a valid quantity from 1 to 9999. Please correct the quantity and try "
                  u"again."},
        {1801502, u"Sorry, but you are not allowed to bid on your own items!"},
        {1802600, u"You item has been placed in your Gear Tray or ChangeMe menu. You may try it for 2 minutes."},
        {1805011, u"Item %llu not found."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(r->getResource(c.number)), c.text) << c.number;
    EXPECT_NE(std::u16string(r->getResource(1800004)).find(u"%s"), std::u16string::npos);
    EXPECT_NE(std::u16string(r->getResource(1801304)).find(u"/items/view?ItemId=%llu"), std::u16string::npos);
    EXPECT_NE(r->getResource(1801109), nullptr);
    r->deleteMe();
}

TEST(LocaleManager, TablesHoldTheirEntriesInOrder)
{
    const WChar* keys[] = {
        u"DT_Addr_StreetMin", u"DT_Addr_CityMin", u"DT_Addr_StateMin", u"DT_Addr_InvCountry", u"DT_Addr_PostalMin",
        u"DT_Addr_PostalMax", u"DT_AvNam_AvNameVulg", u"DT_AvNam_AvNameMin", u"DT_AvNam_AvNameMax",
        u"DT_AvNam_AvNameSpc", u"DT_AvNam_AvNameChar", u"DT_CC_InvLen", u"DT_CC_ExpPast", u"DT_CC_InvBrand",
        u"DT_Date_InvMonth", u"DT_Date_InvDay", u"DT_Date_InvYear", u"DT_Date_InvBirthDate", u"DT_Email_EmailMin",
        u"DT_Email_EmailMax", u"DT_Email_InvEmail", u"DT_Pass_PasswdMin", u"DT_Pass_PasswdMax", u"DT_Pass_PasswdSpc",
        u"DT_Phone_PhoneMin", u"DT_Phone_PhoneMax", u"DT_Phone_PhoneSpc", u"DT_Phone_InvPhone",
        u"OZLogin/LogoutSuccessMessage", u"OZLogin/MustSupplyLoginAndPasswordMessage",
        u"OZLogin/EmptyAvatarNameMessage", u"OZLogin/AvatarRecordRetrievalErrorMessage",
        u"OZLogin/ErrorRetrievingUserForAvatarMessage", u"OZLogin/AvatarNameOrPasswordIncorrectMessage",
        u"OZLogin/SuccessfulLoginMessageFormatString", u"OZLogin/ServerErrorMessage",
        u"OZLogin/PwdLockoutErrorMessage", u"OZLogin/BannedErrorMessage", u"OZLogin/LoginsDisabledErrorMessage",
        u"OZLogin/AccountExpiredErrorMessage", u"OZLogin/AccountClosedErrorMessage", u"WAF-Add-NULL",
        u"WAF-Add-NoTemp", u"WAF-Update-NULL", u"WAF-Update-NoAvMan", u"WUF_NoAvForUser", u"OZNewYou/NotLoggedIn",
        u"OZNewYou/NoAvatarReturnedByAvMan", u"OZNewYou/InvalidSource", u"OZNewYou/NegativeAvatarsForUser",
        u"OZNewYou/NoAvatarsForUser", u"OZNewYou/UserAlreadyHasAnAvatar", u"OZNewYou/NoSource",
        u"OZNewYou/NoUserId"};
    ASSERT_EQ(ZAMTA_ARRAY_COUNT(keys), 54u);
    const LocaleResources::KeyEntry* k = LocaleEnglishKeyTable();
    for (size_t i = 0; i < ZAMTA_ARRAY_COUNT(keys); ++i, ++k) {
        ASSERT_NE(k->key[0], 0) << i;
        EXPECT_EQ(std::u16string(k->key), keys[i]) << i;
        ASSERT_NE(k->text, nullptr);
        EXPECT_GT(std::u16string(k->text).size(), 10u);
    }
    EXPECT_EQ(k->key[0], 0);

    std::vector<int> numbers = {800023};
    auto range = [&](int from, int to) {
        for (int n = from; n <= to; ++n)
            numbers.push_back(n);
    };
    range(1800001, 1800013);
    for (int n : {1801106, 1801107, 1801109, 1801110, 1801203, 1801600})
        numbers.push_back(n);
    range(1800014, 1800022);
    for (int n : {1800035, 1800027, 1800028, 1802200, 1802201, 1802202, 1800033, 1800034, 1801303})
        numbers.push_back(n);
    range(1801400, 1801405);
    for (int n : {1801407, 1801408, 1801304, 1800029, 1801410, 1801500, 1801501, 1801502})
        numbers.push_back(n);
    range(1801700, 1801703);
    range(1801900, 1801906);
    range(1801800, 1801803);
    numbers.push_back(1802000);
    range(1802300, 1802303);
    for (int n : {1802600, 1802601, 1802602, 1805011})
        numbers.push_back(n);
    range(1805067, 1805070);
    numbers.push_back(4200001);
    numbers.push_back(4200002);
    ASSERT_EQ(numbers.size(), 82u);
    const LocaleResources::NumberEntry* e = LocaleEnglishNumberTable();
    std::set<std::u16string> texts;
    for (size_t i = 0; i < numbers.size(); ++i, ++e) {
        ASSERT_EQ(e->number, numbers[i]) << i;
        ASSERT_NE(e->text, nullptr);
        texts.insert(e->text);
    }
    EXPECT_EQ(e->number, 0);
    // Every text but the two "Item %llu not found." is its own.
    EXPECT_EQ(texts.size(), 81u);
}

TEST(LocaleManager, KeysMatchExactly)
{
    LocaleResources* r = DefaultLocaleManager()->newLocaleResources(u"en");
    TestLogCapture log;
    EXPECT_EQ(r->getResource(u"dt_pass_passwdmin"), nullptr);
    EXPECT_EQ(r->getResource(u"DT_Pass_PasswdMin "), nullptr);
    EXPECT_EQ(r->getResource(u"DT_Pass"), nullptr);
    EXPECT_EQ(r->getResource(u""), nullptr);
    EXPECT_EQ(log.lines.size(), 4u);
    r->deleteMe();
}

TEST(LocaleManager, OtherLocalesHaveNoTextsAndMissesAreLogged)
{
    LocaleResources* fr = DefaultLocaleManager()->newLocaleResources(u"fr");
    EXPECT_EQ(std::u16string(fr->localeId()), u"fr");
    TestLogCapture log;
    EXPECT_EQ(fr->getResource(u"DT_Pass_PasswdMin"), nullptr);
    EXPECT_EQ(fr->getResource(800023), nullptr);
    EXPECT_EQ(fr->getResource(static_cast<const WChar*>(nullptr)), nullptr);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].facility, u"Locale");
    EXPECT_EQ(log.lines[0].priority, 2);
    EXPECT_EQ(log.lines[0].message, u"tag=2ad2234e LocaleResources::getResource No resource 'DT_Pass_PasswdMin' found!\n");
    EXPECT_EQ(log.lines[1].message, u"tag=e50ec15a LocaleResources::getResource No resource 800023 (0xc3517) found!\n");
    EXPECT_EQ(log.lines[2].message, u"tag=2ad2234e LocaleResources::getResource No resource '(NULL Pointer)' found!\n");
    fr->deleteMe();
}

TEST(LocaleManager, NumberZeroEndsTheTable)
{
    LocaleResources* r = DefaultLocaleManager()->newLocaleResources(u"en");
    TestLogCapture log;
    EXPECT_EQ(r->getResource(0), nullptr);
    EXPECT_EQ(r->getResource(-1), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].message, u"tag=e50ec15a LocaleResources::getResource No resource 0 (0x0) found!\n");
    EXPECT_EQ(log.lines[0].priority, 2);
    r->deleteMe();
}

TEST(LocaleManager, LocaleIdsAreCutTo19Characters)
{
    PoLocaleManager* m = DefaultLocaleManager();
    EXPECT_EQ(std::u16string(m->localeId()), u"en");
    EXPECT_TRUE(m->setLocaleId(u"abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(std::u16string(m->localeId()), u"abcdefghijklmnopqrs");
    LocaleResources* r = m->newLocaleResources(u"en-and-a-very-long-locale-name");
    EXPECT_EQ(std::u16string(r->localeId()), u"en-and-a-very-long-");
    EXPECT_EQ(r->getResource(800023), nullptr);  // not "en"
    // Existing resources keep their locale.
    LocaleResources* en = m->newLocaleResources(u"en");
    m->setLocaleId(u"de");
    EXPECT_EQ(std::u16string(en->localeId()), u"en");
    EXPECT_NE(en->getResource(800023), nullptr);
    m->setLocaleId(u"en");
    r->deleteMe();
    en->deleteMe();
}

TEST(LocaleManager, ConcurrentFirstCallsGetOneManager)
{
    EXPECT_EXIT(
        {
            std::vector<std::thread> threads;
            PoLocaleManager* seen[8] = {};
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&seen, i] { seen[i] = DefaultLocaleManager(); });
            for (auto& t : threads)
                t.join();
            for (PoLocaleManager* m : seen)
                if (!m || m != seen[0])
                    std::exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
