// The chat record's script package on the real engine: records made by scripts written to the
// golden bytes, decoded records read and changed field by field, the owned text, the checks and
// their texts, the guard around records of user domains and the close function.
#include "RecordBindingsTestSupport.h"

#include "AccMessage/AccMessage.h"
#include "Tolua/ToluaGuard.h"

#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

// Two engines, system and borrower, see the same decoded records, while the records that scripts
// make belong to those scripts and are given back with deleteAccMessage. The split matters: a
// record from bindDecoded is deleted by decoded_, so a script that deleted it too would free it
// twice.
class AccMessageBindings : public SharedStatesFixture
{
protected:
    AccMessage* record(PixScriptEngine* e, const char* global) { return ScriptGlobal<AccMessage>(e, global); }
    // The bytes MakeTbufForAccMessage writes for the script's record `global`.
    Bytes scriptBytes(PixScriptEngine* e, const char* global)
    {
        return ScriptWrittenBytes(e, std::string("MakeTbufForAccMessage(") + global + ")");
    }
    // A record decoded from bytes in C++, bound to `global` of both engines.
    AccMessage* bindDecoded(const char* global, const Bytes& bytes)
    {
        // The chain ends with this call while the record lives on in decoded_, so whatever the
        // record keeps, its text included, has to be its own copy.
        WireChain chain(bytes);
        AccMessage* m = NewAccMessageFromTbufChain(chain);
        EXPECT_NE(m, nullptr);
        // Both globals hold the same pointer: a field set by one engine's script shows in the
        // other engine and through the pointer returned to C++.
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType(global, m, "AccMessage");
        decoded_.emplace_back(m);
        return m;
    }

private:
    std::vector<std::unique_ptr<AccMessage>> decoded_;
};

Bytes Position(double x, double y, double z)
{
    return WireCat({WireU64(DoubleToWireBits(x)), WireU64(DoubleToWireBits(y)), WireU64(DoubleToWireBits(z))});
}

TEST(AccMessagePackage, IsFiledAtLevelZeroWithItsCloseAtFour)
{
    ExpectPackageFiled("AccMessage", 0);
}

TEST_F(AccMessageBindings, RecordsMadeByScriptsWriteTheGoldenBytes)
{
    // Display attributes reach scripts from records: these two are decoded here.
    bindDecoded("COLOUR", WireCat({{3}, WireU64(1), {12, 3, 10, 20, 30}}));
    // Flags of 0 announce no settings, so the record ends right after the flag byte; in COLOUR the
    // flags 12 are followed by the attributes 3 and the colour 10, 20, 30.
    bindDecoded("NONE", WireCat({{3}, WireU64(1), {0}}));
    // The order on the wire is not the maker's: the newline maker takes the id before the flag,
    // yet (7, 200, 1) writes 1 and then 200. An id keeps its low byte, so 300 becomes 300 - 256 =
    // 44, and a nil flag is written as 0. The locally routed text writes nothing beyond its type
    // byte 13.
    const struct
    {
        const char* maker;
        Bytes bytes;
    } cases[] = {
        {"NewAccMessageTypeMesg('ABCDEFGH', AccMessageTriggerTyped)", {0, 1, 0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8}},
        {"NewAccMessageTypeMesg('', AccMessageTriggerNull)", {0, 0}},
        {"NewAccMessageTypeBackspace(7)", WireCat({{1}, WireU64(7)})},
        {"NewAccMessageTypeNewline(7, 200, 1)", WireCat({{2}, WireU64(7), {1, 200}})},
        {"NewAccMessageTypeNewline(7, 300, nil)", WireCat({{2}, WireU64(7), {0, 44}})},
        {"NewAccMessageTypeChatDisplay(7, COLOUR.accChatDisplayAttribute)", WireCat({{3}, WireU64(7), {12, 3, 10, 20, 30}})},
        {"NewAccMessageTypeChatDisplay(7, NONE.accChatDisplayAttribute)", WireCat({{3}, WireU64(7), {0}})},
        {"NewAccMessageTypeGesture(7, 4, 1, P.pos)", WireCat({{4}, WireU64(7), {4, 1}, Position(1.0, -2.0, 0.5)})},
        {"NewAccMessageTypeEmotionTarget(7, 8)", WireCat({{5}, WireU64(7), WireU64(8)})},
        {"NewAccMessageTypeMesgFromNewSender('Hi', 7, AccMessageTriggerTyped)", WireCat({{6}, WireU64(7), {1, 0x91, 0xA4}})},
        {"NewAccMessageTypeAddRecipient(7, 8)", WireCat({{7}, WireU64(7), WireU64(8)})},
        {"NewAccMessageTypeRemoveRecipient(7, 8)", WireCat({{8}, WireU64(7), WireU64(8)})},
        {"NewAccMessageTypeSetRecipientsForNextMessage()", WireCat({{10}, WireU64(0), {0, 0, 0, 0}})},
        {"NewAccMessageTypeBalloonReference(7, 8, 255)", WireCat({{11}, WireU64(7), WireU64(8), {255}})},
        {"NewAccMessageTypeTargettedGesture(7, 4, nil, 8, P.pos)",
         WireCat({{12}, WireU64(7), {4, 0}, WireU64(8), Position(1.0, -2.0, 0.5)})},
        {"NewAccMessageTypeLocallyRoutedMesg('local')", {13}},
        {"newAccMessage()", {99}},
    };
    for (PixScriptEngine* e : {system, borrower}) {
        // The gesture makers need a Triple, which scripts get here as the pos of a layer position;
        // P therefore has to exist before the first gesture case and is deleted after the last.
        RunOk(e, "P = newLayerCartesianPos(); P.pos.x_ = 1; P.pos.y_ = -2; P.pos.z_ = 0.5");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.maker);
            RunOk(e, std::string("M = ") + c.maker);
            EXPECT_EQ(Eval(e, "tolua.type(M)"), "AccMessage");
            EXPECT_EQ(scriptBytes(e, "M"), c.bytes);
            // M is about to be overwritten by the next maker, so its record is given back first.
            // COLOUR and NONE survive this because the chat display maker copied their attributes;
            // the second engine reads them again.
            RunOk(e, "deleteAccMessage(M)");
        }
        RunOk(e, "deleteLayerCartesianPos(P)");
    }
}

