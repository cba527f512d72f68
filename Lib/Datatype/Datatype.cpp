/*
 * Validates user-entered values such as phone numbers, addresses, names, dates, cards, email
 * addresses and passwords, and moves them between member fields, XML elements and HTTP queries.
 * Setters copy what they are given, mostly without judging it; isValid then clears the error list,
 * runs the checks and records a message key for each failure it finds. Composite types hold other
 * types as members, pass the run mode, XML and query calls down to them, and merge the member's
 * errors into their own list. The checks that need today's date read a process-wide clock that can
 * be replaced, with the platform's clock as the fallback.
 */
#include "Datatype/Datatype.h"

#include "Datatype/PoxWordDictionary.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Os/OsClock.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"

#include <atomic>
#include <cstring>

namespace {

// Null means the platform's default clock, resolved at each read in Now. The release store and
// acquire load let another thread that sees the pointer also see the clock object as it was set up
// before.
std::atomic<PiTimeClock*> gClock{nullptr};

// Copies the text, cut to the array's capacity less one; null leaves the array as it was.
template <size_t N>
void Store(WChar (&out)[N], const WChar* text)
{
    if (text == nullptr) return;
    size_t n = 0;
    // The test on n + 1 keeps one element for the terminator: with N = 4, "abcdef" is stored as
    // "abc".
    while (n + 1 < N && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Wipes the whole array before copying, so the tail of a longer old secret does not survive behind
// a shorter new one. The text must not point into the array itself, as it would be erased before
// it is read. Null returns before the wipe and keeps the old secret.
template <size_t N>
void StoreSecret(WChar (&out)[N], const WChar* text)
{
    if (text == nullptr) return;
    SecretWipe(out, sizeof out);
    Store(out, text);
}

bool HasSpace(const WChar* text)
{
    for (; *text != 0; ++text)
        if (*text == u' ') return true;
    return false;
}

// Matches the ASCII digits alone, so digits of other scripts fail the phone and card checks.
bool IsDigit(WChar c) { return c >= u'0' && c <= u'9'; }

// 2000 is a leap year and 1900 is not. Year 0 counts as one, since 0 % 400 is 0.
bool GregorianLeap(u32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The current local calendar time of the injected clock.
OsLocalTimeFields Now()
{
    PiTimeClock* clock = gClock.load(std::memory_order_acquire);
    if (clock == nullptr) clock = PlatformDefaultTimeClock();
    const double seconds = clock->time();
    // A zero or negative time is read as 0 rather than cast to a huge unsigned value. If the
    // conversion fails, the result is 1 January 1970; months count from 0 here, which is why
    // validDate adds 1 before comparing.
    OsLocalTimeFields now{};
    if (!OsLocalTime(seconds > 0 ? static_cast<u64>(seconds) : 0, &now)) now = OsLocalTimeFields{1970, 0, 1, 4, 0, 0, 0};
    return now;
}

// Readers and writers of the XML and query forms.
void ReadText(const PoXmlElement* element, const WChar* tag, auto&& store)
{
    // A missing tag never reaches the setter, so a partial form updates the fields it carries and
    // leaves the others as they were.
    if (const WChar* text = element->searchTreeForStringValue(tag, -1)) store(text);
}
// Leaves the output untouched and returns false when the tag is missing or the value does not fit
// 32 bits: 4294967296 is refused instead of wrapping to 0. Callers rely on this by presetting the
// output with the current value.
bool ReadNumber(const PoXmlElement* element, const WChar* tag, u32* out)
{
    u64 value = 0;
    if (!element->searchTreeForNumericValue(tag, &value, -1) || value > 0xFFFFFFFFu) return false;
    *out = static_cast<u32>(value);
    return true;
}
void ReadText(const PoxHttpQuery* query, const WChar* key, auto&& store)
{
    if (const WChar* text = query->value(key)) store(text);
}
bool ReadNumber(const PoxHttpQuery* query, const WChar* key, u32* out)
{
    u64 value = 0;
    if (!query->numericValue(key, &value) || value > 0xFFFFFFFFu) return false;
    *out = static_cast<u32>(value);
    return true;
}
// The text goes through "%s" so that a percent sign typed by a user is not taken as a format
// directive.
void EmitText(PoXmlElement* parent, const WChar* tag, const WChar* text) { NewXmlElement(parent, tag, u"%s", text); }
void EmitNumber(PoXmlElement* parent, const WChar* tag, u32 value) { NewXmlElement(parent, tag, u"%u", value); }
PoXmlElement* Untagged() { return NewXmlElement(); }

// Appends a nested value's element under the tag.
void EmitChild(PoXmlElement* parent, const WChar* tag, PoXmlElement* child)
{
    // emitXml returns a root without a tag, so the parent names it here for the role it plays,
    // such as "phone" or "ccexpdate".
    child->setTag(tag);
    parent->appendChild(child);
}

// Appends behind the errors already in the target. Once the target holds kMaxErrors,
// addErrorMessage drops the rest silently.
void CopyErrors(Datatype* to, const Datatype& from)
{
    for (u32 i = 0; i < from.numErrors(); ++i) to->addErrorMessage(from.errorMessages()[i]);
}

}  // namespace

// Gives the digit count a brand's number must have, and 0 for brand 0 or one out of range. With
// brand 0 an empty number therefore passes validNumber, and it is validBrand that rejects the
// card. CreditCardBrandLimit must not exceed the table's five entries.
u32 CreditCardBrandLength(u32 brand)
{
    static constexpr u32 kLengths[] = {0, 16, 16, 15, 16};
    return brand < CreditCardBrandLimit ? kLengths[brand] : 0;
}

// The clock is not copied or released here, so it must outlive its use by the date checks. Null
// brings back the platform default.
void DatatypeSetTimeClock(PiTimeClock* clock) { gClock.store(clock, std::memory_order_release); }

// --- Datatype ---

Datatype::Datatype()
{
    std::memset(slots_, 0, sizeof slots_);
    pointSlots();
    clearErrors();
}

// errors_ holds pointers into the object's own slots_. They are set anew rather than copied,
// because copied ones would point into the other object and dangle once it is gone.
Datatype::Datatype(const Datatype& other) : runMode_(other.runMode_), errorCount_(other.errorCount_)
{
    std::memcpy(slots_, other.slots_, sizeof slots_);
    pointSlots();
}

// The pointers in errors_ already lead to this object's slots_, so copying the text beneath them
// is enough.
Datatype& Datatype::operator=(const Datatype& other)
{
    runMode_ = other.runMode_;
    errorCount_ = other.errorCount_;
    std::memcpy(slots_, other.slots_, sizeof slots_);
    return *this;
}

void Datatype::pointSlots()
{
    for (u32 i = 0; i < kMaxErrors; ++i) errors_[i] = slots_[i];
}

// Slot 0 reads "NoError" while the count is 0, so a caller that looks at the first message without
// checking the count still finds a key. The first addErrorMessage overwrites it.
void Datatype::clearErrors()
{
    errorCount_ = 0;
    Store(slots_[0], u"NoError");
}

// Copies the key, so the caller's string need not live on. A null key, or one that comes when the
// list is full, is ignored; the earliest errors are the ones kept.
void Datatype::addErrorMessage(const WChar* key)
{
    if (errorCount_ >= kMaxErrors || key == nullptr) return;
    Store(slots_[errorCount_], key);
    ++errorCount_;
}

// --- PhoneNumberType ---

PhoneNumberType::PhoneNumberType() { number_[0] = 0; }

void PhoneNumberType::setPhoneNumber(const WChar* number) { Store(number_, number); }

bool PhoneNumberType::validLength()
{
    const size_t n = WcslenU(number_);
    if (n < 7) {
        addErrorMessage(u"DT_Phone_PhoneMin");
        return false;
    }
    if (n > 32) {
        addErrorMessage(u"DT_Phone_PhoneMax");
        return false;
    }
    return true;
}

// Accepts digits, '-', '.' and at most one '(' and one ')', the closing one after the opening one.
// A space is reported by its own key first and then also stops the loop, so "555 1234" gives both
// DT_Phone_PhoneSpc and DT_Phone_InvPhone. The loop ends at the first bad character, so
// DT_Phone_InvPhone is added once at most.
bool PhoneNumberType::validChars()
{
    bool ok = true;
    if (HasSpace(number_)) {
        addErrorMessage(u"DT_Phone_PhoneSpc");
        ok = false;
    }
    bool open = false;
    bool close = false;
    for (const WChar* p = number_; *p != 0; ++p) {
        if (IsDigit(*p) || *p == u'-' || *p == u'.') continue;
        if (*p == u'(' && !open) {
            open = true;
        } else if (*p == u')' && open && !close) {
            close = true;
        } else {
            addErrorMessage(u"DT_Phone_InvPhone");
            return false;
        }
    }
    return ok;
}

bool PhoneNumberType::isValid()
{
    clearErrors();
    // Both checks are run before the results are combined; joining the calls with && would skip
    // the second and lose its messages.
    const bool length = validLength();
    const bool chars = validChars();
    return verdict(length && chars);
}

void PhoneNumberType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    ReadText(element, u"phonenumber", [&](const WChar* t) { setPhoneNumber(t); });
}

PoXmlElement* PhoneNumberType::emitXml() const
{
    PoXmlElement* e = Untagged();
    EmitText(e, u"phonenumber", number_);
    return e;
}

void PhoneNumberType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    ReadText(query, u"phonenumber", [&](const WChar* t) { setPhoneNumber(t); });
}

void PhoneNumberType::appendToHttpQuery(PoxHttpQuery* query) const { query->setValue(u"phonenumber", number_, true); }

// --- AddressType ---

AddressType::AddressType()
{
    street1_[0] = street2_[0] = city_[0] = state_[0] = postal_[0] = 0;
}

void AddressType::setRunMode(RunMode mode)
{
    Datatype::setRunMode(mode);
    // The phone is a separate Datatype with its own run mode, so it has to be told too.
    phone_.setRunMode(mode);
}

void AddressType::setStreet1(const WChar* text) { Store(street1_, text); }
void AddressType::setStreet2(const WChar* text) { Store(street2_, text); }
void AddressType::setCity(const WChar* text) { Store(city_, text); }
void AddressType::setState(const WChar* text) { Store(state_, text); }
void AddressType::setPostalCode(const WChar* text) { Store(postal_, text); }

void AddressType::setCountry(CountryCode country)
{
    // An unknown country code leaves the former country in place.
    if (country < CountryCodeLimit) country_ = country;
}

// Copies through the XML form, so the number is taken over but not the other phone's errors or run
// mode. The temporary element is released here.
void AddressType::setPhoneNumber(const PhoneNumberType* phone)
{
    if (phone == nullptr) return;
    PoXmlElement* e = phone->emitXml();
    phone_.setXml(e);
    e->deleteMe();
}

bool AddressType::isValid()
{
    clearErrors();
    if (street1_[0] == 0) addErrorMessage(u"DT_Addr_StreetMin");
    if (city_[0] == 0) addErrorMessage(u"DT_Addr_CityMin");
    if (state_[0] == 0) addErrorMessage(u"DT_Addr_StateMin");
    // Code 0 passes the setter but is refused here, so a country has to be chosen.
    if (country_ == 0 || country_ >= CountryCodeLimit) addErrorMessage(u"DT_Addr_InvCountry");
    // Judges the postal code by its length alone, 5 to 9 characters: "1234" gives
    // DT_Addr_PostalMin.
    const size_t postal = WcslenU(postal_);
    if (postal < 5) addErrorMessage(u"DT_Addr_PostalMin");
    else if (postal > 9) addErrorMessage(u"DT_Addr_PostalMax");
    // Taken before the phone's errors are merged, so it covers the address fields alone. The
    // phone's isValid clears and fills the phone's own list, which is then appended to this one.
    bool passed = numErrors() == 0;
    if (!phone_.isValid()) {
        CopyErrors(this, phone_);
        passed = false;
    }
    return verdict(passed);
}

void AddressType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    ReadText(element, u"street1", [&](const WChar* t) { setStreet1(t); });
    ReadText(element, u"street2", [&](const WChar* t) { setStreet2(t); });
    ReadText(element, u"city", [&](const WChar* t) { setCity(t); });
    ReadText(element, u"state", [&](const WChar* t) { setState(t); });
    u32 country = 0;
    if (ReadNumber(element, u"country", &country)) setCountry(country);
    ReadText(element, u"postal", [&](const WChar* t) { setPostalCode(t); });
    // The phone gets the whole address element, and the tree search has to go down into the nested
    // "phone" element that emitXml writes.
    phone_.setXml(element);
}

