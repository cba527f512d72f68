// The distributed-object package on the real engine: its vocabulary, the three state records, the
// orientation packing in its fine and coarse forms, position rounding and code offsets.
#include "Dob/DobBindingAdapters.h"
#include "Dob/DobPosition.h"
#include "Math/OriDasp.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

TEST(DobBindingPackage, IsFiledAtLevelZeroAndCloseRemovesEveryName)
{
    ExpectPackageFiled("Dob", 0);
    // The names are a selection: constants, the makers and deleters of the three records,
    // functions and the one string. Other constants, such as DobDupTypeDeve, are checked by value
    // further down.
    ExpectClosesRemove(
        {"Dob"},
        {"DobDupTypeDasp", "DoidNull", "DoidFirstNonReserved", "DobStateProcessBitSetMaxBits",
         "DobStatePositionOrNotValid", "newDobStatePositionOrNotValid", "deleteDobStatePositionOrNotValid",
         "DobStateNormalOrNotValid", "newDobStateNormalOrNotValid", "deleteDobStateNormalOrNotValid",
         "DobStateOriOrNotValid", "newDobStateOriOrNotValid", "deleteDobStateOriOrNotValid", "DaspCodeNull",
         "DobStandardDeveCodeDobOptions", "DobRoundPosVelByDobRefFrame", "DobRoundPosByDobRefFrame",
         "DobRoundPosVelBySmallDeltaPos", "DobGetPosByDobRefFrame", "DobSetOriByDobRefFrame", "DobGetOriByDobRefFrame",
         "DobSetOri", "DobGetOri", "DobRoundAndGetOri", "DobRoundOriFine", "DobRoundOriCoarse", "DobLocalPosMin",
         "DobSmallDeltaVelBits", "DaspDistTypeNull", "DaspDigestUnset", "DaspCodeToDaspCodeOffset",
         "DeveCodeToDeveCodeOffset", "DanimCodeToDanimCodeOffset", "DupCodeToDupCodeOffset", "DoidDiraMapEnvName",
         "DobOptionValueMuteLocalVoice", "DobOptionValueAvatarSpeaking"});
}

class DobBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(DobBindingsTest, ConstantsHaveTheLayersValues)
{
    // Eval gives its result as text, so the expected values are spelled as the script prints them,
    // -102.4 for instance, and -1 for the null codes.
    const std::pair<const char*, const char*> cases[] = {
        {"DobDupTypeDasp", "1"}, {"DobDupTypeDeve", "2"}, {"DobDupTypeDanim", "3"},
        {"DoidDiraMapRequestIdNull", "0"}, {"DaspCodeNumStandardDasps", "16"}, {"UuVersionNull", "0"},
        {"DoidNull", "0"}, {"DoidRoot", "1"}, {"DoidVoiceChannelWhisper", "2"}, {"DoidVoiceChannelSpeak", "3"},
        {"DoidVoiceChannelShout", "4"}, {"DoidVoiceChannelAdminBroadcast", "5"}, {"DoidGroupWithEveryone", "6"},
        {"DoidGroupWithNoone", "7"}, {"DoidTerrain", "8"}, {"DoidObjectCreator", "9"},
        {"DoidClothingPreserve", "10"}, {"DoidDummyDiraServer", "11"}, {"DoidFirstReplicatedOnAvMans", "9000"},
        {"DoidLastReplicatedOnAvMans", "9999"}, {"DoidFirstNonReserved", "1000000"},
        {"DobShortTermDurationInfinite", "1800"}, {"DobStateIdentifierLengthMax", "32"},
        {"DobStateProcessBitSetMaxBits", "1024"}, {"DaspCodeNull", "-1"}, {"DeveCodeNull", "-1"},
        {"DanimCodeNull", "-1"}, {"TerminalDaspCodeMax", "128"}, {"SubthobDaspCodeMax", "256"},
        {"TerminalDeveCodeMax", "128"}, {"SubthobDeveCodeMax", "256"}, {"TerminalDanimCodeMax", "128"},
        {"SubthobDanimCodeMax", "256"}, {"DaspPrettyPrintSizeMax", "5000"}, {"DaspMarshalledSizeMax", "256"},
        {"DobStandardDeveCodeSuiTunnel", "6"}, {"DobStandardDanimCodeSuiTunnel", "6"},
        {"DobStandardDeveCodeDobOptions", "7"}, {"DobLocalPosMin", "-1024"}, {"DobLocalPosMax", "1024"},
        {"DobLocalPosBits", "21"}, {"DobLocalVelMin", "-1024"}, {"DobLocalVelMax", "1024"},
        {"DobLocalVelBits", "18"}, {"DobSmallDeltaPosMin", "-102.4"}, {"DobSmallDeltaPosMax", "102.4"},
        {"DobSmallDeltaPosBits", "21"}, {"DobSmallDeltaVelMin", "-102.4"}, {"DobSmallDeltaVelMax", "102.4"},
        {"DobSmallDeltaVelBits", "18"}, {"DaspDistTypeAlwaysDelivered", "0"}, {"DaspDistTypeClientComputable", "1"},
        {"DaspDistTypeServerSecret", "2"}, {"DaspDistTypeUsuallyUniform", "4"}, {"DaspDistTypeNull", "7"},
        {"NumStepsPerDaspDigest", "16"}, {"DaspDigestMax", "7"}, {"DaspDigestEmpty", "8"},
        {"DaspDigestUnset", "9"}, {"DobOptionValueMuteLocalVoice", "0"}, {"DobOptionValueAvatarSpeaking", "1"},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Eval(engine, name), value) << name;
    EXPECT_EQ(Eval(engine, "type(DoidDiraMapEnvName) .. ' ' .. DoidDiraMapEnvName"), "string doidDiraMap");
}

