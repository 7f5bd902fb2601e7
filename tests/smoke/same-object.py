#!/usr/bin/env python3
# The compiler launcher of the run command's road (road-run-command.sh):
#   same-object.py COMPILER ARGS...
# run.sh configures and builds a fresh folder (SMOKE_SAME_OBJECTS_TO) from
# the same sources as the build that runs the road (SMOKE_SAME_OBJECTS_FROM).
# A compilation whose command is that build's own command for the same
# object (its folder's name put in the fresh one's place) would make the
# same object again: the object is copied from that build instead, with a
# dependency file naming its source. Any other compilation (another
# command, a source or a header newer than the object, a generated source
# that differs, no such object, or no dependencies that build's ninja
# recorded for it) runs the compiler as given.
import json
import os
import shlex
import shutil
import subprocess
import sys


def note(what, output):
    # One line a compilation in the fresh folder's same-objects.log.
    folder = os.environ.get("SMOKE_SAME_OBJECTS_TO", "")
    if folder:
        try:
            with open(os.path.join(folder, "same-objects.log"), "a", encoding="utf-8") as f:
                f.write("%s %s\n" % (what, output))
        except OSError:
            pass


def run_compiler(args, output="?"):
    note("compiled", output)
    os.execvp(args[0], args)


def headers_older(source_build, output, made):
    # What the object was made from, as the build's ninja recorded it when it
    # compiled it (sources and headers): each is older than the object.
    try:
        listed = subprocess.run(["ninja", "-C", source_build, "-t", "deps", output],
                                capture_output=True, text=True, timeout=120).stdout.splitlines()
    except (OSError, subprocess.SubprocessError):
        return False
    if not listed or not listed[0].endswith("(VALID)"):
        return False
    made_at = os.path.getmtime(made)
    for line in listed[1:]:
        path = line.strip()
        if not path:
            continue
        try:
            if os.path.getmtime(os.path.join(source_build, path)) > made_at:
                return False
        except OSError:
            return False
    return True


def main(args):
    source_build = os.environ.get("SMOKE_SAME_OBJECTS_FROM", "")
    fresh_build = os.environ.get("SMOKE_SAME_OBJECTS_TO", "")
    if not args:
        return 2
    if not source_build or not fresh_build or os.path.realpath(os.getcwd()) != os.path.realpath(fresh_build):
        run_compiler(args)
    # The command without the dependency file's options, as the compilation
    # database writes it.
    plain, target, depfile = [], None, None
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-MD":
            i += 1
            continue
        if a in ("-MT", "-MF") and i + 1 < len(args):
            if a == "-MT":
                target = args[i + 1]
            else:
                depfile = args[i + 1]
            i += 2
            continue
        plain.append(a)
        i += 1
    try:
        output = plain[plain.index("-o") + 1]
        source = plain[plain.index("-c") + 1]
    except (ValueError, IndexError):
        run_compiler(args)
    try:
        with open(os.path.join(source_build, "compile_commands.json"), encoding="utf-8") as f:
            database = json.load(f)
    except (OSError, ValueError):
        run_compiler(args, output)
    same = False
    for entry in database:
        if "-o " + output + " " not in entry.get("command", ""):
            continue
        command = shlex.split(entry["command"].replace(source_build, fresh_build))
        if command == plain:
            same = True
            break
    made = os.path.join(source_build, output)
    if not same or not os.path.isfile(made):
        run_compiler(args, output)
    # The object must be newer than its source; a source generated in the
    # fresh folder must be the one generated there.
    if source.startswith(fresh_build + "/"):
        theirs = source_build + source[len(fresh_build):]
        try:
            with open(source, "rb") as a, open(theirs, "rb") as b:
                if a.read() != b.read():
                    run_compiler(args, output)
        except OSError:
            run_compiler(args, output)
    elif not os.path.isfile(source) or os.path.getmtime(source) > os.path.getmtime(made):
        run_compiler(args, output)
    if not headers_older(source_build, output, made):
        run_compiler(args, output)
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    shutil.copyfile(made, output)
    note("copied", output)
    if depfile:
        with open(depfile, "w", encoding="utf-8") as f:
            f.write("%s: %s\n" % ((target or output).replace(" ", "\\ "), source.replace(" ", "\\ ")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
