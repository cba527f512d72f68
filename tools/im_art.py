#!/usr/bin/env python3
"""Draws the messenger's images and gathers its fonts into one folder with the resource list.

usage: im_art.py OUT_DIR [FONT_DIR]

Every image is drawn here as vector shapes filled by a small anti-aliasing rasteriser (8 x 8
samples a pixel); the program's name in the title and the icon's letter are set from the glyph
outlines of DejaVu Sans Bold. Button, tab, status and title art also come at twice the size as
"<name>@2x.png", which Qt picks on high-density screens. Deterministic: the same bytes on every
run. The fonts are copies of DejaVu Sans files from FONT_DIR (default the Debian font folder),
left out when that folder lacks them; the title's face is read from FONT_DIR, else from the
Debian folder. Writes OUT_DIR/imui.qrc listing everything under /im-ui.
Python 3 standard library only.
"""
import math
import os
import struct
import sys
import zlib

DEBIAN_FONTS = "/usr/share/fonts/truetype/dejavu"
TITLE_FACE = "DejaVuSans-Bold.ttf"

# The palette of the style sheet (r, g, b).
INK = (31, 41, 51)
INK_SOFT = (82, 96, 109)
CHROME = (43, 52, 64)
CHROME_2 = (62, 76, 89)
LINE = (154, 165, 177)
PALE_LINE = (203, 210, 217)
MIST = (245, 247, 250)
CLOUD = (228, 231, 235)
WHITE = (255, 255, 255)
ACCENT = (37, 99, 235)
ACCENT_2 = (29, 78, 216)
ACCENT_3 = (30, 64, 175)
SKY = (96, 165, 250)
DIM = (123, 135, 148)
DANGER = (224, 49, 49)
DANGER_2 = (201, 42, 42)

# Presence colours: each mark also has a shape of its own.
GREEN = (47, 158, 68)
AMBER = (240, 140, 0)
YELLOW = (250, 176, 5)
RED = (224, 49, 49)
GREY = (134, 142, 150)

FONTS = {
    "MtBdEp__.ttf": "DejaVuSans-Bold.ttf",
    "MtBdLFRo.ttf": "DejaVuSans-Bold.ttf",
    "MtBdRo__.ttf": "DejaVuSans-Bold.ttf",
    "MtMeEp__.ttf": "DejaVuSans.ttf",
    "MtMeLFRo.ttf": "DejaVuSans.ttf",
    "MtMeRo__.ttf": "DejaVuSans.ttf",
}

SAMPLES = 8  # per pixel side


# --- Canvas and rasteriser ---------------------------------------------------------------------

class Canvas:
    """Premultiplied RGBA in floats; shapes are composited over what is there."""

    def __init__(self, w, h, scale=1):
        self.w, self.h, self.s = w * scale, h * scale, scale
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def fill(self, polys, colour, alpha=1.0):
        """Fills polygons (lists of points in 1x units) with the non-zero rule."""
        s = self.s
        edges = []
        for poly in polys:
            n = len(poly)
            for i in range(n):
                x0, y0 = poly[i]
                x1, y1 = poly[(i + 1) % n]
                if y0 != y1:
                    edges.append((x0 * s, y0 * s, x1 * s, y1 * s))
        if not edges:
            return
        cover = {}
        ymin = max(0, int(math.floor(min(min(e[1], e[3]) for e in edges))))
        ymax = min(self.h, int(math.ceil(max(max(e[1], e[3]) for e in edges))))
        for py in range(ymin, ymax):
            for sy in range(SAMPLES):
                y = py + (sy + 0.5) / SAMPLES
                hits = []
                for x0, y0, x1, y1 in edges:
                    if (y0 <= y < y1) or (y1 <= y < y0):
                        x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                        hits.append((x, 1 if y1 > y0 else -1))
                hits.sort()
                winding = 0
                for i in range(len(hits) - 1):
                    winding += hits[i][1]
                    if winding == 0:
                        continue
                    c0 = max(0, math.ceil(hits[i][0] * SAMPLES - 0.5))
                    c1 = min(self.w * SAMPLES, math.ceil(hits[i + 1][0] * SAMPLES - 0.5))
                    for c in range(c0, c1):
                        key = py * self.w + c // SAMPLES
                        cover[key] = cover.get(key, 0) + 1
        r, g, b = (v / 255.0 for v in colour)
        for key, count in cover.items():
            a = alpha * min(count, SAMPLES * SAMPLES) / (SAMPLES * SAMPLES)
            p = self.px[key]
            k = 1.0 - a
            p[0] = r * a + p[0] * k
            p[1] = g * a + p[1] * k
            p[2] = b * a + p[2] * k
            p[3] = a + p[3] * k

    def png(self):
        rows = []
        for y in range(self.h):
            row = bytearray(b"\x00")
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                a8 = int(round(a * 255))
                if a8 == 0:
                    row += b"\x00\x00\x00\x00"
                else:
                    row += bytes((min(255, int(round(r / a * 255))), min(255, int(round(g / a * 255))),
                                  min(255, int(round(b / a * 255))), a8))
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# --- Shapes (points in 1x pixel units, y down) -------------------------------------------------

