// The script package of the experience controls on the real engine: every operation called from
// a script with its arguments converted, the results as scripts see them, the checks that refuse
// slot and camera numbers outside the experience, and the argument errors.
#include "RecordingExperienceControls.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs short script snippets on a started engine and compares what they do with the text lines
// kept by a recording object, which the scripts reach as the global C. Each test sets the results
// the recorder should hand back, runs a script, then reads either the value the script sees or the
// recorded lines. The recorder's call list grows with each call, so tests clear it before the part
// they measure. Slot checks ask the same object for its number of slots, which leaves extra
// "numSlots" lines that many tests remove before comparing.
class ExperienceControlsBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the engine is started after it, and the global can be
        // set only on a started engine.
        ScriptEngineFixture::SetUp();
        engine = start(u"ExperienceFramework1")->myScriptEngine();
        // The cast passes the address of the PixExperienceControls part of the recorder, matching
        // the type name given beside it. If the recorder has several bases, its own address could
        // differ from that one.
        engine->setGlobalUserType("C", static_cast<PixExperienceControls*>(&controls), "PixExperienceControls");
    }
    // Null until SetUp has run; the fixture only borrows it and never deletes it.
    PixScriptEngine* engine = nullptr;
    // Held by value, so each test gets a new recorder with an empty history and default results:
    // googletest builds a new fixture object for every test. Scripts work on this very object
    // through C.
    RecordingExperienceControls controls;
};

// A plain TEST, because it needs neither the engine nor the recorder of the fixture above.
TEST(ExperienceControlsPackage, IsFiledAtLevelOneAndItsCloseRemovesItsGlobals)
{
    ExpectPackageFiled("PiExperienceControls", 1);
    // The first list names the package, the second the globals that must be gone after its close.
    // That covers the constants, the class name and the cast function, so a global added to the
    // package belongs in this list too.
    ExpectClosesRemove({"PiExperienceControls"},
                       {"ExperienceFrameworkCameraDefaultMaxVelocity", "ExperienceFrameworkIntimateCameraTightnessArgument",
                        "ExperienceFrameworkIntimateCameraZoomDistanceFactorArgument",
                        "ExperienceFrameworkIntimateCameraFovArgument", "ExperienceFrameworkIntimateCameraUiTypeArgument",
                        "ExperienceFrameworkIntimateCameraLeftSlotArgument",
                        "ExperienceFrameworkIntimateCameraRightSlotArgument", "ExperienceGenericDataUninitialized",
                        "PixExperienceControls", "castToPixExperienceControls"});
}

TEST_F(ExperienceControlsBindingsTest, TheConstants)
{
    // Values are written as text because Eval gives back the script's result as text, so "10" also
    // shows that the number prints without a fraction.
    const std::pair<const char*, const char*> values[] = {
        {"ExperienceFrameworkCameraDefaultMaxVelocity", "10"},
        {"ExperienceFrameworkIntimateCameraTightnessArgument", "0"},
        {"ExperienceFrameworkIntimateCameraZoomDistanceFactorArgument", "1"},
        {"ExperienceFrameworkIntimateCameraFovArgument", "2"},
        {"ExperienceFrameworkIntimateCameraUiTypeArgument", "3"},
        {"ExperienceFrameworkIntimateCameraLeftSlotArgument", "4"},
        {"ExperienceFrameworkIntimateCameraRightSlotArgument", "5"},
        {"ExperienceGenericDataUninitialized", "1023"},
    };
    for (const auto& [name, value] : values)
        EXPECT_EQ(Eval(engine, name), value) << name;
}