TEST_F(DobBindingsTest, CodeOffsetsShiftByOneByteWithin32Bits)
{
    // The code is cut to a 32-bit integer, shifted left by 8 and given back unsigned. So -1
    // becomes 0xFFFFFF00, 4294967040, the same as 16777215; 16777216 is 2^24 and loses its only
    // set bit; 16777217 keeps just the low 1, giving 256; 2.7 counts as 2.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "256"}, {"0", "0"}, {"DaspCodeNull", "4294967040"}, {"16777216", "0"}, {"16777217", "256"},
        {"16777215", "4294967040"}, {"2.7", "512"},
    };
    for (const char* function :
         {"DaspCodeToDaspCodeOffset", "DeveCodeToDeveCodeOffset", "DanimCodeToDanimCodeOffset", "DupCodeToDupCodeOffset"})
        for (const auto& [code, offset] : cases)
            EXPECT_EQ(Eval(engine, std::string(function) + "(" + code + ")"), offset) << function << " " << code;
    // Lua takes a string such as '1' for a number, so a text that cannot be converted is needed to
    // reach the type error.
    EXPECT_EQ(ErrorOf(engine, "DaspCodeToDaspCodeOffset('1x')"),
              "error in function 'DaspCodeToDaspCodeOffset'. in func toluaI_Dob_DaspCodeToDaspCodeOffset00\n"
              "     argument #1 is 'string'; 'number' expected.\n");
}

TEST_F(DobBindingsTest, StateRecordsStartNotValidAndKeepWhatIsAssigned)
{
    // Three different components, one of them negative, would show a mix-up of axes. Both objects
    // live on this function's stack and are handed to the engine by address, so they must outlive
    // the scripts below.
    Triple t{1.5, -2, 3};
    FastOri ori(0, 0.6f, 0, 0.8f);
    engine->setGlobalUserType("T", &t, "Triple");
    engine->setGlobalUserType("O", &ori, "Ori");
    RunOk(engine, "P = newDobStatePositionOrNotValid(); N = newDobStateNormalOrNotValid(); R = newDobStateOriOrNotValid()");
    // A false flag reads as nil in the script, and assigning 1 makes it true in C++.
    EXPECT_EQ(Eval(engine, "tostring(P.valid) .. tostring(N.valid) .. tostring(R.valid)"), "nilnilnil");
    RunOk(engine, "P.valid = 1; P.pos = T; N.valid = 1; N.normal = T; R.valid = 1; R.ori = O");
    const auto* p = static_cast<const DobStatePositionOrNotValid*>(static_cast<void*>(engine->getGlobal("P")));
    const auto* n = static_cast<const DobStateNormalOrNotValid*>(static_cast<void*>(engine->getGlobal("N")));
    const auto* r = static_cast<const DobStateOriOrNotValid*>(static_cast<void*>(engine->getGlobal("R")));
    ASSERT_TRUE(p && n && r);
    EXPECT_TRUE(p->valid && n->valid && r->valid);
    EXPECT_EQ(p->pos.x(), 1.5);
    EXPECT_EQ(n->normal.y(), -2);
    // Assignment must neither round nor normalise the components, hence the exact comparison of
    // floats.
    EXPECT_EQ(r->ori.y, 0.6f);
    EXPECT_EQ(r->ori.w, 0.8f);
    EXPECT_EQ(Eval(engine, "P.pos:z()"), "3");
    EXPECT_EQ(ErrorOf(engine, "P.pos = 5"),
              "invalid type in variable assignment. in func toluaI_set_Dob_DobStatePositionOrNotValid_pos\n"
              "     value is 'number'; 'Triple' expected.\n");
    // p, n and r point at the records that the script frees here, so the checks through them have
    // to come before this line.
    RunOk(engine, "deleteDobStatePositionOrNotValid(P); deleteDobStateNormalOrNotValid(N); deleteDobStateOriOrNotValid(R)");
    const char* makers[] = {"newDobStatePositionOrNotValid", "newDobStateNormalOrNotValid", "newDobStateOriOrNotValid"};
    // The makers take no argument, and one too many is refused. Only the part of the message that
    // names the function is compared.
    for (const char* maker : makers)
        EXPECT_NE(ErrorOf(engine, std::string(maker) + "(1)").find(std::string("in function '") + maker + "'"),
                  std::string::npos)
            << maker;
}

