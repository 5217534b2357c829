#!/usr/bin/env python3
"""Draws the library's icon strips for 96 PPI and stores each as the module keeps them: one
gzip member (the Adler-32 of the data in MTIME, as ktCompressStream writes it) holding a
24-bit BMP. The .bmp.gz files are committed; run this only to change the pictures."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GROUND = (255, 0, 255)  # fuchsia: the bottom-left point, hence the transparent colour


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[GROUND] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def stroke(self, x0, y0, x1, y1, width, c):
        n = max(abs(x1 - x0), abs(y1 - y0)) * 4 + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for yy in range(int(y - width), int(y + width) + 1):
                for xx in range(int(x - width), int(x + width) + 1):
                    if (xx + 0.5 - x) ** 2 + (yy + 0.5 - y) ** 2 <= (width / 2) ** 2:
                        self.put(xx, yy, c)

    def bmp(self):
        stride = (self.w * 3 + 3) // 4 * 4
        rows = b""
        for row in reversed(self.p):
            line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
            rows += line + b"\0" * (stride - len(line))
        header = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(rows), 3780,
                             3780, 0, 0)
        return b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + header + rows


def member(data, name):
    z = zlib.compress(data, 9)
    deflate, adler = z[2:-4], z[-4:]
    head = b"\x1f\x8b\x08\x08" + adler + b"\x00\x00" + name.encode("ascii") + b"\x00"
    tail = struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data) & 0xFFFFFFFF)
    return head + deflate + tail


BLACK, WHITE, GREY, DARK = (0, 0, 0), (255, 255, 255), (160, 160, 160), (64, 64, 64)
NAVY, BLUE, YELLOW, BROWN, GREEN = (0, 0, 128), (40, 90, 200), (250, 210, 60), (170, 120, 20), (20, 150, 40)


def toolbar():
    """Six 16 x 16 icons: new, open, save, copy, back, forward."""
    p = Picture(16 * 6, 16)
    # 0 new: a page with a folded corner
    p.rect(3, 1, 12, 14, WHITE)
    p.frame(3, 1, 12, 14, DARK)
    for i in range(4):
        p.put(9 + i, 1 + i, DARK)
        p.rect(10 + i, 1, 12, i, GROUND)
    # 1 open: a folder
    o = 16
    p.rect(o + 1, 4, o + 6, 5, BROWN)
    p.rect(o + 1, 5, o + 14, 13, YELLOW)
    p.frame(o + 1, 5, o + 14, 13, BROWN)
    # 2 save: a disk with a label and a shutter
    o = 32
    p.rect(o + 2, 2, o + 13, 13, NAVY)
    p.rect(o + 4, 2, o + 11, 6, WHITE)
    p.rect(o + 5, 9, o + 10, 13, GREY)
    p.rect(o + 8, 10, o + 9, 12, NAVY)
    # 3 copy: two pages
    o = 48
    p.rect(o + 1, 1, o + 9, 10, WHITE)
    p.frame(o + 1, 1, o + 9, 10, DARK)
    p.rect(o + 6, 5, o + 14, 14, WHITE)
    p.frame(o + 6, 5, o + 14, 14, DARK)
    # 4 back and 5 forward: arrows
    for o, d in ((64, -1), (80, 1)):
        cx = o + 8
        for i in range(7):
            tip = cx + d * 6
            x = tip - d * i
            p.rect(x, 8 - i, x, 7 + i, GREEN)
        body0, body1 = sorted((cx - d * 5, cx - d * 1))
        p.rect(body0, 6, body1, 9, GREEN)
    return p


def logo():
    """The about dialog's 48 x 48 logo: a blue disc with a white K."""
    p = Picture(48, 48)
    p.disc(24, 24, 22, NAVY)
    p.disc(24, 24, 19.5, BLUE)
    p.stroke(17, 11, 17, 37, 5, WHITE)
    p.stroke(19, 25, 31, 11, 5, WHITE)
    p.stroke(21, 23, 32, 37, 5, WHITE)
    return p


def main():
    for name, picture in (("ktToolbar16", toolbar()), ("ktAboutLogo", logo())):
        data = picture.bmp()
        with open(os.path.join(HERE, name + ".bmp.gz"), "wb") as f:
            f.write(member(data, name.lower() + ".bmp"))


if __name__ == "__main__":
    main()
