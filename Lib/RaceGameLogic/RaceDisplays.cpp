/*
 * Turns race state into what players see: text cells for the leader board sign and the heads-up
 * windows, and one light for each gate piece. Each public function takes a filled input record and
 * returns fresh cells, lines or lights; nothing is kept between calls, so the caller decides when
 * to refresh. Times come in as steps, and RaceTimeText is the shared formatter for race and lap
 * times. A cell or line left empty means that nothing is written there, and RaceStatusAlpha also
 * reads an empty first line as a window that should fade.
 */
#include "RaceGameLogic/RaceDisplays.h"

#include "RaceGameLogic/RaceRules.h"

#include <cstdio>

namespace {

// Copies each char into one UTF-16 unit without decoding, so only ASCII text comes out as it was
// written.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(u32 n)
{
    return Wide(std::to_string(n));
}

}  // namespace

std::u16string RaceTimeText(u32 steps)
{
    if (steps == 0)
        return u"---";
    const u32 seconds = steps / RaceKitStepsPerSecond;
    // Three steps make a tenth. 1000 steps are 33 whole seconds, and 1000 / 3 = 333 leaves the
    // digit 3, so the text is "0:33.3".
    const u32 tenths = (steps / 3) % 10;
    char text[32];
    // 108000 steps are 3600 seconds. 107999 still gives "59:59.9"; one step more switches to the
    // form with hours, "1:00:00.0".
    if (steps >= 108000)
        std::snprintf(text, sizeof text, "%u:%02u:%02u.%u", seconds / 3600, seconds / 60 % 60, seconds % 60, tenths);
    else
        std::snprintf(text, sizeof text, "%u:%02u.%u", seconds / 60, seconds % 60, tenths);
    return Wide(text);
}

const char16_t* RaceLightName(RaceLight light)
{
    switch (light) {
    case RaceLight::Red: return u"red";
    case RaceLight::Yellow: return u"yellow";
    case RaceLight::Green: return u"green";
    case RaceLight::Last: return u"last";
    default: return nullptr;
    }
}

// Tries three cases in turn: an operator recording, a run with a target gate, and the countdown
// before a start. In the remaining states every light stays off. Inside a case later assignments
// overwrite earlier ones, so their order decides the colour.
std::array<RaceLight, RaceKitSlots> RaceGateLights(const RacePieceTable& pieces, const RaceCourseCheck& course,
                                                   const RaceLightsInput& in)
{
    std::array<RaceLight, RaceKitSlots> lights;
    lights.fill(RaceLight::Off);
    const u8 start = course.start;
    const bool hasStart = RacePieceIdInRange(start);
    // Indexes without a range check, so an id must be known to lie in the piece range before it
    // gets here.
    auto light = [&](u8 id) -> RaceLight& { return lights[id - RaceKitFirstPiece]; };

    if (in.state == RaceRecording && in.operatorPilot && hasStart) {
        if (in.lastGate == RaceKitNone) {
            light(start) = RaceLight::Green;
            return lights;
        }
        // Some gate linking to the start means the loop is closed. While the start has a successor
        // and nothing leads back to it, the start shows Last. With just the start recorded it has
        // no successor yet and stays dark.
        bool closed = false;
        for (u8 id = RaceKitFirstPiece; id <= RaceKitLastPiece; ++id)
            closed = closed || RacePiece(pieces, id).nextGate == start;
        if (RacePiece(pieces, start).nextGate != RaceKitNone && !closed)
            light(start) = RaceLight::Last;
        for (u8 id : in.gates) {
            if (id == start || !RacePieceIdInRange(id))
                continue;
            // Green marks gates still to be driven through. The last gate counts as recorded by
            // itself, whatever the walk along the chain answers.
            const bool recorded = RaceGateOnCourse(pieces, start, course.finish, id) || id == in.lastGate;
            light(id) = recorded ? RaceLight::Off : RaceLight::Green;
        }
        return lights;
    }
    if ((in.state == RaceOpen || in.state == RaceRacing || in.state == RaceFinishing) && in.showing &&
        course.flags == RaceCourseValid && RacePieceIdInRange(in.target)) {
        // The gate that leads to the target is the one just passed, and it stays dark. With the
        // chain 16, 17, 18, 16 and target 17, gate 16 is off, 17 is green and 18 is yellow.
        u8 previous = RaceKitNone;
        for (u8 id = RaceKitFirstPiece; id <= RaceKitLastPiece; ++id) {
            if (RacePiece(pieces, id).nextGate == in.target)
                previous = id;
        }
        for (u8 id = RaceKitFirstPiece; id <= RaceKitLastPiece; ++id) {
            if (RacePiece(pieces, id).nextGate != RaceKitNone && id != previous)
                light(id) = RaceLight::Red;
        }
        const u8 next = RacePiece(pieces, in.target).nextGate;
        // The gate after the target is announced in yellow. Two cases are left out: on a two-gate
        // course it is also the previous gate and stays dark, and on the last lap the start keeps
        // the red it got in the loop above.
        if (RacePieceIdInRange(next) && next != previous && !(next == start && in.lastLap))
            light(next) = RaceLight::Yellow;
        // Written last, because the loop above has already set the target to red.
        light(in.target) = RaceLight::Green;
        return lights;
    }
    if (in.state == RaceLaunched && hasStart)
        light(start) = in.secondsToStart <= 3 ? RaceLight::Yellow : RaceLight::Red;
    return lights;
}