// A turn of 30 degrees about y: the coarse form's 10-bit w lands 0.001 off, the fine form's 16-bit
// w within 0.0001.
TEST_F(DobBindingsTest, OrientationsPackAndUnpackInTheFormGiven)
{
    // The components use the half angle, 15 degrees: s is about 0.2588 and c about 0.9659. back
    // starts at zero, so a result that is never written cannot pass.
    const float s = static_cast<float>(std::sin(M_PI / 12)), c = static_cast<float>(std::cos(M_PI / 12));
    FastOri ori(0, s, 0, c), back(0, 0, 0, 0);
    OriDaspFine fine{};
    OriDaspCoarse coarse{};
    engine->setGlobalUserType("O", &ori, "Ori");
    engine->setGlobalUserType("B", &back, "Ori");
    engine->setGlobalUserType("F", &fine, "OriDaspFine");
    engine->setGlobalUserType("C", &coarse, "OriDaspCoarse");

    // The script names are the same for both forms; the type of F or C picks the form.
    RunOk(engine, "DobGetOri(O, F); DobSetOri(F, B)");
    // Axis 1 is y, the only non-zero one of x, y and z here; the check on back.y shows that
    // unpacking restores it.
    EXPECT_EQ(fine.rejectedAxis, 1u);
    EXPECT_NEAR(back.w, c, 1e-4);
    EXPECT_NEAR(back.y, s, 1e-4);

    RunOk(engine, "DobGetOri(O, C); DobSetOri(C, B)");
    EXPECT_EQ(coarse.rejectedAxis, 1u);
    EXPECT_NEAR(back.w, c, 2e-3);
    // The lower bound matters: a fine packing used by mistake would land within 0.0001 and pass
    // the check before this one.
    EXPECT_GT(std::fabs(back.w - c), 5e-4);

    RunOk(engine, "DobRoundOriFine(O)");
    EXPECT_NEAR(ori.w, c, 1e-4);
    // When no form fits, the error comes from the function numbered 00 and so asks for the fine
    // record.
    EXPECT_EQ(ErrorOf(engine, "DobSetOri(O, B)"),
              "error in function 'DobSetOri'. in func toluaI_Dob_DobSetOri00\n"
              "     argument #1 is 'Ori'; 'const OriDaspFine' expected.\n");
}

TEST_F(DobBindingsTest, PositionsRoundOnTheGridOfTheFrame)
{
    DobRefFrame frame;
    frame.setFromPos(Triple{100, 200, 300});
    ASSERT_TRUE(frame.isValid());
    // The position is given from the frame's origin, which need not be the point the frame was set
    // from. The offset 0.123456789 is about 1048701.92 steps above -1024, so it lies off the grid
    // and rounding has something to do.
    Triple pos(frame.origin().x() + 0.123456789, frame.origin().y(), frame.origin().z() - 5.5), vel{1, 2, 3};
    Triple outPos{0, 0, 0}, outVel{0, 0, 0};
    engine->setGlobalUserType("Fr", &frame, "DobRefFrame");
    engine->setGlobalUserType("P", &pos, "Triple");
    engine->setGlobalUserType("V", &vel, "Triple");
    engine->setGlobalUserType("OP", &outPos, "Triple");
    engine->setGlobalUserType("OV", &outVel, "Triple");
    RunOk(engine, "DobRoundPosVelByDobRefFrame(P, V, Fr, OP, OV)");
    // 21 bits over 2048: steps of 2048 / (2^21 - 1).
    const double step = 2048.0 / 2097151.0;
    EXPECT_NEAR(outPos.x(), pos.x(), step);
    // Steps are counted from -1024, the low end of the range, so 1024 is added before the
    // remainder is taken; it must vanish up to floating-point error.
    EXPECT_NEAR(std::remainder(outPos.x() - frame.origin().x() + 1024, step), 0, 1e-6);
    // 18 bits over 2048 give steps of about 0.0078; an error of one step is allowed.
    EXPECT_NEAR(outVel.z(), 3, 2048.0 / 262143.0);
    // A nil output is reported by its parameter name, in another form than an argument of the
    // wrong type.
    EXPECT_EQ(ErrorOf(engine, "DobRoundPosVelByDobRefFrame(P, V, Fr, nil, OV)"),
              "invalid 'outPos' in function 'DobRoundPosVelByDobRefFrame' in func "
              "toluaI_Dob_DobRoundPosVelByDobRefFrame00");
}

}  // namespace