def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def circle(cx, cy, r, n=48):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def ring(cx, cy, outer, inner):
    return [circle(cx, cy, outer), list(reversed(circle(cx, cy, inner)))]


def rounded(x0, y0, x1, y1, r, n=8):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    pts = []
    for cx, cy, start in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        for i in range(n + 1):
            t = math.radians(start + 90 * i / n)
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def frame(x0, y0, x1, y1, t, r=0):
    """An outline t thick of a (rounded) rectangle."""
    inner = rounded(x0 + t, y0 + t, x1 - t, y1 - t, max(0, r - t)) if r > t else rect(x0 + t, y0 + t, x1 - t, y1 - t)
    outer = rounded(x0, y0, x1, y1, r) if r > 0 else rect(x0, y0, x1, y1)
    return [outer, list(reversed(inner))]


def segment(x0, y0, x1, y1, width):
    """A stroke with round caps."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [[(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)],
            circle(x0, y0, width / 2, 16), circle(x1, y1, width / 2, 16)]


def polyline(points, width):
    polys = []
    for a, b in zip(points, points[1:]):
        polys += segment(a[0], a[1], b[0], b[1], width)
    return polys


def regular(cx, cy, r, n, turn=0.0):
    return [(cx + r * math.cos(2 * math.pi * (i + turn) / n), cy + r * math.sin(2 * math.pi * (i + turn) / n))
            for i in range(n)]


def arrow(cx, cy, size, direction):
    """A filled triangle pointing right, down, left or up, centred on (cx, cy)."""
    h = size / 2
    pts = [(-h * 0.6, -h), (h * 0.6, 0), (-h * 0.6, h)]
    turn = {"right": 0, "down": 1, "left": 2, "up": 3}[direction]
    out = []
    for x, y in pts:
        for _ in range(turn):
            x, y = -y, x
        out.append((cx + x, cy + y))
    return out


def chevron(cx, cy, size, direction, width):
    h = size / 2
    pts = [(-h * 0.5, -h), (h * 0.5, 0), (-h * 0.5, h)]
    turn = {"right": 0, "down": 1, "left": 2, "up": 3}[direction]
    out = []
    for x, y in pts:
        for _ in range(turn):
            x, y = -y, x
        out.append((cx + x, cy + y))
    return polyline(out, width)


# --- Glyph outlines of a TrueType face ---------------------------------------------------------

class Face:
    def __init__(self, data):
        self.d = data
        count = struct.unpack(">H", data[4:6])[0]
        self.t = {}
        for i in range(count):
            tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            self.t[tag] = (off, length)
        head = self.t[b"head"][0]
        self.em = struct.unpack(">H", data[head + 18:head + 20])[0]
        self.long_loca = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
        hhea = self.t[b"hhea"][0]
        self.metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        self.cmap = self._cmap()

    def _cmap(self):
        base = self.t[b"cmap"][0]
        d = self.d
        for i in range(struct.unpack(">H", d[base + 2:base + 4])[0]):
            pid, eid, off = struct.unpack(">HHI", d[base + 4 + 8 * i:base + 12 + 8 * i])
            sub = base + off
            if pid == 3 and eid == 1 and struct.unpack(">H", d[sub:sub + 2])[0] == 4:
                segs = struct.unpack(">H", d[sub + 6:sub + 8])[0] // 2
                ends = struct.unpack(">%dH" % segs, d[sub + 14:sub + 14 + 2 * segs])
                p = sub + 16 + 2 * segs
                starts = struct.unpack(">%dH" % segs, d[p:p + 2 * segs])
                deltas = struct.unpack(">%dh" % segs, d[p + 2 * segs:p + 4 * segs])
                range_at = p + 4 * segs
                ranges = struct.unpack(">%dH" % segs, d[range_at:range_at + 2 * segs])
                table = {}
                for k in range(segs):
                    for c in range(starts[k], ends[k] + 1):
                        if c == 0xFFFF:
                            continue
                        if ranges[k] == 0:
                            g = (c + deltas[k]) & 0xFFFF
                        else:
                            at = range_at + 2 * k + ranges[k] + 2 * (c - starts[k])
                            g = struct.unpack(">H", d[at:at + 2])[0]
                            g = (g + deltas[k]) & 0xFFFF if g else 0
                        table[c] = g
                return table
        raise ValueError("no Unicode character map")

    def advance(self, glyph):
        hmtx = self.t[b"hmtx"][0]
        i = min(glyph, self.metrics - 1)
        return struct.unpack(">H", self.d[hmtx + 4 * i:hmtx + 4 * i + 2])[0]

    def contours(self, glyph):
        """The glyph's contours as lists of (x, y, on-curve) in font units."""
        d = self.d
        loca = self.t[b"loca"][0]
        if self.long_loca:
            start, end = struct.unpack(">II", d[loca + 4 * glyph:loca + 4 * glyph + 8])
        else:
            start, end = (2 * v for v in struct.unpack(">HH", d[loca + 2 * glyph:loca + 2 * glyph + 4]))
        if start == end:
            return []
        g = self.t[b"glyf"][0] + start
        n = struct.unpack(">h", d[g:g + 2])[0]
        if n < 0:
            return self._composite(g + 10)
        ends = struct.unpack(">%dH" % n, d[g + 10:g + 10 + 2 * n])
        points = ends[-1] + 1
        p = g + 10 + 2 * n
        p += 2 + struct.unpack(">H", d[p:p + 2])[0]
        flags = []
        while len(flags) < points:
            f = d[p]
            p += 1
            flags.append(f)
            if f & 8:
                flags += [f] * d[p]
                p += 1
        coords = []
        for short, same in ((2, 16), (4, 32)):
            v, out = 0, []
            for f in flags:
                if f & short:
                    v += d[p] if f & same else -d[p]
                    p += 1
                elif not f & same:
                    v += struct.unpack(">h", d[p:p + 2])[0]
                    p += 2
                out.append(v)
            coords.append(out)
        result, first = [], 0
        for e in ends:
            result.append([(coords[0][i], coords[1][i], bool(flags[i] & 1)) for i in range(first, e + 1)])
            first = e + 1
        return result

    def _composite(self, p):
        d = self.d
        result = []
        while True:
            flags, glyph = struct.unpack(">HH", d[p:p + 4])
            p += 4
            if flags & 1:
                dx, dy = struct.unpack(">hh", d[p:p + 4])
                p += 4
            else:
                dx, dy = struct.unpack(">bb", d[p:p + 2])
                p += 2
            p += 2 if flags & 8 else 4 if flags & 0x40 else 8 if flags & 0x80 else 0
            for c in self.contours(glyph):
                result.append([(x + dx, y + dy, on) for x, y, on in c])
            if not flags & 0x20:
                return result

    def width(self, text, size):
        return sum(self.advance(self.cmap.get(ord(ch), 0)) for ch in text) * size / self.em

    def outline(self, text, x, baseline, size):
        """Polygons of the text set at size pixels per em, starting at x on the baseline."""
        k = size / self.em
        polys = []
        for ch in text:
            glyph = self.cmap.get(ord(ch), 0)
            for contour in self.contours(glyph):
                polys.append(flatten(contour, lambda fx, fy: (x + fx * k, baseline - fy * k)))
            x += self.advance(glyph) * k
        return polys


