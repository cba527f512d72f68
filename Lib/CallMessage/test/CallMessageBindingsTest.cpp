// The conversation record's script package on the real engine: records made by scripts written to
// the golden bytes, the subject accessors, raw data bounded by its span and its limit, the
// cleaning of a converted copy, the checks and their texts, the guard and the close function.
#include "AccMessage/test/RecordBindingsTestSupport.h"

#include "CallMessage/CallMessage.h"
#include "Tolua/ToluaGuard.h"

#include <string>

namespace {

using Bytes = std::vector<u8>;

// Runs script text in two engines, system and borrower, and checks the outcome through script
// globals: as text from Eval, as a C++ pointer from record, or as wire bytes from scriptBytes. Raw
// bytes travel from a WireChain bound to a global, through a span in the script buffer T, into the
// record that copies them. Records made by a script have no C++ owner, so a test ends by calling
// deleteCallMessage on them, and T needs its own deleteMe.
class CallMessageBindings : public SharedStatesFixture
{
protected:
    // The script side still owns the record. The pointer must not be used after a script has run
    // deleteCallMessage on it.
    CallMessage* record(PixScriptEngine* e, const char* global) { return ScriptGlobal<CallMessage>(e, global); }
    Bytes scriptBytes(PixScriptEngine* e, const char* global)
    {
        // The name is pasted into a call, and the writer makes the record's texts printable in
        // place. Taking the bytes can therefore change the record: a text of 'h' and a newline is
        // 'h|' afterwards.
        return ScriptWrittenBytes(e, std::string("MakeTbufForCallMessage(") + global + ")");
    }
    // A chain of the given bytes bound to `global` of both engines, from which scripts copy bytes
    // into a span of their own (spans last until the outermost call returns).
    void bindBytes(const char* global, const Bytes& bytes)
    {
        // The engines get a bare pointer, so the chain has to stay at one address for as long as
        // scripts may name it. Holding it by unique_ptr lets the vector grow without moving the
        // chain itself.
        chains_.push_back(std::make_unique<WireChain>(bytes));
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType(global, chains_.back()->get(), "PoTbufChain");
    }
    // Script text that leaves in P a span of n bytes copied from the chain `global`, in buffer T.
    static std::string span(const char* global, int n)
    {
        const std::string count = std::to_string(n);
        // span("DATA", 3) gives "T = DebuggingNewTbuf('script', 1); P = T:extend(3, 'script', 2);
        // DATA:copyChainData(0, P, 3); ". Put it in front of the code that uses P, within the same
        // run, because P is no longer a span once that run returns.
        return std::string("T = DebuggingNewTbuf('script', 1); P = T:extend(") + count + ", 'script', 2); " + global +
               ":copyChainData(0, P, " + count + "); ";
    }

private:
    std::vector<std::unique_ptr<WireChain>> chains_;
};

TEST(CallMessagePackage, IsFiledAtLevelZeroWithItsCloseAtFour)
{
    ExpectPackageFiled("CallMessage", 0);
}

TEST_F(CallMessageBindings, RecordsMadeByScriptsWriteTheGoldenBytes)
{
    // Value initialisation matters here: the two colour bytes not set below must be written as 0.
    // The expected tail 12, 1, 0, 0, 7, 1 is flags, font attributes, three colour bytes and the
    // forward flag.
    AccChatDisplayAttribute a{};
    a.flags = 12;
    a.fontAttributes = 1;
    a.fontColor[2] = 7;
    bindBytes("DATA", {0xDE, 0xAD, 0x00});
    const struct
    {
        // A script expression that yields one record. A nil flag is written as 0 and a nil text as
        // length 0.
        const char* maker;
        // The type takes one byte and the group id the next eight. Texts are a u32 count followed
        // by one byte per unit, but the kind of a Raw record has a one-byte count. The initiation
        // id comes before the doids although the struct holds it last, and RemoveConversation and
        // InviteAccept end in an extra 0 byte. Raw data is written unchanged, while the newline in
        // 'h\n', being below 32, becomes '|'.
        Bytes bytes;
    } cases[] = {
        {"NewCallMessageTypeNewConversation(5, 3, 6, 7, 1, nil, 'p', 'xy')",
         WireCat({{0}, WireU64(5), {3}, WireU64(6), WireU64(7), {1, 0}, WireU32(1), {'p'}, WireU32(2), {'x', 'y'}})},
        {"NewCallMessageTypeNewConversation(5, CallInitiationIdNull, 6, 7, nil, 1, nil, nil)",
         WireCat({{0}, WireU64(5), {31}, WireU64(6), WireU64(7), {0, 1}, WireU32(0), WireU32(0)})},
        {"NewCallMessageTypeRemoveConversation(5, 6)", WireCat({{1}, WireU64(5), WireU64(6), {0}})},
        {"NewCallMessageTypeInvite(5, 6, 7, nil)", WireCat({{2}, WireU64(5), WireU64(6), WireU64(7), WireU32(0)})},
        {"NewCallMessageTypeInviteAccept(5, 6)", WireCat({{3}, WireU64(5), WireU64(6), {0}})},
        {"NewCallMessageTypeInviteReject(5, 6, 129)", WireCat({{4}, WireU64(5), WireU64(6), {129}})},
        {"NewCallMessageTypeInviteFailure(5, 6, 7, 'no', CallInviteFailureTypeNoSpaceLeft)",
         WireCat({{5}, WireU64(5), WireU64(6), WireU64(7), {6}, WireU32(2), {'n', 'o'}})},
        {"NewCallMessageTypeLeaveConversation(5, 6, 7)", WireCat({{6}, WireU64(5), WireU64(6), WireU64(7)})},
        {"NewCallMessageTypeMessage(5, 6, 'h\\n', 1)", WireCat({{7}, WireU64(5), WireU64(6), {1}, WireU32(2), {'h', '|'}})},
        {"NewCallMessageTypeCallProps(5, 'a=1')", WireCat({{8}, WireU64(5), WireU32(3), {'a', '=', '1'}})},
        {"NewCallMessageTypeChatDisplay(5, 6, ATTRIBUTES, 1)", WireCat({{9}, WireU64(5), WireU64(6), {12, 1, 0, 0, 7, 1}})},
        {"NewCallMessageTypeRaw(5, 6, 'kind', 3, P, 1)",
         WireCat({{10}, WireU64(5), WireU64(6), {4, 'k', 'i', 'n', 'd'}, WireU32(3), {0xDE, 0xAD, 0x00}, {1}})},
        {"NewCallMessageTypeRaw(5, 6, nil, 0, nil, nil)", WireCat({{10}, WireU64(5), WireU64(6), {0}, WireU32(0), {0}})},
        {"newCallMessage()", WireCat({{99}, WireU64(0)})},
    };
    for (PixScriptEngine* e : {system, borrower}) {
        e->setGlobalUserType("ATTRIBUTES", &a, "AccChatDisplayAttribute");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.maker);
            // T is deleted before the record is written, so the Raw case passes only if the record
            // took its own copy of the three bytes. The other makers ignore P.
            RunOk(e, span("DATA", 3) + "M = " + c.maker + "; T:deleteMe('script', 3)");
            EXPECT_EQ(Eval(e, "tolua.type(M)"), "CallMessage");
            EXPECT_EQ(scriptBytes(e, "M"), c.bytes);
            // The next case overwrites M, so the record has to be freed here or its last reference
            // is lost.
            RunOk(e, "deleteCallMessage(M)");
        }
    }
}

