// Piece-class references, the empty action and party logics, the kit's load-time registrations,
// and the slot order of the kit's faces.
#include "GameKit/EmptyGameLogic.h"
#include "GameKit/GameKitRegistrations.h"
#include "GameKit/GameKitUtil.h"
#include "GameKit/PixGameKitController.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKitApi/PixGameKitWeaponMonitor.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "RecordingGameKit.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each row feeds one text to the parser and states whether it counts as a reference. Both slashes,
// a decimal doid and a decimal index are required, and a doid of zero is refused even when the
// shape is right. Null and empty text are ordinary refusals, not errors.
TEST(GameKitReferencePieceClass, RecognisesOnlySlashDoidSlashIndex)
{
    struct Case
    {
        const WChar* text;
        bool reference;
        // Read only for rows with reference set; the zeros in the other rows are fillers.
        u64 doid;
        u8 index;
    };
    // The index is kept in eight bits, so "/4660/263" is accepted and yields 263 - 256 = 7. The
    // row with 18446744073709551615 is the largest u64, which shows the doid is parsed at full
    // unsigned width and not through a signed or floating type.
    const Case cases[] = {
        {u"/4660/7", true, 4660, 7},
        {u"/4660/263", true, 4660, 7},
        {u"/18446744073709551615/0", true, 18446744073709551615ull, 0},
        {u"/0/7", false, 0, 0},
        {u"4660/7", false, 0, 0},
        {u"/4660", false, 0, 0},
        {u"/abc/7", false, 0, 0},
        {u"/4660/x", false, 0, 0},
        {u"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so an output the parser forgot to write on success shows up as a
        // mismatch. Declaring both inside the loop keeps one row's result from leaking into the
        // next.
        u64 doid = 99;
        u8 index = 99;
        // The message narrows each 16-bit unit to a char, which is enough for these ASCII texts.
        // The null row needs its own branch because char_traits::length would read through the
        // pointer.
        EXPECT_EQ(isReferencePieceClass(c.text, &doid, &index), c.reference)
            << (c.text ? std::string(c.text, c.text + std::char_traits<WChar>::length(c.text)) : "null");
        if (c.reference) {
            EXPECT_EQ(doid, c.doid);
            EXPECT_EQ(index, c.index);
        }
    }
    // Either output may be null when the caller only wants the yes or no answer.
    EXPECT_TRUE(isReferencePieceClass(u"/12/3", nullptr, nullptr));
    // Building a reference reduces the index the same way parsing does: 263 becomes 7 in the text,
    // so a built reference reads back to the same doid and index.
    EXPECT_EQ(std::u16string(makeReferencePieceClass(4660, 263).chars()), u"/4660/7");
}

TEST(GameKitReferencePieceClass, OverlongDoidIsRefusedAndLogged)
{
    // The capture has to be in place before the refused call below, since it is the log line of
    // that call that is looked up afterwards.
    TestLogCapture log(u"GameKit");
    // 32 digits between the slashes: more than the work buffer holds.
    const std::u16string longDoid = u"/" + std::u16string(32, u'1') + u"/7";
    // Starts at zero so that the check after the refusal proves no part of the long number reached
    // the output.
    u64 doid = 0;
    EXPECT_FALSE(isReferencePieceClass(longDoid.c_str(), &doid, nullptr));
    EXPECT_EQ(doid, 0u);
    EXPECT_TRUE(log.has(u"piece class reference with a doid of 32 characters refused\n", 3));
    // 31 characters still fit (a leading run of zeros).
    const std::u16string fits = u"/" + std::u16string(27, u'0') + u"4660/7";
    // 27 zeros and four digits make 31 characters, one below the refused length. The limit counts
    // characters, not the size of the number. Leading zeros do not switch the base either: read as
    // octal, 4660 would come out as 2480.
    EXPECT_TRUE(isReferencePieceClass(fits.c_str(), &doid, nullptr));
    EXPECT_EQ(doid, 4660u);
}

// Text properties of a piece's class: texts only, from piece codes only; the buffer forms write
// through SnprintfU and leave the buffer alone otherwise.
TEST(GameKitPieceProperties, TextsOfThePiecesClass)
{
    RecordingGameKit kit;
    // Properties are keyed by component code and property name. Piece 20 gets proper texts, while
    // piece 21 gets a number as its name and has no model at all, which supplies the failing cases
    // below.
    kit.properties[{20, u"name"}] = ScriptValue(u"Goal Post");
    kit.properties[{20, u"layoutClass"}] = ScriptValue(u"course_goal");
    kit.properties[{20, u"model"}] = ScriptValue(u"race/goal.model");
    kit.properties[{21, u"name"}] = ScriptValue(7);
    kit.properties[{21, u"coll"}] = ScriptValue(u"goal.coll");
    EXPECT_EQ(std::u16string(pieceNameProperty(&kit, 20).chars()), u"Goal Post");
    EXPECT_EQ(std::u16string(pieceLayoutClassProperty(&kit, 20).chars()), u"course_goal");
    EXPECT_TRUE(pieceNameProperty(&kit, 21).isNull()) << "a number is no text";
    EXPECT_TRUE(pieceNameProperty(&kit, 200).isNull()) << "no piece code";

    // The leading x is a marker: if a failed lookup cleared or wrote the buffer, the comparison
    // after the next call would notice.
    WChar buffer[8] = {u'x', 0};
    EXPECT_EQ(pieceModelProperty(&kit, 21, buffer, 8), 0);
    EXPECT_EQ(std::u16string(buffer), u"x") << "left untouched";
    // "goal.coll" has nine units and the buffer holds eight, so seven are copied plus the
    // terminator. The result is the number of units written, not the length the full text would
    // have needed as with the standard snprintf.
    EXPECT_EQ(pieceCollProperty(&kit, 21, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"goal.co") << "seven units written and the terminator";
    WChar model[32] = {};
    EXPECT_EQ(pieceModelProperty(&kit, 20, model, 32), 15);
    EXPECT_EQ(std::u16string(model), u"race/goal.model");
}

// Distances between pieces: 0.0 to itself and to a component without a position.
TEST(GameKitPieceProperties, DistancesBetweenPieces)
{
    RecordingGameKit kit;
    // The offsets between the two positions are 3, 4 and 0, so the distance is the square root of
    // 9 + 16, exactly 5.
    kit.componentPositions[20] = Triple(1, 2, 3);
    kit.componentPositions[21] = Triple(4, 6, 3);
    EXPECT_DOUBLE_EQ(pieceDistance(&kit, 20, 21), 5.0);
    EXPECT_DOUBLE_EQ(pieceDistance(&kit, 20, 20), 0.0);
    // Component 22 was never given a position. A distance of 0.0 is therefore ambiguous between
    // "same place" and "unknown place"; componentHasPosition is what tells the two apart.
    EXPECT_DOUBLE_EQ(pieceDistance(&kit, 20, 22), 0.0);
    EXPECT_TRUE(componentHasPosition(&kit, 21));
    EXPECT_FALSE(componentHasPosition(&kit, 22));
}

// Runs the same checks on the action and the party logic, since both factories must hand out a
// unit that stores its kit and otherwise gives neutral answers.
TEST(GameKitEmptyLogics, KeepWhatTheyAreHandedAndAnswerNothing)
{
    for (PixGameLogicUnit* (*make)() : {&NewActionGameLogic1, &NewPartyGameLogic1}) {
        PixGameLogicUnit* logic = make();
        ASSERT_NE(logic, nullptr);
        // A made-up address that must never be dereferenced. The logic may only store it, so any
        // call below that tried to use the kit would crash the test.
        auto* kit = reinterpret_cast<PixGameKitFramework*>(0x1000);
        logic->setGameKitFramework(kit);
        // The static_cast is unchecked and relies on both factories creating an EmptyGameLogic.
        EXPECT_EQ(static_cast<EmptyGameLogic*>(logic)->kit(), kit);
        // The formats are empty texts, not null pointers, so callers can read the first character
        // without a check. The data pointers further down are null instead.
        ASSERT_NE(logic->configFormat(), nullptr);
        EXPECT_EQ(logic->configFormat()[0], 0);
        EXPECT_EQ(logic->runtimeFormat()[0], 0);
        EXPECT_EQ(logic->historyFormat(2)[0], 0);
        EXPECT_EQ(logic->configData(), nullptr);
        EXPECT_EQ(logic->runtimeData(), nullptr);
        EXPECT_EQ(logic->historyData(0), nullptr);
        // The answer does not depend on the doid: zero, one and the largest u64 all give 255.
        for (u64 doid : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
            EXPECT_EQ(logic->participantOfObject(doid, 5), 255);
            EXPECT_EQ(logic->notifyParticipantEnteredZone(doid, 0), 255);
        }
        for (u8 block : {0, 16, 144, 255}) {
            EXPECT_FALSE(logic->blocksPickUp(block));
            EXPECT_FALSE(logic->blocksDrop(block));
            EXPECT_EQ(logic->doidOfParticipant(block), 0u);
        }
        const u8 bytes[] = {1, 2};
        // These calls return nothing to compare. They pass by coming back without touching the
        // fake kit pointer.
        logic->onStep(10);
        logic->onLogicDeve(1, 2, 2, bytes);
        logic->onLogicDanim(2, 2, bytes);
        logic->onDetectorTriggered(1, 16, 2, 144);
        EXPECT_TRUE(logic->scoreTitle().isNull());
        // Null scores and null XML arguments are accepted here because the empty logic does not
        // look at them; two scores compare as equal.
        EXPECT_TRUE(logic->formatScore(nullptr).isNull());
        EXPECT_EQ(logic->compareScores(nullptr, nullptr), 0);
        EXPECT_FALSE(logic->writeLayoutXml(nullptr));
        EXPECT_FALSE(logic->readLayoutXml(nullptr, nullptr));
        EXPECT_EQ(logic->getInterface(StringIdNull), nullptr);
        // Released through deleteMe (the sanitizer build sees a leak otherwise).
        logic->deleteMe();
    }
    // Here the unit is created by its name rather than through a factory function, so this only
    // succeeds if "Party" was registered before the test ran.
    PixGameLogicUnit* party = NewGameLogicUnit(u"Party");
    ASSERT_NE(party, nullptr);
    party->deleteMe();
}

TEST(GameKitRegistrations, FactTypesWithTheirSampleQueries)
{
    struct Case
    {
        // Holds the accessor, not the fact itself, so the registered object is fetched only when
        // the row is checked.
        RegisteredFactData* (*fact)();
        u32 code;
        const WChar* description;
        const WChar* sample;
    };
    const Case cases[] = {
        {&GameKitDropFact, 326, u"GameKit: Drop Obstaclette",
         u"gameKitDoid=1010092&funZoneDoid=1010092&piecePoid=1060047&pieceClass=m_0226pk&relX=1.2&relY=3.4&relZ=5.6&"
         u"heading=180.0&swapFlag=0"},
        {&GameKitPutAwayFact, 327, u"GameKit: Put Away Obstaclette",
         u"gameKitDoid=1010092&funZoneDoid=1010092&piecePoid=1060047&pieceClass=m_0226pk&relX=1.2&relY=3.4&relZ=5.6&"
         u"heading=180.0"},
        {&GameKitFirstCompetitionFact, 163, u"An Avatar's first competition in a given sport",
         u"avoid=69101&sportId=sport"},
    };
    for (const Case& c : cases) {
        RegisteredFactData* f = c.fact();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->factCode, c.code);
        EXPECT_EQ(std::u16string(f->shortDescription.chars()), c.description);
        EXPECT_EQ(std::u16string(f->sampleQuery.chars()), c.sample);
        // Compares pointers, not contents: looking up the code must return the very object the
        // accessor returned, not an equal copy.
        EXPECT_EQ(RegisteredFactTableInstance().findKey(c.code), f);
    }
}

// Message indexes are fixed positions that callers pass to GameKitMessage, so reordering messages
// changes which text a caller gets. Rows exist for selected indexes; the loop at the end covers
// the others by checking only that they exist.
TEST(GameKitRegistrations, TwelveDataDrivenMessagesWithTheirArgumentFormats)
{
    struct Case
    {
        u32 index;
        // Only the start of the message text is compared, so its tail may change freely, whereas
        // the argument format must match in full.
        const WChar* prefix;
        const WChar* arguments;
    };
    // Names after a dollar sign in a text pair with keys in the argument format, as $num does with
    // num=%d. A single space and an empty format are distinct values here, because the comparison
    // is exact.
    const Case cases[] = {
        {0, u"System Message: You can only drop $num", u"num=%d&class=%s"},
        {2, u"System Message: You can only placement drop", u"num=%d&class=%s"},
        {3, u"System Message: This furniture piece", u""},
        {5, u"System Message: Buy some house furniture", u""},
        {6, u"RaceKit System Message: The layout has been saved to file: $fileName", u"fileName=%s"},
        {7, u"GameKit: Entered Zone You Can Decorate ", u" "},
        {8, u"GameKit: Enabled Decorate Tags ", u" "},
        {10, u"GameKit: $classNamePlural count as $numItems towards your total zone drop limit, you don't",
         u"classNamePlural=%s&numItems=%d"},
        {11, u"GameKit: Started a Magic Drop ", u" "},
    };
    for (const Case& c : cases) {
        _dataDrivenSprintfHandle* h = GameKitMessage(c.index);
        ASSERT_NE(h, nullptr) << c.index;
        const std::u16string text = h->shortDescription.chars();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // starts-with test: 0 on a match, npos otherwise.
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.index;
        EXPECT_EQ(std::u16string(h->sampleQuery.chars()), c.arguments) << c.index;
        // Converting to the portable form and back must lead to the same handle object.
        EXPECT_EQ(DataDrivenSprintfHandleFromPortableHandle(PortableDataDrivenSprintfHandle(h)), h);
    }
    for (u32 i = 0; i < GameKitMessageCount; ++i)
        EXPECT_NE(GameKitMessage(i), nullptr);
    // The count itself is the first index out of range, and it is answered with null rather than a
    // read past the end.
    EXPECT_EQ(GameKitMessage(GameKitMessageCount), nullptr);
}

// The table slot a virtual member function is bound to (Itanium C++ ABI: the pointer holds one
// plus the slot's byte offset).
template <class F>
size_t Slot(F f)
{
    // Mirrors the two words of a member function pointer. Only the first is used; the second is
    // the adjustment to the this pointer.
    struct
    {
        size_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof raw == sizeof f);
    // Copying the bytes is needed because a member function pointer cannot be cast to an integer.
    // With 8-byte pointers, slot 3 is stored as 1 + 24 = 25, and (25 - 1) / 8 gives 3 back. This
    // holds for virtual functions only; for others the first word is a code address.
    std::memcpy(&raw, &f, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}

// Code compiled against these interfaces calls by slot number, so inserting, removing or moving a
// virtual function makes already built callers reach the wrong one. Even a virtual destructor
// would shift what follows it, by two slots in this ABI. Taking the address also requires that a
// listed name is not overloaded.
TEST(GameKitFaces, OperationsKeepTheirSlotOrder)
{
    using F = PixGameKitFramework;
    // An entry's position in this array is the slot it must have, so the order here is the
    // expectation itself and must not be tidied.
    const size_t framework[] = {
        Slot(&F::hostDira), Slot(&F::hostSwob), Slot(&F::scriptEngine), Slot(&F::environment),
        Slot(&F::hostHelperInfo), Slot(&F::gameKitTest), Slot(&F::diraType), Slot(&F::pilotInZone),
        Slot(&F::kitDoid), Slot(&F::gameKitType), Slot(&F::zoneOwnerDoid), Slot(&F::ownerDoid),
        Slot(&F::playerCanManipulate), Slot(&F::playerMayDecorate), Slot(&F::pilotDoid), Slot(&F::kitPosition),
        Slot(&F::kitOrientation), Slot(&F::rovivCompass), Slot(&F::setPieceConfigDesc), Slot(&F::setPieceRuntimeDesc),
        Slot(&F::setGluConfigDesc), Slot(&F::setGluRuntimeDesc), Slot(&F::setGluHistoryDesc),
        Slot(&F::schedulePieceConfigRedigest), Slot(&F::schedulePieceRuntimeRedigest),
        Slot(&F::scheduleGluConfigRedigest), Slot(&F::scheduleGluRuntimeRedigest),
        Slot(&F::scheduleGluHistoryRedigest), Slot(&F::pieceNoDefault), Slot(&F::slotsUsed),
        Slot(&F::maxPiecesAllowed), Slot(&F::pieceIsSwappable), Slot(&F::pieceChoiceLabel), Slot(&F::className),
        Slot(&F::pieceAnchorPosOri), Slot(&F::pieceProperty), Slot(&F::pieceObject), Slot(&F::componentPosition),
        Slot(&F::rehashPieceHeight), Slot(&F::participantOfObject), Slot(&F::notifySwapRequest),
        Slot(&F::requestPickUp), Slot(&F::reportDetectorTrigger), Slot(&F::onComponentReady),
        Slot(&F::sendLogicDeve), Slot(&F::sendLogicDanim), Slot(&F::showPilotMessage), Slot(&F::teleportAvatar),
        Slot(&F::setPilotTeleport), Slot(&F::avatarSkeleton), Slot(&F::seatVehicleControls),
        Slot(&F::vehicleControls), Slot(&F::weaponControls), Slot(&F::carriesNonVehicle), Slot(&F::reportPieceValue),
        Slot(&F::avatarName), Slot(&F::fetchRating), Slot(&F::storeRating), Slot(&F::fetchClubId),
        Slot(&F::zoneName), Slot(&F::zoneLocation), Slot(&F::activityZone), Slot(&F::positionInActivityZone),
        Slot(&F::requestActivityZoneRefresh), Slot(&F::restoreFurnitureToDefault), Slot(&F::avatarPosition),
        Slot(&F::setTeamUniform), Slot(&F::requestEventGroupIds), Slot(&F::reportMatchStarting),
        Slot(&F::eventIds), Slot(&F::eventMatchResults), Slot(&F::clearEventResults), Slot(&F::cancelPlacement),
        Slot(&F::hostHelper), Slot(&F::hostMemberCode), Slot(&F::allocatePieceIndex), Slot(&F::releasePieceIndex),
        Slot(&F::scheduleDeletePiece), Slot(&F::sysMesgSender), Slot(&F::addPendingLink),
        Slot(&F::releasePendingLink), Slot(&F::kitStaticRecord), Slot(&F::addPieceAtPose),
        Slot(&F::movePieceToPose), Slot(&F::pieceLayoutClass), Slot(&F::requestSlotRecount),
        Slot(&F::requestRehashPass)};
    // The number counts this list, not the interface, so a newly added operation needs its own
    // entry here and a higher count.
    ASSERT_EQ(std::size(framework), 87u);
    // A function inserted ahead of scriptEngine would push it from slot 2 to 3, and every later
    // entry would fail too. The lowest failing number therefore points at the place of the change.
    for (size_t i = 0; i < std::size(framework); ++i)
        EXPECT_EQ(framework[i], i) << "framework operation " << i;

    using L = PixGameLogicUnit;
    // deleteMe is an ordinary virtual at slot 20, which lets a unit be released through this
    // interface without a destructor in the table.
    const size_t logic[] = {
        Slot(&L::setGameKitFramework), Slot(&L::setEnvironment), Slot(&L::configFormat), Slot(&L::configData),
        Slot(&L::runtimeFormat), Slot(&L::runtimeData), Slot(&L::historyFormat), Slot(&L::historyData),
        Slot(&L::onComponentConfigStateUpdated), Slot(&L::onComponentRuntimeStateUpdated),
        Slot(&L::onHistoryStateUpdated), Slot(&L::onParticipantDiscovered), Slot(&L::onParticipantForgotten),
        Slot(&L::onPieceCreated), Slot(&L::onPieceReady), Slot(&L::onPieceDestroyed), Slot(&L::participantOfObject),
        Slot(&L::onDetectorTriggered), Slot(&L::notifyParticipantEnteredZone), Slot(&L::notifyParticipantExitedZone),
        Slot(&L::deleteMe), Slot(&L::getInterface), Slot(&L::onLogicDeve), Slot(&L::onLogicDanim), Slot(&L::onStep),
        Slot(&L::doidOfParticipant), Slot(&L::blocksPickUp), Slot(&L::blocksDrop), Slot(&L::onEventGroupIds),
        Slot(&L::formatScore), Slot(&L::scoreTitle), Slot(&L::detailText), Slot(&L::detailTitle),
        Slot(&L::summaryText), Slot(&L::sportTitle), Slot(&L::compareScores), Slot(&L::showTagsLabel),
        Slot(&L::hideTagsLabel), Slot(&L::writeLayoutXml), Slot(&L::readLayoutXml)};
    ASSERT_EQ(std::size(logic), 40u);
    for (size_t i = 0; i < std::size(logic); ++i)
        EXPECT_EQ(logic[i], i) << "logic operation " << i;

    using C = PixGameKitControls;
    // Names shared with the framework have unrelated slots: pilotDoid is 1 here but 14 there.
    const size_t controls[] = {
        Slot(&C::iAmSob), Slot(&C::pilotDoid), Slot(&C::playerPos), Slot(&C::playerInZone),
        Slot(&C::playerCanManipulate), Slot(&C::playerIsOwner), Slot(&C::seconds), Slot(&C::sendDanim),
        Slot(&C::sendDeve), Slot(&C::destroyHud), Slot(&C::destroyAllHuds), Slot(&C::createHudFromDescription),
        Slot(&C::updateHudElementText), Slot(&C::updateHudElementPicture), Slot(&C::updateHudAlpha),
        Slot(&C::moveHud), Slot(&C::showHud), Slot(&C::setGuideArrowTarget), Slot(&C::numPiecesOfClass),
        Slot(&C::nthPieceOfClass), Slot(&C::piecePos), Slot(&C::playSFX), Slot(&C::teleportAvatar),
        Slot(&C::avoidInSlot), Slot(&C::sendSysMessageToPilot)};
    ASSERT_EQ(std::size(controls), 25u);
    for (size_t i = 0; i < std::size(controls); ++i)
        EXPECT_EQ(controls[i], i) << "controls operation " << i;

    using K = PixGameKitController;
    // The first entry expects slot 0, so no other virtual function may be declared ahead of
    // setControls or inherited before it.
    const size_t controller[] = {Slot(&K::setControls), Slot(&K::onActionKitLoaded), Slot(&K::onPlayerEntered),
                                 Slot(&K::onPlayerLeft),  Slot(&K::onStep),            Slot(&K::onDanim),
                                 Slot(&K::onDeve),        Slot(&K::onPilotGuiId)};
    for (size_t i = 0; i < std::size(controller); ++i)
        EXPECT_EQ(controller[i], i) << "controller operation " << i;

    using V = PixGameKitVehicleControls;
    const size_t vehicle[] = {Slot(&V::setVehicleTuning),        Slot(&V::setVehicleParkingBrakeRange),
                              Slot(&V::setVehicleStepRange),     Slot(&V::vehicleDriver),
                              Slot(&V::doid),                    Slot(&V::vehicleOwner),
                              Slot(&V::getVehicleClassIndex),    Slot(&V::lastVehicleTeleportStep),
                              Slot(&V::resetVehicleTeleportWatch)};
    for (size_t i = 0; i < std::size(vehicle); ++i)
        EXPECT_EQ(vehicle[i], i) << "vehicle operation " << i;
    using W = PixGameKitWeaponControls;
    // Slots are counted per interface, so doid is 2 here although it is 4 in the vehicle controls.
    EXPECT_EQ(Slot(&W::registerWeaponMonitor), 0u);
    EXPECT_EQ(Slot(&W::unregisterWeaponMonitor), 1u);
    EXPECT_EQ(Slot(&W::doid), 2u);
    using M = PixGameKitWeaponMonitor;
    EXPECT_EQ(Slot(&M::notifyWeaponFired), 0u);
    EXPECT_EQ(Slot(&M::notifyTargetHit), 1u);
    EXPECT_EQ(Slot(&M::isTriggerLocked), 2u);
}

}  // namespace
