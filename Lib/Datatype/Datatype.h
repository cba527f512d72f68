// Typed values that users type into forms (addresses, phone numbers, names, dates, credit cards,
// e-mail addresses, passwords) with their validation rules.
//
// Each type is a plain class, copied whole, with fixed text arrays: a store copies the text and
// cuts it to the array's capacity less one. isValid() runs every test of the type, collecting the
// keys of the failed ones ("DT_Addr_CityMin", at most six), and answers true only when all passed
// and the run mode is Operating. Each type also reads itself from an XML element (the named
// elements anywhere below it) or a query, and writes itself back to either.
//
// PasswordType and CreditCardType hold secrets: their arrays are wiped when they are overwritten
// or destroyed, and no value of theirs is ever logged.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <ctime>

class PiTimeClock;
class PoXmlElement;
class PoxHttpQuery;

// Countries 1 to 38; 0 none.
using CountryCode = u32;
inline constexpr CountryCode CountryCodeLimit = 39;

enum CreditCardBrand : u32
{
    CreditCardBrandNone = 0,
    CreditCardBrandLimit = 5,
};
// Digits of a card number of the brand (0 for brands outside 1 to 4).
ZAMTA_NETCLIENT_API u32 CreditCardBrandLength(u32 brand);

// The clock whose time is "now" for birth and expiry dates (null: the platform clock).
ZAMTA_NETCLIENT_API void DatatypeSetTimeClock(PiTimeClock* clock);

class ZAMTA_NETCLIENT_API Datatype
{
public:
    static constexpr u32 kMaxErrors = 6;
    static constexpr u32 kErrorLength = 32;

    Datatype();
    Datatype(const Datatype& other);
    Datatype& operator=(const Datatype& other);
    ~Datatype() = default;

    void setRunMode(RunMode mode) { runMode_ = mode; }
    RunMode runMode() const { return runMode_; }
    // The keys of the failed tests (slot 0 reads "NoError" while there are none).
    const WChar* const* errorMessages() const { return errors_; }
    u32 numErrors() const { return errorCount_; }
    // Records the key while fewer than six are kept; later keys are dropped.
    void addErrorMessage(const WChar* key);

protected:
    // Forgets the keys of an earlier check.
    void clearErrors();
    // The collected verdict: no failed test and Operating.
    bool verdict(bool passed) const { return passed && errorCount_ == 0 && runMode_ == RunModeOperating; }

private:
    void pointSlots();

    RunMode runMode_ = RunModeNull;
    u32 errorCount_ = 0;
    WChar slots_[kMaxErrors][kErrorLength];
    const WChar* errors_[kMaxErrors];
};

class ZAMTA_NETCLIENT_API PhoneNumberType : public Datatype
{
public:
    PhoneNumberType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;

    void setPhoneNumber(const WChar* number);
    const WChar* phoneNumber() const { return number_; }
    bool validLength();
    bool validChars();

private:
    WChar number_[32];
};

class ZAMTA_NETCLIENT_API AddressType : public Datatype
{
public:
    AddressType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;
    void setRunMode(RunMode mode);

    void setStreet1(const WChar* text);
    void setStreet2(const WChar* text);
    void setCity(const WChar* text);
    void setState(const WChar* text);
    void setPostalCode(const WChar* text);
    void setCountry(CountryCode country);
    // Copied through its XML form.
    void setPhoneNumber(const PhoneNumberType* phone);
    const WChar* street1() const { return street1_; }
    const WChar* street2() const { return street2_; }
    const WChar* city() const { return city_; }
    const WChar* state() const { return state_; }
    CountryCode country() const { return country_; }
    const WChar* postalcode() const { return postal_; }
    const PhoneNumberType* phone() const { return &phone_; }

private:
    WChar street1_[32];
    WChar street2_[32];
    WChar city_[32];
    WChar state_[32];
    CountryCode country_ = 0;
    WChar postal_[32];
    PhoneNumberType phone_;
};

// A user-facing name (letters, digits and "_") with configurable limits, keys and vulgarity test.
class ZAMTA_NETCLIENT_API GenericUserFacingDnsNameType : public Datatype
{
public:
    GenericUserFacingDnsNameType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;

