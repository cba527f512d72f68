/*
 * Builds the drink's parameter block from configuration and keeps its sip count. preinitialize
 * declares the count and the message kinds. initialize then reads plain settings, fills the
 * special-sip tables, decides from the content id whether the drink is special, lets a special
 * clause override the defaults, and hands the finished block to the helper. From then on step
 * reads the helper's copy to fill the count once and take sips off it. DrinkSpecialHow, the
 * weighted pick behind the special choice, is also called by the viewable for reactions.
 */
#include "Drink/DrinkSimulator.h"

#include "Animob/AnimobSimulator.h"
#include "LogApi/Log.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/HashFunctions.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Drink");

[[maybe_unused]] const StringIdLeaky sSip = DrinkName(u"sip");
// The default reaction. The viewable compares the drink's reaction with its own interned copy of
// the same text, and only a match allows a special pick for a sip, so the two texts must stay
// equal.
const StringIdLeaky sReaction = DrinkName(u"reaction");
const StringIdLeaky sExtraSips = DrinkName(u"ExtraSips");
const StringIdLeaky sSpecialReaction = DrinkName(u"SpecialReaction");

// Widens a doid to the exact type that %llu expects in the log calls.
unsigned long long Id(u64 doid) { return doid; }

// Gives %ls and table lookups a real string even for a null name.
const WChar* Text(StringIdLeaky name) { return name.isNull() ? u"<NULL>" : name.chars(); }

// A script string as an interned name.
StringIdLeaky NameOf(const ScriptValue& v) { return DrinkName(static_cast<const WChar*>(v)); }

// A configured full count: 255 means "not filled", so at most 254; never below 0.
s32 FullCount(double sips)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(sips > 0.0))
        return 0;
    // The limit is tested before the cast, so a huge value never reaches the integer conversion.
    // For example 2.9 gives 2 and 300 gives 254.
    return sips >= DrinkDefaultFullSips ? DrinkDefaultFullSips : static_cast<s32>(sips);
}

}  // namespace

StringIdLeaky DrinkName(const char16_t* text)
{
    // Null text becomes the null name. Settings whose fallback is nullptr, such as sipSmiley, rely
    // on this to mean "none".
    if (text == nullptr)
        return StringIdLeaky();
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Weighted pick: the hash of the randomizer, modulo the sample size, is an index that falls into
// one of the consecutive ranges formed by the chunk sizes. With a sample size of 100 and chunks of
// 5 and 10, indexes 0 to 4 choose the first name, 5 to 14 the second, and 15 to 99 give the null
// name, meaning nothing special. The result depends only on the arguments, so no choice has to be
// stored or sent.
StringIdLeaky DrinkSpecialHow(const DrinkChunk* table, u32 count, u32 sampleSize, u64 randomizer)
{
    ZLOG(sLog, 4, u"DrinkSpecialHow for randomizer %llu: sample size is %d\n", Id(randomizer),
         static_cast<int>(sampleSize));
    // Zero is how callers switch the pick off; it must also leave here before the modulo below
    // divides by it.
    if (sampleSize == 0)
        return StringIdLeaky();
    const u32 specialIndex = DoidHash(randomizer) % sampleSize;
    ZLOG(sLog, 4, u"DrinkSpecialHow for randomizer %llu: specialIndex is %d\n", Id(randomizer),
         static_cast<int>(specialIndex));
    u32 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        // An unnamed entry marks the end of a partly filled table, so callers can pass the full
        // capacity as count.
        if (table[i].name.isNull()) {
            ZLOG(sLog, 4, u"DrinkSpecialHow for randomizer %llu: %d entry of table is empty, returning StringIdNull\n",
                 Id(randomizer), static_cast<int>(specialIndex));
            return StringIdLeaky();
        }
        sum += table[i].size;
        if (specialIndex < sum) {
            ZLOG(sLog, 4, u"DrinkSpecialHow for randomizer %llu: returning %ls, %d entry of table \n", Id(randomizer),
                 table[i].name.chars(), static_cast<int>(specialIndex));
            return table[i].name;
        }
    }
    // Reached when all entries are named but their sizes add up to no more than the index.
    ZLOG(sLog, 4, u"DrinkSpecialHow for randomizer %llu: hit end of table, returning StringIdNull\n", Id(randomizer));
    return StringIdLeaky();
}