PoXmlElement* AddressType::emitXml() const
{
    PoXmlElement* e = Untagged();
    EmitText(e, u"street1", street1_);
    EmitText(e, u"street2", street2_);
    EmitText(e, u"city", city_);
    EmitText(e, u"state", state_);
    EmitNumber(e, u"country", country_);
    EmitText(e, u"postal", postal_);
    EmitChild(e, u"phone", phone_.emitXml());
    return e;
}

void AddressType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    ReadText(query, u"street1", [&](const WChar* t) { setStreet1(t); });
    ReadText(query, u"street2", [&](const WChar* t) { setStreet2(t); });
    ReadText(query, u"city", [&](const WChar* t) { setCity(t); });
    ReadText(query, u"state", [&](const WChar* t) { setState(t); });
    u32 country = 0;
    if (ReadNumber(query, u"country", &country)) setCountry(country);
    ReadText(query, u"postal", [&](const WChar* t) { setPostalCode(t); });
    phone_.setHttpQuery(query);
}

// A query has no nesting, so the phone's key stands beside the address keys instead of under
// "phone" as in the XML.
void AddressType::appendToHttpQuery(PoxHttpQuery* query) const
{
    query->setValue(u"street1", street1_, true);
    query->setValue(u"street2", street2_, true);
    query->setValue(u"city", city_, true);
    query->setValue(u"state", state_, true);
    query->setNumericValue(u"country", country_, true);
    query->setValue(u"postal", postal_, true);
    phone_.appendToHttpQuery(query);
}