TEST_F(CallMessageBindings, TheAccessorsReadTheSubjectTheCodeAndTheText)
{
    RunOk(system, "MESG = NewCallMessageTypeMessage(-1, 11, 'hello', nil)\n"
                  "ACCEPT = NewCallMessageTypeInviteAccept(2, 12)\n"
                  "REJECT = NewCallMessageTypeInviteReject(3, 13, CallInviteRejectCodeAvailabilityFlag + CallInviteRejectCodeDeclined)\n"
                  "FAIL = NewCallMessageTypeInviteFailure(4, 14, 15, 'full', CallInviteFailureTypeNoSpaceLeft)\n"
                  "NONE = newCallMessage()");
    // groupId is unsigned, yet the -1 given by the script reads back as -1.
    EXPECT_EQ(Eval(system, "MESG.type_ .. ',' .. MESG.groupId"), "7,-1");
    // The doid accessors all read the first place of the union, so author and owner both give 11
    // for a Message record.
    EXPECT_EQ(Eval(system, "MESG:safeAuthorDoid() .. ',' .. MESG:safeOwnerDoid() .. ',' .. MESG:safeMessage()"),
              "11,11,hello");
    EXPECT_EQ(Eval(system, "ACCEPT:safeMessage()"), "nil");
    EXPECT_EQ(Eval(system, "ACCEPT:safeAcceptingDoid() .. ',' .. ACCEPT:safeInvitedDoid() .. ',' .. ACCEPT:safeRejectingDoid()"),
              "12,12,12");
    // 128 + 1 = 129: the availability flag is added to the Declined code, and both come back in
    // the one byte.
    EXPECT_EQ(Eval(system, "REJECT:safeRejectCode() .. ',' .. REJECT:safeRejectingDoid()"), "129,13");
    // For an InviteFailure the shared first place holds the invited doid, 14, and not the
    // recipient, 15.
    EXPECT_EQ(Eval(system, "FAIL:safeMessage() .. ',' .. FAIL:safeInvitedDoid()"), "full,14");
    // A fresh record has type Null (99) and zeros where the accessors read the union, so they can
    // be called before anything is filled in.
    EXPECT_EQ(Eval(system, "NONE.type_ .. ',' .. NONE.groupId .. ',' .. NONE:safeOwnerDoid() .. ',' .. NONE:safeRejectCode()"),
              "99,0,0,0");
    EXPECT_EQ(Eval(system, "NONE:safeMessage()"), "nil");
    // The text is picked by type: a Message record changed to an InviteAccept shows none.
    RunOk(system, "MESG.type_ = CallMessageTypeInviteAccept; MESG.groupId = 77");
    EXPECT_EQ(Eval(system, "MESG:safeMessage()"), "nil");
    EXPECT_EQ(record(system, "MESG")->groupId, 77u);
    // Only the type and group id were changed. The doid 11 of the former Message sits in the
    // shared place and is now written as the accepting doid; the text 'hello' is still held but is
    // not written.
    EXPECT_EQ(scriptBytes(system, "MESG"), WireCat({{3}, WireU64(77), WireU64(11), {0}}));
    // type_ takes numbers that match no enumerator, and stays signed.
    RunOk(system, "MESG.type_ = -1");
    EXPECT_EQ(Eval(system, "MESG.type_"), "-1");
    RunOk(system, "deleteCallMessage(MESG); deleteCallMessage(ACCEPT); deleteCallMessage(REJECT)\n"
                  "deleteCallMessage(FAIL); deleteCallMessage(NONE)");
}