DrinkSimulator::~DrinkSimulator()
{
    // Formats are deleted only when setOwnsFormats said the helper does not free them; otherwise
    // they would be freed twice.
    if (ownsFormats_)
        for (PixMarshaller* m : formats_)
            m->deleteMe();
}

// Remembers a new format for the destructor and passes the same pointer back, so creation, null
// check and use fit in one condition. A null format is not kept.
PixMarshaller* DrinkSimulator::keptFormat(PixMarshaller* m)
{
    if (m != nullptr)
        formats_.push_back(m);
    return m;
}

void DrinkSimulator::preinitialize()
{
    // The private state travels as one number from 0 to 255, which leaves room for the unfilled
    // marker above the largest full count of 254.
    DrinkSipState initial;
    if (PixMarshaller* m = keptFormat(NewFormatStringMarshaller(u"%{numSips}0,255u")))
        helper_->declarePrivateState(m, &initial);
    // Carriable and held from the start; mass physics.
    helper_->setSteppingMode(2);
    helper_->setPhysicsMode(1);
    // The loop relies on the message kinds being consecutive values from sip to reaction. Their
    // format is empty because a message carries nothing but its kind.
    for (u32 kind = DrinkSipMessage; kind <= DrinkReactionMessage; ++kind)
        if (PixMarshaller* m = keptFormat(NewFormatStringMarshaller(u"")))
            helper_->registerRootItem(kind, m);
}

ScriptValue DrinkSimulator::config(const char16_t* key)
{
    // A missing key becomes a default ScriptValue, so callers handle "absent" and "wrong type"
    // with the same isTable test.
    const ScriptValue* v = helper_->configScriptValue(key, nullptr);
    return v ? *v : ScriptValue();
}

// Order matters here: defaults first, then the special clause that may replace maxNumSips,
// reaction and specialName, and the hand-over last, since later changes to the local block would
// not reach the helper.
void DrinkSimulator::initialize()
{
    const u64 doid = helper_->contentId();
    ZLOG(sLog, 4, u"DrinkSimulator::initialize Initializing drink %llu\n", Id(doid));

    DrinkParameters p;
    auto name = [this](const char16_t* key, const char16_t* fallback) {
        return DrinkName(helper_->configString(key, fallback));
    };
    p.sipEmotionDuration = helper_->configDouble(u"sipEmotionDuration", 3.0);
    p.emptySoundFileName = name(u"emptySoundFileName", u"drink/drink_empty.ogg");
    p.emptySoundVolume = helper_->configDouble(u"emptySoundVolume", 0.1);
    p.backgroundSoundName = name(u"backgroundSoundName", nullptr);
    p.backgroundSoundRadius = helper_->configDouble(u"backgroundSoundRadius", 1.3);
    p.backgroundSoundVolume = helper_->configDouble(u"backgroundSoundVolume", 0.7);
    p.maxNumSips = FullCount(helper_->configInteger(u"maxNumSips", DrinkDefaultFullSips));
    p.reaction = sReaction;
    p.specialName = StringIdLeaky();
    p.sipSmiley = name(u"sipSmiley", nullptr);
    p.emptySmiley = name(u"emptySmiley", nullptr);
    p.actionLowercaseText = name(u"actionLowercaseText", u"drink");
    p.singularLowercaseText = name(u"singularLowercaseText", u"sip");
    p.pluralLowercaseText = name(u"pluralLowercaseText", u"sips");
    p.tagCapitalizedText = name(u"tagCapitalizedText", u"Sip");
    p.tagUppercaseText = name(u"tagUppercaseText", u"SIP");

    fillInSpecialSipTables(&p);
    const StringIdLeaky special = determineWhetherThisDrinkIsSpecial();
    ZLOG(sLog, 4, u"DrinkSimulator::initialize Drink %llu is %ls\n", Id(doid),
         special.isNull() ? u"not special" : special.chars());
    if (!special.isNull())
        configureToBeSpecial(special, &p);

    // The block is handed over as raw bytes and read back, because the local one dies on return
    // and parameters_ must point at storage the helper keeps. If nothing comes back, or the size
    // differs, parameters_ stays null and step does nothing.
    helper_->setProductConfig(&p, sizeof p);
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    parameters_ = kept && length == sizeof(DrinkParameters) ? static_cast<const DrinkParameters*>(kept) : nullptr;
}

