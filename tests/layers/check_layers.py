#!/usr/bin/env python3
"""Checks that every include of a product source follows the layers.

Two sources of truth, neither restated here:
- the table under "## Layers" in docs/ARCHITECTURE.md says which folders a
  folder may include (its own always);
- CMake's file API (the codemodel of the build folder) says which targets
  a target links, and which target compiles each source.

Every target that compiles product sources must compile them with
-Wshadow -Wconversion (kes_strict_warnings). An include fails when the
table does not allow its folder, or when the
target that compiles the including source does not link the target of the
included folder. A source is followed through the project headers it
includes: what it reaches through them must be allowed and linked too. Headers are spelled <kestrel/folder/...>, "folder/..." from
the source root, or relative to the including file ("internal/...").

Usage: check_layers.py SOURCE_DIR BUILD_DIR [--cmake CMAKE [--reply-only]] [--warnings]
                       [--pretend FILE=HEADER]... [--unlink TARGET=DEP]... [--unflag TARGET]...
--warnings checks instead that every product target compiles with the
reviewer's warnings. --pretend adds an include to FILE, --unlink removes a
link and --unflag a target's flags, so that a test can show that a wrong
include, a missing link or a target without the warnings is caught.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Folders whose files are not the product: they may include anything.
NOT_PRODUCT = ("tests", "bench", "examples")


def read_table(doc_path):
    """The Layers table: folder -> (targets, folders it may include)."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## Layers\n(.*?)(?=^## )", text, re.M | re.S)
    if not section:
        sys.exit(f"{doc_path}: no '## Layers' section")
    rows = {}
    for line in section.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not cells[0].startswith("`"):
            continue
        folders = [ticked.rstrip("/") for ticked in re.findall(r"`([^`]+)`", cells[0])]
        targets = re.findall(r"`([^`]+)`", cells[1])
        allowed = [ticked.rstrip("/") for ticked in re.findall(r"`([^`]+)`", cells[2])]
        for folder in folders:
            rows[folder] = (targets, allowed)
    if not rows:
        sys.exit(f"{doc_path}: the Layers table has no rows")
    for folder, (_, allowed) in rows.items():
        for other in allowed:
            if other not in rows:
                sys.exit(f"{doc_path}: '{folder}' may include '{other}', which is no folder of the table")
    return rows


