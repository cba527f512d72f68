#include "Datatype/Datatype.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "Datatype/PoxWordDictionary.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualClock.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Narrow(const WChar* s)
{
    std::string out;
    for (; s != nullptr && *s; ++s) out += static_cast<char>(*s);
    return out;
}

// The keys a value collected, joined by spaces ("" when none).
std::string Keys(const Datatype& d)
{
    std::string out;
    for (u32 i = 0; i < d.numErrors(); ++i) out.append(i ? " " : "").append(Narrow(d.errorMessages()[i]));
    return out;
}

// "Now" is 2026-06-15 12:00 UTC for every test (noon keeps the local date in any usual zone).
class DatatypeTest : public ::testing::Test
{
protected:
    void SetUp() override { DatatypeSetTimeClock(&clock); }
    void TearDown() override { DatatypeSetTimeClock(nullptr); }
    VirtualClock clock{static_cast<double>(TUtcSeconds(2026, 5, 15, 12, 0, 0))};
};

TEST_F(DatatypeTest, ANewValueHoldsNoErrorAndKeepsAtMostSixKeys)
{
    PhoneNumberType phone;
    EXPECT_EQ(phone.numErrors(), 0u);
    EXPECT_EQ(Narrow(phone.errorMessages()[0]), "NoError");
    EXPECT_EQ(phone.runMode(), RunModeNull);
    for (int i = 0; i < 7; ++i) phone.addErrorMessage(std::u16string(u"K").append(1, u'0' + i).c_str());
    EXPECT_EQ(Keys(phone), "K0 K1 K2 K3 K4 K5");
    // A copy's keys are its own: checking the original again leaves them.
    PhoneNumberType copy = phone;
    phone.setPhoneNumber(u"5551234");
    phone.setRunMode(RunModeOperating);
    EXPECT_TRUE(phone.isValid());
    EXPECT_EQ(Keys(phone), "");
    EXPECT_EQ(Keys(copy), "K0 K1 K2 K3 K4 K5");
    const char* key = reinterpret_cast<const char*>(copy.errorMessages()[0]);
    EXPECT_TRUE(key >= reinterpret_cast<const char*>(&copy) && key < reinterpret_cast<const char*>(&copy + 1));
}

TEST_F(DatatypeTest, ValidValuesAreInvalidUntilOperating)
{
    AddressType a;
    a.setStreet1(u"1 Main St");
    a.setCity(u"Springfield");
    a.setState(u"IL");
    a.setCountry(1);
    a.setPostalCode(u"62701");
    PhoneNumberType phone;
    phone.setPhoneNumber(u"(217)555-0100");
    a.setPhoneNumber(&phone);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(Keys(a), "");
    a.setRunMode(RunModeOperating);
    EXPECT_TRUE(a.isValid()) << Keys(a);
    EXPECT_EQ(Narrow(a.phone()->phoneNumber()), "(217)555-0100");

    DateType d;
    d.setDate(2, 29, 2004);
    EXPECT_FALSE(d.isValid());
    d.setRunMode(RunModeOperating);
    EXPECT_TRUE(d.isValid());
}

TEST_F(DatatypeTest, AddressKeys)
{
    AddressType a;
    a.setRunMode(RunModeOperating);
    a.setCountry(39);  // ignored
    a.setPostalCode(u"1234567890");
    PhoneNumberType phone;
    phone.setPhoneNumber(u"55 5");
    a.setPhoneNumber(&phone);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(Keys(a), "DT_Addr_StreetMin DT_Addr_CityMin DT_Addr_StateMin DT_Addr_InvCountry DT_Addr_PostalMax "
                       "DT_Phone_PhoneMin");
    a.setPostalCode(u"123");
    a.setStreet1(nullptr);  // null is ignored
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(Keys(a), "DT_Addr_StreetMin DT_Addr_CityMin DT_Addr_StateMin DT_Addr_InvCountry DT_Addr_PostalMin "
                       "DT_Phone_PhoneMin");
}