// Loads the reaction-to-smiley map, the sip ratio and the sip clauses, in that order. A fault sets
// sipSampleSize to 0, which turns off the special pick for sips, and ends the loading. Map entries
// read before the fault stay, so an ordinary reaction can still find its smiley through them.
void DrinkSimulator::fillInSpecialSipTables(DrinkParameters* p)
{
    const ScriptValue map = config(u"reactionToSmileyMap");
    if (!map.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::fillInSpecialSipTables No reactionToSmileyMap table.\n");
        p->sipSampleSize = 0;
        return;
    }
    ScriptValue mapTable = map;
    const int mapLength = mapTable.getTableLength();
    // Script tables count from 1 and the arrays from 0, hence the i - 1 below. Entries beyond the
    // third are ignored, as the arrays hold three.
    for (int i = 1; i <= mapLength && i <= 3; ++i) {
        const ScriptValue e = map[static_cast<unsigned>(i)];
        if (!e.isTable()) {
            ZLOG(sLog, 4, u"DrinkSimulator::fillInSpecialSipTables Bad entry in reactionToSmileyMap table.\n");
            p->sipSampleSize = 0;
            return;
        }
        const ScriptValue reaction = e["reactionSid"];
        if (!reaction.isString()) {
            ZLOG(sLog, 4, u"DrinkSimulator::fillInSpecialSipTables Bad name in reactionSid in reactionToSmileyMap table.\n");
            p->sipSampleSize = 0;
            return;
        }
        const ScriptValue smiley = e["smileySid"];
        if (!smiley.isString()) {
            ZLOG(sLog, 4, u"DrinkSimulator::fillInSpecialSipTables Bad type in entry in reactionToSmileyMap table.\n");
            p->sipSampleSize = 0;
            return;
        }
        p->reactionToSmileyMap[i - 1].reactionSid = NameOf(reaction);
        p->reactionToSmileyMap[i - 1].smileySid = NameOf(smiley);
    }
    // The callee may have written a sample size before failing, so it is cleared again here.
    if (!getSampleSizeAndBreakdown(u"sipSpecialRatio", &p->sipSampleSize, p->sipSpecialBreakdown, 3)) {
        p->sipSampleSize = 0;
        return;
    }
    ScriptValue how = config(u"sipSpecialHow");
    if (!how.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::fillInSpecialSipTables No sipSpecialHow table.\n");
        p->sipSampleSize = 0;
        return;
    }
    const int howLength = how.getTableLength();
    for (int i = 1; i <= howLength && i <= 3; ++i) {
        const ScriptValue e = how[static_cast<unsigned>(i)];
        // Collects the first fault of the entry so that logging and switching off happen in one
        // place below.
        const char16_t* fault = nullptr;
        if (!e.isTable()) {
            fault = u"DrinkSimulator::fillInSpecialSipTables Bad entry in sipSpecialHow table.\n";
        } else if (!e["name"].isString()) {
            fault = u"DrinkSimulator::fillInSpecialSipTables Bad name in entry in sipSpecialHow table.\n";
        } else {
            p->sipSpecialHow[i - 1].name = NameOf(e["name"]);
            const ScriptValue type = e["type"];
            if (!type.isString() || std::u16string(static_cast<const WChar*>(type)) != u"SpecialReaction")
                fault = u"DrinkSimulator::fillInSpecialSipTables Bad type in entry in sipSpecialHow table.\n";
            else if (!e["reactionSid"].isString())
                fault = u"DrinkSimulator::fillInSpecialSipTables Bad reactionSid in entry in sipSpecialHow table.\n";
            else
                p->sipSpecialHow[i - 1].reactionSid = NameOf(e["reactionSid"]);
        }
        if (fault) {
            ZLOG(sLog, 4, u"%ls", fault);
            p->sipSampleSize = 0;
            return;
        }
    }
}

