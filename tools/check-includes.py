#!/usr/bin/env python3
"""Holds every #include of the project's own headers against the module graph
that the CMake files state.

Usage: tools/check-includes.py [SOURCE_DIR]

Every target shares the source root as its include folder, and several headers
(grid.h, terrainflags.h) have no code of their own, so the compiler cannot see a
layer that reaches up. This script asks CMake for the graph of targets
(cmake --graphviz, in a temporary folder), maps each folder to its target, and
fails when a file includes a header of a folder whose target its own target does
not link, directly or through others. Folders outside tests/ must not include
from tests/ by path: the test-support library is what they link.
"""

import os
import re
import subprocess
import sys
import tempfile

# Which target each folder's sources belong to. Programs whose main() sits next
# to a library (app/main.cpp, cli/main.cpp) link that library, so the library's
# links hold for them too.
FOLDER_TARGETS = {
    "explode": "orvindel-explode",
    "gamefile": "orvindel-gamefile",
    "render": "orvindel-render",
    "job": "orvindel-job",
    "app": "orvindel-app",
    "cli": "orvindel-render-cli",
    "tools": "orvindel-demogen",
    "cli/thumbnailer": "orvindel-thumbnail",
    "bench": "orvindel-bench",
    "tests/support": "orvindel-testsupport",
}
# Folders with more than one program: the target of each of their files.
FILE_TARGETS = {
    "bench/orvindel-png-bench.cpp": "orvindel-png-bench",
    "bench/bareqimage.cpp": "orvindel-bare-qimage",
    "cli/thumbnailer/main.cpp": "orvindel-thumbnailer",
}
# The fuzzers are one target per fuzz/fuzz_NAME.cpp.
FUZZ_SOURCE = re.compile(r"^fuzz/fuzz_(\w+)\.cpp$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def module_graph(source):
    """Target name -> set of target names it links, from CMake's own graph."""
    with tempfile.TemporaryDirectory() as build:
        dot = os.path.join(build, "graph.dot")
        # The benchmark and the fuzzers only configure here; nothing is built.
        subprocess.run(
            ["cmake", "-S", source, "-B", build, "-DORVINDEL_FUZZ=ON", "-DORVINDEL_TESTS=OFF",
             "--graphviz=" + dot],
            check=True, stdout=subprocess.DEVNULL)
        with open(dot, encoding="utf-8") as f:
            text = f.read()
    names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text))
    graph = {name: set() for name in names.values()}
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        graph[names[a]].add(names[b])
    return graph


def reachable(graph, start):
    seen, todo = set(), [start]
    while todo:
        target = todo.pop()
        for linked in graph.get(target, ()):
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def folder_of(path):
    """The mapped folder a header path lies in, or None."""
    for folder in sorted(FOLDER_TARGETS, key=len, reverse=True):
        if path.startswith(folder + "/"):
            return folder
    return None


def main():
    source = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    graph = module_graph(source)
    files = subprocess.run(["git", "-C", source, "ls-files", "*.cpp", "*.h"], check=True,
                           capture_output=True, text=True).stdout.split()
    problems = []
    for path in files:
        match = FUZZ_SOURCE.match(path)
        if match:
            target = match.group(1) + "-fuzzer"
            folder = "fuzz"
        elif path in FILE_TARGETS:
            target = FILE_TARGETS[path]
            folder = folder_of(path)
        else:
            folder = folder_of(path)
            target = FOLDER_TARGETS.get(folder)
        if target is None:
            continue  # tests: each links what its CMake line says
        if target not in graph:
            problems.append(f"{path}: its target {target} is not in CMake's graph")
            continue
        links = reachable(graph, target)
        with open(os.path.join(source, path), encoding="utf-8") as f:
            includes = INCLUDE.findall(f.read())
        for header in includes:
            if header.startswith("tests/"):
                problems.append(f"{path}: includes {header} by a path into tests/; "
                                "link orvindel-testsupport instead")
                continue
            used = folder_of(header)
            if used is None:
                # A header found through a target's include folder, such as the
                # test-support library's: it must be one the target links.
                if os.path.exists(os.path.join(source, os.path.dirname(path), header)):
                    continue
                if os.path.exists(os.path.join(source, "tests/support", header)):
                    used = "tests/support"
                else:
                    continue
            if used == folder:
                continue
            if FOLDER_TARGETS[used] not in links:
                problems.append(f"{path}: includes {header}, but {target} does not link "
                                f"{FOLDER_TARGETS[used]}")
    for problem in problems:
        print("check-includes: " + problem, file=sys.stderr)
    if problems:
        return 1
    print(f"check-includes: {len(files)} files hold to the module graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