def flatten(contour, place):
    """A closed quadratic contour as a polygon (eight steps a curve)."""
    n = len(contour)
    if not any(on for _, _, on in contour):
        contour = [((contour[i][0] + contour[(i + 1) % n][0]) / 2, (contour[i][1] + contour[(i + 1) % n][1]) / 2, True)
                   if j else contour[i] for i in range(n) for j in (0, 1)]
        n = len(contour)
    start = next(i for i in range(n) if contour[i][2])
    pts = [contour[(start + i) % n] for i in range(n)] + [contour[start]]
    out = [place(pts[0][0], pts[0][1])]
    prev = pts[0]
    i = 1
    while i < len(pts):
        x, y, on = pts[i]
        if on:
            out.append(place(x, y))
            prev = pts[i]
            i += 1
            continue
        nx, ny, non = pts[i + 1]
        end = (nx, ny) if non else ((x + nx) / 2, (y + ny) / 2)
        for step in range(1, 9):
            t = step / 8
            qx = (1 - t) ** 2 * prev[0] + 2 * (1 - t) * t * x + t * t * end[0]
            qy = (1 - t) ** 2 * prev[1] + 2 * (1 - t) * t * y + t * t * end[1]
            out.append(place(qx, qy))
        prev = (end[0], end[1], True)
        i += 2 if non else 1
    return out[:-1]


