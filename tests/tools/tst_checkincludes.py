#!/usr/bin/env python3
"""tools/check-includes.py on small made-up trees: a clean one passes, and each
fault of the module graph is refused with a message that names the file or the
target, the include or the link, and the rule."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                       "check-includes.py")

# Three layers of libraries and a test: core <- middle <- high, the middle
# linking the core privately and the high one the middle publicly.
CLEAN = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.16)
project(Made LANGUAGES CXX)
set_property(GLOBAL PROPERTY ORVINDEL_LAYERS low middle high checks)
set_property(GLOBAL PROPERTY ORVINDEL_CORE_FOLDERS low)
add_subdirectory(low)
add_subdirectory(middle)
add_subdirectory(high)
add_subdirectory(tests)
""",
    "low/CMakeLists.txt": """
add_library(orvindel-low STATIC low.cpp low.h)
target_include_directories(orvindel-low PUBLIC ${CMAKE_SOURCE_DIR})
set_target_properties(orvindel-low PROPERTIES ORVINDEL_LAYER low ORVINDEL_CORE ON)
""",
    "low/low.h": "#pragma once\n#include <cstdint>\nstd::uint8_t low();\n",
    "low/low.cpp": '#include "low/low.h"\n#include <vector>\nstd::uint8_t low() { return 1; }\n',
    "middle/CMakeLists.txt": """
add_library(orvindel-middle STATIC middle.cpp middle.h)
target_include_directories(orvindel-middle PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(orvindel-middle PRIVATE orvindel-low)
set_target_properties(orvindel-middle PROPERTIES ORVINDEL_LAYER middle)
""",
    "middle/middle.h": "#pragma once\nint middle();\n",
    "middle/middle.cpp": '#include "middle/middle.h"\n#include "low/low.h"\n'
                         "int middle() { return low(); }\n",
    "high/CMakeLists.txt": """
add_library(orvindel-high STATIC high.cpp high.h)
target_include_directories(orvindel-high PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(orvindel-high PUBLIC orvindel-middle)
set_target_properties(orvindel-high PROPERTIES ORVINDEL_LAYER high)
""",
    "high/high.h": '#pragma once\n#include "middle/middle.h"\nint high();\n',
    "high/high.cpp": '#include "high/high.h"\n#include <unistd.h>\nint high() { return middle(); }\n',
    "tests/CMakeLists.txt": """
add_executable(tst_high tst_high.cpp helper.h)
target_link_libraries(tst_high PRIVATE orvindel-high)
add_executable(tst_low tst_low.cpp)
target_link_libraries(tst_low PRIVATE orvindel-low)
set_target_properties(tst_high tst_low PROPERTIES ORVINDEL_LAYER checks)
""",
    "tests/helper.h": "#pragma once\ninline int helper() { return 0; }\n",
    "tests/tst_high.cpp": '#include "helper.h"\n#include "high/high.h"\n#include "middle/middle.h"\n'
                          "int main() { return high() + middle() + helper(); }\n",
    "tests/tst_low.cpp": '#include "low/low.h"\nint main() { return low(); }\n',
}


def edit(tree, path, old, new):
    """Replaces OLD with NEW in the file PATH, or appends NEW when OLD is None."""
    if old is None:
        tree[path] += new
        return
    assert old in tree[path], (path, old)
    tree[path] = tree[path].replace(old, new)


def changed(*edits):
    tree = dict(CLEAN)
    for path, old, new in edits:
        edit(tree, path, old, new)
    return tree