// Reads a table made of a sampleSize number and a breakdown list of pairs, size first and name
// second, such as 5 and a clause name. On false, the sample size and leading table entries may
// already be written, so the caller must discard or reset them. Clauses beyond capacity are
// ignored.
bool DrinkSimulator::getSampleSizeAndBreakdown(const char16_t* key, u32* sampleSize, DrinkChunk* table, u32 capacity)
{
    const unsigned long long doid = Id(helper_->contentId());
    const ScriptValue ratio = config(key);
    if (!ratio.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::getSampleSizeAndBreakdown Drink %llu: No %ls table.\n", doid, key);
        return false;
    }
    const ScriptValue size = ratio["sampleSize"];
    ScriptValue breakdown = ratio["breakdown"];
    if (!size.isNumber() || !breakdown.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::getSampleSizeAndBreakdown Drink %llu: %ls table is poorly formed.\n", doid, key);
        return false;
    }
    *sampleSize = static_cast<unsigned>(size);
    const int length = breakdown.getTableLength();
    for (int i = 1; i <= length && static_cast<u32>(i) <= capacity; ++i) {
        ScriptValue clause = breakdown[static_cast<unsigned>(i)];
        const int index = i - 1;
        if (!clause.isTable() || clause.getTableLength() != 2) {
            ZLOG(sLog, 4,
                 u"DrinkSimulator::getSampleSizeAndBreakdown Drink %llu: %d clause of breakdown in %ls table is poorly formed.\n",
                 doid, index, key);
            return false;
        }
        const ScriptValue chunk = clause[1u];
        if (!chunk.isNumber()) {
            ZLOG(sLog, 4,
                 u"DrinkSimulator::getSampleSizeAndBreakdown Drink %llu: %d clause of breakdown in %ls table has bad chunk size.\n",
                 doid, index, key);
            return false;
        }
        table[index].size = static_cast<unsigned>(chunk);
        const ScriptValue chunkName = clause[2u];
        if (!chunkName.isString()) {
            ZLOG(sLog, 4,
                 u"DrinkSimulator::getSampleSizeAndBreakdown Drink %llu: %d clause of breakdown in %ls table has bad chunk name.\n",
                 doid, index, key);
            return false;
        }
        table[index].name = NameOf(chunkName);
    }
    return true;
}

// Uses the content id as the randomizer, so the answer follows from the object and its
// configuration and not from a fresh draw. The table has room for ten clauses; a null name means
// not special.
StringIdLeaky DrinkSimulator::determineWhetherThisDrinkIsSpecial()
{
    DrinkChunk table[10];
    u32 sampleSize = 0;
    if (!getSampleSizeAndBreakdown(u"drinkSpecialRatio", &sampleSize, table, 10)) {
        ZLOG(sLog, 4,
             u"DrinkSimulator::determineWhetherThisDrinkIsSpecial drink %llu, getSampleSizeAndBreakdown failed, saying \"not special\"\n",
             Id(helper_->contentId()));
        return StringIdLeaky();
    }
    return DrinkSpecialHow(table, 10, sampleSize, helper_->contentId());
}