# --- The images --------------------------------------------------------------------------------

def icon(c, size, face):
    """The program's mark: a blue speech bubble holding a white Z."""
    u = size / 16.0
    body = rounded(1 * u, 1 * u, 15 * u, 12.5 * u, 3.5 * u)
    tail = [(4 * u, 11 * u), (8 * u, 11 * u), (3.5 * u, 15.2 * u)]
    c.fill([body, tail], ACCENT)
    c.fill(frame(1 * u, 1 * u, 15 * u, 12.5 * u, 0.6 * u, 3.5 * u), ACCENT_3, 0.6)
    glyph = 10.5 * u
    w = face.width("Z", glyph)
    c.fill(face.outline("Z", 8 * u - w / 2, 10.4 * u, glyph), WHITE)


def title_logo(c, face):
    # The mark at 16 x 16 (an exact pixel offset keeps it as crisp as the icon), then the name.
    mark = Canvas(16, 16, c.s)
    icon(mark, 16, face)
    for y in range(mark.h):
        for x in range(mark.w):
            c.px[(y + 2 * c.s) * c.w + x + 3 * c.s] = list(mark.px[y * mark.w + x])
    c.fill(face.outline("ZamtaIM", 23, 15, 13), WHITE)


def title_button(c, kind, state):
    back = {"normal": None, "over": CHROME_2, "down": ACCENT_3, "disabled": None}[state]
    if kind == "close" and state in ("over", "down"):
        back = DANGER if state == "over" else DANGER_2
    if back:
        c.fill([rounded(1, 1, 17, 17, 3)], back)
    mark = DIM if state == "disabled" else WHITE
    if kind == "close":
        c.fill(segment(5.5, 5.5, 12.5, 12.5, 1.6) + segment(12.5, 5.5, 5.5, 12.5, 1.6), mark)
    elif kind == "minimize":
        c.fill(segment(5, 12.5, 13, 12.5, 1.6), mark)
    elif kind == "maximize":
        c.fill(frame(4.5, 4.5, 13.5, 13.5, 1.4, 1.5), mark)
    else:
        c.fill(frame(4, 7, 11, 14, 1.4, 1.2), mark)
        c.fill([rect(7, 4, 14, 5.4), rect(12.6, 4, 14, 11), rect(7, 4, 8.4, 7), rect(11, 9.6, 14, 11)], mark)


