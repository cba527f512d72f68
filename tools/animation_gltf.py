#!/usr/bin/env python3
"""Writes the animation tests' reference clip as glTF 2.0 (one .gltf file, buffer inlined).

  tools/animation_gltf.py OUT.gltf [FRAMES] [JOINTS]

The clip is the one the animation tests write as "TANI": joints j0 .. jN-1 in a chain; at frame k
joint j turns by 5j + 7k - 30 degrees about the normalised axis (1 + j, 0.5, -0.25 j). One
rotation channel per joint, keys at k / 30 seconds, linear interpolation. Standard library only.
"""

import base64
import json
import math
import struct
import sys


def rotation(joint, frame):
    x, y, z = 1.0 + joint, 0.5, -0.25 * joint
    norm = math.sqrt(x * x + y * y + z * z)
    half = math.radians(5.0 * joint + 7.0 * frame - 30.0) / 2.0
    s = math.sin(half)
    # glTF order: x, y, z, w.
    return (x / norm * s, y / norm * s, z / norm * s, math.cos(half))


def clip(frames, joints):
    times = b"".join(struct.pack("<f", k / 30.0) for k in range(frames))
    tracks = [b"".join(struct.pack("<4f", *rotation(j, k)) for k in range(frames)) for j in range(joints)]
    data = times + b"".join(tracks)
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": len(times)}]
    accessors = [{"bufferView": 0, "componentType": 5126, "count": frames, "type": "SCALAR",
                  "min": [0.0], "max": [(frames - 1) / 30.0]}]
    offset = len(times)
    channels, samplers = [], []
    for j, track in enumerate(tracks):
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(track)})
        accessors.append({"bufferView": j + 1, "componentType": 5126, "count": frames, "type": "VEC4"})
        offset += len(track)
        samplers.append({"input": 0, "output": j + 1, "interpolation": "LINEAR"})
        channels.append({"sampler": j, "target": {"node": j, "path": "rotation"}})
    nodes = []
    for j in range(joints):
        node = {"name": "j%d" % j, "translation": [0.0, 0.0 if j == 0 else 0.25, 0.0]}
        if j + 1 < joints:
            node["children"] = [j + 1]
        nodes.append(node)
    return {
        "asset": {"version": "2.0", "generator": "tools/animation_gltf.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": nodes,
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode("ascii")}],
        "bufferViews": views,
        "accessors": accessors,
        "animations": [{"name": "clip", "channels": channels, "samplers": samplers}],
    }


def main(argv):
    if len(argv) < 2 or len(argv) > 4:
        sys.stderr.write(__doc__)
        return 2
    frames = int(argv[2]) if len(argv) > 2 else 10
    joints = int(argv[3]) if len(argv) > 3 else 4
    with open(argv[1], "w", encoding="ascii") as out:
        json.dump(clip(frames, joints), out, indent=1)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