TEST_F(DatatypeTest, PhoneNumbers)
{
    const struct
    {
        const char16_t* number;
        bool valid;
        const char* keys;
    } cases[] = {
        {u"(555)123-4567", true, ""},
        {u"(555) 123-4567", false, "DT_Phone_PhoneSpc DT_Phone_InvPhone"},
        {u"555.123.4567", true, ""},
        {u"555123", false, "DT_Phone_PhoneMin"},
        {u"555-123-456x", false, "DT_Phone_InvPhone"},
        {u"555)123(4567", false, "DT_Phone_InvPhone"},
        {u"((555)1234567", false, "DT_Phone_InvPhone"},
        {u"(555)123)4567", false, "DT_Phone_InvPhone"},
        {u"+15551234567", false, "DT_Phone_InvPhone"},
    };
    for (const auto& c : cases) {
        PhoneNumberType p;
        p.setRunMode(RunModeOperating);
        p.setPhoneNumber(c.number);
        EXPECT_EQ(p.isValid(), c.valid) << Narrow(c.number);
        EXPECT_EQ(Keys(p), c.keys) << Narrow(c.number);
    }
}

TEST_F(DatatypeTest, NamesAndAvatarNames)
{
    const struct
    {
        const char16_t* name;
        const char* keys;
    } avatars[] = {
        {u"Al", "DT_AvNam_AvNameMin"},
        {u"Bob", ""},
        {u"Bob Smith", "DT_AvNam_AvNameSpc"},
        {u"Bob-Smith", "DT_AvNam_AvNameChar"},
        {u"Bob_Smith_2", ""},
        {u"ABCDEFGHIJKLMNOPQ", "DT_AvNam_AvNameMax"},
        {u"A b-", "DT_AvNam_AvNameSpc"},
    };
    for (const auto& c : avatars) {
        AvatarNameType n;
        n.setRunMode(RunModeOperating);
        n.setAvatarName(c.name);
        EXPECT_EQ(n.isValid(), std::strlen(c.keys) == 0) << Narrow(c.name);
        EXPECT_EQ(Keys(n), c.keys) << Narrow(c.name);
    }
    GenericUserFacingDnsNameType g;
    g.setRunMode(RunModeOperating);
    g.setGenericUserFacingDnsName(u"");
    EXPECT_FALSE(g.isValid());
    EXPECT_EQ(Keys(g), "DT_GdNam_GdNameMin");
    g.setMinMaxLength(1, 4);
    g.setMaxLengthErrorMessage(u"Mine_TooLong");
    g.setGenericUserFacingDnsName(u"abcde");
    EXPECT_FALSE(g.isValid());
    EXPECT_EQ(Keys(g), "Mine_TooLong");
    // A name longer than its array is cut.
    g.setGenericUserFacingDnsName(std::u16string(100, u'x').c_str());
    EXPECT_EQ(Narrow(g.genericUserFacingDnsName()).size(), 63u);
}

TEST_F(DatatypeTest, VulgarNamesAndTextUseTheDictionary)
{
    PoxWordDictionary* d = DefaultCurseWordDictionary();
    d->setRunMode(RunModeOperating);  // no file system: nothing is read
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(u"darn\n");
    PoTbufChain* chain = out.getTbufChain();
    d->addWordsFromChain(chain);
    TbufChainDelete(chain, TBUF_HERE);

    AvatarNameType n;
    n.setRunMode(RunModeOperating);
    n.setAvatarName(u"XxDarnxX");
    EXPECT_FALSE(n.isValid());
    EXPECT_EQ(Keys(n), "DT_AvNam_AvNameVulg");
    n.setIgnoreVulgar(true);
    EXPECT_TRUE(n.isValid());

    DatatypeGenericStringChecker strict(false, false, 10);
    DatatypeGenericStringChecker lenient(true, true, 0);
    const struct
    {
        DatatypeGenericStringChecker* checker;
        const char16_t* text;
        bool result;
        DatatypeGenericStringCheckerFailureReason reason;
    } cases[] = {
        {&strict, u"", false, DatatypeGenericStringCheckerFailureReasonBlank},
        {&lenient, u"", true, DatatypeGenericStringCheckerFailureReasonBlank},  // passes, reason recorded
        {&lenient, nullptr, true, DatatypeGenericStringCheckerFailureReasonBlank},
        {&strict, u" hello", false, DatatypeGenericStringCheckerFailureReasonBlank},
        {&strict, u"oh darn", false, DatatypeGenericStringCheckerFailureReasonVulgar},
        {&strict, u"hello there you", false, DatatypeGenericStringCheckerFailureReasonTooLong},
        {&strict, u"hello", true, DatatypeGenericStringCheckerFailureReasonTooLong},  // left as it was
        {&lenient, u" oh darn, a long text", true, DatatypeGenericStringCheckerFailureReasonBlank},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.checker->checkString(c.text), c.result) << Narrow(c.text);
        EXPECT_EQ(c.checker->reasonPreviousCheckFailed(), c.reason) << Narrow(c.text);
    }
    d->setRunMode(RunModeFrozen);
}