TEST_F(CallMessageBindings, CloneCopiesTheRecordAndLogsIt)
{
    TestLogCapture log;
    // Set before the script runs, because clone logs its line ahead of copying and that line is
    // counted below.
    LogSetFacilityLevelSink(u"CallMessage", 5, LogSinkFile);
    bindBytes("DATA", {1, 2, 3, 4});
    RunOk(system, span("DATA", 4) + "M = NewCallMessageTypeRaw(8, 9, 'bin', 4, P, 1); C = M:clone(); T:deleteMe('script', 3)");
    CallMessage* m = record(system, "M");
    CallMessage* c = record(system, "C");
    ASSERT_NE(c, nullptr);
    // Two records sharing one data block would free it twice when M and C are both deleted at the
    // end.
    EXPECT_NE(c->data, m->data);
    EXPECT_EQ(scriptBytes(system, "C"), scriptBytes(system, "M"));
    EXPECT_EQ(log.count(u"Cloning message: "), 1);
    RunOk(system, "PrintCallMessageContents(nil, nil); deleteCallMessage(M); deleteCallMessage(C)");
}

TEST_F(CallMessageBindings, RawDataComesFromASpanAndIsBounded)
{
    // One byte more than the limit, so that a length of 4097 still lies inside the span and can be
    // refused by the limit alone.
    bindBytes("DATA", Bytes(CallMessageRawDataLengthMax + 1, 0x5A));
    // Exactly 4096 bytes are accepted, as the limit is inclusive. The 2-byte call then replaces
    // that data.
    RunOk(system, span("DATA", CallMessageRawDataLengthMax + 1) +
                      "M = NewCallMessageTypeRaw(1, 2, 'bin', CallMessageRawDataLengthMax, P, nil)\n"
                      "M:safeSetRawData(2, P); T:deleteMe('script', 3)");
    CallMessage* m = record(system, "M");
    EXPECT_EQ(m->dataLen, 2u);
    EXPECT_EQ(m->data[1], 0x5A);
    // Length 0 needs no span: nil is accepted, the old data goes and the pointer becomes null. A
    // nil with length 3 is refused further down.
    RunOk(system, "M:safeSetRawData(0, nil)");
    EXPECT_EQ(m->dataLen, 0u);
    EXPECT_EQ(m->data, nullptr);
    const std::string raw = "error in function 'NewCallMessageTypeRaw'. in func toluaI_CallMessage_NewCallMessageTypeRaw00\n";
    const std::string set = "error in function 'safeSetRawData'. in func toluaI_CallMessage_CallMessage_safeSetRawData00\n";
    // The span is checked before the limit. Length -1 breaks both rules as a u32, and its error
    // names the bytes argument; 4097 inside a span of 4097 gets the plain error without an
    // argument line. For a method call self counts as argument 1, so the bytes are number 3 there
    // and number 5 in the maker.
    const struct
    {
        std::string code;
        std::string error;
    } cases[] = {
        // Beyond the limit, though inside the span.
        {span("DATA", CallMessageRawDataLengthMax + 1) + "NewCallMessageTypeRaw(1, 2, 'bin', CallMessageRawDataLengthMax + 1, P, nil)", raw},
        {span("DATA", CallMessageRawDataLengthMax + 1) + "M:safeSetRawData(CallMessageRawDataLengthMax + 1, P)", set},
        // Beyond the span.
        {span("DATA", 3) + "NewCallMessageTypeRaw(1, 2, 'bin', 4, P, nil)", raw + "     argument #5 is 'userdata'; 'bytes' expected.\n"},
        {span("DATA", 3) + "M:safeSetRawData(-1, P)", set + "     argument #3 is 'userdata'; 'bytes' expected.\n"},
        // Memory the state never got as a span, and no memory at all.
        {"NewCallMessageTypeRaw(1, 2, 'bin', 1, M, nil)", raw + "     argument #5 is 'CallMessage'; 'bytes' expected.\n"},
        {"M:safeSetRawData(3, nil)", set + "     argument #3 is 'nil'; 'bytes' expected.\n"},
    };
    for (const auto& c : cases) {
        // Just the leading part, as long as the expected text, is compared.
        EXPECT_EQ(ErrorOf(system, c.code).substr(0, c.error.size()), c.error) << c.code;
        // The refused call stops the script before it can delete T, so that is done here. Clearing
        // T keeps the last two cases, which make no buffer, from deleting the previous one again.
        RunOk(system, "if T then T:deleteMe('script', 4); T = nil end");
    }
    EXPECT_EQ(m->dataLen, 0u) << "a refused call changes nothing";
    RunOk(system, "deleteCallMessage(M)");
}