// Each pair holds a script call and the one line the recorder must write for it. The arguments are
// chosen to expose a wrong conversion: -3 shows that a sign is kept, 1 must arrive as true where a
// flag is wanted, and 1.5 and 0.25 are exact in binary, so they print unchanged. 123456789012 cut
// to 32 bits would come out as 3197704724. A new operation needs a pair here.
TEST_F(ExperienceControlsBindingsTest, EveryOperationIsCalledWithItsArgumentsConverted)
{
    // Slot 2 of four, camera 7, texts named after their parameters; 64-bit numbers beyond 32 bits.
    const std::pair<const char*, const char*> calls[] = {
        {"C:setJoinText(2, 'text')", "setJoinText 2 text"},
        {"C:setTitleText(2, 'text')", "setTitleText 2 text"},
        {"C:setMoveOnLeave(2, 1.5, 1.5, 1.5)", "setMoveOnLeave 2 1.5 1.5 1.5"},
        {"C:setSlotBalloonVisibility(2, -3)", "setSlotBalloonVisibility 2 -3"},
        {"C:setNonmemberBalloonVisibility(-3)", "setNonmemberBalloonVisibility -3"},
        {"C:clearHotspot(5)", "clearHotspot 5"},
        {"C:setHotspotBalloonVisibility(5, -3)", "setHotspotBalloonVisibility 5 -3"},
        {"C:configureHotspot(5, -3, 1.5, 'joint', 1.5, 1.5, 1.5)", "configureHotspot 5 -3 1.5 joint 1.5 1.5 1.5"},
        {"C:addCameraOffset(7, 1.5, 1.5, 1.5)", "addCameraOffset 7 1.5 1.5 1.5"},
        {"C:addCameraLookAtOffset(7, 1.5, 1.5, 1.5)", "addCameraLookAtOffset 7 1.5 1.5 1.5"},
        {"C:setCameraFov(7, 1.5)", "setCameraFov 7 1.5"},
        {"C:newFixedCamera()", "newFixedCamera"},
        {"C:setCameraPosOffRoot(7, 1.5, 1.5, 1.5)", "setCameraPosOffRoot 7 1.5 1.5 1.5"},
        {"C:setCameraPosOffModel(7, 'joint', 1.5, 1.5, 1.5)", "setCameraPosOffModel 7 joint 1.5 1.5 1.5"},
        {"C:setCameraPosOffAvatar(7, 2, 'joint', 1.5, 1.5, 1.5)", "setCameraPosOffAvatar 7 2 joint 1.5 1.5 1.5"},
        {"C:setCameraLookAtPosOffRoot(7, 1.5, 1.5, 1.5)", "setCameraLookAtPosOffRoot 7 1.5 1.5 1.5"},
        {"C:setCameraLookAtPosOffModel(7, 'joint', 1.5, 1.5, 1.5)", "setCameraLookAtPosOffModel 7 joint 1.5 1.5 1.5"},
        {"C:setCameraLookAtPosOffAvatar(7, 2, 'joint', 1.5, 1.5, 1.5)", "setCameraLookAtPosOffAvatar 7 2 joint 1.5 1.5 1.5"},
        {"C:setCameraPositionPullTightness(7, 1.5)", "setCameraPositionPullTightness 7 1.5"},
        {"C:setCameraFocusPullTightness(7, 1.5)", "setCameraFocusPullTightness 7 1.5"},
        {"C:setCameraFovTightness(7, 1.5)", "setCameraFovTightness 7 1.5"},
        {"C:setCameraTightnessTightness(7, 1.5)", "setCameraTightnessTightness 7 1.5"},
        {"C:setCameraMaxVelocity(7, 1.5)", "setCameraMaxVelocity 7 1.5"},
        {"C:setCameraNearClipDistance(7, 1.5)", "setCameraNearClipDistance 7 1.5"},
        {"C:setCameraUiType(7, -3)", "setCameraUiType 7 -3"},
        {"C:setCameraName(7, 'name')", "setCameraName 7 name"},
        {"C:setCameraEnsureVisibility(1)", "setCameraEnsureVisibility true"},
        {"C:setCameraMaxFov(1.5)", "setCameraMaxFov 1.5"},
        {"C:newProceduralCamera('kind')", "newProceduralCamera kind"},
        {"C:setProceduralCameraStringArg(7, -3, 'text')", "setProceduralCameraStringArg 7 -3 text"},
        {"C:setProceduralCameraNumberArg(7, -3, 1.5)", "setProceduralCameraNumberArg 7 -3 1.5"},
        {"C:releaseCamera(7)", "releaseCamera 7"},
        {"C:delay(123456789012)", "delay 123456789012"},
        {"C:cutTo(7)", "cutTo 7"},
        {"C:dollyTo(7)", "dollyTo 7"},
        {"C:winkOutAvatarInSlot(2, 1)", "winkOutAvatarInSlot 2 true"},
        {"C:beginCameraSequence()", "beginCameraSequence"},
        {"C:beginTempCameraSequence()", "beginTempCameraSequence"},
        {"C:endCameraSequence()", "endCameraSequence"},
        {"C:clearCameraSequence()", "clearCameraSequence"},
        {"C:activeCamera()", "activeCamera"},
        {"C:baseCamera()", "baseCamera"},
        {"C:setBaseCamera(7)", "setBaseCamera 7"},
        {"C:cameraSequencePlaying()", "cameraSequencePlaying"},
        {"C:numSlots()", "numSlots"},
        {"C:avInSlot(2)", "avInSlot 2"},
        {"C:pilotSlot()", "pilotSlot"},
        {"C:isServer()", "isServer"},
        {"C:setMouseIdleTime(123456789012)", "setMouseIdleTime 123456789012"},
        {"C:mouseIdle()", "mouseIdle"},
        {"C:setPilotAvatarGenericData(5, 5)", "setPilotAvatarGenericData 5 5"},
        {"C:setExperienceGenericData(5, 5)", "setExperienceGenericData 5 5"},
        {"C:avatarGenericData(2, 5)", "avatarGenericData 2 5"},
        {"C:experienceGenericData(5)", "experienceGenericData 5"},
        {"C:avMood(2)", "avMood 2"},
        {"C:avInterest(2)", "avInterest 2"},
        {"C:setGazeOverride(2, 1, -3)", "setGazeOverride 2 true -3"},
        {"C:addEmotionsBank('name', 1)", "addEmotionsBank name true"},
        {"C:setNthBankEmotion(5, 5, 'emotion')", "setNthBankEmotion 5 5 emotion"},
        {"C:setNthBankEmotionEnabled(5, 5, 1)", "setNthBankEmotionEnabled 5 5 true"},
        {"C:setBaseEmotion(2, 'emotion', -3, 123456789012, 123456789012, 0.25, 0.25)", "setBaseEmotion 2 emotion -3 123456789012 123456789012 0.25 0.25"},
        {"C:sendChatText(2, 'text')", "sendChatText 2 text"},
        {"C:playEmotion(2, 65, 'emotion', 123456789012, -3, 123456789012, 123456789012, 123456789012, 0.25, 0.25, 1)", "playEmotion 2 65 emotion 123456789012 -3 123456789012 123456789012 123456789012 0.25 0.25 true"},
        {"C:stopEmotion(2, 65)", "stopEmotion 2 65"},
        {"C:finishEmotion(2, 65)", "finishEmotion 2 65"},
        {"C:clearAllEmotions(2, 1, 1)", "clearAllEmotions 2 true true"},
        {"C:emotionPlaying(2, 65)", "emotionPlaying 2 65"},
        {"C:smileyPlaying(2, 'smiley')", "smileyPlaying 2 smiley"},
        {"C:requestPilotLookAt(7)", "requestPilotLookAt 7"},
        {"C:requestPilotLookAtAngle(1.5, 1.5)", "requestPilotLookAtAngle 1.5 1.5"},
        {"C:requestPilotLookAtPosOffModel('joint', 1.5, 1.5, 1.5)", "requestPilotLookAtPosOffModel joint 1.5 1.5 1.5"},
        {"C:requestPilotLookAtPosOffAvatar(2, 'joint', 1.5, 1.5, 1.5)", "requestPilotLookAtPosOffAvatar 2 joint 1.5 1.5 1.5"},
        {"C:beginAvatarTurnToAngle(2, -3, 1, -3, -3, 1.5)", "beginAvatarTurnToAngle 2 -3 true -3 -3 1.5"},
        {"C:beginAvatarTurnToJoint(2, -3, 1, -3, -3, 'joint', 1.5, 1.5, 1.5)", "beginAvatarTurnToJoint 2 -3 true -3 -3 joint 1.5 1.5 1.5"},
        {"C:lookAtAv(2)", "lookAtAv 2"},
        {"C:lookAtSlot(2)", "lookAtSlot 2"},
        {"C:setSpaTreatmentsEnabled(2, 1)", "setSpaTreatmentsEnabled 2 true"},
        {"C:setSlotJoinAnimName(2, 'prefix', 'name')", "setSlotJoinAnimName 2 prefix name"},
        {"C:setSlotLeaveAnimName(2, 'prefix', 'name')", "setSlotLeaveAnimName 2 prefix name"},
        {"C:setSlotEmoticonFileName(2, 'category', 'file')", "setSlotEmoticonFileName 2 category file"},
        {"C:playSmiley(2, 'text')", "playSmiley 2 text"},
        {"C:stopSmiley(2, 'name')", "stopSmiley 2 name"},
        {"C:finishSmiley(2, 'name')", "finishSmiley 2 name"},
        {"C:suppressSmileyGestures(2, 1)", "suppressSmileyGestures 2 true"},
        {"C:skeletonIdFromSlotId(2)", "skeletonIdFromSlotId 2"},
        {"C:modelIndexFromSlotId(2)", "modelIndexFromSlotId 2"},
        {"C:modelIndexesInUse()", "modelIndexesInUse"},
        {"C:slotIdFromModelIndex(5)", "slotIdFromModelIndex 5"},
        {"C:numModels()", "numModels"},
        {"C:modelMaterial(5, 'mat')", "modelMaterial 5 mat"},
        {"C:setTimer(2, 1.5)", "setTimer 2 1.5"},
        {"C:cancelTimer(2)", "cancelTimer 2"},
        {"C:nodeOffsetFromOrigin('joint', -3)", "nodeOffsetFromOrigin joint -3"},
        {"C:setExclusionMode(-3)", "setExclusionMode -3"},
        {"C:setStanding(2, 1, 1, 1)", "setStanding 2 true true true"},
        {"C:moveAvatarToNode(2, 'node', 1.5, 1.5, 1.5, 1.5, 123456789012)", "moveAvatarToNode 2 node 1.5 1.5 1.5 1.5 123456789012"},
        {"C:returnAvatarToHomeNode(2, 123456789012)", "returnAvatarToHomeNode 2 123456789012"},
        {"C:nodeOffsetX(2)", "nodeOffsetX 2"},
        {"C:nodeOffsetY(2)", "nodeOffsetY 2"},
        {"C:nodeOffsetZ(2)", "nodeOffsetZ 2"},
        {"C:setExperienceIsHosted(1)", "setExperienceIsHosted true"},
        {"C:setExperienceRecordsMembershipInOidprops(1)", "setExperienceRecordsMembershipInOidprops true"},
        {"C:setMenuHidden(1)", "setMenuHidden true"},
    };
    for (const auto& [call, line] : calls) {
        // Without this the lines of earlier calls would still be in the list and the whole-list
        // comparison below would fail.
        controls.calls.clear();
        RunOk(engine, call);
        // The slot checks ask for the number of slots first.
        std::vector<std::string> got = controls.calls;
        // The line is kept for C:numSlots() itself, since there it is the expected result; erasing
        // it would leave an empty list. For the other calls it is only a trace of the slot check.
        if (std::string(call) != "C:numSlots()")
            std::erase(got, "numSlots");
        // Comparing the whole list, not just its last line, also fails an operation that reaches
        // the controls twice or sets off another one.
        EXPECT_EQ(got, std::vector<std::string>{line}) << call;
    }
}