TEST_F(AccMessageBindings, DecodedRecordsReadFieldByField)
{
    bindDecoded("MESG", {0, 1, 0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8});
    bindDecoded("NEWLINE", WireCat({{2}, WireU64(7), {1, 200}}));
    AccMessage* display = bindDecoded("DISPLAY", WireCat({{3}, WireU64(7), {12, 3, 10, 20, 30}}));
    bindDecoded("ADD", WireCat({{7}, WireU64(~0ull), WireU64(8)}));
    bindDecoded("BALLOON", WireCat({{11}, WireU64(7), WireU64(8), {255}}));
    for (PixScriptEngine* e : {system, borrower}) {
        // Type 0 has no sender on the wire, so senderDoid reads as the 0 a new record starts with;
        // the byte after the type is the trigger.
        EXPECT_EQ(Eval(e, "MESG.type_ .. ',' .. MESG.trigger .. ',' .. MESG.senderDoid .. ',' .. MESG.message"),
                  "0,1,0,ABCDEFGH");
        EXPECT_EQ(Eval(e, "NEWLINE.type_ .. ',' .. NEWLINE.newline.nextMessage .. ',' .. NEWLINE.newline.balloonId"),
                  "2,1,200");
        EXPECT_EQ(Eval(e, "tolua.type(DISPLAY.accChatDisplayAttribute)"), "AccChatDisplayAttribute");
        // Keeping the structure in a global lets C++ fetch the pointer that the script was given.
        // It equals the address of the member inside the record, so a read hands out a reference
        // and not a copy.
        RunOk(e, "DA = DISPLAY.accChatDisplayAttribute");
        EXPECT_EQ(static_cast<void*>(e->getGlobal("DA")), static_cast<void*>(&display->accChatDisplayAttribute));
        // The sender is above 2^63: it reads as a signed number. The added doid shares its place
        // with the target doid.
        EXPECT_EQ(Eval(e, "ADD.senderDoid .. ',' .. ADD.addOrRemoveRecipientDoid .. ',' .. ADD.targetDoid"), "-1,8,8");
        EXPECT_EQ(Eval(e, "BALLOON.balloon.doid .. ',' .. BALLOON.balloon.id .. ',' .. tolua.type(BALLOON.balloon)"),
                  "8,255,structForBalloon");
        EXPECT_EQ(Eval(e, "BALLOON.message"), "nil") << "a record without a text";
        EXPECT_EQ(Eval(e, "AccMessageTypeRestrictedByPrivileges(ADD.type_)"), "nil");
    }
}