TEST_F(CallMessageBindings, MakeStringValidCleansAConvertedCopy)
{
    // The count may exceed the text (1000 against 5 units) or be negative, and the text may be
    // nil; none of these raises an error. Collecting the results in tables shows that the call
    // returns nothing.
    RunOk(system, "S = 'a\\tb\\nc'; R = {CallMessageMakeStringValid(S, 1000)}; R2 = {CallMessageMakeStringValid(S, -5)}\n"
                  "CallMessageMakeStringValid(nil, 3)");
    EXPECT_EQ(Eval(system, "getn(R) .. ',' .. getn(R2)"), "0,0");
    // The script's own string keeps its tab and newline, since the cleaning works on the converted
    // copy. True reads as 1 in this engine.
    EXPECT_EQ(Eval(system, "S == 'a\\tb\\nc'"), "1");
}

TEST_F(CallMessageBindings, TheConstants)
{
    EXPECT_EQ(Eval(borrower, "CallMaxNonZoneCalls .. ',' .. CallMaxZoneCalls .. ',' .. CallMaxCalls"), "4,1,5");
    // The null id, 31, is one past the highest valid id, so it cannot clash with a real one.
    EXPECT_EQ(Eval(borrower, "CallMinInitiationId .. ',' .. CallMaxInitiationId .. ',' .. CallInitiationIdNull"), "0,30,31");
    EXPECT_EQ(Eval(borrower, "CallInviteRejectCodeUnableToEstablish .. ',' .. CallInviteRejectCodeAvailabilityFlag"), "3,128");
    EXPECT_EQ(Eval(borrower, "CallMessageRawTypeLengthMax .. ',' .. CallMessageRawDataLengthMax"), "16,4096");
    EXPECT_EQ(Eval(borrower, "CallMessageTypeNull .. ',' .. CallMessageTypeRaw .. ',' .. CallMessageTypeEndMarker"), "99,10,11");
    EXPECT_EQ(Eval(borrower, "CallInviteFailureTypeNull .. ',' .. CallInviteFailureTypeOnlyOwnerAllowed .. ',' .. "
                             "CallInviteFailureTypeUnknownError"),
              "99,1,7");
    EXPECT_EQ(Eval(system, "castToCallMessage"), "nil");
}

