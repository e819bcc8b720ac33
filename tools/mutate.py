#!/usr/bin/env python3
"""Plays the project's fixed list of mutants against its test suite.

Each mutant changes one line of the code where a fault would corrupt the books or let
someone in. For each one in turn the script makes the change, rebuilds the tests
incrementally, runs the suite (stopping at the first failure) and puts the line back,
whatever happens. A mutant the suite lets pass is a fault the tests would miss.

    tools/mutate.py [--build DIR] [--only ID,ID] [--record FILE] [--against FILE] [--check]

--record writes the ids of the killed mutants to FILE; --against FILE fails the run when
a mutant FILE lists as killed now survives (tests folded must keep their catch). The run
fails too when fewer than 90 % of the mutants are killed.
"""
import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "tools", "mutants.txt")


def read_mutants(path):
    """The list: blocks of `id: what it breaks`, `file: PATH`, `- TEXT`, `+ TEXT`."""
    mutants, current = [], None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            if key == "id:":
                current = {"line": number, "id": value.split(" ", 1)[0], "what": value.partition(" ")[2]}
                mutants.append(current)
            elif current is None:
                sys.exit(f"{path}:{number}: a mutant starts with 'id:'")
            elif key == "file:":
                current["file"] = value
            elif key == "-":
                current["old"] = value
            elif key == "+":
                current["new"] = value
            else:
                sys.exit(f"{path}:{number}: expected 'id:', 'file:', '-' or '+'")
    for m in mutants:
        for field in ("file", "old", "new"):
            if field not in m:
                sys.exit(f"{path}:{m['line']}: mutant {m['id']} has no '{field}'")
    return mutants


def apply(mutant):
    """Changes the one place the mutant names; gives back the file's text as it was."""
    path = os.path.join(ROOT, mutant["file"])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    count = text.count(mutant["old"])
    if count != 1:
        raise ValueError(f"mutant {mutant['id']}: the text to change is found {count} times in {mutant['file']}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(mutant["old"], mutant["new"]))
    return path, text


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-mutants"))
    parser.add_argument("--only", default="")
    parser.add_argument("--record")
    parser.add_argument("--against")
    parser.add_argument("--check", action="store_true", help="only check that each mutant finds its line")
    args = parser.parse_args()

    mutants = read_mutants(LIST)
    if args.only:
        wanted = set(args.only.split(","))
        mutants = [m for m in mutants if m["id"] in wanted]
    if args.check:
        for m in mutants:
            path, original = apply(m)
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        print(f"{len(mutants)} mutants, each finds its line once")
        return 0
    configure = ["cmake", "-S", ROOT, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=None",
                 "-DMIRVAE_BENCH=OFF", "-DMIRVAE_UNITY=OFF"]
    build = ["cmake", "--build", args.build, "-j", str(os.cpu_count() or 2), "--target", "mirvae_tests"]
    tests = [os.path.join(args.build, "mirvae_tests"), "--gtest_fail_fast", "--gtest_brief=1"]
    for step in (configure, build):
        result = run(step, ROOT)
        if result.returncode != 0:
            sys.exit(result.stdout[-3000:] + "\nmutate: the unchanged code does not build")
    if run(tests, args.build).returncode != 0:
        sys.exit("mutate: the suite fails on the unchanged code")

    killed, survived, unbuilt = [], [], []
    for m in mutants:
        start = time.time()
        path, original = apply(m)
        try:
            built = run(build, ROOT)
            # A mutant that does not compile proves nothing about the tests: the list
            # must be mended.
            if built.returncode != 0:
                print(f"{m['id']:<24} NE COMPILE PAS\n{built.stdout[-1500:]}", flush=True)
                unbuilt.append(m["id"])
                continue
            tested = run(tests, args.build)
            outcome = tested.returncode
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        (killed if outcome != 0 else survived).append(m["id"])
        # The first failure names the test that caught the mutant.
        caught = next((line.split("]", 1)[1].strip() for line in tested.stdout.splitlines()
                       if line.startswith("[  FAILED  ]")), "")
        print(f"{m['id']:<24} {'killed' if outcome else 'SURVIVED':<9} {time.time() - start:5.0f} s  {m['what']}"
              + (f"  ({caught})" if caught else ""), flush=True)
    run(build, ROOT)

    print(f"{len(killed)} killed, {len(survived)} survived of {len(mutants)}")
    if unbuilt:
        print("do not build, to mend in the list: " + ", ".join(unbuilt))
    if args.record:
        with open(args.record, "w", encoding="utf-8") as f:
            f.write("".join(i + "\n" for i in killed))
    failed = bool(unbuilt)
    if args.against:
        with open(args.against, encoding="utf-8") as f:
            before = {line.strip() for line in f if line.strip()}
        lost = [i for i in survived if i in before]
        if lost:
            print("killed before, surviving now: " + ", ".join(lost))
            failed = True
    if mutants and len(killed) < 0.9 * len(mutants):
        print("fewer than 90 % of the mutants are killed")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
