/*
 * Turns interaction messages into rolls and follow-up messages. A step passes its message to
 * interact, which does not change the shared dice state itself: it reads it through the helper and
 * posts a message for the change it wants. A roll runs from random words through DiceFaceValues to
 * slot numbers, which are posted packed and then announced as text once the names have been looked
 * up. The cooldown, counted in steps, spaces the rolls out.
 */
#include "Dice/DiceBrain.h"

#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Os/OsRandom.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Dice");

constexpr size_t kMessageUnits = 256;

// A null text adds nothing, so callers can pass optional names straight through.
void Append(std::u16string& out, const WChar* text) { out += text ? text : u""; }

void AppendNumber(std::u16string& out, u32 n)
{
    WChar buffer[16];
    SnprintfU(buffer, 16, u"%d", static_cast<int>(n));
    out += buffer;
}

} // namespace

bool DiceStrongRandomWords(u32 words[5]) { return OsRandomBytes(words, 5 * sizeof(u32)); }

// Scales word i to the slot count of die i and yields offsets from 0; roll adds firstSlot
// afterwards. Entries past numDice stay 0, so the packing and logging of all five have defined
// values to read.
void DiceFaceValues(const DiceConfig& c, const u32 words[5], u64 doid, u32 values[5])
{
    for (u32 i = 0; i < 5; ++i)
        values[i] = 0;
    for (u32 i = 0; i < c.numDice && i < DiceMaxDice; ++i) {
        s32 n = c.dice[i].numSlots;
        if (n > 64) {
            ZLOG(sLog, 3, u"DiceBrain(%llu)::roll(): 'numSlots' is too big (is %d, 64 is max)\n",
                 static_cast<unsigned long long>(doid), n);
            n = 64;
        }
        // Die i picks among the slots left over by the i dice before it: with 6 slots, the third
        // die draws from 4.
        if (c.unique)
            n -= static_cast<s32>(i);
        if (n < 1) {
            ZLOG(sLog, 3, u"DiceBrain(%llu)::roll(): 'unique' specified with too few actual possible results in aconf.\n",
                 static_cast<unsigned long long>(doid));
            n = 1;
        }
        // The upper half of the 64-bit product lies in 0 to n - 1: for n = 6, the word 0x80000000
        // gives 3.
        u32 value = static_cast<u32>((static_cast<u64>(words[i]) * static_cast<u64>(n)) >> 32) & 63;
        if (c.unique) {
            u32 earlier[DiceMaxDice];
            std::copy(values, values + i, earlier);
            // The draw counts free slots, so it moves up past each taken one, which works only in
            // ascending order. With 3 and 1 taken, a draw of 2 passes 1 to become 3, then passes 3
            // to become 4. Unsorted, it would stop on 3, a duplicate.
            std::sort(earlier, earlier + i);
            for (u32 k = 0; k < i; ++k)
                if (earlier[k] <= value)
                    ++value;
        }
        values[i] = value & 63;
    }
}

void DiceBrain::initialize(const DiceConfig& config)
{
    config_ = config;
    cooldown_ = 0;
}

void DiceBrain::step(const DiceMessage* m)
{
    if (m != nullptr) {
        if (m->code == DiceInteract)
            interact(m->interaction, m->doid);
        else if (m->code >= DiceMessageCodeCount)
            ZLOG(sLog, 3, u"Unknown message code in DiceBrain::step(): %d\n", static_cast<int>(m->code));
    }
    // Runs after the message is handled, so a roll that sets the cooldown to 150 leaves 149 at the
    // end of the same step.
    if (cooldown_ > 0)
        --cooldown_;
}

// Neither step nor interact consults this, so the permission check has to come before a message is
// handed to them.
bool DiceBrain::mayInteract(const DiceMessage& m, u64 user)
{
    if (user == helper_->doid() || user == helper_->ownerDoid() || helper_->isAdministrator(user))
        return true;
    return m.code == DiceInteract && (m.interaction == DiceRoll || m.interaction == DiceToggleHistory);
}

void DiceBrain::interact(u32 code, u64 user)
{
    const DiceState* s = helper_->state();
    DiceMessage post;
    switch (code) {
    case DiceStop:
    case DiceStart:
        if (!helper_->bodyActive())
            return;
        post.code = DiceSetActive;
        post.flag = code == DiceStart;
        helper_->postMessage(post);
        return;
    case DiceToggleHistory:
        post.code = DiceShowHistory;
        // Without a state the history counts as hidden, so the toggle asks for it to be shown.
        post.flag = !(s && s->showHistory);
        helper_->postMessage(post);
        return;
    case DiceClear:
        post.code = DiceClearHistory;
        helper_->postMessage(post);
        return;
    case DiceRoll:
        if (!helper_->bodyActive() || s == nullptr || !s->active)
            return;
        if (cooldown_ > 0) {
            WChar text[kMessageUnits];
            SnprintfU(text, kMessageUnits, u"You must wait a bit before using %s again.", helper_->objectName());
            if (PixSysMesgSender* sender = helper_->sysMesgSender())
                sender->sendSysMesg(user, 0, text);
            return;
        }
        // Seconds become steps at 30 per second: 5.0 gives 150. It is set before roll, so a roll
        // that ends early for want of an avatar or random words still uses up the wait.
        cooldown_ = static_cast<u32>(config_.rerollTime * 30.0);
        roll(user);
        return;
    default:
        ZLOG(sLog, 3, u"Unknown interaction code in DiceBrain::interact(): %d\n", static_cast<int>(code));
        return;
    }
}