// --- GenericUserFacingDnsNameType ---

GenericUserFacingDnsNameType::GenericUserFacingDnsNameType()
    : vulgarKey_(u"DT_GdNam_GdNameVulg"), minKey_(u"DT_GdNam_GdNameMin"), maxKey_(u"DT_GdNam_GdNameMax"),
      spaceKey_(u"DT_GdNam_GdNameSpc"), badCharKey_(u"DT_GdNam_GdNameChar"), xmlKey_(u"gufdname")
{
    name_[0] = 0;
}

void GenericUserFacingDnsNameType::setGenericUserFacingDnsName(const WChar* name) { Store(name_, name); }

void GenericUserFacingDnsNameType::setMinMaxLength(u32 minimum, u32 maximum)
{
    minLength_ = minimum;
    maxLength_ = maximum;
}

bool GenericUserFacingDnsNameType::isValid()
{
    clearErrors();
    const size_t n = WcslenU(name_);
    if (n < minLength_) addErrorMessage(minKey_);
    else if (n > maxLength_) addErrorMessage(maxKey_);
    // A space is reported by its own key and the character scan is skipped, since the scan would
    // report the same space again as a bad character. Without a space, the scan adds one message
    // at the first character that is neither alphanumeric nor an underscore.
    if (HasSpace(name_)) {
        addErrorMessage(spaceKey_);
    } else {
        for (const WChar* p = name_; *p != 0; ++p)
            if (!iswalnumU(*p) && *p != u'_') {
                addErrorMessage(badCharKey_);
                break;
            }
    }
    if (!ignoreVulgar_ && isVulgar(name_)) addErrorMessage(vulgarKey_);
    return verdict(true);
}