TEST_F(ExperienceControlsBindingsTest, ResultsReachTheScriptAsTheirTypesSay)
{
    // Unsigned results keep their bits: -1 reads 4294967295.
    controls.u32Result = static_cast<u32>(-1);
    // Four operations share u32Result, and each must hand it over as unsigned; a signed conversion
    // would read -1 here.
    for (const char* call : {"C:pilotSlot()", "C:avMood(1)", "C:avInterest(1)", "C:lookAtSlot(1)"})
        EXPECT_EQ(Eval(engine, call), "4294967295") << call;
    // False has to become nil and not 0, because in Lua the number 0 counts as true in a
    // condition.
    controls.boolResult = false;
    EXPECT_EQ(Eval(engine, "C:cameraSequencePlaying()"), "nil");
    controls.boolResult = true;
    EXPECT_EQ(Eval(engine, "C:cameraSequencePlaying()"), "1");
    controls.doubleResult = -2.5;
    EXPECT_EQ(Eval(engine, "C:nodeOffsetY(3)"), "-2.5");
    // No result was set for this one: the text is the recorder's own answer, and it reaches the
    // script as a string.
    EXPECT_EQ(Eval(engine, "C:skeletonIdFromSlotId(0)"), "skel7");

    // A camera id travels as the same 64-bit integer; a fraction is cut toward zero.
    controls.u64Result = 129;
    // CAM is a global so that the next script, run separately, can still read the id.
    RunOk(engine, "CAM = C:newProceduralCamera('Intimate')");
    // Drops the line of newProceduralCamera, leaving only the two calls that follow.
    controls.calls.clear();
    // The first call sends 129 back as it came; the second passes 3.9, which arrives as camera 3.
    RunOk(engine, "C:setCameraFov(CAM, 50)\nC:setCameraFov(3.9, 50)");
    // Nothing is erased before this comparison, so it also shows that a check of the camera alone
    // does not ask for the number of slots.
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"setCameraFov 129 50", "setCameraFov 3 50"}));
    // The emotion number passes its low 8 bits.
    controls.calls.clear();
    // 257 is 256 + 1, so its low 8 bits are 1 and the controls see emotion 1.
    RunOk(engine, "C:emotionPlaying(0, 257)");
    // Only the last line is read, because the slot check may have put "numSlots" before it.
    EXPECT_EQ(controls.calls.back(), "emotionPlaying 0 1");
}