    void setGenericUserFacingDnsName(const WChar* name);
    const WChar* genericUserFacingDnsName() const { return name_; }
    void setIgnoreVulgar(bool ignore) { ignoreVulgar_ = ignore; }
    void setMinMaxLength(u32 minimum, u32 maximum);
    // The keys and the XML and query key are kept as pointers: they must outlive the object.
    void setVulgarErrorMessage(const WChar* key) { vulgarKey_ = key; }
    void setMinLengthErrorMessage(const WChar* key) { minKey_ = key; }
    void setMaxLengthErrorMessage(const WChar* key) { maxKey_ = key; }
    void setSpaceErrorMessage(const WChar* key) { spaceKey_ = key; }
    void setBadCharErrorMessage(const WChar* key) { badCharKey_ = key; }
    void setXmlKey(const WChar* key) { xmlKey_ = key; }

private:
    u32 minLength_ = 1;
    u32 maxLength_ = 63;
    const WChar* vulgarKey_;
    const WChar* minKey_;
    const WChar* maxKey_;
    const WChar* spaceKey_;
    const WChar* badCharKey_;
    const WChar* xmlKey_;
    bool ignoreVulgar_ = false;
    WChar name_[64];
};

class ZAMTA_NETCLIENT_API AvatarNameType : public GenericUserFacingDnsNameType
{
public:
    AvatarNameType();
    void setAvatarName(const WChar* name) { setGenericUserFacingDnsName(name); }
    const WChar* avatarName() const { return genericUserFacingDnsName(); }
};

class ZAMTA_NETCLIENT_API DateType : public Datatype
{
public:
    DateType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;

    void setDate(const struct tm* time);
    void setDate(u32 month, u32 day, u32 year);
    void setDateTime(u32 month, u32 day, u32 year, u32 hour, u32 minute, u32 second);
    // "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss"; any other text sets the six fields to 0.
    void setDateTimeFromTString(const WChar* text);
    // "mm/dd/yy" of the date, a new text the caller frees with zamta_free.
    WChar* prettyDate() const;
    const struct tm* dateStruct() const { return &tm_; }
    u32 month() const { return month_; }
    u32 day() const { return day_; }
    u32 year() const { return year_; }
    u32 hour() const { return hour_; }
    u32 minute() const { return minute_; }
    u32 second() const { return second_; }

protected:
    // The month and day tests (February 29 only in Gregorian leap years).
    bool checkMonthAndDay();

private:
    void syncTm();

    u32 month_ = 0;
    u32 day_ = 0;
    u32 year_ = 0;
    u32 hour_ = 0;
    u32 minute_ = 0;
    u32 second_ = 0;
    struct tm tm_;
};

class ZAMTA_NETCLIENT_API BirthDateType : public DateType
{
public:
    bool isValid();
};

class ZAMTA_NETCLIENT_API CreditCardType : public Datatype
{
public:
    CreditCardType();
    CreditCardType(const CreditCardType& other) = default;
    CreditCardType& operator=(const CreditCardType& other) = default;
    ~CreditCardType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;
    void setRunMode(RunMode mode);

    void setCreditCardBrand(u32 brand);
    void setCreditCardNumber(const WChar* number);
    // Copied through its XML form.
    void setCreditCardExpDate(const DateType* date);
    u32 creditCardBrand() const { return brand_; }
    const WChar* creditCardNumber() const { return number_; }
    const DateType* creditCardExpDate() const { return &expiry_; }
    bool validNumber();
    bool validDate();
    bool validBrand();

private:
    WChar number_[18];
    u32 brand_ = CreditCardBrandNone;
    DateType expiry_;
};

class ZAMTA_NETCLIENT_API EmailAddressType : public Datatype
{
public:
    EmailAddressType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;

    void setEmailAddress(const WChar* address);
    const WChar* emailAddress() const { return address_; }
    // The text after the first "@" (the end of the text without one).
    const WChar* domain() const;
    bool validLength();
    bool validFormat();

private:
    WChar address_[193];
};

class ZAMTA_NETCLIENT_API PasswordType : public Datatype
{
public:
    PasswordType();
    PasswordType(const PasswordType& other) = default;
    PasswordType& operator=(const PasswordType& other) = default;
    ~PasswordType();
    bool isValid();
    void setXml(const PoXmlElement* element);
    PoXmlElement* emitXml() const;
    void setHttpQuery(const PoxHttpQuery* query);
    void appendToHttpQuery(PoxHttpQuery* query) const;

    void setPassword(const WChar* password);
    const WChar* password() const { return password_; }

private:
    WChar password_[33];
};
