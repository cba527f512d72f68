#!/usr/bin/env python3
"""The messenger's art generator: every name, the fixed sizes, the same bytes on two runs, the
double-size art, presence marks told apart without colour, and the title set as text."""
import itertools
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "im_art.py")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


def pixels(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGBA PNG whose rows are unfiltered."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows = []
    for y in range(h):
        line = raw[y * (4 * w + 1):(y + 1) * (4 * w + 1)]
        assert line[0] == 0
        rows.append([tuple(line[1 + 4 * x:5 + 4 * x]) for x in range(w)])
    return w, h, rows


# Images drawn also at twice the size, by name prefix.
DOUBLED = ("close_circle_", "status_", "button_", "cbox_", "folder_", "titlebar_", "zamtaim_exe",
           "ZamtaIM_TitleBar_Logo")


def run(out, fonts=None):
    subprocess.run([sys.executable, TOOL, out] + ([fonts] if fonts else []), check=True)


def tree(root):
    files = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            p = os.path.join(dirpath, n)
            with open(p, "rb") as f:
                files[os.path.relpath(p, root)] = f.read()
    return files


class ImArtTest(unittest.TestCase):
    def test_two_runs_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            run(a)
            run(b)
            self.assertEqual(tree(a), tree(b))

    def test_sizes_and_count(self):
        with tempfile.TemporaryDirectory() as out:
            run(out)
            pngs = [n for n in os.listdir(out) if n.endswith(".png")]
            single = [n for n in pngs if "@2x" not in n]
            self.assertEqual(len(single), 83)
            sizes = {"border.png": (30, 30), "shade_handle_short.png": (34, 13),
                     "zamtaim_exe_16_trans.png": (16, 16), "title_close_normal.png": (18, 18),
                     "title_unmaximize_disabled.png": (18, 18), "close_circle_over.png": (12, 12),
                     "status_away.png": (16, 16), "status_dnd_alt.png": (16, 16),
                     "folder_arrow_pressed3.png": (12, 12), "folder_arrow_open_normal.png": (12, 12)}
            for name, size in sizes.items():
                self.assertEqual(png_size(os.path.join(out, name)), size, name)
            # The resource list names every file.
            with open(os.path.join(out, "imui.qrc")) as f:
                qrc = f.read()
            self.assertIn('<qresource prefix="/im-ui">', qrc)
            self.assertEqual(qrc.count("<file>"), len(pngs) + len(os.listdir(os.path.join(out, "fonts"))))

    def test_buttons_tabs_and_marks_come_at_twice_the_size(self):
        with tempfile.TemporaryDirectory() as out:
            run(out)
            doubled = [n for n in os.listdir(out) if n.endswith(".png") and n.startswith(DOUBLED) and "@2x" not in n]
            # Tab close 3, marks and the status box's arrows 10, buttons 7,
            # check boxes 8, folder arrows 8, title bar 2, the icon and the title.
            self.assertEqual(len(doubled), 3 + 10 + 7 + 8 + 8 + 2 + 2)
            for name in doubled:
                w, h = png_size(os.path.join(out, name))
                self.assertEqual(png_size(os.path.join(out, name[:-4] + "@2x.png")), (2 * w, 2 * h), name)
            extra = [n for n in os.listdir(out) if "@2x" in n]
            self.assertEqual(len(extra), len(doubled))

    def test_presence_marks_differ_in_shape_not_only_in_colour(self):
        # Each mark reduced to what a reader without colour vision sees: where it is opaque and
        # where its white symbol lies. Every two states differ in at least 12 of those pixels
        # ("status_dnd_alt.png" is the busy state's other picture, with the busy mark's symbol).
        with tempfile.TemporaryDirectory() as out:
            run(out)
            shapes = {}
            for state in ("available", "away", "idle", "dnd", "offline", "invisible", "buddys_only"):
                _, _, rows = pixels(os.path.join(out, "status_%s.png" % state))
                shapes[state] = [(a >= 128, a >= 128 and min(r, g, b) >= 200) for row in rows for r, g, b, a in row]
            for a, b in itertools.combinations(shapes, 2):
                differing = sum(1 for p, q in zip(shapes[a], shapes[b]) if p != q)
                self.assertGreaterEqual(differing, 12, (a, b))

    def test_the_title_is_the_name_in_letters_beside_the_icon(self):
        # Right of the 16-pixel icon, the opaque columns fall into one run per letter of
        # "ZamtaIM" (a bar would be one run); the letters are white.
        with tempfile.TemporaryDirectory() as out:
            run(out)
            w, h, rows = pixels(os.path.join(out, "ZamtaIM_TitleBar_Logo.png"))
            inked = [any(rows[y][x][3] >= 128 for y in range(h)) for x in range(21, w)]
            runs = sum(1 for i, on in enumerate(inked) if on and (i == 0 or not inked[i - 1]))
            self.assertGreaterEqual(runs, 6)
            self.assertLessEqual(runs, 7)
            letters = [rows[y][x] for y in range(h) for x in range(21, w) if rows[y][x][3] == 255]
            self.assertTrue(letters)
            self.assertTrue(all(min(p[:3]) == 255 for p in letters))
            # The icon is drawn, not a flat square: its corners are clear and it holds white.
            icon = pixels(os.path.join(out, "zamtaim_exe_16_trans.png"))[2]
            self.assertEqual(icon[0][0][3], 0)
            self.assertTrue(any(p[3] == 255 and min(p[:3]) >= 240 for row in icon for p in row))

    def test_missing_fonts_are_left_out(self):
        with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as nofonts:
            run(out, nofonts)
            self.assertEqual(os.listdir(os.path.join(out, "fonts")), [])
            with open(os.path.join(out, "imui.qrc")) as f:
                self.assertNotIn("fonts/", f.read())


if __name__ == "__main__":
    unittest.main()
