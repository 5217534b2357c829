#!/usr/bin/env python3
"""Writes the BMP fixtures of tests/data/ui/bmp: one small valid file per layout the reader
takes, and one file per malformation, named after the fault. Run it from any folder; the
files are committed, so the tests do not need Python."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bmp")

# The 5 x 3 picture of the colour fixtures, rows from the top, as (r, g, b).
PICTURE = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)],
    [(128, 64, 32), (1, 2, 3), (255, 0, 0), (0, 255, 0), (0, 0, 255)],
    [(0, 0, 0), (255, 255, 255), (10, 20, 30), (128, 64, 32), (1, 2, 3)],
]
# The two-colour picture of the 1-bit fixture (odd width: 9 points per row).
MONO = [
    [(0, 0, 0) if (x + y) % 2 == 0 else (255, 255, 255) for x in range(9)] for y in range(3)
]


def info_header(width, height, bits, compression=0, colors_used=0, size=40, planes=1,
                masks=None):
    h = struct.pack("<IiiHHIIiiII", size, width, height, planes, bits, compression, 0, 3780,
                    3780, colors_used, 0)
    if size > 40:
        m = masks or (0, 0, 0, 0)
        h += struct.pack("<IIII", *m)
        h += b"\0" * (size - len(h))
    return h


def file_header(total, offset):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, offset)


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def rows_of(picture, bits, palette, top_down):
    out = b""
    order = picture if top_down else list(reversed(picture))
    for row in order:
        line = bytearray(stride(len(row), bits))
        for x, (r, g, b) in enumerate(row):
            if bits == 24:
                line[x * 3:x * 3 + 3] = bytes((b, g, r))
            elif bits == 32:
                line[x * 4:x * 4 + 4] = bytes((b, g, r, 0xFF))
            else:
                i = palette.index((r, g, b))
                if bits == 8:
                    line[x] = i
                elif bits == 4:
                    line[x // 2] |= i << (4 if x % 2 == 0 else 0)
                else:
                    line[x // 8] |= i << (7 - x % 8)
        out += bytes(line)
    return out


def bmp(picture, bits, top_down=False, palette=None, compression=0, size=40, masks=None,
        extra_masks=b""):
    width, height = len(picture[0]), len(picture)
    table = b""
    if bits <= 8:
        table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    header = info_header(width, -height if top_down else height, bits, compression,
                         len(palette) if bits <= 8 else 0, size, masks=masks)
    offset = 14 + len(header) + len(extra_masks) + len(table)
    data = rows_of(picture, bits, palette, top_down)
    return file_header(offset + len(data), offset) + header + extra_masks + table + data


def distinct(picture):
    seen = []
    for row in picture:
        for c in row:
            if c not in seen:
                seen.append(c)
    return seen


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    pal = distinct(PICTURE)
    std_masks = struct.pack("<III", 0x00FF0000, 0x0000FF00, 0x000000FF)

    # Valid files: each decodes to PICTURE (MONO for the 1-bit one).
    write("rgb24-bottom-up.bmp", bmp(PICTURE, 24))
    write("rgb24-top-down.bmp", bmp(PICTURE, 24, top_down=True))
    write("rgb32.bmp", bmp(PICTURE, 32))
    write("rgb32-bitfields.bmp", bmp(PICTURE, 32, compression=3, extra_masks=std_masks))
    write("rgb32-v5-header.bmp", bmp(PICTURE, 32, compression=3, size=124,
                                     masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)))
    write("pal8.bmp", bmp(PICTURE, 8, palette=pal))
    write("pal4.bmp", bmp(PICTURE, 4, palette=pal))
    write("pal4-top-down-v4-header.bmp", bmp(PICTURE, 4, top_down=True, palette=pal, size=108))
    write("pal1.bmp", bmp(MONO, 1, palette=[(0, 0, 0), (255, 255, 255)]))

    # Malformed files.
    good = bmp(PICTURE, 24)
    write("bad-magic.bmp", b"BN" + good[2:])
    write("truncated-file-header.bmp", good[:10])
    write("truncated-info-header.bmp", good[:14 + 20])
    core = struct.pack("<IHHHH", 12, 5, 3, 1, 24)
    write("core-header.bmp", file_header(26 + 48, 26) + core + b"\0" * 48)
    write("rle8-compressed.bmp",
          file_header(54 + 1024 + 4, 54 + 1024) + info_header(5, 3, 8, compression=1)
          + b"\0" * 1024 + b"\0\0\0\1")
    write("depth-16.bmp", file_header(54 + 36, 54) + info_header(5, 3, 16) + b"\0" * 36)
    write("zero-width.bmp", file_header(54, 54) + info_header(0, 3, 24))
    write("negative-width.bmp", file_header(54 + 48, 54) + info_header(-5, 3, 24) + b"\0" * 48)
    write("zero-height.bmp", file_header(54, 54) + info_header(5, 0, 24))
    write("two-planes.bmp", file_header(54 + 48, 54) + info_header(5, 3, 24, planes=2)
          + b"\0" * 48)
    write("huge-dimensions.bmp",
          file_header(54 + 16, 54) + info_header(0x7FFFFFFF, 0x7FFFFFFF, 32) + b"\0" * 16)
    write("huge-top-down.bmp",
          file_header(54 + 16, 54) + info_header(65536, -65536, 24) + b"\0" * 16)
    write("truncated-pixel-data.bmp", good[:-7])
    write("large-claim-small-file.bmp",
          file_header(54 + 64, 54) + info_header(10000, 10000, 24) + b"\0" * 64)
    write("offset-inside-header.bmp", good[:10] + struct.pack("<I", 40) + good[14:])
    write("colour-table-too-large.bmp",
          file_header(54 + 300 * 4 + 24, 54 + 300 * 4) + info_header(5, 3, 8, colors_used=300)
          + b"\0" * (300 * 4) + b"\0" * 24)
    bad_index = bmp([[(0, 0, 0), (255, 255, 255)]], 8, palette=[(0, 0, 0), (255, 255, 255)])
    bad_index = bytearray(bad_index)
    bad_index[14 + 40 + 8 + 1] = 5
    write("index-outside-colour-table.bmp", bytes(bad_index))
    bad_index[14 + 40 + 8 + 1] = 2  # the first index past a table of 2 colours
    write("index-equal-to-colour-count.bmp", bytes(bad_index))
    write("bitfields-odd-masks.bmp",
          bmp(PICTURE, 32, compression=3, extra_masks=struct.pack("<III", 0xFF, 0xFF00, 0xFF0000)))
    write("bitfields-24-bit.bmp",
          file_header(54 + 12 + 48, 54 + 12) + info_header(5, 3, 24, compression=3)
          + std_masks + b"\0" * 48)


if __name__ == "__main__":
    main()
