// Received chat in the balloons: words of any text from two avatars, newlines with any balloon id,
// backspaces, style changes and steps on a virtual clock. Splitting gives words narrower than a
// balloon (or of at most two units), and the balloons stay within their ring and the sheet.
#include "Acc/AccChatBalloons1.h"
#include "Acc/test/AccBalloonTables.h"
#include "Font/FontFunctions.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "ZamtaCore/RunMode.h"

#include <cstdlib>
#include <string>

namespace {

constexpr u64 Pilot = 42;
constexpr u64 Other = 7;

// Text from the input: printable bytes stay, a few bytes stand for a line feed, a multi-unit
// character and a wide glyph.
std::u16string TextFrom(const u8* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        const u8 b = data[i];
        if (b == 0)
            text.push_back(u'\n');
        else if (b == 1)
            text += u"\U0001F600";
        else if (b == 2)
            text.push_back(u'\u6f22');
        else
            text.push_back(static_cast<char16_t>(b));
    }
    return text;
}

void CheckSplit(const std::u16string& text)
{
    for (const AccChatWord& w : AccSplitBalloonWords(text)) {
        if (w.width >= AccBalloonWidth && w.text.size() > 2)
            std::abort();
        if (w.text.size() > static_cast<size_t>(AccBalloonMaxWordUnits) + 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static const bool pinned = [] {
        FontSetConfigFile(ZAMTA_FONTS_CONF);
        return true;
    }();
    (void)pinned;
    PoVirtTimeClock clock;
    TableTracker tracker;
    TextUser user;
    PoxAccChatBalloons1* balloons = NewAccChatBalloons1();
    PixAccChatBalloonsDriver* d = balloons->driver();
    d->setBalloonUser(&user);
    d->setAvatarTracker(&tracker);
    d->setMaxAvatars(4);
    d->setEventTimeClock(&clock);
    d->setRunMode(RunModeOperating);
    balloons->setPilotDoid(Pilot);
    tracker.add(Pilot, true);
    tracker.add(Other);

    size_t at = 0;
    while (at + 2 <= size) {
        const u8 op = data[at];
        const u64 doid = (op & 0x80) != 0 ? Pilot : Other;
        const u8 arg = data[at + 1];
        at += 2;
        switch (op % 6) {
        case 0:
        case 1: {
            const size_t n = std::min<size_t>(arg, size - at);
            const std::u16string text = TextFrom(data + at, n);
            at += n;
            CheckSplit(text);
            d->receiveText(doid, text.c_str(), static_cast<AccMessageTrigger>(arg % 3));
            break;
        }
        case 2:
            d->addNewline(doid, static_cast<int>(static_cast<s8>(arg)), (arg & 1) != 0);
            break;
        case 3:
            d->addBackSpace(doid);
            break;
        case 4: {
            AccChatDisplayAttribute a{};
            a.flags = AccChatDisplayFlagFontAttributes;
            a.fontAttributes = arg & 0x1F;
            d->applyDisplayAttribute(doid, a);
            break;
        }
        default:
            clock.sleep(arg * 0.25);
            d->step();
            break;
        }
        for (u64 who : {Pilot, Other}) {
            const AccBalloonAvatarInfo* av = balloons->avatar(who);
            if (av == nullptr || av->currentBalloon < 0 || av->currentBalloon >= AccBalloonsPerAvatar)
                std::abort();
            for (const AccChatBalloon& b : av->balloons)
                if (b.cell < 0 || b.cell >= 40)
                    std::abort();
        }
    }
    d->setRunMode(RunModeFrozen);
    d->deleteMe();
    return 0;
}
