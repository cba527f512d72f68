// Courses: roles from component names, validation and measurement, recording gate by gate, the
// saved-layout text, and the answers about pick-ups and zone permissions.
#include "RaceGameLogic/RaceCourse.h"

#include <gtest/gtest.h>

namespace {

// Start 16 at the origin, gates 17 (30, 0, 40) and 18 (30, 0, 0), finish 19 (0, 0, 250), leader
// board 20: a loop 16-17-18-16 is 50 + 40 + 30 = 120 m.
struct Course
{
    RacePieceTable pieces;
    RaceCourseRoles roles;
    // Places the pieces and gives them roles but links nothing, so a test without link() has an
    // unrecorded course.
    Course()
    {
        place(16, Triple(0, 0, 0));
        place(17, Triple(30, 0, 40));
        place(18, Triple(30, 0, 0));
        place(19, Triple(0, 0, 250));
        place(20, Triple(-5, 0, 0));
        roles = RaceRolesOf({{16, {u"raceStart"}},
                             {17, {u"raceGate"}},
                             {18, {u"raceGate"}},
                             {19, {u"raceFinish"}},
                             {20, {u"leaderBoard"}}});
    }
    void place(u8 id, Triple at)
    {
        RacePiece(pieces, id).hasPosition = true;
        RacePiece(pieces, id).position = at;
    }
    // Links each id to the one after it, and the last id serves as a target only. {16, 17, 18, 16}
    // writes 16 to 17, 17 to 18 and 18 to 16, so a loop must repeat its first gate.
    void link(std::initializer_list<u8> chain)
    {
        const std::vector<u8> ids(chain);
        for (size_t i = 0; i + 1 < ids.size(); ++i)
            RacePiece(pieces, ids[i]).nextGate = ids[i + 1];
    }
    // Validation also writes segment and remaining into the pieces, which the measuring tests read
    // afterwards.
    RaceCourseCheck validate() { return RaceValidateCourse(roles, &pieces); }
};

TEST(RaceCourse, RolesFromComponentNames)
{
    const auto roles = RaceRolesOf({{21, {u"spawnPad"}},
                                    {22, {u"raceGate", u"other"}},
                                    {23, {u"raceStart"}},
                                    {24, {u"raceFinish"}},
                                    {25, {u"raceStart"}},
                                    {26, {u"leaderBoard"}}});
    // The spawn pad has no role in the race but still uses a slot. Piece 22 counts as a race gate
    // although it carries another name as well.
    EXPECT_EQ(roles.slotsUsed, 6u);
    // The first start listed keeps the role and the later one is noted as the second, which is
    // what validation needs to report several starts.
    EXPECT_EQ(roles.start, 23);
    EXPECT_EQ(roles.secondStart, 25);
    EXPECT_EQ(roles.finish, 24);
    EXPECT_EQ(roles.secondFinish, RaceKitNone);
    EXPECT_EQ(roles.leaderBoard, 26);
    EXPECT_TRUE(roles.raceGate);
}

TEST(RaceCourse, ValidationFlags)
{
    // The flags are compared whole, so a row also fails when an extra flag appears. An empty
    // course, for example, must report four faults at once.
    const struct
    {
        const char* name;
        std::vector<RaceRoledPiece> pieces;
        bool linked;
        u32 flags;
    } cases[] = {
        {"no pieces", {}, false, RaceCourseNoPieces | RaceCourseNoStart | RaceCourseNoRaceGate | RaceCourseNotRecorded},
        {"start only", {{16, {u"raceStart"}}}, false, RaceCourseNoRaceGate | RaceCourseNotRecorded},
        {"not recorded", {{16, {u"raceStart"}}, {17, {u"raceGate"}}}, false, RaceCourseNotRecorded},
        {"valid loop", {{16, {u"raceStart"}}, {17, {u"raceGate"}}, {18, {u"raceGate"}}}, true, RaceCourseValid},
        {"second start",
         {{16, {u"raceStart"}}, {17, {u"raceGate"}}, {18, {u"raceStart"}}},
         true,
         RaceCourseSeveralStarts},
        {"second finish",
         {{16, {u"raceStart"}}, {17, {u"raceGate"}}, {19, {u"raceFinish"}}, {20, {u"raceFinish"}}},
         true,
         RaceCourseSeveralFinishes},
        {"second board",
         {{16, {u"raceStart"}}, {17, {u"raceGate"}}, {19, {u"leaderBoard"}}, {20, {u"leaderBoard"}}},
         true,
         RaceCourseSeveralLeaderBoards},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Course course;
        course.roles = RaceRolesOf(c.pieces);
        // The linked rows all get the same loop, even where 18 is not among the row's pieces. Rows
        // with a doubled piece expect that flag alone, without RaceCourseBroken.
        if (c.linked)
            course.link({16, 17, 18, 16});
        EXPECT_EQ(course.validate().flags, c.flags);
    }
}

TEST(RaceCourse, LoopCourseIsMeasuredWithRemainingDistances)
{
    Course course;
    // Without a finish gate the lap closes at the start gate.
    course.roles.finish = RaceKitNone;
    course.link({16, 17, 18, 16});
    const auto check = course.validate();
    EXPECT_EQ(check.flags, RaceCourseValid);
    EXPECT_DOUBLE_EQ(check.length, 120.0);
    EXPECT_EQ(check.roundedLength(), 120u);
    // From (0, 0, 0) to (30, 0, 40) is the root of 900 + 1600, which is 50.
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 16).segment, 50.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 17).segment, 40.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 18).segment, 30.0);
    // Remaining is the way from a gate to the end of the lap. The start gate is that end, so it
    // has 0 rather than 120, while gate 17 has 40 + 30 = 70.
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 16).remaining, 0.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 17).remaining, 70.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 18).remaining, 30.0);
}