TEST_F(CallMessageBindings, ReadingAChainGivesARecordOrNil)
{
    TestLogCapture log;
    // A whole record is 1 + 8 + 8 + 1 = 18 bytes.
    bindBytes("REJECT", WireCat({{4}, WireU64(5), WireU64(6), {129}}));
    // These 11 bytes end two bytes into the eight of the rejecting doid, so the reader runs short
    // in the middle of a field.
    bindBytes("CUT", WireCat({{4}, WireU64(5), {0, 0}}));
    RunOk(system, "M = NewCallMessageFromTbufChain(REJECT)");
    EXPECT_EQ(Eval(system, "M.type_ .. ',' .. M.groupId .. ',' .. M:safeRejectingDoid() .. ',' .. M:safeRejectCode()"),
              "4,5,6,129");
    EXPECT_EQ(Eval(system, "NewCallMessageFromTbufChain(CUT)"), "nil");
    EXPECT_EQ(log.count(u"NewCallMessageFromTbufChain - not enough bytes to get"), 1);
    // A nil chain gives nil and no script error.
    EXPECT_EQ(Eval(system, "NewCallMessageFromTbufChain(nil)"), "nil");
    RunOk(system, "deleteCallMessage(M)");
}

TEST_F(CallMessageBindings, ChecksRaiseTheirTexts)
{
    const struct
    {
        // Two kinds of refusal appear. A value of the wrong type, or an argument left out, gives
        // an 'expected' text; a nil where an object or text is required gives "invalid ...".
        // Leaving out the last argument of NewCallMessageTypeInvite fails, while an explicit nil
        // is accepted.
        const char* code;
        const char* error;
    } cases[] = {
        {"NewCallMessageTypeInvite(1, 2, 3)",
         "error in function 'NewCallMessageTypeInvite'. in func toluaI_CallMessage_NewCallMessageTypeInvite00\n"
         "     argument #4 is '[no object]'; 'string' expected.\n"},
        {"NewCallMessageTypeMessage(1, 2, nil, 1)",
         "invalid 'message' in function 'NewCallMessageTypeMessage' in func toluaI_CallMessage_NewCallMessageTypeMessage00"},
        {"NewCallMessageTypeInviteFailure(1, 2, 3, nil, 1)",
         "invalid 'message' in function 'NewCallMessageTypeInviteFailure' in func "
         "toluaI_CallMessage_NewCallMessageTypeInviteFailure00"},
        {"MakeTbufForCallMessage(nil)",
         "invalid 'message' in function 'MakeTbufForCallMessage' in func toluaI_CallMessage_MakeTbufForCallMessage00"},
        {"deleteCallMessage(nil)",
         "invalid 'self' in function 'deleteCallMessage' in func toluaI_CallMessage_deleteCallMessage00"},
        {"CallMessage.safeMessage(nil)",
         "invalid 'self' in function 'safeMessage' in func toluaI_CallMessage_CallMessage_safeMessage00"},
        {"local x = CallMessage.groupId",
         "invalid 'self' in accessing variable 'groupId' in func toluaI_get_CallMessage_CallMessage_groupId"},
        {"M = newCallMessage(); M.groupId = 'x'",
         "invalid type in variable assignment. in func toluaI_set_CallMessage_CallMessage_groupId\n"
         "     value is 'string'; 'number' expected.\n"},
    };
    // Texts are compared in full here. The last case assigns M before it fails, so that record
    // outlives the error and is deleted at the end of the test.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    // The texts that may be absent are.
    RunOk(system, "N = NewCallMessageTypeNewConversation(1, 2, 3, 4, 1, 1, nil, nil)\n"
                  "I = NewCallMessageTypeInvite(1, 2, 3, nil); P = NewCallMessageTypeCallProps(1, nil)");
    // An absent text stays a null pointer and is not turned into an empty string.
    EXPECT_EQ(record(system, "N")->initialCallProps, nullptr);
    EXPECT_EQ(record(system, "N")->inviteFactDetails, nullptr);
    EXPECT_EQ(record(system, "I")->inviteFactDetails, nullptr);
    EXPECT_EQ(record(system, "P")->callPropString, nullptr);
    RunOk(system, "deleteCallMessage(M); deleteCallMessage(N); deleteCallMessage(I); deleteCallMessage(P)");
}