TEST_F(AccMessageBindings, ThePushedStructuresAreTheRecordsOwn)
{
    AccMessage* balloon = bindDecoded("BALLOON", WireCat({{11}, WireU64(7), WireU64(8), {255}}));
    AccMessage* newline = bindDecoded("NEWLINE", WireCat({{2}, WireU64(7), {1, 200}}));
    // b is a reference, so the two assignments land in the C++ record without writing b back. A
    // nil stored in a flag means false, and -3 shows that the id in memory is signed.
    RunOk(system, "local b = BALLOON.balloon; b.id = 300; b.doid = 9\n"
                  "NEWLINE.newline.nextMessage = nil; NEWLINE.newline.balloonId = -3");
    EXPECT_EQ(balloon->balloon.id, 300);
    EXPECT_EQ(balloon->balloon.doid, 9u);
    EXPECT_FALSE(newline->newline.nextMessage);
    EXPECT_EQ(Eval(system, "NEWLINE.newline.balloonId"), "-3");
    // The wire keeps the low byte of the 32-bit id.
    EXPECT_EQ(scriptBytes(system, "BALLOON"), WireCat({{11}, WireU64(7), WireU64(9), {44}}));
    // Assigning a structure copies it whole; the structures of their own start zeroed.
    RunOk(system, "S = newstructForBalloon(); Z = S.doid .. ',' .. S.id; S.doid = 5; S.id = 6; BALLOON.balloon = S\n"
                  "deletestructForBalloon(S)\n"
                  "N = newstructForNewline(); ZN = N.balloonId; N.nextMessage = 1; N.balloonId = 4; NEWLINE.newline = N\n"
                  "deletestructForNewline(N)");
    EXPECT_EQ(Eval(system, "Z .. ',' .. ZN"), "0,0,0");
    // S and N are already deleted at this point, so these values can come from nothing but the
    // copies inside the records.
    EXPECT_EQ(balloon->balloon.doid, 5u);
    EXPECT_EQ(balloon->balloon.id, 6);
    EXPECT_TRUE(newline->newline.nextMessage);
    EXPECT_EQ(newline->newline.balloonId, 4);
    // Display attributes pass by value into the maker and by copy into a record.
    RunOk(system, "D = NewAccMessageTypeChatDisplay(1, BALLOON.accChatDisplayAttribute)\n"
                  "BALLOON.accChatDisplayAttribute = D.accChatDisplayAttribute; deleteAccMessage(D)");
}

// A new record is of the null type, 99, and not of type 0, which is an ordinary text message; the
// other fields read here are zero or nil.
TEST_F(AccMessageBindings, ANewRecordIsNullAndEveryFieldZero)
{
    RunOk(system, "M = newAccMessage()");
    AccMessage* m = record(system, "M");
    EXPECT_EQ(Eval(system, "M.type_ .. ',' .. M.senderDoid .. ',' .. M.trigger .. ',' .. M.targetDoid"), "99,0,0,0");
    EXPECT_EQ(Eval(system, "M.balloon.id .. ',' .. M.newline.balloonId .. ',' .. M.addOrRemoveRecipientDoid"), "0,0,0");
    EXPECT_EQ(Eval(system, "M.message"), "nil");
    EXPECT_EQ(m->accChatDisplayAttribute.flags, 0u);
    EXPECT_EQ(m->recipientList.numRecipients, 0);
    EXPECT_EQ(Eval(system, "M:clone()"), "nil") << "a null record has no copy";
    RunOk(system, "deleteAccMessage(M)");
}