TEST(RaceCourse, DragCourseEndsAtTheFinishGate)
{
    Course course;
    // Puts gate 17 on the straight line to the finish, giving segments of 100 and 150.
    course.place(17, Triple(0, 0, 100));
    course.link({16, 17, 19, 16});
    const auto check = course.validate();
    EXPECT_EQ(check.flags, RaceCourseValid);
    // The link from the finish back to the start is not measured; counting it would give 500.
    EXPECT_DOUBLE_EQ(check.length, 250.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 17).remaining, 150.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 19).remaining, 0.0);
    EXPECT_DOUBLE_EQ(RacePiece(course.pieces, 16).remaining, 0.0);
}

TEST(RaceCourse, BrokenChainsNeverValidate)
{
    {
        SCOPED_TRACE("a loop that misses the start gate");
        Course course;
        // The chain circles between 17 and 18, so a walk that waits for gate 16 would not end by
        // itself.
        course.link({16, 17, 18, 17});
        const auto check = course.validate();
        EXPECT_EQ(check.flags, RaceCourseBroken);
        EXPECT_EQ(check.length, 0.0);
    }
    {
        SCOPED_TRACE("a link to a non-piece");
        Course course;
        // Piece 130 lies beyond 126, the highest id the layout test below uses for a chain through
        // every piece.
        course.link({16, 17, 130});
        EXPECT_EQ(course.validate().flags, RaceCourseBroken);
    }
    {
        SCOPED_TRACE("a gate without a position");
        Course course;
        // The links form a whole loop, but a segment cannot be measured to a gate whose position
        // is unknown.
        RacePiece(course.pieces, 18).hasPosition = false;
        course.link({16, 17, 18, 16});
        EXPECT_EQ(course.validate().flags, RaceCourseBroken);
    }
    {
        SCOPED_TRACE("the start gate linked to itself");
        Course course;
        // A start gate that leads to itself counts as no recording at all, not as a broken one.
        course.link({16, 16});
        EXPECT_EQ(course.validate().flags, RaceCourseNotRecorded);
    }
}

TEST(RaceCourse, RecordingALoopCourse)
{
    Course course;
    course.roles.finish = RaceKitNone;
    // Carries the recording from one passage to the next: it is the gate the next link starts
    // from, and RaceKitNone before the start gate was passed.
    u32 last = RaceKitNone;
    // The rows are one continuous recording, so their order matters. Gate 16 is refused right
    // after it was recorded but completes the loop once other gates follow, and gate 17 is refused
    // both as the latest gate and as an earlier one.
    const struct
    {
        u8 gate;
        RaceRecordOutcome outcome;
        const char* message;
    } passages[] = {
        {17, RaceRecordOutcome::WrongFirstGate, "You must begin by going through the green Start gate."},
        {16, RaceRecordOutcome::StartRecorded, "Proceed to the next gate to continue recording."},
        {16, RaceRecordOutcome::AlreadyRecorded, "This gate is already part of the course recording."},
        {17, RaceRecordOutcome::Appended, ""},
        {17, RaceRecordOutcome::AlreadyRecorded, "This gate is already part of the course recording."},
        {18, RaceRecordOutcome::Appended, ""},
        {17, RaceRecordOutcome::AlreadyRecorded, "This gate is already part of the course recording."},
        {16, RaceRecordOutcome::Completed, ""},
    };
    for (const auto& p : passages) {
        SCOPED_TRACE(int(p.gate));
        const auto step = RaceRecordPassage(&course.pieces, 16, RaceKitNone, &last, p.gate);
        EXPECT_EQ(step.outcome, p.outcome);
        EXPECT_STREQ(RaceRecordMessage(step.outcome), p.message);
    }
    EXPECT_EQ(last, 16u);
    EXPECT_EQ(RacePiece(course.pieces, 16).nextGate, 17);
    EXPECT_EQ(RacePiece(course.pieces, 17).nextGate, 18);
    EXPECT_EQ(RacePiece(course.pieces, 18).nextGate, 16);
    EXPECT_EQ(course.validate().flags, RaceCourseValid);
}