// The cells run column by column, not row by row: 0 is the zone, 1 the title, 2 to 5 the headers,
// 6 to 10 places, 11 to 15 names, 16 to 20 times or laps, and 21 to 25 ratings. The second row is
// thus cells 7, 12, 17 and 22.
std::array<std::u16string, 26> RaceLeaderBoardCells(const RaceBoardInput& in)
{
    std::array<std::u16string, 26> cells;
    cells[0] = in.zoneName.empty() ? u"RACECOURSE" : in.zoneName;
    const std::u16string race = in.typeName + (in.drag ? u" DRAG RACE" : u" RACE");
    const bool laps = in.state == RaceOpen;
    bool final = false;
    switch (in.state) {
    case RaceRecording: cells[1] = u"RECORDING COURSE"; break;
    case RaceOpen: cells[1] = u"TODAY'S FASTEST LAPS"; break;
    case RaceAnnounced: cells[1] = race + u" STARTING SOON!"; break;
    case RaceLaunched: cells[1] = race + u" STARTING!"; break;
    case RaceRacing:
    case RaceFinishing: cells[1] = race + u" IN PROGRESS!"; break;
    default:
        // Stored results count as final only in the states that have no title of their own above.
        // The flag also picks the headers and turns the third column from laps into times.
        final = in.resultsStored;
        cells[1] = final ? u"FINAL RESULTS!" : in.courseValid ? u"NO RACE RESULTS" : u"COURSE NOT RECORDED";
        break;
    }
    const char16_t* const lapHeaders[4] = {u"", u"Name", u"Lap Time", u""};
    const char16_t* const finalHeaders[4] = {u"", u"Name", u"Time", u"Rating"};
    const char16_t* const raceHeaders[4] = {u"Place", u"Name", u"Lap", u"Rating"};
    const char16_t* const* headers = laps ? lapHeaders : final ? finalHeaders : raceHeaders;
    for (u32 i = 0; i < 4; ++i)
        cells[2 + i] = headers[i];
    const std::vector<RaceBoardRow>& rows = laps ? in.fastestLaps : in.ranked;
    const bool racing = in.state == RaceRacing || in.state == RaceFinishing;
    // With fewer than five rows the rest of the board stays blank, place numbers included.
    for (u32 i = 0; i < 5 && i < rows.size(); ++i) {
        const RaceBoardRow& row = rows[i];
        cells[6 + i] = Number(i + 1) + Wide(RaceOrdinalSuffix(i + 1));
        cells[11 + i] = row.name;
        // Before the start and in a drag race neither branch applies and the cell stays empty. A
        // racer whose lap number is still 0 is shown on lap 1.
        if (laps || final)
            cells[16 + i] = RaceTimeText(row.steps);
        else if (racing && !in.drag)
            cells[16 + i] = Number(row.lapNum == 0 ? 1 : row.lapNum);
        if (!laps && row.rating != 0)
            cells[21 + i] = Number(row.rating);
    }
    return cells;
}

RaceNotice RaceRecordNoticeOf(const RaceRecordNotice& notice, bool openTrack, bool drag, bool pilotsOwn,
                              int personalPlace)
{
    RaceNotice out;
    const std::u16string time = RaceTimeText(notice.steps);
    // Kind 1 is a place among today's fastest laps and is told about whichever racer the pilot
    // follows. Places count from 0, so place 2 reads "3rd fastest lap today!". The 90 steps are
    // three seconds.
    if (notice.kind == 1) {
        const std::u16string which =
            notice.place == 0 ? u"Fastest"
                              : Number(notice.place + 1u) + Wide(RaceOrdinalSuffix(notice.place + 1u)) + u" fastest";
        return {true, u"Course Record!", time, which + u" lap today!", 90, openTrack};
    }
    // What remains is kind 2, a completed lap, which matters just to the pilot who drove it.
    if (notice.kind != 2 || !pilotsOwn)
        return out;
    if (personalPlace == 0)
        return {true, u"Personal Record!", time, u"That was your fastest time!", 90, openTrack};
    // On the open track a lap that set no record still gets its time shown. During a race the
    // empty notice is returned, with shown left false.
    if (openTrack)
        return {true, drag ? u"Drag Complete" : u"Lap Complete", time, u"", 90, false};
    return out;
}

