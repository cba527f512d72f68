// The chat module's script packages on the real engine: the constants and name globals, the gaze
// well record, and the avatar tracker with its records.
#include "Acc/AccConstants.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <utility>

namespace {

// Checks what scripts can see and change through the chat module's packages, by evaluating short
// script texts and comparing the results as strings. The first test covers where packages are
// filed and which globals vanish when they close. The fixture then starts an engine and publishes
// a two-avatar tracker as the script global T. Tests call T or other C++ objects published the
// same way, then look at the C++ side to see whether a write arrived, was ignored or was refused.
TEST(AccBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("Acc", 0);
    ExpectPackageFiled("AccBodyFocus", 0);
    ExpectPackageFiled("PiAccAvatarTracker", 1);
    ExpectClosesRemove({"Acc"},
                       {"AccMaxLocalAvatars", "AccAvatarTrackerHeadUpOffset", "AccAvatarGazePriorityAllPriorities",
                        "AccGazeGravityWellParameters", "ACC_ENV_GROUP_CAM", "ACC_ENV_GROUP_VIS",
                        "AccChatBalloonsEnvName", "AccManagerEnvName", "AccMessageSenderEnvName"});
    ExpectClosesRemove({"AccBodyFocus"}, {"AccBodyFocusNull", "AccBodyFocusFeet"});
    ExpectClosesRemove({"PiAccAvatarTracker"}, {"AccAvatarInfo", "newAccAvatarInfo", "deleteAccAvatarInfo",
                                                "PixAccAvatarTracker", "castToPixAccAvatarTracker"});
}

// One avatar known by name, one without.
struct TwoAvatarTracker final : PixAccAvatarTracker
{
    // Fills both records by hand. The unnamed one gets its doid as text, but its accName pointer
    // is never set, which is what a script later reads as nil. The copies write no terminator and
    // rely on the buffers being zero beforehand.
    TwoAvatarTracker()
    {
        named.valid = 1;
        named.doid = 7;
        std::u16string name = u"Kaylee";
        std::copy(name.begin(), name.end(), named.accNameOrUnknown);
        std::copy(name.begin(), name.end(), named.accNickNameOrUnknown);
        named.accName = named.accNameOrUnknown;
        named.accNickName = named.accNickNameOrUnknown;
        unnamed.valid = 1;
        unnamed.doid = 8;
        std::u16string unknown = u"8";
        std::copy(unknown.begin(), unknown.end(), unnamed.accNameOrUnknown);
    }
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { users.push_back(u); }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void addAvatar(PiWobInteractable*) override {}
    // Keeps each call's doid and position in order, so a test can count the calls that came
    // through from a script.
    void setAvatarBodyInfo(u64 doid, const Triple& pos, const FastOri& ori) override
    {
        bodies.push_back({doid, pos});
        lastOri = ori;
    }
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64) override { return none; }
    int numAvatars() override { return 2; }
    // Returns references to the tracker's own members, so a script that writes to a record changes
    // named or unnamed itself. Any index other than 0 and 1 gives the third, empty record.
    const AccAvatarInfo& nthAvatarInfo(int index) override { return index == 0 ? named : index == 1 ? unnamed : none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }

    AccAvatarInfo named, unnamed, none;
    std::vector<PixAccAvatarTrackerUser*> users;
    std::vector<std::pair<u64, Triple>> bodies;
    FastOri lastOri{0, 0, 0, 0};
};

class AccBindingsTest : public ScriptEngineFixture
{
protected:
    // The base fixture is set up before an engine is started from it. Each test gets a new fixture
    // object and so a tracker with untouched records.
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // The pointer is cast to the very interface that the type name states, because the script
        // side knows the object only by that name.
        engine->setGlobalUserType("T", static_cast<PixAccAvatarTracker*>(&tracker), "PixAccAvatarTracker");
    }
    PixScriptEngine* engine = nullptr;
    TwoAvatarTracker tracker;
};

