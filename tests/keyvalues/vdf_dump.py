#!/usr/bin/python3
"""Prints a KeyValues file as read by the independent reader python3-vdf.

Usage: vdf_dump.py FILE...
Output: one JSON object mapping each file's base name to its content, a list of
[key, value] pairs in file order where value is a string or a nested list, or to null
when the reader rejects the file. Duplicate keys are kept (VDFDict); values are the raw
text between the quotes (no escape processing).
"""
import json
import os
import sys

import vdf


def pairs(d):
    out = []
    for k, v in d.items():
        out.append([k, pairs(v) if isinstance(v, vdf.VDFDict) else v])
    return out


def load(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="surrogateescape")
    try:
        d = vdf.loads(text, mapper=vdf.VDFDict, merge_duplicate_keys=False, escaped=False)
    except SyntaxError:
        return None
    return pairs(d)


def main():
    json.dump({os.path.basename(p): load(p) for p in sys.argv[1:]}, sys.stdout, ensure_ascii=True)


main()
