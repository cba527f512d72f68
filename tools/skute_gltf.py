#!/usr/bin/env python3
"""Writes the reference skinned mesh of the skute cross-check as binary glTF.

The mesh is a 64 x 64 grid (4,096 vertices) over a wavy sheet: vertex k = 64 i + j has
s = j / 63, t = i / 63, position (1.6 s - 0.8, 0.25 sin(3x) cos(2z), 1.6 t - 0.8), the sheet's unit
normal, UV (s, t), joints (k mod 20, (7k + 3) mod 20, the next joint when both are equal) with
weights w and 1 - w, w = 0.3 + 0.4 ((37k) mod 101) / 100, and two triangles per grid cell.
TestSupport/SkuteTestMesh.h builds the same mesh for the skute side.

usage: skute_gltf.py OUT.glb
"""
import json
import math
import struct
import sys

N = 64
JOINTS = 20


def mesh():
    positions, normals, uvs, joints, weights = [], [], [], [], []
    for i in range(N):
        for j in range(N):
            k = i * N + j
            s, t = j / (N - 1), i / (N - 1)
            x, z = 1.6 * s - 0.8, 1.6 * t - 0.8
            y = 0.25 * math.sin(3 * x) * math.cos(2 * z)
            dx = 0.75 * math.cos(3 * x) * math.cos(2 * z)
            dz = -0.5 * math.sin(3 * x) * math.sin(2 * z)
            length = math.sqrt(dx * dx + 1 + dz * dz)
            positions.append((x, y, z))
            normals.append((-dx / length, 1 / length, -dz / length))
            uvs.append((s, t))
            j0, j1 = k % JOINTS, (7 * k + 3) % JOINTS
            if j1 == j0:
                j1 = (j0 + 1) % JOINTS
            w = 0.3 + 0.4 * ((37 * k) % 101) / 100
            joints.append((j0, j1, 0, 0))
            weights.append((w, 1 - w, 0.0, 0.0))
    indices = []
    for i in range(N - 1):
        for j in range(N - 1):
            a = i * N + j
            indices += [a, a + N, a + 1, a + 1, a + N, a + N + 1]
    return positions, normals, uvs, joints, weights, indices


def main():
    positions, normals, uvs, joints, weights, indices = mesh()
    binary = bytearray()
    views, accessors = [], []

    def add(data, count, kind, component, target=None, bounds=None):
        while len(binary) % 4:
            binary.append(0)
        view = {"buffer": 0, "byteOffset": len(binary), "byteLength": len(data)}
        if target:
            view["target"] = target
        binary.extend(data)
        views.append(view)
        accessor = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        if bounds:
            accessor["min"], accessor["max"] = bounds
        accessors.append(accessor)
        return len(accessors) - 1

    flat = lambda rows, fmt: b"".join(struct.pack(fmt, *r) for r in rows)
    lows = [min(p[a] for p in positions) for a in range(3)]
    highs = [max(p[a] for p in positions) for a in range(3)]
    position = add(flat(positions, "<3f"), len(positions), "VEC3", 5126, 34962, (lows, highs))
    normal = add(flat(normals, "<3f"), len(normals), "VEC3", 5126, 34962)
    uv = add(flat(uvs, "<2f"), len(uvs), "VEC2", 5126, 34962)
    joint = add(flat(joints, "<4H"), len(joints), "VEC4", 5123, 34962)
    weight = add(flat(weights, "<4f"), len(weights), "VEC4", 5126, 34962)
    index = add(struct.pack("<%dH" % len(indices), *indices), len(indices), "SCALAR", 5123, 34963)
    identity = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
    inverse = add(struct.pack("<%df" % (16 * JOINTS), *(identity * JOINTS)), JOINTS, "MAT4", 5126)
    while len(binary) % 4:
        binary.append(0)

    document = {
        "asset": {"version": "2.0", "generator": "skute_gltf.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "mesh", "mesh": 0, "skin": 0},
                  {"name": "joint0", "children": list(range(2, JOINTS + 1))}]
        + [{"name": "joint%d" % n} for n in range(1, JOINTS)],
        "skins": [{"joints": list(range(1, JOINTS + 1)), "inverseBindMatrices": inverse}],
        "meshes": [{"primitives": [{
            "attributes": {"POSITION": position, "NORMAL": normal, "TEXCOORD_0": uv,
                           "JOINTS_0": joint, "WEIGHTS_0": weight},
            "indices": index, "mode": 4}]}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": views,
        "accessors": accessors,
    }
    text = json.dumps(document, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    with open(sys.argv[1], "wb") as out:
        out.write(struct.pack("<4sII", b"glTF", 2, total))
        out.write(struct.pack("<I4s", len(text), b"JSON") + text)
        out.write(struct.pack("<I4s", len(binary), b"BIN\0") + bytes(binary))


if __name__ == "__main__":
    main()