namespace {

std::u16string MinutesSeconds(u64 steps)
{
    // Minutes are not folded into hours: 108000 steps come out as "60:00".
    const u64 seconds = steps / RaceKitStepsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return Wide(text);
}

}  // namespace

RaceInfoCells RaceInfoOf(const RaceInfoInput& in)
{
    RaceInfoCells cells;
    if (in.state == RaceOpen) {
        cells.lap = in.drag ? u"Drag Race" : u"--";
        // A lap start of 0 means that no lap has begun. The comparison with now keeps the unsigned
        // subtraction from wrapping.
        if (in.lapStartStep != 0 && in.now >= in.lapStartStep)
            cells.time = MinutesSeconds(in.now - in.lapStartStep);
        cells.place = u"--";
        return cells;
    }
    if ((in.state == RaceRacing || in.state == RaceFinishing) && in.lapNum <= in.laps) {
        cells.lap = in.drag ? u"Drag Race" : Number(in.lapNum == 0 ? 1 : in.lapNum) + u"/" + Number(in.laps);
        // Race time runs from the scheduled start for all racers alike, not from each one's
        // crossing of the line, and stands at 0:00 before it.
        cells.time = MinutesSeconds(in.now >= in.scheduledStart ? in.now - in.scheduledStart : 0);
        cells.place = Number(in.place) + Wide(RaceOrdinalSuffix(in.place));
        cells.of = u"of " + Number(in.ranked);
    }
    return cells;
}

RaceLeadersCells RaceLeadersOf(const RaceLeadersInput& in)
{
    RaceLeadersCells cells;
    switch (in.state) {
    case RaceRecording: cells.title = u"-- Operator Recording Course --"; break;
    case RaceOpen: cells.title = u"-- Fastest Laps Today --"; break;
    case RaceRacing:
    case RaceFinishing: cells.title = u"-- " + in.typeName + u" Race In Progress --"; break;
    case RaceOver: cells.title = u"-- Final Race Results --"; break;
    default: cells.title = in.state > RaceOver ? u"-- Welcome! --" : u"-- Next " + in.typeName + u" Race --"; break;
    }
    const bool positions = in.state == RaceClosed || in.state == RaceAnnounced || in.state == RaceLaunched;
    const bool places = in.state >= RaceRacing && in.state <= RaceOver;
    // While recording, and in states past RaceOver, just the title is filled in.
    if (!positions && !places && in.state != RaceOpen)
        return cells;
    for (size_t i = 0; i < cells.names.size() && i < in.racers.size(); ++i) {
        const RaceLeadersRow& r = in.racers[i];
        cells.names[i] = r.name;
        if (positions) {
            if (in.leagueReport && r.rating != 0)
                cells.values[i] = Number(r.rating);
        } else if (in.state == RaceOpen) {
            cells.values[i] = RaceTimeText(r.steps);
        } else if (!in.timesShown) {
            // Once the time display has ended, the same column shows ratings instead.
            cells.values[i] = Number(r.rating);
        } else if (r.steps != 0) {
            cells.values[i] = RaceTimeText(r.steps);
        } else if (in.state == RaceOver) {
            // No race time once the race is over means that the racer did not finish; before that,
            // the lap reached is shown.
            cells.values[i] = u"DNF";
        } else {
            cells.values[i] = u"Lap: " + Number(r.lapNum) + u"/" + Number(in.laps);
        }
    }
    return cells;
}

