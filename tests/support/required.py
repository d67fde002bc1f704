"""What a Python test needs from the machine, by the rule of tests/support/required.h: a
missing need skips the run outside CI and fails it under CI=true."""

import importlib.util
import os
import shutil
import sys


def in_continuous_integration():
    return os.environ.get("CI") == "true"


def missing(programs=(), modules=()):
    """The programs (paths or names on PATH) and Python modules that cannot be found."""
    lacking = [p for p in programs if not (os.access(p, os.X_OK) if os.sep in p
                                           else shutil.which(p))]
    lacking += ["python3 module " + m for m in modules if importlib.util.find_spec(m) is None]
    return lacking


def require(programs=(), modules=()):
    """Returns when everything is there; otherwise ends the process: 0 with a note outside
    CI (a skip), 1 under CI=true."""
    lacking = missing(programs, modules)
    if not lacking:
        return
    if in_continuous_integration():
        print("missing under CI=true: " + ", ".join(lacking), file=sys.stderr)
        sys.exit(1)
    print("skipped, missing: %s (scripts/setup.sh web installs it)" % ", ".join(lacking),
          file=sys.stderr)
    sys.exit(0)
