/*
 * Keeps a table of message templates, registers each of them once with the data-driven sprintf
 * code, and fills a chosen one in with names. The enum value is the index into both the template
 * table and the handle array, so finding a text is a bounds check and an array read. Formatting
 * looks the handle up, passes the arguments that the text declares, and writes into a fixed
 * buffer. A value outside the table and a failed format both give an empty string.
 */
#include "Activity/ActivobTexts.h"

#include "DataDriven/DataDrivenSprintf.h"

namespace {

constexpr int kCount = static_cast<int>(ActivobText::Count);
constexpr size_t kTextUnits = 256;
// The names before each =%s must match the ones ActivobFormatText passes to setArg.
const WChar* const kZone = u"zoneName=%s";
const WChar* const kAvatarAndZone = u"avName=%s&zoneName=%s";

struct TextRow
{
    const WChar* text;
    const WChar* arguments;
};
// Rows stand in the order of ActivobText, so an enumerator and its row must move together. A row
// left out at the end would still compile and hold null pointers.
const TextRow kTexts[kCount] = {
    {u"System Message: Sorry, there are too many people in here.", u""},
    {u"System Message: Welcome to $zoneName! Open Chat History from the Communicate menu to see nearby chat.   To "
     u"chat with everyone inside this FunZone, type in the window above.",
     kZone},
    {u"FunZone System Message: You are no longer a newbie, but this is a newbie-only FunZone, so you are not allowed "
     u"in.",
     kZone},
    {u"System Message: Welcome to $zoneName!", kZone},
    {u"System Message: $avName has entered zone $zoneName", kAvatarAndZone},
    {u"System Message: $avName was rejected from zone $zoneName", kAvatarAndZone},
    {u"System Message: You are not allowed in because you are not the operator of this zone.", kZone},
    {u"System Message: You are not allowed in because you do not have the operator's permission.", kZone},
    {u"System Message: You are not allowed in because no one is allowed in at this time.", kZone},
    {u"System Message: You are not allowed in because the zone is full.", kZone},
    {u"System Message: You are not allowed in for an unknown reason.", kZone},
};

struct Handles
{
    _dataDrivenSprintfHandle* handles[kCount];
};

const Handles& Registered()
{
    // A function-local static registers on the first call, so a static initializer elsewhere that
    // asks for a text early still gets a handle.
    static const Handles registered = [] {
        Handles h{};
        for (int i = 0; i < kCount; ++i)
            h.handles[i] = RegisterDataDrivenSprintfHandle(kTexts[i].text, kTexts[i].arguments);
        return h;
    }();
    return registered;
}
// Registered when the program starts.
[[maybe_unused]] const Handles& sRegisteredAtStart = Registered();

}  // namespace

_dataDrivenSprintfHandle* ActivobTextHandle(ActivobText text)
{
    const int i = static_cast<int>(text);
    // Count itself (11) is out of range, as the last row is 10.
    return i >= 0 && i < kCount ? Registered().handles[i] : nullptr;
}

std::u16string ActivobFormatText(ActivobText text, const std::u16string& zoneName, const WChar* avatarName)
{
    _dataDrivenSprintfHandle* handle = ActivobTextHandle(text);
    if (handle == nullptr)
        return {};
    DataDrivenFormatter f(handle);
    // TooManyPeople is the one row that declares no arguments.
    if (text != ActivobText::TooManyPeople)
        f.setArg(u"zoneName", zoneName.c_str());
    if (text == ActivobText::OwnerEntered || text == ActivobText::OwnerRejected)
        f.setArg(u"avName", avatarName != nullptr ? avatarName : u"");
    WChar out[kTextUnits];
    // On a negative result the buffer is not read, as it starts out uninitialized.
    if (f.format(out, kTextUnits) < 0)
        return {};
    return out;
}
