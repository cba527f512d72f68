// Helpers of the commerce records: set-once fields, numbers and dates read from XML texts, and
// dates written into XML elements.
#pragma once

#include "PobMessage/Pob.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Pob flags that forbid renting an item out.
constexpr u64 PobFlagsForbidRent = PobFlagsNoAuction | PobFlagsNoTryIt | PobFlagsVovReserved2 | PobFlagsVovReserved3 |
                                   PobFlagsNoRentIt | PobFlagsIsRented;

// A field that takes its first value only.
template <typename T>
struct CommerceOnce
{
    T value{};
    bool set = false;
    // AlreadyInUse, keeping the first value, once set.
    Result put(T v)
    {
        if (set)
            return AlreadyInUse;
        value = v;
        set = true;
        return Ok;
    }
};

// The value of the text's leading decimal digits (0 for none or a null text).
inline u64 CommerceLeadingNumber(const WChar* text)
{
    u64 v = 0;
    for (; text != nullptr && *text >= u'0' && *text <= u'9'; ++text)
        v = v * 10 + static_cast<u64>(*text - u'0');
    return v;
}

// Seconds of the kernel's date text; 0 for a null or unreadable text.
inline double CommerceDateSeconds(const WChar* text)
{
    double seconds = 0;
    if (text == nullptr || TStringToSeconds(text, &seconds) != Ok)
        return 0;
    return seconds;
}

// Appends a child holding the date text, "%Y-%m-%d %H:%M:%S" or, for scripts,
// "%a %d %b %Y %H:%M:%S GMT".
inline void CommerceAddTime(PoXmlElement* parent, const WChar* tag, double seconds, bool scriptTimes)
{
    WChar buffer[64];
    const Result r = scriptTimes ? TSecondsToJavaScriptString(seconds, buffer, 64) : TSecondsToString(seconds, buffer, 64);
    if (r != Ok)
        buffer[0] = 0;
    AddWcharSubElement_(__FILE__, __LINE__, parent, tag, buffer);
}