// The name picked from the drinkSpecialRatio breakdown is the key into drinkSpecialHow, so both
// tables must spell it alike. A missing or malformed part is logged and leaves the corresponding
// default in place.
void DrinkSimulator::configureToBeSpecial(StringIdLeaky clauseName, DrinkParameters* p)
{
    const unsigned long long doid = Id(helper_->contentId());
    const WChar* clauseText = Text(clauseName);
    ZLOG(sLog, 4, u"DrinkSimulator::configureToBeSpecial configuring Drink %llu to be %ls\n", doid, clauseText);
    const ScriptValue how = config(u"drinkSpecialHow");
    if (!how.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::configureToBeSpecial Drink %llu: No drinkSpecialHow table.\n", doid);
        return;
    }
    const ScriptValue clause = how[ScriptValue(clauseText)];
    if (!clause.isTable()) {
        ZLOG(sLog, 4, u"DrinkSimulator::configureToBeSpecial Drink %llu: No %ls clause in drinkSpecialHow table.\n", doid,
             clauseText);
        return;
    }
    // Set before the type is checked, so a clause with a bad type still gives the drink its
    // special name.
    if (clause["specialName"].isString())
        p->specialName = NameOf(clause["specialName"]);
    const ScriptValue type = clause["type"];
    if (!type.isString()) {
        ZLOG(sLog, 4, u"DrinkSimulator::configureToBeSpecial Drink %llu: Type in %ls clause in drinkSpecialHow table is bogus.\n",
             doid, clauseText);
        return;
    }
    const StringIdLeaky typeName = NameOf(type);
    // An ExtraSips clause replaces the full count and goes through the same clamp as the
    // configured one, so it cannot produce the unfilled marker either.
    if (typeName == sExtraSips) {
        const ScriptValue sips = clause["sips"];
        if (sips.isNumber())
            p->maxNumSips = FullCount(static_cast<double>(sips));
        else
            ZLOG(sLog, 4, u"DrinkSimulator::configureToBeSpecial Drink %llu: sips in %ls clause in drinkSpecialHow table is bogus.\n",
                 doid, clauseText);
    } else if (typeName == sSpecialReaction) {
        const ScriptValue reaction = clause["reactionSid"];
        if (reaction.isString())
            p->reaction = NameOf(reaction);
        else
            ZLOG(sLog, 4,
                 u"DrinkSimulator::configureToBeSpecial Drink %llu: reactionSid in %ls clause in drinkSpecialHow table is bogus.\n",
                 doid, clauseText);
    } else {
        ZLOG(sLog, 4,
             u"DrinkSimulator::configureToBeSpecial Drink %llu: Type %ls in %ls clause in drinkSpecialHow table is bogus, should be "
             u"either ExtraSips or SpecialReaction.\n",
             doid, typeName.chars(), clauseText);
    }
}

void DrinkSimulator::step()
{
    // Without the state or the kept parameters there is nothing to fill or count, and the step's
    // messages are not looked at.
    auto* state = static_cast<DrinkSipState*>(helper_->privateState());
    if (!state || !parameters_)
        return;
    // Filling comes before counting. Otherwise a sip would turn 255 into 254, the marker would be
    // lost and the drink would never get its configured count. With maxNumSips of 3 and two sip
    // messages in this step, the count ends at 1.
    if (state->numSips == DrinkUnfilledSips) {
        ZLOG(sLog, 4, u"DrinkSimulator::step Setting drink %llu to have %d sips because it currently has %d\n",
             Id(helper_->contentId()), static_cast<int>(parameters_->maxNumSips), static_cast<int>(DrinkUnfilledSips));
        state->numSips = static_cast<u32>(parameters_->maxNumSips);
    }
    const u32 count = messages_ ? messages_->messageCount() : 0;
    // Only sip messages lower the count, and it stops at 0, since the unsigned value would wrap on
    // a further decrement.
    for (u32 i = 0; i < count; ++i)
        if (messages_->messageKind(i) == DrinkSipMessage && state->numSips > 0)
            --state->numSips;
}
