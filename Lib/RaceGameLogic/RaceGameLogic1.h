// The game logic of a race kit: the kit's zone as a race track with a course recorded through the
// kit's gate pieces, races in laps with pole positions, a countdown, places, times and record
// lists, shared between the copies through the kit's blocks, requests and broadcasts.
#pragma once

class PixGameLogicUnit;

PixGameLogicUnit* NewRaceGameLogic1();

struct _dataDrivenSprintfHandle;
// Registers the race's data-driven texts (once); answers the handle of the race prompt with its
// race type ("RaceKit System Message: A $raceType race is about to start. ...").
_dataDrivenSprintfHandle* RegisterRaceTexts();
