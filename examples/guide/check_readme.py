#!/usr/bin/env python3
"""Checks that the README shows the guide's examples as they are.

Every code block in the README that follows a line `<!-- examples/guide/NAME -->` must be
the file examples/guide/NAME, character for character, and every example file in the
folder must be shown once. Prints each difference and exits 1 when there is one.

    check_readme.py README.md examples/guide
"""
import pathlib
import re
import sys

MARK = re.compile(r"^<!-- examples/guide/(\S+) -->$")
EXAMPLE_SUFFIXES = {".cpp", ".sh"}


def blocks(readme_lines):
    """(file name, line number, code) for each marked block."""
    i = 0
    while i < len(readme_lines):
        mark = MARK.match(readme_lines[i])
        if not mark:
            i += 1
            continue
        start = i + 1
        if start >= len(readme_lines) or not readme_lines[start].startswith("```"):
            yield mark.group(1), i + 1, None
            i = start
            continue
        end = start + 1
        while end < len(readme_lines) and readme_lines[end] != "```":
            end += 1
        yield mark.group(1), i + 1, "\n".join(readme_lines[start + 1:end]) + "\n"
        i = end + 1


def main(readme_path, folder_path):
    readme = pathlib.Path(readme_path)
    folder = pathlib.Path(folder_path)
    lines = readme.read_text(encoding="utf-8").split("\n")
    problems = []
    shown = {}
    for name, line, code in blocks(lines):
        shown[name] = shown.get(name, 0) + 1
        if code is None:
            problems.append(f"{readme}:{line}: the mark for {name} is not followed by a code block")
            continue
        path = folder / name
        if not path.is_file():
            problems.append(f"{readme}:{line}: {name} is not a file of {folder}")
        elif path.read_text(encoding="utf-8") != code:
            problems.append(f"{readme}:{line}: the block differs from {path}")
    for path in sorted(folder.iterdir()):
        if path.suffix in EXAMPLE_SUFFIXES and shown.get(path.name, 0) != 1:
            problems.append(f"{path}: shown {shown.get(path.name, 0)} times in {readme}, not once")
    for problem in problems:
        print(problem)
    print(f"{len(shown)} examples checked, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
