#!/usr/bin/python3
"""Fails when an executable's RUNPATH or RPATH has an empty or relative entry.

  check_runpath.py READELF EXECUTABLE...

The loader reads an empty entry as the working directory and a relative one against it,
so whoever controls the folder the program is started from would choose its libraries.
Absolute directories and $ORIGIN (the executable's own directory) are fine.
"""

import re
import subprocess
import sys

ENTRY_OK = re.compile(r"^(/|\$ORIGIN(/|$)|\$\{ORIGIN\}(/|$))")
PATHS = re.compile(r"\((RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]")


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    readelf, executables = argv[1], argv[2:]
    bad = []
    for exe in executables:
        dynamic = subprocess.run([readelf, "-d", exe], check=True, capture_output=True,
                                 text=True).stdout
        found = PATHS.findall(dynamic)
        for kind, value in found:
            wrong = sorted({e for e in value.split(":") if not ENTRY_OK.match(e)})
            if wrong:
                bad.append(f"{exe}: {kind} [{value}] has the entries " +
                           ", ".join(repr(e) for e in wrong))
        print(f"{exe}: " + (", ".join(f"{k} [{v}]" for k, v in found) or "no RUNPATH"))
    for line in bad:
        print(f"FAIL {line}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
