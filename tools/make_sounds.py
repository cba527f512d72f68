#!/usr/bin/env python3
"""Writes the program's desktop sounds to resources/sounds/: "ding.wav" (a short decaying bell
tone) and "start.wav" (two rising tones). 22,050 Hz, mono, 16-bit PCM; the same bytes every run."""
import math
import os
import struct
import wave

RATE = 22050


def tone(freq, seconds, decay):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, i / (RATE * 0.005))
        level = attack * math.exp(-decay * t)
        out.append(int(round(12000 * level * math.sin(2 * math.pi * freq * t))))
    return out


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "ding.wav"), tone(880, 0.30, 12))
    write(os.path.join(folder, "start.wav"), tone(660, 0.12, 6) + tone(990, 0.18, 10))


if __name__ == "__main__":
    main()