TEST_F(DatatypeTest, DatesFollowTheGregorianLeapRule)
{
    const struct
    {
        u32 month, day, year;
        const char* keys;
    } cases[] = {
        {2, 29, 2004, ""},
        {2, 29, 2000, ""},
        {2, 29, 1900, "DT_Date_InvDay"},
        {2, 29, 2100, "DT_Date_InvDay"},
        {2, 29, 2003, "DT_Date_InvDay"},
        {2, 30, 2004, "DT_Date_InvDay"},
        {4, 31, 2004, "DT_Date_InvDay"},
        {12, 31, 1900, ""},
        {0, 1, 2000, "DT_Date_InvMonth"},
        {13, 0, 1899, "DT_Date_InvMonth DT_Date_InvDay DT_Date_InvYear"},
    };
    for (const auto& c : cases) {
        DateType d;
        d.setRunMode(RunModeOperating);
        d.setDate(c.month, c.day, c.year);
        EXPECT_EQ(d.isValid(), std::strlen(c.keys) == 0) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(Keys(d), c.keys) << c.month << "/" << c.day << "/" << c.year;
    }
}

TEST_F(DatatypeTest, DateTextsAndTheCalendarStructure)
{
    DateType d;
    d.setDateTimeFromTString(u"2004-02-29 13:14:15");
    EXPECT_EQ(d.month(), 2u);
    EXPECT_EQ(d.day(), 29u);
    EXPECT_EQ(d.year(), 2004u);
    EXPECT_EQ(d.hour(), 13u);
    EXPECT_EQ(d.minute(), 14u);
    EXPECT_EQ(d.second(), 15u);
    EXPECT_EQ(d.dateStruct()->tm_mon, 1);
    EXPECT_EQ(d.dateStruct()->tm_year, 104);
    WChar* pretty = d.prettyDate();
    EXPECT_EQ(Narrow(pretty), "02/29/04");
    zamta_free(pretty);
    d.setDateTimeFromTString(u"2004-02");
    EXPECT_EQ(d.month() + d.day() + d.year() + d.hour() + d.minute() + d.second(), 0u);
}

TEST_F(DatatypeTest, BirthDatesAgainstTheInjectedClock)
{
    const struct
    {
        u32 month, day, year;
        const char* keys;
    } cases[] = {
        {6, 15, 1990, ""},
        {6, 15, 2026, ""},  // today at 00:00
        {6, 16, 2026, "DT_Date_InvBirthDate"},
        {1, 1, 2027, "DT_Date_InvBirthDate"},
        {1, 1, 1876, ""},
        {12, 31, 1875, "DT_Date_InvBirthDate"},
        {1, 1, 3000, "DT_Date_InvYear DT_Date_InvBirthDate"},
        {2, 29, 2001, "DT_Date_InvDay"},
    };
    for (const auto& c : cases) {
        BirthDateType b;
        b.setRunMode(RunModeOperating);
        b.setDate(c.month, c.day, c.year);
        EXPECT_EQ(b.isValid(), std::strlen(c.keys) == 0) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(Keys(b), c.keys) << c.month << "/" << c.day << "/" << c.year;
    }
}

TEST_F(DatatypeTest, CreditCards)
{
    const struct
    {
        u32 brand;
        const char16_t* number;
        u32 month, day, year;
        const char* keys;
    } cases[] = {
        {1, u"4111111111111111", 7, 1, 2026, ""},
        {3, u"371449635398431", 6, 16, 2026, ""},
        {3, u"3714496353984310", 1, 1, 2027, "DT_CC_InvLen"},
        {2, u"5555-5555-5555-4", 1, 1, 2027, "DT_CC_InvLen"},
        {1, u"4111111111111111", 6, 15, 2026, "DT_CC_ExpPast"},  // today
        {1, u"4111111111111111", 5, 30, 2026, "DT_CC_ExpPast"},
        {1, u"4111111111111111", 12, 31, 2025, "DT_CC_ExpPast"},
        {1, u"4111111111111111", 13, 1, 2027, "DT_Date_InvMonth"},
        {0, u"", 1, 1, 2027, "DT_CC_InvBrand"},
    };
    for (const auto& c : cases) {
        CreditCardType card;
        card.setRunMode(RunModeOperating);
        card.setCreditCardBrand(c.brand);
        card.setCreditCardNumber(c.number);
        DateType expiry;
        expiry.setDate(c.month, c.day, c.year);
        card.setCreditCardExpDate(&expiry);
        EXPECT_EQ(card.isValid(), std::strlen(c.keys) == 0) << Narrow(c.number);
        EXPECT_EQ(Keys(card), c.keys) << Narrow(c.number);
    }
    CreditCardType card;
    card.setCreditCardBrand(4);
    card.setCreditCardBrand(5);  // ignored
    EXPECT_EQ(card.creditCardBrand(), 4u);
    EXPECT_EQ(CreditCardBrandLength(3), 15u);
    EXPECT_EQ(CreditCardBrandLength(0), 0u);
}

