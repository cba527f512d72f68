#!/usr/bin/env python3
"""Independent packer of the obstacle's records and of the helpers' records they carry, written
from their field tables: writes data/ObstacleWire.txt (see TestSupport/record_wire.py)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits as RecordBits  # noqa: E402
from record_wire import code_bytes, write_cases  # noqa: E402


class Bits(RecordBits):
    def utf8(self, s):
        data = s.encode("utf-8")
        self.align()
        self.put(len(data), 8)
        for b in data:
            self.put(b, 8)

    def fixed(self, value, minimum, step, width):
        self.put(math.trunc((F(value) - F(minimum)) / F(step) + F(1, 2)), width)


def arm(code, fill):
    b = Bits()
    fill(b)
    return code_bytes(code) + b.data()


POS = (-8388608, F(1, 64))
DOID = 0x0102030405060708


def d_static(b):
    b.text7("abc", 6)
    for octet in (10, 0, 0, 1):
        b.put(octet, 8)
    b.put(8080, 16)
    b.put(1, 1)
    b.put(3, 8)
    b.put(0, 1)
    b.put(5, 7)
    b.put(77, 64)
    b.put(DOID, 64)
    b.put(1, 1)
    b.put(2, 7)
    b.align()
    b.put(4, 16)
    b.put(9, 16)


def global_arm(b):
    b.put(0, 18)  # r 0: the custom float of zero
    b.fixed(180, "-0.1", F("360.2") / 65535, 16)
    b.fixed(-45, "-90.1", F("180.2") / 32767, 15)
    b.put(1, 1)
    b.put(7, 8)


def local(mode):
    def fill(b):
        b.zero(12)
        b.put(1, 1)
        b.put(mode, 2)
        if mode < 2:
            b.zero(10)
            for v in (0, -1024, 1024):
                b.fixed(v, -1024, F(2048, 2097151), 21)
        else:
            b.put(DOID, 64)
            b.align()
        b.fixed(180, -181, "0.2", 11)
    return fill


def name_arm(b):
    b.utf8("Bänk")


def retrieve(b):
    b.put(0x1122334455667788, 64)
    b.put(1, 1)
    b.put(42, 64)


def carriable(b):
    b.put(DOID, 64)
    b.put(4095, 12)


def activob_extras(b):
    b.put(99, 64)
    b.put((1 << 30) - 1, 30)
    b.put(1, 1)


def zamta_doc(b):
    b.put(10000, 14)
    b.put(1, 1)
    b.put(0, 1)


def activity_flag(b):
    b.put(5, 64)
    b.put(DOID, 64)
    b.fixed(1000, 0, 1, 10)
    b.fixed(10000, 0, 10, 10)


def lod(b):
    b.put(1, 1)
    for v in (1, 100, 2000, 4095):
        b.put(v, 12)


def config_empty(b):
    b.put(0, 11)
    b.put(0, 1)  # valid
    b.align()
    b.text7("", 6)
    b.put(0, 4)  # groupStatus
    b.align()
    b.put(0, 3)


def stock(b, kills):
    b.put(4, 3)
    b.put(128, 8)
    b.put(32000, 15)
    b.put(200, 8)
    b.put(17, 8)
    b.put(1, 1)
    b.put(0, 1)
    b.put(1, 1)
    b.put(len(kills), 5)
    b.align()
    for k in kills:
        b.put(k, 8)
    b.put(1, 1)


def config_full(b):
    # useOriginForSink, stickToFloor, useFloorNormal, carriable, isCarriableByAnyone,
    # useDefaultCounting, useExperienceFramework, useActivob, useGameKit, useMusicHelper, useCoordPoly
    for v in (1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1):
        b.put(v, 1)
    b.put(1, 1)  # valid
    b.put(3, 8)
    b.fixed(-10000, -10000, F(20000, 1048575), 20)
    b.fixed(10000, -10000, F(20000, 1048575), 20)
    b.align()
    for v in ("0.1", "0.2", "1.023"):
        b.fixed(v, 0, "0.001", 10)
    b.align()
    b.text7("http://x", 6)
    b.put(600, 30)  # dropMinutesLimit
    b.put(2, 4)  # square
    b.fixed(65535, 0, 1, 16)
    b.text7("corner.som", 8)
    b.fixed("0.5", 0, "0.01", 7)
    b.fixed("1.27", 0, "0.01", 7)
    b.fixed(0, 0, "0.01", 7)
    b.text7("rope.tga", 8)
    b.fixed(300, 0, 1, 16)
    b.align()
    b.put(255, 8)  # realEstateStatus
    for v in (-8388608, 0, "8388607.984375"):
        b.fixed(v, *POS, 30)
    b.fixed(-181, -181, "0.2", 11)
    b.put(1, 1)
    b.align()
    b.put(3, 4)  # groupCustom
    stock(b, [4, 9])
    b.put(25, 5)
    b.fixed("0.1", "0.1", F("9.9") / 65535, 16)
    b.fixed(10, "0.1", F("9.9") / 65535, 16)
    b.put(10, 7)
    b.put(100, 7)
    b.put(180, 8)
    b.put(90, 7)
    b.put(7, 3)
    b.align()
    b.put(1, 1)
    b.put(0, 1)
    b.put(1, 1)


def config_single(b):
    b.put(0, 11)
    b.put(0, 1)
    b.align()
    b.text7("", 6)
    b.put(1, 4)
    b.fixed(1, "0.1", F("9.9") / 65535, 16)
    for v in (1, 0, 1, 0):
        b.put(v, 1)
    b.put(90, 7)
    b.put(45, 7)
    b.put(DOID, 64)
    b.align()
    b.put(0, 3)


def config_group_stock(b):
    b.put(0, 11)
    b.put(0, 1)
    b.align()
    b.text7("", 6)
    b.put(2, 4)
    stock(b, [])
    b.align()
    b.put(0, 3)


def torch(b):
    b.fixed(10, 0, "0.1", 7)
    b.fixed("12.7", 0, "0.1", 7)
    b.fixed(3, 0, "0.1", 5)
    b.text7("fire.lua", 8)


def filename(name):
    def fill(b):
        b.text7(name, 8)
    return fill


def label(b):
    b.put(10, 4)
    b.text7("Hello", 8)


def light(b):
    for v in (1, 2, 3, 4, 5, 6, 7, 8, 9):
        b.put(v, 8)
    b.put(127, 7)


def text_slot(text):
    def fill(b):
        b.utf8(text)
    return fill


def last_local(b):
    for v in (0, 1000, "-0.5"):
        b.fixed(v, *POS, 30)
    b.fixed(0, -181, "0.2", 11)


def inertia(v):
    return lambda b: b.fixed(v, "0.1", F("19.9") / 255, 8)


def friction(v):
    return lambda b: b.fixed(v, 0, F(1, 255), 8)


def rotation(v):
    return lambda b: b.fixed(v, -10, "0.01", 11)


def uint(v, width):
    return lambda b: b.put(v, width)


def danim_success(coords):
    def fill(b):
        for v in coords:
            b.fixed(v, *POS, 30)
        b.put(DOID, 64)
    return fill


# Helpers' records, each after the obstacle's code byte.
def music_volume(b):
    b.put(5, 3)


def movie_rating(b):
    b.put(2, 4)
    for c in "PG":
        b.put(ord(c), 7)


def art_header(b):
    b.text7("m.som", 8)
    b.put(1, 1)
    b.put(0, 1)


def art_skin_header(b):
    b.put(4095, 12)
    b.put(2, 8)
    b.text7("skel", 5)
    b.put(2, 4)
    b.align()
    b.fixed(-2, -2, F(1, 64), 8)
    b.fixed("1.984375", -2, F(1, 64), 8)
    b.put(1, 5)
    b.align()
    b.put(0xFF8000, 24)
    b.put(3, 4)


def art_skin_component(b):
    b.put(1, 12)
    b.text7("body", 5)
    b.put(2, 3)
    b.align()
    b.text7("a.tga", 5)
    b.text7("", 5)
    b.put(1, 5)
    b.align()
    b.fixed(0, -2, F(1, 64), 8)


CASES = [
    ("dStatic", arm(0, d_static)),
    ("global", arm(1, global_arm)),
    ("localOut", arm(2, local(0))),
    ("localHidden", arm(2, local(1))),
    ("localCarried", arm(2, local(2))),
    ("localCarriedHidden", arm(2, local(3))),
    ("name", arm(5, name_arm)),
    ("retrieve", arm(9, retrieve)),
    ("serverSecret", arm(16, uint(DOID, 64))),
    ("carriableData", arm(32, carriable)),
    ("animationMode", arm(33, uint(7, 3))),
    ("inertiaLow", arm(34, inertia("0.1"))),
    ("inertiaHigh", arm(34, inertia(20))),
    ("frictionOne", arm(35, friction(1))),
    ("rotationLow", arm(36, rotation(-10))),
    ("rotationHigh", arm(36, rotation(10))),
    ("activobExtras", arm(37, activob_extras)),
    ("animationLod", arm(38, uint(1, 1))),
    ("zamtaDoc", arm(39, zamta_doc)),
    ("activityFlag", arm(40, activity_flag)),
    ("lod", arm(41, lod)),
    ("configEmpty", arm(42, config_empty)),
    ("configFull", arm(42, config_full)),
    ("configSingle", arm(42, config_single)),
    ("configGroupStock", arm(42, config_group_stock)),
    ("torch", arm(43, torch)),
    ("animationScript", arm(44, filename("anim.lua"))),
    ("icon", arm(45, filename(""))),
    ("signScript", arm(46, filename("sign.lua"))),
    ("glob", arm(47, filename("tree.glob"))),
    ("label", arm(48, label)),
    ("light", arm(49, light)),
    ("textSlot0", arm(50, text_slot("Welcome"))),
    ("textSlot23", arm(73, text_slot("ünï"))),
    ("textSlot49", arm(99, text_slot(""))),
    ("lastLocal", arm(100, last_local)),
    ("zoneConfigured", code_bytes(128) + arm(33, uint(1, 1))),
    ("artHeader", code_bytes(129) + arm(32, art_header)),
    ("artSkinHeader", code_bytes(130) + arm(33, art_skin_header)),
    ("artSkinComponent", code_bytes(131) + arm(34, art_skin_component)),
    ("artLargeDasp", code_bytes(132) + code_bytes(128) + arm(5, uint(DOID, 64))),
    ("activobCapacity", code_bytes(133) + arm(32, uint(100, 7))),
    ("musicVolume", code_bytes(136) + arm(34, music_volume)),
    ("movieRating", code_bytes(137) + arm(38, movie_rating)),
    ("largeDasp", code_bytes(143) + arm(18, uint(DOID, 64))),
    ("experienceAutoChat", code_bytes(144) + arm(17, uint(1, 1))),
    ("deveKill", arm(16, lambda b: (b.put(3, 8), b.put(1, 1)))),
    ("deveCarriable", arm(20, uint(2, 2))),
    ("deveMegaphone", arm(21, uint(DOID, 64))),
    ("deveBare", code_bytes(22)),
    ("deveShowHide", arm(23, uint(1, 1))),
    ("deveTeleportFunZone", arm(24, uint(DOID, 64))),
    ("deveTeleportGeneric", arm(25, uint(7, 64))),
    ("deveActivobEntry", code_bytes(133) + arm(16, lambda b: (b.put(DOID, 64), b.put(5, 3)))),
    ("deveMusicPlaying", code_bytes(136) + arm(17, uint(1, 1))),
    ("deveMovieChannel", code_bytes(137) + arm(21, uint(200, 8))),
    ("deveExperienceLeave", code_bytes(144) + arm(17, lambda b: (b.put(4, 5), b.put(4095, 12)))),
    ("danimFailed", arm(32, lambda b: (b.put(DOID, 64), b.put(5, 4)))),
    ("danimSuccessZero", arm(33, danim_success((0, 0, 0, 0, 0, 0)))),
    ("danimSuccess", arm(33, danim_success((1, 2, 3, "-0.5", "8388607.984375", -8388608)))),
    ("danimActivobAdmit", code_bytes(133) + arm(17, lambda b: (b.put(DOID, 64), b.put(3, 3), b.put(1, 1)))),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ObstacleWire.txt"), CASES,
                         sys.argv))
