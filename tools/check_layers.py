#!/usr/bin/env python3
"""Refuses an include that runs upward between the project's layers.

Every target sees the repository's root as an include path, so the linker alone would
let a screen include the registration above it, or one subsystem another's header.
Each folder may include only itself and the folders listed for it below; a file says
`#include "folder/name.h"`. Prints each include out of place and exits 1 when there
is one.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BASE = {"host"}
MODEL = BASE | {"model"}
LIBRARY = MODEL | {"kinds"}
SUBSYSTEMS = {"browser", "entry", "posting", "analytic", "justification", "printing"}
ALLOWED = {
    "host": BASE,
    "model": MODEL,
    "dossier": BASE,
    "kinds": BASE,
    "users": BASE,
    # The dossier's procedures that undo a closing ask the rule of the roles.
    "services": MODEL | {"users"},
    **{name: LIBRARY for name in SUBSYSTEMS},
    "tiers": LIBRARY,
    "registration": LIBRARY | SUBSYSTEMS,
    "app": LIBRARY | SUBSYSTEMS | {"registration", "dossier", "services", "tiers", "users"},
    # The benchmarks drive the program as the tests do (the server, for one).
    "bench": LIBRARY | SUBSYSTEMS | {"registration", "dossier", "services", "app", "users"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    faults = []
    for folder, allowed in ALLOWED.items():
        for top, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cc")):
                    continue
                path = os.path.join(top, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        first = target.split("/", 1)[0] if "/" in target else None
                        if first is None or ".." in target.split("/"):
                            faults.append(f"{os.path.relpath(path, ROOT)}:{number}: « {target} » : un include "
                                          "nomme son dossier depuis la racine (dossier/nom.h)")
                        elif first != folder and first not in allowed:
                            faults.append(f"{os.path.relpath(path, ROOT)}:{number}: « {target} » : {folder}/ ne "
                                          f"peut inclure que {', '.join(sorted(allowed | {folder}))}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) hors de leur couche" if faults else "couches : aucun include vers le haut")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
