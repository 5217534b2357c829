#!/usr/bin/env python3
"""Prints how pango-view lays out one line: its direction, its width in 1/1024 pixel and
its glyph indices in visual order. Usage: pango_glyphs.py FONT PIXELS TEXT-FILE."""
import json
import os
import subprocess
import sys
import tempfile

font, pixels, text_file = sys.argv[1], sys.argv[2], sys.argv[3]
with tempfile.TemporaryDirectory() as scratch:
    out = os.path.join(scratch, "layout.json")
    subprocess.run(["pango-view", "-q", "--pixels", "--hinting=full", "--hint-metrics=on",
                    "--font", f"{font} {pixels}", "--margin=0", f"--serialize-to={out}",
                    "-o", os.path.join(scratch, "layout.png"), text_file], check=True)
    with open(out, encoding="utf-8") as f:
        layout = json.load(f)
line = layout["output"]["lines"][0]
glyphs = [g["glyph"] for run in line["runs"] for g in run["glyphs"]]
width = sum(g["width"] for run in line["runs"] for g in run["glyphs"])
print(line["direction"], width, " ".join(str(g) for g in glyphs))
