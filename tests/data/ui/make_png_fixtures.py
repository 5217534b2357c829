#!/usr/bin/env python3
"""Writes the PNG fixtures of tests/data/ui/png: one small valid file per colour type, depth
and layout the reader takes, and one file per malformation, named after the fault. Written
chunk by chunk here (zlib and CRC-32 from Python), independent of the library's libpng
writer. Run it from any folder; the files are committed, so the tests do not need Python."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "png")
SIGNATURE = b"\x89PNG\r\n\x1a\n"

# The 5 x 3 picture of the colour fixtures, rows from the top, as (r, g, b); the same as
# the BMP fixtures'.
PICTURE = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)],
    [(128, 64, 32), (1, 2, 3), (255, 0, 0), (0, 255, 0), (0, 0, 255)],
    [(0, 0, 0), (255, 255, 255), (10, 20, 30), (128, 64, 32), (1, 2, 3)],
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    """rows: the filtered scan lines (each starting with its filter byte), already in
    pass order for interlaced files."""
    data = zlib.compress(b"".join(rows), 9)
    return (SIGNATURE + ihdr(width, height, depth, colour, interlace) + extra +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def rgb_rows(picture, alpha=None, sixteen=False):
    rows = []
    for y, row in enumerate(picture):
        out = bytearray([0])
        for x, (r, g, b) in enumerate(row):
            for v in (r, g, b) + ((alpha[y][x],) if alpha else ()):
                out += bytes([v, v ^ 0x5A]) if sixteen else bytes([v])
        rows.append(bytes(out))
    return rows


def adam7_rows(picture):
    """The RGB picture as Adam7 passes (filter 0 on every reduced line)."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    height, width = len(picture), len(picture[0])
    rows = []
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        if not xs:
            continue
        for y in range(y0, height, dy):
            rows.append(bytes([0]) + b"".join(bytes(picture[y][x]) for x in xs))
    return rows


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    w, h = 5, 3
    write("rgb8.png", png(w, h, 8, 2, rgb_rows(PICTURE)))
    write("rgb16.png", png(w, h, 16, 2, rgb_rows(PICTURE, sixteen=True)))
    write("rgb8-interlaced.png", png(w, h, 8, 2, adam7_rows(PICTURE), interlace=1))
    # A palette of the picture's colours, 8-bit indices.
    colours = sorted({c for row in PICTURE for c in row})
    plte = chunk(b"PLTE", b"".join(bytes(c) for c in colours))
    index_rows = [bytes([0] + [colours.index(c) for c in row]) for row in PICTURE]
    write("palette8.png", png(w, h, 8, 3, index_rows, extra=plte))
    # Alpha: opaque picture but for the top-left point (fully transparent: over white), the
    # next one and the dark (1, 2, 3) of the second row (half: blended, rounded to nearest).
    alpha = [[255] * w for _ in range(h)]
    alpha[0][0], alpha[0][1], alpha[1][1] = 0, 128, 128
    write("rgba8.png", png(w, h, 8, 6, rgb_rows(PICTURE, alpha=alpha)))
    # 1-bit grey, 9 points a row: a chequer.
    grey_rows = []
    for y in range(3):
        bits = [(x + y) % 2 for x in range(9)]  # 1 = white
        packed = bytearray([0])
        for i in range(0, 9, 8):
            byte = 0
            for j, bit in enumerate(bits[i:i + 8]):
                byte |= bit << (7 - j)
            packed.append(byte)
        grey_rows.append(bytes(packed))
    write("grey1.png", png(9, 3, 1, 0, grey_rows))
    # Grey with a transparent grey level (tRNS): level 0 over white becomes white.
    write("grey8-trns.png",
          png(2, 1, 8, 0, [bytes([0, 0, 200])], extra=chunk(b"tRNS", struct.pack(">H", 0))))

    good = png(w, h, 8, 2, rgb_rows(PICTURE))
    write("bad-signature.png", b"\x89PNG\r\n\x1a\x00" + good[8:])
    damaged = bytearray(good)
    damaged[8 + 8 + 13] ^= 0xFF  # the IHDR's CRC
    write("bad-header-crc.png", bytes(damaged))
    write("truncated-data.png", good[:len(good) - 20])
    write("truncated-header.png", good[:20])
    write("zero-width.png", png(0, 3, 8, 2, []))
    # More points than a bitmap may hold (60000 x 60000).
    write("huge-dimensions.png", png(60000, 60000, 8, 2, [b"\0" * 4]))
    # Within the bitmap limit (16000 x 16000) but 768 MB of samples in a file of ~70 bytes.
    write("large-claim-small-file.png", png(16000, 16000, 8, 2, [b"\0" * 4]))
    write("depth-3.png", png(w, h, 3, 0, [b"\0\0"] * h))
    write("palette-missing.png", png(w, h, 8, 3, index_rows))
    write("short-rows.png", png(w, h, 8, 2, [b"\0" * 4] * h))


if __name__ == "__main__":
    main()