TEST_F(ExperienceControlsBindingsTest, ModelMaterialAnswersTheMaterialAndTheNameAfterTheCall)
{
    // The call gives two results. With no material set the first is nil, yet the second must still
    // arrive in its own place.
    RunOk(engine, "M, N = C:modelMaterial(1, 'wood')");
    EXPECT_EQ(Eval(engine, "M"), "nil");
    // The script passed 'wood' but gets "renamed": the second result is the name as the controls
    // left it, not the argument handed back.
    EXPECT_EQ(Eval(engine, "N"), "renamed");
    // The recorder noted the name on entry, so 'wood' stands here. The absence of "numSlots" shows
    // that the model index is not held against the slot count.
    EXPECT_EQ(controls.calls, std::vector<std::string>{"modelMaterial 1 wood"});
    // Aligned storage that serves only as a non-null address. The test looks at the type the
    // script sees and never at the contents, so no real material is needed.
    alignas(16) static char material[16];
    controls.materialResult = reinterpret_cast<PixMaterial*>(material);
    RunOk(engine, "M, N = C:modelMaterial(1, 'wood')");
    EXPECT_EQ(Eval(engine, "tolua.type(M)"), "PixMaterial");
    // Exactly two arguments are accepted: one too few and one too many both give an error.
    EXPECT_FALSE(ErrorOf(engine, "C:modelMaterial(1)").empty());
    EXPECT_FALSE(ErrorOf(engine, "C:modelMaterial(1, 'wood', 2)").empty());
}