// A null xmlKey_ turns off reading and writing in both forms; emitXml then still returns an
// element, but an empty one.
void GenericUserFacingDnsNameType::setXml(const PoXmlElement* element)
{
    if (element == nullptr || xmlKey_ == nullptr) return;
    ReadText(element, xmlKey_, [&](const WChar* t) { setGenericUserFacingDnsName(t); });
}

PoXmlElement* GenericUserFacingDnsNameType::emitXml() const
{
    PoXmlElement* e = Untagged();
    if (xmlKey_ != nullptr) EmitText(e, xmlKey_, name_);
    return e;
}

void GenericUserFacingDnsNameType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr || xmlKey_ == nullptr) return;
    ReadText(query, xmlKey_, [&](const WChar* t) { setGenericUserFacingDnsName(t); });
}

void GenericUserFacingDnsNameType::appendToHttpQuery(PoxHttpQuery* query) const
{
    if (xmlKey_ != nullptr) query->setValue(xmlKey_, name_, true);
}

// Reuses the base class's checks and changes their limits, message keys and tag. Both limits are
// inclusive, so a name of 3 characters passes the length check and one of 2 gives
// DT_AvNam_AvNameMin.
AvatarNameType::AvatarNameType()
{
    setMinMaxLength(3, 16);
    setVulgarErrorMessage(u"DT_AvNam_AvNameVulg");
    setMinLengthErrorMessage(u"DT_AvNam_AvNameMin");
    setMaxLengthErrorMessage(u"DT_AvNam_AvNameMax");
    setSpaceErrorMessage(u"DT_AvNam_AvNameSpc");
    setBadCharErrorMessage(u"DT_AvNam_AvNameChar");
    setXmlKey(u"avatarname");
}

