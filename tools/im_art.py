#!/usr/bin/env python3
"""Draws the messenger's images and gathers its fonts into one folder with the resource list.

usage: im_art.py OUT_DIR [FONT_DIR]

Every image is drawn from the size and colour table below (deterministic: the same bytes on every
run); the fonts are copies of DejaVu Sans files from FONT_DIR (default the Debian font folder),
left out when that folder lacks them. Writes OUT_DIR/imui.qrc listing everything under /im-ui.
Python 3 standard library only.
"""
import os
import shutil
import struct
import sys
import zlib

# Colours (r, g, b, a).
CLEAR = (0, 0, 0, 0)
FRAME = (71, 71, 71, 255)
LIGHT = (210, 210, 210, 255)
PALE = (240, 240, 240, 255)
BLUE = (170, 210, 255, 255)
DARK = (100, 100, 100, 255)
GREY = (170, 170, 170, 255)
ORANGE = (255, 190, 0, 255)
RED = (200, 60, 60, 255)
WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 60)

# Status colours of the buddy list.
STATUS = {
    "status_invisible.png": (0, 0, 0, 255),
    "status_offline.png": (172, 172, 172, 255),
    "status_idle.png": (224, 224, 114, 255),
    "status_away.png": (239, 57, 116, 255),
    "status_available.png": (85, 210, 21, 255),
    "status_dnd.png": (172, 172, 172, 255),
    "status_dnd_alt.png": (239, 57, 116, 255),
    "status_buddys_only.png": (166, 201, 136, 255),
}

STATE_COLOUR = {"normal": LIGHT, "over": BLUE, "down": DARK, "disabled": GREY}

FONTS = {
    "MtBdEp__.ttf": "DejaVuSans-Bold.ttf",
    "MtBdLFRo.ttf": "DejaVuSans-Bold.ttf",
    "MtBdRo__.ttf": "DejaVuSans-Bold.ttf",
    "MtMeEp__.ttf": "DejaVuSans.ttf",
    "MtMeLFRo.ttf": "DejaVuSans.ttf",
    "MtMeRo__.ttf": "DejaVuSans.ttf",
}