def status_mark(c, kind):
    """Presence marks, told apart by shape: a tick, a clock, a moon, a bar, a ring, a slashed ring."""
    outline = (255, 255, 255)
    if kind == "available":
        c.fill([circle(8, 8, 7)], GREEN)
        c.fill(polyline([(4.6, 8.2), (7.0, 10.6), (11.6, 5.4)], 2.0), outline)
    elif kind == "away":
        c.fill([circle(8, 8, 7)], AMBER)
        c.fill(polyline([(8, 3.4), (8, 8.2), (11.6, 8.2)], 2.0), outline)
    elif kind == "idle":
        c.fill([circle(8, 8, 7), list(reversed(circle(11.2, 5.2, 5.6)))], YELLOW)
    elif kind == "dnd":
        c.fill([circle(8, 8, 7)], RED)
        c.fill([rounded(3.8, 6.9, 12.2, 9.1, 1.1)], outline)
    elif kind == "dnd_alt":
        c.fill([regular(8, 8, 7.4, 8, 0.5)], RED)
        c.fill([rounded(3.8, 6.9, 12.2, 9.1, 1.1)], outline)
    elif kind == "offline":
        c.fill(ring(8, 8, 6.6, 4.4), GREY)
    elif kind == "invisible":
        c.fill(ring(8, 8, 6.6, 4.4), GREY)
        c.fill(segment(3.2, 12.8, 12.8, 3.2, 1.8), GREY)
    elif kind == "buddys_only":
        c.fill(ring(8, 8, 7, 5), GREEN)
        c.fill([circle(8, 8, 2.6)], GREEN)


def close_circle(c, state):
    back = {"normal": LINE, "over": DANGER, "down": DANGER_2}[state]
    c.fill([circle(6, 6, 5.6)], back)
    c.fill(segment(4, 4, 8, 8, 1.3) + segment(8, 4, 4, 8, 1.3), WHITE)


def scroll_arrow(c, direction, state):
    back = {"normal": CLOUD, "over": PALE_LINE, "down": LINE, "disabled": MIST}[state]
    c.fill([rect(0, 0, 14, 14)], back)
    colour = {"normal": INK_SOFT, "over": INK, "down": INK, "disabled": PALE_LINE}[state]
    c.fill(chevron(7, 7, 6, direction, 1.6), colour)


def checkbox(c, enabled, over, checked):
    back = WHITE if enabled else CLOUD
    edge = ACCENT if over and enabled else (LINE if enabled else PALE_LINE)
    if checked:
        back = ACCENT if enabled else PALE_LINE
        edge = ACCENT_2 if over and enabled else back
    c.fill([rounded(0.5, 0.5, 12.5, 12.5, 2.5)], back)
    c.fill(frame(0.5, 0.5, 12.5, 12.5, 1, 2.5), edge)
    if checked:
        c.fill(polyline([(3.2, 6.6), (5.4, 8.8), (9.8, 4.2)], 1.6), WHITE if enabled else INK_SOFT)


