// The kit's load-time registrations: three fact types, twelve data-driven messages and one GUI word.
#include "GameKit/GameKitRegistrations.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Unicode/UniString.h"

namespace {

// One message as it is registered: a $name in the text has a key of the same name in arguments,
// which carries its printf format, as $num does with num=%d.
struct Message
{
    const WChar* text;
    const WChar* arguments;
};

// A row's position is the index callers pass to GameKitMessage, so a row put in the middle shifts
// the messages after it.
constexpr Message kMessages[GameKitMessageCount] = {
    {u"System Message: You can only drop $num items of class $class in a gamekit.", u"num=%d&class=%s"},
    {u"System Message: You can only place $num items of class $class in a gamekit.", u"num=%d&class=%s"},
    {u"System Message: You can only placement drop $num items of class $class in a gamekit.", u"num=%d&class=%s"},
    {u"System Message: This furniture piece can not be placed without removing it, or other members of its kit, "
     u"from its current location. Do you really want to swap this furniture?",
     u""},
    {u"System Message: This game piece can not be placed without removing it, or other members of its kit, from "
     u"its current location. Do you really want to do it?",
     u""},
    {u"System Message: Buy some house furniture from the catalog so you can decorate your house.", u""},
    {u"RaceKit System Message: The layout has been saved to file: $fileName", u"fileName=%s"},
    {u"GameKit: Entered Zone You Can Decorate ", u" "},
    {u"GameKit: Enabled Decorate Tags ", u" "},
    {u"GameKit: $classNamePlural count as $numItems towards your total zone drop limit. Go to your This Place menu "
     u"to see how many items you may still drop here.",
     u"classNamePlural=%s&numItems=%d"},
    {u"GameKit: $classNamePlural count as $numItems towards your total zone drop limit, you don't have that many "
     u"slots open.  To drop this piece you need to pick up other pieces.",
     u"classNamePlural=%s&numItems=%d"},
    {u"GameKit: Started a Magic Drop ", u" "},
};

// The sample query of a drop fact, filled with its key names.
StringId DropSample(bool withSwapFlag)
{
    // Each %s takes one key name, nine here and eight below, in the order of the format: the
    // result begins gameKitDoid=1010092&funZoneDoid=1010092 and here ends in
    // heading=180.0&swapFlag=0. A key added to the format needs its name at the same place in the
    // list.
    if (withSwapFlag)
        return SprintfStringId(u"%s=1010092&%s=1010092&%s=1060047&%s=m_0226pk&%s=1.2&%s=3.4&%s=5.6&%s=180.0&%s=0",
                               u"gameKitDoid", u"funZoneDoid", u"piecePoid", u"pieceClass", u"relX", u"relY", u"relZ",
                               u"heading", u"swapFlag");
    return SprintfStringId(u"%s=1010092&%s=1010092&%s=1060047&%s=m_0226pk&%s=1.2&%s=3.4&%s=5.6&%s=180.0",
                           u"gameKitDoid", u"funZoneDoid", u"piecePoid", u"pieceClass", u"relX", u"relY", u"relZ",
                           u"heading");
}

// Filled once during static initialisation, from a table that is constexpr and so already there. A
// new message needs a row above, a higher GameKitMessageCount and a line here; a line left out
// would leave a null handle at the end.
_dataDrivenSprintfHandle* const sMessages[GameKitMessageCount] = {
    RegisterDataDrivenSprintfHandle(kMessages[0].text, kMessages[0].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[1].text, kMessages[1].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[2].text, kMessages[2].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[3].text, kMessages[3].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[4].text, kMessages[4].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[5].text, kMessages[5].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[6].text, kMessages[6].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[7].text, kMessages[7].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[8].text, kMessages[8].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[9].text, kMessages[9].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[10].text, kMessages[10].arguments),
    RegisterDataDrivenSprintfHandle(kMessages[11].text, kMessages[11].arguments),
};

const GuiConstantsCommonWord sDropLast(u"CommonWord: Drop Last");

// These calls make the three types register at load even if nobody asks for them; the accessors
// return the same pointers later.
RegisteredFactData* const sDropFact = GameKitDropFact();
RegisteredFactData* const sPutAwayFact = GameKitPutAwayFact();
RegisteredFactData* const sFirstCompetitionFact = GameKitFirstCompetitionFact();

}  // namespace

RegisteredFactData* GameKitDropFact()
{
    // The local static registers the type on the first call, whichever file makes it, so
    // initialisation order between files does not matter. The temporary sample lives until
    // RegisterFactType returns.
    static RegisteredFactData* const type = RegisterFactType(GameKitDropFactCode, u"GameKit: Drop Obstaclette",
                                                             DropSample(true).chars(), DataWarehouseFactOriginNone);
    return type;
}

RegisteredFactData* GameKitPutAwayFact()
{
    // Takes the sample without swapFlag; otherwise its keys match those of the drop fact.
    static RegisteredFactData* const type = RegisterFactType(
        GameKitPutAwayFactCode, u"GameKit: Put Away Obstaclette", DropSample(false).chars(), DataWarehouseFactOriginNone);
    return type;
}

RegisteredFactData* GameKitFirstCompetitionFact()
{
    static RegisteredFactData* const type =
        RegisterFactType(GameKitFirstCompetitionFactCode, u"An Avatar's first competition in a given sport",
                         u"avoid=69101&sportId=sport", DataWarehouseFactOriginNone);
    return type;
}

_dataDrivenSprintfHandle* GameKitMessage(u32 index)
{
    // An index of 12 or more gives null. Unlike the fact accessors this registers nothing on
    // demand, so the handles can be counted on only after this file's static initialisation.
    return index < GameKitMessageCount ? sMessages[index] : nullptr;
}