// --- DateType ---

DateType::DateType()
{
    // Zeroes the members of tm_ that syncTm does not set, such as the weekday and the
    // daylight-saving flag.
    std::memset(&tm_, 0, sizeof tm_);
    syncTm();
}

// Keeps tm_ in step with the separate fields and must follow every change to them, because
// prettyDate and the birth date check read tm_. The struct counts months from 0 and years from
// 1900: 4 July 2003 becomes tm_mon 6, tm_mday 4, tm_year 103.
void DateType::syncTm()
{
    tm_.tm_mon = static_cast<int>(month_) - 1;
    tm_.tm_mday = static_cast<int>(day_);
    tm_.tm_year = static_cast<int>(year_) - 1900;
    tm_.tm_hour = static_cast<int>(hour_);
    tm_.tm_min = static_cast<int>(minute_);
    tm_.tm_sec = static_cast<int>(second_);
}

void DateType::setDate(const struct tm* time)
{
    if (time == nullptr) return;
    setDateTime(static_cast<u32>(time->tm_mon + 1), static_cast<u32>(time->tm_mday), static_cast<u32>(time->tm_year + 1900),
                static_cast<u32>(time->tm_hour), static_cast<u32>(time->tm_min), static_cast<u32>(time->tm_sec));
}

// Replaces the date and keeps the time of day.
void DateType::setDate(u32 month, u32 day, u32 year) { setDateTime(month, day, year, hour_, minute_, second_); }

// Stores the values without a range check, so that isValid can report a bad one.
void DateType::setDateTime(u32 month, u32 day, u32 year, u32 hour, u32 minute, u32 second)
{
    month_ = month;
    day_ = day;
    year_ = year;
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    syncTm();
}

void DateType::setDateTimeFromTString(const WChar* text)
{
    struct tm t;
    // Null or unreadable text sets every field to 0 instead of keeping the old date; month 0 and
    // day 0 then fail isValid.
    if (text == nullptr || TStringToTime(text, &t) != Ok) {
        setDateTime(0, 0, 0, 0, 0, 0);
        return;
    }
    setDate(&t);
}

// Returns a heap copy that the caller has to release.
WChar* DateType::prettyDate() const
{
    WChar text[32];
    // The second step brings a negative remainder back into 0 to 99, so two digits are printed:
    // 2003 gives 03, and -1 gives 99.
    const int year = ((tm_.tm_year + 1900) % 100 + 100) % 100;
    SnprintfU(text, 32, u"%02d/%02d/%02d", tm_.tm_mon + 1, tm_.tm_mday, year);
    return ZAMTA_WCSDUP(text);
}

// Shared by DateType and BirthDateType. It does not clear the errors, so the caller must do that
// first. Month and day are judged separately, and month 13 with day 32 gives both messages.
bool DateType::checkMonthAndDay()
{
    bool ok = true;
    if (month_ == 0 || month_ > 12) {
        addErrorMessage(u"DT_Date_InvMonth");
        ok = false;
    }
    const bool thirty = month_ == 4 || month_ == 6 || month_ == 9 || month_ == 11;
    // 29 February needs a leap year: it passes for 2000 and gives DT_Date_InvDay for 2001.
    if (day_ == 0 || day_ > 31 || (thirty && day_ > 30) || (month_ == 2 && (day_ > 29 || (day_ > 28 && !GregorianLeap(year_))))) {
        addErrorMessage(u"DT_Date_InvDay");
        ok = false;
    }
    return ok;
}

