#!/usr/bin/env python3
"""Runs `kt image` on BMP and PNG fixtures and reads what it wrote with BMP and PNG readers
of its own, independent of the library: header fields, palette and every point are checked.
Usage: kt_image_check.py KT DATA_DIR WORK_DIR"""
import os
import struct
import subprocess
import sys
import zlib


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", "magic"
    size, _, offset = struct.unpack_from("<IIi", data, 2)
    assert size == len(data), "file size field %d, file %d" % (size, len(data))
    hsize, w, h, planes, bits, comp, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", data, 14)
    assert hsize == 40 and planes == 1 and comp == 0
    palette = []
    if bits <= 8:
        n = used or (1 << bits)
        for i in range(n):
            b, g, r, _ = data[14 + hsize + 4 * i:18 + hsize + 4 * i]
            palette.append((r, g, b))
    stride = (w * bits + 31) // 32 * 4
    assert offset + stride * abs(h) <= len(data), "pixel data"
    rows = []
    for fy in range(abs(h)):
        row = data[offset + fy * stride:offset + (fy + 1) * stride]
        points = []
        for x in range(w):
            if bits in (24, 32):
                b, g, r = row[x * bits // 8:x * bits // 8 + 3]
                points.append((r, g, b))
            else:
                per = 8 // bits
                v = (row[x // per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1)
                points.append(palette[v])
        rows.append(points)
    if h > 0:
        rows.reverse()
    return w, abs(h), bits, rows


def read_png(path):
    """An 8-bit RGB PNG, not interlaced, as kt writes them: (width, height, rows)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack_from(">I", data, at + 8 + length)
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "CRC of %r" % kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
        if kind == b"IEND":
            break
    w, h, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 2, 0), "layout %r" % (header,)
    raw, stride, rows, prev = zlib.decompress(idat), w * 3, [], bytearray(w * 3)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[3 * x:3 * x + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def run(kt, *args):
    return subprocess.run([kt, "image", *args], capture_output=True, text=True)


def main():
    kt, data, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    bmp = lambda name: os.path.join(data, "ui", "bmp", name)
    out = lambda name: os.path.join(work, name)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    # disable: every point becomes min(255, round(((r + g + b) // 3) / 3) + 150) in grey.
    r = run(kt, "disable", bmp("rgb24-bottom-up.bmp"), out("disabled.bmp"))
    check(r.returncode == 0, "disable exit %d: %s" % (r.returncode, r.stderr))
    _, _, _, src = read_bmp(bmp("rgb24-bottom-up.bmp"))
    w, h, bits, got = read_bmp(out("disabled.bmp"))
    check((w, h, bits) == (5, 3, 24), "disabled size/depth %r" % ((w, h, bits),))
    for y in range(h):
        for x in range(w):
            a = sum(src[y][x]) // 3
            v = min(255, round(a / 3) + 150)
            check(got[y][x] == (v, v, v), "disabled point %d,%d = %r" % (x, y, got[y][x]))

    # scale at 144: 5 x 3 becomes 8 x 4 (7.5 and 4.5 round to even), nearest pixel centres,
    # written in the input's 4-bit palette format.
    r = run(kt, "scale", "--ppi", "144", bmp("pal4.bmp"), out("scaled.bmp"))
    check(r.returncode == 0, "scale exit %d: %s" % (r.returncode, r.stderr))
    _, _, _, src = read_bmp(bmp("pal4.bmp"))
    w, h, bits, got = read_bmp(out("scaled.bmp"))
    check((w, h, bits) == (8, 4, 4), "scaled size/depth %r" % ((w, h, bits),))
    for y in range(h):
        for x in range(w):
            sx, sy = (2 * x + 1) * 5 // (2 * w), (2 * y + 1) * 3 // (2 * h)
            check(got[y][x] == src[sy][sx], "scaled point %d,%d" % (x, y))

    # The same enlargement written as PNG holds the same points; a PNG input reads as its
    # BMP twin does.
    r = run(kt, "scale", "--ppi", "144", bmp("pal4.bmp"), out("scaled.png"))
    check(r.returncode == 0, "scale to PNG exit %d: %s" % (r.returncode, r.stderr))
    w, h, got_png = read_png(out("scaled.png"))
    check((w, h) == (8, 4) and got_png == got, "scaled PNG differs from the BMP")
    r = run(kt, "disable", os.path.join(data, "ui", "png", "rgb8.png"), out("disabled-png.bmp"))
    check(r.returncode == 0, "disable from PNG exit %d: %s" % (r.returncode, r.stderr))
    check(read_bmp(out("disabled-png.bmp"))[3] == read_bmp(out("disabled.bmp"))[3],
          "a PNG input disables as its BMP twin")

    # A file that is not a BMP: the error is printed and the exit code is 1.
    r = run(kt, "scale", "--ppi", "144", bmp("bad-magic.bmp"), out("never.bmp"))
    check(r.returncode == 1 and "not a BMP file" in r.stderr, "bad input: %d %r" % (r.returncode, r.stderr))
    check(not os.path.exists(out("never.bmp")), "no output for bad input")

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
