#!/usr/bin/env python3
"""Prints every folder of a PST below its root as JSON: {"level/level/...": message count}.

Read through libpff's Python binding (pypff), which shares no code with the program. Exits 77
when the binding is not installed.
"""
import json
import sys

try:
    import pypff
except ImportError:
    sys.exit(77)


def walk(folder, path, out):
    for index in range(folder.number_of_sub_folders):
        sub = folder.get_sub_folder(index)
        levels = path + [sub.name or ""]
        out["/".join(levels)] = sub.number_of_sub_messages
        walk(sub, levels, out)


def main():
    store = pypff.file()
    store.open(sys.argv[1])
    out = {}
    walk(store.get_root_folder(), [], out)
    store.close()
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