RaceStatusLines RaceCourseStatusOf(const RaceStatusInput& in)
{
    RaceStatusLines out;
    std::u16string* l = out.lines;
    // The hint fills the third line alone, and an empty first line gives no display time. Asking
    // for a restart holds the elapsed time at 0, where RaceStatusAlpha still answers 224, so the
    // hint stays up while it is on.
    if (in.hint) {
        l[2] = u"Look in This Place menu for special race commands.";
        out.restart = true;
        return out;
    }
    const std::u16string race = in.drag ? u"Drag Race" : u"Race";
    auto display = [&] {
        for (int i = 0; i < 3; ++i)
            l[i] = in.display[i];
        out.seconds = 5;
    };
    switch (in.state) {
    case RaceClosed:
        if (!in.hasCourse) {
            l[0] = u"Track Is Closed";
            l[1] = u"No course recorded.";
            if (in.isOperator)
                l[2] = u"Select COURSE->RECORD to record a new course.";
        } else {
            l[0] = in.typeName + u" " + race;
            if (in.isOperator) {
                l[1] = u"Racers are waiting";
                l[2] = u"Select RACE->START to begin race. Select RACE->SETUP to change race.";
            } else {
                l[1] = u"Operator will start race";
                l[2] = in.holdsPosition ? u"You have joined the race. Select LEAVE to exit race."
                       : in.passenger   ? u"You are a passenger. You must be driving to join the race."
                                        : u"Select JOIN to join the next race.";
            }
        }
        break;
    case RaceRecording:
        if (in.isOperator) {
            l[0] = u"Recording Course";
            l[1] = in.nothingRecorded ? u"Go through Start gate in vehicle to begin recording."
                   : in.noFinishGate  ? u"Go through gates in order, then through Start again."
                                      : u"Go through gates in order, then through Finish gate.";
        } else {
            l[0] = u"Track Is Closed";
            l[1] = u"Course being recorded";
            l[2] = u"(please wait...)";
        }
        break;
    case RaceOpen:
        out.seconds = 30;
        if (!in.hasCourse) {
            l[0] = u"Track Is Closed";
            l[1] = u"No course recorded.";
        } else if (in.lapStarted) {
            display();
        } else {
            l[0] = u"Track Is Open";
            l[1] = in.drag ? u"Go through Start to begin timed run. Select JOIN to start a drag race."
                           : u"Go through Start to begin timed lap. Select JOIN to start a race.";
        }
        break;
    case RaceAnnounced:
    case RaceLaunched: {
        if (in.state == RaceAnnounced)
            l[2] = in.holdsPosition && in.inVehicle ? u"Select LEAVE to leave this race."
                   : in.holdsPosition ? u"Get in a " + in.vehicleName + u" and select JOIN to join this race."
                                      : u"Select JOIN to join this " + race + u".";
        l[0] = (in.leagueReport ? u"" : u"Unrated ") + in.typeName + u" " + race;
        // Racers get a staged countdown: the teleport warning down to 4, then an empty first line
        // at 3, which lets the window fade, then "READY!" at 2 and "SET!" at 1.
        if (in.state == RaceLaunched && in.holdsPosition) {
            if (in.seconds >= 4)
                l[2] = u"Prepare to be teleported to start.";
            else if (in.seconds == 3)
                l[0].clear();
            else if (in.seconds == 2)
                l[0] = u"READY!";
            else if (in.seconds == 1)
                l[0] = u"SET!";
        }
        l[1] = u"starting in " + Number(in.seconds) + u" secs.";
        break;
    }
    case RaceRacing:
        display();
        // Someone outside the race with no text of their own gets the general line about the race
        // instead, for 30 seconds.
        if (!in.holdsPosition && l[0].empty()) {
            l[0] = in.typeName + u" " + race + u" in Progress";
            l[1] = u"(" + Number(in.racersInRace) + u" racers)";
            l[2] = u"After this race finishes, use This Place menu to join next one.";
            out.seconds = 30;
        }
        break;
    case RaceFinishing:
    case RaceOver:
        if (in.state == RaceFinishing) {
            // Racers have 1800 steps, 60 seconds, after the first finisher. With that finish at
            // step 1000 and now 1900, (2800 - 1900) / 30 shows 30.
            const u64 end = in.firstFinishStep + 1800;
            l[2] =
                u"waiting for racers to finish - " + Number(end > in.now ? static_cast<u32>((end - in.now) / 30) : 0);
        }
        if (in.racersInRace > 0) {
            l[0] = in.winner + u" wins!";
            l[1] = RaceTimeText(in.winnerSteps);
        } else {
            l[0] = u"Race Cancelled!";
        }
        // The working state is ahead of or behind the published one, so winner and time may not
        // hold yet; empty lines hide the window until they agree.
        if (in.stale)
            l[0].clear(), l[1].clear(), l[2].clear();
        break;
    default: break;
    }
    // Comes after the switch so that it overrides the times set there: without a course the closed
    // message stays for over an hour.
    if (!in.hasCourse)
        out.seconds = 4000;
    return out;
}

u32 RaceStatusAlpha(const RaceStatusLines& lines, u64 elapsed)
{
    const u64 shown = lines.lines[0].empty() ? 0 : u64{lines.seconds} * RaceKitStepsPerSecond;
    if (elapsed < shown)
        return 224;
    // Linear fade over 30 steps. For lines shown 5 seconds, shown is 150; at elapsed 165 the alpha
    // is 224 - 15 * 224 / 30 = 112.
    if (elapsed < shown + 30)
        return static_cast<u32>(224 - (elapsed - shown) * 224 / 30);
    return 0;
}