TEST_F(ExperienceControlsBindingsTest, NodeOffsetFromOriginHandsOutTheExperiencesOwnVector)
{
    // The script's A and B refer to this local through its address, so it must outlive the
    // comparison below.
    Triple offset(1, 2, 3);
    controls.tripleResult = &offset;
    // The arguments differ but the recorder answers both with the same address, so A and B must
    // compare equal.
    RunOk(engine, "A = C:nodeOffsetFromOrigin('Rail', 2)\nB = C:nodeOffsetFromOrigin('Rail', 1)");
    EXPECT_EQ(Eval(engine, "tolua.type(A)"), "Triple");
    EXPECT_EQ(Eval(engine, "A == B"), "1");
    // A null vector must reach the script as nil, which it can test for, and not as an object
    // around a null address.
    controls.tripleResult = nullptr;
    EXPECT_EQ(Eval(engine, "C:nodeOffsetFromOrigin('Gone', 2)"), "nil");
}

// Tries numbers just past each limit, then the limits themselves. For cameras 145 is refused and
// 144 passes; for the four slots 4 is refused and 3 passes. 4294967297 is 2^32 + 1, which would
// pass as camera 1 if only its low 32 bits were checked.
TEST_F(ExperienceControlsBindingsTest, SlotsAndCamerasOutsideTheExperienceAreRefused)
{
    const std::pair<const char*, const char*> refused[] = {
        {"C:setJoinText(4, 'x')", "slot out of range in function 'setJoinText'"},  // four slots: 0 to 3
        {"C:setJoinText(-1, 'x')", "slot out of range in function 'setJoinText'"},  // reads as 4294967295
        {"C:avInSlot(4)", "slot out of range in function 'avInSlot'"},
        {"C:setCameraPosOffAvatar(1, 4, 'Head', 0, 0, 0)", "camera or slot out of range in function 'setCameraPosOffAvatar'"},
        {"C:setCameraFov(145, 30)", "camera out of range in function 'setCameraFov'"},  // beyond the procedural cameras
        {"C:setCameraFov(4294967297, 30)", "camera out of range in function 'setCameraFov'"},  // upper half set
        {"C:cutTo(200)", "camera out of range in function 'cutTo'"},
        {"C:playEmotion(9, 1, 'wave', 0, 0, 0, 0, 0, 0, 0, 1)", "slot out of range in function 'playEmotion'"},
        {"C:moveAvatarToNode(4, 'stage', 0, 0, 0, 0, 30)", "slot out of range in function 'moveAvatarToNode'"},
    };
    for (const auto& [call, reason] : refused) {
        controls.calls.clear();
        const std::string error = ErrorOf(engine, call);
        // Searching backwards from position 0 can match only at the start, so this says the
        // message begins with the reason; more text may follow it.
        EXPECT_EQ(error.rfind(reason, 0), 0u) << call << ": " << error;
        // Asking for the slot count is part of the check and is allowed. Any line left after this
        // means the refused call reached the controls.
        std::erase(controls.calls, "numSlots");
        EXPECT_TRUE(controls.calls.empty()) << call;
    }
    // The null camera and the last procedural one pass; so do the last slot and the hotspots,
    // which the controls check themselves.
    controls.calls.clear();
    // All four calls run in one script, so a refusal of one would fail RunOk. Hotspot 8 lies
    // beyond the four slots and still gets through.
    RunOk(engine, "C:cutTo(0)\nC:cutTo(144)\nC:setJoinText(3, 'x')\nC:clearHotspot(8)");
    std::erase(controls.calls, "numSlots");
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"cutTo 0", "cutTo 144", "setJoinText 3 x", "clearHotspot 8"}));
}