TEST(RaceCourse, RecordingADragCourseLinksTheFinishBack)
{
    Course course;
    u32 last = RaceKitNone;
    EXPECT_EQ(RaceRecordPassage(&course.pieces, 16, 19, &last, 16).outcome, RaceRecordOutcome::StartRecorded);
    auto step = RaceRecordPassage(&course.pieces, 16, 19, &last, 17);
    EXPECT_EQ(step.outcome, RaceRecordOutcome::Appended);
    // linkedPiece is the gate whose link was written, not the one just passed: passing 17 sets the
    // link of 16.
    EXPECT_EQ(step.linkedPiece, 16);
    step = RaceRecordPassage(&course.pieces, 16, 19, &last, 19);
    EXPECT_EQ(step.outcome, RaceRecordOutcome::Completed);
    EXPECT_EQ(step.linkedPiece, 17);
    // Passing the finish writes two links, 17 to 19 and 19 to 16. linkedPiece names the first and
    // finishLinked reports the second.
    EXPECT_TRUE(step.finishLinked);
    EXPECT_EQ(RacePiece(course.pieces, 19).nextGate, 16);
    EXPECT_EQ(course.validate().flags, RaceCourseValid);
    EXPECT_TRUE(RaceGateOnCourse(course.pieces, 16, 19, 19));
    EXPECT_TRUE(RaceGateOnCourse(course.pieces, 16, 19, 16));
    // Gate 18 is placed and has the gate role, but no link leads to it.
    EXPECT_FALSE(RaceGateOnCourse(course.pieces, 16, 19, 18));
}

TEST(RaceCourse, EraseClearsEveryLink)
{
    Course course;
    course.link({16, 17, 18, 16});
    // The answer lists the pieces whose link was cleared, so a second erase answers with an empty
    // list.
    EXPECT_EQ(RaceEraseCourse(&course.pieces), (std::vector<u8>{16, 17, 18}));
    EXPECT_EQ(course.validate().flags, RaceCourseNotRecorded);
    EXPECT_TRUE(RaceEraseCourse(&course.pieces).empty());
}

TEST(RaceCourse, SavedLayoutText)
{
    Course course;
    // The gates are linked out of numeric order to show that the text follows the links and not
    // the ids.
    course.link({16, 18, 17, 16});
    EXPECT_EQ(RaceCourseGatesText(course.pieces, 16, RaceKitNone), "16,18,17,");
    // A drag course lists the gates before the finish gate.
    Course drag;
    drag.link({16, 17, 19, 16});
    EXPECT_EQ(RaceCourseGatesText(drag.pieces, 16, 19), "16,17,");
    // Restored through a renumbering table, the first gate again at the end; a drag course comes
    // back as a loop through the listed gates.
    const auto parsed = RaceParseGatesText("16,17,", {{16, 40}, {17, 41}});
    EXPECT_FALSE(parsed.cut);
    EXPECT_EQ(parsed.gates, (std::vector<u8>{40, 41, 40}));
    RacePieceTable restored;
    // The repeated 40 at the end is just the target of the last link, so two pieces change for a
    // list of three.
    EXPECT_EQ(RaceApplyCourseList(&restored, 40, parsed.gates), (std::vector<u8>{40, 41}));
    EXPECT_EQ(RacePiece(restored, 40).nextGate, 41);
    EXPECT_EQ(RacePiece(restored, 41).nextGate, 40);
    // Numbers keep their low 8 bits; unmapped ones stay; non-numbers are skipped.
    EXPECT_EQ(RaceParseGatesText("272, x,18,,", {}).gates, (std::vector<u8>{16, 18, 16}));
    // With no gate read there is no first gate to repeat at the end.
    EXPECT_TRUE(RaceParseGatesText("", {}).gates.empty());
}

