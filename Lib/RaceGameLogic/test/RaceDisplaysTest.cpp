// What the race shows: times as text, the gate lights and the leader board's cells.
#include "RaceGameLogic/RaceDisplays.h"

#include <gtest/gtest.h>

namespace {

// The clock runs at 30 steps a second, and whatever is left below a tenth, which is three steps,
// is dropped. 350 steps are 11 seconds with 20 over, and 20 / 3 gives 6, hence 0:11.6. Zero means
// that there is no time and reads as dashes, while a single step already counts as a time of
// 0:00.0.
TEST(RaceDisplays, TimeText)
{
    const struct
    {
        u32 steps;
        // The rows sit on both sides of each change of format. 107999 steps are the last time
        // without an hour field; from 108000 on the minutes are padded to two digits behind the
        // hour. 111690 steps are 3723 seconds: one hour, two minutes, three seconds.
        const char16_t* text;
    } cases[] = {{0, u"---"},          {1, u"0:00.0"},         {3, u"0:00.1"},        {29, u"0:00.9"},
                 {30, u"0:01.0"},      {350, u"0:11.6"},       {1800, u"1:00.0"},     {65535, u"36:24.5"},
                 {107999, u"59:59.9"}, {108000, u"1:00:00.0"}, {111690, u"1:02:03.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(RaceTimeText(c.steps), c.text) << c.steps;
}

// Start 16, gates 17 and 18, finish 19 unused; a loop 16-17-18-16.
struct Lights
{
    // The tests link the gates by writing nextGate into this table between calls, so one Lights
    // object can be taken through several stages of a course.
    RacePieceTable pieces;
    RaceCourseCheck course;
    Lights()
    {
        // The course check is filled in by hand as a valid course starting at 16, so the lights
        // depend on the input and the links alone and not on a real check of the pieces.
        course.start = 16;
        course.flags = RaceCourseValid;
    }
    // The result is indexed from component id 16, so gate 17 is found at position 1. The four
    // names come out in the order start, first gate, second gate, unused finish, which is how to
    // read the expected lists below.
    std::vector<const char16_t*> of(const RaceLightsInput& in)
    {
        const auto lights = RaceGateLights(pieces, course, in);
        std::vector<const char16_t*> names;
        for (u8 id = 16; id <= 19; ++id)
            names.push_back(RaceLightName(lights[id - 16]));
        return names;
    }
};

// A dark light has a null name. It must be replaced before a string is built, since constructing
// one from a null pointer is undefined; copying into strings also makes the comparison one of text
// and not of pointers.
std::vector<std::u16string> Names(const std::vector<const char16_t*>& lights)
{
    std::vector<std::u16string> out;
    for (const char16_t* l : lights)
        out.push_back(l ? l : u"off");
    return out;
}

using V = std::vector<std::u16string>;

// While a course is recorded the lights lead the operator on. First the start gate is green, then
// the gates that have no link yet, and once a gate beyond the start is recorded the start shows
// "last", because driving through it closes the loop.
TEST(RaceDisplays, GateLightsWhileRecording)
{
    Lights l;
    RaceLightsInput in;
    in.state = RaceRecording;
    in.operatorPilot = true;
    in.gates = {17, 18};
    EXPECT_EQ(Names(l.of(in)), (V{u"green", u"off", u"off", u"off"}));
    in.lastGate = 16;
    EXPECT_EQ(Names(l.of(in)), (V{u"off", u"green", u"green", u"off"}));
    // The link is written before lastGate moves on, the state a recording is in after the second
    // gate. Gate 17 is now the last one passed and goes dark, which leaves 18 as the gate still
    // open.
    RacePiece(l.pieces, 16).nextGate = 17;
    in.lastGate = 17;
    EXPECT_EQ(Names(l.of(in)), (V{u"last", u"off", u"green", u"off"}));
    RacePiece(l.pieces, 17).nextGate = 18;
    // With this link the loop is closed: none of the three gates is free any more, so there is
    // nothing left to light even for the operator.
    RacePiece(l.pieces, 18).nextGate = 16;
    in.lastGate = 16;
    EXPECT_EQ(Names(l.of(in)), (V{u"off", u"off", u"off", u"off"}));
    in.operatorPilot = false;
    // Gate 18 is taken out of the loop again, the condition under which it was green for the
    // operator above. That it stays dark now is due to operatorPilot being false.
    RacePiece(l.pieces, 18).nextGate = 255;
    EXPECT_EQ(Names(l.of(in)), (V{u"off", u"off", u"off", u"off"}));
}

// In a race the colours follow from the target: the target is green, the gate linked after it
// yellow, and the one passed just before it dark. With target 18 in the loop 16-17-18 that gives
// yellow for 16, dark for 17 and green for 18.
TEST(RaceDisplays, GateLightsWhileRacing)
{
    Lights l;
    RacePiece(l.pieces, 16).nextGate = 17;
    RacePiece(l.pieces, 17).nextGate = 18;
    RacePiece(l.pieces, 18).nextGate = 16;
    RaceLightsInput in;
    in.state = RaceRacing;
    in.showing = true;
    in.target = 17;  // the start gate was passed last: off
    EXPECT_EQ(Names(l.of(in)), (V{u"off", u"green", u"yellow", u"off"}));
    in.target = 18;
    EXPECT_EQ(Names(l.of(in)), (V{u"yellow", u"off", u"green", u"off"}));
    in.lastLap = true;  // the start gate ahead on the last lap is not yellow
    EXPECT_EQ(Names(l.of(in)), (V{u"red", u"off", u"green", u"off"}));
    in.showing = false;
    EXPECT_EQ(Names(l.of(in)), (V{u"off", u"off", u"off", u"off"}));
    // A fresh input is used so that no target, lap or showing flag from the race above reaches the
    // countdown. Before the start only the start gate is lit, red down to 4 seconds and yellow
    // from 3.
    RaceLightsInput launched;
    launched.state = RaceLaunched;
    launched.secondsToStart = 4;
    EXPECT_EQ(Names(l.of(launched)), (V{u"red", u"off", u"off", u"off"}));
    launched.secondsToStart = 3;
    EXPECT_EQ(Names(l.of(launched)), (V{u"yellow", u"off", u"off", u"off"}));
}

// The cells form one flat list: 0 is the title, 1 the status line, 2 to 5 the column headings,
// then four columns of five rows each, with the places from 6, the names from 11, the lap or time
// from 16 and the ratings from 21. Row r of a column is its first index plus r.
TEST(RaceDisplays, LeaderBoardCells)
{
    RaceBoardInput in;
    in.courseValid = true;
    auto cells = RaceLeaderBoardCells(in);
    EXPECT_EQ(cells[0], u"RACECOURSE");
    EXPECT_EQ(cells[1], u"NO RACE RESULTS");
    EXPECT_EQ(cells[2], u"Place");
    EXPECT_EQ(cells[6], u"");
    in.courseValid = false;
    EXPECT_EQ(RaceLeaderBoardCells(in)[1], u"COURSE NOT RECORDED");

    in.zoneName = u"Dune Track";
    in.state = RaceOpen;
    // A row holds the name, a time in steps, the lap and the rating. 160 steps are 5 seconds with
    // 10 over, so 0:05.3. Bob's rating of 1200 stays off the board here, as the fastest laps have
    // no rating column.
    in.fastestLaps = {{u"ann", 150, 0, 0}, {u"bob", 160, 0, 1200}};
    cells = RaceLeaderBoardCells(in);
    EXPECT_EQ(cells[0], u"Dune Track");
    EXPECT_EQ(cells[1], u"TODAY'S FASTEST LAPS");
    EXPECT_EQ((std::vector<std::u16string>(cells.begin() + 2, cells.begin() + 6)), (V{u"", u"Name", u"Lap Time", u""}));
    EXPECT_EQ(cells[6], u"1st");
    EXPECT_EQ(cells[7], u"2nd");
    EXPECT_EQ(cells[8], u"");
    EXPECT_EQ(cells[11], u"ann");
    EXPECT_EQ(cells[16], u"0:05.0");
    EXPECT_EQ(cells[17], u"0:05.3");
    EXPECT_EQ(cells[22], u"");

    in.state = RaceRacing;
    in.typeName = u"Stock";
    // Six racers for five rows: ed takes the last row as 5th and fay is left out. A rating of 0
    // stands for an unknown one and leaves its cell blank, as for ann in cell 22.
    in.ranked = {{u"bob", 0, 2, 1200}, {u"ann", 0, 0, 0}, {u"cy", 0, 1, 0},
                 {u"di", 0, 1, 0},     {u"ed", 0, 1, 0},  {u"fay", 0, 1, 0}};
    cells = RaceLeaderBoardCells(in);
    EXPECT_EQ(cells[1], u"Stock RACE IN PROGRESS!");
    EXPECT_EQ(cells[10], u"5th");
    EXPECT_EQ(cells[15], u"ed");
    EXPECT_EQ(cells[16], u"2");
    EXPECT_EQ(cells[17], u"1");  // lap 0 shows as 1
    EXPECT_EQ(cells[21], u"1200");
    EXPECT_EQ(cells[22], u"");
    // Before the start there is no lap to show, so the lap column is blank although the racers
    // still carry their lap numbers from the lines above.
    in.drag = true;
    in.state = RaceAnnounced;
    cells = RaceLeaderBoardCells(in);
    EXPECT_EQ(cells[1], u"Stock DRAG RACE STARTING SOON!");
    EXPECT_EQ(cells[16], u"");
    in.state = RaceLaunched;
    EXPECT_EQ(RaceLeaderBoardCells(in)[1], u"Stock DRAG RACE STARTING!");

    in.state = RaceClosed;
    in.drag = false;
    // With stored results a closed track turns the lap column into times: 350 steps give 0:11.6
    // and 360 give 0:12.0. The flag stays set for the last check, where recording takes over the
    // status line all the same.
    in.resultsStored = true;
    in.ranked = {{u"bob", 350, 3, 1210}, {u"ann", 360, 3, 0}};
    cells = RaceLeaderBoardCells(in);
    EXPECT_EQ(cells[1], u"FINAL RESULTS!");
    EXPECT_EQ((std::vector<std::u16string>(cells.begin() + 2, cells.begin() + 6)),
              (V{u"", u"Name", u"Time", u"Rating"}));
    EXPECT_EQ(cells[16], u"0:11.6");
    EXPECT_EQ(cells[17], u"0:12.0");
    EXPECT_EQ(cells[21], u"1210");
    in.state = RaceRecording;
    EXPECT_EQ(RaceLeaderBoardCells(in)[1], u"RECORDING COURSE");
}

// One pair of racers is run through the states to show which value the second column takes: a
// rating before the race, a time or lap during it, and a time or DNF after it.
TEST(RaceDisplays, LeadersCells)
{
    using Row = RaceLeadersRow;
    // A row is name, rating, steps and lap. With three laps in the race, lap 4 means that Ann has
    // finished, in 3600 steps or 2:00.0, while Bob is in his second lap without a time.
    const std::vector<Row> racers = {{u"Ann", 1200, 3600, 4}, {u"Bob", 0, 0, 2}};
    const struct
    {
        u32 state;
        const char16_t* type;
        // Ratings before a race appear only with league reporting on, and an unknown one stays
        // blank. When a race is over and timesShown is false, ratings take the place of the times,
        // and there Bob's 0 is printed as "0".
        bool league, timesShown;
        const char16_t* title;
        std::u16string ann, bob;  // the rows' values
        bool rows;
    } cases[] = {
        {RaceClosed, u"Open", true, true, u"-- Next Open Race --", u"1200", u"", true},
        {RaceClosed, u"Open", false, true, u"-- Next Open Race --", u"", u"", true},
        {RaceAnnounced, u"Stock Buggy", true, true, u"-- Next Stock Buggy Race --", u"1200", u"", true},
        {RaceLaunched, u"Open", true, true, u"-- Next Open Race --", u"1200", u"", true},
        {RaceRecording, u"Open", true, true, u"-- Operator Recording Course --", u"", u"", false},
        {RaceOpen, u"Open", true, true, u"-- Fastest Laps Today --", u"2:00.0", u"---", true},
        {RaceRacing, u"Stock Buggy", true, true, u"-- Stock Buggy Race In Progress --", u"2:00.0", u"Lap: 2/3", true},
        {RaceFinishing, u"Open", true, true, u"-- Open Race In Progress --", u"2:00.0", u"Lap: 2/3", true},
        {RaceOver, u"Open", true, true, u"-- Final Race Results --", u"2:00.0", u"DNF", true},
        {RaceOver, u"Open", true, false, u"-- Final Race Results --", u"1200", u"0", true},
        {8, u"Open", true, true, u"-- Welcome! --", u"", u"", false},
    };
    for (const auto& c : cases) {
        RaceLeadersInput in;
        in.state = c.state;
        in.typeName = c.type;
        in.leagueReport = c.league;
        in.timesShown = c.timesShown;
        in.laps = 3;
        in.racers = racers;
        const RaceLeadersCells cells = RaceLeadersOf(in);
        EXPECT_EQ(cells.title, c.title) << c.state;
        EXPECT_EQ(cells.names[0], c.rows ? u"Ann" : u"") << c.state;
        EXPECT_EQ(cells.names[1], c.rows ? u"Bob" : u"") << c.state;
        EXPECT_EQ(cells.values[0], c.ann) << c.state;
        EXPECT_EQ(cells.values[1], c.bob) << c.state;
        // Rows beyond the two racers must come out empty, otherwise names of an earlier, larger
        // field would stay in the window.
        EXPECT_EQ(cells.names[2], u"") << c.state;
    }
}

TEST(RaceDisplays, CourseStatusLines)
{
    // The base for most cases: a recorded course with its race and vehicle names. A case names
    // just what differs from it, so a change to a default of RaceStatusInput can move many rows at
    // once.
    RaceStatusInput course;
    course.hasCourse = true;
    course.typeName = u"Stock";
    course.vehicleName = u"Stock Buggy";
    struct Case
    {
        const char* what;
        RaceStatusInput in;
        // The three lines of the window from top to bottom. The seconds beside them say how long
        // the lines stay before they fade.
        std::u16string l1, l2, l3;
        u32 seconds;
    };
    // The input is taken by value, so a change made for one row cannot leak into the shared base
    // or into the next row.
    auto with = [&](RaceStatusInput in, auto change) {
        change(in);
        return in;
    };
    // The finishing row can be worked out: the first finish was at step 4000 and it is now 5000,
    // so 800 of the 1800 steps of grace remain, and 800 / 30 gives the 26 seconds shown. The
    // winner's 1800 steps are the 1:00.0 above it.
    const Case cases[] = {
        {"no course", with(RaceStatusInput(), [](auto&) {}), u"Track Is Closed", u"No course recorded.", u"", 4000},
        {"no course, operator", with(RaceStatusInput(), [](auto& i) { i.isOperator = true; }), u"Track Is Closed",
         u"No course recorded.", u"Select COURSE->RECORD to record a new course.", 4000},
        {"closed, operator", with(course, [](auto& i) { i.isOperator = true; }), u"Stock Race", u"Racers are waiting",
         u"Select RACE->START to begin race. Select RACE->SETUP to change race.", 120},
        {"closed, joined", with(course, [](auto& i) { i.holdsPosition = true; }), u"Stock Race",
         u"Operator will start race", u"You have joined the race. Select LEAVE to exit race.", 120},
        {"closed, passenger", with(course, [](auto& i) { i.passenger = true; }), u"Stock Race",
         u"Operator will start race", u"You are a passenger. You must be driving to join the race.", 120},
        {"closed, drag", with(course, [](auto& i) { i.drag = true; }), u"Stock Drag Race", u"Operator will start race",
         u"Select JOIN to join the next race.", 120},
        {"recording, start", with(course, [](auto& i) { i.state = RaceRecording, i.isOperator = true, i.nothingRecorded = true; }),
         u"Recording Course", u"Go through Start gate in vehicle to begin recording.", u"", 120},
        {"recording, loop", with(course, [](auto& i) { i.state = RaceRecording, i.isOperator = true, i.noFinishGate = true; }),
         u"Recording Course", u"Go through gates in order, then through Start again.", u"", 120},
        {"recording, other", with(course, [](auto& i) { i.state = RaceRecording; }), u"Track Is Closed",
         u"Course being recorded", u"(please wait...)", 120},
        {"open", with(course, [](auto& i) { i.state = RaceOpen; }), u"Track Is Open",
         u"Go through Start to begin timed lap. Select JOIN to start a race.", u"", 30},
        {"open, timed lap", with(course, [](auto& i) { i.state = RaceOpen, i.lapStarted = true, i.display[0] = u"New Record!"; }),
         u"New Record!", u"", u"", 5},
        {"announced", with(course, [](auto& i) { i.state = RaceAnnounced, i.seconds = 25, i.leagueReport = false; }),
         u"Unrated Stock Race", u"starting in 25 secs.", u"Select JOIN to join this Race.", 120},
        {"announced, joined on foot", with(course, [](auto& i) { i.state = RaceAnnounced, i.seconds = 9, i.holdsPosition = true; }),
         u"Stock Race", u"starting in 9 secs.", u"Get in a Stock Buggy and select JOIN to join this race.", 120},
        {"launched, 4 s", with(course, [](auto& i) { i.state = RaceLaunched, i.seconds = 4, i.holdsPosition = true; }),
         u"Stock Race", u"starting in 4 secs.", u"Prepare to be teleported to start.", 120},
        {"launched, 3 s", with(course, [](auto& i) { i.state = RaceLaunched, i.seconds = 3, i.holdsPosition = true; }),
         u"", u"starting in 3 secs.", u"", 120},
        {"launched, 2 s", with(course, [](auto& i) { i.state = RaceLaunched, i.seconds = 2, i.holdsPosition = true; }),
         u"READY!", u"starting in 2 secs.", u"", 120},
        {"launched, 1 s", with(course, [](auto& i) { i.state = RaceLaunched, i.seconds = 1, i.holdsPosition = true; }),
         u"SET!", u"starting in 1 secs.", u"", 120},
        {"racing, racer", with(course, [](auto& i) { i.state = RaceRacing, i.holdsPosition = true, i.display[0] = u"GO! GO! GO!", i.display[1] = u"Punch it!"; }),
         u"GO! GO! GO!", u"Punch it!", u"", 5},
        {"racing, watcher", with(course, [](auto& i) { i.state = RaceRacing, i.racersInRace = 3; }), u"Stock Race in Progress",
         u"(3 racers)", u"After this race finishes, use This Place menu to join next one.", 30},
        {"finishing", with(course, [](auto& i) { i.state = RaceFinishing, i.racersInRace = 2, i.winner = u"Al", i.winnerSteps = 1800, i.now = 5000, i.firstFinishStep = 4000; }),
         u"Al wins!", u"1:00.0", u"waiting for racers to finish - 26", 120},
        {"over", with(course, [](auto& i) { i.state = RaceOver, i.racersInRace = 2, i.winner = u"Al", i.winnerSteps = 1800; }),
         u"Al wins!", u"1:00.0", u"", 120},
        {"cancelled", with(course, [](auto& i) { i.state = RaceOver; }), u"Race Cancelled!", u"", u"", 120},
        {"over, stale", with(course, [](auto& i) { i.state = RaceOver, i.stale = true; }), u"", u"", u"", 120},
        {"hint", with(course, [](auto& i) { i.hint = true; }), u"", u"", u"Look in This Place menu for special race commands.", 120},
    };
    for (const Case& c : cases) {
        const RaceStatusLines out = RaceCourseStatusOf(c.in);
        EXPECT_EQ(out.lines[0], c.l1) << c.what;
        EXPECT_EQ(out.lines[1], c.l2) << c.what;
        EXPECT_EQ(out.lines[2], c.l3) << c.what;
        EXPECT_EQ(out.seconds, c.seconds) << c.what;
    }
    // The fade: 224 for D seconds, down over 30 steps, then gone; at once without a line 1.
    RaceStatusLines lines;
    lines.lines[0] = u"Track Is Open";
    lines.seconds = 30;
    // Thirty seconds are 900 steps, so the fade runs from 900 to 930. At 915 half of it is over
    // and 112 of 224 are left; at 929 one thirtieth remains, 7.47, which is rounded up to 8.
    const std::pair<u64, u32> fades[] = {{0, 224}, {899, 224}, {900, 224}, {915, 112}, {929, 8}, {930, 0}, {5000, 0}};
    for (const auto& [elapsed, alpha] : fades)
        EXPECT_EQ(RaceStatusAlpha(lines, elapsed), alpha) << elapsed;
    lines.lines[0].clear();
    EXPECT_EQ(RaceStatusAlpha(lines, 0), 224u);
    EXPECT_EQ(RaceStatusAlpha(lines, 15), 112u);
    EXPECT_EQ(RaceStatusAlpha(lines, 30), 0u);
}

TEST(RaceDisplays, RaceInfoCells)
{
    RaceInfoInput in;
    in.state = RaceOpen;
    in.now = 5000;
    // 95 seconds before now, which the lap clock shows as 1:35. On an open track there is no field
    // to be placed in, hence the dashes for place and lap.
    in.lapStartStep = 5000 - 95 * 30;
    auto cells = RaceInfoOf(in);
    EXPECT_EQ(cells.place, u"--");
    EXPECT_EQ(cells.of, u"");
    EXPECT_EQ(cells.lap, u"--");
    EXPECT_EQ(cells.time, u"1:35");
    in.drag = true;
    // A lap start of 0 means that no lap is being timed, so the clock is blank instead of counting
    // from step 0.
    in.lapStartStep = 0;
    cells = RaceInfoOf(in);
    EXPECT_EQ(cells.lap, u"Drag Race");
    EXPECT_EQ(cells.time, u"");
    in = RaceInfoInput();
    in.state = RaceRacing;
    in.now = 200000;
    // 3601 seconds read as 60:01, since this clock has no hour field, unlike RaceTimeText. The
    // present step is set to 200000 above because the 108030 steps taken off here must not go
    // below zero.
    in.scheduledStart = 200000 - 3601 * 30;
    in.lapNum = 0;
    in.laps = 3;
    in.place = 2;
    in.ranked = 5;
    cells = RaceInfoOf(in);
    EXPECT_EQ(cells.lap, u"1/3");  // before the start line, lap 1
    EXPECT_EQ(cells.time, u"60:01");
    EXPECT_EQ(cells.place, u"2nd");
    EXPECT_EQ(cells.of, u"of 5");
    // Lap 4 of 3 means finished, and a finished racer's cells go blank. Joining the four texts
    // checks them at once, as the sum is empty only if each part is.
    in.lapNum = 4;  // finished
    cells = RaceInfoOf(in);
    EXPECT_EQ(cells.lap + cells.time + cells.place + cells.of, u"");
    in.lapNum = 2;
    in.state = RaceAnnounced;
    cells = RaceInfoOf(in);
    EXPECT_EQ(cells.lap + cells.time + cells.place + cells.of, u"");
}

// A notice is built from the record, the state of the track and whose lap it was. The time in each
// row is 450 steps, or 0:15.0, and a notice that is shown stays for 90 steps, three seconds.
TEST(RaceDisplays, RecordNotices)
{
    const struct
    {
        RaceRecordNotice notice;
        bool open, drag, own;
        // The place in the racer's own list counts from 0: 0 makes the lap a personal record,
        // while 2 or -1 leaves a plain completed lap. Someone else's lap gives no notice unless it
        // is a course record.
        int personal;
        bool shown;
        const char16_t *title, *text, *third;
        // The sound needs both a record and an open track. The same personal record is silent in a
        // race, and a lap that is merely complete is silent on the open track too.
        bool sound;
    } cases[] = {
        {{3, 0, 2, 1, 450}, true, false, false, -1, true, u"Course Record!", u"0:15.0", u"Fastest lap today!", true},
        {{3, 1, 2, 1, 450},
         false,
         false,
         false,
         -1,
         true,
         u"Course Record!",
         u"0:15.0",
         u"2nd fastest lap today!",
         false},
        {{3, 2, 2, 1, 450}, true, false, true, -1, true, u"Course Record!", u"0:15.0", u"3rd fastest lap today!", true},
        {{3, 0, 2, 2, 450},
         true,
         false,
         true,
         0,
         true,
         u"Personal Record!",
         u"0:15.0",
         u"That was your fastest time!",
         true},
        {{3, 0, 2, 2, 450},
         false,
         false,
         true,
         0,
         true,
         u"Personal Record!",
         u"0:15.0",
         u"That was your fastest time!",
         false},
        {{3, 0, 2, 2, 450}, true, false, true, 2, true, u"Lap Complete", u"0:15.0", u"", false},
        {{3, 0, 2, 2, 450}, true, true, true, -1, true, u"Drag Complete", u"0:15.0", u"", false},
        {{3, 0, 2, 2, 450}, false, false, true, 2, false, u"", u"", u"", false},  // in a race: nothing
        {{3, 0, 2, 2, 450}, true, false, false, 0, false, u"", u"", u"", false},  // another racer's lap
    };
    for (const auto& c : cases) {
        const RaceNotice n = RaceRecordNoticeOf(c.notice, c.open, c.drag, c.own, c.personal);
        // Several rows share a title, so the trace number is what tells a failing row apart:
        // personal times 100, plus kind times 10, plus place.
        SCOPED_TRACE(c.personal * 100 + c.notice.kind * 10 + c.notice.place);
        EXPECT_EQ(n.shown, c.shown);
        EXPECT_EQ(n.title, c.title);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.third, c.third);
        EXPECT_EQ(n.bestLapSound, c.sound);
        EXPECT_EQ(n.duration, c.shown ? 90u : 0u);
    }
}

}  // namespace