TEST_F(DatatypeTest, EmailAddresses)
{
    const struct
    {
        const char16_t* address;
        const char* keys;
    } cases[] = {
        {u"bob@example.com", ""},
        {u"bob.smith+x@mail.example.org", ""},
        {u"bob@example.museum", "DT_Email_InvEmail"},
        {u"bob@example.c0m", "DT_Email_InvEmail"},
        {u"bob@example", "DT_Email_InvEmail"},
        {u"bob@@example.com", "DT_Email_InvEmail"},
        {u"bob@.example.com", "DT_Email_InvEmail"},
        {u".bob@example.com", "DT_Email_InvEmail"},
        {u"bob smith@example.com", "DT_Email_InvEmail"},
        {u"example.com", "DT_Email_InvEmail"},
        {u"a@b.", "DT_Email_EmailMin DT_Email_InvEmail"},
        {u"a@b.c", ""},
        {u"bob@ex_ample.com", ""},
        {u"bob@example.co_m", "DT_Email_InvEmail"},
    };
    for (const auto& c : cases) {
        EmailAddressType e;
        e.setRunMode(RunModeOperating);
        e.setEmailAddress(c.address);
        EXPECT_EQ(e.isValid(), std::strlen(c.keys) == 0) << Narrow(c.address);
        EXPECT_EQ(Keys(e), c.keys) << Narrow(c.address);
    }
    EmailAddressType e;
    e.setEmailAddress(u"bob@example.com");
    EXPECT_EQ(Narrow(e.domain()), "example.com");
    e.setEmailAddress(u"bob");
    EXPECT_EQ(Narrow(e.domain()), "");
}

TEST_F(DatatypeTest, Passwords)
{
    const struct
    {
        const char16_t* password;
        const char* keys;
    } cases[] = {
        {u"secret1", ""}, {u"short", "DT_Pass_PasswdMin"}, {u"has space", "DT_Pass_PasswdSpc"}, {u"a b", "DT_Pass_PasswdMin DT_Pass_PasswdSpc"},
    };
    for (const auto& c : cases) {
        PasswordType p;
        p.setRunMode(RunModeOperating);
        p.setPassword(c.password);
        EXPECT_EQ(p.isValid(), std::strlen(c.keys) == 0) << Narrow(c.password);
        EXPECT_EQ(Keys(p), c.keys) << Narrow(c.password);
    }
}

TEST_F(DatatypeTest, SecretsAreWipedWhenOverwrittenAndDestroyed)
{
    alignas(PasswordType) unsigned char storage[sizeof(PasswordType)] = {};
    auto* p = new (storage) PasswordType;
    p->setPassword(u"longsecretvalue");
    p->setPassword(u"abc");
    const std::u16string after(p->password(), 16);
    EXPECT_EQ(after, std::u16string(u"abc") + std::u16string(13, u'\0')) << "the old tail is wiped";
    p->~PasswordType();
    // The object's other bytes (its vtable pointer) may hold any value: look for the texts themselves.
    // In UTF-16 or narrowed.
    auto holds = [](const unsigned char* bytes, size_t size, std::u16string_view text) {
        const std::string narrow(text.begin(), text.end());
        const size_t wide = text.size() * sizeof(char16_t);
        for (size_t i = 0; i < size; ++i)
            if ((i + wide <= size && std::memcmp(bytes + i, text.data(), wide) == 0) ||
                (i + narrow.size() <= size && std::memcmp(bytes + i, narrow.data(), narrow.size()) == 0))
                return true;
        return false;
    };
    EXPECT_FALSE(holds(storage, sizeof storage, u"abc"));
    EXPECT_FALSE(holds(storage, sizeof storage, u"value"));

    alignas(CreditCardType) unsigned char cardStorage[sizeof(CreditCardType)] = {};
    auto* card = new (cardStorage) CreditCardType;
    card->setCreditCardNumber(u"4111111111111111");
    card->~CreditCardType();
    EXPECT_FALSE(holds(cardStorage, sizeof cardStorage, u"1111"));
}