TEST_F(AccBindingsTest, ConstantsOfBothModulePackages)
{
    // The left side is evaluated as script, so an entry may be an expression as well as a name; a
    // true comparison reads as "1". The story kit range includes both ends: 230 + 20 - 1 = 249.
    const std::pair<const char*, const char*> cases[] = {
        {"AccMaxLocalAvatars", "200"},
        {"AccEmotionIndexStoryKitDrivenBase", "230"},
        {"NumStoryKitDrivenAccEmotionIndexes", "20"},
        {"AccEmotionIndexStoryKitDrivenMax", "249"},
        {"AccEmotionIndexRecognizeGreeting", "252"},
        {"AccEmotionIndexGiftBox", "253"},
        {"AccEmotionIndexClearAll", "254"},
        {"AccEmotionIndexNull", "255"},
        {"AccEmotionIndexMax", "256"},
        {"SEND_ACC_FACTS", "1"},
        {"AccAvatarTrackerHeadUpOffset == 0.1", "1"},
        {"AccNickNameLength", "6"},
        {"AccChatBalloonVisibilityHidden", "-2"},
        {"AccChatBalloonVisibilityLowPriority", "-1"},
        {"AccChatBalloonVisibilityDefault", "0"},
        {"AccChatBalloonVisibilityHighPriority", "1"},
        {"AccChatBalloonVisibilitySuperHighPriority", "2"},
        {"AccAvatarGazePriorityNull", "0"},
        {"AccAvatarGazePriorityRandomPos", "1"},
        {"AccAvatarGazePriorityRandomSkeleton", "2"},
        {"AccAvatarGazePriorityInterestDriven", "3"},
        {"AccAvatarGazePriorityTemporaryJoin", "4"},
        {"AccAvatarGazePriorityNameSpoken", "5"},
        {"AccAvatarGazePriorityMouseOrZSDriven", "6"},
        {"AccAvatarGazePriorityAllPriorities", "7"},
        {"AccBodyFocusNull", "0"},
        {"AccBodyFocusFace", "1"},
        {"AccBodyFocusFullBody", "2"},
        {"AccBodyFocusUpperBody", "3"},
        {"AccBodyFocusLowerBody", "4"},
        {"AccBodyFocusDerriere", "5"},
        {"AccBodyFocusFeet", "6"},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST_F(AccBindingsTest, NameGlobalsReadTheirTextsAndRefuseAssignment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ACC_ENV_GROUP_CAM", "AccGroupCam"},
        {"ACC_ENV_GROUP_VIS", "AccGroupVis"},
        {"AccChatBalloonsEnvName", "accChatBalloons"},
        {"AccManagerEnvName", "accManager"},
        {"AccMessageSenderEnvName", "accMessageSender"},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(Eval(engine, name), value) << name;
    // The assignment must raise an error with this text, and the next check shows that the value
    // survived the attempt.
    EXPECT_NE(ErrorOf(engine, "ACC_ENV_GROUP_VIS = 'x'").find("value of const variable cannot be changed"),
              std::string::npos);
    EXPECT_EQ(Eval(engine, "ACC_ENV_GROUP_VIS"), "AccGroupVis");
}

TEST_F(AccBindingsTest, AGazeWellIsReadAndWrittenButNotMadeByScripts)
{
    // The well lives on the C++ side and the script gets only a pointer to it, so it must outlive
    // the script's use of W.
    AccGazeGravityWellParameters well;
    well.horizontalWidth = 1.5;
    well.wellOffset = Triple(1, 2, 3);
    engine->setGlobalUserType("W", &well, "AccGazeGravityWellParameters");
    EXPECT_EQ(Eval(engine, "W.horizontalWidth"), "1.5");
    EXPECT_EQ(Eval(engine, "W.wellOffset.y_"), "2");
    RunOk(engine, "W.closestDistance = 0.25; W.wellOffset.z_ = 9");
    // Both writes landed in the C++ object. The one to wellOffset.z_ shows that the nested triple
    // is reached in place, not through a copy. 0.25 and 9 are exact in binary, so plain equality
    // holds.
    EXPECT_EQ(well.closestDistance, 0.25);
    EXPECT_EQ(well.wellOffset.z(), 9.0);
    // A global that does not exist reads as nil, so this shows that scripts have no function to
    // create or free a well.
    EXPECT_EQ(Eval(engine, "tostring(newAccGazeGravityWellParameters)"), "nil");
    EXPECT_EQ(Eval(engine, "tostring(deleteAccGazeGravityWellParameters)"), "nil");
}

TEST_F(AccBindingsTest, TheTrackersRecordsAreItsOwnUnderTheConstTag)
{
    EXPECT_EQ(Eval(engine, "T:numAvatars()"), "2");
    RunOk(engine, "I = T:nthAvatarInfo(0); J = T:nthAvatarInfo(1)");
    EXPECT_EQ(Eval(engine, "I.doid"), "7");
    EXPECT_EQ(Eval(engine, "I.accName"), "Kaylee");
    EXPECT_EQ(Eval(engine, "I.accNickNameOrUnknown"), "Kaylee");
    // No name known: the pointer is nil, the record's own text reads.
    EXPECT_EQ(Eval(engine, "tostring(J.accName)"), "nil");
    EXPECT_EQ(Eval(engine, "J.accNameOrUnknown"), "8");
    // The record is the tracker's, not a copy; a float field keeps single precision.
    RunOk(engine, "I.screenX = 0.1; I.speed = 2.5");
    EXPECT_EQ(tracker.named.screenX, 0.1f);
    // 2.5 is exact in binary, so this equality would hold in either precision; the 0.1 in screenX
    // is the value that shows rounding.
    EXPECT_EQ(tracker.named.speed, 2.5);
    // Stored as a float, 0.1 becomes about 0.1000000015, which differs from the script's double
    // 0.1; a false comparison reads as nil.
    EXPECT_EQ(Eval(engine, "I.screenX == 0.1"), "nil");
    EXPECT_EQ(Eval(engine, "format('%.15f', I.screenX)"), "0.100000001490116");
    // A field without a setter keeps the record unchanged.
    RunOk(engine, "I.accName = 'Other'");
    EXPECT_EQ(std::u16string(tracker.named.accName), u"Kaylee");
    // The const record is refused where a writable one is expected.
    const std::string refused = ErrorOf(engine, "deleteAccAvatarInfo(I)");
    // The error must name the const type, which shows that the refusal came from the constness of
    // the tracker's record.
    EXPECT_NE(refused.find("const AccAvatarInfo"), std::string::npos) << refused;
    // Records the script makes are its to free.
    RunOk(engine, "local r = newAccAvatarInfo(); r.doid = 12; N = r.doid; deleteAccAvatarInfo(r)");
    // N is a global that took the number before the record was freed, so it can still be read
    // here.
    EXPECT_EQ(Eval(engine, "N"), "12");
}

TEST_F(AccBindingsTest, BodyPositionsReachTheTracker)
{
    Triple pos(1, 2, 3);
    // Four halves make a unit quaternion: 4 * 0.25 = 1.
    FastOri ori{0.5, 0.5, 0.5, 0.5};
    engine->setGlobalUserType("P", &pos, "Triple");
    engine->setGlobalUserType("O", &ori, "Ori");
    RunOk(engine, "T:setAvatarBodyInfo(44, P, O)");
    // Asserted rather than expected, because the checks below index the first entry.
    ASSERT_EQ(tracker.bodies.size(), 1u);
    EXPECT_EQ(tracker.bodies[0].first, 44u);
    EXPECT_EQ(tracker.bodies[0].second.y(), 2.0);
    // The cast must give back an object for T; the comparison with nil then reads as "1".
    EXPECT_EQ(Eval(engine, "tostring(castToPixAccAvatarTracker(T) ~= nil)"), "1");
}

} // namespace