# Each fault: the made-up tree, and the words its one refusal must hold.
FAULTS = {
    "no layer": (changed(("high/CMakeLists.txt",
                          "set_target_properties(orvindel-high PROPERTIES ORVINDEL_LAYER high)", "")),
                 ["orvindel-high: states no layer of ORVINDEL_LAYERS (low middle high checks)"]),
    "a layer not in the table": (
        changed(("high/CMakeLists.txt", "ORVINDEL_LAYER high", "ORVINDEL_LAYER top")),
        ["orvindel-high: states the layer top, which ORVINDEL_LAYERS (low middle high checks) does not name"]),
    "a link up": (
        changed(("low/CMakeLists.txt", None, "add_library(orvindel-extra STATIC extra.cpp)\n"
                 "set_target_properties(orvindel-extra PROPERTIES ORVINDEL_LAYER low)\n"
                 "target_link_libraries(orvindel-extra PRIVATE orvindel-middle)\n")) |
        {"low/extra.cpp": "int extra() { return 0; }\n"},
        ["orvindel-extra: links orvindel-middle up, from layer low to layer middle",
         "a target links only targets of lower layers"]),
    "a link sideways": (
        changed(("middle/CMakeLists.txt", None, "add_library(orvindel-side STATIC side.cpp)\n"
                 "set_target_properties(orvindel-side PROPERTIES ORVINDEL_LAYER middle)\n"
                 "target_link_libraries(orvindel-side PRIVATE orvindel-middle)\n")) |
        {"middle/side.cpp": "int side() { return 0; }\n"},
        ["orvindel-side: links orvindel-middle sideways, from layer middle to layer middle"]),
    "a cycle": (
        changed(("middle/CMakeLists.txt", "PRIVATE orvindel-low)", "PRIVATE orvindel-low orvindel-high)")),
        ["cycle of links: orvindel-high -> orvindel-middle -> orvindel-high",
         "orvindel-middle: links orvindel-high up"]),
    "a core module linking what is not core": (
        changed(("low/CMakeLists.txt", "ORVINDEL_CORE ON)", "ORVINDEL_CORE ON)\n"
                 "target_link_libraries(orvindel-low PRIVATE pthread)")),
        ["orvindel-low: is core but links pthread; a core module links only other core modules"]),
    "an include of what the target does not link": (
        changed(("tests/tst_low.cpp", '#include "low/low.h"\n',
                 '#include "low/low.h"\n#include "middle/middle.h"\n')),
        ['tests/tst_low.cpp: includes "middle/middle.h", but tst_low does not link orvindel-middle']),
    "an include reached only through a private link": (
        changed(("high/high.cpp", '#include "high/high.h"\n', '#include "high/high.h"\n#include "low/low.h"\n')),
        ['high/high.cpp: includes "low/low.h", but orvindel-high reaches orvindel-low only through '
         "orvindel-middle's PRIVATE link"]),
    "an include from a layer above": (
        changed(("low/low.cpp", "#include <vector>\n", '#include <vector>\n#include "high/high.h"\n')),
        ['low/low.cpp: includes "high/high.h", but orvindel-low does not link orvindel-high, '
         "whose layer high is not below its own, low"]),
    "a Qt header in the core": (
        changed(("low/low.h", "#include <cstdint>\n", "#include <cstdint>\n#include <QString>\n")),
        ["low/low.h: includes <QString>, a Qt header, but orvindel-low is core: standard C++ only"]),
    "an operating-system header in the core": (
        changed(("low/low.cpp", "#include <vector>\n", "#include <vector>\n#include <sys/stat.h>\n")),
        ["low/low.cpp: includes <sys/stat.h>, not a header of the project or of standard C++, "
         "but orvindel-low is core"]),
    "a core module outside the core's folders": (
        changed(("CMakeLists.txt", "ORVINDEL_CORE_FOLDERS low)", "ORVINDEL_CORE_FOLDERS)")),
        ["orvindel-low: is core, but its folder low is not in ORVINDEL_CORE_FOLDERS"]),
    "a module in a core folder that is not core": (
        changed(("low/CMakeLists.txt", None, "add_library(orvindel-lowish STATIC lowish.cpp)\n"
                 "set_target_properties(orvindel-lowish PROPERTIES ORVINDEL_LAYER low)\n")) |
        {"low/lowish.cpp": "int lowish() { return 0; }\n"},
        ["orvindel-lowish: is in low, a folder of ORVINDEL_CORE_FOLDERS, but not core"]),
    "a path into tests/": (
        changed(("high/high.cpp", '#include "high/high.h"\n',
                 '#include "high/high.h"\n#include "tests/helper.h"\n')),
        ['high/high.cpp: includes "tests/helper.h" by a path into tests/']),
}


def check(tree):
    """(exit status, standard output, standard error) of the checker on TREE."""
    folder = tempfile.mkdtemp(prefix="orvindel-graph-")
    try:
        for path, text in tree.items():
            os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(folder, path), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", folder], check=True)
        subprocess.run(["git", "-C", folder, "add", "."], check=True)
        run = subprocess.run([sys.executable, CHECKER, folder], capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr
    finally:
        shutil.rmtree(folder)


class CheckIncludes(unittest.TestCase):
    def test_clean_tree_passes(self):
        status, out, err = check(CLEAN)
        self.assertEqual(err, "")
        self.assertEqual(status, 0)
        self.assertIn("5 targets in 4 layers and 9 files hold to the module graph", out)

    def test_each_fault_is_refused(self):
        for name, (tree, words) in FAULTS.items():
            with self.subTest(name):
                status, out, err = check(tree)
                self.assertEqual(status, 1, err)
                self.assertEqual(out, "")
                for word in words:
                    self.assertIn(word, err)
                # Only this fault: every line of the refusal is one the case expects.
                lines = err.strip().splitlines()
                self.assertTrue(all(line.startswith("check-includes: ") for line in lines), err)
                self.assertLessEqual(len(lines), len(words), err)


if __name__ == "__main__":
    unittest.main()