def read_codemodel(build_dir, cmake):
    """CMake's codemodel: target -> (type, linked targets, sources), and
    target -> the fragments of its compile commands."""
    reply = os.path.join(build_dir, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes and cmake:
        # CMake reads the queries as it starts, so the run that made ours
        # wrote no reply; every later run (a build that reconfigures too)
        # writes a fresh one.
        subprocess.run([cmake, build_dir], check=True, stdout=subprocess.DEVNULL)
        indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        sys.exit(f"{reply}: no file API reply; configure the build folder again")
    with open(indexes[-1], encoding="utf-8") as f:
        index = json.load(f)
    model_file = next(o["jsonFile"] for o in index["objects"] if o["kind"] == "codemodel")
    with open(os.path.join(reply, model_file), encoding="utf-8") as f:
        model = json.load(f)
    top = model["paths"]["source"]
    configuration = model["configurations"][0]
    names = {t["id"]: t["name"] for t in configuration["targets"]}
    targets = {}
    flags = {}
    for entry in configuration["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
            target = json.load(f)
        graph = target.get("backtraceGraph", {"nodes": [], "commands": []})
        links = set()
        for dependency in target.get("dependencies", []):
            # Build order alone (add_dependencies) is no link.
            node = dependency.get("backtrace")
            command = graph["nodes"][node].get("command") if node is not None else None
            if command is not None and graph["commands"][command] == "target_link_libraries":
                links.add(names[dependency["id"]])
        sources = {os.path.join(top, s["path"]) for s in target.get("sources", []) if not s.get("isGenerated")}
        targets[target["name"]] = (target["type"], links, sources)
        flags[target["name"]] = {
            fragment["fragment"]
            for group in target.get("compileGroups", [])
            for fragment in group.get("compileCommandFragments", [])
        }
    return targets, flags


def folder_of(path, folders):
    """The table folder holding a path relative to the source root."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(source_dir, including, delimiter, spelled):
    """The project file an include names, relative to the source root."""
    if spelled.startswith("kestrel/"):
        candidates = [spelled[len("kestrel/"):]]
    else:
        candidates = [spelled]
        if delimiter == '"':
            candidates.insert(0, os.path.normpath(os.path.join(os.path.dirname(including), spelled)))
    for candidate in candidates:
        if os.path.isfile(os.path.join(source_dir, candidate)):
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("--cmake", help="the cmake that configures BUILD_DIR, to ask for the reply")
    parser.add_argument("--reply-only", action="store_true", help="only make sure of the reply")
    parser.add_argument("--warnings", action="store_true",
                        help="check the compile flags of the product's targets instead")
    parser.add_argument("--pretend", action="append", default=[])
    parser.add_argument("--unlink", action="append", default=[])
    parser.add_argument("--unflag", action="append", default=[],
                        help="drop the compile flags of a target, to show the flags check")
    args = parser.parse_args()
    source_dir = os.path.realpath(args.source_dir)

    table = read_table(os.path.join(source_dir, "docs", "ARCHITECTURE.md"))
    targets, flags = read_codemodel(args.build_dir, args.cmake)
    if args.reply_only:
        print(f"{len(targets)} targets in CMake's codemodel")
        return 0
    # Sources relative to this package's root, also inside a host's build.
    for name, (kind, links, sources) in targets.items():
        relative = {os.path.relpath(os.path.realpath(s), source_dir) for s in sources}
        targets[name] = (kind, links, {s for s in relative if not s.startswith("..")})
    for name in args.unflag:
        flags[name] = set()
    for pair in args.unlink:
        target, dependency = pair.split("=")
        targets[target][1].discard(dependency)

    # The compiler reviews every product target (kes_strict_warnings), where
    # it is one that takes the flags at all.
    reviewer = {"-Wshadow", "-Wconversion"}
    if args.warnings:
        if not any(reviewer <= set(" ".join(f).split()) for f in flags.values()):
            print("this compiler takes none of the reviewer's flags")
            return 0
        unreviewed = []
        for name, (kind, _, sources) in sorted(targets.items()):
            product = sorted(s for s in sources if s.endswith(SOURCE_SUFFIXES) and folder_of(s, table)
                             and s.split("/")[0] not in NOT_PRODUCT)
            if kind != "UTILITY" and product and not reviewer <= set(" ".join(flags[name]).split()):
                unreviewed.append(f"{product[0]}: compiled by {name} without -Wshadow -Wconversion "
                                  "(kes_strict_warnings)")
        for fault in unreviewed:
            print(fault)
        if not unreviewed:
            print("every product target compiles with -Wshadow -Wconversion")
        return 1 if unreviewed else 0

    faults = []
    for folder, (listed, _) in table.items():
        for name in listed:
            if name not in targets and re.fullmatch(r"[A-Za-z0-9_.-]+", name) and "." not in name:
                faults.append(f"docs/ARCHITECTURE.md: '{folder}' names target '{name}', which CMake does not define")

    # Each folder's sources are compiled by the targets its row names.
    for name, (kind, _, sources) in sorted(targets.items()):
        if kind == "UTILITY":
            continue
        for source in sorted(sources):
            folder = folder_of(source, table)
            if folder is None or folder.split("/")[0] in NOT_PRODUCT:
                continue
            if name not in table[folder][0]:
                faults.append(f"{source}: compiled by {name}, which the Layers table does not name for {folder}")

    # Every product file and its project includes.
    includes = {}
    for folder in table:
        if folder.split("/")[0] in NOT_PRODUCT:
            continue
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(root, name), source_dir)
                if folder_of(path, table) != folder:
                    continue
                with open(os.path.join(source_dir, path), encoding="utf-8") as f:
                    found = INCLUDE.findall(f.read())
                includes[path] = [(d, s, resolve(source_dir, path, d, s)) for d, s in found]
    for pair in args.pretend:
        path, header = pair.split("=")
        includes.setdefault(path, []).append(("<", header, resolve(source_dir, path, "<", header)))

    # The table: each include from one folder into another.
    for path, found in sorted(includes.items()):
        here = folder_of(path, table)
        for _, spelled, resolved in found:
            if resolved is None:
                continue
            there = folder_of(resolved, table)
            if there is None:
                faults.append(f"{path}: includes {spelled}, which is in no folder of the Layers table")
            elif there != here and there not in table[here][1]:
                faults.append(f"{path}: includes {spelled}, but the Layers table does not let {here} include {there}")

    # The links: each compiled source, through the project headers it reaches.
    def provides(name):
        # A target carries itself and the object libraries linked into it; a
        # shared library also the static layers it links (the package's
        # libraries hold theirs whole, and hand them on to no one).
        carried = {name}
        for dependency in targets[name][1]:
            kind = targets[dependency][0]
            if kind == "OBJECT_LIBRARY" and targets[name][0] != "OBJECT_LIBRARY":
                carried.add(dependency)
            if kind == "STATIC_LIBRARY" and targets[name][0] == "SHARED_LIBRARY":
                carried.add(dependency)
        return carried

    folder_target = {folder: listed[0] for folder, (listed, _) in table.items() if listed}
    for name, (kind, links, sources) in sorted(targets.items()):
        reachable = set(provides(name))
        for dependency in links:
            reachable |= provides(dependency)
        for source in sorted(sources):
            if folder_of(source, table) is None or source.split("/")[0] in NOT_PRODUCT:
                continue
            seen = set()
            pending = [source]
            while pending:
                path = pending.pop()
                if path in seen:
                    continue
                seen.add(path)
                for _, spelled, resolved in includes.get(path, []):
                    if resolved is None:
                        continue
                    pending.append(resolved)
                    there = folder_of(resolved, table)
                    home = folder_of(source, table)
                    if path != source and there != home and there not in table[home][1]:
                        faults.append(f"{source}: reaches {spelled} through {path}, but the Layers table does not let {home} include {there}")
                    wanted = folder_target.get(there)
                    if wanted and wanted in targets and wanted not in reachable:
                        via = "" if path == source else f" (through {path})"
                        faults.append(f"{source}: includes {spelled}{via}, but {name} does not link {wanted}")

    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print(f"{len(set(faults))} fault(s) in the layers")
        return 1
    print(f"{len(includes)} files follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
