#!/usr/bin/env python3
"""Writes the tiny seed files of the wad3_load and hl_spr_load fuzz targets.

WAD3: one archive with an entry of each kind (texture, picture, font), each
with its own short palette, and an empty archive. Half-Life sprites: flat and
grouped layouts in each render mode's palette handling.
Run from anywhere; the seeds land in corpus/ beside this script.
"""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def palette(count, seed=0):
    return struct.pack("<h", count) + bytes((i * 3 + c + seed) & 0xFF for i in range(count) for c in range(3))


def pixels(count, limit, seed):
    return bytes((seed + i * 7) % limit for i in range(count))


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def texture(name, width, height, colours):
    levels = b"".join(pixels((width >> i) * (height >> i), colours, i) for i in range(4))
    offsets, at = [], 40
    for i in range(4):
        offsets.append(at)
        at += (width >> i) * (height >> i)
    head = name.encode().ljust(16, b"\0") + struct.pack("<ii4i", width, height, *offsets)
    return pad4(head + levels + palette(colours))


def picture(width, height, colours):
    return pad4(struct.pack("<ii", width, height) + pixels(width * height, colours, 3) + palette(colours, 5))


def font(width, height, colours):
    records = b"".join(struct.pack("<HH", i * 2, 2) for i in range(256))
    return pad4(struct.pack("<iiii", width, height, 2, height // 2) + records +
                pixels(width * height, colours, 1) + palette(colours, 9))


def wad3(entries):
    data, directory, at = b"", b"", 12
    for code, name, body in entries:
        directory += struct.pack("<iiiBBh", at + len(data), len(body), len(body), code, 0, 0)
        directory += name.encode().ljust(16, b"\0")
        data += body
    return b"WAD3" + struct.pack("<ii", len(entries), 12 + len(data)) + data + directory


def frame(width, height, colours, seed):
    return struct.pack("<iiii", -width // 2, height // 2, width, height) + pixels(width * height, colours, seed)


def sprite(mode, entries, colours, width, height):
    # magic, version, type, render mode, radius, largest width and height,
    # entries, beam length, sync type
    head = b"IDSP" + struct.pack("<iiifiiifi", 2, 2, mode, 4.0, width, height, len(entries), 0.0, 0)
    return head + palette(colours) + b"".join(entries)


def single(width, height, colours, seed):
    return struct.pack("<i", 0) + frame(width, height, colours, seed)


def group(sizes, colours):
    out = struct.pack("<ii", 1, len(sizes)) + b"".join(struct.pack("<f", 0.1 * (i + 1)) for i in range(len(sizes)))
    return out + b"".join(frame(w, h, colours, i) for i, (w, h) in enumerate(sizes))


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


write("wad3_load", "kinds.wad", wad3([(0x43, "WALL", texture("WALL", 16, 16, 8)),
                                      (0x42, "LOGO", picture(4, 4, 4)),
                                      (0x46, "FONT", font(8, 4, 2))]))
write("wad3_load", "empty.wad", wad3([]))
write("hl_spr_load", "flat_normal", sprite(0, [single(4, 4, 4, 1), single(8, 2, 4, 2)], 4, 8, 4))
write("hl_spr_load", "grouped_alpha_test", sprite(3, [single(4, 4, 8, 1), group([(4, 4), (2, 6)], 8)], 8, 4, 6))
write("hl_spr_load", "index_alpha", sprite(2, [single(4, 2, 16, 3)], 16, 4, 2))