bool DateType::isValid()
{
    clearErrors();
    bool passed = checkMonthAndDay();
    if (year_ < 1900) {
        addErrorMessage(u"DT_Date_InvYear");
        passed = false;
    }
    return verdict(passed);
}

void DateType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    // Starts from the current values, so a missing or oversized number leaves its field alone. The
    // order of the tags must match the parameters of setDateTime.
    u32 v[6] = {month_, day_, year_, hour_, minute_, second_};
    const WChar* const tags[6] = {u"month", u"day", u"year", u"hour", u"minute", u"second"};
    for (int i = 0; i < 6; ++i) ReadNumber(element, tags[i], &v[i]);
    setDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The numbers sit in a "date" element inside the untagged root, which leaves the root free to be
// tagged by a parent such as the card's "ccexpdate".
PoXmlElement* DateType::emitXml() const
{
    PoXmlElement* e = Untagged();
    PoXmlElement* date = Untagged();
    EmitChild(e, u"date", date);
    EmitNumber(date, u"month", month_);
    EmitNumber(date, u"day", day_);
    EmitNumber(date, u"year", year_);
    EmitNumber(date, u"hour", hour_);
    EmitNumber(date, u"minute", minute_);
    EmitNumber(date, u"second", second_);
    return e;
}

void DateType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    u32 v[6] = {month_, day_, year_, hour_, minute_, second_};
    const WChar* const keys[6] = {u"month", u"day", u"year", u"hour", u"minute", u"second"};
    for (int i = 0; i < 6; ++i) ReadNumber(query, keys[i], &v[i]);
    setDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void DateType::appendToHttpQuery(PoxHttpQuery* query) const
{
    query->setNumericValue(u"month", month_, true);
    query->setNumericValue(u"day", day_, true);
    query->setNumericValue(u"year", year_, true);
    query->setNumericValue(u"hour", hour_, true);
    query->setNumericValue(u"minute", minute_, true);
    query->setNumericValue(u"second", second_, true);
}

// Has no lower limit at 1900, unlike DateType; the age limit below takes its place.
bool BirthDateType::isValid()
{
    clearErrors();
    bool passed = checkMonthAndDay();
    if (year() > 2999) {
        addErrorMessage(u"DT_Date_InvYear");
        passed = false;
    }
    const OsLocalTimeFields now = Now();
    const struct tm* t = dateStruct();
    // Both arrays run from year down to second in the units of struct tm, so the first field that
    // differs decides. At 10 March 2004, a birth on 11 March 2004 ties on year and month and is
    // later by the day. A date equal to now in all six fields is not later.
    const int nowFields[6] = {now.year - 1900, now.month, now.day, now.hour, now.minute, now.second};
    const int dateFields[6] = {t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec};
    bool later = false;
    for (int i = 0; i < 6; ++i)
        if (dateFields[i] != nowFields[i]) {
            later = dateFields[i] > nowFields[i];
            break;
        }
    // The year is compared again in 64 bits because a huge one turns negative in tm_year:
    // 4000000000 would look early in the loop above but is caught here. An age of exactly 150
    // years passes: in 2004, 1854 is accepted and 1853 is not.
    const s64 year = static_cast<s64>(this->year());
    if (year > now.year || later || now.year - year > 150) {
        addErrorMessage(u"DT_Date_InvBirthDate");
        passed = false;
    }
    return verdict(passed);
}

// --- CreditCardType ---

CreditCardType::CreditCardType() { number_[0] = 0; }

// Clears the number so that it does not stay behind in released memory.
CreditCardType::~CreditCardType() { SecretWipe(number_, sizeof number_); }

void CreditCardType::setRunMode(RunMode mode)
{
    Datatype::setRunMode(mode);
    expiry_.setRunMode(mode);
}

void CreditCardType::setCreditCardBrand(u32 brand)
{
    if (brand < CreditCardBrandLimit) brand_ = brand;
}

void CreditCardType::setCreditCardNumber(const WChar* number) { StoreSecret(number_, number); }

// Copies the date through a temporary XML element, released here; the run mode of expiry_ stays as
// it was.
void CreditCardType::setCreditCardExpDate(const DateType* date)
{
    if (date == nullptr) return;
    PoXmlElement* e = date->emitXml();
    expiry_.setXml(e);
    e->deleteMe();
}