TEST_F(AccMessageBindings, TheTextIsAlwaysACopyOfTheRecordsOwn)
{
    RunOk(system, "M = NewAccMessageTypeMesg('first', AccMessageTriggerTyped)");
    AccMessage* m = record(system, "M");
    // The old address is kept for comparison and must not be read after the next assignment, which
    // releases the block. ToluaAccMessageSetMessage makes the copy before it deletes the old text,
    // so both blocks exist for a moment and their addresses must differ.
    const WChar* before = m->message;
    // The decimal escapes 195 and 169 are the bytes C3 A9, the UTF-8 form of U+00E9, which become
    // one UTF-16 unit in the record and two bytes again when read back. Setting t to nil drops the
    // script's own reference to the string.
    RunOk(system, "local t = 'caf\\195\\169'; M.message = t; t = nil");
    EXPECT_NE(m->message, before);
    EXPECT_EQ(std::u16string(m->message), u"caf\u00E9");
    EXPECT_EQ(Eval(system, "M.message"), "caf\xC3\xA9");
    RunOk(system, "M.message = 42");
    EXPECT_EQ(std::u16string(m->message), u"42") << "a number passes as its text";
    RunOk(system, "M.message = nil");
    EXPECT_EQ(m->message, nullptr);
    EXPECT_EQ(Eval(system, "M.message"), "nil");
    // A record of another type takes a text too; the writer sends what its type says.
    RunOk(system, "B = NewAccMessageTypeBackspace(3); B.message = 'kept'; C = B:clone()");
    EXPECT_EQ(scriptBytes(system, "B"), WireCat({{1}, WireU64(3)}));
    EXPECT_EQ(record(system, "C")->message, nullptr) << "the copy is made by the type's maker";
    RunOk(system, "deleteAccMessage(M); deleteAccMessage(B); deleteAccMessage(C)");
}

TEST_F(AccMessageBindings, CloneCopiesTheRecordAndLogsIt)
{
    TestLogCapture log;
    LogSetFacilityLevelSink(u"AccMessage", 5, LogSinkFile);
    RunOk(system, "M = NewAccMessageTypeMesgFromNewSender('hello', 4, AccMessageTriggerExperienceFramework); C = M:clone()");
    AccMessage* m = record(system, "M");
    AccMessage* c = record(system, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, m);
    EXPECT_NE(c->message, m->message);
    EXPECT_EQ(Eval(system, "C.type_ .. ',' .. C.senderDoid .. ',' .. C.trigger .. ',' .. C.message"), "6,4,2,hello");
    // Clone prints with a prefix that ends in a space and the printer adds ' - ' behind it, hence
    // the two spaces; the prefix 'script' below gives one.
    EXPECT_EQ(log.count(u"Cloning message:  - mesg (new sender) from 4: 'hello'.\n"), 1);
    RunOk(system, "PrintAccMessageContents('script', C)");
    EXPECT_EQ(log.count(u"script - mesg (new sender) from 4: 'hello'.\n"), 1);
    RunOk(system, "PrintAccMessageContents(nil, nil); deleteAccMessage(M); deleteAccMessage(C)");
}

