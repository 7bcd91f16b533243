#!/usr/bin/env python3
"""Holds the CMake links to the layer order and every #include to the links.

Usage: tools/check-includes.py [SOURCE_DIR]

The CMake files state the graph: the global property ORVINDEL_LAYERS names the
layers, lowest first, and every target of the project sets ORVINDEL_LAYER to one
of them (ORVINDEL_CORE marks the modules written in standard C++ alone). Every
target shares the source root as its include folder, and several headers
(grid.h, terrainflags.h) have no code of their own, so neither the compiler nor
the linker sees a layer that reaches up. This script configures the project in
a temporary folder with tools/module-graph.cmake, which writes each target's
layer, sources, include folders and links with their kinds, and refuses:

- a target that states no layer, or one that ORVINDEL_LAYERS does not name;
- a link to a target of the same or a higher layer (sideways or up), and cycles;
- a core target that links anything but other core targets;
- a core library outside the folders of ORVINDEL_CORE_FOLDERS, which the
  core-only build (-DORVINDEL_CORE_ONLY=ON) compiles with no Qt at all, and a
  library in one of those folders that is not core;
- an #include of a header whose target the including file's target cannot use:
  one it does not link, directly or through what the linked targets pass on
  (PUBLIC and INTERFACE links); a PRIVATE link of another target is no way in;
- in a core target, any header that is neither the project's nor the standard
  C++ library's: no Qt, no operating system, no outside library;
- outside tests/, an #include by a path into tests/ (the test-support library's
  folder is on the include path of whatever links it).

The tests are targets like any other: each test's files are held to what that
test's target links.
"""

import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.MULTILINE)
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY",
                 "INTERFACE_LIBRARY"}

# The headers of the C++17 standard library, with the C library's under both
# their names: all that a core module may include besides the project's own.
STANDARD_HEADERS = set("""
algorithm any array atomic bitset chrono codecvt complex condition_variable deque exception
execution filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd
iostream istream iterator limits list locale map memory memory_resource mutex new numeric
optional ostream queue random ratio regex scoped_allocator set shared_mutex sstream stack
stdexcept streambuf string string_view strstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector
""".split())
C_HEADERS = """
assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign
stdarg stdbool stddef stdint stdio stdlib string tgmath time uchar wchar wctype
""".split()
STANDARD_HEADERS |= {"c" + name for name in C_HEADERS} | {name + ".h" for name in C_HEADERS}


class Target:
    def __init__(self, name, kind, layer, core, folder):
        self.name = name
        self.kind = kind
        self.layer = layer
        self.core = core
        self.folder = folder
        self.sources = []
        self.includes = []
        self.own = []  # what it links itself: PUBLIC and PRIVATE
        self.passed = []  # what it passes on to what links it: PUBLIC and INTERFACE
        self.linkonly = []  # PRIVATE links of a static library, linked but not passed on