def draw(name, scale, face):
    """One image by name at the given scale."""
    base = name[:-4]
    sizes = {"border.png": (30, 30), "shadow_border.png": (30, 30), "bot-right_resize_grip.png": (16, 16),
             "button_background.png": (20, 20), "lineedit_border.png": (20, 20), "changeme_slider_bar.png": (60, 6),
             "changeme_slider_knob.png": (12, 16), "shade_handle.png": (50, 13), "shade_handle_short.png": (34, 13),
             "titlebar_background.png": (10, 24), "titlebar_background_disabled.png": (10, 24),
             "zamtaim_exe_16_trans.png": (16, 16), "ZamtaIM_TitleBar_Logo.png": (88, 20), "veil_logo.png": (64, 64),
             "scroll_handle_vert_normal.png": (14, 30), "scroll_handle_horiz_normal.png": (30, 14)}
    if base.startswith("title_"):
        size = (18, 18)
    elif base.startswith("close_circle") or base.startswith("folder_arrow") or "combo" in base:
        size = (12, 12)
    elif base.startswith("folder_small"):
        size = (8, 8)
    elif base.startswith("status_"):
        size = (16, 16)
    elif base.startswith("scroll_") and "arrow" in base:
        size = (14, 14)
    elif base.startswith("cbox_"):
        size = (13, 13)
    elif base.startswith("button_"):
        size = (20, 20)
    else:
        size = sizes[name]
    c = Canvas(size[0], size[1], scale)
    if base.startswith("title_") and not base.startswith("titlebar"):
        _, kind, state = base.split("_")
        title_button(c, kind, state)
    elif base.startswith("close_circle_"):
        close_circle(c, base.split("_")[-1])
    elif base in ("status_combo-box_arrow", "status_combo_box_arrow_down"):
        c.fill(chevron(6, 6.5, 6, "down", 1.6), INK_SOFT if base.endswith("arrow") else INK)
    elif base.startswith("status_"):
        status_mark(c, base[len("status_"):])
    elif base.startswith("folder_small_arrow"):
        c.fill([arrow(4, 4, 6, "right" if "closed" in base else "down")], INK_SOFT)
    elif base.startswith("folder_arrow"):
        turn = {"closed_normal": ("right", INK_SOFT), "open_normal": ("down", INK_SOFT),
                "pressed1": ("right", INK), "pressed2": ("right", ACCENT), "pressed3": ("down", ACCENT),
                "pressed4": ("down", INK)}[base[len("folder_arrow_"):]]
        c.fill([arrow(6, 6, 8, turn[0])], turn[1])
    elif base.startswith("scroll_") and "arrow" in base:
        direction, state = base[len("scroll_"):].split("-arrow_")
        scroll_arrow(c, direction, state)
    elif base.startswith("scroll_handle"):
        w, h = size
        c.fill([rounded(2, 2, w - 2, h - 2, 3)], LINE)
    elif base.startswith("cbox_"):
        checkbox(c, "enabled" in base, base.endswith("over"), "checked" in base)
    elif base == "border":
        c.fill(frame(0, 0, 30, 30, 4), CHROME)
        c.fill(frame(0, 0, 30, 30, 1), (23, 30, 38))
    elif base == "shadow_border":
        c.fill(frame(0, 0, 30, 30, 4), (0, 0, 0), 0.18)
        c.fill(frame(0, 0, 30, 30, 2), (0, 0, 0), 0.12)
    elif base == "bot-right_resize_grip":
        for i in range(3):
            c.fill(segment(14.5 - 4 * (i + 1), 14.5, 14.5, 14.5 - 4 * (i + 1), 1.2), LINE)
    elif base.startswith("button_"):
        colour = {"button_border": LINE, "button_border_disabled": PALE_LINE, "button_border_down": ACCENT_3,
                  "button_light_border": CLOUD, "button_light_border_disabled": MIST,
                  "button_light_border_down": LINE, "button_background": None}[base]
        if colour is None:
            c.fill([rounded(0, 0, 20, 20, 3)], ACCENT)
        else:
            c.fill(frame(0, 0, 20, 20, 1.5, 3), colour)
    elif base == "lineedit_border":
        c.fill([rounded(0, 0, 20, 20, 3)], WHITE)
        c.fill(frame(0, 0, 20, 20, 1, 3), LINE)
    elif base == "changeme_slider_bar":
        c.fill([rounded(0, 1, 60, 5, 2)], PALE_LINE)
    elif base == "changeme_slider_knob":
        c.fill([circle(6, 8, 5.5)], ACCENT)
        c.fill([circle(6, 8, 2)], WHITE)
    elif base.startswith("shade_handle"):
        w = size[0]
        c.fill([rounded(0, 0, w, 13, 4) + [], rect(0, 0, w, 4)], CLOUD)
        c.fill(frame(0, -4, w, 13, 1, 4), LINE)
        for dy in (4.5, 7.5):
            c.fill(segment(w / 2 - 7, dy, w / 2 + 7, dy, 1.2), INK_SOFT)
    elif base == "titlebar_background":
        c.fill([rect(0, 0, 10, 24)], CHROME)
        c.fill([rect(0, 0, 10, 1)], CHROME_2)
    elif base == "titlebar_background_disabled":
        c.fill([rect(0, 0, 10, 24)], INK_SOFT)
    elif base == "zamtaim_exe_16_trans":
        icon(c, 16, face)
    elif base == "ZamtaIM_TitleBar_Logo":
        title_logo(c, face)
    elif base == "veil_logo":
        icon(c, 64, face)
    else:
        raise KeyError(name)
    return c.png()