// A wrong length and a character that is not a digit share one message, so spaces or hyphens
// between groups fail as well. The length depends on the brand: brand 3 needs 15 digits, and 16
// give DT_CC_InvLen. As this runs at validation, brand and number may be set in either order.
bool CreditCardType::validNumber()
{
    size_t n = 0;
    bool digits = true;
    for (; number_[n] != 0; ++n)
        if (!IsDigit(number_[n])) digits = false;
    if (!digits || n != CreditCardBrandLength(brand_)) {
        addErrorMessage(u"DT_CC_InvLen");
        return false;
    }
    return true;
}

// A malformed expiry reports its own errors and returns early, so it is not also called past.
bool CreditCardType::validDate()
{
    if (!expiry_.isValid()) {
        CopyErrors(this, expiry_);
        return false;
    }
    const OsLocalTimeFields now = Now();
    const s64 year = expiry_.year();
    const s64 month = expiry_.month();
    const s64 day = expiry_.day();
    const s64 nowMonth = now.month + 1;
    // The expiry must lie after today. On 10 March 2004, 11 March 2004 passes and 10 March 2004
    // gives DT_CC_ExpPast.
    if (year > now.year || (year == now.year && (month > nowMonth || (month == nowMonth && day > now.day))))
        return true;
    addErrorMessage(u"DT_CC_ExpPast");
    return false;
}

bool CreditCardType::validBrand()
{
    if (brand_ < 1 || brand_ > 4) {
        addErrorMessage(u"DT_CC_InvBrand");
        return false;
    }
    return true;
}

bool CreditCardType::isValid()
{
    clearErrors();
    // All three checks run before they are combined, so one call reports every part that failed.
    const bool number = validNumber();
    const bool date = validDate();
    const bool brand = validBrand();
    return verdict(number && date && brand);
}

void CreditCardType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    ReadText(element, u"ccnumber", [&](const WChar* t) { setCreditCardNumber(t); });
    u32 brand = 0;
    if (ReadNumber(element, u"ccbrand", &brand)) setCreditCardBrand(brand);
    // The search for the date is confined to "ccexpdate", so month or year tags elsewhere in the
    // form are not taken for the expiry.
    if (const PoXmlElement* date = element->searchTreeForXmlElement(u"ccexpdate", -1)) expiry_.setXml(date);
}

PoXmlElement* CreditCardType::emitXml() const
{
    PoXmlElement* e = Untagged();
    EmitText(e, u"ccnumber", number_);
    EmitNumber(e, u"ccbrand", brand_);
    EmitChild(e, u"ccexpdate", expiry_.emitXml());
    return e;
}

void CreditCardType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    ReadText(query, u"ccnumber", [&](const WChar* t) { setCreditCardNumber(t); });
    u32 brand = 0;
    if (ReadNumber(query, u"ccbrand", &brand)) setCreditCardBrand(brand);
    // The expiry uses the bare keys of DateType, such as "month" and "year", so another date read
    // from the same query would get the same values.
    expiry_.setHttpQuery(query);
}

void CreditCardType::appendToHttpQuery(PoxHttpQuery* query) const
{
    query->setValue(u"ccnumber", number_, true);
    query->setNumericValue(u"ccbrand", brand_, true);
    expiry_.appendToHttpQuery(query);
}

// --- EmailAddressType ---

EmailAddressType::EmailAddressType() { address_[0] = 0; }

void EmailAddressType::setEmailAddress(const WChar* address) { Store(address_, address); }

// Returns a pointer into address_, which the next setEmailAddress changes. Without an '@' it
// points at the terminator, so the result is an empty string and never null.
const WChar* EmailAddressType::domain() const
{
    const WChar* p = address_;
    while (*p != 0 && *p != u'@') ++p;
    return *p == u'@' ? p + 1 : p;
}

bool EmailAddressType::validLength()
{
    const size_t n = WcslenU(address_);
    if (n < 5) {
        addErrorMessage(u"DT_Email_EmailMin");
        return false;
    }
    if (n > 192) {
        addErrorMessage(u"DT_Email_EmailMax");
        return false;
    }
    return true;
}