TEST(RaceCourse, CourseListsApplyOnlyFromTheStartGate)
{
    RacePieceTable pieces;
    // A single gate makes no link, and a list that begins elsewhere than at the start gate is
    // refused whole.
    EXPECT_TRUE(RaceApplyCourseList(&pieces, 16, {16}).empty());
    EXPECT_TRUE(RaceApplyCourseList(&pieces, 16, {17, 16}).empty());
    // 255 is no piece, so both links that touch it are dropped: 16 stays unlinked and only 18 to
    // 16 is written.
    EXPECT_EQ(RaceApplyCourseList(&pieces, 16, {16, 255, 18, 16}), (std::vector<u8>{18}));
    EXPECT_EQ(RacePiece(pieces, 16).nextGate, RaceKitNone);
    EXPECT_EQ(RacePiece(pieces, 18).nextGate, 16);
}

TEST(RaceCourse, LongSavedCoursesAreCutTo126Gates)
{
    std::string text;
    // The ids run from 16 to 126 and then begin again, so all 150 numbers are valid pieces and
    // only the length causes the cut.
    for (int i = 0; i < 150; ++i)
        text += std::to_string(16 + i % 111) + ",";
    const auto parsed = RaceParseGatesText(text, {});
    EXPECT_TRUE(parsed.cut);
    // 126 gates are kept and the first is repeated to close the loop, which makes 127. The last
    // one kept, at index 125, is 16 + 14 = 30.
    ASSERT_EQ(parsed.gates.size(), 127u);
    EXPECT_EQ(parsed.gates.back(), 16);
    EXPECT_EQ(parsed.gates[125], 16 + 125 % 111);
}

TEST(RaceCourse, LayoutTextStopsAt800Characters)
{
    // 111 three-digit gates would make 444 characters, so a chain through every piece fits; the text
    // stops once it reached 800 only for a chain that never returns, which the walk cannot make here.
    RacePieceTable pieces;
    for (u8 id = 16; id < 126; ++id)
        RacePiece(pieces, id).nextGate = static_cast<u8>(id + 1);
    RacePiece(pieces, 126).nextGate = 16;
    const auto text = RaceCourseGatesText(pieces, 16, RaceKitNone);
    EXPECT_EQ(text.substr(0, 7), "16,17,1");
    EXPECT_EQ(text.substr(text.size() - 4), "126,");
    // Ids 16 to 99 take three characters each with their comma and 100 to 126 take four: 252 + 108
    // = 360.
    EXPECT_EQ(text.size(), 84u * 3 + 27u * 4);
    // A chain that loops without passing the start gate ends at 800 characters.
    RacePiece(pieces, 126).nextGate = 100;
    // Past the first 360 characters each entry adds four, and the upper bound leaves room for one
    // last entry begun below the limit.
    EXPECT_LE(RaceCourseGatesText(pieces, 16, RaceKitNone).size(), 804u);
    EXPECT_GE(RaceCourseGatesText(pieces, 16, RaceKitNone).size(), 800u);
}

TEST(RaceCourse, PickUpAnswers)
{
    // A piece off the course may be picked up even during a race. For one on the course the race
    // state comes before the open question: the last row has the question open and is still
    // refused.
    const struct
    {
        u32 state;
        bool onCourse, open;
        RacePickUp answer;
    } cases[] = {
        {RaceClosed, false, false, RacePickUp::Allowed},
        {RaceRacing, false, false, RacePickUp::Allowed},
        {RaceClosed, true, false, RacePickUp::AskConfirmation},
        {RaceOpen, true, true, RacePickUp::AlreadyAsking},
        {RaceAnnounced, true, false, RacePickUp::AskConfirmation},
        {RaceLaunched, true, false, RacePickUp::RefusedInRace},
        {RaceOver, true, true, RacePickUp::RefusedInRace},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RacePickUpAnswer(c.state, c.onCourse, c.open), c.answer) << c.state;
}

TEST(RaceCourse, ZonePermissionOpinion)
{
    // The answer 0 appears only for dropping and riding between launch and finish, and editing
    // keeps 2 even then. Being in the race turns riding back to 2 while racing, but dropping at
    // launch stays 0 for a racer too.
    const struct
    {
        u32 state;
        const char16_t* name;
        bool inRace;
        u32 answer;
    } cases[] = {
        {RaceOpen, u"ObjectDrop", false, 2},    {RaceAnnounced, u"ObjectRide", false, 2},
        {RaceLaunched, u"ObjectDrop", true, 0}, {RaceRacing, u"ObjectRide", false, 0},
        {RaceRacing, u"ObjectRide", true, 2},   {RaceFinishing, u"ObjectDrop", false, 0},
        {RaceRacing, u"ObjectEdit", false, 2},  {RaceOver, u"ObjectDrop", false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaceZonePermission(c.state, c.name, c.inRace), c.answer) << c.state;
}

}  // namespace