void DiceBrain::roll(u64 user)
{
    const unsigned long long self = helper_->doid();
    if (!helper_->hasAvatar(user)) {
        ZLOG(sLog, 3, u"Dice(%llu): could not find Av doid %llu in the DoidDiraMap? Not rolling.\n", self,
             static_cast<unsigned long long>(user));
        return;
    }
    u32 words[5];
    if (!random_(words)) {
        ZLOG(sLog, 2, u"Dice(%llu): no random words for a roll\n", self);
        return;
    }
    u32 values[5];
    DiceFaceValues(config_, words, self, values);
    ZLOG(sLog, 4, u"Dice(%llu) rolls %d,%d,%d,%d,%d for user doid %llu\n", self, static_cast<int>(values[0]),
         static_cast<int>(values[1]), static_cast<int>(values[2]), static_cast<int>(values[3]),
         static_cast<int>(values[4]), static_cast<unsigned long long>(user));
    // From here on the values are texture slots, not offsets: offset 3 with firstSlot 1 is posted
    // as 4. DiceFaceValues must have finished first, since its uniqueness test compares plain
    // offsets.
    for (u32 i = 0; i < config_.numDice && i < DiceMaxDice; ++i)
        values[i] += config_.dice[i].firstSlot;
    DiceMessage post;
    post.code = DiceNewResult;
    post.doid = user;
    post.packed = DicePack(values);
    helper_->postMessage(post);
    if (config_.msgRadius > 0.0)
        announce(user, values);
}

// The names are looked up first; the text goes out when both are known.
void DiceBrain::announce(u64 user, const u32 values[5])
{
    // The caller's array lives on roll's stack, while the callback may run after roll has
    // returned, so it carries its own copy. It also holds this, so the brain must outlive the
    // lookup.
    std::array<u32, 5> kept{};
    for (u32 i = 0; i < 5; ++i) kept[i] = values[i];
    helper_->lookUpNames(user, helper_->ownerDoid(), [this, kept](const WChar* roller, const WChar* owner) {
        sendAnnouncement(kept, roller, owner);
    });
}

void DiceBrain::sendAnnouncement(const std::array<u32, 5>& values, const WChar* roller, const WChar* owner)
{
    const unsigned long long self = helper_->doid();
    std::u16string text;
    Append(text, roller ? roller : u"???");
    text += u' ';
    Append(text, config_.actionName);
    text += u' ';
    for (u32 i = 0; i < config_.numDice && i < DiceMaxDice; ++i) {
        if (i > 0)
            text += u", ";
        // Undoes the firstSlot shift to count faces from 1: slot 8 with firstSlot 8 is face 1.
        const u32 face = values[i] - config_.dice[i].firstSlot + 1;
        if (const WChar* name = helper_->dieFaceName(i, face))
            Append(text, name);
        else
            AppendNumber(text, face);
    }
    text += u" on ";
    Append(text, owner ? owner : u"???");
    text += u"'s ";
    Append(text, helper_->objectName());
    text += u'.';
    if (text.size() > kMessageUnits)
        text.resize(kMessageUnits);
    ZLOG(sLog, 4, u"Dice::roll(%llu) message: %s\n", self, text.c_str());
    const Triple center = helper_->bodyPosition();
    std::vector<DiceNearby> around;
    if (!helper_->nearbyAvatars(center, config_.msgRadius, &around)) {
        ZLOG(sLog, 3, u"Dice::roll(%llu): There's no WobPresenceDirectory in the environment; can't send results!\n",
             self);
        return;
    }
    PixSysMesgSender* sender = helper_->sysMesgSender();
    if (sender == nullptr)
        return;
    // Compares squares to spare a root per avatar. The test is strict, so someone exactly at
    // msgRadius gets no message.
    const double limit = config_.msgRadius * config_.msgRadius;
    for (const DiceNearby& a : around)
        if (Triple::distanceSquared(a.position, center) < limit)
            sender->sendSysMesgWithDelay(a.doid, 0, text.c_str(), config_.displayTime);
}
