#!/usr/bin/env python3
"""Expected saved-layout files of the layout tests, written from the file's element table.

Writes data/layout_three_pieces.lay: the file a furniture kit writes for three pieces (a table, a
vase resting on it, a rug). With --check, only compares the file with what it would write.

Rules: the root "Layout" holds Version 3, then Zone, Pilot, Pieces and Logic; texts that are
empty are left out; unsigned numbers print in decimal, doubles as printf "%f", triples as
"%.3f,%.3f,%.3f"; the document is UTF-8 without indentation, every element closed with its tag.
Pieces are sorted by the length of their world position, plus 100 for pieces that cannot be
dropped; positions are stored relative to the kit (identity orientation here).
"""

import math
import os
import sys
from xml.sax.saxutils import escape

KIT_POSITION = (10.0, 0.0, 20.0)

ZONE = {"Doid": 5000, "Name": "Test Zone", "Location": "", "KitType": "", "KitScript": "furniture_kit.zs",
        "Hdg": 0.0, "Pitch": 0.0}

# slot, class, display name, layout class, droppable, script, poid, local position, parent, node
PIECES = [
    (0, "table", "Table", "table", False, "", 0, (1.0, 0.0, 2.0), 255, 0),
    (1, "vase", "Vase", "vase", True, "pieces/vase.zs", 31, (1.0, 1.0, 2.0), 16, 1),
    (2, "rug", "Rug", "rug", True, "", 32, (5.0, 0.0, 5.0), 255, 0),
]


def element(tag, value=None, children=()):
    if value is not None:
        return "<%s>%s</%s>" % (tag, escape(value), tag)
    return "<%s>%s</%s>" % (tag, "".join(children), tag)


def text(tag, value):
    return [element(tag, value)] if value else []


def triple(t):
    return "%.3f,%.3f,%.3f" % t


def layout():
    zone = [element("Doid", str(ZONE["Doid"]))]
    for tag in ("Name", "Location", "KitType", "KitScript"):
        zone += text(tag, ZONE[tag])
    zone += [element("Hdg", "%f" % ZONE["Hdg"]), element("Pitch", "%f" % ZONE["Pitch"])]

    def key(p):
        world = tuple(a + b for a, b in zip(KIT_POSITION, p[7]))
        return math.sqrt(sum(c * c for c in world)) + (0 if p[4] else 100)

    pieces = [element("NumPieces", str(len(PIECES)))]
    for k, p in enumerate(sorted(PIECES, key=key)):
        slot, cls, name, layout_class, droppable, script, poid, pos, parent, node = p
        fields = [element("Version", "3"), element("Pos", triple(pos)), element("Hdg", "%f" % 0.0)]
        fields += text("Name", name) + text("ClassId", cls) + text("LayoutClassId", layout_class)
        fields += [element("Droppable", "1" if droppable else "0")]
        fields += text("ScriptId", script)
        fields += [element("Poid", str(poid)), element("Id", str(slot + 16)), element("ParentId", str(parent)),
                   element("ParentNodeIndex", str(node))]
        pieces.append(element("Piece%d" % k, children=fields))
    return element("Layout", children=[element("Version", "3"), element("Zone", children=zone),
                                       element("Pilot", children=()), element("Pieces", children=pieces),
                                       element("Logic", children=())])


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "layout_three_pieces.lay")
    text_out = layout()
    if "--check" in sys.argv:
        with open(path, encoding="utf-8") as f:
            if f.read() != text_out:
                print("%s is stale; run %s" % (path, sys.argv[0]))
                return 1
        return 0
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text_out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