def canvas(w, h, fill=CLEAR):
    return [[fill] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def frame(img, thickness, colour):
    h, w = len(img), len(img[0])
    rect(img, 0, 0, w, thickness, colour)
    rect(img, 0, h - thickness, w, h, colour)
    rect(img, 0, 0, thickness, h, colour)
    rect(img, w - thickness, 0, w, h, colour)


def disc(img, colour, inset=0):
    h, w = len(img), len(img[0])
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - inset
    for y in range(h):
        for x in range(w):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = colour


def triangle(img, direction, colour):
    """A filled arrow pointing right, down, left or up, centred."""
    h, w = len(img), len(img[0])
    n = min(w, h)
    half = n // 2
    for i in range(half):
        for j in range(i, n - i):
            x, y = {"right": (i, j), "left": (n - 1 - i, j), "down": (j, i), "up": (j, n - 1 - i)}[direction]
            x += (w - n) // 2 + (n - half) // 2 if direction in ("right", "left") else (w - n) // 2
            y += (h - n) // 2 + (n - half) // 2 if direction in ("down", "up") else (h - n) // 2
            if 0 <= x < w and 0 <= y < h:
                img[y][x] = colour


def cross(img, colour, inset):
    h, w = len(img), len(img[0])
    for i in range(inset, min(w, h) - inset):
        img[i][i] = colour
        img[i][w - 1 - i] = colour


def title_button(kind, state):
    img = canvas(18, 18)
    frame(img, 1, FRAME)
    rect(img, 1, 1, 17, 17, STATE_COLOUR[state])
    mark = WHITE if state != "disabled" else LIGHT
    if kind == "close":
        cross(img, mark, 4)
    elif kind == "minimize":
        rect(img, 4, 12, 14, 14, mark)
    elif kind == "maximize":
        frame_img = canvas(10, 10)
        frame(frame_img, 2, mark)
        for y in range(10):
            for x in range(10):
                if frame_img[y][x] != CLEAR:
                    img[4 + y][4 + x] = mark
    else:  # unmaximize
        for off in (2, 5):
            sub = canvas(8, 8)
            frame(sub, 1, mark)
            for y in range(8):
                for x in range(8):
                    if sub[y][x] != CLEAR:
                        img[off + y][8 - off + x + 1] = mark
    return img


def images():
    out = {}
    for kind in ("close", "maximize", "minimize", "unmaximize"):
        for state in ("disabled", "down", "normal", "over"):
            out[f"title_{kind}_{state}.png"] = title_button(kind, state)
    for state in ("down", "normal", "over"):
        img = canvas(12, 12)
        disc(img, STATE_COLOUR[state])
        cross(img, FRAME, 3)
        out[f"close_circle_{state}.png"] = img
    for name, colour in STATUS.items():
        img = canvas(16, 16)
        disc(img, FRAME, 1)
        disc(img, colour, 2)
        out[name] = img
    for name, direction in (("status_combo-box_arrow.png", "down"), ("status_combo_box_arrow_down.png", "down")):
        img = canvas(12, 12)
        triangle(img, direction, FRAME if "down." not in name else DARK)
        out[name] = img
    # Folder arrows: closed points right, open points down, the pressed frames turn between them.
    for name, direction, colour in (
            ("folder_arrow_closed_normal.png", "right", FRAME), ("folder_arrow_open_normal.png", "down", FRAME),
            ("folder_arrow_pressed1.png", "right", DARK), ("folder_arrow_pressed2.png", "right", BLUE),
            ("folder_arrow_pressed3.png", "down", BLUE), ("folder_arrow_pressed4.png", "down", DARK)):
        img = canvas(12, 12)
        triangle(img, direction, colour)
        out[name] = img
    for name, direction in (("folder_small_arrow_closed_normal.png", "right"),
                            ("folder_small_arrow_open_normal.png", "down")):
        img = canvas(8, 8)
        triangle(img, direction, FRAME)
        out[name] = img
    for direction in ("down", "left", "right", "up"):
        for state in ("disabled", "down", "normal", "over"):
            img = canvas(14, 14, PALE)
            frame(img, 1, LIGHT)
            triangle(img, direction, STATE_COLOUR[state] if state != "normal" else FRAME)
            out[f"scroll_{direction}-arrow_{state}.png"] = img
    img = canvas(14, 30, LIGHT)
    frame(img, 1, GREY)
    out["scroll_handle_vert_normal.png"] = img
    img = canvas(30, 14, LIGHT)
    frame(img, 1, GREY)
    out["scroll_handle_horiz_normal.png"] = img
    for prefix in ("cbox_enabled", "cbox_disabled"):
        base = PALE if prefix == "cbox_enabled" else LIGHT
        for suffix in ("", "_over", "_checked", "_checked_over"):
            img = canvas(13, 13, base)
            frame(img, 1, BLUE if "over" in suffix else FRAME)
            if "checked" in suffix:
                rect(img, 3, 3, 10, 10, FRAME if prefix == "cbox_enabled" else GREY)
            out[f"{prefix}{suffix}.png"] = img
    img = canvas(30, 30)
    frame(img, 4, FRAME)
    out["border.png"] = img
    img = canvas(30, 30)
    frame(img, 4, SHADOW)
    out["shadow_border.png"] = img
    img = canvas(16, 16)
    for i in range(4):
        for j in range(i + 1):
            rect(img, 15 - 3 * j - 2, 15 - 3 * (i - j) - 2, 15 - 3 * j, 15 - 3 * (i - j), GREY)
    out["bot-right_resize_grip.png"] = img
    for name, colour in (("button_border.png", FRAME), ("button_border_disabled.png", GREY),
                         ("button_border_down.png", DARK), ("button_light_border.png", LIGHT),
                         ("button_light_border_disabled.png", PALE), ("button_light_border_down.png", GREY)):
        img = canvas(20, 20)
        frame(img, 2, colour)
        out[name] = img
    out["button_background.png"] = canvas(20, 20, PALE)
    img = canvas(20, 20, WHITE)
    frame(img, 1, GREY)
    out["lineedit_border.png"] = img
    img = canvas(60, 6, LIGHT)
    frame(img, 1, GREY)
    out["changeme_slider_bar.png"] = img
    img = canvas(12, 16)
    disc(img, DARK)
    out["changeme_slider_knob.png"] = img
    img = canvas(50, 13, LIGHT)
    rect(img, 10, 5, 40, 8, GREY)
    out["shade_handle.png"] = img
    img = canvas(34, 13, LIGHT)
    rect(img, 7, 5, 27, 8, GREY)
    out["shade_handle_short.png"] = img
    out["titlebar_background.png"] = canvas(10, 24, FRAME)
    out["titlebar_background_disabled.png"] = canvas(10, 24, DARK)
    img = canvas(16, 16)
    disc(img, BLUE)
    disc(img, ORANGE, 4)
    out["zamtaim_exe_16_trans.png"] = img
    img = canvas(80, 20)
    rect(img, 0, 4, 16, 20, ORANGE)
    rect(img, 20, 8, 80, 12, WHITE)
    out["ZamtaIM_TitleBar_Logo.png"] = img
    img = canvas(64, 64)
    disc(img, BLUE)
    disc(img, ORANGE, 12)
    out["veil_logo.png"] = img
    return out


def png(img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *px) for px in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    font_dir = argv[2] if len(argv) == 3 else "/usr/share/fonts/truetype/dejavu"
    os.makedirs(os.path.join(out_dir, "fonts"), exist_ok=True)
    names = []
    for name, img in sorted(images().items()):
        write_if_changed(os.path.join(out_dir, name), png(img))
        names.append(name)
    for name, source in sorted(FONTS.items()):
        path = os.path.join(font_dir, source)
        if os.path.exists(path):
            with open(path, "rb") as f:
                write_if_changed(os.path.join(out_dir, "fonts", name), f.read())
            names.append("fonts/" + name)
    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/im-ui">']
    qrc += [f"  <file>{n}</file>" for n in sorted(names)]
    qrc += ["</qresource>", "</RCC>", ""]
    write_if_changed(os.path.join(out_dir, "imui.qrc"), "\n".join(qrc).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