// The cases cover an argument too many, an argument too few and one of the wrong kind.
// setBaseEmotion gets six of its seven and playEmotion ten of its eleven, so the last argument of
// each is required and has no default.
TEST_F(ExperienceControlsBindingsTest, ArgumentErrorsNameTheirMethod)
{
    struct Case
    {
        const char* call;
        const char* method;
    };
    const Case cases[] = {
        {"C:setCameraEnsureVisibility(3, 1)", "setCameraEnsureVisibility"},
        {"C:setCameraMaxFov(3, 60)", "setCameraMaxFov"},
        {"C:beginCameraSequence(1)", "beginCameraSequence"},
        {"C:endCameraSequence(1)", "endCameraSequence"},
        {"C:clearCameraSequence(1)", "clearCameraSequence"},
        {"C:beginTempCameraSequence(1)", "beginTempCameraSequence"},
        {"C:setBaseEmotion(0, 'calm', 0, 0, 0, 0)", "setBaseEmotion"},
        {"C:playEmotion(0, 1, 'wave', 0, 0, 0, 0, 0, 0, 0)", "playEmotion"},
        {"C:setJoinText('x', 0)", "setJoinText"},
    };
    for (const Case& c : cases) {
        controls.calls.clear();
        const std::string error = ErrorOf(engine, c.call);
        // The method name may stand anywhere in the message, since the text before it differs with
        // the kind of error.
        EXPECT_NE(error.find(std::string("in function '") + c.method + "'"), std::string::npos) << c.call << ": " << error;
        // Here "numSlots" is not erased first: the arguments are checked before the slot, so a
        // malformed call must not even ask for the slot count.
        EXPECT_TRUE(controls.calls.empty()) << c.call;
    }
}

}  // namespace