TEST_F(DatatypeTest, XmlFormsRoundTrip)
{
    AddressType a;
    a.setStreet1(u"1 Main St");
    a.setStreet2(u"Apt <2>");
    a.setCity(u"Springfield");
    a.setState(u"IL");
    a.setCountry(38);
    a.setPostalCode(u"62701");
    PhoneNumberType phone;
    phone.setPhoneNumber(u"555-0100");
    a.setPhoneNumber(&phone);
    PoXmlElement* e = a.emitXml();
    e->setTag(u"address");
    PoPrintableTbufChain printed(__FILE__, __LINE__);
    e->printToTbufChain(&printed, true, true, false);
    char text[1024];
    printed.extractUtf8(text, sizeof text);
    EXPECT_STREQ(text, "<address><street1>1 Main St</street1><street2>Apt &lt;2&gt;</street2><city>Springfield</city>"
                       "<state>IL</state><country>38</country><postal>62701</postal>"
                       "<phone><phonenumber>555-0100</phonenumber></phone></address>");
    AddressType back;
    back.setXml(e);
    e->deleteMe();
    EXPECT_EQ(Narrow(back.street2()), "Apt <2>");
    EXPECT_EQ(back.country(), 38u);
    EXPECT_EQ(Narrow(back.phone()->phoneNumber()), "555-0100");

    CreditCardType card;
    card.setCreditCardBrand(2);
    card.setCreditCardNumber(u"5555555555554444");
    DateType expiry;
    expiry.setDate(7, 1, 2027);
    card.setCreditCardExpDate(&expiry);
    PoXmlElement* c = card.emitXml();
    c->setTag(u"card");
    PoPrintableTbufChain cardText(__FILE__, __LINE__);
    c->printToTbufChain(&cardText, true, true, false);
    cardText.extractUtf8(text, sizeof text);
    EXPECT_STREQ(text, "<card><ccnumber>5555555555554444</ccnumber><ccbrand>2</ccbrand><ccexpdate><date><month>7</month>"
                       "<day>1</day><year>2027</year><hour>0</hour><minute>0</minute><second>0</second></date>"
                       "</ccexpdate></card>");
    // Out-of-range numbers are ignored; absent elements leave the fields.
    NewXmlElement(c, u"ccbrand", u"%d", 9);
    CreditCardType cardBack;
    cardBack.setCreditCardBrand(1);
    cardBack.setXml(c);
    c->deleteMe();
    EXPECT_EQ(cardBack.creditCardBrand(), 2u);
    EXPECT_EQ(cardBack.creditCardExpDate()->year(), 2027u);

    AvatarNameType n;
    n.setAvatarName(u"Bob");
    PoXmlElement* ne = n.emitXml();
    EXPECT_EQ(Narrow(ne->searchTreeForStringValue(u"avatarname", -1)), "Bob");
    ne->deleteMe();
}

TEST_F(DatatypeTest, QueryFormsRoundTrip)
{
    PoxHttpQuery q;
    DateType d;
    d.setDateTime(2, 29, 2004, 1, 2, 3);
    d.appendToHttpQuery(&q);
    EmailAddressType e;
    e.setEmailAddress(u"bob@example.com");
    e.appendToHttpQuery(&q);
    EXPECT_EQ(Narrow(q.queryString()), "month=2&day=29&year=2004&hour=1&minute=2&second=3&emailaddress=bob%40example.com");

    PoxHttpQuery in;
    in.setQueryString(u"street1=1+Main&city=X&country=40&postal=12345&phonenumber=555-0100&ccbrand=3&ccnumber=371449635398431"
                      u"&month=7&day=1&year=2027&password=secret1&avatarname=Bob");
    AddressType a;
    a.setCountry(5);
    a.setHttpQuery(&in);
    EXPECT_EQ(Narrow(a.street1()), "1 Main");
    EXPECT_EQ(a.country(), 5u) << "40 is out of range";
    EXPECT_EQ(Narrow(a.phone()->phoneNumber()), "555-0100");
    CreditCardType card;
    card.setHttpQuery(&in);
    EXPECT_EQ(card.creditCardBrand(), 3u);
    EXPECT_EQ(card.creditCardExpDate()->month(), 7u);
    PasswordType p;
    p.setHttpQuery(&in);
    EXPECT_EQ(Narrow(p.password()), "secret1");
    AvatarNameType n;
    n.setHttpQuery(&in);
    EXPECT_EQ(Narrow(n.avatarName()), "Bob");
}

}  // namespace