// A true result reaches the script as 1 and a false one as nil. Adding and removing a recipient,
// types 7 and 8, are the unrestricted ones in the table; the null type 99 counts as restricted.
TEST_F(AccMessageBindings, RestrictedByPrivilegesAndTheConstants)
{
    const struct
    {
        const char* type;
        const char* restricted;
    } cases[] = {{"7", "nil"}, {"8", "nil"}, {"0", "1"}, {"6", "1"}, {"13", "1"}, {"99", "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval(system, std::string("AccMessageTypeRestrictedByPrivileges(") + c.type + ")"), c.restricted) << c.type;
    EXPECT_EQ(Eval(borrower, "AccMessageTypeNull .. ',' .. AccMessageTypeChatdisplay .. ',' .. AccMessageTypeEndMarker"),
              "99,3,14");
    EXPECT_EQ(Eval(borrower, "AccMessageTriggerEndMarker .. ',' .. AccMessageMaxRecipientsInForwardedMessage"), "3,2");
    EXPECT_EQ(Eval(system, "NewAccMessageTypeReinitializeRecipientList"), "nil");
    EXPECT_EQ(Eval(system, "castToAccMessage"), "nil");
}

// Nil is the reader's answer for the null type, for a cut record and for a nil chain; none of them
// raises an error, so a script has to test the result before it uses it.
TEST_F(AccMessageBindings, ReadingAChainGivesARecordOrNil)
{
    WireChain balloon(WireCat({{11}, WireU64(7), WireU64(8), {3}}));
    WireChain null(Bytes{99});
    // Type 11 needs 8 bytes of sender, 8 of doid and one of id; this chain stops 2 bytes into the
    // sender.
    WireChain cut(Bytes{11, 0, 0});
    system->setGlobalUserType("BALLOON", balloon.get(), "PoTbufChain");
    system->setGlobalUserType("NULL", null.get(), "PoTbufChain");
    system->setGlobalUserType("CUT", cut.get(), "PoTbufChain");
    RunOk(system, "M = NewAccMessageFromTbufChain(BALLOON)");
    EXPECT_EQ(Eval(system, "M.balloon.doid .. ',' .. M.balloon.id"), "8,3");
    EXPECT_EQ(Eval(system, "NewAccMessageFromTbufChain(NULL)"), "nil");
    EXPECT_EQ(Eval(system, "NewAccMessageFromTbufChain(CUT)"), "nil");
    EXPECT_EQ(Eval(system, "NewAccMessageFromTbufChain(nil)"), "nil");
    RunOk(system, "deleteAccMessage(M)");
}

// Two kinds of refusal are told apart by their texts. An argument of a wrong type, or a missing
// object, is named by position with the expected type; nil passes that check for texts and objects
// and is then refused by name as an invalid parameter.
TEST_F(AccMessageBindings, ChecksRaiseTheirTexts)
{
    RunOk(system, "M = newAccMessage()");
    const struct
    {
        const char* code;
        const char* error;
    } cases[] = {
        {"NewAccMessageTypeGesture(1, 2, 1)",
         "error in function 'NewAccMessageTypeGesture'. in func toluaI_AccMessage_NewAccMessageTypeGesture00\n"
         "     argument #4 is '[no object]'; 'const Triple' expected.\n"},
        {"NewAccMessageTypeNewline(1, 2, 'yes')",
         "error in function 'NewAccMessageTypeNewline'. in func toluaI_AccMessage_NewAccMessageTypeNewline00\n"
         "     argument #3 is 'string'; 'bool' expected.\n"},
        {"NewAccMessageTypeMesg(nil, 1)",
         "invalid 'text' in function 'NewAccMessageTypeMesg' in func toluaI_AccMessage_NewAccMessageTypeMesg00"},
        {"NewAccMessageTypeMesgFromNewSender(nil, 1, 1)",
         "invalid 'text' in function 'NewAccMessageTypeMesgFromNewSender' in func "
         "toluaI_AccMessage_NewAccMessageTypeMesgFromNewSender00"},
        {"NewAccMessageTypeLocallyRoutedMesg(nil)",
         "invalid 'text' in function 'NewAccMessageTypeLocallyRoutedMesg' in func "
         "toluaI_AccMessage_NewAccMessageTypeLocallyRoutedMesg00"},
        {"NewAccMessageTypeChatDisplay(1, nil)",
         "invalid 'attribute' in function 'NewAccMessageTypeChatDisplay' in func "
         "toluaI_AccMessage_NewAccMessageTypeChatDisplay00"},
        {"MakeTbufForAccMessage(nil)",
         "invalid 'message' in function 'MakeTbufForAccMessage' in func toluaI_AccMessage_MakeTbufForAccMessage00"},
        {"deleteAccMessage(nil)",
         "invalid 'self' in function 'deleteAccMessage' in func toluaI_AccMessage_deleteAccMessage00"},
        {"M.message = M", "invalid type in variable assignment. in func toluaI_set_AccMessage_AccMessage_message\n"
                          "     value is 'AccMessage'; 'string' expected.\n"},
        {"M.type_ = 'seven'", "invalid type in variable assignment. in func toluaI_set_AccMessage_AccMessage_type_\n"
                              "     value is 'string'; 'number' expected.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    // nil passes the check of a structure but leaves nothing to copy.
    for (const char* field : {"balloon", "newline", "accChatDisplayAttribute"}) {
        const std::string error = ErrorOf(system, std::string("M.") + field + " = nil");
        // Just the first line is compared, the one that names the setter; if there were no line
        // break, the whole text would be compared.
        EXPECT_EQ(error.substr(0, error.find('\n')),
                  std::string("invalid type in variable assignment. in func toluaI_set_AccMessage_AccMessage_") + field);
    }
    RunOk(system, "deleteAccMessage(M)");
}

// Reading a field on the class table itself, with no object, calls the accessor with a nil self.
// The error then names the field and the accessor, for a nested structure as well.
TEST_F(AccMessageBindings, ANilSelfNamesTheAccessor)
{
    EXPECT_EQ(ErrorOf(system, "local x = structForBalloon.doid"),
              "invalid 'self' in accessing variable 'doid' in func toluaI_get_AccMessage_structForBalloon_doid");
    EXPECT_EQ(ErrorOf(borrower, "local x = AccMessage.message"),
              "invalid 'self' in accessing variable 'message' in func toluaI_get_AccMessage_AccMessage_message");
    EXPECT_EQ(ErrorOf(system, "AccMessage.clone(nil)"),
              "invalid 'self' in function 'clone' in func toluaI_AccMessage_AccMessage_clone00");
}

// A record whose type a script changed still gives back every block it holds.
TEST_F(AccMessageBindings, ATypeChangedByAScriptFreesWhatTheRecordOwns)
{
    UserDomain domain;
    // The baseline is taken before the records are made, so the last check, which expects the same
    // number, fails if a block of either record is left behind.
    const u32 empty = domain.inUse();
    AccMessage* text = domain.inside([] { return NewAccMessageTypeMesg(u"a line of chat", AccMessageTriggerTyped); });
    AccMessage* list = domain.inside([] {
        AccMessage* m = NewAccMessageTypeSetRecipientsForNextMessage();
        // The record takes the array over and releases it with itself, so count and array are set
        // together and inside the domain.
        m->recipientList.numRecipients = 2;
        m->recipientList.recipients = ZAMTA_NEW_ARRAY(u64, 2){5, 6};
        return m;
    });
    ASSERT_GT(domain.inUse(), empty);
    ASSERT_TRUE(ToluaNeedsGuard(text));
    system->setGlobalUserType("TEXT", text, "AccMessage");
    system->setGlobalUserType("LIST", list, "AccMessage");
    // The replaced text is given back and the new one lands in the record's domain.
    RunOk(system, "TEXT.message = 'another line'; TEXT.message = 'and one more'");
    // The types now promise other contents than the records hold. The writes to balloon and
    // newline would overwrite the text or list pointer if these shared their place with it, and a
    // release that went by type_ would miss the text or the list; the final count shows that
    // neither happens.
    RunOk(system, "TEXT.type_ = AccMessageTypeGesture; LIST.type_ = AccMessageTypeBalloonReference\n"
                  "local g = TEXT.balloon; g.doid = 123456789; g.id = 77; LIST.newline.balloonId = 5\n"
                  "deleteAccMessage(TEXT); deleteAccMessage(LIST)");
    EXPECT_EQ(domain.inUse(), empty);
}

TEST_F(AccMessageBindings, AFaultInARecordOfAUserDomainIsAScriptError)
{
    UserDomain doomed(0x100);
    AccMessage* record = doomed.inside([] { return NewAccMessageTypeBackspace(5); });
    system->setGlobalUserType("M", record, "AccMessage");
    // The read works while the domain lives, so the errors after terminate come from the domain's
    // end and not from the binding of the record.
    EXPECT_EQ(Eval(system, "M.senderDoid"), "5");
    doomed.terminate();
    EXPECT_EQ(ErrorOf(system, "local x = M.senderDoid"),
              "FID error calling from system into user space at toluaI_get_AccMessage_AccMessage_senderDoid");
    EXPECT_EQ(ErrorOf(system, "M.type_ = 3"),
              "FID error calling from system into user space at toluaI_set_AccMessage_AccMessage_type_");
    EXPECT_EQ(ErrorOf(system, "M:clone()"), "FID error calling from system into user space at toluaI_AccMessage_AccMessage_clone00");
    EXPECT_EQ(Eval(system, "AccMessageTypeNull"), "99") << "the state goes on";
}

TEST(AccMessagePackage, CloseRemovesEveryGlobal)
{
    // The list mixes classes, makers, deleters, functions and constants; of the makers by type it
    // names NewAccMessageTypeMesg alone.
    ExpectCloseRemoves("AccMessage", {"AccMessage", "structForBalloon", "structForNewline", "newAccMessage",
                                             "deleteAccMessage", "newstructForBalloon", "deletestructForBalloon",
                                             "newstructForNewline", "deletestructForNewline", "NewAccMessageTypeMesg",
                                             "NewAccMessageFromTbufChain", "MakeTbufForAccMessage", "PrintAccMessageContents",
                                             "AccMessageTypeRestrictedByPrivileges", "AccMessageTypeNull",
                                             "AccMessageTriggerEndMarker", "AccMessageMaxRecipientsInForwardedMessage"});
}

}  // namespace
