// Notices and answers that reach the kit: participants entering and leaving its activity zone, and
// the listing of the saved-layout directory.
#include "GameKit/GameKitFramework1.h"

#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"

#include <algorithm>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr size_t kLayoutNameCapacity = 998;
constexpr u32 kLayoutSlots = 50;
constexpr u32 kEnteredZoneYouCanDecorateMessage = 7;
constexpr u32 kDecorateHelpTopic = 220;

enum class LayoutFileName { Layout, Skipped, NoSlotNumber };

// A saved layout's file name: "<dir>/NN_<name>.<ext>". Skipped when the name has no extension or no
// directory part, or when too little follows the separator to hold a slot number and a name.
LayoutFileName ParseLayoutFileName(const WChar* entryName, int* slot, std::u16string* name)
{
    std::u16string text(entryName);
    if (text.size() > kLayoutNameCapacity)
        text.resize(kLayoutNameCapacity);
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos)
        return LayoutFileName::Skipped;
    text.resize(dot);
    size_t sep = text.rfind(u'/');
    if (sep == std::u16string::npos)
        sep = text.rfind(u'\\');
    if (sep == std::u16string::npos || text.size() - sep < 5)
        return LayoutFileName::Skipped;
    const WChar tens = text[sep + 1];
    const WChar ones = text[sep + 2];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return LayoutFileName::NoSlotNumber;
    *slot = (tens - u'0') * 10 + (ones - u'0');
    *name = text.substr(sep + 4);
    return LayoutFileName::Layout;
}

}  // namespace

void GameKitFramework1::participantEntered(u64 doid)
{
    FidObjectScope inKit(this);
    if (diraType_ != GameKitSob)
        return;
    if (logic_) {
        ZLOG(sLog, 4, u"%llu calling logic->notifyParticipantEnteredZone( doid: %llu )\n", GameKitUll(doid_),
             GameKitUll(doid));
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->notifyParticipantEnteredZone(doid, 0); });
        if (PixGameKitController* controller = controller_)
            FidGuardedCall(controller, [&] { controller->onPlayerEntered(doid); });
    }
    if (doid == 0)
        return;
    avatarName(doid);
    if (playerCanManipulate(doid))
        sendMessageWithHelp(doid, GameKitMessage(kEnteredZoneYouCanDecorateMessage), kDecorateHelpTopic);
}

void GameKitFramework1::participantExited(u64 doid)
{
    FidObjectScope inKit(this);
    if (diraType_ != GameKitSob)
        return;
    if (logic_) {
        if (PixGameKitController* controller = controller_)
            FidGuardedCall(controller, [&] { controller->onPlayerLeft(doid); });
        ZLOG(sLog, 4, u"%llu calling logic->notifyParticipantExitedZone( doid: %llu )\n", GameKitUll(doid_),
             GameKitUll(doid));
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->notifyParticipantExitedZone(doid); });
    }
    if (doid != 0 && doid == records_.placement.placerDoid)
        cancelPlacement();
}

void GameKitFramework1::onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count)
{
    if (count == 0 || !entries)
        return;
    for (u32 i = 0; i < count; ++i) {
        const TfsDirectoryEntry& entry = entries[i];
        if (entry.hasStat && entry.stat.isDir)
            continue;
        WChar name[TfsNameMaxLength + 1];
        std::copy(entry.name, entry.name + TfsNameMaxLength, name);
        name[TfsNameMaxLength] = 0;
        int slot = 0;
        std::u16string layout;
        const LayoutFileName kind = ParseLayoutFileName(name, &slot, &layout);
        if (kind == LayoutFileName::NoSlotNumber)
            ZLOG(sLog, 4, u"%llu Layout file without a slot number: %s\n", GameKitUll(doid_), name);
        if (kind != LayoutFileName::Layout)
            continue;
        ZLOG(sLog, 5, u"Found layout for slot %d, name %s", slot, layout.c_str());
        if (slot >= 1 && slot <= static_cast<int>(kLayoutSlots))
            layoutNames_[slot - 1] = layout;
    }
}

void GameKitFramework1::onTfsDirListError(PixTfsDirListRequest*, const WChar* details)
{
    ZLOG(sLog, 4, u"%llu No Layout Directory found: %s\n", GameKitUll(doid_), details ? details : u"");
}

const std::u16string& GameKitFramework1::layoutName(u32 slot) const
{
    static const std::u16string kNone;
    return slot >= 1 && slot <= kLayoutSlots ? layoutNames_[slot - 1] : kNone;
}
