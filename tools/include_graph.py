#!/usr/bin/env python3
"""Prints the folder-to-folder include graph of src/ (docs/architecture.md shows it): for each
folder, the folders its files include and the number of include lines. A folder's includes of
itself are left out."""
import collections
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of_file(relative):
    parts = relative.split("/")[:-1]
    if parts[:3] == ["platform", "include", "iron"]:
        return "iron"
    return "/".join(parts)


def folder_of_include(path):
    return "/".join(path.split("/")[:-1])


def main():
    graph = collections.defaultdict(collections.Counter)
    order = []
    for root, _, files in sorted(os.walk(SRC)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            relative = os.path.relpath(os.path.join(root, name), SRC).replace(os.sep, "/")
            src = folder_of_file(relative)
            if src not in order:
                order.append(src)
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    dst = folder_of_include(m.group(1))
                    if dst and dst != src:
                        graph[src][dst] += 1
    width = max(len(f) for f in order)
    for src in order:
        targets = ", ".join(f"{d} {n}" for d, n in graph[src].most_common())
        print(f"{src:<{width}} -> {targets or '(' + src + ' only)'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
