#!/usr/bin/env python3
"""The messenger's art generator: every name, the fixed sizes, and the same bytes on two runs."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "im_art.py")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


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
            self.assertEqual(len(pngs), 83)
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

    def test_missing_fonts_are_left_out(self):
        with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as nofonts:
            run(out, nofonts)
            self.assertEqual(os.listdir(os.path.join(out, "fonts")), [])
            with open(os.path.join(out, "imui.qrc")) as f:
                self.assertNotIn("fonts/", f.read())


if __name__ == "__main__":
    unittest.main()