namespace {

// Characters refused at the start of an address and right after the '@'. The brackets are also in
// EmailExtra, so they are accepted at other places.
bool EmailSpecial(WChar c)
{
    switch (c) {
    case u'(': case u')': case u'<': case u'>': case u'@': case u',': case u';': case u':':
    case u'\\': case u'"': case u'.': case u'[': case u']':
        return true;
    default:
        return false;
    }
}

bool EmailExtra(WChar c) { return c == u'+' || c == u'-' || c == u'[' || c == u']' || c == u'_'; }

bool EmailFormat(const WChar* text)
{
    if (text[0] == 0 || EmailSpecial(text[0])) return false;
    bool at = false;
    bool counting = false;
    u32 count = 0;
    for (const WChar* p = text; *p != 0; ++p) {
        const WChar c = *p;
        if (iswalnumU(c)) {
            if (at && counting) {
                // A digit or an extra character spoils the label until the next dot: "c0m" ends
                // with a count of 0, so the last label must be all letters.
                if (IsDigit(c)) {
                    count = 0;
                    counting = false;
                } else {
                    ++count;
                }
            }
        } else if (EmailExtra(c)) {
            if (at) {
                count = 0;
                counting = false;
            }
        } else if (c == u'@') {
            // Refuses a second '@' and a domain such as ".com". Reading p[1] stays within the
            // string, since after a final '@' it is the terminator; that case fails on the count
            // at the end.
            if (at || EmailSpecial(p[1])) return false;
            at = true;
        } else if (c == u'.') {
            if (at) {
                // Each dot in the domain starts the count afresh, so the last label alone decides,
                // and a trailing dot leaves 0 and fails.
                counting = true;
                count = 0;
            }
        } else {
            return false;
        }
    }
    // The last label must have 1 to 4 letters: "info" passes, "museum" does not.
    return at && count >= 1 && count <= 4;
}

}  // namespace

bool EmailAddressType::validFormat()
{
    if (!EmailFormat(address_)) {
        addErrorMessage(u"DT_Email_InvEmail");
        return false;
    }
    return true;
}

bool EmailAddressType::isValid()
{
    clearErrors();
    // Length and format are both checked, so a short malformed address gets both messages.
    const bool length = validLength();
    const bool format = validFormat();
    return verdict(length && format);
}

void EmailAddressType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    ReadText(element, u"emailaddress", [&](const WChar* t) { setEmailAddress(t); });
}

PoXmlElement* EmailAddressType::emitXml() const
{
    PoXmlElement* e = Untagged();
    EmitText(e, u"emailaddress", address_);
    return e;
}

void EmailAddressType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    ReadText(query, u"emailaddress", [&](const WChar* t) { setEmailAddress(t); });
}

void EmailAddressType::appendToHttpQuery(PoxHttpQuery* query) const { query->setValue(u"emailaddress", address_, true); }

// --- PasswordType ---

PasswordType::PasswordType() { std::memset(password_, 0, sizeof password_); }

PasswordType::~PasswordType() { SecretWipe(password_, sizeof password_); }

void PasswordType::setPassword(const WChar* password) { StoreSecret(password_, password); }

// Length and spaces are tested independently, so "a b" gives both DT_Pass_PasswdMin and
// DT_Pass_PasswdSpc. Lengths of 6 and 32 are within the limits.
bool PasswordType::isValid()
{
    clearErrors();
    const size_t n = WcslenU(password_);
    if (n < 6) addErrorMessage(u"DT_Pass_PasswdMin");
    else if (n > 32) addErrorMessage(u"DT_Pass_PasswdMax");
    if (HasSpace(password_)) addErrorMessage(u"DT_Pass_PasswdSpc");
    return verdict(true);
}

void PasswordType::setXml(const PoXmlElement* element)
{
    if (element == nullptr) return;
    ReadText(element, u"password", [&](const WChar* t) { setPassword(t); });
}

PoXmlElement* PasswordType::emitXml() const
{
    PoXmlElement* e = Untagged();
    EmitText(e, u"password", password_);
    return e;
}

void PasswordType::setHttpQuery(const PoxHttpQuery* query)
{
    if (query == nullptr) return;
    ReadText(query, u"password", [&](const WChar* t) { setPassword(t); });
}

void PasswordType::appendToHttpQuery(PoxHttpQuery* query) const { query->setValue(u"password", password_, true); }
