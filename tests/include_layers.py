#!/usr/bin/env python3
"""The project's include graph keeps its layers: each group of files includes only the groups
below it (or itself), and no file reaches itself through its includes.

Run from anywhere: python3 tests/include_layers.py [SOURCE_DIR]. Prints every arrow that runs
the wrong way and every circle, and exits 1 if there is one.
"""

import os
import re
import sys

# Groups, each a path prefix (a folder, or one file), with the groups it may include. The
# most specific prefix names a file's group. Below the programs: the console's model, what
# displays share, the displays, picture export; then each program's core, and on top the one
# seam of each program (its factory and its mains), the only files that know the displays.
CONSOLE_DISPLAYS = ["console/terminal", "console/door", "console/window", "console/web",
                    "console/headless"]
COMICSHOW_BACKENDS = ["comicshow/window", "comicshow/headless", "comicshow/web"]

# Group name: (its path prefixes, the groups it may include). A prefix is a folder, or a
# file's name (or the start of it, "frontend." for frontend.h and frontend.cpp).
GROUPS = {
    "console": (["console"], []),
    "console/ansi": (["console/ansi"], ["console"]),
    "console/posix": (["console/posix"], ["console"]),
    "console/export": (["console/export"], ["console", "console/posix"]),
    "console/terminal": (["console/terminal"], ["console", "console/ansi", "console/posix"]),
    "console/door": (["console/door"], ["console", "console/ansi", "console/posix"]),
    "console/window": (["console/window"], ["console", "console/posix", "console/export"]),
    "console/web": (["console/web"], ["console", "console/export"]),
    "console/headless": (["console/headless"], ["console"]),
    "screens": (["screens"], ["console"]),
    "screens/tools": (["screens/tools"], ["console", "screens"]),
    "applyform": (["applyform"], ["console", "console/posix", "console/export", "screens"]),
    "applyform seam": (["applyform/frontend.", "applyform/main.cpp", "applyform/web_main.cpp"],
                       ["console", "console/ansi", "console/posix", "console/export", "screens",
                        "applyform"] + CONSOLE_DISPLAYS),
    "comicshow/machine": (["comicshow/machine"], []),
    "comicshow/record": (["comicshow/record"], ["comicshow/machine"]),
    "comicshow/window": (["comicshow/window"], ["comicshow/machine"]),
    "comicshow/headless": (["comicshow/headless"], ["comicshow/machine"]),
    "comicshow/web": (["comicshow/web"], ["comicshow/machine"]),
    "comicshow": (["comicshow"], ["comicshow/machine"]),
    "comicshow seam": (["comicshow/backend.", "comicshow/main.cpp", "comicshow/web_main.cpp"],
                       ["comicshow/machine", "comicshow/record", "comicshow"] +
                       COMICSHOW_BACKENDS),
}
PROGRAMS = list(GROUPS)
# The two programs share no code, only outside libraries: whatever the layers above say, no
# file of one family includes a file of the other. Tests, benchmarks and the harness stand
# outside both.
FAMILIES = {"applyform": ["console", "screens", "applyform"], "comicshow": ["comicshow"]}
# Build tools, the pages, tests and benchmarks stand on top. Tests and benchmarks share the
# harness that drives the real programs from outside; the tests' own helpers (tests/support)
# are theirs alone.
GROUPS["tools"] = (["tools"], PROGRAMS)
GROUPS["web"] = (["web"], PROGRAMS)
GROUPS["harness"] = (["harness"], ["console", "console/ansi", "console/posix", "console/export"])
GROUPS["tests"] = (["tests"], PROGRAMS + ["tools", "harness"])
GROUPS["bench"] = (["bench"], PROGRAMS + ["harness"])

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIP = re.compile(r"^(build[^/]*|\.git)(/|$)")


def group_of(path):
    """The group of the longest prefix that names this file or a folder it is in."""
    best, best_length = None, -1
    for name, (prefixes, _) in GROUPS.items():
        for prefix in prefixes:
            if prefix.endswith("."):
                hit = path.startswith(prefix) and "/" not in path[len(prefix):]
            else:
                hit = path == prefix or path.startswith(prefix + "/")
            if hit and len(prefix) > best_length:
                best, best_length = name, len(prefix)
    return best


def family_of(path):
    top = path.split("/", 1)[0]
    return next((name for name, tops in FAMILIES.items() if top in tops), None)


def sources(root):
    for folder, dirs, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        if relative_folder != "." and SKIP.match(relative_folder):
            dirs[:] = []
            continue
        for name in files:
            if name.endswith((".cpp", ".h")):
                yield os.path.normpath(os.path.join(relative_folder, name))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    files = set(sources(root))
    graph = {}
    faults = []
    for path in sorted(files):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            included = INCLUDE.findall(source.read())
        graph[path] = []
        mine = group_of(path)
        if mine is None:
            faults.append("%s: in no layer (add its folder to tests/include_layers.py)" % path)
            continue
        for name in included:
            if name not in files:
                continue  # generated at build time, or a system header
            graph[path].append(name)
            theirs = group_of(name)
            families = (family_of(path), family_of(name))
            if None not in families and families[0] != families[1]:
                faults.append("%s includes %s: %s and %s share no code"
                              % ((path, name) + families))
            if theirs != mine and theirs not in GROUPS[mine][1]:
                faults.append("%s (%s) includes %s (%s): an arrow the layers do not allow"
                              % (path, mine, name, theirs))
    # Circles: a depth-first walk that meets a file still on its path.
    state = {}

    def walk(node, stack):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                faults.append("circle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                walk(nxt, stack)
        stack.pop()
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in state:
            walk(node, [])
    for fault in faults:
        print(fault)
    print("include graph: %d files, %d arrows, %d faults"
          % (len(graph), sum(len(v) for v in graph.values()), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
