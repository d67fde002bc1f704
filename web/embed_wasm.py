#!/usr/bin/env python3
"""Writes NAME.wasm.js beside NAME.wasm: the module's bytes as a script. A page opened from
file:// may load sibling scripts but not fetch sibling files, so there it takes the module
from this script instead of fetching it.

Usage: embed_wasm.py NAME.wasm NAME.wasm.js
"""
import base64
import sys

with open(sys.argv[1], "rb") as wasm:
    encoded = base64.b64encode(wasm.read()).decode("ascii")
with open(sys.argv[2], "w", encoding="ascii") as script:
    script.write("// %s for pages opened from file://, written by the build.\n" %
                 sys.argv[1].rsplit("/", 1)[-1])
    script.write('Page.embeddedWasm = "%s";\n' % encoded)