NAMES = (
    ["title_%s_%s.png" % (k, s) for k in ("close", "maximize", "minimize", "unmaximize")
     for s in ("disabled", "down", "normal", "over")] +
    ["close_circle_%s.png" % s for s in ("down", "normal", "over")] +
    ["status_%s.png" % k for k in ("available", "away", "buddys_only", "dnd", "dnd_alt", "idle", "invisible",
                                    "offline")] +
    ["status_combo-box_arrow.png", "status_combo_box_arrow_down.png"] +
    ["folder_arrow_closed_normal.png", "folder_arrow_open_normal.png"] +
    ["folder_arrow_pressed%d.png" % i for i in range(1, 5)] +
    ["folder_small_arrow_closed_normal.png", "folder_small_arrow_open_normal.png"] +
    ["scroll_%s-arrow_%s.png" % (d, s) for d in ("down", "left", "right", "up")
     for s in ("disabled", "down", "normal", "over")] +
    ["scroll_handle_horiz_normal.png", "scroll_handle_vert_normal.png"] +
    ["cbox_%s%s.png" % (e, s) for e in ("enabled", "disabled") for s in ("", "_over", "_checked", "_checked_over")] +
    ["border.png", "shadow_border.png", "bot-right_resize_grip.png", "button_background.png", "button_border.png",
     "button_border_disabled.png", "button_border_down.png", "button_light_border.png",
     "button_light_border_disabled.png", "button_light_border_down.png", "lineedit_border.png",
     "changeme_slider_bar.png", "changeme_slider_knob.png", "shade_handle.png", "shade_handle_short.png",
     "titlebar_background.png", "titlebar_background_disabled.png", "zamtaim_exe_16_trans.png",
     "ZamtaIM_TitleBar_Logo.png", "veil_logo.png"])

# Art that also comes at twice the size: buttons, tabs, presence marks, the title and the icon
# (the caption buttons keep one size: their icons compare the exact images of each mode).
DOUBLED = ("close_circle_", "status_", "button_", "cbox_", "folder_", "titlebar_", "zamtaim_exe",
           "ZamtaIM_TitleBar_Logo")


# The change-me window's wardrobe tab icons ("/changeme-ui/"): gender, stem and colour. Hair's
# selected state is gold.
CHANGEME_STEMS = ("hair", "face", "accessories", "tops", "bottoms", "shoes", "lookset")
CHANGEME_COLOURS = {"blue": (52, 120, 196), "gray": (150, 150, 150), "white": (250, 250, 250),
                    "gold1": (212, 170, 40)}


def changeme_names():
    names = []
    for gender in ("male", "female"):
        for stem in CHANGEME_STEMS:
            colours = ("blue", "gray", "white") + (("gold1",) if stem == "hair" else ())
            names += ["%s%s%s.png" % (gender, stem, colour) for colour in colours]
    return names