// A record whose type a script changed still gives back every block it holds.
TEST_F(CallMessageBindings, ATypeChangedByAScriptFreesWhatTheRecordOwns)
{
    UserDomain domain;
    // The baseline is taken before any record exists, so that the final comparison covers the
    // records and all their blocks.
    const u32 empty = domain.inUse();
    const u8 data[5] = {1, 2, 3, 4, 5};
    // Made inside the domain, so the record and its two texts count towards the domain's use.
    CallMessage* conversation =
        domain.inside([] { return NewCallMessageTypeNewConversation(1, 2, 3, 4, true, true, u"props", u"details"); });
    CallMessage* raw = domain.inside([&] { return NewCallMessageTypeRaw(1, 2, u"bin", sizeof data, data, false); });
    CallMessage* message = domain.inside([] { return NewCallMessageTypeMessage(1, 2, u"a line", true); });
    CallMessage* properties = domain.inside([] { return NewCallMessageTypeCallProps(1, u"a=1"); });
    // Without this the final check would pass even if the records had been allocated elsewhere.
    ASSERT_GT(domain.inUse(), empty);
    ASSERT_TRUE(ToluaNeedsGuard(raw));
    const struct
    {
        const char* name;
        CallMessage* record;
    } records[] = {{"CONVERSATION", conversation}, {"RAW", raw}, {"MESSAGE", message}, {"PROPERTIES", properties}};
    for (const auto& r : records) system->setGlobalUserType(r.name, r.record, "CallMessage");
    bindBytes("DATA", {9, 9});
    // Raw data replaced from a script lands in the record's domain; the old data is given back.
    RunOk(system, span("DATA", 2) + "RAW:safeSetRawData(2, P); T:deleteMe('script', 3)");
    EXPECT_EQ(raw->dataLen, 2u);
    // Each record gets a type that does not match what it owns: the conversation holds two texts
    // as an InviteReject, the raw data sits in a Message. A destructor that chose by type_ would
    // leave those blocks behind. RAW now passes as a Message but has no text, so safeMessage gives
    // nil and needs the "or ''".
    RunOk(system, "CONVERSATION.type_ = CallMessageTypeInviteReject; RAW.type_ = CallMessageTypeMessage\n"
                  "MESSAGE.type_ = CallMessageTypeRaw; PROPERTIES.type_ = CallMessageTypeNull\n"
                  "local t = MESSAGE:safeRejectCode() .. (RAW:safeMessage() or '')\n"
                  "deleteCallMessage(CONVERSATION); deleteCallMessage(RAW)\n"
                  "deleteCallMessage(MESSAGE); deleteCallMessage(PROPERTIES)");
    EXPECT_EQ(domain.inUse(), empty);
}

TEST_F(CallMessageBindings, AFaultInARecordOfAUserDomainIsAScriptError)
{
    UserDomain doomed(0x100);
    CallMessage* record = doomed.inside([] { return NewCallMessageTypeInviteAccept(4, 5); });
    system->setGlobalUserType("M", record, "CallMessage");
    // Shows that the record can be reached while its domain lives, so the errors below come from
    // the termination.
    EXPECT_EQ(Eval(system, "M:safeAcceptingDoid()"), "5");
    doomed.terminate();
    // Length 0 with nil passes the argument checks, so the error arises from touching the record
    // itself. Its text names the binding function that was running.
    EXPECT_EQ(ErrorOf(system, "M:safeSetRawData(0, nil)"),
              "FID error calling from system into user space at toluaI_CallMessage_CallMessage_safeSetRawData00");
    EXPECT_EQ(ErrorOf(system, "local x = M.groupId"),
              "FID error calling from system into user space at toluaI_get_CallMessage_CallMessage_groupId");
    EXPECT_EQ(Eval(system, "CallMessageTypeNull"), "99") << "the state goes on";
}

TEST(CallMessagePackage, CloseRemovesEveryGlobal)
{
    // The names cover the class, its constructor and destructor functions, makers, plain functions
    // and constants.
    ExpectCloseRemoves("CallMessage", {"CallMessage", "newCallMessage", "deleteCallMessage",
                                              "NewCallMessageTypeMessage", "NewCallMessageTypeRaw",
                                              "NewCallMessageFromTbufChain", "PrintCallMessageContents",
                                              "CallMessageMakeStringValid", "MakeTbufForCallMessage",
                                              "CallMaxNonZoneCalls", "CallMessageTypeNull",
                                              "CallInviteFailureTypeUnknownError"});
}

}  // namespace
