/*
 * Turns the drink's messages into smileys for the holder and runs its background effect and sound.
 * initialize takes the parameters and starts the effect, step handles messages and records whether
 * sips remain, and productOperation uses that record to switch the sound.
 */
#include "Drink/DrinkViewable.h"

namespace {

const StringIdLeaky sReaction = DrinkName(u"reaction");

}  // namespace

// Only the default reaction can be swapped for a special one; a special drink's own reaction goes
// straight to the map. The null name means no smiley.
StringIdLeaky DrinkViewable::reactionSmiley(const DrinkParameters& p, u64 doid, u32 numSips)
{
    StringIdLeaky r = p.reaction;
    if (r == sReaction && p.sipSampleSize != 0) {
        // Mixing in the square of the count varies the pick from sip to sip: doid 1000 gives 1009
        // at three sips and 1004 at two.
        const u64 randomizer = doid + static_cast<u64>(numSips * numSips);
        const StringIdLeaky chosen = DrinkSpecialHow(p.sipSpecialBreakdown, 3, p.sipSampleSize, randomizer);
        if (!chosen.isNull())
            for (const DrinkSipHow& how : p.sipSpecialHow)
                if (how.name == chosen) {
                    r = how.reactionSid;
                    break;
                }
    }
    for (const DrinkSmileyEntry& e : p.reactionToSmileyMap)
        if (!e.reactionSid.isNull() && e.reactionSid == r)
            return e.smileySid;
    return StringIdLeaky();
}

void DrinkViewable::initialize()
{
    parameters_ = link_->parameters();
    effect_ = link_->startBackgroundEffect();
    notEmpty_ = false;
}

void DrinkViewable::step()
{
    if (!parameters_)
        return;
    const u32 sips = link_->numSips();
    notEmpty_ = sips > 0;
    // Clearing effect_ makes the stop happen once.
    if (effect_ && sips == 0) {
        link_->stopBackgroundEffect();
        effect_ = false;
    }
    link_->stepEffects();
    const u32 count = link_->messageCount();
    for (u32 i = 0; i < count; ++i) {
        switch (link_->messageKind(i)) {
        case DrinkSipMessage: link_->adviseHolder(parameters_->sipSmiley); break;
        case DrinkEmptySipMessage: link_->adviseHolder(parameters_->emptySmiley); break;
        case DrinkReactionMessage: {
            const StringIdLeaky smiley = reactionSmiley(*parameters_, link_->objectDoid(), sips);
            if (!smiley.isNull())
                link_->adviseHolder(smiley);
            break;
        }
        default: break;
        }
    }
}

void DrinkViewable::productOperation()
{
    if (!link_->hasBackgroundSound())
        return;
    const u32 state = link_->displayState();
    // Acts only when wanted and playing differ, so a running sound is not restarted.
    const bool wanted = notEmpty_ && (state == 1 || state == 3);
    const bool playing = link_->backgroundSoundPlaying();
    if (wanted && !playing)
        link_->setBackgroundSound(true);
    else if (!wanted && playing)
        link_->setBackgroundSound(false);
}