def changeme_icon(name):
    """A wardrobe tab icon: the stem's glyph on a rounded tile of the colour."""
    base = name[:-4]
    gender = "female" if base.startswith("female") else "male"
    rest = base[len(gender):]
    stem = next(s for s in CHANGEME_STEMS if rest.startswith(s))
    colour = CHANGEME_COLOURS[rest[len(stem):]]
    c = Canvas(40, 40)
    c.fill([rounded(1, 1, 39, 39, 6)], colour)
    ink = INK if colour[0] > 200 and colour[2] > 200 else WHITE
    if stem == "hair":
        c.fill([circle(20, 22, 9)], ink)
        c.fill([rounded(9, 8, 31, 18, 5)], ink, 0.6)
    elif stem == "face":
        c.fill(ring(20, 20, 11, 9), ink)
        c.fill([circle(16, 18, 1.6), circle(24, 18, 1.6)], ink)
        c.fill(segment(15, 25, 25, 25, 1.6), ink)
    elif stem == "accessories":
        c.fill(ring(20, 22, 9, 7), ink)
        c.fill([regular(20, 11, 4, 4)], ink)
    elif stem == "tops":
        c.fill([[(10, 12), (16, 8), (24, 8), (30, 12), (33, 18), (28, 19), (28, 32), (12, 32), (12, 19),
                 (7, 18)]], ink)
    elif stem == "bottoms":
        c.fill([[(12, 8), (28, 8), (30, 32), (23, 32), (20, 16), (17, 32), (10, 32)]], ink)
    elif stem == "shoes":
        c.fill([[(9, 14), (17, 14), (18, 22), (31, 26), (31, 30), (9, 30)]], ink)
    else:
        c.fill(frame(10, 9, 30, 31, 2, 2), ink)
        c.fill(segment(14, 16, 26, 16, 1.6) + segment(14, 21, 26, 21, 1.6) + segment(14, 26, 22, 26, 1.6), ink)
    # The gender's mark in the corner: a dot for female, a bar for male.
    if gender == "female":
        c.fill([circle(33, 33, 2.5)], ink)
    else:
        c.fill([rect(30, 31, 36, 35)], ink)
    return c.png()


def images(face):
    out = {}
    for name in NAMES:
        out[name] = draw(name, 1, face)
        if name.startswith(DOUBLED):
            out[name[:-4] + "@2x.png"] = draw(name, 2, face)
    for name in changeme_names():
        out["changeme/" + name] = changeme_icon(name)
    return out


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def title_face(font_dir):
    for folder in (font_dir, DEBIAN_FONTS):
        path = os.path.join(folder, TITLE_FACE)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return Face(f.read())
    raise FileNotFoundError("%s is needed for the title (Debian package fonts-dejavu-core)" % TITLE_FACE)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    font_dir = argv[2] if len(argv) == 3 else DEBIAN_FONTS
    os.makedirs(os.path.join(out_dir, "fonts"), exist_ok=True)
    os.makedirs(os.path.join(out_dir, "changeme"), exist_ok=True)
    try:
        face = title_face(font_dir)
    except FileNotFoundError as e:
        sys.stderr.write("im_art.py: %s\n" % e)
        return 1
    names = []
    for name, data in sorted(images(face).items()):
        write_if_changed(os.path.join(out_dir, name), data)
        names.append(name)
    for name, source in sorted(FONTS.items()):
        path = os.path.join(font_dir, source)
        if os.path.exists(path):
            with open(path, "rb") as f:
                write_if_changed(os.path.join(out_dir, "fonts", name), f.read())
            names.append("fonts/" + name)
    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/im-ui">']
    qrc += ["  <file>%s</file>" % n for n in sorted(names) if not n.startswith("changeme/")]
    qrc += ["</qresource>", '<qresource prefix="/changeme-ui">']
    qrc += ['  <file alias="%s">%s</file>' % (n[len("changeme/"):], n) for n in sorted(names)
            if n.startswith("changeme/")]
    qrc += ["</qresource>", "</RCC>", ""]
    write_if_changed(os.path.join(out_dir, "imui.qrc"), "\n".join(qrc).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
