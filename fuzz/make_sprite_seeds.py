#!/usr/bin/env python3
"""Writes the tiny seed sprites of the spr_load and spr32_load fuzz targets.

Each seed shows one path through the reader: flat and grouped layouts, the
version-2 palette, a group stored with count 0, a refused frame size.
Run from anywhere; the seeds land in corpus/ beside this script.
"""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def header(version, width, height, entries):
    # magic, version, orientation, radius, width, height, entries, beam length, sync type
    return b"IDSP" + struct.pack("<iifiiifi", version, 2, 4.0, width, height, entries, 0.0, 0)


def frame(width, height, bytes_per_pixel, seed, origin=(-1, 1)):
    pixels = bytes((seed + i * 7) & 0xFF for i in range(max(width * height, 0) * bytes_per_pixel))
    return struct.pack("<iiii", origin[0], origin[1], width, height) + pixels


def single(width, height, bpp, seed):
    return struct.pack("<i", 0) + frame(width, height, bpp, seed)


def group(frames, bpp, stored_count=None):
    count = len(frames) if stored_count is None else stored_count
    out = struct.pack("<ii", 1, count) + b"".join(struct.pack("<f", 0.1 * (i + 1)) for i in range(len(frames)))
    return out + b"".join(frame(w, h, bpp, i) for i, (w, h) in enumerate(frames))


def palette(count):
    return struct.pack("<h", count) + bytes((i * 3 + c) & 0xFF for i in range(count) for c in range(3))


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


for folder, version, bpp in (("spr_load", 1, 1), ("spr32_load", 32, 4)):
    write(folder, "flat", header(version, 4, 2, 2) + single(4, 2, bpp, 1) + single(2, 2, bpp, 2))
    write(folder, "grouped", header(version, 2, 2, 2) + single(2, 2, bpp, 3) + group([(2, 2), (1, 2)], bpp))
    write(folder, "empty_group", header(version, 2, 2, 2) + group([], bpp, 0) + single(1, 1, bpp, 4))
    write(folder, "refused_size", header(version, 2, 2, 2)
          + struct.pack("<i", 0) + struct.pack("<iiii", 0, 0, 0, 5) + single(1, 1, bpp, 5))

write("spr_load", "version2", header(2, 2, 2, 1) + palette(4) + single(2, 2, 1, 0))
write("spr_load", "estimated_group", header(1, 2, 2, 1) + group([(2, 2), (2, 2)], 1, 0))