def read_graph(source):
    """(layers, {name: Target}) as the CMake files of SOURCE state them."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "module-graph.cmake")
    with tempfile.TemporaryDirectory() as build:
        path = os.path.join(build, "graph.txt")
        # The benchmark, the fuzzers and the tests only configure here; nothing is built.
        run = subprocess.run(
            ["cmake", "-S", source, "-B", build, "-DORVINDEL_FUZZ=ON", "-DORVINDEL_TESTS=ON",
             "-DORVINDEL_BENCH=ON", "-DCMAKE_PROJECT_INCLUDE=" + script,
             "-DORVINDEL_GRAPH_FILE=" + path],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0 or not os.path.exists(path):
            sys.stderr.write(run.stdout)
            raise SystemExit("check-includes: CMake could not configure " + source)
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t") for line in f]
    layers, targets, core_folders = [], {}, []
    for fields in lines:
        if fields[0] == "layers":
            layers = [name for name in fields[1:] if name]
        elif fields[0] == "corefolders":
            core_folders = [name for name in fields[1:] if name]
        elif fields[0] == "target":
            name, kind, layer, core, folder = fields[1:6]
            targets[name] = Target(name, kind, None if layer == "-" else layer,
                                   core == "core", folder)
        elif fields[0] == "source":
            targets[fields[1]].sources.append(os.path.normpath(fields[2]))
        elif fields[0] == "include":
            targets[fields[1]].includes.append(os.path.normpath(fields[2]))
        elif fields[0] == "link" and "$<" not in fields[3]:
            getattr(targets[fields[1]], fields[2]).append(fields[3])
    return layers, targets, core_folders


def generated(target, source):
    """Whether every source of the target is made by the build (Qt's resources)."""
    return target.sources and not any(path.startswith(source + os.sep) for path in target.sources)


def usable(targets, name):
    """The targets whose headers NAME may include: what it links, and what those pass on."""
    seen, todo = set(), list(targets[name].own if targets[name].kind != "INTERFACE_LIBRARY"
                             else targets[name].passed)
    while todo:
        linked = todo.pop()
        if linked in seen:
            continue
        seen.add(linked)
        if linked in targets:
            todo.extend(targets[linked].passed)
    return seen


def privately_through(targets, name, wanted):
    """A target whose PRIVATE link is NAME's only way to WANTED, or None."""
    seen, todo = set(), [(linked, None) for linked in
                         targets[name].own + targets[name].passed + targets[name].linkonly]
    while todo:
        linked, hidden = todo.pop()
        if linked == wanted:
            return hidden
        if linked in seen or linked not in targets:
            continue
        seen.add(linked)
        t = targets[linked]
        todo.extend((other, hidden) for other in t.passed)
        todo.extend((other, hidden or linked) for other in t.linkonly + t.own
                    if other not in t.passed)
    return None


def cycles(targets):
    """Each cycle of links among the project's targets, as a list of names, once."""
    found, state = [], {}

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        t = targets[name]
        for linked in dict.fromkeys(t.own + t.passed + t.linkonly):
            if linked not in targets:
                continue
            if state.get(linked) == "open":
                found.append(path[path.index(linked):] + [linked])
            elif linked not in state:
                visit(linked, path)
        path.pop()
        state[name] = "done"

    for name in sorted(targets):
        if name not in state:
            visit(name, [])
    return found


def check_links(source, layers, targets, problems):
    rank = {layer: i for i, layer in enumerate(layers)}
    for cycle in cycles(targets):
        problems.append("cycle of links: " + " -> ".join(cycle))
    for name in sorted(targets):
        t = targets[name]
        if generated(t, source):
            continue  # made by a CMake helper, such as qt_add_resources
        if t.layer not in rank:
            table = f"ORVINDEL_LAYERS ({' '.join(layers)})"
            said = (f"states the layer {t.layer}, which {table} does not name" if t.layer
                    else f"states no layer of {table}")
            problems.append(f"{t.name}: {said}; set its ORVINDEL_LAYER property to one of them")
            continue
        for linked in dict.fromkeys(t.own + t.passed + t.linkonly):
            other = targets.get(linked)
            if other is None:
                if t.core:
                    problems.append(f"{t.name}: is core but links {linked}; a core module "
                                    "links only other core modules")
                continue
            if other.layer in rank and rank[other.layer] >= rank[t.layer]:
                way = "sideways" if other.layer == t.layer else "up"
                problems.append(f"{t.name}: links {linked} {way}, from layer {t.layer} to layer "
                                f"{other.layer}; a target links only targets of lower layers")
            if t.core and not other.core:
                problems.append(f"{t.name}: is core but links {linked}, which is not; a core "
                                "module links only other core modules")


def check_core_folders(source, core_folders, targets, problems):
    """The core-only build takes the folders of ORVINDEL_CORE_FOLDERS: each core
    target must live in one, and every library there must be core."""
    listed = {os.path.normpath(os.path.join(source, folder)): folder for folder in core_folders}
    for name in sorted(targets):
        t = targets[name]
        if generated(t, source) or t.kind in ("EXECUTABLE", "UTILITY"):
            continue
        folder = listed.get(os.path.normpath(t.folder))
        shown = os.path.relpath(t.folder, source)
        if t.core and folder is None:
            problems.append(f"{t.name}: is core, but its folder {shown} is not in "
                            "ORVINDEL_CORE_FOLDERS, so the core-only build leaves it out")
        elif folder is not None and not t.core:
            problems.append(f"{t.name}: is in {folder}, a folder of ORVINDEL_CORE_FOLDERS, "
                            "but not core; the core-only build takes only core modules")


def owners_of(targets, source):
    """{file: [targets]}: the targets listing each file, or else the library of its folder."""
    owners = {}
    for t in targets.values():
        for path in t.sources:
            owners.setdefault(path, []).append(t.name)
    by_folder = {}
    for t in targets.values():
        by_folder.setdefault(t.folder, []).append(t)

    def owner(path):
        if path in owners:
            return owners[path]
        folder = os.path.dirname(path)
        while folder.startswith(source):
            libraries = [t.name for t in by_folder.get(folder, ()) if t.kind in LIBRARY_TYPES]
            if libraries:
                return libraries
            if folder in by_folder:
                return []
            folder = os.path.dirname(folder)
        return []

    return owner


def resolve(source, targets, path, quoted, header):
    """The file of the tree that an #include of HEADER in PATH finds, or None."""
    folders = ([os.path.dirname(path)] if quoted else []) + [source]
    for t in targets.values():
        folders.extend(folder for folder in t.includes if folder not in folders)
    for folder in folders:
        candidate = os.path.normpath(os.path.join(folder, header))
        if candidate.startswith(source + os.sep) and os.path.isfile(candidate):
            return candidate
    return None


def check_includes(source, layers, files, targets, problems):
    owner = owners_of(targets, source)
    can_use = {name: usable(targets, name) for name in targets}
    tests = os.path.join(source, "tests")
    for path in files:
        users = [name for name in owner(path) if not generated(targets[name], source)]
        if not users:
            continue
        shown = os.path.relpath(path, source)
        with open(path, encoding="utf-8", errors="replace") as f:
            includes = INCLUDE.findall(f.read())
        for mark, header in includes:
            written = f'"{header}"' if mark == '"' else f"<{header}>"
            found = resolve(source, targets, path, mark == '"', header)
            if found is None:
                for name in users:
                    if targets[name].core and header not in STANDARD_HEADERS:
                        what = ("a Qt header" if re.match(r"(Q|qt)", header, re.IGNORECASE)
                                else "not a header of the project or of standard C++")
                        problems.append(f"{shown}: includes {written}, {what}, but {name} is "
                                        "core: standard C++ only, no Qt, no operating system")
                continue
            if header.startswith("tests/") and not path.startswith(tests + os.sep):
                problems.append(f"{shown}: includes {written} by a path into tests/; link "
                                "orvindel-testsupport and include it by its own name")
                continue
            providers = owner(found)
            if not providers or os.path.dirname(found) == os.path.dirname(path) and all(
                    targets[p].kind == "EXECUTABLE" for p in providers):
                continue  # a helper of the folder's own programs
            for name in users:
                if name in providers or any(p in can_use[name] for p in providers):
                    continue
                wanted = providers[0]
                hidden = privately_through(targets, name, wanted)
                if hidden:
                    why = (f"{name} reaches {wanted} only through {hidden}'s PRIVATE link; "
                           f"link {wanted} or leave the include out")
                elif targets[wanted].kind == "EXECUTABLE":
                    why = f"it belongs to the program {wanted}, which nothing can link"
                else:
                    why = f"{name} does not link {wanted}"
                    ranks = [layers.index(targets[n].layer) if targets[n].layer in layers else -1
                             for n in (name, wanted)]
                    if ranks[1] >= ranks[0] >= 0:
                        why += (f", whose layer {targets[wanted].layer} is not below its own, "
                                f"{targets[name].layer}")
                problems.append(f"{shown}: includes {written}, but {why}")


def main():
    source = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    layers, targets, core_folders = read_graph(source)
    listed = subprocess.run(["git", "-C", source, "ls-files", "*.cpp", "*.h"], check=True,
                            capture_output=True, text=True).stdout.split()
    files = [os.path.join(source, path) for path in listed]
    problems = []
    check_links(source, layers, targets, problems)
    check_core_folders(source, core_folders, targets, problems)
    check_includes(source, layers, files, targets, problems)
    for problem in problems:
        print("check-includes: " + problem, file=sys.stderr)
    if problems:
        return 1
    print(f"check-includes: {len(targets)} targets in {len(layers)} layers and "
          f"{len(files)} files hold to the module graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
