#!/usr/bin/env python3
"""Expected listing of an event's results, written from the listing table.

Writes data/event_listing.xml: the body a kit posts to the listing service after the first match
of event 7001 in zone 5000, with two players (Bob 50 points, then Ann 30). With --check, only
compares the file with what it would write.

Rules: one line per entry, each ending in a line feed; fields are "   <Name>", a type line
"    <T>x</T>", a value line and "   </Name>"; strings are escaped and written "<V>text</V>"
without indentation; numbers, times (escaped) and the XML element "    <V>...</V>"; the players' element is
printed without indentation, every element closed with its tag; the body is UTF-8.
"""

import os
import sys
from xml.sax.saxutils import escape

KIT = 4660
EVENT = {"id": 7001, "title": "Spring Cup & Co", "start": "2026-12-18 10:00:00", "end": "2026-12-18 12:00:00"}
ZONE = 5000
# doid, club, name, score, mode; best first
PLAYERS = [(102, 0, "Bob", 50, "rifle"), (101, 900, "Ann", 30, "pistol")]
LOGIC = {"BestLabel": "Score", "ModeLabel": "Mode", "CourseInfo": "Three rounds", "MatchUnits": "Points"}


def field(name, kind, value_line):
    return ["   <%s>" % name, "    <T>%s</T>" % kind, value_line, "   </%s>" % name]


def string(name, text):
    return field(name, "S", "<V>%s</V>" % escape(text))


def number(name, n):
    return field(name, "N", "    <V>%d</V>" % n)


def element(tag, children):
    return "<%s>%s</%s>" % (tag, "".join(children), tag)


def leaf(tag, value):
    return "<%s>%s</%s>" % (tag, escape(str(value)), tag)


def listing():
    players = []
    for i, (doid, club, name, score, mode) in enumerate(PLAYERS):
        players.append(element("Player", [leaf("Index", i), leaf("PlayerDoid", doid), leaf("PlayerClubDoid", club),
                                          leaf("PlayerRating", 0), leaf("PlayerHighScore", score),
                                          leaf("PlayerBestTime", 0), leaf("PlayerName", name),
                                          leaf("PlayerClubName", ""), leaf("PlayerBest", "%d pts" % score),
                                          leaf("PlayerMode", mode)]))
    lines = ["<Listing>", " <ListingType>20</ListingType>", " <ListingId>%d</ListingId>" % EVENT["id"],
             " <Searchable>"]
    lines += number("GameKit", KIT) + string("MatchType", "gun") + string("ZoneLocation", "")
    lines += number("ZoneId", ZONE) + number("EventId", EVENT["id"]) + string("EventName", EVENT["title"])
    lines += field("EventStartTime", "T", "    <V>%s</V>" % escape(EVENT["start"]))
    lines += field("EventEndTime", "T", "    <V>%s</V>" % escape(EVENT["end"]))
    lines += number("NumMatches", 1) + number("UseScore", 1)
    for name in ("BestLabel", "ModeLabel", "CourseInfo", "MatchUnits"):
        lines += string(name, LOGIC[name])
    lines += [" </Searchable>", " <NotSearchable>"]
    lines += field("TopTen", "X", "    <V>%s</V>" % element("Players", players))
    lines += number("NumPlayers", len(PLAYERS))
    lines += [" </NotSearchable>", "</Listing>"]
    return "".join(line + "\n" for line in lines)


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "event_listing.xml")
    text = listing()
    if "--check" in sys.argv:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print("%s is stale; run %s" % (path, sys.argv[0]))
                return 1
        return 0
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
